// Whether the leader may fish where it stands, the party's call-out at a new spot, and the
// choice of spot, fish, size and gauge values when a bite may come.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fishing/fishing_field.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_object.h"
#include "game/scene_services.h"
#include "libmisc/errorlog.h"

namespace {

bool Actor(SceneObject* object, FishingActorView* out) {
  *out = FishingActorView{};
  const FishingWorldHooks& h = GetFishingWorldHooks();
  return object && h.actor && h.actor(object, out);
}

float Horizontal(const Vec4& a, const float b[3]) { return std::hypot(a.x - b[0], a.y - b[1]); }

// The point lies in the place's radius and between the given heights about it.
bool Contains(const PlaceInfo& place, const Vec4& point, float above, float below) {
  const float dz = point.z - place.position[2];
  return Horizontal(point, place.position) <= place.radius && dz <= above && dz >= -below;
}

float Random20() { return FishingRandomFraction(); }

void ParkedPoint(Vec4* p) { *p = Vec4{kFishParked, 0.0f, 0.0f, 0.0f}; }

// The party's call-out when the leader comes near an unvoiced spot.
void PlaySpotVoice(FishingSystem* system, SceneObject* leader, const PlaceInfo& place) {
  GameScene* scene = FishingScene(system);
  const FishingWorldHooks& h = GetFishingWorldHooks();
  SceneObject* speaker = leader;
  if (!(h.voiceOverride && h.voiceOverride(scene)) && h.partySlot) {
    SceneObject* candidates[20];
    int32_t n = 0;
    for (int32_t pass = 2; pass >= 1; --pass)
      for (int32_t i = 0; i < 4 && n < 19; ++i) {
        int32_t role = 0;
        SceneObject* member = h.partySlot(scene, i, &role);
        FishingActorView v;
        if (member && role == pass && Actor(member, &v) && v.life >= 1.0f) candidates[n++] = member;
      }
    if (n > 0) speaker = candidates[FishingRandom() % n];
  }
  const int32_t key = (place.flags & 1u) ? 96 : (place.flags & 2u) ? 99 : 52;
  if (h.playVoice) h.playVoice(scene, speaker, key);
}

struct KeptSlot {
  int32_t slot;
  float weight;
  const void* status;
  Vec4 point;
};

// How many of the 17 curve samples fall into each third of the bite curve.
void CurveBuckets(const FishCharaInfo& chara, int32_t buckets[4]) {
  buckets[0] = buckets[1] = buckets[2] = buckets[3] = 0;
  for (int32_t i = 0; i <= 16; ++i) {
    const float c = -1.0f + 0.125f * static_cast<float>(i);
    const float v = (FishingShape(FishingBias(c, static_cast<float>(chara.curveParam)), chara.curveExponent) + 1.0f) *
                    0.5f;
    ++buckets[v < 1.0f / 3.0f ? 0 : v < 2.0f / 3.0f ? 1 : 2];
  }
  buckets[3] = buckets[2];
}

}  // namespace

float FishingBias(float c, float b) {
  if (b <= 0.0f) return -1.0f;
  if (b >= 200.0f) return 1.0f;
  if (c <= -1.0f) return -1.0f;
  if (c >= 1.0f) return 1.0f;
  const float p = b >= 100.0f ? 2.0f - b / 100.0f : 100.0f / b;
  return 2.0f * std::pow((c + 1.0f) * 0.5f, p) - 1.0f;
}

float FishingShape(float e, float exponent) {
  if (e <= -1.0f) return -1.0f;
  if (e >= 1.0f) return 1.0f;
  if (e == 0.0f) return 0.0f;
  float g = std::max(exponent, 0.0f);
  if (g > 1.0f) g *= g;
  return std::pow(std::fabs(e), g - 1.0f) * e;
}

int32_t FishingCharaKind(FishingSystem* system, SceneObject* character) {
  if (!system || !FishingScene(system) || !character) return 0;
  const FishingWorldHooks& h = GetFishingWorldHooks();
  const int32_t index = h.partyIndex ? h.partyIndex(character) : 0;
  return index >= 1 && index <= 5 ? index : 0;
}

