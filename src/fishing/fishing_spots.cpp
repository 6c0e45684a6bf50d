// The fishing spots of the current map: placed on the water of the map's fishing areas or
// rebuilt from the saved spot states, shown by their signs, and queried by the bite logic.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "chara/arrange_base.h"
#include "fieldobj/fish_sign.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_progress.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "model/clip_sequence.h"

namespace {

constexpr int32_t kSampleMax = 400;
constexpr uint32_t kWaterMask = 0x204000u;

bool AreaOn(const FishingSystem* system, int32_t areaId) {
  return areaId >= 0 && areaId < kFishAreaIds && system->areaStates[areaId] != 0;
}

const char* CurrentMapName(FishingSystem* system) {
  GameScene* scene = FishingScene(system);
  const FishingWorldHooks& h = GetFishingWorldHooks();
  return scene && h.mapName ? h.mapName(scene) : nullptr;
}

bool SameMap(const char* a, const char* b) { return a && b && strncasecmp(a, b, 32) == 0; }

uint32_t ProbeMask(FishingSystem* system) {
  if (system->areaKind == 1 || system->areaKind == 3) return 1;
  const FishingWorldHooks& h = GetFishingWorldHooks();
  if (system->areaKind == 2 && h.cameraRayMask) return h.cameraRayMask(FishingScene(system));
  return 0;
}

float HorizontalDistance(float ax, float ay, float bx, float by) { return std::hypot(ax - bx, ay - by); }

int32_t RandomBetween(int32_t least, int32_t most) {
  return most > least ? least + FishingRandom() % (most - least + 1) : least;
}

bool FishKnown(FishingSystem* system, int32_t id, FishInfo* fish) { return id != 0 && FishLookup(system, fish, id); }

void ResetSpotState(FishSpotState* state) {
  *state = FishSpotState{};
  for (int32_t& m : state->slotMap) m = kFishSlotNone;
}

// Grows the table by 16 records when it is full; false when the memory is not there.
bool GrowTable(FishSpotTable* table) {
  if (table->count < table->capacity) return true;
  const int32_t capacity = table->capacity + 16;
  auto* block = static_cast<FishSpotRecord*>(MemAlloc(sizeof(FishSpotRecord) * capacity));
  auto* ids = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * capacity));
  if (!block || !ids) {
    MemFree(block);
    MemFree(ids);
    return false;
  }
  if (table->count > 0) {
    std::memcpy(block, table->block, sizeof(FishSpotRecord) * table->count);
    std::memcpy(ids, table->ids, sizeof(int32_t) * table->count);
  }
  MemFree(table->block);
  MemFree(table->ids);
  table->block = block;
  table->ids = ids;
  table->capacity = capacity;
  return true;
}

// A new record at the end of the table with its id, zeroed apart from the area's texts.
FishSpotRecord* AppendSpot(FishingSystem* system, int32_t areaId, const AreaInfo& area) {
  FishSpotTable& table = system->spotTable;
  if (!GrowTable(&table)) return nullptr;
  FishSpotRecord* spot = &table.block[table.count];
  *spot = FishSpotRecord{};
  table.ids[table.count] = table.count + 1;
  ++table.count;
  if (const uint8_t* record = FindAreaRecord(system, areaId)) {
    spot->textOffsets[0] = ReadLeU16(record + 2);
    spot->textOffsets[1] = ReadLeU16(record + 4);
    spot->textOffsets[2] = ReadLeU16(record);
  }
  spot->areaId = static_cast<int16_t>(areaId);
  spot->noticeDistance = area.noticeDistance;
  return spot;
}

void CopySlot(FishSpotRecord* spot, int32_t to, const AreaInfo::Slot& slot) {
  spot->slotFlags[to] = slot.flags;
  spot->fishIds[to] = static_cast<uint16_t>(slot.fishId);
  spot->chances[to] = static_cast<uint8_t>(slot.chance);
}

// Every counted slot of the spot holds a known group-2 fish with fish flag bit 1.
bool TreasureSpot(FishingSystem* system, const FishSpotRecord& spot) {
  int32_t counted = 0;
  for (int32_t i = 0; i < kFishSlotsPerSpot; ++i) {
    FishInfo fish;
    if (spot.fishIds[i] == 0 || (spot.slotFlags[i] & 2u) || !FishKnown(system, spot.fishIds[i], &fish)) continue;
    if (fish.group != 2 || !(fish.flags & 2)) return false;
    ++counted;
  }
  return counted > 0;
}

