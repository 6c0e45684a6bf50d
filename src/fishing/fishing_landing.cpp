// The catch coming out of the water, its result and the bait it uses: the driver's states 17
// and 19, the landing splash, the held catch's clearing and the result voice.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fishing/fishing_bout_screens.h"
#include "fishing/fishing_camera.h"
#include "fishing/fishing_driver.h"
#include "fishing/fishing_driver_internal.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_result.h"
#include "libmisc/errorlog.h"
#include "libmisc/run_trace.h"

namespace {
bool TreasureBox(const FishInfo& fish) { return fish.group == 2 && (fish.flags & 2); }

void LandingStep(FishingSystem* system, SceneObject* leader) {
  int32_t& step = fd::Step(system);
  FishBout& bout = system->bout;
  const FishInfo& fish = bout.fish;
  if (step == 0) {
    FishingScreenHitEffect(system, 0);
    system->stepTimer = 15.0f;
    if (leader && fd::S().setMotion) fd::S().setMotion(leader, "ANI_FISH_LAND");
    step = 1;
  } else if (step == 1) {
    const bool playing = std::strncmp(fd::MotionName(leader), "ANI_FISH_LAND", 32) == 0 &&
                         !(fd::S().motionEnded && fd::S().motionEnded(leader));
    const int32_t signal = leader && fd::S().motionSignal ? fd::S().motionSignal(leader) : 0;
    if (!(playing && signal != 1)) {
      // The bait goes on landing, not at the cast.
      if (FishingBaitCount(system) > 0 && fd::S().bagTakeOne) fd::S().bagTakeOne(system, kFishingBaitItem);
      if (bout.onLure) {
        if (bout.spotState) {
          bout.spotState->fishTaken = std::clamp(bout.spotState->fishTaken + 1, 0, 255);
          FishingRefreshPlaceList(system, &system->placeList, &system->currentPlace);
          FishingSetSpotState(system, bout.place.spotId, 0, 30.0f);
        } else {
          ErrorLog("invalid fish spot id: %d\n", bout.place.spotId);
        }
      }
      if (bout.bigOnly && bout.area.gateFlag != 0 && fd::S().setFlag) fd::S().setFlag(system, bout.area.gateFlag, 1);
      if (bout.rankEntry && bout.rankEntry->catchCount < kFishCountMax) bout.rankEntry->catchCount += 1;
      RUN_TRACE_EVENT("fishing catch %d size %d", fish.id, bout.fishSize);
      FishingFishSplash(system, leader, 0);
      FishingLandingSplash(system, true);
      FishingLureRemove(system, false);
      if (fish.group == 3) {
        system->reviveTimer = 30.0f;
        // An invalid spot id leaves the bout without its spot state.
        if (bout.spotState && bout.hitSlot >= 0 && bout.hitSlot < kFishSlotsPerSpot)
          bout.spotState->slotCaught[bout.hitSlot] = 1;
      } else {
        FishingReelBack(system, leader, &fish);
        system->rod.matrixSource = &system->lureMatrix;
        system->catchAttach = nullptr;
        FishingCatchDisplayStart(system, 1.5f, fish.fight[0], fish.fight[1], 0.0f, false, fish, bout.fishSize);
      }
      FishingCameraPreset(system, system->cameraPreset == 1 ? 3 : 4, 0);
      if (fd::S().stopSounds) fd::S().stopSounds(system);
      if (leader && fd::S().setMotionSignal) fd::S().setMotionSignal(leader, 0);
      step = 2;
    }
  } else if (step == 2) {
    if (fish.group == 3) {
      if (system->reviveTimer <= 0.0f) {
        // Without a scene or a monster nothing comes out, and fishing still ends.
        if (FishingScene(system) && bout.monster && fd::S().reviveMonster)
          fd::S().reviveMonster(system, bout.monster, bout.monsterPoint, leader);
        FishingResultVoice(system, leader);
        if (FishingScene(system) && bout.monster && fd::S().setFoe) fd::S().setFoe(system, bout.monster);
        FishingShowMessage(system, 4, false);
        step = 3;
        system->resultFishId = system->landedFishId = fish.id;
      }
    } else {
      FishingReelBackStep(system);
      if (system->lureState == kLureBack) {
        system->landedFishId = fish.id;
        FishingSetState(system, kFishResult);
        fd::CloseScreen(system, fd::kGaugeBar);
        return;
      }
    }
  } else if (step == 3 && fish.group == 3) {
    FishingSetState(system, kFishFinish);
    return;
  }
  if (system->stepTimer <= 0.0f) fd::CloseScreen(system, fd::kGaugeBar);
}

void ResultStep(FishingSystem* system, SceneObject* leader) {
  int32_t& step = fd::Step(system);
  const FishBout& bout = system->bout;
  const FishInfo& fish = bout.fish;
  if (step == 0) {
    if (leader && fd::S().setMotion) fd::S().setMotion(leader, "ANI_FISH_RESULT");
    if (TreasureBox(fish)) {
      const FishingWorldHooks& h = GetFishingWorldHooks();
      CatchEffectSet(&system->rod, h.balanceValue ? h.balanceValue("FISH_EFX_LANDING_TBOX_OPEN") : 0);
      CatchEffectStart(&system->rod, true);
    } else {
      system->rod.matrixSource = &system->catchMatrix;
      system->catchMatrix = system->lureMatrix;
      FishingCatchDisplayStart(system, (fish.fight[3] - fish.fight[2]) / 30.0f, fish.fight[2], fish.fight[3], 0.0f,
                               true, fish, bout.fishSize);
    }
    if (fish.group == 1) FishingCameraPreset(system, 6, 0);
    else if (fish.group == 2) FishingCameraPreset(system, 5, 0);
    for (int32_t i = 0; i < 4; ++i) fd::CloseScreen(system, i);
    step = 1;
  } else if (step == 1) {
    if (fish.group == 1) FishingCameraPreset(system, 6, 1);
    FishingResultVoice(system, leader);
    system->stepTimer = 45.0f;
    step = 2;
  } else if (step == 2) {
    if (system->stepTimer <= 0.0f || fd::Pressed(12) || fd::Pressed(13)) {
      if (fish.group == 1) FishingCameraPreset(system, 6, 2);
      FishingResultCreate(system);
      RUN_TRACE_EVENT("fishing board open %d", system->screens[fd::kResultBoard] ? 1 : 0);
      step = 3;
    }
  } else if (step == 3) {
    auto* board = static_cast<CFishingGUIResult*>(system->screens[fd::kResultBoard]);
    if (!board || board->step == 5) {
      RUN_TRACE_EVENT("fishing board close");
      fd::CloseScreen(system, fd::kResultBoard);
      fd::CloseScreen(system, 3);
      system->resultFishId = fish.id;
      system->stepTimer = 10.0f;
      step = 999;
    }
  } else if (step == 999 && system->stepTimer <= 0.0f) {
    if (FishingBaitCount(system) >= 1) {
      FishingCameraPreset(system, system->cameraSide, 0);
      FishingScreensCreate(system, FishingCharaKind(system, leader));
      FishingReadyAgain(system, leader, true);
    } else {
      FishingShowMessage(system, 3, false);
      FishingSetState(system, kFishFinish);
    }
  }
}

}  // namespace

