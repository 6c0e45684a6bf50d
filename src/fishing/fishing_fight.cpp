// The hook and the fight: the tug of war on the gauge ratio, the fish's rests, pulls, turns and
// rushes, the player's input, the escape; the driver's states 13 to 16 and 18.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fishing/fishing_driver.h"
#include "fishing/fishing_driver_internal.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_gauge.h"
#include "libmisc/errorlog.h"

namespace {
constexpr float kNoAngle = -100000.0f;

void ScreenEffect(FishingSystem* system, const char* row, float x, float y) {
  if (!fd::S().effect || !FishingScene(system)) return;
  Matrix44 at;
  MatrixIdentity(&at);
  at.m[12] = x, at.m[13] = y;
  fd::S().effect(system, row, &at, 1.0f);
}

// Phase lengths by strength: only a fish of full strength gets the short ones.
float PhaseLength(int32_t demand, int32_t strength, float u, const FishInfo& fish, bool big) {
  const float q = strength >= 255 ? 1.0f : 0.0f;
  if (demand >= 1 && demand <= 3) return 2.0f + 20.0f * u + 30.0f * (1.0f - q);
  if (demand == 4 || demand == 5) return 5.0f + 30.0f * u + 60.0f * (1.0f - q);
  float len = 30.0f + 60.0f * u + static_cast<float>(strength) * 75.0f / 255.0f;
  if (big) len = std::max(len, fish.fight[5] - fish.fight[4]);
  return len;
}

void SpotCatchCounter(FishingSystem* system) {
  FishBout& bout = system->bout;
  const int32_t id = bout.place.spotId;
  if (!bout.spotState) {
    ErrorLog("invalid fish spot id: %d\n", id);
    return;
  }
  bout.spotState->fishTaken = std::clamp(bout.spotState->fishTaken + 1, 0, 255);
  FishingRefreshPlaceList(system, &system->placeList, &system->currentPlace);
}

}  // namespace

float FishingFatigue(const FishingSystem* system) {
  const FishInfo& fish = system->bout.fish;
  const float c = system->fightTime, t0 = fish.values[0], t1 = fish.values[1], tm = fish.values[2];
  if (c < t0) return 0.0f;
  if (c >= t1) return tm;
  return t1 > t0 ? (c - t0) * tm / (t1 - t0) : 0.0f;
}

float FishingRushCost(float e) {
  if (e < 10.0f) return 0.0f;
  if (e >= 60.0f) return 1.0f;
  return std::clamp((e - 10.0f) * (e - 10.0f) * 0.0004f, 0.0f, 1.0f);
}

float FishingSplashScale(int32_t kind) {
  switch (kind) {
    case 3: return 3.0f;
    case 2: return 1.5f;
    case 1: return 1.0f;
    default: return 0.75f;
  }
}

void FishingFightReset(FishingSystem* system, SceneObject* leader) {
  system->prevStickAngle = kNoAngle;
  system->stickTurn = 0.0f;
  system->prevAction = system->playerAction = system->newAction = system->fishDemand = 0;
  system->phaseLength = 0.0f;
  system->rushCountdown = 3;
  system->firstRushDone = system->bigRush = 0;
  system->phaseCounter = 2 + FishingRandom() % 5;
  system->phaseTimer = 0.0f;
  MatrixIdentity(&system->fishPose);
  FishingActorView v{};
  const FishingWorldHooks& h = GetFishingWorldHooks();
  if (leader && !system->bout.noFish && h.actor && h.actor(leader, &v)) {
    const Vec4& hook = system->bout.lurePos;
    fd::YawMatrix(&system->fishPose, SafeAtan2(v.position.x - hook.x, v.position.y - hook.y) - kPi, 1.0f, hook);
  }
}

