#include "fieldobj/event_objects.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "chara/char_status.h"
#include "chara/scene_access.h"
#include "fieldobj/char_factory.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"

namespace {

constexpr uint32_t kEventCheckPeriod = 30;

float Hp(const CCharMgr* c) {
  return std::atomic_ref<float>(const_cast<float&>(c->m_baseHp)).load(std::memory_order_relaxed);
}
void SetHp(CCharMgr* c, float hp) { std::atomic_ref<float>(c->m_baseHp).store(hp, std::memory_order_relaxed); }

}  // namespace

void RunCharEvent(CCharMgr* chr, const char* text) {
  if (!chr || !text || !text[0] || text[0] == '-') return;
  if (GameContext* context = SceneContext(CurrentScene())) PostObjectEvent(context, text, chr);
}

// ---- CEventCheckObj ----------------------------------------------------------------------------

int32_t CEventCheckObj::Behave() {
  const GameContext* context = SceneContext(CurrentScene());
  if (context && context->frameCounter % kEventCheckPeriod == 0) RunCharEvent(this, m_placeText2);
  return 0;
}

int32_t CEventCheckObj::Die() {
  if (m_dyingTime == 0.0f) SetHp(this, ShownMaxHp(this));
  return 0;
}

// ---- CEventAtariObj ----------------------------------------------------------------------------

float EventAtariDamage(const CCharMgr* self, const CCharMgr* attacker) {
  if (!attacker) return -1.0f;
  const Vec4& a = attacker->m_pos;
  const Vec4& b = self->m_pos;
  const float d = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
  return -std::max(1.0f - std::max(d - 3.0f, 0.0f) / 3.0f, 0.025f);
}

int32_t CEventAtariObj::Die() {
  if (m_dyingTime == 0.0f) {
    RunCharEvent(this, m_placeText2);
    m_deathFade = 1.0f;
    m_dyingTime = 1.0f;
  } else {
    SetHp(this, ShownMaxHp(this));
    m_dyingTime = 0.0f;
  }
  return 0;
}

bool CEventAtariObj::OwnHPChange(float amount, int32_t revive, CCharMgr* attacker) {
  if (amount < 0.0f) amount = EventAtariDamage(this, attacker);
  if (amount == 0.0f) {
    m_gaugeTimer = 0.0f;
    return true;
  }
  AddHPDirect(this, amount, revive, attacker);
  if (amount > 0.0f) return true;
  if (Hp(this) < 1.0f) {
    m_gaugeTimer = 0.0f;
    return true;
  }
  // ShownMaxHp lowers HP to the maximum first.
  const float limit = ShownMaxHp(this);
  m_gaugeTimer = Hp(this) < limit ? kEventAtariGaugeFrames : 0.0f;
  return true;
}

void EventObjectsInstall() {
  RegisterCharClass("CEventAtariObj", []() -> CArrangeBase* { return new CEventAtariObj(); });
  RegisterCharClass("CEventCheckObj", []() -> CArrangeBase* { return new CEventCheckObj(); });
}
