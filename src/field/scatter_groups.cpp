// Built with contraction off: the hashes take the bits of single-precision sums, so every
// intermediate must be rounded as written for a layout to match across machines.
#include "field/scatter_groups.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "field/field_area.h"
#include "field/field_map.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "model/mesh_hit.h"
#include "model/node.h"

namespace {

constexpr int32_t kMaxTargets = 256;
constexpr float kMaxCellsPerBlock = 1.0e6f;

uint32_t ScatterGroupsBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

float FromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

CNode* ScatterGroupsMatch(CNode* scope, const char* name, int32_t n) {
  int32_t counter = n;
  return name[0] == '@' ? scope->FindNodePrefix(name + 1, &counter) : scope->FindNode(name, &counter);
}

struct Probe {
  CNode* const* targets;
  int32_t count;
};

// The hit of the vertical segment nearest its start `from`.
bool ProbeAt(const Probe& p, const Vec4& from, const Vec4& to, MeshHit* best) {
  const FieldHooks& hooks = GetFieldArea().hooks;
  bool any = false;
  float bestSq = kMeshHitFar;
  for (int32_t i = 0; i < p.count; ++i) {
    int32_t done = 0;
    MeshHit hit{};
    const float before = bestSq;
    const int32_t r = hooks.hitCheckMesh
                          ? hooks.hitCheckMesh(p.targets[i], &done, &bestSq, kNodeCollidable, &from, &to, &hit, 0, 0, 0)
                          : CNode::HitCheckMesh(p.targets[i], &done, &bestSq, kNodeCollidable, &from, &to, &hit, 0, 0, 0);
    if (r && bestSq <= before) {
      *best = hit;
      any = true;
    }
  }
  return any;
}

struct Grid {
  float cellWidth, cellHeight;
  int32_t stagger;  // 0 none, 1 half a cell in x on odd rows, 2 half a cell in y on odd columns
};

// Calls f(x, y) for each cell corner of the block, with the stagger offsets.
template <typename F>
void WalkCells(const Grid& g, float x0, float y0, float x1, float y1, F&& f) {
  if (!(g.cellWidth > 0.0f) || !(g.cellHeight > 0.0f)) return;
  // A cell size too small for the block (or for float steps) would never finish.
  if ((x1 - x0) / g.cellWidth * ((y1 - y0) / g.cellHeight) > kMaxCellsPerBlock) return;
  int32_t col = 0;
  for (float x = x0; x < x1 && x + g.cellWidth > x; x += g.cellWidth, ++col) {
    int32_t row = 0;
    for (float y = y0; y < y1 && y + g.cellHeight > y; y += g.cellHeight, ++row) {
      float px = x, py = y;
      if (g.stagger == 1 && (row & 1)) px += g.cellWidth * 0.5f;
      if (g.stagger == 2 && (col & 1)) py += g.cellHeight * 0.5f;
      f(px, py);
    }
  }
}

float Trunc2(float v) { return std::trunc(v * 100.0f) / 100.0f; }

bool RotationFor(const Vec4& n, Matrix44* out) {
  if (std::fabs(n.x) + std::fabs(n.y) < 0.001f) return false;
  Vec4 axis{-n.x, n.y, 0.0f, 0.0f};
  Vec3Normalize(&axis);
  Vec4 q;
  QuatFromAxisAngle(&q, &axis, std::acos(std::clamp(n.z, -1.0f, 1.0f)));
  QuatNormalize(&q);
  QuatToMatrix(out, &q);
  return true;
}

}  // namespace

float ScatterHash(float v) { return FromBits(((ScatterGroupsBits(v) * 0x1c64e6du + 0x12345u) >> 4) | 0x3f800000u); }

int32_t ScatterVariant(const Vec4& hit) {
  const float sum = hit.x + hit.y + hit.z;
  const uint32_t h = ((0x12345u - ScatterGroupsBits(sum) * 0x3e39b193u) >> 3) & 0xfffffffu;
  return static_cast<int32_t>(((h % 1000u) >> 5) % 3u);
}

