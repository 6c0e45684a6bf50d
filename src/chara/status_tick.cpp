#include "chara/status_tick.h"

#include <algorithm>
#include <cmath>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/char_status_internal.h"
#include "chara/chara_area.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "chara/search_hooks.h"
#include "effect/effect_api.h"
#include "effect/common_effects.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_services.h"
#include "game/scene_start.h"
#include "game/time_scale.h"
#include "render/kernel/render_context.h"

namespace {

constexpr uint32_t kFlagsHudHide = 0x10u;
constexpr uint32_t kFlagsEventBand = 0x20u;
constexpr uint32_t kFlagsEventBandShown = 0x10000u;
constexpr uint32_t kFlagsStance = 0x8000u;
constexpr uint32_t kFlagsTimersHeld = 0x200609u;
constexpr uint32_t kFlagsNoFlag588Speed = 0x401u;

// A screen fade of kind 2 that has run to its end.
bool DarkFadeDone(const ScreenFade& f) {
  return f.kind == 2 && f.level > 0.0f && f.level == static_cast<float>(f.frames);
}

float FallTo0(float v, float d) { return std::max(v - d, 0.0f); }
float RiseTo1(float v, float d) { return std::min(v + d, 1.0f); }

void Fades(GameContext* c, GameScene* scene, float d) {
  StatusTickState& s = scene->status;
  const uint32_t flags = c->sceneState.load(std::memory_order_relaxed);
  const bool fadeDone = DarkFadeDone(c->fade);
  // 1.
  s.hitPulse = s.hitPulse > 0.0f ? s.hitPulse - 0.075f : 0.0f;
  // 2.
  const int32_t takeover = scene->screenMode;
  if ((flags & kFlagsHudHide) || (takeover >= 1 && takeover <= 3)) {
    if (fadeDone) s.hudOpacity = 0.0f;
    s.hudOpacity = FallTo0(s.hudOpacity, d);
  } else {
    s.hudOpacity = RiseTo1(s.hudOpacity, d);
  }
  // 3.
  if (c->overlayWord != 0) {
    s.hudOverlayOpacity = RiseTo1(s.hudOverlayOpacity, d);
  } else {
    if (fadeDone) s.hudOverlayOpacity = 0.0f;
    s.hudOverlayOpacity = FallTo0(s.hudOverlayOpacity, d);
  }
  // 4.
  if ((flags & kFlagsEventBand) && (flags & kFlagsEventBandShown)) {
    s.eventBandKind = s.pendingEventBandKind;
    s.eventBandOpacity = fadeDone ? 1.0f : RiseTo1(s.eventBandOpacity, d);
  } else {
    s.eventBandOpacity = FallTo0(s.eventBandOpacity, d);
    if (s.eventBandOpacity <= 0.0f) s.eventBandKind = 0;
  }
  // 5.
  if (s.byteCountdown > 0) --s.byteCountdown;
}

void HitStopAndFlashMove(GameContext* c, GameScene* scene, bool paused) {
  StatusTickState& s = scene->status;
  // 6.
  if (!paused) {
    if (s.hitStopFrames > 0) {
      --s.hitStopFrames;
      s.hitStopScale = s.hitStopScale > 0.005f ? s.hitStopScale * 0.5f : 0.005f;
    } else {
      s.hitStopScale = s.hitStopScale * 0.65f + 0.35f;
    }
  }
  if (s.hitStopFrames != 0 || std::fabs(s.hitStopScale - 1.0f) > 0.3f) s.hitPulse = 1.0f;
  if (paused) return;
  // 7.
  const float tick = scene->gameStep;
  if (s.flashMoveTitle > 0.0f) s.flashMoveTitle -= tick;
  if (s.flashGuardTitle > 0.0f) s.flashGuardTitle -= tick;
  float& u = s.flashMoveTime;
  if (u > 0.0f) {
    if (u >= 1.0f && s.freezeHold == 0) {
      u -= tick;
      if (u < 1.0f) {
        if (CCharMgr* leader = SceneLeader(scene)) {
          leader->m_timers.protection += 15.0f;
          leader->m_timers.afterMove = 20.0f;
        }
        u = 0.0f;
      }
    }
    s.flashMoveScale = s.flashMoveScale > 0.2f ? s.flashMoveScale * 0.5f : 0.2f;
  } else {
    s.flashMoveScale = s.flashMoveScale * 0.65f + 0.35f;
  }
  if (s.freezeHold == 0) s.freezeOthers = 0;
  (void)c;
}

// 8: the update's speed from the step mode and the measured frame time.
float UpdateSpeed(const GameContext* c) {
  const KernelFrame* frame = c->kernel ? &c->kernel->frame : nullptr;
  const float v = frame ? frame->frameStep : 1.0f;
  const int32_t speed = frame ? frame->speedSetting : 2;
  const auto adjusted = [speed](float w) { return speed == 1 ? w * 0.5f : speed == 3 ? w * 2.0f : w; };
  switch (c->frameRateMode) {
    case 0: return 1.0f;
    case 1: return adjusted(std::min(v, 2.0f));
    case 3: return 0.5f;
    case 4: return 2.0f;
    default: return adjusted(std::min(v, 4.0f));
  }
}

void Steps(GameContext* c, GameScene* scene, float w) {
  StatusTickState& s = scene->status;
  // 9.
  if (KernelFrame* frame = c->kernel ? &c->kernel->frame : nullptr)
    frame->smoothedStep = frame->frameStep * 0.98f + frame->smoothedStep * 0.02f;
  scene->baseStep = w * 0.99f + scene->baseStep * 0.01f;
  scene->gameStep = (w * s.gameSpeed) * 0.99f + scene->gameStep * 0.01f;
  scene->frameStep = scene->baseStep;
  // 10.
  const bool stateBits = scene->sceneState != 0;
  const float slowest = stateBits ? TimeScaleTableSmallest(&scene->slowRequests)
                                  : TimeScaleTableStep(&scene->slowRequests, scene->gameStep);
  const float world = stateBits ? w * s.gameSpeed : slowest * w * s.gameSpeed;
  scene->worldStep = world * 0.99f + scene->worldStep * 0.01f;
  scene->worldTimeScale = slowest;
}

void SceneTimers(GameScene* scene) {
  StatusTickState& s = scene->status;
  const float tick = scene->gameStep;
  // 12.
  for (float& t : s.slotFlash) {
    t -= tick;
    if (t < 0.0f) t = 0.0f;
  }
  for (float* t : {&s.spFlash, &s.exFlash}) {
    if (*t <= 0.0f) continue;
    *t -= tick;
    if (*t < 0.0f) *t = 0.0f;
  }
  // 13. Both lose the wrap, so the interval tests see the same difference across it.
  s.prevTickCounter = s.tickCounter;
  s.tickCounter += tick;
  if (s.tickCounter > kTickCounterWrap) {
    s.tickCounter -= kTickCounterWrap;
    s.prevTickCounter -= kTickCounterWrap;
  }
  // 14.
  s.blendValue += std::min(tick * 0.03333f, 1.0f) * (s.blendTarget - s.blendValue);
}

struct CharStepContext {
  GameContext* c;
  GameScene* scene;
  uint32_t flags;
  bool fastMonsters;   // the flag-588 mode speeds monsters and their swoons up by 1.3
  bool timersRun;      // the scene lets the characters' timers run
  bool anyTimeStop;
};

bool HasAnyKind(const CArrangeBase* o, int32_t bits) { return (o->m_kind & bits) != 0; }

bool InMotion(CCharMgr* c, const char* name) { return PlayingMotion(c, name); }

// The party member record of a party character (member = type id - 1), or null.
PartyMemberRecord* MemberRecordOf(GameScene* scene, const CCharMgr* c) {
  const int32_t m = c->m_typeId - 1;
  return m >= 0 && m < kPartyMembers ? &scene->save.members[m] : nullptr;
}

float ObjectStep(CharStepContext& k, CArrangeBase* o, CCharMgr* chr) {
  const StatusTickState& s = k.scene->status;
  float step;
  // 1, 2.
  if (o->m_kind == 1 && chr) {
    const uint32_t flags = chr->m_flags;
    step = (flags & (1u << 27)) ? 0.9f : (flags & (1u << 26)) ? 0.95f : 1.0f;
    if (chr == SceneLeader(k.scene) && s.flashMoveTime > 0.0f) step *= 1.3f;
    if (const PartyMemberRecord* r = MemberRecordOf(k.scene, chr); r && r->equipBonus[63] > 0)
      step *= 1.0f - 0.01f * static_cast<float>(r->equipBonus[63]);
    if (!o->m_ignoreTimeScale) step *= s.hitStopScale;
    if (chr->m_timers.timeStop) {
      k.scene->status.timeStop = 1;
      k.anyTimeStop = true;
    }
  } else {
    step = o->m_ignoreTimeScale ? 1.0f : s.hitStopScale;
  }
  // 3.
  step *= k.scene->worldStep;
  const CharSearchHooks& search = GetCharaArea().searchHooks;
  const bool participant = !chr || !search.isBattleParticipant || search.isBattleParticipant(chr);
  if (!participant) step *= 1.0f - k.scene->battlePhase;
  // 4.
  if (HasAnyKind(o, 2 | 4)) {
    if (s.timeStop || s.freezeOthers) step = 0.0f;
    step *= s.flashMoveScale;
  }
  // 5.
  step *= o->m_stepTime;
  if (k.fastMonsters && HasAnyKind(o, 4)) step *= 1.3f;
  return step;
}

void CharTimers(CharStepContext& k, CCharMgr* c) {
  const float frame = k.scene->baseStep;
  CCharMgr::StatusTimers& t = c->m_timers;
  if (t.slow > 0.0f) {
    t.slow -= frame;
    c->m_frameFactor *= 0.3f;
    c->m_effectFactor *= 0.3f;
  }
  if (c->m_stopTime > 0.0f) {
    c->m_stopTime -= frame;
    c->m_frameFactor *= 0.0001f;
  }
  if (t.updateCountdown != 0) --t.updateCountdown;
  if (t.byteTimer > 0) --t.byteTimer;
  if (t.overhead > 0.0f) t.overhead = FallTo0(t.overhead, frame);
  if (c->IsParked()) t.overhead = 0.0f;
  for (float& g : t.guard)
    if (g > 0.0f) g = FallTo0(g, frame);
}

void SwoonEffect(CCharMgr* c) {
  const int32_t id = CommonEffectFirst();
  const Vec4 angles{0.0f, 0.0f, c->GetYaw(), 0.0f};
  SpawnEffectAt(0, ResolveEffectSet("THIS", id, c), id, c->GetPos(), &angles, nullptr, nullptr, c, nullptr, nullptr,
                c, &c->m_effectFactor, c, 1.0f, 1.0f);
}

void EndSwoonMotion(CCharMgr* c) {
  if (InMotion(c, "ANI_SWOON")) c->SetMainMotionByName("ANI_SWOON_E", -1, 1);
}

void Swoon(CharStepContext& k, CCharMgr* c) {
  CCharMgr::StatusTimers& t = c->m_timers;
  float& s = c->m_stunTime;
  if (s > 0.0f) {
    float rate = k.scene->baseStep;
    if (k.fastMonsters && (c->m_kind & 4)) rate *= 1.3f;
    const float recovery = k.scene->status.freezeOthers
                               ? 0.0f
                               : static_cast<float>(t.swoonRecovery / std::max(t.swoonDivisor, 1)) * rate;
    if (s - recovery < 0.0f || BaseHp(c) < 1.0f) {
      s = 0.0f;
      t.swoonDisplay = 0;
      EndSwoonMotion(c);
      return;
    }
    if (t.swoonEffect > 0.0f) t.swoonEffect -= c->m_effectFactor;
    if (t.swoonEffect <= 0.0f) {
      SwoonEffect(c);
      t.swoonEffect = 15.0f - c->m_effectFactor;
    }
    s -= recovery;
    if (!InMotion(c, "ANI_SWOON_S") && !InMotion(c, "ANI_SWOON") && !InMotion(c, "ANI_SWOON_E"))
      c->SetMainMotionByName("ANI_SWOON_S", -1, 1);
    t.swoonDisplay = static_cast<int32_t>(std::lround(s));
    return;
  }
  if (t.pendingSwoon != 0) PlaySwoon(c, -t.pendingSwoon, false);
  EndSwoonMotion(c);
}

void PartyTimers(CharStepContext& k, CCharMgr* c) {
  CCharMgr::StatusTimers& t = c->m_timers;
  if (t.actionHold > 0.0f) {
    const int32_t motion = GetMainMotionIndex(c, -1);
    if (motion < 0 || (motion != t.actionHoldMotions[0] && motion != t.actionHoldMotions[1])) {
      t.actionHold -= c->m_frameFactor;
      if (t.actionHold <= 0.0f) {
        t.actionHold = 0.0f;
        t.actionHoldWord = 0;
      }
    }
  }
  if (t.protection > 0.0f) t.protection = FallTo0(t.protection, c->m_frameFactor);
  const int32_t m = c->m_typeId - 1;
  if (m < 0 || m >= kPartySlotCount || k.c->objects->partySlots[m].character != c) return;
  if (t.fieldTime == 0.0f && k.scene->save.memberState[m] == 5) return;
  t.fieldTime += c->m_effectFactor;
}

void Characters(CharStepContext& k) {
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CArrangeBase* o = ArrangeAt(i);
    if (!o) continue;
    CCharMgr* c = AsCharMgr(o);
    // 6.
    o->m_frameFactor = o->m_effectFactor = ObjectStep(k, o, c);
    if (!c) continue;
    // 7 to 9.
    if ((c->m_kind & 0xFF) == 0 || !k.timersRun) continue;
    CharTimers(k, c);
    if (!c->IsSubPart()) Swoon(k, c);
    if (c->m_kind == 1) PartyTimers(k, c);
  }
}

}  // namespace

