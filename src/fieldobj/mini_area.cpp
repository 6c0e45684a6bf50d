#include "fieldobj/mini_area.h"

#include <cmath>
#include <cstring>
#include <new>

#include "fieldobj/state_driven.h"
#include "game/context_services.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"

namespace mini_area {
namespace {

TCMemMgr& MiniAreaPool() { return GamePool(kPoolMiniArea); }

// Takes the area out of the pool under its lock; false when it is not there.
bool Unlink(const void* area) {
  TCMemMgr& pool = MiniAreaPool();
  if (!area || !pool.items) return false;
  bool found = false;
  SemaWait(&pool.sema, 0, kSemaForever);
  for (int32_t i = 0; i < pool.count; ++i) {
    if (pool.items[i] != area) continue;
    std::memmove(&pool.items[i], &pool.items[i + 1], sizeof(void*) * static_cast<size_t>(pool.count - i - 1));
    pool.count -= 1;
    pool.items[pool.count] = nullptr;
    found = true;
    break;
  }
  SemaPost(&pool.sema);
  return found;
}

struct V2 {
  float x, y;
};

V2 Sub(const MiniAreaVertex* a, const MiniAreaVertex* b) { return {a->x - b->x, a->y - b->y}; }

V2 Normalised(V2 v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  if (length > 0.00001f) {
    v.x /= length;
    v.y /= length;
  }
  return v;
}

float Dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
float Cross(V2 u, V2 e) { return u.x * e.y - u.y * e.x; }

// Whether another vertex of the ring lies inside or on the triangle (p, v, q).
bool EarHoldsVertex(const MiniAreaVertex* p, const MiniAreaVertex* v, const MiniAreaVertex* q, V2 a, V2 b, V2 c,
                    float s) {
  for (const MiniAreaVertex* w = q->next; w && w != p; w = w->next)
    if (Cross(Sub(w, p), c) * s <= 0.0f && Cross(Sub(w, v), a) * s <= 0.0f && Cross(Sub(w, q), b) * s <= 0.0f)
      return true;
  return false;
}

bool TriangleContains(const CMiniArea* area, const MiniAreaTriangle& t, float x, float y) {
  if (x < t.minX || x > t.maxX || y < t.minY || y > t.maxY) return false;
  for (int32_t k = 0; k < 3; ++k) {
    const MiniAreaVertex& corner = area->vertices[t.corner[k]];
    if ((x - corner.x) * t.edge[k][1] - (y - corner.y) * t.edge[k][0] > 0.0f) return false;
  }
  return true;
}

bool AreaContains(const CMiniArea* area, const Vec4& point) {
  if (area->vertexCount <= 0 || area->triangleCount <= 0) return false;
  if (point.z < area->minHeight || point.z > area->maxHeight) return false;
  if (point.x < area->minX || point.x > area->maxX || point.y < area->minY || point.y > area->maxY) return false;
  for (int32_t i = 0; i < area->triangleCount; ++i)
    if (TriangleContains(area, area->triangles[i], point.x, point.y)) return true;
  return false;
}

}  // namespace
}  // namespace mini_area

CMiniArea::~CMiniArea() {
  MemFree(vertices);
  MemFree(triangles);
  vertices = nullptr;
  triangles = nullptr;
  // No event may name it once it is gone.
  if (StateDrivenSystem* system = GetStateDriven()) system->miniAreas.Forget(this);
}

void* CMiniArea::operator new(size_t size) noexcept { return MemCalloc(1, size); }

void CMiniArea::operator delete(void* block) noexcept {
  mini_area::Unlink(block);
  MemFree(block);
}

CMiniArea* AddMiniArea(const char* name, float minHeight, float maxHeight, bool applyPreset) {
  using namespace mini_area;
  CMiniArea* area = new CMiniArea;
  if (area) {
    if (name) std::strncpy(area->name, name, kMiniAreaName - 1);
    area->minHeight = minHeight;
    area->maxHeight = maxHeight;
    area->applyPreset = applyPreset ? 1 : 0;
  }
  // A refused area owns no arrays yet: the pool's plain free is its whole release.
  return static_cast<CMiniArea*>(TCMemMgr::Add(&MiniAreaPool(), area));
}