int32_t FishingCheckMode(FishingSystem* system, SceneObject* leader) {
  GameContext* c = system ? system->gameContext : nullptr;
  GameScene* scene = FishingScene(system);
  if (!scene) return 0;
  if (system->areaKind == 0) return 1;
  if (scene->save.bag.count[kFishingBaitItem] <= 0) return 2;
  const uint32_t blocking = c->sceneState.load(std::memory_order_relaxed);
  if (blocking & 0x10u) return 3;
  const FishingWorldHooks& h = GetFishingWorldHooks();
  if (IsBossBattleActive(scene, 0xF) || (h.menuOpen && h.menuOpen(scene)) || GetFlag(c, 512) != 0) return 4;
  if (GetFlag(c, 628) != 0) return 5;
  // The conditions of the scene's state test, asked here without it.
  if (GetFlag(c, 506) != 0 || (blocking & 0x200401u) || system->fishingState.load() != 0 || (scene->byteFlags & 0x68) ||
      scene->eventLock[0] || scene->eventLock[1])
    return 9;
  FishingActorView v;
  if (!Actor(leader, &v)) return 7;
  if (v.life < 1.0f || v.timers[0] > 0.0f || v.timers[1] > 0.0f || v.airborne || !v.grounded ||
      (h.sceneStopped && h.sceneStopped(scene)) || v.actionWord != 0 || !v.fishingMotion)
    return 7;
  if (v.statusBits & 0x4000000u) return 8;
  if (v.timers[2] > 0.0f) return 7;
  const uint32_t mask = system->areaKind == 1 || system->areaKind == 3 ? 1u
                        : system->areaKind == 2 && h.cameraRayMask ? h.cameraRayMask(scene)
                                                                  : 0u;
  const Vec4 centre{v.position.x, v.position.y, v.position.z + 2.4f, 0.0f};
  Vec4 hit{};
  if (mask && h.sphereTest && h.sphereTest(scene, &centre, 1.9f, mask, &hit)) return 10;
  return kFishingModeReady;
}

void FishingSetMode(FishingSystem* system, SceneObject* leader) {
  if (!system) return;
  system->mode = FishingCheckMode(system, leader);
  if (system->mode == kFishingModeReady) FishingSpotVoiceCheck(system, leader);
}

bool FishingSpotInReach(FishingSystem* system, SceneObject* leader) {
  FishingActorView v;
  if (!system || !Actor(leader, &v)) return false;
  const FishSpotTable& table = system->spotTable;
  for (int32_t i = 0; table.block && table.ids && i < table.count && i < table.capacity; ++i) {
    PlaceInfo place;
    SpotExpand(system, &place, &table.block[i], table.ids[i]);
    if (place.areaId < 0 || place.areaId >= kFishAreaIds || system->areaStates[place.areaId] == 0) continue;
    const float d = Horizontal(v.position, place.position) - place.radius;
    const float dz = v.position.z - place.position[2];
    if (d < place.noticeDistance && dz <= 32.0f && dz >= -4.0f) return true;
  }
  return false;
}

void FishingSpotVoiceCheck(FishingSystem* system, SceneObject* leader) {
  FishSpotTable& table = system->spotTable;
  FishingActorView v;
  if (table.count < 1 || !Actor(leader, &v)) return;
  GameScene* scene = FishingScene(system);
  if (system->spotVoiceCooldown > 0.0f) system->spotVoiceCooldown -= scene ? scene->frameStep : 0.0f;
  else system->spotVoiceCooldown = 0.0f;
  if (system->spotScanIndex < 0 || system->spotScanIndex >= table.count) system->spotScanIndex = 0;
  const int32_t index = system->spotScanIndex;
  PlaceInfo place;
  SpotExpand(system, &place, &table.block[index], table.ids[index]);
  FishSpotState* state = FishingSpotStateOf(system, place.spotId);
  if (state && !state->voiced && !state->visited) {
    const float d = Horizontal(v.position, place.position) - place.radius;
    const float dz = v.position.z - place.position[2];
    const bool near = place.areaId >= 0 && place.areaId < kFishAreaIds && system->areaStates[place.areaId] != 0 &&
                      d < place.noticeDistance && dz <= 32.0f && dz >= -4.0f;
    if (near) {
      state->voiced = 1;
      if (system->spotVoiceCooldown <= 0.0f) {
        PlaySpotVoice(system, leader, place);
        system->spotVoiceCooldown = 120.0f;
      }
      return;
    }
  }
  system->spotScanIndex = (index + 1) % table.count;
}

