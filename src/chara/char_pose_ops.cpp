#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/char_bind.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/save_members.h"
#include "libmisc/errorlog.h"
#include "model/node.h"
#include "table/balance.h"
#include "table/object_set.h"

namespace {

CharBindHooks& CharPoseOpsHooks() { return GetCharaArea().bindHooks; }

Vec4 NodePoint(const CNode* n) {
  const float* m = n->m_worldmatrix.m;
  return Vec4{m[12], m[13], m[14], 0.0f};
}

void CheckNan(const Vec4& v, const char* text) {
  if (std::isnan(v.x)) ErrorLog("%s", text);
  if (std::isnan(v.y)) ErrorLog("%s", text);
  if (std::isnan(v.z)) ErrorLog("%s", text);
}

// x, y of the offset turned by the facing, z added.
Vec4 AddTurned(Vec4 base, const Vec4& o, float facing) {
  const float s = std::sin(-facing), c = std::cos(-facing);
  base.x += o.x * c - o.y * s;
  base.y += o.y * c + o.x * s;
  base.z += o.z;
  base.w = 0.0f;
  CheckNan(base, "nan\n");
  return base;
}

CCharMgr* SceneBoss() {
  GameContext* game = GetCharaArea().game;
  return game ? ChrOf(game->registeredBoss) : nullptr;
}

float GlowValue(const Vec4Tween& t) {
  if (t.duration >= 0.001f && t.type != 0) return EaseValue(t.type, t.start.x, t.end.x, t.elapsed / t.duration);
  return t.end.x;
}

}  // namespace

// ---- Reference points and opacity ----

void CCharMgr::GetBodyPoint(Vec4* out) {
  const Vec4 p = *GetPos();
  if (m_bodyNode) {
    const Vec4 n = NodePoint(m_bodyNode);
    *out = Vec4{n.x + m_bodyOffset.x, n.y + m_bodyOffset.y, n.z + m_bodyOffset.z, 0.0f};
  } else if (m_upperBodyNode) {
    *out = NodePoint(m_upperBodyNode);
  } else {
    *out = Vec4{p.x + m_bodyOffset.x, p.y + m_bodyOffset.y, p.z + m_bodyOffset.z, 0.0f};
  }
}

void CCharMgr::GetAimPoint(Vec4* out) {
  Vec4 base;
  if (m_aimNode)
    base = NodePoint(m_aimNode);
  else
    GetBodyPoint(&base);
  *out = AddTurned(base, m_aimOffset, GetYaw());
}

void CCharMgr::GetTopPoint(Vec4* out) {
  const Vec4 base = m_topNode ? NodePoint(m_topNode) : *GetPos();
  *out = Vec4{base.x + m_topOffset.x, base.y + m_topOffset.y, base.z + m_topOffset.z, 0.0f};
}

void CCharMgr::GetConditionIconPoint(Vec4* out) {
  Vec4 base;
  if (m_stunNode) {
    base = NodePoint(m_stunNode);
  } else if (m_headNode) {
    base = NodePoint(m_headNode);
    base.z += 0.2f;
  } else {
    base = *GetPos();
  }
  *out = AddTurned(base, m_conditionOffset, GetYaw());
}

void CCharMgr::GetEmotionPoint(Vec4* out) {
  if (m_emotionNode) {
    *out = NodePoint(m_emotionNode);
  } else if (m_stunNode) {
    GetConditionIconPoint(out);
  } else if (m_headNode) {
    *out = NodePoint(m_headNode);
    out->z += 0.2f;
  } else {
    const Vec4& p = *GetPos();
    *out = Vec4{p.x, p.y, p.z + 2.0f, 0.0f};
    if (m_flags & kCharFlagOptionD) {
      const float h = GetYaw();
      *out = Vec4{p.x + 0.5f * std::sin(kPi - h), p.y - 0.5f * std::cos(kPi - h), p.z + 0.5f, 0.0f};
      CheckNan(*out, "nan\n");
    }
  }
}