void SetMiniAreaVertexCapacity(CMiniArea* area, int32_t n) {
  if (!area) return;
  MemFree(area->vertices);
  MemFree(area->triangles);
  area->vertices = nullptr;
  area->triangles = nullptr;
  area->vertexCount = 0;
  area->triangleCount = 0;
  area->triangleCapacity = 0;
  area->vertexCapacity = n > 0 ? n : 0;
  if (area->vertexCapacity == 0) return;
  area->vertices = static_cast<MiniAreaVertex*>(MemCalloc(static_cast<size_t>(n), sizeof(MiniAreaVertex)));
  if (!area->vertices) {
    ErrorLog("CMiniArea : mem tarin (%d vertices)\n", n);
    area->vertexCapacity = 0;
  }
}

void AddMiniAreaVertex(CMiniArea* area, float x, float y) {
  if (!area) return;
  if (area->vertexCount >= area->vertexCapacity) {
    const int32_t grow = area->vertexCapacity / 10 > 16 ? area->vertexCapacity / 10 : 16;
    const int32_t capacity = area->vertexCapacity + grow;
    auto* grown = static_cast<MiniAreaVertex*>(MemCalloc(static_cast<size_t>(capacity), sizeof(MiniAreaVertex)));
    if (!grown) {
      ErrorLog("CMiniArea : mem tarin (%d vertices)\n", capacity);
      return;
    }
    if (area->vertexCount > 0)
      std::memcpy(grown, area->vertices, sizeof(MiniAreaVertex) * static_cast<size_t>(area->vertexCount));
    MemFree(area->vertices);
    area->vertices = grown;
    area->vertexCapacity = capacity;
  }
  MiniAreaVertex& v = area->vertices[area->vertexCount];
  v = MiniAreaVertex{x, y, area->vertexCount, nullptr, nullptr};
  area->vertexCount += 1;
}

int32_t CreateMiniAreaMesh(MiniAreaVertex* start, MiniAreaTriangle* triangles, int32_t max) {
  using namespace mini_area;
  if (!start || !start->next || start->next == start) return 0;
  float s = 1.0f;  // the turn sense the ears must have
  int32_t written = 0;
  MiniAreaVertex* current = start;
  for (;;) {
    MiniAreaVertex* best = nullptr;
    float bestScore = -10.0f;
    MiniAreaVertex* const first = current;
    MiniAreaVertex* v = current;
    do {
      if (v->next == v->prev) break;  // two vertices left
      MiniAreaVertex* p = v->prev;
      MiniAreaVertex* q = v->next;
      const V2 a = Normalised(Sub(p, v));
      const V2 b = Normalised(Sub(v, q));
      if (Cross(a, b) * s >= 0.0f) {
        v = v->next;
        continue;
      }
      const V2 c = Normalised(Sub(q, p));
      // 1.5 for an equilateral ear, lower for thinner ones.
      const float score = -Dot(a, b) - Dot(b, c) - Dot(a, c);
      if (score <= bestScore || EarHoldsVertex(p, v, q, a, b, c, s)) {
        v = v->next;
        continue;
      }
      best = v;
      bestScore = score;
      v = v->next;
      if (score > 1.4f) break;
    } while (v != first);
    if (!best) {
      s -= 2.0f;
      if (s < -1.0f) break;
      current = v;
      continue;
    }
    MiniAreaVertex* p = best->prev;
    MiniAreaVertex* q = best->next;
    if (written < max) {
      MiniAreaTriangle& t = triangles[written++];
      t.corner[0] = p->index;
      t.corner[1] = best->index;
      t.corner[2] = q->index;
    } else {
      ErrorLog("CMiniArea::CreateMesh : Mesh oosugi.\n");
    }
    p->next = q;
    q->prev = p;
    current = q;
  }
  if (written < max) ErrorLog("CMiniArea::CreateMesh : Mesh sukunai.\n");
  return written;
}

