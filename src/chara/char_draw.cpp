#include <cmath>
#include <cstring>

#include "chara/color_tint.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/chara_area.h"
#include "game/game_context.h"
#include "game/map_rules.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "model/node_flags.h"
#include "platform/settings.h"
#include "table/balance.h"
#include "game/object_refs.h"

namespace {

constexpr uint32_t kDrawNodeHidden = 0x20;
constexpr int8_t kOccludedMax = 15;

void HideTree(CNode* node) {
  if (!node) return;
  for (int32_t i = 0; i < node->m_childcount; ++i) HideTree(node->m_children[i]);
  node->m_flags |= kDrawNodeHidden;
}

// Children before the node itself: a marked node hides its whole subtree.
void HidePassMarked(CNode* node) {
  if (!node) return;
  for (int32_t i = 0; i < node->m_childcount; ++i) HidePassMarked(node->m_children[i]);
  if (node->m_passhide != 0) HideTree(node);
}

void HideShadowMeshes(CNode* model) {
  for (int32_t n = 0;; ++n) {
    int32_t counter = n;
    CNode* shadow = model->FindNodePrefix("mesh_shadow", &counter);
    if (!shadow) return;
    HideTree(shadow);
  }
}

bool DrawIsLeader(const CCharMgr* chr) {
  const GameContext* game = GetCharaArea().game;
  return game && game->objects->leader == chr;
}

float Mul(float v, float k) { return v * k; }

}  // namespace

float CharGlowLevel(const CCharMgr* chr) {
  if (chr->m_glowActive && chr->m_glowTime >= 0.001f)
    return chr->m_glowFrom + (chr->m_glowTo - chr->m_glowFrom) * (chr->m_glowElapsed / chr->m_glowTime);
  return chr->m_glowTo;
}

int32_t CCharMgr::ReleasePoseBackup() {
  MemFree(m_nodeBackup);
  m_nodeBackup = nullptr;
  m_nodeBackupSize = 0;
  m_nodeBackupTaken = 0;
  return 0;
}

void CCharMgr::SavePoseBackup() {
  if (!m_model) return;
  m_nodeBackupTaken = 1;
  const int32_t needed = m_model->GetTreeWorkSize();
  for (int32_t attempt = 0; attempt < 2; ++attempt) {
    if (!m_nodeBackup) {
      m_nodeBackupSize = m_model->GetTreeWorkSize() + 16;
      m_nodeBackup = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(m_nodeBackupSize)));
      if (!m_nodeBackup) {
        m_nodeBackupSize = 0;
        m_nodeBackupTaken = 0;
        return;
      }
      m_nodeBackupTaken = 1;
    }
    // A tree that grew since the buffer was sized does not fit: size it anew.
    if (SaveNodeFlags(m_model, m_nodeBackup, m_nodeBackupSize) >= needed && needed > 0) return;
    ReleasePoseBackup();
  }
}

void CCharMgr::RestorePoseBackup() {
  m_nodeBackupTaken = 0;
  if (m_nodeBackup && m_model) LoadNodeFlags(m_model, m_nodeBackup, m_nodeBackupSize);
}

void CCharMgr::OnDrawPassBegin(int32_t pass) {
  if ((pass == 1 || pass == 3) && m_model) HidePassMarked(m_model);
}

void CCharMgr::OnDrawPassSetup(int32_t pass) {
  CharModelHooks& h = GetCharaArea().modelHooks;
  if (pass == 1) {
    h.sceneDrawWord = 1;
  } else if ((pass == 2 || pass == 3) && h.setRenderState) {
    h.setRenderState(5, 0);
    h.setRenderState(8, pass == 2 ? 3 : 2);
  }
}

void CCharMgr::OnDrawPassEnd(int32_t pass) {
  CharModelHooks& h = GetCharaArea().modelHooks;
  if (pass == 1) {
    h.sceneDrawWord = 0;
  } else if ((pass == 2 || pass == 3) && h.setRenderState) {
    h.setRenderState(5, 1);
    h.setRenderState(8, 0);
  }
}