float CCharMgr::GetFadeAlpha() {
  GameContext* game = GetCharaArea().game;
  const uint32_t stop = game ? game->stopFlags : 0;
  CharOpacityInputs& o = m_opacity;
  if ((stop & 0x8000u) && o.appearFade < 1.0f) {
    GameScene* scene = CurrentScene();
    const float scale = scene ? scene->timeScale : 1.0f;
    o.appearFade = std::min(o.appearFade + m_stepTime * scale * 0.1f, 1.0f);
  }
  float v = o.appearFade >= 1.0f ? 1.0f : o.appearFade > 0.0f ? o.appearFade : 0.0f;
  if (o.pairFirst != 0.0f && o.pairSecond == 0.0f) v *= o.pairMultiplier;
  v *= o.upTime * 0.1f * m_fadeAlpha;
  v *= m_scriptAlpha.current;
  if ((m_flags & kCharFlagNeverCulled) && (m_kind & 2) && o.distanceFade && !(stop & 0x1u)) v *= m_fadeFactor;
  return v;
}

// ---- Status, movement and targets ----

void CCharMgr::SetStatusValue(int32_t kind, const ScriptValue* value) {
  const float f = value->isFloat ? value->f : static_cast<float>(value->i);
  LevelStatus s;
  s = m_status;
  switch (kind) {
    case 0: s.level = static_cast<int16_t>(RoundAway(f)); break;
    case 1: m_baseHp = f; return;
    case 4: m_baseMaxHp = f; return;
    case 7: s.attack = f; break;
    case 8: s.defence = f; break;
    case 15: s.exp = f; break;
    case 16: s.word44 = static_cast<int32_t>(f); break;
    default: return;
  }
  m_status = s;
}

void CCharMgr::ClearMovement(int32_t arg) {
  (void)arg;
  Vec4* vectors[] = {&m_moveInput, &m_prevMoveInput, &m_velocity, &m_motionPush,
                     &m_pushVecs[0], &m_pushVecs[1], &m_pushVecs[2], &m_pushVecs[3], &m_pushVecs[4],
                     &m_pushVecs[5]};
  for (Vec4* v : vectors) {
    *v = Vec4{};
    CheckNan(*v, "nan\n");
  }
  // Other characters' hits add to the knock-back: it is cleared through its shared form.
  m_knockBack = Vec4{};
  if (m_useAltYaw) {
    m_yaw = m_yawTarget;
    m_useAltYaw = 0;
  }
  m_yawGoal = m_yawTarget = m_yaw;
  m_vSpeed = 0.0f;
  for (AnimSlot& a : m_anim) {
    a.move.pushSpeed = 0.0f;
    a.move.pushDirection = 0.0f;
  }
}

CCharMgr* CCharMgr::GetTarget() {
  GameContext* game = GetCharaArea().game;
  if (game && game->objects->leader == this) {
    if (CCharMgr* boss = SceneBoss()) return boss;
  }
  if (m_kind == 1 && m_target && !(m_target->m_kind & 4)) return nullptr;
  return m_target;
}

bool CCharMgr::IsBossOrBossPart() {
  CCharMgr* boss = SceneBoss();
  if (!boss) return false;
  if (boss == this || m_owner == boss) return true;
  return boss->IsSubPart() && boss->m_owner == this;
}

void CCharMgr::StepTintColour() {
  const int32_t cls = GetColorClass();
  const int32_t row = cls >= 1 && cls <= 6 ? 343 + cls : 349;
  const int32_t columns = BalanceColumnCount(static_cast<BalanceRowId>(row));
  GameScene* scene = CurrentScene();
  const float b = std::clamp((scene ? scene->timeScales[1] : 0.0f) * 0.1f, 0.0f, 1.0f);
  float* c = &m_tint.x;
  for (int32_t k = 0; k < 3 && k < columns; ++k) c[k] += (BalanceCell(row, k) - c[k]) * b;
}