void FadeSign(CFishSignObj* sign, bool in, float fadeTime) {
  if (!sign) return;
  // Character jobs may step the sign meanwhile.
  ArrangeLockGuard guard(sign);
  if (in) sign->FadeIn(fadeTime, 0.0f);
  else sign->FadeOut(fadeTime, 0.0f);
}

void ApplySpotState(FishingSystem* system, const PlaceInfo& place, int32_t action, float fadeTime) {
  CFishSignObj* sign = place.sign;
  if (action == 1) {
    FadeSign(sign, false, fadeTime);
    if (sign) sign->SetSpotActive(0);
    return;
  }
  if (action != 0) return;
  const bool open = place.fishLeft > 0 && place.areaId >= 0 && place.areaId < kFishAreaIds &&
                    system->areaStates[place.areaId] == 1;
  if (!open) {
    FadeSign(sign, false, fadeTime);
  } else {
    FadeSign(sign, !(place.visited && (place.flags & 2u)), fadeTime);
    for (int32_t j = 0; j < kFishSignNodes; ++j)
      if (place.nodes[j]) MotionListSetClip(place.nodes[j], j < place.fishLeft ? "wait" : "delete", 0, 0);
  }
  if (sign) sign->SetSpotActive(place.visited && open ? 1 : 0);
}

void CreateSign(FishingSystem* system, FishSpotRecord* spot, int32_t spotId) {
  const FishingWorldHooks& h = GetFishingWorldHooks();
  GameScene* scene = FishingScene(system);
  if (!h.createSign || !scene) return;
  Vec4 hit{}, normal{};
  const Vec4 at{spot->position[0], spot->position[1], spot->position[2], 0.0f};
  const float depth = FishingSurfaceProbe(system, at, &hit, &normal);
  FishingSignRequest r{};
  float lower = 0.0f;
  if (spot->flags & 2u) {
    r.look = "SakanaTBox", r.motionFile = "chr/obj/material/mat6004.mtd", r.material = "mat6004:mat6004";
  } else if (spot->flags & 1u) {
    r.look = "SakanaNushi", r.motionFile = "chr/obj/material/mat6003.mtd", r.material = "mat6003:mat6003";
    lower = 0.3f;
  } else if (spot->radius < 6.0f || depth < 0.8f) {
    r.look = "SakanaSmall", r.motionFile = "chr/obj/material/mat6001.mtd", r.material = "mat6001:mat6001";
    lower = 0.2f;
  } else {
    r.look = "SakanaLarge", r.motionFile = "chr/obj/material/mat6002.mtd", r.material = "mat6002:mat6002";
    lower = 0.3f;
  }
  r.position = Vec4{hit.x, hit.y, hit.z - lower, 0.0f};
  r.heading = static_cast<float>(FishingRandom() % 360 - 180);
  std::snprintf(r.name, sizeof r.name, "fishsign_%03d_%02d", static_cast<int32_t>(spot->areaId), spotId);
  CFishSignObj* sign = h.createSign(scene, r);
  if (!sign) return;
  sign->SetSpotNumber(spotId);
  sign->DelayRipple(static_cast<float>(spotId));
  spot->sign = sign;
  for (int32_t j = 0; j < kFishSignNodes; ++j) {
    char name[8];
    std::snprintf(name, sizeof name, "fish%d", j + 1);
    spot->nodes[j] = h.signNode ? h.signNode(sign, name) : nullptr;
  }
}

// A free candidate point at the given spacing from the area's placed spots.
bool PickSpotPoint(FishingSystem* system, const AreaInfo& area, const float* points, int32_t count, float out[3],
                   float* spacing) {
  if (count <= 0) return false;
  *spacing = area.spacingMin < area.spacingMax
                 ? area.spacingMin + FishingRandomFraction() * (area.spacingMax - area.spacingMin)
                 : area.spacingMin;
  const FishSpotTable& table = system->spotTable;
  int32_t at = FishingRandom() % count;
  for (int32_t tries = 0; tries <= count; ++tries, at = (at + 1) % count) {
    const float* p = points + 3 * at;
    bool conflict = false;
    for (int32_t i = 0; i < table.count && !conflict; ++i) {
      const FishSpotRecord& s = table.block[i];
      if ((area.id != 0 && s.areaId != area.id) || !AreaOn(system, s.areaId)) continue;
      conflict = HorizontalDistance(p[0], p[1], s.position[0], s.position[1]) < *spacing + s.radius;
    }
    if (!conflict) {
      std::memcpy(out, p, sizeof(float) * 3);
      return true;
    }
  }
  return false;
}

