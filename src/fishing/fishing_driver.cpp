// The fishing mode driver: the per-tick update, the state machine's loop and common tail, the
// mode's entry and exit, the forced end, and the start request.
#include "fishing/fishing_driver.h"
#include "fishing/fishing_driver_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "chara/arrange_base.h"
#include "fishing/fishing_bout_screens.h"
#include "fishing/fishing_camera.h"
#include "fishing/fishing_companion.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_gauge.h"
#include "fishing/fishing_line.h"
#include "fishing/fishing_result.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/format.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/run_trace.h"

namespace {
constexpr float kTimerCap = 10000000.0f;

void FreeLineBuffer(FishingSystem* system) {
  delete[] system->lineBuffer;
  system->lineBuffer = nullptr;
  system->lineCount = 0;
  system->lineScale = 0.0f;
}

void FreeSpeedLines(FishingSystem* system) {
  delete[] system->speedLines;
  system->speedLines = nullptr;
  system->speedLineVertexCount = 0;
  system->speedLineRate = 0.0f;
}

// The file slots after the mode: a loading slot keeps its load and frees it when done.
void FileSlotsAfterMode(FishingSystem* system) {
  for (FileSlot& slot : system->fileSlots) {
    if (slot.state == kFileSlotReading) {
      slot.releaseWhenDone = 1;
    } else {
      FileSlotRelease(&slot, false);
      slot.releaseWhenDone = 0;
    }
  }
}

void AddKeptVisible(FishingSystem* system, SceneObject* leader) {
  if (!leader || system->keptVisibleCount.load() >= 1) return;
  const FishingDriverServices& s = fd::S();
  system->keptVisible = leader;
  system->keptVisibleSaved = s.keepVisible ? s.keepVisible(leader) : 0;
  if (s.setKeepVisible) s.setKeepVisible(leader, 1);
  system->keptVisibleCount.fetch_add(1);
}

void Tail(FishingSystem* system, SceneObject* leader) {
  const int32_t state = system->fishingState.load();
  FishingTimersStep(system);
  FishingCameraFollow(system);
  // Spot rings: the progressive ring grows over 30 ticks around the spots near the leader.
  GameScene* scene = FishingScene(system);
  if (system->ringTime > 30.0f) {
    system->ringTime = 0.0f;
  } else {
    FishingActorView v;
    const bool atLeader = fd::Actor(leader, &v);
    for (int32_t i = 0; atLeader && system->placeList && i < system->placeCount; ++i) {
      const PlaceInfo& place = system->placeList[i];
      const bool shown = place.areaId >= 0 && place.areaId < kFishAreaIds && system->areaStates[place.areaId] != 0;
      if (!shown || place.fishLeft <= 0) continue;
      if (std::hypot(place.position[0] - v.position.x, place.position[1] - v.position.y) <= place.radius + 128.0f)
        FishingSpotRingEffect(system, &place, nullptr);
    }
  }
  system->ringTimePrev = system->ringTime;
  if (scene && system->lureState == kLureFloating && system->rippleTimer <= 0.0f) {
    if (state >= kFishCast && state <= kFishNibble && fd::S().effect) {
      Matrix44 at;
      MatrixIdentity(&at);
      at.m[12] = system->lurePoint.x, at.m[13] = system->lurePoint.y, at.m[14] = system->lurePoint.z;
      fd::S().effect(system, "FISH_EFX_HOOK_RIPPLE", &at, 1.0f);
    }
    system->rippleTimer = 40.0f;
  }
  if (system->lureState == kLureFloating && !system->bout.noFish) {
    if (state == kFishNibble) FishingBobberStep(system, 1);
    else if (state == kFishStrike || (state >= kFishHooked && state <= kFishFightRush)) FishingBobberStep(system, 2);
    else if (state == kFishFailed || state == kFishLanding || state == kFishEscaped) FishingBobberStep(system, 0);
  } else if (state == kFishAim || state == kFishCastFailed) {
    system->lureMatrix.m[12] = system->lurePoint.x;
    system->lureMatrix.m[13] = system->lurePoint.y;
    system->lureMatrix.m[14] = system->lurePoint.z;
  } else if (state >= kFishSpotCheck && state <= kFishNoBite) {
    FishingLureMatrix(system, &system->lureMatrix, 1);
    FishingBobberSettle(system);
  }
  FishingGaugeUpdate(system, system->frameDelta);
  FishingSpeedLinesStep(system, system->frameDelta);
  if (!system->partyHidden && system->modeTime >= 15.0f) {
    FishingHideParty(system, leader);
    system->partyHidden = 1;
  }
  FishingHelpUpdate(system);
}

void BeginStep(FishingSystem* system, SceneObject* leader) {
  // The camera's heading before the mode's framing move takes the camera over.
  const float yaw = fd::S().cameraYaw ? fd::S().cameraYaw(system) : 0.0f;
  FishingModeEnter(system, leader);
  FishingActorView v;
  fd::Actor(leader, &v);
  system->aimPoint = Vec4{v.position.x - 8.0f * std::sin(yaw), v.position.y + 8.0f * std::cos(yaw), v.position.z, 0.0f};
  system->cameraSide = FishingCameraSide(system, system->aimPoint, system->areaKind);
  FishingCameraPreset(system, system->cameraSide, 0);
  system->currentPlace = FishingChoosePlace(system);
  FishingScreensCreate(system, FishingCharaKind(system, leader));
  if (fd::S().talkClose) fd::S().talkClose(system);
  if (fd::S().playVoice) fd::S().playVoice(system, leader, 36);
  FishingSetState(system, kFishAim, -1);
}

void EndStep(FishingSystem* system, SceneObject* leader, bool ending) {
  if (IsFishingMotion(leader) && fd::S().setMotion) fd::S().setMotion(leader, "ANI_FISH_END");
  FishingCameraPreset(system, 0, 0);
  FishingCameraFollow(system);
  FishingModeLeave(system, leader, ending);
  if (FishingScene(system)) {
    if (leader && fd::S().iconsFadeOut) fd::S().iconsFadeOut(system, leader);
    if (fd::S().talkClose) fd::S().talkClose(system);
  }
  FishingSetState(system, kFishIdle);
}

bool AbortWanted(FishingSystem* system, SceneObject* leader, bool ending) {
  if (ending || !system->gameContext || !FishingScene(system) || !leader) return true;
  const uint32_t blocking = fd::S().blockingState ? fd::S().blockingState(system) : 0u;
  if (blocking & 0x401u) return true;
  FishingActorView v;
  if (!fd::Actor(leader, &v)) return true;
  if ((v.statusBits & 0xEu) || v.life < 1.0f || !v.grounded || v.airborne) return true;
  const float dx = v.position.x - system->startPos.x, dy = v.position.y - system->startPos.y,
              dz = v.position.z - system->startPos.z;
  return !(dx * dx + dy * dy + dz * dz < 0.1f);
}

}  // namespace

