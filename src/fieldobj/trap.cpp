#include "fieldobj/trap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "field/field_area.h"
#include "field/map_gimmick_commands.h"
#include "field/place_objects.h"
#include "fieldobj/char_factory.h"
#include "fieldobj/event_objects.h"
#include "fieldobj/fieldobj_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/posted_events.h"
#include "libmisc/format.h"
#include "table/object_set.h"

namespace trap {
namespace {

float Frames(float seconds) { return std::max(seconds * 30.0f, 1.0f); }

int32_t RoundAway(float v) { return static_cast<int32_t>(v < 0.0f ? v - 0.5f : v + 0.5f); }

void Post(int32_t number) {
  GameContext* c = SceneContext(CurrentScene());
  if (number > 0 && c && c->postedEvents.get()) c->postedEvents->Post(number);
}

bool Published(int32_t number) {
  const GameContext* c = SceneContext(CurrentScene());
  return c && c->postedEvents.get() && FindPostedEvent(c->postedEvents.get(), number) >= 0;
}

float SegmentDistSq(const Vec4& p, const Vec4& a, const Vec4& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const float len = dx * dx + dy * dy + dz * dz;
  float t = len > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy + (p.z - a.z) * dz) / len : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy), ez = p.z - (a.z + t * dz);
  return ex * ex + ey * ey + ez * ez;
}

}  // namespace
}  // namespace trap

bool CTrap::InMotion(const char* name) { return IsMainMotionNamed(this, name); }

bool CTrap::PlayIfExists(const char* name) {
  const GameContext* c = SceneContext(CurrentScene());
  const int32_t id = c && c->objectSets.get() ? ObjectSetFindMotion(c->objectSets.get(), m_objSetIndex, name) : -1;
  if (id < 0) return false;
  SetMainMotion(id, -1, 1);
  return true;
}

bool CTrap::HasRestingMotion() {
  const GameContext* c = SceneContext(CurrentScene());
  return c && c->objectSets.get() && ObjectSetFindMotion(c->objectSets.get(), m_objSetIndex, "ANI_STOP1") >= 0;
}

void TrapSetup(CTrap* t, int32_t startMode, int32_t endMode, float startValue, float endValue, float startDelay,
               int32_t restartDuration, int32_t startEvent, int32_t endEvent, const char* startScript,
               const char* endScript) {
  if (!t) return;
  t->m_startMode = startMode, t->m_endMode = endMode;
  t->m_startValue = startValue, t->m_endValue = endValue;
  t->m_startNumber = startMode == kTrapPosted ? trap::RoundAway(startValue) : 0;
  t->m_endNumber = endMode == kTrapPosted ? trap::RoundAway(endValue) : 0;
  t->m_startDelay = startDelay;
  t->m_restartDuration = restartDuration != 0 ? 1 : 0;
  t->m_startEvent = startEvent, t->m_endEvent = endEvent;
  SafeCopyString(t->m_startScript, startScript ? startScript : "", sizeof t->m_startScript);
  SafeCopyString(t->m_endScript, endScript ? endScript : "", sizeof t->m_endScript);
}

void TrapStart(CTrap* t, int32_t atOnce) {
  if (!t) return;
  if (t->InMotion("ANI_STOP1")) {
    if (!atOnce && t->m_startDelay > 0.0f) {
      if (t->m_startCountdown <= 0.0f) t->m_startCountdown = trap::Frames(t->m_startDelay);
      return;
    }
    if (!t->PlayIfExists("ANI_START")) return;
    t->m_running = 1;
    t->m_endRequested = 0;
    trap::Post(t->m_startEvent);
    RunCharEvent(t, t->m_startScript);
    if (t->m_endMode == kTrapTimed) t->m_endCountdown = trap::Frames(t->m_endValue);
    return;
  }
  if (t->m_endCountdown > 0.0f && t->m_restartDuration) t->m_endCountdown = trap::Frames(t->m_endValue);
  // Without a resting motion the next update starts it at once.
  if (!t->HasRestingMotion()) t->m_startCountdown = 0.00001f;
}

void TrapEnd(CTrap* t) {
  if (!t) return;
  if (t->InMotion("ANI_STOP2")) {
    if (!t->PlayIfExists("ANI_END")) return;
    t->m_running = 0;
    t->m_endRequested = 0;
    trap::Post(t->m_endEvent);
    RunCharEvent(t, t->m_endScript);
  } else if (t->InMotion("ANI_START")) {
    t->m_endRequested = 1;
  }
}

bool TrapNearTest(CTrap* t) {
  const Vec4 centre{t->m_pos.x, t->m_pos.y, t->m_pos.z + t->m_height, 0.0f};
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* c = AsCharMgr(ArrangeAt(i));
    if (!c || c == t || !(c->m_kind & 0xd) || !c->m_onGround || c->IsParked()) continue;
    const Vec4 p = *c->GetPos();
    const float dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
    if (dx * dx + dy * dy + dz * dz < t->m_radius * t->m_radius) return true;
  }
  return false;
}

