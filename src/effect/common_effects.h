// The global list of common effect ids that game code spawns by place in the list (the swoon
// effect is its first entry).
#pragma once
#include <cstdint>

constexpr int32_t kCommonEffects = 16;

struct CommonEffectList {
  int32_t ids[kCommonEffects];
  int32_t count;
};

inline CommonEffectList& GetCommonEffectList() {
  static CommonEffectList list{};
  return list;
}
// The first id of the list, 0 when it is empty.
inline int32_t CommonEffectFirst() {
  const CommonEffectList& list = GetCommonEffectList();
  return list.count > 0 ? list.ids[0] : 0;
}