bool FoundNan(const float* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (std::isnan(v[i])) return true;
  return false;
}

// The next sample step once the candidate count is above the limit.
float GrowStep(float s) { return (s < 4.0f || s >= 8.0f) ? s * 2.0f : s + 2.0f; }

}  // namespace

FishSpotState* FishingSpotStateOf(FishingSystem* system, int32_t spotId) {
  if (!system || spotId < 0 || spotId >= kFishSpots) {
    ErrorLog("invalid fish spot id: %d\n", spotId);
    return nullptr;
  }
  return &system->saved.spotStates[spotId];
}

void FishingSpotTableFree(FishingSystem* system) {
  MemFree(system->spotTable.block);
  MemFree(system->spotTable.ids);
  system->spotTable = FishSpotTable{};
  system->spotScanIndex = 0;
  system->spotVoiceCooldown = 0.0f;
}

void PlaceInfoClear(PlaceInfo* out) { std::memset(static_cast<void*>(out), 0, sizeof *out); }

void SpotExpand(FishingSystem* system, PlaceInfo* out, const FishSpotRecord* spot, int32_t spotId) {
  PlaceInfoClear(out);
  out->spotId = spotId;
  out->areaId = spot->areaId;
  out->areaName = FishTableText(&system->areaTable, spot->textOffsets[2]);
  out->texts[0] = FishTableText(&system->areaTable, spot->textOffsets[0]);
  out->texts[1] = FishTableText(&system->areaTable, spot->textOffsets[1]);
  std::memcpy(out->position, spot->position, sizeof out->position);
  out->radius = spot->radius;
  const FishSpotState* state = spotId >= 0 && spotId < kFishSpots ? &system->saved.spotStates[spotId] : nullptr;
  for (int32_t i = 0; i < kFishSlotsPerSpot; ++i) {
    out->slots[i].fishId = spot->fishIds[i];
    out->slots[i].chance = spot->chances[i];
    out->slots[i].flags = spot->slotFlags[i];
    out->slots[i].index = state ? state->slotMap[i] : kFishSlotNone;
    out->slots[i].caught = state ? state->slotCaught[i] : 0;
  }
  out->visited = state ? state->visited : 0;
  out->voiced = state ? state->voiced : 0;
  out->noticeDistance = spot->noticeDistance;
  out->fishCount = spot->fishCount;
  out->fishLeft = spot->fishCount - (state ? state->fishTaken : 0);
  out->flags = spot->flags;
  out->sign = spot->sign;
  std::memcpy(out->nodes, spot->nodes, sizeof out->nodes);
}

void FishingSpotTableBuild(FishingSystem* system) {
  // The restore reads spot ids 0 to 30; the visited count ignores 0 and 31 alike.
  int32_t saved = 0;
  for (int32_t k = 0; k < kFishSpotMax; ++k) saved += system->saved.spotStates[k].areaId != 0 ? 1 : 0;
  if (saved == 0) return;
  for (int32_t k = 0; k < kFishSpotMax; ++k) {
    const FishSpotState& state = system->saved.spotStates[k];
    AreaInfo area;
    if (state.areaId == 0 || !AreaLookup(system, &area, state.areaId)) continue;
    FishSpotRecord* spot = AppendSpot(system, state.areaId, area);
    if (!spot) return;
    std::memcpy(spot->position, state.position, sizeof spot->position);
    spot->radius = state.radius;
    spot->fishCount = static_cast<uint8_t>(std::clamp(state.fishCount, 0, 255));
    for (int32_t i = 0; i < kFishSlotsPerSpot; ++i) {
      const int32_t from = state.slotMap[i];
      // A damaged slot map names no area slot.
      if (from < 0 || from >= kFishSlotsPerSpot) continue;
      FishInfo fish;
      if (!FishKnown(system, area.slots[from].fishId, &fish)) continue;
      CopySlot(spot, i, area.slots[from]);
      if (fish.kind == 3) spot->flags |= 1u;
    }
  }
}

