// Map scatter groups: small objects placed over named surfaces of the map on a grid of blocks
// and cells, each probe point jittered by a hash of its position so a map always gets the same
// layout. The instances are kept by a group object of the field area's "GroupObj" pool.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct FieldScene;

constexpr int32_t kGroupObjPool = 256;

struct GroupInstance {
  int32_t index;
  Vec4 position;
  int32_t variant;
  uint8_t flag;
  uint8_t rotated;
  uint32_t values[2];
  Matrix44 rotation;
};

struct GroupCell {
  int32_t block;
  Vec4 boxMin, boxMax;
  int32_t hitCount;
  GroupInstance* instances;
  int32_t instanceCount, instanceCap;
};

// The least group object: what the scatter builder hands over, kept for the draw side.
class CGroupObj {
 public:
  void Setup(const uint32_t values[7], int32_t blocks, const char* const names[3], float cellWidth, float cellHeight,
             bool staggered);
  // False when the cell array cannot grow.
  bool AddCell(int32_t block, const Vec4& boxMin, const Vec4& boxMax, int32_t hitCount);
  bool PlaceInstance(int32_t block, int32_t index, const Vec4& position, int32_t variant, bool flag,
                     const uint32_t values[2], const Matrix44* rotation);
  // Eight zeroed cells at first, then the array doubles.
  bool GrowCells();
  void Release();
  GroupCell* FindCell(int32_t block);

  uint32_t values_[7];
  int32_t blockCount_;
  char names_[3][260];
  float cellWidth_, cellHeight_;
  uint8_t staggered_;
  GroupCell* cells_;
  int32_t cellCount_, cellCap_;
};

struct ScatterDef {
  const char* target;  // '@' prefix: prefix search
  const char* names[3];
  float cellWidth, cellHeight;
  int32_t layout;  // 0 .. 5; 3 .. 5 staggered
  float blockWidth, blockHeight;
  uint32_t groupValues[7];
  float jitter;  // in cells; 0 = regular grid
  int32_t instanceFlag;
  uint32_t instanceValues[2];
};

// The jitter hash of a coordinate pair: a float in [1, 2) from the bits of v.
float ScatterHash(float v);
// The variant 0 .. 2 of a hit point.
int32_t ScatterVariant(const Vec4& hit);
// Null without a map, targets or blocks (no group is created then).
CGroupObj* BuildMapScatterGroup(FieldScene* scene, const ScatterDef& def);
int32_t GroupObjectCount();
CGroupObj* GroupObjectAtIndex(int32_t index);
// Releases every group object of the pool.
void ReleaseGroupObjects();