PlaceInfo* FishingChoosePlace(FishingSystem* system) {
  Vec4 point = system->lureOut ? system->lurePosition : system->castPosition;
  if (!system->lureOut) point.w = 0.0f;
  const int32_t area = FishingFindArea(system, point);
  PlaceInfo* p = FindNearestPlace(system->placeList, system->placeCount, point, area, true);
  if (p && p->fishLeft > 0 && Contains(*p, point, 4.0f, 32.0f)) return p;
  if (area != 0) {
    p = FindNearestPlace(system->placeList, system->placeCount, point, 0, true);
    if (p && p->fishLeft > 0 && Contains(*p, point, 4.0f, 32.0f)) return p;
  }
  return FindNearestPlace(system->placeList, system->placeCount, point, area, false);
}

void FishingBoutReset(FishBout* bout, FishingSystem* system) {
  std::memset(static_cast<void*>(bout), 0, sizeof *bout);
  ParkedPoint(&bout->lurePos);
  ParkedPoint(&bout->lureScreen);
  bout->fish.value1 = 0;
  for (FishInfo::Reward& r : bout->fish.rewards) r.item = -1;
  bout->chara.floatValue = 16.0f;
  bout->chara.lastValue = 100;
  const float tail[2] = {1.9f, 48.5f};
  std::memcpy(bout->chara2 + kFishChara2RecordSize - 8, tail, sizeof tail);
  PlaceInfoClear(&bout->place);
  AreaInfoClear(&bout->area);
  ParkedPoint(&bout->monsterPoint);
  bout->system = system;
  bout->gaugeScale = 1.0f;
  bout->gaugeRise = 0.1f;
  bout->noFish = 1;
}

