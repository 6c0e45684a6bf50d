#include "fieldobj/break_obj.h"

#include <cmath>
#include <cstring>

#include "chara/char_atari.h"
#include "chara/char_status.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "field/field_queries.h"
#include "fieldobj/field_message.h"
#include "fieldobj/gimmick_common.h"

namespace breakobj {
namespace {

constexpr float kFadeStart = 10.0f;
constexpr float kReleased = 20.0f;

void SnapOnce(CCharMgr* c) {
  if ((c->m_flags & 0x3u) == 0x3u) return;
  float z = 0.0f;
  if (GroundBelow(c, ObjGroundMask(c), &z)) c->m_pos.z = z;
  c->m_flags |= 0x3u;
}

}  // namespace
}  // namespace breakobj

namespace bo = breakobj;

const char* CBreakObj::ShownMotion() { return MainMotionName(this); }

int32_t CBreakObj::Behave() {
  bo::SnapOnce(this);
  if (m_notice == kBreakNoticeUndecided)
    m_notice = SameTextNoCase(m_placeText2, kBreakDropScript) ? kBreakNoticeWaiting : kBreakNoticeDone;
  if (m_notice == kBreakNoticeWaiting) {
    GameScene* scene = CurrentScene();
    if (m_baseHp < 1.0f) {
      m_notice = kBreakNoticeDone;  // broken before it was seen
    } else if (LeaderInReach(scene, m_pos)) {
      GimmickVoice(scene, -1, kBreakNoticeVoice);
      m_notice = kBreakNoticeDone;
    }
  }
  return CCharMgr::Behave();
}

void CBreakObj::StartDeath() {
  EffectBridge::StopOwnerEffects(GetEffectArea().manager, 0, this, false);
  SetMainMotionByName("ANI_DEAD", -1, 1);
  RunAfterCheckScript(this);
  m_dyingTime = 1.0f;
  m_fadeAlpha = 1.0f;
}

int32_t CBreakObj::Die() {
  if (m_dyingTime == 0.0f) {
    StartDeath();
    CharAtariClearFlags(this, 0x1u);
    return 0;
  }
  if (m_dyingTime >= bo::kReleased) return 1;
  if (!std::strcmp(ShownMotion(), "ANI_DEAD")) return 0;
  m_dyingTime = m_dyingTime < bo::kFadeStart ? bo::kFadeStart : m_dyingTime + m_frameFactor;
  m_fadeAlpha = 1.0f - std::fmin(std::fmax(m_dyingTime - bo::kFadeStart, 0.0f) * 0.1f, 1.0f);
  return 0;
}

int32_t CBreakObj2::Update(int32_t a, int32_t jobArg, int32_t forced) {
  if (m_started == 0) {
    m_started = 1;
    SetMainMotionByName("ANI_WAIT", -1, 1);
  }
  return CCharMgr::Update(a, jobArg, forced);
}

int32_t CBreakObj2::Die() {
  if (m_dyingTime == 0.0f) {
    StartDeath();
    if (m_band < 0) {
      GameScene* scene = CurrentScene();
      AddSP(scene, kBreakRewardSP, m_lastAttacker, this, false, false);
      AddEXGauge(scene, kBreakRewardEX, m_lastAttacker, this, false, false);
    }
    return 0;
  }
  if (m_dyingTime >= bo::kReleased) return 0;
  // The broken pose stays; the object is never released.
  if (!std::strncmp(ShownMotion(), "ANI_DEAD", 8)) {
    m_dyingTime = m_dyingTime < bo::kFadeStart ? bo::kFadeStart : m_dyingTime + m_frameFactor;
    m_fadeAlpha = 1.0f;
  }
  return 0;
}
