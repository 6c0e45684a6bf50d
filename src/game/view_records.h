// The views the frame drawing fills and the game context keeps: the game's five views the mesh
// cull tests, and the camera's draw views a pass culls and draws against.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

constexpr int32_t kGameViews = 5;

// One of the game's views, filled by the frame drawing.
struct GameViewRecord {
  Vec4 eye{};
  Vec4 forward{};
  Vec4 planes[4]{};
  Matrix44 view = IdentityMatrix;
  float nearZ = 0.0f, farZ = 0.0f;
  int32_t kind = 0;
};

// One view a draw pass culls and draws against.
struct DrawViewRecord {
  Vec4 eye, target, direction;
  Matrix44 view;
  Vec4 planes[6];  // near, far, right, left, top, bottom (world-space normals)
  float nearZ, farZ, spare;
};
