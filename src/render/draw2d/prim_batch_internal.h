// The GPU form of the 2D vertices as the batches write them into the vertex staging area.
#pragma once
#include <cstdint>

// What the staging area receives.
struct GpuColorVertex {
  uint8_t r, g, b, a;
  float x, y, z;
};
struct GpuTexVertex {
  float u, v;
  uint8_t r, g, b, a;
  float x, y, z;
};
static_assert(sizeof(GpuColorVertex) == 16);
static_assert(sizeof(GpuTexVertex) == 24);
