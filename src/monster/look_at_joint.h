// A chain of look-at joints: each joint drives one model node with a local rotation on top of
// its animation; a wanted tilt and turn are shared among the joints by weight, each share is
// clamped to the joint's limits and eased, and the chain blends in and out as a whole.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CNode;

// Which way a joint's next link points. The bosses of families Y, Z and C link each joint to its
// neighbour toward the root and hand the head joint to the chain operations; family M links
// toward the head and hands the root joint.
enum class LookAtLink : uint8_t { kTowardRoot = 0, kTowardHead = 1 };

struct LookAtJoint {
  CNode* node = nullptr;
  Matrix44 matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};  // rows; last row translation
  float tilt = 0.0f;  // about the node's x axis
  float turn = 0.0f;  // about the node's z axis
  float axisAngle[4] = {0.0f, 0.0f, 1.0f, 0.0f};  // eased axis (x, y, z) and angle
  float tiltMin = -3.1415927f, tiltMax = 3.1415927f;
  float turnMin = -3.1415927f, turnMax = 3.1415927f;
  float weight = 1.0f;  // share weight
  uint8_t active = 0;
  uint8_t axisAngleMode = 1;  // 0: the matrix is built straight from tilt and turn
  LookAtLink link = LookAtLink::kTowardRoot;
  float blend = 0.0f;  // 0..1
  LookAtJoint* next = nullptr;
};

// Longest chain the operations walk; longer (or looping) links are cut there.
inline constexpr int32_t kLookAtChainMax = 16;

// Clears tilt, turn and the eased axis and angle; returns the joint.
LookAtJoint* ResetLookAtJoint(LookAtJoint* joint);
// The chain's joints from the root to the head, whatever the link direction; the count.
int32_t CollectLookAtChain(LookAtJoint* joint, LookAtJoint** out, int32_t capacity);
// The root's node (the last joint along toward-root links, the joint itself along toward-head
// links); null for a null joint.
CNode* LookAtChainRoot(LookAtJoint* joint);
// The head's node (the end of a toward-head chain, the joint itself along toward-root links).
CNode* LookAtChainHead(LookAtJoint* joint);
// Sets the active byte of every joint of the chain.
void SetLookAtChainActive(LookAtJoint* joint, uint8_t active);
// Shares the wanted angles (tilt at [0], turn at [2]) out over the chain, root first; the
// angles are left holding what the chain could not take. Returns the weight sum left below.
float DistributeLookAtAngles(LookAtJoint* joint, float* angles, float rate, float weightSum, float tiltMin,
                             float tiltMax, float turnMin, float turnMax);
// Blends, rebuilds each joint's matrix (in the parent frame given by the quaternion q) and
// attaches it to its node.
void ApplyLookAtJoint(LookAtJoint* joint, float blendRate, const Vec4* q, float axisEase);
// Attaches (node override matrix and flag set) or detaches every joint's matrix.
void MarkLookAtChain(LookAtJoint* joint, bool attach);
