#include "game/map_state.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_regions.h"
#include "game/map_services.h"
#include "game/scene_records.h"
#include "libmisc/errorlog.h"
#include "table/balance.h"

namespace {

constexpr int32_t kFlagLayer = 535;
constexpr int32_t kFlagExploreOff = 641;
constexpr int32_t kMapStateFlagOffsetX = 642;
constexpr int32_t kMapStateFlagOffsetY = 643;
constexpr int32_t kRowCrumbsDistance = 119;

int32_t MapStateFlag(const GameScene* scene, int32_t n) {
  return scene && scene->context && n >= 0 && n < kGameFlagCount ? scene->context->gameFlags[n] : 0;
}

bool HasMinimap(const MinimapMap* map) { return map->areaKey && map->areaKey[0] && map->mapNumber != -1; }
bool HasGrid(const MinimapMap* map) { return map && map->mapNumber != 0; }

// A position with twice the map offset added.
void OffsetPosition(const GameScene* scene, const Vec4& p, float* x, float* y) {
  *x = p.x + static_cast<float>(2 * MapStateFlag(scene, kMapStateFlagOffsetX));
  *y = p.y + static_cast<float>(2 * MapStateFlag(scene, kMapStateFlagOffsetY));
}

struct Cell {
  int32_t column, row, across, down;
};

Cell CellOf(const GameScene* scene, const Vec4& p, const MinimapMap* map) {
  float ox, oy;
  OffsetPosition(scene, p, &ox, &oy);
  const int32_t x = RoundAddHalfTrunc(ox * kMinimapCellScale);
  const int32_t y = RoundAddHalfTrunc(oy * kMinimapCellScale);
  if (!HasGrid(map)) return Cell{x + 8, 8 - y, 16, 16};
  const int32_t down = RoundAddHalfTrunc(map->height * kMinimapCellScale);
  return Cell{x - RoundAddHalfTrunc(map->originX * kMinimapCellScale), down + RoundAddHalfTrunc(map->originY * kMinimapCellScale) - y,
              RoundAddHalfTrunc(map->width * kMinimapCellScale), down};
}

int32_t RowBytes(int32_t across) { return (across + 7) & ~7; }

int32_t LayerOf(const GameScene* scene, int32_t layer, const MinimapMap* map) {
  if (layer < 0) layer = MapStateFlag(scene, kFlagLayer);
  if (map && (layer < 0 || layer >= map->layerCount)) layer = 0;
  return layer;
}

bool TestBit(const GameScene* scene, int64_t bit) {
  if (bit < 0 || bit >= kExplorationBits) return false;
  return (scene->save.exploration[bit / 8] >> (bit % 8)) & 1;
}

void QueueUnlessHeld(GameContext* context, int32_t id) {
  if (!context || context->unlocked[id] || context->unlockBlocked) return;
  QueueAchievement(context, id);
}

void CountCapped(GameContext* context, int32_t flag, int32_t achievement, int32_t threshold) {
  if (!context) return;
  std::atomic_ref<int32_t> word(context->gameFlags[flag]);
  const int32_t before = word.fetch_add(1, std::memory_order_acq_rel);
  if (before >= kDefeatCountMax - 1) word.exchange(kDefeatCountMax, std::memory_order_acq_rel);
  // A racing add past the cap is pulled back.
  int32_t seen = word.load(std::memory_order_acquire);
  while (seen > kDefeatCountMax && !word.compare_exchange_weak(seen, kDefeatCountMax, std::memory_order_acq_rel)) {
  }
  if (word.load(std::memory_order_acquire) >= threshold) QueueUnlessHeld(context, achievement);
}

}  // namespace

void ResetSafePositions(SafePositions* safe) {
  *safe = SafePositions{};
  safe->current = Vec4{-100000.0f, -100000.0f, -100000.0f, 0.0f};
  safe->previous = safe->current;
}

void QueueAchievementOnce(GameContext* context, int32_t id) {
  if (id < 0 || id >= kAchievementsKnown) return;
  QueueUnlessHeld(context, id);
}

int32_t AddMoney(GameScene* scene, int32_t amount) {
  if (!scene) return 0;
  const int64_t money = static_cast<int32_t>(scene->save.money);
  int64_t next = money + amount;
  if (amount < 0 && -static_cast<int64_t>(amount) > money) next = 0;
  next = std::clamp<int64_t>(next, 0, kMoneyMax);
  scene->save.money = static_cast<uint32_t>(next);
  GameContext* context = scene->context;
  if (context && context->gameFlags[kFlagMoneyRecord] < next) context->gameFlags[kFlagMoneyRecord] = static_cast<int32_t>(next);
  if (amount > 0 && next >= 1000000) QueueUnlessHeld(context, 15);
  return static_cast<int32_t>(next);
}