int32_t FishingReadFightInput(FishingSystem* system, int32_t demand) {
  const int32_t kind = system->bout.fish.kind;
  const int32_t x = fd::Held(9) ? 127 : fd::Held(8) ? -127 : fd::S().stickX ? fd::S().stickX() : 0;
  const int32_t y = fd::Held(10) ? -127 : fd::Held(11) ? 127 : fd::S().stickY ? fd::S().stickY() : 0;
  uint32_t bits = 0;
  bool saturated = false;
  if (kind >= 3 && (std::abs(x) >= 4 || std::abs(y) >= 4)) {
    const float angle = SafeAtan2(static_cast<float>(y), static_cast<float>(x));
    if (system->prevStickAngle != kNoAngle) system->stickTurn += fd::Wrap(fd::Wrap(angle) - fd::Wrap(system->prevStickAngle));
    if (system->stickTurn < -kPi || system->stickTurn > kPi) {
      system->stickTurn = std::clamp(system->stickTurn, -kPi, kPi);
      saturated = true;
    }
    if (system->stickTurn <= -kHalfPi) bits |= 1u << 4;
    if (system->stickTurn >= kHalfPi) bits |= 1u << 5;
    system->stickTurn -= system->stickTurn * system->frameDelta * 0.1f;
    system->prevStickAngle = angle;
  } else {
    system->prevStickAngle = kNoAngle;
  }
  system->turnSaturated = saturated ? 1 : 0;
  if (x >= 64 && std::abs(y) < 64) bits |= 1u << 2;
  if (x <= -64 && std::abs(y) < 64) bits |= 1u << 1;
  if (y >= 64) bits |= 1u << 3;
  if (kind >= 3) {
    if (fd::Held(4) && fd::Held(5)) bits |= 1u << 7;
    else if (demand == 7) bits |= 1u << 6;
  }
  if (bits & (1u << 7)) return 7;
  if (demand > 0 && demand < 8 && (bits & (1u << demand)) && !saturated) return demand;
  for (int32_t a : {7, 6, 4, 5, 1, 2, 3})
    if (bits & (1u << a)) return a;
  return 0;
}

int32_t FishingFightStep(FishingSystem* system, SceneObject* leader) {
  const bool held = fd::Held(12);
  // The hook's place on the 1920 x 1080 layout, kept to the screen's middle part.
  const FishingWorldHooks& hooks = GetFishingWorldHooks();
  float sx = 0.0f, sy = 0.0f;
  if (hooks.worldToScreen && system->bout.lurePos.x > -50000.0f &&
      hooks.worldToScreen(FishingScene(system), &system->bout.lurePos, &sx, &sy) && std::isfinite(sx) &&
      std::isfinite(sy))
    system->bout.lureScreen = Vec4{std::clamp(sx, 600.0f, 1320.0f), std::clamp(sy, 337.5f, 742.5f), 0.0f, 0.0f};
  const FishInfo& fish = system->bout.fish;
  const int32_t state = system->fishingState.load();
  const int32_t a = FishingReadFightInput(system, system->fishDemand);
  system->playerAction = a;
  system->newAction = a != system->prevAction ? a : 0;
  if (a != system->prevAction)
    fd::SetMotion(leader, a == 7 ? "ANI_FISH_PULL_BRACE" : a == 6 ? "ANI_FISH_PULL_OFF" : "ANI_FISH_HIT");
  const float t = FishingFatigue(system), dt = system->frameDelta;
  const bool press = held && !system->reelHeld;
  if (system->fishDemand == 7) {
    if (a == 7) {
      system->reelProgress += (1.0f - t) * dt * 0.9f * system->gaugeDrainRate;
    } else {
      const float e = system->phaseLength - system->phaseTimer;
      system->fishPull -= FishingRushCost(e) * dt * (1.0f - t) * 4.0f * system->gaugeDrainRate;
    }
  } else if (press) {
    const float rise = system->bout.gaugeRise;
    const int32_t d = system->fishDemand;
    system->reelProgress += d == 0 ? rise : a == d ? rise * 2.0f : rise * 0.25f;
  }
  int32_t result = kFightStay;
  const float total = std::max(system->gaugeTotal, 0.001f);
  const float R = (system->reelProgress + system->fishPull) / total;
  if (R >= 1.0f) result = kFightLanded;
  else if (R < -0.01f) result = kFightEscaped;
  if (result == kFightStay && system->phaseTimer <= 0.0f && fish.kind >= 1) {
    const int32_t S = fish.strength;
    if (state == kFishFightCalm) {
      int32_t demand;
      if (fish.kind < 3) {
        demand = 1 + FishingRandom() % 3;
      } else {
        system->phaseCounter -= 1;
        system->bigRush = 0;
        if (!system->firstRushDone && R >= 0.5f) {
          system->rushCountdown = 0;
          system->firstRushDone = 1;
          demand = 7;
        } else if (system->phaseCounter <= 0 && R >= 0.2f) {
          demand = 7;
        } else {
          demand = 1 + FishingRandom() % 5;
        }
        if (demand == 7) {
          system->rushCountdown -= 1;
          if (system->rushCountdown <= 0 && R >= 0.5f) {
            system->bigRush = 1;
            system->rushCountdown = 3;
          }
        }
        if (system->phaseCounter <= 0 || demand == 7) system->phaseCounter = 2 + FishingRandom() % 5;
      }
      system->fishDemand = demand;
      const float len = PhaseLength(demand, S, FishingRandomFraction(), fish, system->bigRush != 0);
      system->phaseLength = system->phaseTimer = len;
      result = demand == 7 ? kFightToRush : kFightToPull;
    } else {
      system->fishDemand = 0;
      const float q = S >= 255 ? 1.0f : 0.0f;
      const float len = 2.0f + 30.0f * FishingRandomFraction() + 15.0f * (1.0f - q);
      system->phaseLength = system->phaseTimer = len;
      result = kFightToCalm;
    }
  } else if (result == kFightStay && system->fishDemand != 0 && a == system->fishDemand &&
             system->fightVoiceTimer <= 0.0f) {
    int32_t key = 0;
    if (state == kFishFightPull && press) key = 41;
    else if (state == kFishFightRush && system->newAction == system->fishDemand) key = 95;
    if (key) {
      const int32_t id = leader && fd::S().charaId ? fd::S().charaId(leader) : -1;
      if (id != -1 && fd::S().playVoice) fd::S().playVoice(system, leader, key);
      system->fightVoiceSpeaker = id;
      system->fightVoiceTimer = 150.0f + 45.0f * FishingRandomFraction();
    }
  }
  system->prevAction = system->playerAction;
  system->reelHeld = held ? 1 : 0;
  return result;
}

