// Mini areas: named polygons of a map on the ground plane with a height range, triangulated
// once when the map loads. They live in the game context's "CMiniArea" pool (256); the
// state-driven machine asks which of them hold the party leader.
#pragma once
#include <cstddef>
#include <cstdint>

#include "libmisc/maths.h"

constexpr int32_t kMiniAreaName = 64;  // 63 characters and the terminator

struct MiniAreaVertex {
  float x, y;
  int32_t index;         // its position in the array
  MiniAreaVertex* prev;  // only while triangulating
  MiniAreaVertex* next;
};

struct MiniAreaTriangle {
  int32_t corner[3];  // A, B, C
  float minX, minY, maxX, maxY;
  float edge[3][2];  // A - B, B - C, C - A
};

// Deleting an area frees its arrays and takes it out of the pool.
class CMiniArea {
 public:
  virtual ~CMiniArea();
  // Cleared blocks of the general heap; null when the heap has none.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  MiniAreaVertex* vertices = nullptr;
  int32_t vertexCapacity = 0;
  int32_t vertexCount = 0;
  MiniAreaTriangle* triangles = nullptr;
  int32_t triangleCapacity = 0;
  int32_t triangleCount = 0;
  char name[kMiniAreaName] = {};
  float minHeight = 0.0f, maxHeight = 0.0f;
  int32_t applyPreset = 0;  // entering applies the environment preset of the area's name
  float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
};

// A cleared area in the pool with its name (63 characters kept), height range and flag. Null,
// logged, when the allocation fails or the pool already holds 256 (the new area is deleted).
CMiniArea* AddMiniArea(const char* name, float minHeight, float maxHeight, bool applyPreset);
// Frees both arrays and allocates n cleared vertices (none for n <= 0); the count restarts at 0.
void SetMiniAreaVertexCapacity(CMiniArea* area, int32_t n);
// Appends a vertex; a full array grows by a tenth of its capacity, at least 16.
void AddMiniAreaVertex(CMiniArea* area, float x, float y);
// Ear-clips the polygon; the triangle count (0 below 3 vertices). Vertices run clockwise seen
// from above: the other order gives triangles that contain no point.
int32_t BuildMiniAreaMesh(CMiniArea* area);
// The ear clipping over the ring from start: at most max triangles, their count.
int32_t CreateMiniAreaMesh(MiniAreaVertex* start, MiniAreaTriangle* triangles, int32_t max);
// The pool's areas that contain the point (z its height), each once, at most max, in pool order.
int32_t CollectMiniAreasAt(const Vec4& point, CMiniArea** out, int32_t max);
// Removes the area from the pool under its lock and frees it; one not in the pool is left alone.
void RemoveMiniArea(CMiniArea* area);
// Every area of the pool, last to first (the scene teardown and the area change).
void DeleteAllMiniAreas();
// Every area freed and the pool released with its lock (context shutdown).
void ReleaseMiniAreaPool();
int32_t MiniAreaCount();
CMiniArea* MiniAreaAt(int32_t index);