void CountMonsterDefeat(GameContext* context) { CountCapped(context, 638, 21, 2000); }
void CountSpecialMonsterDefeat(GameContext* context) { CountCapped(context, 561, 22, 1000); }

void CountMonsterTypeDefeat(GameScene* scene, int32_t typeId) {
  if (!scene || typeId < 0x100000 || typeId > 0x1000FF) return;
  uint16_t& n = scene->monsterDefeats[typeId - 0x100000];
  if (n < 0xFFFF) ++n;
}

int64_t ExplorationBlockStart(int32_t mapNumber, int32_t layer, int32_t stride) {
  return (static_cast<int64_t>(mapNumber) + static_cast<int64_t>(layer) * stride) * 1024 + 256;
}

bool MinimapIsExplored(GameScene* scene, const Vec4& position, int32_t layer, const MinimapMap* map) {
  if (!scene) return false;
  if (MapStateFlag(scene, kFlagExploreOff)) return true;
  if (map && !HasMinimap(map)) return true;
  layer = LayerOf(scene, layer, map);
  int64_t start = 0;
  if (!HasGrid(map)) {
    OffsetPosition(scene, position, &scene->mapState.lastNoGrid[0], &scene->mapState.lastNoGrid[1]);
  } else {
    start = ExplorationBlockStart(map->mapNumber, layer, map->layerStride);
  }
  const Cell cell = CellOf(scene, position, map);
  const int32_t w = RowBytes(cell.across);
  if (cell.column < 0 || cell.column >= w || cell.row < 0 || cell.row >= cell.down) return false;
  for (int32_t j = -2; j <= 2; ++j) {
    const int32_t row = cell.row + j;
    if (row < 0 || row >= cell.down) continue;
    for (int32_t i = -2; i <= 2; ++i) {
      const int32_t column = cell.column + i;
      if (i * i + j * j >= 6 || column < 0 || column >= w) continue;
      if (TestBit(scene, start + static_cast<int64_t>(row) * w + column)) return true;
    }
  }
  return false;
}