void FishingLandingStateStep(FishingSystem* system, SceneObject* leader, int32_t state) {
  if (state == kFishLanding) LandingStep(system, leader);
  else ResultStep(system, leader);
}

void FishingLandingSplash(FishingSystem* system, bool landed) {
  const FishBout& bout = system->bout;
  const int32_t flags = landed ? bout.hitFlags : system->lureHitFlags;
  const bool mud = flags & 0x4000;
  if (!mud && !(flags & 0x200000)) return;
  const char* row = mud ? "FISH_EFX_LANDING_MUD" : "FISH_EFX_LANDING_WATER";
  float scale = 0.75f;
  if (landed) {
    const int32_t kind = bout.fish.kind;
    if (bout.fish.group == 3) {
      row = mud ? "FISH_EFX_LANDING_MONS_MUD" : "FISH_EFX_LANDING_MONS_WATER";
      FishingActorView v{};
      const FishingWorldHooks& h = GetFishingWorldHooks();
      scale = bout.monster && h.actor && h.actor(bout.monster, &v) && v.radius > 0.0f ? v.radius : 1.0f;
    } else {
      if (kind == 3) row = mud ? "FISH_EFX_LANDING_NUSHI_MUD" : "FISH_EFX_LANDING_NUSHI_WATER";
      scale = kind == 2 ? 2.0f : kind == 1 ? 1.5f : 1.0f;
    }
  }
  const FishingWorldHooks& h = GetFishingWorldHooks();
  if (!h.balanceValue || h.balanceValue(row) < 1) return;
  const Vec4 at = bout.noFish ? Vec4{system->lureMatrix.m[12], system->lureMatrix.m[13], system->lureMatrix.m[14], 0.0f}
                              : bout.lurePos;
  Matrix44 m;
  MatrixIdentity(&m);
  m.m[0] = m.m[5] = m.m[10] = scale;
  m.m[12] = at.x, m.m[13] = at.y, m.m[14] = at.z;
  if (fd::S().effect && FishingScene(system)) fd::S().effect(system, row, &m, scale);
  if (fd::S().playSe) fd::S().playSe(system, 1794, &at);
}

void FishingCatchDisplayClear(FishingSystem* system) {
  CatchHolder& rod = system->rod;
  rod.matrixSource = nullptr;
  system->catchAttach = nullptr;
  CatchHolderClear(&rod);
  rod.frame = rod.frameStart = rod.frameEnd = 0.0f;
}

int32_t FishingResultVoiceKey(const FishBout& bout) {
  const FishInfo& fish = bout.fish;
  switch (fish.group) {
    case 1:
      if (fish.kind == 3) return 97;
      return bout.sizeClass <= 0 ? 42 : bout.sizeClass == 1 ? 43 : 44;
    case 2: return TreasureBox(fish) ? 98 : 47;
    case 3: return 50;
    default: return 43;
  }
}

void FishingResultVoice(FishingSystem* system, SceneObject* leader) {
  if (fd::S().playVoice) fd::S().playVoice(system, leader, FishingResultVoiceKey(system->bout));
}

void FishingBoutViewFill(FishingSystem* system) {
  const FishBout& bout = system->bout;
  FishingBoutView& view = system->boutView;
  view = FishingBoutView{};
  view.fish = bout.fish;
  view.fishSize = bout.fishSize;
  view.sizeClass = bout.sizeClass;
  view.gaugeScale = bout.gaugeScale;
  view.gaugeDrain = bout.gaugeDrain;
  view.onLure = bout.onLure;
  view.placeName = bout.spotState && bout.spotState->visited ? bout.place.areaName : nullptr;
  view.fishRecord = bout.fishRecord;
  view.spotState = bout.spotState;
  view.hitSlot = bout.hitSlot;
  view.areaId = bout.place.areaId;
  view.charaKind = bout.chara.charaKind;
  float tail[2];
  std::memcpy(tail, bout.chara2 + 144, sizeof tail);
  view.cameraDistance = std::isfinite(tail[0]) && tail[0] > 0.0f ? tail[0] : 1.9f;
  view.cameraAngle = std::isfinite(tail[1]) ? tail[1] : 48.5f;
}
