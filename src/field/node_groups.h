// Distance-switched node groups: one of three node sets of a map model shown by the camera's
// distance from a point (near, middle, far). Kept in the "CLoDNode" pool of the field area.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CNode;

constexpr int32_t kLoDNodePool = 128;

struct CLoDNode {
  Vec4 position;
  CNode** nodes[3];  // parts of one allocation, in level order
  int32_t count[3];
  float nearSq;
  float farSq;  // -1: no far level
  int32_t level;
};

// A name beginning with '@' matches by prefix. False on a null model, no match for any name, or
// a full pool (logged).
bool CreateLoDNode(CNode* model, const char* name0, const char* name1, const char* name2, const Vec4& position,
                   float nearDist, float farDist);
// drawDistance: the DrawDistance setting; the squared distance is divided by it.
void UpdateLoDNodes(const Vec4& eye, float drawDistance);
void RemoveLoDNode(CLoDNode* group);
void RemoveAllLoDNodes();
int32_t LoDNodeCount();
CLoDNode* LoDNodeAtIndex(int32_t index);