void FishingAreaChanged(FishingSystem* system, int32_t restore) {
  if (!system) return;
  FishingSpotTableFree(system);
  if (system->areaKind != 0) {
    if (restore) {
      FishingSpotTableBuild(system);
    } else if (system->areaTable.count > 0 && FishingScene(system)) {
      if (const char* map = CurrentMapName(system)) {
        for (FishSpotState& state : system->saved.spotStates) ResetSpotState(&state);
        for (int32_t i = 0; i < system->areaTable.count; ++i) {
          const int32_t id = ReadLeS32(system->areaTable.ids + 4 * i);
          AreaInfo area;
          if (AreaLookup(system, &area, id) && SameMap(area.texts[3], map)) FishingSpawnArea(system, id);
        }
      }
    }
  }
  for (int32_t i = 0; i < system->spotTable.count; ++i) {
    FishSpotRecord* spot = &system->spotTable.block[i];
    if (TreasureSpot(system, *spot)) spot->flags |= 2u;
    const int32_t id = system->spotTable.ids[i];
    CreateSign(system, spot, id);
    FishingSetSpotState(system, id, 0, 0.0f);
  }
}

int32_t FishingSpawnArea(FishingSystem* system, int32_t areaId) {
  AreaInfo area;
  if (!AreaLookup(system, &area, areaId)) return 0;
  int32_t n = RandomBetween(area.spotsMin, area.spotsMax);
  int32_t accepted = 0, capacity = 0;
  float* points = AreaSamplePoints(system, area, &accepted, &capacity);
  int32_t added = 0;
  float point[3], spacing = 0.0f;
  while (n > 0 && PickSpotPoint(system, area, points, accepted, point, &spacing)) {
    if (FishingAddSpot(system, point, spacing, areaId, area)) ++added;
    --n;
  }
  MemFree(points);
  return added;
}

bool FishingAddSpot(FishingSystem* system, const float point[3], float spacing, int32_t areaId,
                    const AreaInfo& area) {
  int32_t master = -1;
  for (int32_t i = 0; i < kFishSlotsPerSpot && master < 0; ++i) {
    FishInfo fish;
    if (FishKnown(system, area.slots[i].fishId, &fish) && fish.kind == 3) master = i;
  }
  if (master >= 0) {
    const bool gated = (area.slots[master].flags & 8u) && area.gateFlag != 0 &&
                       FishingFlag(system, area.gateFlag) != 0;
    if (gated || FishingRandom() % 100 >= area.slots[master].chance) return false;
  }
  const int32_t slots = std::min(RandomBetween(area.slotsMin, area.slotsMax), kFishSlotsPerSpot);
  int32_t fish = RandomBetween(area.fishMin, area.fishMax);
  if (master >= 0) fish = std::min(fish, 1);
  const int32_t fishCount = slots >= 1 ? fish : 0;
  if (system->spotTable.count >= kFishSpotMax) return false;
  FishSpotRecord* spot = AppendSpot(system, areaId, area);
  if (!spot) return false;
  const int32_t id = system->spotTable.count;
  std::memcpy(spot->position, point, sizeof spot->position);
  spot->radius = spacing;
  spot->fishCount = static_cast<uint8_t>(std::clamp(fishCount, 0, 255));
  FishSpotState& state = system->saved.spotStates[id];
  ResetSpotState(&state);
  state.areaId = areaId;
  state.position[0] = point[0], state.position[1] = point[1], state.position[2] = point[2];
  state.radius = spacing;
  state.fishCount = fishCount;
  if (slots < 1) return true;
  if (master >= 0) {
    CopySlot(spot, 0, area.slots[master]);
    state.slotMap[0] = master;
    spot->flags |= 1u;
    return true;
  }
  bool picked[kFishSlotsPerSpot] = {};
  int32_t filled = 0;
  for (int32_t pick = 1; filled < slots; ++pick) {
    int32_t candidates[kFishSlotsPerSpot], n = 0;
    for (int32_t i = 0; i < kFishSlotsPerSpot; ++i) {
      const AreaInfo::Slot& s = area.slots[i];
      if (s.fishId == 0) continue;
      if (pick == 1 ? (s.flags & 8u) != 0 : pick == 2 ? (s.flags & 1u) == 0 : !picked[i]) candidates[n++] = i;
    }
    if (n == 0) {
      if (pick <= 2) continue;
      break;
    }
    const int32_t chosen = candidates[FishingRandom() % n];
    picked[chosen] = true;
    CopySlot(spot, filled, area.slots[chosen]);
    state.slotMap[filled] = chosen;
    ++filled;
  }
  return true;
}

