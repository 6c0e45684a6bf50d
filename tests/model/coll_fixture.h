// Collision data built in memory for the mesh hit tests and their benchmark: the same
// triangles as a tree (median split) or as a one-part triangle list. Plain C++, no test framework.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "libmisc/maths.h"
#include "model/collision.h"
#include "model/mesh_hit.h"
#include "model/node.h"

namespace collfix {

struct Corners {
  Vec4 c0, c1, c2;
};

inline Vec4 P(float x, float y, float z) { return {x, y, z, 0.0f}; }

// The stored plane: n = (c0 - c1) x (c2 - c1), d = -(n . c1).
inline void Plane(const Corners& t, float* n, float* d) {
  const Vec4 u{t.c0.x - t.c1.x, t.c0.y - t.c1.y, t.c0.z - t.c1.z, 0};
  const Vec4 v{t.c2.x - t.c1.x, t.c2.y - t.c1.y, t.c2.z - t.c1.z, 0};
  n[0] = u.y * v.z - u.z * v.y;
  n[1] = u.z * v.x - u.x * v.z;
  n[2] = u.x * v.y - u.y * v.x;
  *d = -(n[0] * t.c1.x + n[1] * t.c1.y + n[2] * t.c1.z);
}

inline VPITreeTri TreeTri(const Corners& t) {
  VPITreeTri r{};
  Plane(t, r.normal, &r.d);
  const Vec4* c[3] = {&t.c0, &t.c1, &t.c2};
  float* dst[3] = {r.c0, r.c1, r.c2};
  for (int k = 0; k < 3; ++k) {
    dst[k][0] = c[k]->x;
    dst[k][1] = c[k]->y;
    dst[k][2] = c[k]->z;
  }
  for (int axis = 0; axis < 3; ++axis) {
    r.boxmin[axis] = std::min({r.c0[axis], r.c1[axis], r.c2[axis]});
    r.boxmax[axis] = std::max({r.c0[axis], r.c1[axis], r.c2[axis]});
  }
  return r;
}

// Arrays owned here; tree points into them (nodes may be edited to make a bad tree, then Bind).
struct OwnedTree {
  std::vector<VPITreeTri> tris;
  std::vector<VPITreeNode> nodes;
  std::vector<uint16_t> indices;
  VPITree tree{};