void FishingSetState(FishingSystem* system, int32_t state, int32_t step) {
  system->fishingState.exchange(state);
  RUN_TRACE_EVENT("fishing state %d", state);
  system->stateStep.exchange(step);
  system->stateFlag.exchange(0);
}

bool FishingRequestStart(FishingSystem* system, SceneObject* leader) {
  if (!system || !leader || system->mode != kFishingModeReady || system->fishingState.load() != 0) return false;
  FishingActorView v;
  if (!fd::Actor(leader, &v)) return false;
  system->startPos = v.position;
  int32_t idle = 0;
  if (!system->fishingState.compare_exchange_strong(idle, kFishBegin)) return false;
  RUN_TRACE_EVENT("fishing state %d", kFishBegin);
  return true;
}

void FishingDriverReset(FishingSystem* system) {
  system->startPos = Vec4{};
  system->stateStep.store(0);
  system->stateFlag.store(0);
  system->partyHidden = 0;
  system->keptVisible = nullptr;
  system->keptVisibleCount.store(0);
  system->mapNumber = -1;
  system->speedLines = nullptr;
  system->speedLineVertexCount = 0;
  system->speedLineFade = system->speedLineRate = 0.0f;
  MatrixIdentity(&system->lureMatrix);
  MatrixIdentity(&system->fishPose);
  system->rodTipCached = system->handCached = 0;
  system->resultFishId = system->landedFishId = 0;
  system->lureHitFlags = 0;
  system->hookEffectOn = 0;
}