bool FishingChooseFish(FishingSystem* system, SceneObject* leader) {
  const bool lureOut = system->lureOut != 0;
  const Vec4 lure = system->lurePosition;
  const int32_t kind = FishingCharaKind(system, leader);
  FishBout& bout = system->bout;
  FishingBoutReset(&bout, system);
  const PlaceInfo* place = system->currentPlace;
  if (!place) return false;
  // 3-4: a bite on the lure always comes; elsewhere the miss history decides.
  bool onLure = false;
  if (lureOut && place->fishLeft > 0 && Contains(*place, lure, 4.0f, 32.0f)) {
    onLure = true;
    FishingRandom();
  } else {
    int32_t hits = 0;
    for (int32_t i = 0; i < system->missHistoryCount; ++i) hits += system->missHistory[i];
    const bool forced = system->missHistoryCount >= 4 &&
                        static_cast<float>(hits) / static_cast<float>(system->missHistoryCount) < 0.45f;
    const bool comes = forced || FishingRandom() % 100 < 90;
    system->missHistory[system->missHistoryPos] = comes ? 1 : 0;
    system->missHistoryPos = (system->missHistoryPos + 1) % 8;
    system->missHistoryCount = std::min(system->missHistoryCount + 1, 8);
    if (!comes) return false;
  }
  FishCharaInfo chara;
  if (!FishCharaLookup(system, &chara, kind)) {
    ErrorLog("chara info error!! %d\n", kind);
    return false;
  }
  AreaInfo area;
  if (!AreaLookup(system, &area, place->areaId)) {
    ErrorLog("area info error!! %d\n", place->areaId);
    return false;
  }
  // 6: with the gate still closed only the special slots take part in a bite on the lure.
  bool bigOnly = false;
  if (onLure && area.gateFlag != 0 && FishingFlag(system, area.gateFlag) == 0)
    for (const PlaceInfo::Slot& s : place->slots) bigOnly = bigOnly || (s.flags & 8u);
  int32_t buckets[4];
  CurveBuckets(chara, buckets);
  KeptSlot kept[kFishSlotsPerSpot];
  int32_t keptCount = 0;
  float total = 0.0f;
  const FishingWorldHooks& h = GetFishingWorldHooks();
  for (int32_t i = 0; i < kFishSlotsPerSpot; ++i) {
    const PlaceInfo::Slot& s = place->slots[i];
    if ((onLure && (s.flags & 2u)) || (!onLure && (s.flags & 1u)) || (bigOnly && !(s.flags & 8u))) continue;
    float w = bigOnly ? 999.0f : static_cast<float>(s.chance);
    FishInfo fish;
    const int32_t id = s.fishId;
    const int32_t group = id >= 1 && id <= 94 ? 1 : id >= 97 && id <= 158 ? 2 : id >= 161 && id <= 222 ? 3 : 0;
    if (group == 0 || !FishLookup(system, &fish, id)) continue;
    if (s.flags & 4u) w = w * static_cast<float>(chara.bonusFlagged + 100) / 100.0f;
    KeptSlot k{i, 0.0f, nullptr, Vec4{kFishParked, 0.0f, 0.0f, 0.0f}};
    if (group == 2) w = w * static_cast<float>(chara.bonusGroup2 + 100) / 100.0f;
    if (group == 3) {
      w = w * static_cast<float>(chara.bonusGroup3 + 100) / 100.0f;
      bool free = false;
      for (const MonsFishSlot& m : system->monsFish.slots) free = free || m.state == kMonsFishFree;
      float radius = 0.0f, height = 0.0f;
      if (!free && !MonsFishFind(&system->monsFish, fish.texts[0])) w = 0.0f;
      else if (!(h.findStatus && (k.status = h.findStatus(fish.texts[0], &radius, &height)))) w = 0.0f;
      else if (!FishingFindMonsterPoint(system, &k.point, radius, height, leader)) w = 0.0f;
    }
    if (fish.kind < 0 || fish.kind > 3) continue;
    w *= static_cast<float>(buckets[fish.kind]);
    if (w <= 0.0f) continue;
    k.weight = w;
    total += w;
    kept[keptCount++] = k;
  }
  if (keptCount == 0 || total <= 0.0f) return false;
  // A tiny positive total must not give a remainder by zero.
  const int32_t range = std::max(1, static_cast<int32_t>(total * 100.0f));
  const float r = static_cast<float>(FishingRandom() % range) / 100.0f;
  const KeptSlot* chosen = nullptr;
  float sum = 0.0f;
  for (int32_t i = 0; i < keptCount && !chosen; ++i)
    if ((sum += kept[i].weight) > r) chosen = &kept[i];
  if (!chosen) return false;
  const int32_t fishId = place->slots[chosen->slot].fishId;
  if (fishId == 0) return false;

  bout.onLure = onLure ? 1 : 0;
  bout.noFish = 0;
  bout.repeatCount = fishId == system->lastFishId ? system->lastFishRepeat : 0;
  system->boutSeed = static_cast<uint32_t>(FishingRandom());
  bout.lurePos = lure;
  float sx = 0.0f, sy = 0.0f;
  if (lure.x > -20000.0f && h.worldToScreen && h.worldToScreen(FishingScene(system), &lure, &sx, &sy))
    bout.lureScreen = Vec4{sx, sy, 0.0f, 0.0f};
  bout.hitFlags = static_cast<int32_t>(place->slots[chosen->slot].flags);
  bout.chara = chara;
  FishChara2Lookup(system, bout.chara2, kind);
  // Each saved entry only for an index inside its array; the bout goes on without it.
  if (kind >= 0 && kind < kFishRankEntries) bout.rankEntry = &system->saved.rankEntries[kind];
  else ErrorLog("invalid fish chara id: %d\n", kind);
  FishLookup(system, &bout.fish, fishId);
  if (fishId >= 0 && fishId < kFishIds) bout.fishRecord = &system->saved.fishRecords[fishId];
  else ErrorLog("invalid fish id: %d\n", fishId);
  bout.place = *place;
  if (place->spotId >= 0 && place->spotId < kFishSpots) bout.spotState = &system->saved.spotStates[place->spotId];
  else ErrorLog("invalid fish spot id: %d\n", place->spotId);
  bout.hitSlot = chosen->slot;
  bout.area = area;
  bout.bigOnly = bigOnly ? 1 : 0;
  if (bout.fish.group == 3) {
    bout.monsterStatus = chosen->status;
    bout.monsterPoint = chosen->point;
  }
  // 12: the size.
  FishInfo& fish = bout.fish;
  if (fish.sizeMin == fish.sizeMax) {
    bout.fishSize = fish.sizeMin;
    bout.sizeClass = fish.kind == 3 ? 2 : 1;
  } else {
    float u = Random20();
    if (onLure) u *= 2.0f;
    u -= 1.0f;
    const float shaped = FishingBias(u, static_cast<float>(chara.curveParam));
    bout.fishSize = static_cast<int32_t>((static_cast<float>(fish.sizeMax - fish.sizeMin) * shaped +
                                          static_cast<float>(fish.sizeMin + fish.sizeMax)) * 0.5f);
    if (fish.kind == 3) {
      bout.sizeClass = 2;
    } else {
      const int32_t p = (bout.fishSize - fish.sizeMin) * 100 / (fish.sizeMax - fish.sizeMin);
      bout.sizeClass = p < 33 ? 0 : p < 67 ? 1 : 2;
    }
  }
  // 13: the same fish again in a row is weaker.
  if (bout.repeatCount > 0 && fish.strength > 60) fish.strength = std::max(60, fish.strength - 5 * bout.repeatCount);
  // 14: the gauge.
  const float K = static_cast<float>(chara.skill), S = static_cast<float>(fish.strength);
  bout.gaugeRise = 0.2f;
  bout.gaugeScale = std::max(0.625f, S / (K + 5.0f) - K * 0.125f + 1.0f);
  float drain = 0.0025f / (K + 7.0f) * S + 0.0075f;
  if (bout.sizeClass == 1) drain *= 1.01f;
  else if (bout.sizeClass == 2) drain *= 1.02f;
  bout.gaugeDrain = std::max(0.0f, drain);
  return true;
}