float* AreaSamplePoints(FishingSystem* system, const AreaInfo& area, int32_t* accepted, int32_t* capacity) {
  *accepted = *capacity = 0;
  float step = 1.0f;
  const float cx = area.centre[0], cy = area.centre[1];
  // The count is kept as a float until it is small: a huge, infinite or not-a-number size from
  // the table gives no candidates rather than an overflow or an endless growth of the step.
  auto counted = [&]() -> float {
    if (area.shape == 1) return std::ceil(area.size[0] / step + 0.01f) * std::ceil(area.size[1] / step + 0.01f) + 4.0f;
    const float base = area.size[0] * area.size[0] * 3.9269912f;
    return std::ceil(base / (step * step) + 0.01f) + 4.0f;
  };
  if ((area.shape != 0 && area.shape != 1) || (area.shape == 1 && !(area.size[0] >= 0.0f && area.size[1] >= 0.0f)))
    return nullptr;
  float countF = counted();
  for (int32_t grown = 0; countF > kSampleMax && grown < 64; ++grown) {
    step = GrowStep(step);
    countF = counted();
  }
  if (!(countF <= kSampleMax) || !(countF > 0.0f) || !std::isfinite(step)) return nullptr;
  const auto count = static_cast<int32_t>(countF);
  auto* points = static_cast<float*>(MemAlloc(sizeof(float) * 3 * count));
  if (!points) return nullptr;
  *capacity = count;
  int32_t made = 0;
  auto consider = [&](float x, float y) {
    const float v[2] = {x, y};
    if (FoundNan(v, 2)) ErrorLog("nan\n");
    Vec4 hit{}, normal{};
    const float depth = FishingSurfaceProbe(system, Vec4{x, y, area.centre[2], 0.0f}, &hit, &normal);
    if (depth < 0.5f || normal.z < 0.866f) return;
    float* p = points + 3 * (*accepted)++;
    p[0] = hit.x, p[1] = hit.y, p[2] = hit.z;
  };
  if (area.shape == 1) {
    const float w = area.size[0], d = area.size[1], c = std::cos(area.rotation), s = std::sin(area.rotation);
    for (int32_t i = 0; i * step <= w && made < count; ++i)
      for (int32_t j = 0; j * step <= d && made < count; ++j, ++made) {
        const float x = -w / 2 + i * step, y = -d / 2 + j * step;
        consider(x * c - y * s + cx, x * s + y * c + cy);
      }
  } else {
    const float r = area.size[0];
    for (int32_t ring = 0; ring * step <= r && made < count; ++ring) {
      const float t = ring * step;
      const float angleStep = ring == 0 ? kTwoPi : step / t;
      for (float a = 0.0f; a < kTwoPi && made < count; a += angleStep, ++made)
        consider(cx - std::sin(a) * t, cy + std::cos(a) * t);
    }
  }
  return points;
}

void FishingSetSpotState(FishingSystem* system, int32_t spotId, int32_t action, float fadeTime) {
  if (!system) return;
  for (int32_t i = 0; i < system->spotTable.count; ++i) {
    const int32_t id = system->spotTable.ids[i];
    if (spotId >= 0 && id != spotId) continue;
    PlaceInfo place;
    SpotExpand(system, &place, &system->spotTable.block[i], id);
    ApplySpotState(system, place, action, fadeTime);
    if (spotId >= 0) return;
  }
}

int32_t FishingBuildPlaceList(FishingSystem* system, PlaceInfo** out) {
  if (out) *out = nullptr;
  int32_t count = 0;
  for (int32_t i = 0; i < system->spotTable.count; ++i) count += AreaOn(system, system->spotTable.block[i].areaId);
  if (!out || count == 0) return count;
  auto* list = static_cast<PlaceInfo*>(MemAlloc(sizeof(PlaceInfo) * count));
  if (!list) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < system->spotTable.count; ++i) {
    const FishSpotRecord& spot = system->spotTable.block[i];
    if (AreaOn(system, spot.areaId)) SpotExpand(system, &list[n++], &spot, system->spotTable.ids[i]);
  }
  *out = list;
  return count;
}

int32_t FishingRefreshPlaceList(FishingSystem* system, PlaceInfo** list, PlaceInfo** held) {
  const int32_t heldId = held && *held ? (*held)->spotId : -1;
  MemFree(*list);
  *list = nullptr;
  // A held place whose spot is gone must not point into the freed list.
  if (held) *held = nullptr;
  const int32_t count = FishingBuildPlaceList(system, list);
  for (int32_t i = 0; held && heldId >= 0 && i < count; ++i)
    if ((*list)[i].spotId == heldId) *held = &(*list)[i];
  return count;
}