int32_t CCharMgr::DrawModel(void* drawContext, int32_t passArg, int32_t pass) {
  (void)drawContext, (void)passArg;
  if (!IsDrawable()) return 1;
  CharModelHooks& h = GetCharaArea().modelHooks;

  Vec4 c{m_baseColor.x * m_tint.x, m_baseColor.y * m_tint.y, m_baseColor.z * m_tint.z, m_baseColor.w * m_tint.w};
  if (std::isnan(c.x) || std::isnan(c.y) || std::isnan(c.z) || std::isnan(c.w)) ErrorLog("nan");
  if (m_kind & 0xf0007) {
    c = Vec4{c.x * h.charTint.x, c.y * h.charTint.y, c.z * h.charTint.z, c.w * h.charTint.w};
  } else {
    const float k = 0.00392157f;
    c = Vec4{c.x * Mul(h.objectTint[2], k), c.y * Mul(h.objectTint[1], k), c.z * Mul(h.objectTint[0], k),
             c.w * Mul(h.objectTint[3], k)};
  }
  for (float* v : {&c.x, &c.y, &c.z, &c.w})
    if (*v > 0.999f) *v = 1.0f;
  if (c.w < 0.001f) c.w = 0.0f;

  Vec4 a{m_addColor.x + m_addColor2.x + m_addColor3.x, m_addColor.y + m_addColor2.y + m_addColor3.y,
         m_addColor.z + m_addColor2.z + m_addColor3.z, m_addColor.w + m_addColor2.w + m_addColor3.w};
  CharColorTintApply(m_colorTint, &c, &a);

  if (m_glowTime < 0.001f || !m_glowActive) {
    const int32_t level = StatusValueToLevel(2, m_conditions.condTime[2]);
    const float target = level >= 3 ? 1.0f : level == 2 ? 0.5f : level == 1 ? 0.25f : 0.0f;
    if (target != m_glowTo) {
      m_glowFrom = m_glowTo;
      m_glowTo = target;
      m_glowActive = 1;
      m_glowTime = 10.0f;
      m_glowElapsed = 0.0f;
    }
  }

  if (DrawIsLeader(this) && h.colourChangeTimer > 0.0f) {
    const float fade = GetBalanceValue(BalanceRowId::CHANGE_CHARA_COLOR_FADETIME, 0);
    const float k = fade > 0.0f ? std::fmin(h.colourChangeTimer / fade, 1.0f) : 1.0f;
    a.x += GetBalanceValue(BalanceRowId::CHANGE_CHARA_COLOR, 0) * k;
    a.y += GetBalanceValue(BalanceRowId::CHANGE_CHARA_COLOR, 1) * k;
    a.z += GetBalanceValue(BalanceRowId::CHANGE_CHARA_COLOR, 2) * k;
  }
  const float spec = GetBalanceValue(BalanceRowId::CHARA_SPEC_MUL, 0);
  a.x = std::fmin(a.x, 1.0f) * spec;
  a.y = std::fmin(a.y, 1.0f) * spec;
  a.z = std::fmin(a.z, 1.0f) * spec;

  const bool second = h.secondView != 0;
  const Matrix44* view = second ? h.secondViewMatrix : h.cameraView;
  const Matrix44* projection = second ? h.secondProjection : h.cameraProjection;

  if (QueryPending() && QueryVisible() < 1) {
    if (m_occludedCount < kOccludedMax) ++m_occludedCount;
  } else if (m_occludedCount > 0) {
    --m_occludedCount;
  }

  if (!second) m_color = c;
  m_drawAlpha = GetFadeAlpha();
  // A dead body fades out with its death sequence (and back in when it rises again).
  if (m_dyingTime > 0.0f && !IsPlayerClass()) m_drawAlpha *= std::fmax(m_deathFade, 0.0f);
  if (pass == 3) {
    const Vec4* p = GetPos();
    const float dx = p->x - h.cameraFocus.x, dy = p->y - h.cameraFocus.y, dz = p->z - h.cameraFocus.z;
    const float d = dx * dx + dy * dy + dz * dz;
    const float dd = GetSettings().drawDistance;
    if (d > 2025.0f * dd) {
      const float range = 3025.0f * dd - 2025.0f * dd;
      m_drawAlpha *= range > 0.0f ? std::fmax((3025.0f * dd - d) / range, 0.0f) : 0.0f;
    }
  } else if (m_occludedCount > 7) {
    m_drawAlpha *=
        (m_flags & kCharFlagNeverCulled) ? 1.0f : static_cast<float>(kOccludedMax - m_occludedCount) * 0.125f;
  }

  if (m_model && c.w >= 0.01f && m_drawAlpha >= 0.062499f && (pass == 3 || m_occludedCount < kOccludedMax)) {
    const CharShaderConstants saved = h.shaderConstants;
    CharShaderConstants& k = h.shaderConstants;
    k.lightVec[0] = m_lightDirA;
    k.lightVec[1] = m_lightDirB;
    k.lightVec[2] = m_lightColor;
    k.eyeLimits[0] = m_eyeLimitR;
    k.eyeLimits[1] = m_eyeLimitL;
    k.eyeLimits[2] = m_eyeLimitT;
    k.eyeLimits[3] = m_eyeLimitU;
    k.eyeOffsets[0] = m_eyeOffsetX;
    k.eyeOffsets[1] = m_eyeOffsetY;
    k.rangeStart = m_shaderRangeStart;
    k.rangeInvLength = std::fabs(m_shaderRangeLength) < 0.00001f ? 0.0f : 1.0f / m_shaderRangeLength;
    if (!second) {
      // The light set-up takes the added colour; it is new when it differs from the last one.
      const bool same = std::fabs(a.x - k.referenceColour.x) < 0.001f &&
                        std::fabs(a.y - k.referenceColour.y) < 0.001f && std::fabs(a.z - k.referenceColour.z) < 0.001f;
      k.referenceColour = a;
      k.referenceColour.w = same ? 0.0f : 1.0f;
      if (m_nodeBackupTaken) RestorePoseBackup();
    }
    const int32_t passCount = GetDrawPassCount(pass);
    if (!m_nodeBackupTaken) SavePoseBackup();

    const bool partSet = m_partSet.count > 0;
    const int32_t cur = m_partSet.current;
    if (partSet && cur >= 0 && cur < 4 && m_partSet.entries[cur].enabled && m_partSet.entries[cur].node) {
      HideTree(m_model);
      m_partSet.entries[cur].node->ClearFlags(kDrawNodeHidden);
    } else {
      if (partSet)
        for (const auto& e : m_partSet.entries)
          if (e.enabled && e.node) HideTree(e.node);
      if (!second) HideShadowMeshes(m_model);
    }

    OnDrawPassBegin(pass);
    OnDrawPassSetup(pass);
    Vec4 colour = c;
    int32_t mask = -1, pa = passCount, pb = -1;
    if (second) {
      mask = 0x40000000;
      colour.w *= m_drawAlpha;
      pa = -1;
      pb = 2;
    }
    if (h.drawTree)
      h.drawTree(this, m_model, view, projection, mask, &colour, &a, pa, pb);
    else if (view && projection)
      m_model->Draw(view, projection, mask, &colour, &a, pa, pb);
    OnDrawPassEnd(pass);
    if (!second) RestorePoseBackup();
    h.shaderConstants = saved;
  }

  if (m_kind == 1 && !second && h.drawAfterimages) h.drawAfterimages(this, view, projection);
  return 1;
}