int32_t RevealDisk(GameScene* scene, int32_t column, int32_t row, float across, float down, int64_t start,
                   float radius) {
  if (!scene) return 0;
  const float cells = radius * kMinimapCellScale;
  const int32_t k = cells >= 1000.0f ? 1000 : cells <= 0.0f ? 0 : static_cast<int32_t>(cells);
  const int64_t w = RowBytes(RoundAddHalfTrunc(across));
  const int64_t rows = RoundAddHalfTrunc(down);
  int32_t skipped = 0;
  for (int32_t r = -k; r <= k; ++r) {
    const int64_t y = static_cast<int64_t>(row) + r;
    if (y < 0 || y >= rows) continue;
    for (int32_t i = -k; i <= k; ++i) {
      const int64_t x = static_cast<int64_t>(column) + i;
      if (x < 0 || x >= w || r * r + i * i >= k * (k + 1)) continue;
      const int64_t bit = start + y * w + x;
      // The block start and the disk come from map numbers and event commands.
      if (bit < 0 || bit >= kExplorationBits) {
        if (skipped++ == 0) ErrorLog("RevealDisk: cell outside the exploration bits (bit %lld)\n", static_cast<long long>(bit));
        continue;
      }
      scene->save.exploration[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
  }
  return skipped;
}

void MinimapReveal(GameScene* scene, const Vec4& position, const MinimapMap* map, float radius) {
  if (!scene) return;
  float d = GetBalanceValue(kRowCrumbsDistance, 0);
  const float scale = scene->mapState.minimapScale;
  if (scale > 0.0f && scale < 1.0f) d *= scale;
  float ox, oy;
  OffsetPosition(scene, position, &ox, &oy);
  SceneSaveArea& save = scene->save;
  const int32_t index = save.breadcrumbIndex >= 0 && save.breadcrumbIndex < kSceneBreadcrumbs ? save.breadcrumbIndex : 0;
  const int32_t prev = index == 0 ? kSceneBreadcrumbs - 1 : index - 1;
  const float dx = ox - save.breadcrumbs[prev][0];
  const float dy = oy - save.breadcrumbs[prev][1];
  if (dx * dx + dy * dy > d * d) {
    save.breadcrumbs[index][0] = ox;
    save.breadcrumbs[index][1] = oy;
    save.breadcrumbLayers[index] = MapStateFlag(scene, kFlagLayer);
    save.breadcrumbIndex = (index + 1) % kSceneBreadcrumbs;
  }
  if (map && !HasMinimap(map)) return;
  const Cell cell = CellOf(scene, position, map);
  if (cell.column < 0 || cell.column >= cell.across || cell.row < 0 || cell.row >= cell.down) return;
  int64_t start = 0;
  if (HasGrid(map)) {
    start = ExplorationBlockStart(map->mapNumber, LayerOf(scene, -1, map), map->layerStride);
    MarkSealRegionChanged(map->mapNumber);
  }
  RevealDisk(scene, cell.column, cell.row, static_cast<float>(cell.across), static_cast<float>(cell.down), start,
             radius);
  if (map) RecountSealRegion(map->mapNumber);
}

int32_t RevealMinimapAt(GameScene* scene, int32_t column, int32_t row, int32_t mapNumber, int32_t layer,
                        float radius) {
  if (!scene) return 0;
  int32_t minX, minY, minZ, maxX, maxY, maxZ;
  GetMapRange(mapNumber, &minX, &minY, &minZ, &maxX, &maxY, &maxZ);
  const float originX = std::floor(static_cast<float>(minX) / 25.0f) * 25.0f;
  const float originY = std::floor(static_cast<float>(minY) / 25.0f) * 25.0f;
  const float width = std::floor((static_cast<float>(maxX) - originX) * 0.04f + 0.9999f) * 25.0f;
  const float height = std::floor((static_cast<float>(maxY) - originY) * 0.04f + 0.9999f) * 25.0f;
  MapListInfo list{};
  MapListLookup(mapNumber, &list);
  if (layer < 0 || layer >= list.floorCount) layer = 0;
  const int64_t start = ExplorationBlockStart(mapNumber, layer, list.floorStride);
  MarkSealRegionChanged(mapNumber);
  RevealDisk(scene, column, row, static_cast<float>(RoundAddHalfTrunc(width * kMinimapCellScale)),
             static_cast<float>(RoundAddHalfTrunc(height * kMinimapCellScale)), start, radius);
  RecountSealRegion(mapNumber);
  return IsSealRegionVisited(mapNumber) ? 1 : 0;
}

void MinimapExploredBounds(GameScene* scene, const MinimapMap* map, int32_t* xLow, int32_t* yLow, int32_t* xHigh,
                           int32_t* yHigh) {
  const float cx = scene ? scene->mapState.viewCentre[0] : 0.0f;
  const float cy = scene ? scene->mapState.viewCentre[1] : 0.0f;
  *xLow = static_cast<int32_t>(cx - 100.0f);
  *xHigh = static_cast<int32_t>(cx + 100.0f);
  *yLow = static_cast<int32_t>(cy - 100.0f);
  *yHigh = static_cast<int32_t>(cy + 100.0f);
  if (!scene || !map || map->layerCount <= 0 || !HasGrid(map)) return;
  const int32_t across = RoundAddHalfTrunc(map->width * kMinimapCellScale);
  const int32_t down = RoundAddHalfTrunc(map->height * kMinimapCellScale);
  const int32_t w = RowBytes(across);
  int32_t minC = INT32_MAX, maxC = -1, minR = INT32_MAX, maxR = -1;
  for (int32_t layer = 0; layer < map->layerCount; ++layer) {
    const int64_t start = ExplorationBlockStart(map->mapNumber, layer, map->layerStride);
    for (int32_t r = 0; r < down; ++r)
      for (int32_t c = 0; c < w; ++c) {
        if (!TestBit(scene, start + static_cast<int64_t>(r) * w + c)) continue;
        minC = std::min(minC, c);
        maxC = std::max(maxC, c);
        minR = std::min(minR, r);
        maxR = std::max(maxR, r);
      }
  }
  if (maxC < 0 || minC >= maxC) return;
  int32_t xl = static_cast<int32_t>(std::floor(minC * 6.25f + map->originX)) + 115;
  int32_t xh = static_cast<int32_t>(std::ceil(maxC * 6.25f + map->originX)) - 96;
  int32_t yl = static_cast<int32_t>(std::floor(map->height - (maxR + 1) * 6.25f + map->originY)) + 63;
  int32_t yh = static_cast<int32_t>(std::ceil(map->height - (minR + 1) * 6.25f + map->originY)) - 56;
  if (xl > xh) xl = xh = (xl + xh) / 2;
  if (yl > yh) yl = yh = (yl + yh) / 2;
  for (const SceneMapMarker& m : scene->save.markers) {
    if (m.kind < 1 || m.kind > 56 || m.mapNumber != map->mapNumber) continue;
    xl = std::min(xl, static_cast<int32_t>(std::floor(m.world[0])));
    xh = std::max(xh, static_cast<int32_t>(std::ceil(m.world[0])));
    yl = std::min(yl, static_cast<int32_t>(std::floor(m.world[1])));
    yh = std::max(yh, static_cast<int32_t>(std::ceil(m.world[1])));
  }
  *xLow = xl - 10;
  *yLow = yl - 10;
  *xHigh = xh + 10;
  *yHigh = yh + 10;
}
