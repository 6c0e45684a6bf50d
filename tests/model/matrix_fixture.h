// Matrices and small node trees for the matrix-pass tests.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/model_fixture.h"
#include "model/skin_bind.h"

namespace modeltest {

inline Matrix44 Translation(float x, float y, float z) {
  Matrix44 m;
  MatrixIdentity(&m);
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

inline Matrix44 Scaling(float x, float y, float z) {
  Matrix44 m;
  MatrixIdentity(&m);
  m.m[0] = x;
  m.m[5] = y;
  m.m[10] = z;
  return m;
}

inline Vec4 Position(const Matrix44& m) { return Vec4{m.m[12], m.m[13], m.m[14], 0.0f}; }

inline Vec4 Sub3(const Vec4& a, const Vec4& b) { return Vec4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }

inline Vec4 AxisLen(const Matrix44& m) {
  Vec4 out{0, 0, 0, 0};
  float* f = &out.x;
  for (int32_t r = 0; r < 3; ++r)
    f[r] = std::sqrt(m.m[4 * r] * m.m[4 * r] + m.m[4 * r + 1] * m.m[4 * r + 1] + m.m[4 * r + 2] * m.m[4 * r + 2]);
  return out;
}

inline void ExpectMatrix(const Matrix44& got, const Matrix44& want, float tol = 1e-4f) {
  for (int32_t i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], want.m[i], tol) << "element " << i;
}

inline void ExpectPosition(const Matrix44& m, float x, float y, float z, float tol = 1e-4f) {
  EXPECT_NEAR(m.m[12], x, tol);
  EXPECT_NEAR(m.m[13], y, tol);
  EXPECT_NEAR(m.m[14], z, tol);
}

inline CNode* Child(CNode* parent, const char* name, const Matrix44& local) {
  CNode* n = parent->AddChild(name);
  std::snprintf(n->m_name, sizeof(n->m_name), "%s", name);  // AddChild may have numbered it
  n->m_matrix = local;
  return n;
}

// A full skin record listing bones by name; the first second name is the skeleton's top.
inline CSkinBind* GiveSkin(CNode* mesh, const char* rootName, std::initializer_list<const char*> bones,
                           const char* top) {
  CSkinBind* skin = CSkinBind::NewFull(static_cast<int32_t>(bones.size()));
  int32_t s = 0;
  for (const char* b : bones) std::snprintf(skin->m_names[s++], kSkinNameBytes, "%s", b);
  skin->m_bonecount = static_cast<int16_t>(bones.size());
  std::snprintf(skin->m_rootname, kSkinNameBytes, "%s", rootName);
  if (top) std::snprintf(skin->m_names2[0], kSkinNameBytes, "%s", top);
  mesh->m_skin = skin;
  return skin;
}

// A frame of the matrix pass: marks cleared, then world matrices from base.
inline void MatrixFrame(CNode* root, const Matrix44& base, const Matrix44* view = nullptr) {
  root->ResetColor();
  root->CalcMatrix(&base, view);
}

}  // namespace modeltest
