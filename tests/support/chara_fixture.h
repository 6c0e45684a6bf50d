// Code-built volume nodes and characters for the collision pool tests (plain C++).
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "chara/char_atari.h"
#include "chara/char_mgr.h"
#include "libmisc/maths.h"
#include "model/node.h"

namespace chara_fixture {

// A node at world position pos (yaw in radians about z) carrying volume flags.
inline void Place(CNode* n, float x, float y, float z, float yaw = 0.0f) {
  MatrixIdentity(&n->m_worldmatrix);
  const float c = std::cos(yaw), s = std::sin(yaw);
  float* m = n->m_worldmatrix.m;
  m[0] = c;
  m[1] = s;
  m[4] = -s;
  m[5] = c;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  m[15] = 1.0f;
}

inline void MakeBox(CNode* n, Vec4 lo, Vec4 hi, uint32_t extra = 0x80) {
  n->m_flags |= kNodeBoxVolume | extra;
  n->m_bboxmin = Vec4{lo.x, lo.y, lo.z, 1.0f};
  n->m_bboxmax = Vec4{hi.x, hi.y, hi.z, 1.0f};
}

// Sphere of radius r: the stored bounding radius is r / 0.578.
inline void MakeSphere(CNode* n, float r, uint32_t extra = 0x80) {
  n->m_flags |= kNodeSphereVolume | extra;
  n->m_bsphere = Vec4{0.0f, 0.0f, 0.0f, r / 0.578f};
  n->m_bboxmin = Vec4{-r, -r, -r, 1.0f};
  n->m_bboxmax = Vec4{r, r, r, 1.0f};
}

// Vertical cylinder of explicit radius r from zb to zt above its node.
inline void MakeCylinder(CNode* n, float r, float zb, float zt, uint32_t extra = 0x80) {
  n->m_flags |= kNodeCylinderVolume | extra;
  n->m_bboxmin = Vec4{-r, -r, zb, r};
  n->m_bboxmax = Vec4{r, r, zt, 0.0f};
}

// A character with a model root; children are added through AddChild.
struct Chara {
  CCharMgr c;
  std::unique_ptr<CNode> root;
  Chara() : root(new CNode()) { c.m_model = root.get(); }
  // Like a character's destruction: its shapes leave the pool and its list is freed.
  ~Chara() {
    CharAtariRemoveOwner(&c);
    c.m_model = nullptr;
    root->Release(0);
  }
  CNode* Add(const char* name) { return root->AddChild(name); }
};

// Binds a fresh pool for a test's lifetime.
struct PoolScope {
  CharAtariPool pool;
  PoolScope() { CharAtariPoolInit(&pool); }
  ~PoolScope() { CharAtariPoolRelease(&pool); }
};

}  // namespace chara_fixture