void StatusTickStep(GameScene* scene, bool menuPause) {
  GameContext* c = scene ? scene->context : nullptr;
  if (!c) return;
  StatusTickState& s = scene->status;
  const bool paused = scene->sceneState != 0 || menuPause;
  // The fades run by the tick step of the previous update.
  Fades(c, scene, scene->gameStep * 0.1f);
  HitStopAndFlashMove(c, scene, paused);
  Steps(c, scene, UpdateSpeed(c));
  // 11.
  if (paused) return;
  SceneTimers(scene);
  // 15.
  const uint32_t flags = c->sceneState.load(std::memory_order_relaxed);
  CharStepContext k{c, scene, flags, false, false, false};
  k.fastMonsters = !(flags & kFlagsNoFlag588Speed) && CheckFlag588Mode(scene);
  k.timersRun = scene->sceneState == 0 && scene->screenMode == 0 && !(flags & kFlagsTimersHeld) &&
                GetFlag(c, 544) != 1 && !scene->menuHandle;
  Characters(k);
  // 16.
  s.enemyStep = s.freezeOthers ? 0.0f
                               : s.hitStopScale * scene->worldStep * (1.0f - scene->battlePhase) * s.flashMoveScale;
  if (!k.anyTimeStop) s.timeStop = 0;
  // 17.
  const int32_t floor = GetFlag(c, 535);
  if (s.shownFloor != floor) {
    s.floorFade -= scene->gameStep;
    if (s.floorFade < 0.0f) {
      s.floorFade = 0.0f;
      s.shownFloor = floor;
    }
  } else {
    s.floorFade = std::min(s.floorFade + scene->gameStep, 5.0f);
  }
  // 18.
  if (s.stanceHold > 0.0f) s.stanceHold = FallTo0(s.stanceHold, scene->gameStep);
  if (flags & kFlagsStance) {
    const bool anyFlag = GetFlag(c, 615) || GetFlag(c, 585) || GetFlag(c, 629);
    s.stanceHold = !anyFlag || IsBossBattleActive(scene, 0xF) ? 90.0f : 0.0f;
  }
  // 19.
  EffectHitTimersStep(scene);
}
