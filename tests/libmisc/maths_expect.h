// Float-tolerant comparisons of vectors and matrices for the maths tests.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>

#include "libmisc/maths.h"

inline void ExpectVec4Near(const Vec4& got, const Vec4& want, float tol = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
  EXPECT_NEAR(got.w, want.w, tol);
}

inline void ExpectMatrixNear(const Matrix44& got, const Matrix44& want, float tol = 1e-5f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], want.m[i], tol) << "entry " << i;
}

inline Matrix44 MakeMatrix(std::initializer_list<float> v) {
  Matrix44 m{};
  int i = 0;
  for (float f : v) m.m[i++] = f;
  return m;
}