PlaceInfo* FindNearestPlace(PlaceInfo* list, int32_t count, const Vec4& point, int32_t areaId, bool fishLeftOnly) {
  PlaceInfo* best = nullptr;
  float bestD = 0.0f;
  for (int32_t i = 0; list && i < count; ++i) {
    PlaceInfo& p = list[i];
    if ((areaId != 0 && p.areaId != areaId) || (fishLeftOnly && p.fishLeft <= 0)) continue;
    const float d = std::max(0.0f, HorizontalDistance(point.x, point.y, p.position[0], p.position[1]) - p.radius) +
                    std::fabs(point.z - p.position[2]);
    if (!best || d < bestD) best = &p, bestD = d;
  }
  return best;
}

float AreaShapeDistance(const AreaInfo& area, const Vec4& point) {
  const float dx = point.x - area.centre[0], dy = point.y - area.centre[1];
  if (area.shape == 0) return std::max(0.0f, std::hypot(dx, dy) - area.size[0]);
  if (area.shape != 1) return 0.0f;
  const float c = std::cos(-area.rotation), s = std::sin(-area.rotation);
  const float lx = dx * c - dy * s, ly = dx * s + dy * c;
  const float hw = area.size[0] * 0.5f, hd = area.size[1] * 0.5f;
  if (std::fabs(lx) <= hw && std::fabs(ly) <= hd) return 0.0f;
  // The distance to each edge as a segment.
  auto edge = [](float px, float py, float ax, float ay, float bx, float by) {
    const float ex = bx - ax, ey = by - ay, len = ex * ex + ey * ey;
    const float t = len > 0.0f ? std::clamp(((px - ax) * ex + (py - ay) * ey) / len, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - (ax + t * ex), py - (ay + t * ey));
  };
  return std::min({edge(lx, ly, -hw, -hd, hw, -hd), edge(lx, ly, hw, -hd, hw, hd), edge(lx, ly, hw, hd, -hw, hd),
                   edge(lx, ly, -hw, hd, -hw, -hd)});
}

int32_t FishingFindArea(FishingSystem* system, const Vec4& point) {
  const char* map = CurrentMapName(system);
  if (!map) return 0;
  int32_t best = 0;
  float bestD = 0.0f;
  for (int32_t i = 0; i < system->areaTable.count; ++i) {
    const int32_t id = ReadLeS32(system->areaTable.ids + 4 * i);
    AreaInfo area;
    if (!AreaOn(system, id) || !AreaLookup(system, &area, id) || !SameMap(area.texts[3], map)) continue;
    const float d = AreaShapeDistance(area, point);
    if (d <= 0.0f) return id;
    if (best == 0 || d < bestD) best = id, bestD = d;
  }
  return best;
}

float FishingSurfaceProbe(FishingSystem* system, const Vec4& point, Vec4* hit, Vec4* normal) {
  const FishingWorldHooks& h = GetFishingWorldHooks();
  GameScene* scene = FishingScene(system);
  const uint32_t mask = ProbeMask(system);
  float startZ = point.z + 300.0f;
  Vec4 up{};
  if (h.verticalRay && h.verticalRay(scene, &point, 300.0f, mask, &up)) startZ = up.z - 0.1f;
  const Vec4 start{point.x, point.y, startZ, 0.0f};
  const Vec4 move{0.0f, 0.0f, (point.z - 600.0f) - startZ, 0.0f};
  Vec4 groundHit{}, groundNormal{}, waterHit{}, waterNormal{};
  const bool ground = h.rayTest && h.rayTest(scene, &start, &move, mask, &groundHit, &groundNormal);
  const bool water = h.rayTest && h.rayTest(scene, &start, &move, kWaterMask, &waterHit, &waterNormal);
  if (water && (!ground || waterHit.z > groundHit.z)) {
    *hit = waterHit;
    *normal = waterNormal;
    return ground ? waterHit.z - groundHit.z : 600.0f;
  }
  if (ground) {
    *hit = groundHit;
    *normal = groundNormal;
    return 0.0f;
  }
  *hit = point;
  *normal = Vec4{0.0f, 0.0f, 1.0f, 0.0f};
  return 0.0f;
}
