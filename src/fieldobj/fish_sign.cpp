#include "fieldobj/fish_sign.h"

#include <algorithm>

#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "effect/effect_area.h"
#include "fieldobj/char_factory.h"
#include "game/game_scene.h"
#include "game/side_modes.h"
#include "table/balance.h"

namespace fish_sign {
namespace {

constexpr uint32_t kSurfaceMask = 0x204000;
constexpr uint32_t kMudBit = 0x4000;
constexpr float kNearSq = 4096.0f;  // 64 units in the ground plane

}  // namespace
}  // namespace fish_sign

using namespace fish_sign;

CFishSignObj::CFishSignObj() { m_typeId = kTypeFishSign; }

// A spot that still names this sign forgets it together with the nodes kept beside it.
CFishSignObj::~CFishSignObj() { SideFishing().SignGone(SceneContext(CurrentScene()), this); }

void CFishSignObj::StartFade(float to, float duration, float delay) {
  m_pending = Fade{m_current, to, 0.0f, duration};
  if (delay > 0.0f) {
    m_fadeDelay = delay;
  } else {
    m_fade = m_pending;
    m_fadeDelay = 0.0f;
  }
}

void CFishSignObj::FadeStep(float step) {
  if (m_fadeDelay > 0.0f) {
    m_fadeDelay -= step;
    if (m_fadeDelay <= 0.0f) {
      // The start value is the one shown when the delay runs out.
      m_fadeDelay = 0.0f;
      m_pending.from = m_current;
      m_fade = m_pending;
    }
  }
  m_fade.elapsed += step;
  float value;
  if (m_fade.elapsed >= m_fade.duration || m_fade.duration <= 0.001f) {
    m_fade.elapsed = m_fade.duration;
    value = m_fade.to;
    if (value == m_current) return;
  } else {
    const float k = m_fade.elapsed / m_fade.duration;
    value = m_fade.from * (1.0f - k) + m_fade.to * k;
  }
  m_current = value;
  m_color = Vec4{1.0f, 1.0f, 1.0f, m_current};
}

void CFishSignObj::RippleStep(float step) {
  m_rippleTimer = std::max(m_rippleTimer - step, 0.0f);
  m_rippleDelay -= step;
  if (m_rippleDelay > 0.0f) return;
  GameScene* scene = CurrentScene();
  if (m_surface == 0) {
    const Vec4 from{m_pos.x, m_pos.y, m_pos.z + 5.0f, 1.0f};
    const Vec4 move{0.0f, 0.0f, -100.0f, 0.0f};
    const uint32_t attr = scene ? MapRayTest(scene, this, &from, &move, &m_ripplePoint, nullptr, kSurfaceMask, nullptr) : 0;
    m_surface = (attr & kMudBit) ? 2 : 1;
  }
  if (CCharMgr* leader = SceneLeader(scene)) {
    const BalanceRowId row = m_surface == 2 ? BalanceRowId::FISH_EFX_RIPPLE_MUD : BalanceRowId::FISH_EFX_RIPPLE_WATER;
    const int32_t effect = static_cast<int32_t>(GetBalanceValue(row, 0));
    const float dx = leader->m_pos.x - m_pos.x, dy = leader->m_pos.y - m_pos.y;
    if (m_fade.to <= 0.0f || dx * dx + dy * dy > kNearSq) {
      if (m_rippleTimer > 0.0f && m_ripple) EffectBridge::StopEffect(GetEffectArea().manager, m_ripple, false);
      m_ripple = 0;
      m_rippleTimer = 0.0f;
    } else if (m_rippleTimer == 0.0f) {
      m_ripple = SpawnEffectAt(0, ResolveEffectSet("SYSTEM", effect, nullptr), effect, &m_ripplePoint, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1.0f, 1.0f);
      m_rippleTimer = kRippleInterval;
    }
  }
  m_rippleDelay += kRippleCheckInterval;
}

int32_t CFishSignObj::Update(int32_t a, int32_t jobArg, int32_t forced) {
  const float step = m_frameFactor;
  FadeStep(step);
  RippleStep(step);
  return CBasicObj::Update(a, jobArg, forced);
}

void FishSignInstall() {
  RegisterCharClass("CFishSignObj", []() -> CArrangeBase* { return new CFishSignObj(); });
}