void FillLightParams(CCharMgr* chr, CharLightParams* r, int32_t pass, const Vec4* second, float j) {
  *r = CharLightParams{};
  if (CharPoseOpsHooks().leaderLight) CharPoseOpsHooks().leaderLight(&r->leader);
  const Vec4 tint = chr->m_tint;
  r->colour = tint;
  float i = 0.0f;
  if (CurrentGameFlag(620) == 0 && r->leader.on && r->leader.strength > 0.0f) i = r->leader.strength * 0.1f;
  r->intensity = i;
  if (second && j > 0.0f) {
    Vec4 blend;
    float t;
    if (j <= i) {
      t = i > 0.001f ? j / i : j;
      blend = Vec4{second->x * t + tint.x, second->y * t + tint.y, second->z * t + tint.z, 0.0f};
      j = i;
    } else {
      t = j > 0.001f ? i / j : j;
      blend = Vec4{tint.x * t + second->x, tint.y * t + second->y, tint.z * t + second->z, 0.0f};
    }
    r->deltaColour = Vec4{blend.x - tint.x, blend.y - tint.y, blend.z - tint.z, 0.0f};
    r->deltaIntensity = j - i;
    r->blendSwitch = 1;
  }
  if (pass == 3) {
    r->secondSwitch = 0;
    r->halfValue = 0.5f;
    r->intensity *= 0.65f;
    r->deltaIntensity *= 0.65f;
  }
  const float u = std::max(GlowValue(chr->m_glowEase[0]), GlowValue(chr->m_glowEase[1]));
  if (u > 0.0f) {
    const float s = std::sqrt(u);
    r->blendSwitch = 1;
    r->glow = std::max(s, r->glow);
    r->rim = r->rim + (0.7f - r->rim) * s;
    if (pass == 3) {
      r->secondSwitch = 0;
      r->halfValue = 0.5f;
      r->intensity *= 0.65f;
      r->deltaIntensity *= 0.65f;
    } else {
      r->secondSwitch = 1;
      r->halfValue = 0.0f;
    }
    r->intensity *= 1.0f - u;
    r->deltaIntensity *= 1.0f - u;
    r->colour = Vec4{r->colour.x * (1.0f - u), r->colour.y * (1.0f - u), r->colour.z * (1.0f - u), r->colour.w};
  }
  if (chr->IsPartyOrMonster()) r->shadowSwitch = 0;
  r->opacity = chr->m_drawAlpha;
}

bool CCharMgr::IsPartyOrMonster() {
  if ((m_kind & 4) || m_work.scriptFlag[8]) return true;
  GameContext* game = GetCharaArea().game;
  if (!game) return false;
  for (const auto& slot : game->objects->partySlots)
    if (slot.character == this) return true;
  return false;
}

// ---- Pose ----

void CCharMgr::ChangeBattleStance(int32_t mode, uint8_t keep, int32_t third) {
  (void)third;
  const MotionSlotIndex& m = m_motionIndex;
  if (mode == 0 && m_battleMode) {
    if (!m_onGround) {
      if (!(m_flags & kCharFlagsHeld) && m.jump >= 0) SetMainMotion(m.jump, -1, 1);
    } else {
      GameContext* game = GetCharaArea().game;
      const int32_t disarm = game ? ObjectSetFindMotion(game->objectSets.get(), m_objSetIndex, "ANI_DISARM") : -1;
      const int32_t motion = disarm >= 0 ? disarm : m.wait;
      if (motion >= 0) SetMainMotion(motion, -1, 1);
    }
    return;
  }
  if (m_kind == 1 && keep == 0) m_battleMode = 0;
  const bool wait = IsParked() || m_onGround ||
                    (m_flags & (kCharFlagKnockImmune | kCharFlagHeld | kCharFlagIntangible)) || m_knockImmune ||
                    m.jump < 0 || m_jumpLock;
  const int32_t pose = wait ? m.wait : m.jump;
  if (m.wait < 0 || pose < 0) return;
  SetMainMotion(pose, -1, 1);
  SetMainMotion(pose, -1, 1);
  AdvanceSlotMotion(0.0f, 0.0f, -1);
  StepMatrix(0);
}
