// The character record as far as the collision pool and its tests read it. The character
// manager proper grows this record; the fields here keep their meaning.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CNode;
struct CharAtariShape;

// One cell code of a character with its level; a level below 0 leaves the pair out.
struct CharCellCode {
  uint32_t code;
  int32_t level;
};

class CCharMgr {
 public:
  CCharMgr() = default;
  virtual ~CCharMgr() = default;
  CCharMgr(const CCharMgr&) = delete;
  CCharMgr& operator=(const CCharMgr&) = delete;

  // True when statusFlags has any of 0x801 or statusFlags2 has 0x10000.
  virtual bool IsPinned() const { return (statusFlags & 0x801u) != 0 || (statusFlags2 & 0x10000u) != 0; }
  virtual bool IsOutOfPlay() const { return outOfPlay != 0; }

  CNode* model = nullptr;             // root of the model tree, or none
  CCharMgr* master = nullptr;         // the main character of a hitbox part
  int32_t kind = 0;                   // 1 player, 2, 4, 8
  float upTime = 1.0f;                // time since the character came up; contacts need > 0
  float sizeFactor = 1.0f;
  uint32_t statusFlags = 0;
  uint32_t statusFlags2 = 0;
  uint32_t reactFlags = 0;            // 0x2000: the exclusive contact state
  int32_t outOfPlay = 0;
  CharCellCode cellCodes[3] = {{0, -1}, {0, -1}, {0, -1}};
  Vec4 moveVec = {0.0f, 0.0f, 0.0f, 0.0f};  // this step's movement
  // The character's own shapes in pool order (MemAlloc), made by CharAtariRebuild.
  CharAtariShape** ownShapes = nullptr;
  int32_t ownShapeCount = 0;
};