void FishingScreenHitEffect(FishingSystem* system, int32_t action) {
  static constexpr const char* kRows[6] = {"FISH_EFX_SCR_HIT_LEFT",     "FISH_EFX_SCR_HIT_RIGHT",
                                           "FISH_EFX_SCR_HIT_BACK",     "FISH_EFX_SCR_HIT_ROT_LEFT",
                                           "FISH_EFX_SCR_HIT_ROT_RIGHT", "FISH_EFX_SCR_HIT_BRACE"};
  if (FishingScene(system) && fd::S().effectStop)
    for (const char* row : kRows) fd::S().effectStop(system, row);
  if (action == 1) ScreenEffect(system, kRows[0], -60.0f, 0.0f);
  else if (action == 2) ScreenEffect(system, kRows[1], 60.0f, 0.0f);
  else if (action >= 3 && action <= 5) ScreenEffect(system, kRows[action - 1], 0.0f, -51.0f);
  else if (action == 7) ScreenEffect(system, kRows[5], 0.0f, -51.0f);
}

void FishingFishSplash(FishingSystem* system, SceneObject* leader, int32_t action) {
  if (FishingScene(system) && fd::S().effectStop) {
    fd::S().effectStop(system, "FISH_EFX_SPLASH_FISH_WATER");
    fd::S().effectStop(system, "FISH_EFX_SPLASH_FISH_MUD");
  }
  if (action == 0) return;
  const int32_t flags = system->bout.hitFlags;
  const char* row = flags & 0x4000 ? "FISH_EFX_SPLASH_FISH_MUD" : flags & 0x200000 ? "FISH_EFX_SPLASH_FISH_WATER" : nullptr;
  if (!row) return;
  FishingActorView v{};
  const FishingWorldHooks& h = GetFishingWorldHooks();
  if (leader && h.actor) h.actor(leader, &v);
  const float turn = action == 1 || action == 4 ? v.yaw + kHalfPi : action == 2 || action == 5 ? v.yaw - kHalfPi : v.yaw;
  const float k = FishingSplashScale(system->bout.fish.kind);
  const Vec4& at = system->bout.lurePos;
  Matrix44 m;
  fd::YawMatrix(&m, turn, k, at);
  if (fd::S().effect && FishingScene(system)) fd::S().effect(system, row, &m, k);
  if (fd::S().playSe) fd::S().playSe(system, 1793, &at);
}