CGroupObj* BuildMapScatterGroup(FieldScene* scene, const ScatterDef& def) {
  if (!scene || !scene->map.mainModel || !def.target || !def.target[0]) return nullptr;
  CNode* scope = scene->map.mainModel;
  for (const char* name : scene->scopeNames) {
    if (!name || !name[0]) continue;
    int32_t counter = 0;
    if (CNode* found = scope->FindNode(name, &counter)) scope = found;
  }
  CNode* targets[kMaxTargets];
  int32_t count = 0;
  Vec4 lo{1e30f, 1e30f, 1e30f, 0}, hi{-1e30f, -1e30f, -1e30f, 0};
  for (int32_t n = 0; count < kMaxTargets; ++n) {
    CNode* t = ScatterGroupsMatch(scope, def.target, n);
    if (!t) break;
    t->BuildNodeList();
    UpdateNodeTree(t);
    const float* w = &t->m_worldmatrix.m[12];
    lo = Vec4{std::min(lo.x, w[0] + t->m_bboxmin.x), std::min(lo.y, w[1] + t->m_bboxmin.y),
              std::min(lo.z, w[2] + t->m_bboxmin.z), 0};
    hi = Vec4{std::max(hi.x, w[0] + t->m_bboxmax.x), std::max(hi.y, w[1] + t->m_bboxmax.y),
              std::max(hi.z, w[2] + t->m_bboxmax.z), 0};
    targets[count++] = t;
  }
  if (count == 0 || !(def.blockWidth > 0.0f) || !(def.blockHeight > 0.0f)) return nullptr;
  const float columnsF = std::ceil((hi.x - lo.x) / def.blockWidth);
  const float rowsF = std::ceil((hi.y - lo.y) / def.blockHeight);
  // A hostile cell or block size must not ask for an absurd grid.
  if (!(columnsF >= 1.0f && rowsF >= 1.0f) || columnsF * rowsF > 1.0e6f) return nullptr;
  const auto columns = static_cast<int32_t>(columnsF), rows = static_cast<int32_t>(rowsF);
  const int32_t layout = std::clamp(def.layout, 0, 5);
  const Grid grid{def.cellWidth, def.cellHeight, layout >= 3 ? layout - 3 : layout};
  const Probe probe{targets, count};

  auto* hits = static_cast<int32_t*>(MemCalloc(static_cast<size_t>(columns) * static_cast<size_t>(rows), sizeof(int32_t)));
  if (!hits) return nullptr;
  CGroupObj* group = CreateGroupObj(scene->context);
  if (!group) {
    MemFree(hits);
    return nullptr;
  }
  auto blockOrigin = [&](int32_t i, int32_t j, float* x0, float* y0) {
    *x0 = Trunc2(lo.x + static_cast<float>(i) * def.blockWidth);
    *y0 = Trunc2(lo.y + static_cast<float>(j) * def.blockHeight);
  };
  int32_t nonEmpty = 0;
  for (int32_t i = 0; i < columns; ++i)
    for (int32_t j = 0; j < rows; ++j) {
      float x0, y0;
      blockOrigin(i, j, &x0, &y0);
      int32_t& n = hits[i * rows + j];
      WalkCells(grid, x0, y0, x0 + def.blockWidth, y0 + def.blockHeight, [&](float x, float y) {
        MeshHit h{};
        if (ProbeAt(probe, Vec4{x, y, 5000.0f, 1.0f}, Vec4{x, y, -5000.0f, 1.0f}, &h)) ++n;
      });
      if (n > 0) ++nonEmpty;
    }
  GroupObjSetup setup{};
  for (int32_t v = 0; v < kGroupModels; ++v) SafeFormat(setup.models[v], sizeof setup.models[v], "%s", def.names[v] ? def.names[v] : "");
  setup.cellWidthX = def.cellWidth;
  setup.cellWidthY = def.cellHeight;
  setup.kind = static_cast<int16_t>(def.groupValues[0]);
  setup.requiredItem = static_cast<int16_t>(def.groupValues[1]);
  setup.attackMask = def.groupValues[2];
  setup.breakEffect = static_cast<int32_t>(def.groupValues[3]);
  setup.breakSound = static_cast<int16_t>(def.groupValues[4]);
  setup.hitEffect = -1;
  setup.hitSound = -1;
  setup.damagePercent = FromBits(def.groupValues[5]);
  setup.hittable = static_cast<int16_t>(def.groupValues[6]);
  setup.cellCount = nonEmpty;
  group->Setup(setup, 0);
  const float scaleMin = FromBits(def.instanceValues[0]), scaleMax = FromBits(def.instanceValues[1]);

  const float margin = def.jitter / 2.0f + 0.5f;
  int32_t number = 0;
  for (int32_t i = 0; i < columns; ++i)
    for (int32_t j = 0; j < rows; ++j) {
      if (hits[i * rows + j] == 0) continue;
      float x0, y0;
      blockOrigin(i, j, &x0, &y0);
      const float x1 = x0 + def.blockWidth, y1 = y0 + def.blockHeight;
      // One hit cuts; the probe count of the block sizes its instance array.
      group->AddCell(number, Vec4{x0 - margin * def.cellWidth, y0 - margin * def.cellHeight, lo.z - 1.0f, 0},
                     Vec4{x1 + margin * def.cellWidth, y1 + margin * def.cellHeight, hi.z + 1.0f, 0},
                     hits[i * rows + j], 0, 0, 0, -1, 0, -1, 0, 1);
      int32_t instance = 0;
      WalkCells(grid, x0, y0, x1, y1, [&](float x, float y) {
        const float half = def.jitter / 2.0f;
        const float h1 = ScatterHash(x + y);
        x += (h1 - 1.0f) * def.cellWidth * def.jitter - half * def.cellWidth;
        const float h2 = ScatterHash(x - y);
        y += (h2 - 1.0f) * def.cellHeight * def.jitter - half * def.cellHeight;
        MeshHit h{};
        if (!ProbeAt(probe, Vec4{x, y, -5000.0f, 1.0f}, Vec4{x, y, 5000.0f, 1.0f}, &h)) return;
        Matrix44 rotation;
        const bool rotated = RotationFor(h.normal, &rotation);
        group->PlaceInstance(number, instance++, h.point, ScatterVariant(h.point), def.instanceFlag != 0, scaleMin,
                             scaleMax, rotated ? &rotation : nullptr);
      });
      ++number;
    }
  MemFree(hits);
  return group;
}