  void Bind() {
    tree.nodeCount = static_cast<int32_t>(nodes.size());
    tree.triangleCount = static_cast<int32_t>(tris.size());
    tree.triangles = tris.data();
    tree.nodes = nodes.data();
    tree.indices = indices.data();
    tree.indexCount = static_cast<int32_t>(indices.size());
  }
};

inline void Grow(VPITreeNode* n, const VPITreeTri& t) {
  for (int axis = 0; axis < 3; ++axis) {
    n->boxmin[axis] = std::min(n->boxmin[axis], t.boxmin[axis]);
    n->boxmax[axis] = std::max(n->boxmax[axis], t.boxmax[axis]);
  }
}

// Builds the node for order[lo, hi) at index `at` and its subtree; leaves hold at most leafSize.
inline void Split(OwnedTree* t, std::vector<uint16_t>& order, size_t lo, size_t hi, size_t at, size_t leafSize) {
  VPITreeNode node{};
  for (int axis = 0; axis < 3; ++axis) {
    node.boxmin[axis] = 1e30f;
    node.boxmax[axis] = -1e30f;
  }
  for (size_t k = lo; k < hi; ++k) Grow(&node, t->tris[order[k]]);
  if (hi - lo <= leafSize) {
    node.count = static_cast<int16_t>(hi - lo);
    node.first = static_cast<uint16_t>(t->indices.size());
    for (size_t k = lo; k < hi; ++k) t->indices.push_back(order[k]);
    t->nodes[at] = node;
    return;
  }
  int axis = 0;
  for (int a = 1; a < 3; ++a)
    if (node.boxmax[a] - node.boxmin[a] > node.boxmax[axis] - node.boxmin[axis]) axis = a;
  const size_t mid = (lo + hi) / 2;
  auto centre = [&](uint16_t i) { return t->tris[i].boxmin[axis] + t->tris[i].boxmax[axis]; };
  std::nth_element(order.begin() + static_cast<std::ptrdiff_t>(lo), order.begin() + static_cast<std::ptrdiff_t>(mid),
                   order.begin() + static_cast<std::ptrdiff_t>(hi),
                   [&](uint16_t x, uint16_t y) { return centre(x) < centre(y); });
  const size_t left = t->nodes.size();
  t->nodes.resize(left + 2);
  node.child[0] = static_cast<uint16_t>(left);
  node.child[1] = static_cast<uint16_t>(left + 1);
  t->nodes[at] = node;
  Split(t, order, lo, mid, left, leafSize);
  Split(t, order, mid, hi, left + 1, leafSize);
}

inline void BuildTree(OwnedTree* t, const std::vector<Corners>& corners, size_t leafSize = 4) {
  t->tris.clear();
  t->nodes.assign(1, VPITreeNode{});
  t->indices.clear();
  for (const Corners& c : corners) t->tris.push_back(TreeTri(c));
  std::vector<uint16_t> order(corners.size());
  std::iota(order.begin(), order.end(), uint16_t{0});
  Split(t, order, 0, order.size(), 0, leafSize);
  t->Bind();
}

// One part holding every triangle, boxes rounded outwards to whole units.
struct OwnedList {
  std::vector<CollPartTri> tris;
  CollPart part{};
};

inline void BuildList(OwnedList* l, const std::vector<Corners>& corners) {
  l->tris.clear();
  Vec4 lo{1e30f, 1e30f, 1e30f, 0}, hi{-1e30f, -1e30f, -1e30f, 0};
  for (const Corners& c : corners) {
    CollPartTri t{};
    t.c0 = c.c0;
    t.c1 = c.c1;
    t.c2 = c.c2;
    Plane(c, t.plane, &t.plane[3]);
    const VPITreeTri box = TreeTri(c);
    for (int axis = 0; axis < 3; ++axis) {
      t.boxmin[axis] = static_cast<int16_t>(std::floor(box.boxmin[axis]) - 1);
      t.boxmax[axis] = static_cast<int16_t>(std::ceil(box.boxmax[axis]) + 1);
    }
    lo = {std::min(lo.x, box.boxmin[0]), std::min(lo.y, box.boxmin[1]), std::min(lo.z, box.boxmin[2]), 0};
    hi = {std::max(hi.x, box.boxmax[0]), std::max(hi.y, box.boxmax[1]), std::max(hi.z, box.boxmax[2]), 0};
    l->tris.push_back(t);
  }
  l->part.triangleCount = static_cast<int32_t>(l->tris.size());
  l->part.triangles = l->tris.data();
  l->part.boxmin = lo;
  l->part.boxmax = hi;
}

// A collidable node at `translation` with identity rotation and a node box around corners.
inline void PlaceNode(CNode* node, const std::vector<Corners>& corners, Vec4 translation = P(0, 0, 0)) {
  node->Init();
  MatrixIdentity(&node->m_worldmatrix);
  node->m_worldmatrix.m[12] = translation.x;
  node->m_worldmatrix.m[13] = translation.y;
  node->m_worldmatrix.m[14] = translation.z;
  node->m_flags = kNodeCollidable;
  Vec4 lo{1e30f, 1e30f, 1e30f, 0}, hi{-1e30f, -1e30f, -1e30f, 0};
  for (const Corners& c : corners)
    for (const Vec4* p : {&c.c0, &c.c1, &c.c2}) {
      lo = {std::min(lo.x, p->x), std::min(lo.y, p->y), std::min(lo.z, p->z), 0};
      hi = {std::max(hi.x, p->x), std::max(hi.y, p->y), std::max(hi.z, p->z), 0};
    }
  node->m_bboxmin = lo;
  node->m_bboxmax = hi;
}

inline void GiveTree(CNode* node, OwnedTree* t) { node->m_colltree = &t->tree; }

inline void GiveList(CNode* node, OwnedList* l) {
  node->m_collparts = &l->part;
  node->m_collpartcount = 1;
}

// The fixture owns the arrays: take them back before the node could free them.
inline void TakeBack(CNode* node) {
  node->m_colltree = nullptr;
  node->m_collparts = nullptr;
  node->m_collpartcount = 0;
}

// Two triangles per face of the cube centred on the origin, normals pointing out.
inline std::vector<Corners> Cube(float h) {
  std::vector<Corners> out;
  for (int axis = 0; axis < 3; ++axis)
    for (float s : {1.0f, -1.0f}) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      auto corner = [&](float a, float b) {
        float c[3];
        c[axis] = s * h;
        c[u] = a * h;
        c[v] = b * h;
        return P(c[0], c[1], c[2]);
      };
      Corners t1{corner(1, -1), corner(-1, -1), corner(-1, 1)};
      Corners t2{corner(1, 1), corner(1, -1), corner(-1, 1)};
      for (Corners* t : {&t1, &t2}) {
        float n[3], d;
        Plane(*t, n, &d);
        if (n[axis] * s < 0) std::swap(t->c0, t->c2);
        out.push_back(*t);
      }
    }
  return out;
}

// A bumpy height field of cols x rows cells, two triangles each, cell size 1.
inline std::vector<Corners> Terrain(int cols, int rows) {
  auto h = [](int x, int y) { return 0.5f * std::sin(0.37f * static_cast<float>(x)) * std::cos(0.23f * static_cast<float>(y)); };
  std::vector<Corners> out;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      const Vec4 p00 = P(fx, fy, h(x, y)), p10 = P(fx + 1, fy, h(x + 1, y));
      const Vec4 p01 = P(fx, fy + 1, h(x, y + 1)), p11 = P(fx + 1, fy + 1, h(x + 1, y + 1));
      out.push_back({p10, p00, p01});
      out.push_back({p11, p10, p01});
    }
  return out;
}

}  // namespace collfix
