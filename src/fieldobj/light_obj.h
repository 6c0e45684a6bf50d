// Light objects: placed lights and glowing models. Many stand in a map, so they run a
// light-weight update of their own: decide whether the camera can see the object, fade it in
// and out, and advance motions and lighting only while it is drawn.
#pragma once
#include <cstdint>

#include "chara/char_mgr.h"

constexpr int32_t kTypeLightObjFirst = 276;
constexpr int32_t kTypeLightObjLast = 277;

class CLightObj : public CCharMgr {
 public:
  // a and b are the base update's and unused; a nonzero force counts as visible.
  int32_t Update(int32_t a, int32_t b, int32_t force) override;
  int32_t Die() override;
  int32_t GetColorClass() override;
};

// What the visibility decision reads, apart from the object.
struct LightView {
  Vec4 lookAt;                 // the camera's look-at point
  const Matrix44* viewProj;    // null: the screen test fails
  uint32_t frameCounter;       // the game frame counter
};

// Whether the object at p (character number n, fade level f) can be seen this frame.
bool LightObjSees(const Vec4& p, int32_t n, float f, const LightView& view);
// The screen box of the placed-object view tests: |x|, |y| < 1.2 and -0.1 <= z <= 1.1 after
// the divide by w (when w > 0.001 and w != 1).
bool ObjOnScreen(const Vec4& p, const Matrix44* viewProj);
