// Map scatter groups: small objects placed over named surfaces of the map on a grid of blocks
// and cells, each probe point jittered by a hash of its position so a map always gets the same
// layout. The instances are kept by a group object of the field area's "GroupObj" pool.
#pragma once
#include <cstdint>

#include "field/group_objects.h"
#include "libmisc/maths.h"

struct FieldScene;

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
// The group values are, in order: kind, required item, attack mask, break effect, break sound,
// damage percent (float bits) and hittable; the instance flag turns each instance by its position
// hash and the instance values are its scale range (float bits).
CGroupObj* BuildMapScatterGroup(FieldScene* scene, const ScatterDef& def);