bool FishingProbeGround(FishingSystem* system, Vec4* out, const Vec4& point, float radius) {
  const FishingWorldHooks& h = GetFishingWorldHooks();
  Vec4 p = point;
  for (int32_t i = 0; i < 5; ++i) {
    Vec4 contact{};
    if (!(h.sphereTest && h.sphereTest(FishingScene(system), &p, radius, 3, &contact))) {
      *out = p;
      return true;
    }
    Vec4 off{p.x - contact.x, p.y - contact.y, p.z - contact.z, p.w - contact.w};
    const float d = std::max(0.001f, std::sqrt(off.x * off.x + off.y * off.y + off.z * off.z + off.w * off.w));
    const float k = (radius - d + 0.001f) / d;
    p = Vec4{p.x + off.x * k, p.y + off.y * k, p.z + off.z * k, p.w + off.w * k};
    if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z) || std::isnan(p.w)) ErrorLog("nan\n");
  }
  return false;
}

bool FishingFindMonsterPoint(FishingSystem* system, Vec4* out, float radius, float height, SceneObject* leader) {
  FishingActorView v;
  ParkedPoint(out);
  if (!Actor(leader, &v)) return false;
  const FishingWorldHooks& h = GetFishingWorldHooks();
  GameScene* scene = FishingScene(system);
  static constexpr float kTurns[4] = {kPi, kPi / 2.0f, 3.0f * kPi / 2.0f, 0.0f};
  for (int32_t t = 0; t < 5; ++t) {
    Vec4 c = v.position;
    if (t < 4) {
      const float angle = kTurns[t] - v.yaw, dist = radius + v.radius;
      c.x += -std::sin(angle) * dist;
      c.y += std::cos(angle) * dist;
    } else {
      c.x += 0.001f;
      c.y += 0.001f;
    }
    // 1: under the first ceiling within 8 above.
    const float startZ = v.position.z + 0.01f;
    c.z = startZ + 7.98f;
    const Vec4 from{c.x, c.y, startZ, 0.0f};
    Vec4 ceiling{};
    if (h.verticalRay && h.verticalRay(scene, &from, 8.0f, 3, &ceiling)) c.z = ceiling.z - (height + 0.01f);
    Vec4 pushed{};
    if (!FishingProbeGround(system, &pushed, c, radius)) continue;
    const Vec4 down{0.0f, 0.0f, (v.position.z - 8.0f) - pushed.z, 0.0f};
    Vec4 hit{}, normal{};
    if (!(h.rayTest && h.rayTest(scene, &pushed, &down, 3, &hit, &normal))) continue;
    const Vec4 toLeader{v.position.x - pushed.x, v.position.y - pushed.y, v.position.z + 0.5f - pushed.z, 0.0f};
    if (h.rayTest && h.rayTest(scene, &pushed, &toLeader, 11, &hit, &normal)) continue;
    *out = pushed;
    return true;
  }
  ParkedPoint(out);
  return false;
}
