// CS_ fade areas: while the leader stands inside a "CS_" collision volume of the map, the map
// nodes named after it fade out (node animation "CS_fadest"), and fade back ("CS_fadeed") when
// the leader leaves. Up to four areas at once.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CNode;
struct FieldScene;

constexpr int32_t kCsFadeSlots = 4;
constexpr int32_t kCsFadeHitMax = 32;
constexpr uint32_t kCsFadeAttr = 0x2000;

struct CsFadeSlots {
  char names[kCsFadeSlots][64];     // empty: free
  char patterns[kCsFadeSlots][64];  // '@' and the faded name
  int32_t drawValue;                // faded nodes point their draw value here
};

// The scene start (draw value 1) and the area change (0).
void ClearCsFadeSlots(CsFadeSlots* slots, int32_t drawValue);
void CutSceneCollision(CsFadeSlots* slots, FieldScene* scene, const Vec4& leader);
// The first of the map's collision meshes of the attribute mask, still collidable, that the
// segment from..to crosses; null for none.
CNode* CsFadeSegmentTest(FieldScene* scene, const Vec4* from, const Vec4* to, uint32_t mask);
// The faded name of a CS_ node: after every leading group of two upper-case letters and '_'.
const char* CsFadedName(const char* nodeName);