bool TrapRayTest(CTrap* t, float length) {
  const float yaw = t->GetYaw();
  const Vec4 dir{-std::sin(yaw), -std::cos(yaw), 0.0f, 0.0f};
  const Vec4 a{t->m_pos.x + dir.x * 0.1f, t->m_pos.y + dir.y * 0.1f, t->m_pos.z + t->m_radius * 0.5f, 0.0f};
  Vec4 b{a.x + dir.x * length, a.y + dir.y * length, a.z, 0.0f};
  MapHitRecord hit{};
  if (GameScene* scene = CurrentScene(); scene && MapSegmentTest(scene, t, 1, &a, &b, &hit, 0, 0))
    b = Vec4{hit.point.x, hit.point.y, hit.point.z, 0.0f};
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* c = AsCharMgr(ArrangeAt(i));
    if (!c || c == t || !(c->m_kind & 0x5) || c->IsParked()) continue;
    if (c->m_baseHp < 1.0f && c->m_fadeAlpha < 0.1f) continue;
    const float reach = 2.0f * t->m_radius + c->m_radius;
    if (trap::SegmentDistSq(*c->GetPos(), a, b) < reach * reach) return true;
  }
  return false;
}

int32_t CTrap::Reset() {
  const int32_t r = CBasicObj::Reset();
  TrapSetup(this, 0, 0, 0.0f, 0.0f, 0.0f, 0, 0, 0, "", "");
  m_periodCounter = m_startCountdown = m_endCountdown = 0.0f;
  m_running = m_endRequested = 0;
  return r;
}

int32_t CTrap::Update(int32_t a, int32_t jobArg, int32_t forced) {
  const float step = m_frameFactor;
  bool fired = false;
  if (m_startMode == kTrapTimed) {
    m_periodCounter += step;
    const float period = m_startValue * 30.0f;
    while (m_periodCounter >= period) {
      m_periodCounter -= period;
      fired = true;
      if (m_startValue <= 0.00001f) break;
    }
  }
  if (m_startCountdown > 0.0f) {
    m_startCountdown -= step;
    if (m_startCountdown <= 0.0f) {
      m_startCountdown = 0.0f;
      TrapStart(this, 1);
    }
  } else if (fired) {
    TrapStart(this, 0);
  } else if ((m_running || m_startCountdown > 0.0f) && m_endMode == kTrapTimed && m_endCountdown > 0.0f) {
    m_endCountdown -= step;
    if (m_endCountdown <= 0.0f) {
      m_endCountdown = 0.0f;
      TrapEnd(this);
    }
  }
  return CBasicObj::Update(a, jobArg, forced);
}

int32_t CTrap::Behave() {
  bool start = false;
  switch (m_startMode) {
    case kTrapNear: start = TrapNearTest(this); break;
    case kTrapRay: start = TrapRayTest(this, m_startValue); break;
    case kTrapPosted: start = trap::Published(m_startNumber); break;
    default: break;
  }
  if (start) {
    TrapStart(this, 0);
  } else if (m_running || m_startCountdown > 0.0f) {
    if ((m_endMode == kTrapNear && !TrapNearTest(this)) || (m_endMode == kTrapRay && !TrapRayTest(this, m_endValue)) ||
        (m_endMode == kTrapPosted && trap::Published(m_endNumber)))
      TrapEnd(this);
    if (m_endRequested) TrapEnd(this);
  }
  if (InMotion("ANI_WAIT")) SetMainMotionByName(m_running ? "ANI_STOP2" : "ANI_STOP1", -1, 1);
  return CCharMgr::Behave();
}

bool CTrap::OwnHPChange(float amount, int32_t, CCharMgr* attacker) {
  if (amount >= 0.0f) return false;
  m_lastAttacker = attacker;
  if (m_startMode == kTrapHit) TrapStart(this, 0);
  return true;
}

void TrapInstall() {
  RegisterCharClass("CTrap", []() -> CArrangeBase* { return new CTrap(); });
  MapGimmickHooks& h = GetMapGimmickHooks();
  h.trapStart = [](CCharMgr* c, int32_t atOnce) {
    if (auto* t = dynamic_cast<CTrap*>(c)) TrapStart(t, atOnce);
  };
  h.trapStop = [](CCharMgr* c) {
    if (auto* t = dynamic_cast<CTrap*>(c)) TrapEnd(t);
  };
  constexpr auto kSetup = [](CCharMgr* c, int32_t i8, int32_t i9, float f10, float f11, float f12, int32_t i13,
                             int32_t i14, int32_t i15, const char* s16, const char* s17) {
    if (auto* t = dynamic_cast<CTrap*>(c)) {
      TrapSetup(t, i8, i9, f10, f11, f12, i13, i14, i15, s16, s17);
    } else if (auto next = GetFieldObjArea().eventLayer.nextGimmickSetup) {
      next(c, i8, i9, f10, f11, f12, i13, i14, i15, s16, s17);
    }
  };
  PlaceHooks& place = GetFieldArea().place;
  constexpr auto kNothing = [](CCharMgr*, int32_t, int32_t, float, float, float, int32_t, int32_t, int32_t,
                               const char*, const char*) {};
  if (place.setupPlacedGimmick != +kSetup) {
    // First in the chain: other classes' set-ups end in one that does nothing.
    GetFieldObjArea().eventLayer.nextGimmickSetup = place.setupPlacedGimmick ? place.setupPlacedGimmick : +kNothing;
    place.setupPlacedGimmick = kSetup;
  } else if (!GetFieldObjArea().eventLayer.nextGimmickSetup) {
    // Installed again after the field-object area alone was reset: the chain still ends.
    GetFieldObjArea().eventLayer.nextGimmickSetup = kNothing;
  }
}