void FishingDriverRelease(FishingSystem* system) {
  FreeLineBuffer(system);
  FreeSpeedLines(system);
  system->keptVisibleCount.store(0);
  system->keptVisible = nullptr;
}

void FishingUpdate(FishingSystem* system, SceneObject* leader) {
  if (!system) return;
  GameScene* scene = FishingScene(system);
  system->frameDelta = scene ? scene->frameStep : 0.0f;
  const int32_t kind = system->mode >= 0 && system->mode <= 5 ? 0 : system->mode == kFishingModeReady ? 2 : 1;
  FishingUpdateTint(system, kind, system->frameDelta);
  FishingDriverStep(system, leader, false);
  FishingGuiUpdate(system, system->frameDelta);
  for (FileSlot& slot : system->fileSlots) FileSlotPoll(&slot);
  MonsFishStep(&system->monsFish);
}

void FishingDriverStep(FishingSystem* system, SceneObject* leader, bool ending) {
  if (!system) return;
  int32_t state = system->fishingState.load();
  if (state >= kFishAim && state <= kFishFinish && AbortWanted(system, leader, ending)) {
    FishingSetState(system, kFishEnd);
  }
  // A step that changes the state runs the new one in the same tick only for the changes that
  // say so (landing, escape, result, end); the others show in the next tick.
  for (int32_t guard = 0; guard < 8; ++guard) {
    state = system->fishingState.load();
    if (state > kFishEnd) {
      FishingSetState(system, kFishFinish);
      break;
    }
    if (state == kFishIdle) break;
    if (state == kFishBegin) {
      BeginStep(system, leader);
      break;
    }
    if (state == kFishFinish) {
      FishingSetState(system, kFishEnd);
      continue;
    }
    if (state == kFishEnd) {
      EndStep(system, leader, ending);
      break;
    }
    if (state <= kFishFailed) FishingCastStateStep(system, leader, state);
    else if (state == kFishLanding || state == kFishResult) FishingLandingStateStep(system, leader, state);
    else FishingFightStateStep(system, leader, state);
    const int32_t next = system->fishingState.load();
    const bool atOnce = (next == kFishLanding && state >= kFishFightCalm && state <= kFishFightRush) ||
                        (next == kFishEscaped && state >= kFishFightCalm && state <= kFishFightRush) ||
                        (next == kFishFailed && state == kFishEscaped) ||
                        (next == kFishResult && state == kFishLanding);
    if (!atOnce || next == state) break;
  }
  state = system->fishingState.load();
  if (state >= kFishAim && state <= kFishFinish) Tail(system, leader);
}

void FishingModeEnd(FishingSystem* system, SceneObject* leader) {
  if (!system) return;
  // From state 1 the set-up runs first and the next call ends it.
  for (int32_t guard = 0; system->fishingState.load() != 0 && guard < 4; ++guard)
    FishingDriverStep(system, leader, true);
  if (system->fishingState.load() != 0) FishingSetState(system, kFishIdle);
  system->mode = 0;
  FishingUpdateTint(system, 0, 9999.0f);
  FishingScreensRelease(system);
  for (FileSlot& slot : system->fileSlots) FileSlotRelease(&slot, true);
  for (MonsFishSlot& slot : system->monsFish.slots) {
    slot.monster = nullptr;
    slot.name[0] = '\0';
    slot.state = kMonsFishFree;
  }
  FishingSpotTableFree(system);
  for (uint32_t& s : system->areaStates) s = 1;
  FishingSetSpotState(system, -1, 0, 0.0f);
  system->areaKind = 0;
  system->resultFishId = system->landedFishId = 0;
  system->lastFishId = 0;
  system->lastFishRepeat = 1;
  if (fd::S().setFlag) fd::S().setFlag(system, 628, 0);
}