int32_t BuildMiniAreaMesh(CMiniArea* area) {
  if (!area) return 0;
  MemFree(area->triangles);
  area->triangles = nullptr;
  area->triangleCapacity = 0;
  area->triangleCount = 0;
  const int32_t n = area->vertexCount;
  if (n < 3 || !area->vertices) return 0;
  area->triangles = static_cast<MiniAreaTriangle*>(MemCalloc(static_cast<size_t>(n - 2), sizeof(MiniAreaTriangle)));
  if (!area->triangles) {
    ErrorLog("CMiniArea : mem tarin (%d triangles)\n", n - 2);
    return 0;
  }
  area->triangleCapacity = n - 2;
  MiniAreaVertex* v = area->vertices;
  MiniAreaVertex* start = &v[0];
  for (int32_t i = 0; i < n; ++i) {
    v[i].index = i;
    v[i].prev = &v[(i + n - 1) % n];
    v[i].next = &v[(i + 1) % n];
    if (v[i].x < start->x) start = &v[i];
  }
  area->triangleCount = CreateMiniAreaMesh(start, area->triangles, area->triangleCapacity);
  for (int32_t i = 0; i < n; ++i) v[i].prev = v[i].next = nullptr;
  area->minX = area->minY = 999999.0f;
  area->maxX = area->maxY = -999999.0f;
  for (int32_t i = 0; i < area->triangleCount; ++i) {
    MiniAreaTriangle& t = area->triangles[i];
    const MiniAreaVertex* c[3] = {&v[t.corner[0]], &v[t.corner[1]], &v[t.corner[2]]};
    t.minX = t.maxX = c[0]->x;
    t.minY = t.maxY = c[0]->y;
    for (int32_t k = 0; k < 3; ++k) {
      const MiniAreaVertex* to = c[(k + 1) % 3];
      t.edge[k][0] = c[k]->x - to->x;
      t.edge[k][1] = c[k]->y - to->y;
      t.minX = std::fmin(t.minX, c[k]->x);
      t.maxX = std::fmax(t.maxX, c[k]->x);
      t.minY = std::fmin(t.minY, c[k]->y);
      t.maxY = std::fmax(t.maxY, c[k]->y);
    }
    area->minX = std::fmin(area->minX, t.minX);
    area->minY = std::fmin(area->minY, t.minY);
    area->maxX = std::fmax(area->maxX, t.maxX);
    area->maxY = std::fmax(area->maxY, t.maxY);
  }
  return area->triangleCount;
}

int32_t CollectMiniAreasAt(const Vec4& point, CMiniArea** out, int32_t max) {
  using namespace mini_area;
  if (!out || max <= 0) return 0;
  // The scene update is the only caller, and areas change only between its frames.
  const TCMemMgr& pool = MiniAreaPool();
  int32_t found = 0;
  for (int32_t i = 0; i < pool.count; ++i) {
    auto* area = static_cast<CMiniArea*>(pool.items[i]);
    if (!area || !AreaContains(area, point)) continue;
    out[found++] = area;
    if (found >= max) break;
  }
  return found;
}

void RemoveMiniArea(CMiniArea* area) {
  if (mini_area::Unlink(area)) delete area;
}

void DeleteAllMiniAreas() {
  TCMemMgr& pool = mini_area::MiniAreaPool();
  while (pool.items && pool.count > 0) RemoveMiniArea(static_cast<CMiniArea*>(pool.items[pool.count - 1]));
}

void ReleaseMiniAreaPool() {
  TCMemMgr& pool = mini_area::MiniAreaPool();
  if (pool.items)
    for (int32_t i = pool.count - 1; i >= 0; --i) {
      auto* area = static_cast<CMiniArea*>(pool.items[i]);
      pool.items[i] = nullptr;
      pool.count = i;
      delete area;
    }
  pool.count = 0;
  if (StateDrivenSystem* system = GetStateDriven()) system->miniAreas.Reset();
  TCMemMgr::Release(&pool);
}

int32_t MiniAreaCount() { return mini_area::MiniAreaPool().count; }

CMiniArea* MiniAreaAt(int32_t index) {
  const TCMemMgr& pool = mini_area::MiniAreaPool();
  return pool.items && index >= 0 && index < pool.count ? static_cast<CMiniArea*>(pool.items[index]) : nullptr;
}
