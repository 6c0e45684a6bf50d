// The state that follows the player from map to map: money, the two monster-defeat counters,
// the minimap exploration bits with the breadcrumb trail, and the view range over the explored
// part of a map.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct GameContext;
struct GameScene;

constexpr int32_t kMoneyMax = 9999999;
constexpr int32_t kDefeatCountMax = 99999;
constexpr int64_t kExplorationBits = 1638400;
constexpr float kMinimapCellScale = 0.16f;  // cells of 6.25 world units

// What the exploration reads of a map record; the map code fills it from its own record.
struct MinimapMap {
  const char* areaKey;   // "" (or null): the map has no minimap
  int32_t mapNumber;     // -1 none; 0 no grid (the default 16 x 16 grid)
  int32_t layerStride;
  int32_t layerCount;
  float originX, originY;
  float width, height;   // world units
};

// The scene's own values of the exploration and the map view.
struct MapStateRecord {
  float lastNoGrid[2];   // the last position seen on a map without grid
  float minimapScale;    // below 1 shortens the breadcrumb distance; 0 reads as 1
  float viewCentre[2];   // the map view's default centre
  // The current map record's area value, for markers added without their own value.
  int32_t areaValue;
  uint8_t hasMapRecord;
};

// The leader's last two safe positions and the fall recovery's state.
struct SafePositions {
  Vec4 current;
  Vec4 previous;        // unset while x is below -50,000
  uint8_t falling;
  float fallTimer;      // frames of the scene's step
  float fadeLevel;      // 0..1, 0 no fade
  float recoveryTimer;  // safe positions are recorded only while below 120
};

// Both safe positions unset, no fall running.
void ResetSafePositions(SafePositions* safe);

// Money 0..9,999,999; flag 9901 keeps the highest; achievement 15 at 1,000,000.
int32_t AddMoney(GameScene* scene, int32_t amount);
// Flag 638 (and 561 for the special count) plus one, capped at 99,999, with achievements 21
// (2,000) and 22 (1,000). Safe from the character jobs.
void CountMonsterDefeat(GameContext* context);
void CountSpecialMonsterDefeat(GameContext* context);
// One more defeat of a monster type (0x100000-0x1000FF; others are not counted), at most 65,535.
void CountMonsterTypeDefeat(GameScene* scene, int32_t typeId);
// Queues an achievement unless it is unlocked, a post-load hold is set or it is queued already.
void QueueAchievementOnce(GameContext* context, int32_t id);

bool MinimapIsExplored(GameScene* scene, const Vec4& position, int32_t layer, const MinimapMap* map);
void MinimapReveal(GameScene* scene, const Vec4& position, const MinimapMap* map, float radius);
// Sets the bits of a disk of cells within the layer's window; bits outside the array are
// skipped (logged once per call). Returns the number of bits skipped.
int32_t RevealDisk(GameScene* scene, int32_t column, int32_t row, float across, float down, int64_t start,
                   float radius);
// A disk on any map's grid (sized by the map-range table); 1 when the map has explored regions.
int32_t RevealMinimapAt(GameScene* scene, int32_t column, int32_t row, int32_t mapNumber, int32_t layer,
                        float radius);
void MinimapExploredBounds(GameScene* scene, const MinimapMap* map, int32_t* xLow, int32_t* yLow, int32_t* xHigh,
                           int32_t* yHigh);
// The first bit of a map layer's exploration block.
int64_t ExplorationBlockStart(int32_t mapNumber, int32_t layer, int32_t stride);