void FishingModeEnter(FishingSystem* system, SceneObject* leader) {
  const FishingDriverServices& s = fd::S();
  // Entered again without a leave: the flags saved the first time are the character's own.
  if (system->keptVisibleCount.load() > 0 && system->keptVisible) {
    if (s.setKeepVisible) s.setKeepVisible(system->keptVisible, system->keptVisibleSaved);
    if (s.setControlWord) s.setControlWord(system->keptVisible, system->savedControl);
  }
  system->hiddenPartyCount.exchange(0);
  system->keptVisibleCount.exchange(0);
  system->partyHidden = 0;
  AddKeptVisible(system, leader);
  system->mapNumber = s.mapNumber ? s.mapNumber(system) : 0;
  MemFree(system->placeList);
  system->placeList = nullptr;
  system->placeCount = FishingBuildPlaceList(system, &system->placeList);
  system->ringTimePrev = 0.0f;
  system->ringTime = 0.0f;
  system->savedControl = leader && s.controlWord ? s.controlWord(leader) : 0u;
  if (leader && s.setControlWord) s.setControlWord(leader, system->savedControl | 1u);
  FishingCameraReset(system);
  FishingCameraFramingEnter(system);
  FishingScreensRelease(system);
  for (int32_t& h : system->helpRequested) h = 0;
  for (int32_t& h : system->helpApplied) h = 0;
  FreeSpeedLines(system);
  system->speedLines = new (std::nothrow) uint32_t[kFishSpeedLineVertices * 4]();
  system->speedLineFade = 0.0f;
  MatrixIdentity(&system->rod.matrix);
  MatrixIdentity(&system->lureMatrix);
  system->rodTipCached = system->handCached = 0;
  system->catchAttach = nullptr;
  system->lureHitFlags = 0;
  system->hookEffectOn = 0;
  system->castPower = 0.0f;
  FishingBoutReset(&system->bout, system);
  system->resultFishId = 0;
  FishingFightReset(system, leader);
  system->floatTween = UiTween{0, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f};
  system->modeTime = system->aimHoldTime = system->castTime = system->floatTime = system->fightTime = 0.0f;
  system->waitTimer = system->rippleTimer = system->nibbleTimer = system->phaseTimer = 0.0f;
  system->fightVoiceTimer = system->reviveTimer = system->stepTimer = 0.0f;
  system->lureOut = 0;
}

void FishingModeLeave(FishingSystem* system, SceneObject* leader, bool ending) {
  MemFree(system->placeList);
  system->placeList = nullptr;
  system->placeCount = 0;
  system->currentPlace = nullptr;
  system->mapNumber = -1;
  FishingLureRemove(system, !ending);
  FreeLineBuffer(system);
  FreeSpeedLines(system);
  FishingCatchDisplayClear(system);
  // Every path out of the mode gives the party their fade-out bytes and the leader its flags.
  const FishingCompanionServices& cs = GetFishingCompanionServices();
  const int32_t hidden = std::min(system->hiddenPartyCount.load(), 4);
  for (int32_t i = 0; i < hidden; ++i)
    if (system->hiddenParty[i] && cs.setFadeOut) cs.setFadeOut(system->hiddenParty[i], system->hiddenPartySaved[i]);
  const FishingDriverServices& s = fd::S();
  if (system->keptVisibleCount.load() > 0 && system->keptVisible && s.setKeepVisible)
    s.setKeepVisible(system->keptVisible, system->keptVisibleSaved);
  system->hiddenPartyCount.exchange(0);
  system->keptVisibleCount.exchange(0);
  for (SceneObject*& m : system->hiddenParty) m = nullptr;
  system->keptVisible = nullptr;
  system->partyHidden = 0;
  FishingCameraFramingLeave(system);
  for (int32_t i = 0; i < kFishScreens; ++i) fd::CloseScreen(system, i);
  system->rodTipCached = system->handCached = 0;
  FishingScreenHitEffect(system, 0);
  FishingFishSplash(system, leader, 0);
  FishingSetSpotState(system, -1, 0, 30.0f);
  if (leader && s.setControlWord && s.controlWord)
    s.setControlWord(leader, (s.controlWord(leader) & ~1u) | (system->savedControl & 1u));
  FileSlotsAfterMode(system);
  FishingBoutReset(&system->bout, system);
  system->resultFishId = system->landedFishId = 0;
  system->lureOut = 0;
}

