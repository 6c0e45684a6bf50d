#pragma once
// Segment, sphere and capsule tests against the collision data of model nodes. Points go in and
// results come out in world space; each node's world matrix is taken as rotation plus
// translation.
#include <cstdint>

#include "libmisc/maths.h"

class CNode;

// What a query reports about its hit; every query also works without one.
struct MeshHit {
  Vec4 normal;  // unit normal of the triangle hit
  Vec4 point;   // hit or contact point
  CNode* node;
  float distance;
};

// Node flags the queries read.
constexpr uint32_t kNodeCollidable = 0x4;
constexpr uint32_t kNodeCollRotated = 0x8000000;

// The first squared distance of a model-wide segment query.
constexpr float kMeshHitFar = 1e10f;

// The segment nearPoint -> farPoint against the shown collision meshes (collision flag set,
// neither hidden nor disabled) of model placed in the world by placement (model space to world;
// the tree's own world matrices are taken as model space). The contact nearest nearPoint goes
// to *hit in world space; false without one.
bool RayHitsInstance(const Matrix44& placement, CNode* model, const Vec4& nearPoint, const Vec4& farPoint,
                     Vec4* hit);