void FishingSpeedLinesStep(FishingSystem* system, float step) {
  system->speedLineFade = std::clamp(system->speedLineFade + step * system->speedLineRate, 0.0f, 1.0f);
  if (!system->speedLines || system->speedLineFade <= 0.0f) {
    system->speedLineVertexCount = 0;
    return;
  }
  constexpr float kDeg = 0.0174533f;
  const float hW = 960.0f, hH = 540.0f;
  int32_t lines = 0;
  float g = FishingRandomFraction() * 2.0f * kDeg;
  uint32_t* out = system->speedLines;
  auto put = [&](uint32_t colour, float x, float y) {
    out[0] = colour;
    std::memcpy(&out[1], &x, 4);
    std::memcpy(&out[2], &y, 4);
    out[3] = 0xFFFFu;
    out += 4;
  };
  while (g < kTwoPi && lines < kFishSpeedLines) {
    const float w = kDeg + FishingRandomFraction() * 7.0f * kDeg;
    put(0x00FFFFFFu, hW * (1.0f + 0.375f * std::cos(g)), hH * (1.0f - 0.375f * std::sin(g)));
    put(0x20FFFFFFu, hW * (1.0f + 2.0f * std::cos(g + w)), hH * (1.0f - 2.0f * std::sin(g + w)));
    put(0x20FFFFFFu, hW * (1.0f + 2.0f * std::cos(g)), hH * (1.0f - 2.0f * std::sin(g)));
    ++lines;
    g += kDeg + FishingRandomFraction() * 2.0f * kDeg;
  }
  system->speedLineVertexCount = 3 * lines;
}

void FishingFightStateStep(FishingSystem* system, SceneObject* leader, int32_t state) {
  int32_t& step = fd::Step(system);
  FishBout& bout = system->bout;
  if (state == kFishHooked) {
    if (step == 0) {
      if (fd::S().playSe) fd::S().playSe(system, 1792, nullptr);
      if (fd::S().effect && FishingScene(system)) fd::S().effect(system, "FISH_EFX_SCR_HIT", nullptr, 1.0f);
      if (fd::S().playVoice) fd::S().playVoice(system, leader, 39);
      if (bout.fish.id != 0 && bout.fish.id == system->lastFishId) {
        system->lastFishRepeat += 1;
      } else {
        system->lastFishId = bout.fish.id;
        system->lastFishRepeat = 1;
      }
      const FishingObjRequest request{1, bout.fish.texts[3], 0};
      FishingLoadObj(system, request);
      fd::SetMotion(leader, "ANI_FISH_HIT");
      if (bout.onLure) FishingSetSpotState(system, bout.place.spotId, 1, 30.0f);
      system->stepTimer = 30.0f;
      step = 1;
    } else if (system->stepTimer <= 0.0f) {
      FishingGaugeCreate(system);
      system->reelHeld = 0;
      FishingFightReset(system, leader);
      system->fightVoiceSpeaker = -1;
      system->phaseTimer = 60.0f;
      system->fightTime = 0.0f;
      FishingSetState(system, kFishFightCalm);
    }
    return;
  }
  if (state == kFishEscaped) {
    FishingScreenHitEffect(system, 0);
    FishingFishSplash(system, leader, 0);
    if (bout.fish.kind == 3) {
      const int32_t rate = GetFishingWorldHooks().balanceValue
                               ? GetFishingWorldHooks().balanceValue("FISH_NUSHI_SPOT_ESCAPE_RATE")
                               : 0;
      if (FishingRandom() % 100 < rate) SpotCatchCounter(system);
    }
    FishingSetSpotState(system, bout.place.spotId, 0, 30.0f);
    if (system->screens[4]) system->screens[4]->Close(true, kUiDefaultRate);
    system->screens[4] = nullptr;
    FishingSetState(system, kFishFailed);
    return;
  }
  if (step == 0) {
    if (state == kFishFightCalm) {
      FishingScreenHitEffect(system, 0);
      FishingFishSplash(system, leader, 0);
      system->speedLineRate = -1.0f / 15.0f;
      system->fishDemand = 0;
    } else {
      FishingScreenHitEffect(system, system->fishDemand);
      system->speedLineRate = 1.0f / 15.0f;
      FishingFishSplash(system, leader, system->fishDemand);
      if (state == kFishFightRush && system->bigRush) {
        system->rod.matrixSource = &system->fishPose;
        system->catchAttach = nullptr;
        const FishInfo& f = bout.fish;
        FishingCatchDisplayStart(system, (f.fight[5] - f.fight[4]) / 30.0f, f.fight[4], f.fight[5], 0.2f, false, f,
                                 bout.fishSize);
      }
    }
    step = 1;
  }
  const int32_t r = FishingFightStep(system, leader);
  if (r == kFightToCalm) FishingSetState(system, kFishFightCalm);
  else if (r == kFightToPull) FishingSetState(system, kFishFightPull);
  else if (r == kFightToRush) FishingSetState(system, kFishFightRush);
  else if (r == kFightLanded || r == kFightEscaped) {
    system->speedLineRate = -1.0f / 15.0f;
    FishingSetState(system, r == kFightLanded ? kFishLanding : kFishEscaped);
  }
}