void FishingReadyAgain(FishingSystem* system, SceneObject* leader, bool removeLure) {
  if (removeLure) FishingLureRemove(system, true);
  FishingCatchDisplayClear(system);
  FishingBoutReset(&system->bout, system);
  if (leader && fd::S().iconsFadeOut) fd::S().iconsFadeOut(system, leader);
  if (IsFishingMotion(leader) && fd::S().setMotion) fd::S().setMotion(leader, "ANI_FISH_WAIT");
  FishingPlaceSetSpot(static_cast<CFishingGUIPlace*>(system->screens[fd::kPlaceBanner]), nullptr, true);
  system->resultFishId = system->landedFishId = 0;
  FishingFightReset(system, leader);
  FishingSetState(system, kFishAim);
}

void FishingTimersStep(FishingSystem* system) {
  const float d = system->frameDelta;
  for (float* t : {&system->modeTime, &system->ringTime, &system->aimHoldTime, &system->castTime,
                   &system->floatTime, &system->fightTime, &system->fightTimeSpare})
    *t = std::min(*t + d, kTimerCap);
  for (float* t : {&system->waitTimer, &system->rippleTimer, &system->nibbleTimer, &system->phaseTimer,
                   &system->fightVoiceTimer, &system->reviveTimer, &system->stepTimer})
    *t = *t - d > 0.0f ? *t - d : 0.0f;
}

void FishingHideParty(FishingSystem* system, SceneObject* leader) {
  const FishingDriverServices& s = fd::S();
  const FishingCompanionServices& cs = GetFishingCompanionServices();
  for (int32_t i = 0; i < 4 && s.partyMember; ++i) {
    SceneObject* member = s.partyMember(system, i, leader);
    if (!member || member == leader) continue;
    // The companions' jobs add to the same list: the lock keeps one writer at a time, and the
    // count rises after the entry is whole.
    SpinLockAcquire(&system->hiddenPartyLock);
    const int32_t n = system->hiddenPartyCount.load(std::memory_order_relaxed);
    bool listed = false;
    for (int32_t k = 0; k < n && k < 4; ++k) listed = listed || system->hiddenParty[k] == member;
    if (!listed && n < 4) {
      system->hiddenParty[n] = member;
      system->hiddenPartySaved[n] = cs.fadeOut ? cs.fadeOut(member) : 0;
      if (cs.setFadeOut) cs.setFadeOut(member, 1);
      system->hiddenPartyCount.fetch_add(1, std::memory_order_release);
    }
    SpinLockRelease(&system->hiddenPartyLock);
  }
  if (s.clearBattle) s.clearBattle(system);
}

void FishingShowMessage(FishingSystem* system, int32_t kind, bool toTalkWindow) {
  const FishingDriverServices& s = fd::S();
  static constexpr int32_t kTexts[5] = {416, 419, 418, 421, 453};
  if (kind < 0 || kind > 4 || !s.literalText) return;
  const char* text = s.literalText(system, kTexts[kind]);
  if (!text) return;
  char buffer[128];
  if (kind == 3 || kind == 4) {
    const char* name = nullptr;
    if (kind == 3) name = s.itemName ? s.itemName(system, kFishingBaitItem) : nullptr;
    else if (!system->bout.noFish && system->bout.monster) {
      FishingActorView v;
      name = fd::Actor(system->bout.monster, &v) ? v.name : nullptr;
    }
    else return;
    // The text is data: a format that does not take one text is shown as it stands (and logged).
    CheckedFormat(buffer, sizeof buffer, text, {name ? name : ""});
  } else {
    SafeCopyString(buffer, text, sizeof buffer);
  }
  if (!buffer[0]) return;
  if (toTalkWindow && FishingScene(system)) {
    if (s.talkText) s.talkText(system, buffer);
  } else if (s.popup) {
    s.popup(system, buffer);
  }
}

void FishingFailMessage(FishingSystem* system, SceneObject* leader, int32_t kind) {
  const FishingDriverServices& s = fd::S();
  if (leader && s.iconsFadeOut) s.iconsFadeOut(system, leader);
  FishingShowMessage(system, kind, true);
  if (s.playSe) s.playSe(system, 1790, nullptr);
  if (s.playVoice) s.playVoice(system, leader, 40);
}

int32_t FishingBaitCount(FishingSystem* system) {
  if (!FishingScene(system) || !fd::S().bagCount) return 0;
  return std::max(0, fd::S().bagCount(system, kFishingBaitItem));
}
