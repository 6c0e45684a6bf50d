// Aiming, the cast, the lure's flight and landing, the spot check, the wait, the bite and the
// strike window: the driver's states 2 to 12.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "fieldobj/fish_sign.h"
#include "fishing/fishing_bout_screens.h"
#include "fishing/fishing_driver.h"
#include "fishing/fishing_driver_internal.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_line.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"

namespace {
constexpr const char* kFishMotions[12] = {"ANI_FISH_CAST",      "ANI_FISH_WAIT",     "ANI_FISH_ROT_L",
                                          "ANI_FISH_ROT_R",     "ANI_FISH_STRIKE",   "ANI_FISH_FAILED",
                                          "ANI_FISH_HIT",       "ANI_FISH_PULL_OFF", "ANI_FISH_PULL_BRACE",
                                          "ANI_FISH_LAND",      "ANI_FISH_RESULT",   "ANI_FISH_END"};
constexpr float kTwentyDegrees = 0.349066f;
constexpr float kOneDegree = 0.0174533f;

void KeepLurePosition(FishingSystem* system) {
  system->lureOut = system->lureState != kLureNone ? 1 : 0;
  system->lurePosition = system->lurePoint;
}

void SetStep(FishingSystem* system, int32_t step) { system->stateStep.exchange(step); }

void AimStep(FishingSystem* system, SceneObject* leader) {
  FishingAimUpdate(system, leader);
  if (system->stateStep.load() == -1 && FishingTurnTo(system, leader, &system->aimPoint)) SetStep(system, 0);
  FishingLinePreview(system, leader);
  const bool talk = fd::S().talkShown && fd::S().talkShown(system);
  if (system->stateFlag.load() == 0 && !talk) {
    FishingLureRemove(system, true);
    delete[] system->lineBuffer;
    system->lineBuffer = new (std::nothrow) FishLineVertex[kFishLineVertices]();
    system->lineScale = 1.0f;
    system->lineCount = 0;
    system->stateFlag.exchange(1);
  }
  if (talk) return;
  if (fd::Pressed(12)) {
    fd::Se(system, 999);
    FishingLureRemove(system, true);
    delete[] system->lineBuffer;
    system->lineBuffer = nullptr;
    system->lineCount = 0;
    system->lineScale = 0.0f;
    FishingSetState(system, kFishFaceCast);
  } else if (fd::Pressed(13)) {
    fd::Se(system, 1781);
    delete[] system->lineBuffer;
    system->lineBuffer = nullptr;
    system->lineCount = 0;
    system->lineScale = 0.0f;
    FishingSetState(system, kFishFinish);
  }
}

void CastStep(FishingSystem* system, SceneObject* leader) {
  int32_t& step = fd::Step(system);
  if (step == 0) {
    system->castPower = FishingRandomFraction();
    step = 1;
    return;
  }
  if (step == 1) {
    const int32_t signal = fd::Signal(leader);
    const bool ended = !fd::MotionIs(leader, "ANI_FISH_CAST") || fd::Ended(leader);
    if (!ended && signal != 1 && signal != 2) return;
    if (signal == 2 || ended) {
      fd::Voice(system, leader, system->castPower < 0.9f ? 37 : 51);
      fd::ClearSignal(leader);
    }
    if (!(ended || signal == 1)) return;
    FishingLaunchLure(system, leader, system->castPower);
    FishingLureMatrix(system, &system->lureMatrix, 1);
    if (FishingScene(system) && fd::S().effect) {
      fd::S().effect(system, "FISH_EFX_HOOK", &system->lureMatrix, 1.0f);
      system->hookEffectOn = 1;
    }
    system->castTime = 0.0f;
    fd::ClearSignal(leader);
    step = 2;
    return;
  }
  FishingLureFlightStep(system);
  KeepLurePosition(system);
  const int32_t lure = system->lureState;
  if (lure == kLureFloating) {
    if (system->stateFlag.load() == 0) {
      system->floatTween = UiTween{0, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f / 60.0f};
      system->floatTime = 0.0f;
      system->stateFlag.exchange(1);
    }
    if (FishingTurnTo(system, leader, nullptr)) FishingSetState(system, kFishSpotCheck);
  } else if (lure >= kLureShallows && lure <= kLureBack) {
    FishingSetState(system, kFishCastFailed);
  }
}

void SpotCheckStep(FishingSystem* system) {
  PlaceInfo* place = nullptr;
  bool inside = false;
  if (system->lureState != kLureNone) {
    place = system->currentPlace = FishingChoosePlace(system);
    if (place) {
      const Vec4& p = system->lurePoint;
      const float dz = p.z - place->position[2];
      inside = place->fishLeft > 0 &&
               std::hypot(p.x - place->position[0], p.y - place->position[1]) <= place->radius && dz <= 4.0f &&
               dz >= -32.0f;
    }
  }
  auto* placeScreen = static_cast<CFishingGUIPlace*>(system->screens[0]);
  if (!inside) {
    system->currentPlace = FishingChoosePlace(system);
    FishingPlaceSetSpot(placeScreen, nullptr, true);
    FishingSetState(system, kFishWait);
    return;
  }
  bool first = false;
  FishSpotState* state = FishingSpotStateOf(system, place->spotId);
  if (!state) ErrorLog("invalid fish spot id: %d\n", place->spotId);
  int32_t index = -1;
  for (int32_t i = 0; state && i < system->spotTable.count; ++i)
    if (system->spotTable.ids[i] == place->spotId) index = i;
  if (index >= 0) {
    SpotExpand(system, place, &system->spotTable.block[index], place->spotId);
    first = state->visited == 0;
    state->visited = 1;
  }
  const char* name = place->areaName;
  if (first) {
    fd::Se(system, 1788);
    FishingSpotRingEffect(system, place, "FISH_EFX_FOUNDSPOT");
    FishingRefreshPlaceList(system, &system->placeList, &system->currentPlace);
    FishingSetState(system, kFishSpotFound);
  } else {
    fd::Se(system, 1789);
    FishingSpotRingEffect(system, place, "FISH_EFX_INSPOT");
    FishingSetState(system, kFishWait);
  }
  FishingPlaceSetSpot(placeScreen, name, true);
}

// A table's file name stays inside its folder.
bool PlainFileName(const char* name) {
  return name && name[0] && !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

void StartCatchFiles(FishingSystem* system) {
  const FishInfo& fish = system->bout.fish;
  const char* file = fish.texts[3];
  if ((fish.group == 1 || fish.group == 2) && !PlainFileName(file)) {
    if (file && file[0]) ErrorLog("fish file name refused: %s\n", file);
    return;
  }
  char folder[kPathSize], path[kPathSize];
  const char* root = GetPathState()->rootFolder;
  if (fish.group == 1 || fish.group == 2) {
    if (fish.group == 1) {
      SafeFormat(folder, sizeof folder, "%s/%s", root, "fishing/obj");
      SafeFormat(path, sizeof path, "%s/%s.it3", folder, file);
      FileSlotRequest(&system->fileSlots[0], path);
    }
    SafeFormat(folder, sizeof folder, "%s/%s", root, "fishing/tex");
    SafeFormat(path, sizeof path, "%s/%s.itp", folder, file);
    FileSlotRequest(&system->fileSlots[1], path);
  } else if (fish.group == 3 && fish.texts[0] && !MonsFishFind(&system->monsFish, fish.texts[0])) {
    MonsFishRequest(&system->monsFish, fish.texts[0]);
  }
}

// Confirm fails the cast early; cancel goes back to aiming. True when either happened.
bool EarlyInput(FishingSystem* system, SceneObject* leader) {
  if (fd::Pressed(12)) {
    FishingSetState(system, kFishFailed);
    return true;
  }
  if (fd::Pressed(13)) {
    fd::Se(system, 1781);
    FishingReadyAgain(system, leader, true);
    return true;
  }
  return false;
}

void WaitStep(FishingSystem* system, SceneObject* leader) {
  int32_t& step = fd::Step(system);
  if (EarlyInput(system, leader)) return;
  if (step == 0) {
    system->stepTimer = 15.0f;
    step = 1;
  } else if (step == 1) {
    if (system->stepTimer > 0.0f) return;
    if (fd::S().iconAdd) fd::S().iconAdd(system, leader, 24);
    system->waitTimer = std::floor(45.0f + 30.0f * FishingRandomFraction());
    step = 2;
  } else if (system->waitTimer <= 0.0f) {
    if (FishingChooseFish(system, leader)) {
      FishingBoutViewFill(system);
      FishingSetState(system, kFishNibble);
      StartCatchFiles(system);
    } else {
      FishingSetState(system, kFishNoBite);
    }
  }
}

void NibbleStep(FishingSystem* system, SceneObject* leader) {
  int32_t& step = fd::Step(system);
  if (EarlyInput(system, leader)) return;
  if (step == 0) {
    system->waitTimer = std::floor(45.0f + 20.0f * FishingRandomFraction());
    system->bobDepth = UiTween{0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    step = 1;
    return;
  }
  if (system->waitTimer > 0.0f) return;
  // The catch's files are waited for here rather than polled tick by tick: the strike then comes
  // on the tick the timer ends however fast the read thread is, so a replay bites the same.
  for (FileSlot& slot : system->fileSlots) FileSlotWait(&slot);
  FishBout& bout = system->bout;
  if (bout.fish.group == 3) {
    MonsFishSlot* slot = bout.fish.texts[0] ? MonsFishFind(&system->monsFish, bout.fish.texts[0]) : nullptr;
    if (!slot || !slot->monster) return;
    bout.monster = slot->monster;
  }
  FishingSetState(system, kFishStrike);
  bout.bitten = 1;
}

void StrikeStep(FishingSystem* system, SceneObject* leader) {
  int32_t& step = fd::Step(system);
  if (step == 0) {
    if (fd::S().iconsFadeOut) fd::S().iconsFadeOut(system, leader);
    if (fd::S().iconAdd) fd::S().iconAdd(system, leader, 2);
    fd::SetMotion(leader, "ANI_FISH_STRIKE");
    system->waitTimer = 150.0f;
    system->nibbleTimer = 0.0f;
    step = 1;
    return;
  }
  if (system->waitTimer <= 0.0f) {
    FishingFailMessage(system, leader, 2);
    FishingReadyAgain(system, leader, true);
  } else if (fd::Pressed(12)) {
    FishingSetState(system, kFishHooked);
  }
}

void FailedStep(FishingSystem* system, SceneObject* leader) {
  int32_t& step = fd::Step(system);
  if (step == 0) {
    if (fd::S().iconsFadeOut) fd::S().iconsFadeOut(system, leader);
    fd::SetMotion(leader, "ANI_FISH_FAILED");
    step = 1;
    return;
  }
  if (step == 1) {
    if (fd::MotionIs(leader, "ANI_FISH_FAILED") && !fd::Ended(leader) && fd::Signal(leader) != 1) return;
    FishingReelBack(system, leader, nullptr);
    FishingLandingSplash(system, false);
    if (fd::S().stopSounds) fd::S().stopSounds(system);
    system->stepTimer = 45.0f;
    fd::ClearSignal(leader);
    step = 2;
    return;
  }
  FishingReelBackStep(system);
  if (system->lureState == kLureBack) FishingLureRemove(system, true);
  if (step == 2 && system->stepTimer <= 0.0f) {
    FishingFailMessage(system, leader, system->bout.bitten ? 2 : 1);
    system->stepTimer = 45.0f;
    step = 3;
  } else if (step == 3 && system->stepTimer <= 0.0f && system->lureState == kLureNone) {
    FishingReadyAgain(system, leader, true);
  }
}

}  // namespace

bool IsFishingMotionNo(SceneObject* leader, int32_t n) {
  return n >= 0 && n < 12 && fd::MotionIs(leader, kFishMotions[n]);
}

bool IsFishingMotion(SceneObject* leader) {
  for (int32_t n = 0; n < 12; ++n)
    if (IsFishingMotionNo(leader, n)) return true;
  return false;
}

void FishingAimUpdate(FishingSystem* system, SceneObject* leader) {
  FishingActorView v;
  if (!fd::Actor(leader, &v)) return;
  FishCharaInfo info{};
  const float longest = FishCharaLookup(system, &info, FishingCharaKind(system, leader)) ? info.floatValue : 16.0f;
  const float D = longest > 0.0f && std::isfinite(longest) ? longest : 16.0f;
  float sx = 0.0f, sy = 0.0f;
  if (fd::S().talkShown && fd::S().talkShown(system)) {
    system->aimHoldTime = -5.0f;
  } else {
    const int32_t x = fd::S().stickX ? fd::S().stickX() : 0, y = fd::S().stickY ? fd::S().stickY() : 0;
    sx = static_cast<float>(x) / 127.0f;
    sy = -static_cast<float>(y) / 127.0f;
    if (static_cast<float>(x * x + y * y) / 16129.0f < 0.9025f) system->aimHoldTime = -5.0f;
  }
  if (sx == 0.0f && sy == 0.0f) return;
  Vec4& aim = system->aimPoint;
  const float m = system->aimHoldTime / 60.0f + 0.25f;
  const float dx = aim.x - v.position.x, dy = aim.y - v.position.y, dz = aim.z - v.position.z;
  const float l = std::clamp(std::sqrt(dx * dx + dy * dy + dz * dz) / 30.0f, 0.1f, 1.0f);
  const float speed = (m > l ? l : std::max(m, 0.25f)) * system->frameDelta;
  const float yaw = fd::S().cameraYaw ? fd::S().cameraYaw(system) : 0.0f;
  const float a = std::cos(yaw) * sx - std::sin(yaw) * sy, b = std::cos(yaw) * sy + std::sin(yaw) * sx;
  const float len = std::hypot(a, b);
  float stepX = len > 0.0f ? a / len * speed : 0.0f, stepY = len > 0.0f ? b / len * speed : 0.0f;
  if (std::isnan(stepX) || std::isnan(stepY)) ErrorLog("nan\n");
  aim.x += stepX;
  aim.y += stepY;
  const float ox = aim.x - v.position.x, oy = aim.y - v.position.y;
  const float J = std::hypot(ox, oy);
  if (J < 4.0f && J > 0.0f) {
    aim.x += ox * (4.0f - J) / J;
    aim.y += oy * (4.0f - J) / J;
  } else if (J > D) {
    aim.x -= ox * (J - D) / J;
    aim.y -= oy * (J - D) / J;
  }
  FishingLureRemove(system, true);
}

bool FishingTurnTo(FishingSystem* system, SceneObject* leader, const Vec4* point) {
  if (fd::MotionIs(leader, "ANI_DISARM") || fd::MotionIs(leader, "ANI_FISH_FAILED")) return false;
  FishingActorView v;
  if (!fd::Actor(leader, &v)) return false;
  const Vec4& p = point ? *point : system->lureState != kLureNone ? system->lurePoint : system->aimPoint;
  float ox = p.x - v.position.x, oy = p.y - v.position.y;
  const float len = std::hypot(ox, oy);
  if (len > 0.0f) ox /= len, oy /= len;
  const float a = fd::Wrap(SafeAtan2(ox, oy) + kPi), f = fd::Wrap(v.yaw);
  const float d = fd::Wrap(a - f);
  const float limit = 0.2f * system->frameDelta;
  const float turn = std::clamp(d, -limit, limit);
  const bool wide = std::fabs(d) >= kTwentyDegrees;
  if (fd::S().setYaw) fd::S().setYaw(leader, fd::Wrap(f + (wide ? turn : turn * 0.25f)));
  const char* want = wide ? (d > 0.0f ? "ANI_FISH_ROT_R" : "ANI_FISH_ROT_L") : "ANI_FISH_WAIT";
  if (!fd::MotionIs(leader, want)) fd::SetMotion(leader, want);
  return !wide && std::fabs(d) < kOneDegree;
}

void FishingLaunchLure(FishingSystem* system, SceneObject* leader, float power) {
  FishingActorView v;
  fd::Actor(leader, &v);
  Vec4 rod{v.position.x, v.position.y, v.position.z + 1.5f, 0.0f};
  if (system->rodTipCached) {
    rod = system->rodTip;
  } else if (fd::S().nodePosition) {
    char name[65] = "!!--DAME--!!";
    uint8_t row[kFishChara2RecordSize];
    if (FishChara2Lookup(system, row, FishingCharaKind(system, leader))) {
      std::memcpy(name, row + 16, 64);
      name[64] = '\0';
    }
    for (const char* n : {static_cast<const char*>(name), "Null_tg_Rhand", "Null_tg_Lhand"})
      if (fd::S().nodePosition(leader, n, &rod)) {
        system->rodTip = rod;
        system->rodTipCached = 1;
        break;
      }
  }
  const Vec4& aim = system->aimPoint;
  const float g = std::hypot(aim.x - rod.x, aim.y - rod.y);
  float s = (g / 8.0f) * std::sqrt(g / 8.0f) * 12.5f;
  FishCharaInfo info{};
  if (FishCharaLookup(system, &info, FishingCharaKind(system, leader)))
    s /= static_cast<float>((info.skill + 2) * (info.skill + 2));
  const float r = std::min(0.75f * g, s) * power;
  const float t = kTwoPi * FishingRandomFraction();
  const Vec4 target{aim.x + r * std::cos(t), aim.y + r * std::sin(t), aim.z, 0.0f};
  const float F = LureFlightTime(system, leader, std::hypot(target.x - rod.x, target.y - rod.y));
  FishingLureArc(system, rod, target, F);
  FishingLureMatrix(system, &system->lureMatrix, 1);
  system->lureState = kLureFlying;
}

void FishingLureArc(FishingSystem* system, const Vec4& start, const Vec4& target, float time) {
  system->lureVelocity = Vec4{};
  system->lureTime = 0.0f;
  system->lureStart = system->lurePoint = start;
  system->lureTarget = target;
  system->lureGravity = 9.8f;
  system->lureFlightTime = time;
  if (std::hypot(target.x - start.x, target.y - start.y) > 0.01f) {
    const float T = std::max(time, 0.01f);
    system->lureVelocity = Vec4{(target.x - start.x) / T, (target.y - start.y) / T,
                                (target.z - start.z + 4.9f * T * T) / T, 0.0f};
    system->lureYaw = SafeAtan2(system->lureVelocity.x, system->lureVelocity.y) - kPi;
  }
}

void FishingLureFlightStep(FishingSystem* system) {
  if (system->lureState != kLureFlying) return;
  const FishingWorldHooks& h = GetFishingWorldHooks();
  GameScene* scene = FishingScene(system);
  const Vec4 p0 = system->lurePoint;
  const uint32_t m = system->areaKind == 1 || system->areaKind == 3 ? 1u
                     : system->areaKind == 2 && h.cameraRayMask ? h.cameraRayMask(scene)
                                                               : 0u;
  LureFlightStep(system, system->frameDelta / 30.0f, false);
  const Vec4 p1 = system->lurePoint;
  const Vec4 move{(p1.x - p0.x) * 1.1f, (p1.y - p0.y) * 1.1f, (p1.z - p0.z) * 1.1f, 0.0f};
  Vec4 hit{}, normal{};
  // Water and mud first; a solid face nearer along the segment takes the lure instead.
  uint32_t bits = 0;
  if (h.rayTest && h.rayTest(scene, &p0, &move, 0x200000u, &hit, &normal)) bits = 0x200000u;
  else if (h.rayTest && h.rayTest(scene, &p0, &move, 0x4000u, &hit, &normal)) bits = 0x4000u;
  Vec4 solid{}, solidNormal{};
  if (m && h.rayTest && h.rayTest(scene, &p0, &move, m, &solid, &solidNormal)) {
    auto along = [&](const Vec4& q) { return (q.x - p0.x) * move.x + (q.y - p0.y) * move.y + (q.z - p0.z) * move.z; };
    if (!bits || along(solid) < along(hit)) bits = m, hit = solid, normal = solidNormal;
  }
  if (bits & 0x204000u) {
    if (move.x * normal.x + move.y * normal.y + move.z * normal.z < 0.0f) {
      Vec4 probeHit{}, probeNormal{};
      const float depth = FishingSurfaceProbe(system, hit, &probeHit, &probeNormal);
      system->lurePoint = hit;
      if (depth >= 0.1f) {
        system->lureState = kLureFloating;
        system->lureHitFlags = static_cast<int32_t>(bits);
        fd::EffectAt(system, bits & 0x4000u ? "FISH_EFX_HOOK_SPLASH_MUD" : "FISH_EFX_HOOK_SPLASH_WATER", hit);
        fd::Se(system, 1787);
      } else {
        system->lureState = kLureShallows;
        fd::Se(system, 1786);
      }
    }
  } else if (bits & m) {
    const Vec4 v = system->lureVelocity;
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (speed >= 1.5f) {
      Vec4 n{normal.x + v.x / speed, normal.y + v.y / speed, normal.z + v.z / speed, 0.0f};
      const float nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      if (nl > 0.0f) n = Vec4{n.x / nl, n.y / nl, n.z / nl, 0.0f};
      system->lureVelocity = Vec4{n.x * 0.4f * speed, n.y * 0.4f * speed, n.z * 0.4f * speed, 0.0f};
      system->lurePoint = Vec4{hit.x + 0.01f * n.x, hit.y + 0.01f * n.y, hit.z + 0.01f * n.z, 0.0f};
      fd::Se(system, 1785);
    } else {
      system->lureState = kLureOnGround;
      system->lurePoint = hit;
      fd::Se(system, 1786);
    }
  } else if (system->aimPoint.z - system->lurePoint.z > 45.0f) {
    system->lureState = kLureFellBelow;
  }
  FishingLureMatrix(system, &system->lureMatrix, 1);
}

float FishingReelBack(FishingSystem* system, SceneObject* leader, const FishInfo* fish) {
  FishingActorView v;
  fd::Actor(leader, &v);
  float a = 0.0f, b = 0.0f, h = 0.0f;
  const bool box = fish && fish->group == 2 && (fish->flags & 2);
  if (box) {
    b = v.radius;
  } else {
    std::memcpy(&a, system->bout.chara2 + 4, 4);
    std::memcpy(&b, system->bout.chara2 + 8, 4);
    std::memcpy(&h, system->bout.chara2 + 12, 4);
    if (!std::isfinite(a)) a = 0.0f;
    if (!std::isfinite(b)) b = 0.0f;
    if (!std::isfinite(h)) h = 0.0f;
  }
  const Vec4& p = v.position;
  Vec4 target{p.x - a * std::cos(v.yaw) - b * std::sin(v.yaw), p.y + a * std::sin(v.yaw) - b * std::cos(v.yaw),
              p.z + h, 0.0f};
  if (box) target.z = std::min(p.z + 1.5f, p.z - 0.25f);
  const Vec4& copy = system->bout.lurePos;
  const Vec4 start = copy.x >= -50000.0f ? Vec4{copy.x, copy.y, copy.z - 0.5f, 0.0f} : system->lurePoint;
  FishingLureArc(system, start, target, 1.5f);
  FishingLureMatrix(system, &system->lureMatrix, system->hookEffectOn ? 2 : 0);
  system->lureState = kLureFlying;
  return 1.5f;
}

void FishingReelBackStep(FishingSystem* system) {
  if (system->lureState != kLureFlying) return;
  const Vec4 p0 = system->lurePoint;
  LureFlightStep(system, system->frameDelta / 30.0f, true);
  FishingLureMatrix(system, &system->lureMatrix, system->hookEffectOn ? 2 : 0);
  const Vec4 p1 = system->lurePoint, t = system->lureTarget;
  const float before = std::hypot(t.x - p0.x, t.y - p0.y), after = std::hypot(t.x - p1.x, t.y - p1.y);
  const float left = std::sqrt((t.x - p1.x) * (t.x - p1.x) + (t.y - p1.y) * (t.y - p1.y) + (t.z - p1.z) * (t.z - p1.z));
  const float step =
      std::sqrt((p1.x - p0.x) * (p1.x - p0.x) + (p1.y - p0.y) * (p1.y - p0.y) + (p1.z - p0.z) * (p1.z - p0.z));
  if (after > before || left < 1.5f * step) system->lureState = kLureBack;
}

void FishingLureRemove(FishingSystem* system, bool hideSplash) {
  if (system->lureState != kLureNone) {
    if (FishingScene(system) && fd::S().effectStop) {
      fd::S().effectStop(system, "FISH_EFX_HOOK_RIPPLE");
      fd::S().effectStop(system, "FISH_EFX_HOOK");
    }
    if (system->hookEffectOn && hideSplash) {
      const Vec4 at{system->lureMatrix.m[12], system->lureMatrix.m[13], system->lureMatrix.m[14], 0.0f};
      fd::EffectAt(system, "FISH_EFX_HOOK_HIDE", at);
    }
    system->hookEffectOn = 0;
    system->lureState = kLureNone;
  }
  system->lureOut = 0;
}

void FishingSpotRingEffect(FishingSystem* system, const PlaceInfo* place, const char* row) {
  if (!place) return;
  const float r = place->radius;
  const int32_t n = std::clamp(static_cast<int32_t>(std::floor(4.0f * (std::isfinite(r) ? r : 0.0f))), 1, 12);
  const float d = kPi / static_cast<float>(n);
  const bool progressive = row == nullptr;
  const FishingWorldHooks& h = GetFishingWorldHooks();
  GameScene* scene = FishingScene(system);
  for (int32_t k = 0; k < n; ++k) {
    const float s = d * static_cast<float>(k);
    if (progressive) {
      const float t = s * 9.549295f;
      if (!(t >= system->ringTimePrev && t < system->ringTime)) continue;
    }
    for (float angle : {-s, kPi - s}) {
      Vec4 p{place->position[0] - r * std::sin(angle), place->position[1] + r * std::cos(angle), place->position[2],
             0.0f};
      Vec4 hit{}, normal{};
      if (!(FishingSurfaceProbe(system, p, &hit, &normal) > 0.0f)) continue;
      p.z = hit.z + 0.05f;
      const float dz = p.z - place->position[2];
      if (dz > 4.0f || dz < -32.0f) continue;
      float sx = 0.0f, sy = 0.0f;
      if (h.worldToScreen && !h.worldToScreen(scene, &p, &sx, &sy)) continue;
      fd::EffectAt(system, progressive ? "FISH_EFX_SPOT" : row, p);
    }
  }
}

void FishingBobberStep(FishingSystem* system, int32_t kind) {
  UiTween& d = system->bobDepth;
  auto retarget = [&](float to, float rate) {
    if (to == d.to) return;
    d = UiTween{d.curve, d.current, to, d.current, 0.0f, rate};
  };
  if (kind == 1 && system->nibbleTimer <= 0.0f) {
    system->nibbleTimer = std::floor(5.0f + 30.0f * FishingRandomFraction());
    if (d.current > -0.125f) retarget(d.current - 0.02f - 0.05f * FishingRandomFraction(), 0.5f);
  } else if (kind == 2 && system->nibbleTimer <= 0.0f) {
    system->nibbleTimer = std::floor(3.0f + 15.0f * FishingRandomFraction());
    if (d.current > -0.5f) {
      retarget(d.current - 0.08f - 0.3f * FishingRandomFraction(), 0.5f);
      fd::Se(system, 1791, &system->bout.lurePos);
      const int32_t flags = system->bout.hitFlags;
      if (flags & 0x4000) fd::EffectAt(system, "FISH_EFX_HOOK_HIT_MUD", system->bout.lurePos);
      else if (flags & 0x200000) fd::EffectAt(system, "FISH_EFX_HOOK_HIT_WATER", system->bout.lurePos);
    }
  }
  if (d.progress >= 1.0f && d.to != 0.0f) retarget(0.0f, 0.075f);
  TweenStep(&d, system->frameDelta);
  FishingLureMatrix(system, &system->lureMatrix, 1);
  const Vec4& at = system->bout.lurePos.x > -50000.0f ? system->bout.lurePos : system->lurePoint;
  system->lureMatrix.m[12] = at.x;
  system->lureMatrix.m[13] = at.y;
  system->lureMatrix.m[14] = at.z + d.current;
  FishingBobberSettle(system);
}

void FishingBobberSettle(FishingSystem* system) {
  TweenStep(&system->floatTween, system->frameDelta);
  const float v = system->floatTween.current;
  system->lureMatrix.m[14] +=
      0.25f * (v - 1.0f) * (v - 1.0f) * (v - 1.0f) * std::sin(6.0f * kPi * v) + 0.04f * std::sin(0.1f * system->floatTime);
}

void FishingCastStateStep(FishingSystem* system, SceneObject* leader, int32_t state) {
  int32_t& step = fd::Step(system);
  switch (state) {
    case kFishAim:
      AimStep(system, leader);
      break;
    case kFishFaceCast:
      if (FishingTurnTo(system, leader, nullptr)) {
        fd::SetMotion(leader, "ANI_FISH_CAST");
        FishingSetState(system, kFishCast);
      }
      if (fd::Pressed(13)) {
        fd::Se(system, 1781);
        FishingSetState(system, kFishFinish);
      }
      break;
    case kFishCast:
      CastStep(system, leader);
      break;
    case kFishCastFailed:
      if (step == 0) {
        system->stepTimer = 30.0f;
        step = 1;
      } else if (system->stepTimer <= 0.0f) {
        fd::Se(system, 1784);
        fd::Voice(system, leader, 38);
        FishingShowMessage(system, 0, true);
        FishingReadyAgain(system, leader, false);
      }
      break;
    case kFishSpotCheck:
      SpotCheckStep(system);
      break;
    case kFishSpotFound:
      if (step == 0) {
        system->stepTimer = 45.0f;
        const PlaceInfo* place = system->currentPlace;
        if (place && (place->flags & 2u) && place->sign && fd::S().signMotion)
          fd::S().signMotion(place->sign, "ANI_DEAD");
        if (place && place->sign) place->sign->FadeOut(30.0f, 30.0f);
        step = 1;
      } else if (system->stepTimer <= 0.0f) {
        FishingSetState(system, kFishWait);
      }
      break;
    case kFishWait:
      WaitStep(system, leader);
      break;
    case kFishNoBite:
      if (EarlyInput(system, leader)) break;
      if (step == 0) {
        system->waitTimer = 180.0f;
        step = 1;
      } else if (system->waitTimer <= 0.0f) {
        FishingFailMessage(system, leader, 1);
        FishingReadyAgain(system, leader, true);
      }
      break;
    case kFishNibble:
      NibbleStep(system, leader);
      break;
    case kFishStrike:
      StrikeStep(system, leader);
      break;
    case kFishFailed:
      FailedStep(system, leader);
      break;
    default:
      break;
  }
}
