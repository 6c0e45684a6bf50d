// Matrices, quaternions, Euler angles, camera matrices and the world-to-screen mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "libmisc/maths.h"
#include "libmisc/maths_expect.h"
#include "support/capture.h"

namespace {

// Rotation about z by 90 degrees for row vectors: the x axis goes to y.
const Matrix44 kRotZ90 = MakeMatrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
// Uniform scale 2, then translation (1, 2, 3).
const Matrix44 kScale2Move = MakeMatrix({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1});

Matrix44 Product(const Matrix44& a, const Matrix44& b) {
  Matrix44 r;
  MatrixMultiply(&a, &r, &b);
  return r;
}

// Scale, then rotation, then translation.
Matrix44 MakeTransform(Vec4 scale, Vec4 quat, Vec4 move) {
  Matrix44 s = MakeMatrix({scale.x, 0, 0, 0, 0, scale.y, 0, 0, 0, 0, scale.z, 0, 0, 0, 0, 1});
  Matrix44 r;
  QuatToMatrix(&r, &quat);
  Matrix44 m = Product(s, r);
  m.m[12] = move.x;
  m.m[13] = move.y;
  m.m[14] = move.z;
  return m;
}

Vec4 AxisAngle(Vec4 axis, float angle) {
  Vec4 q;
  QuatFromAxisAngle(&q, &axis, angle);
  return q;
}

// Quaternions q and -q are the same rotation.
void ExpectSameRotation(const Vec4& got, const Vec4& want, float tol = 1e-5f) {
  float sign = got.x * want.x + got.y * want.y + got.z * want.z + got.w * want.w < 0 ? -1.f : 1.f;
  ExpectVec4Near({got.x * sign, got.y * sign, got.z * sign, got.w * sign}, want, tol);
}

}  // namespace

TEST(MatrixMultiply, AppliesTheLeftMatrixFirst) {
  Matrix44 r = Product(kScale2Move, kRotZ90);
  ExpectMatrixNear(r, MakeMatrix({0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, -2, 1, 3, 1}), 0);
  Vec4 p{1, 0, 0, 7}, out;
  Vec3TransformPoint(&out, &p, &r);  // scaled to (2, 0, 0), moved to (3, 2, 3), turned
  ExpectVec4Near(out, {-2, 3, 3, 1}, 0);

  const Matrix44 a = MakeMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const Matrix44 b = MakeMatrix({1, 0, 0, 1, 0, 2, 0, 0, 0, 0, 3, 0, 1, 0, 0, 4});
  Matrix44 full = Product(a, b);
  ExpectVec4Near({full.m[0], full.m[1], full.m[2], full.m[3]}, {5, 4, 9, 17}, 0);
  ExpectVec4Near({full.m[12], full.m[13], full.m[14], full.m[15]}, {29, 28, 45, 77}, 0);

  // The output may be one of the inputs.
  Matrix44 in = a;
  MatrixMultiply(&in, &in, &b);
  ExpectMatrixNear(in, full, 0);
  in = b;
  MatrixMultiply(&a, &in, &in);
  ExpectMatrixNear(in, full, 0);
}

TEST(MatrixMultiply, ChecksOnlyEntriesM00M12AndM30ForNan) {
  Matrix44 id = IdentityMatrix;
  Matrix44 nanColumn0 = IdentityMatrix;
  nanColumn0.m[0] = NAN;  // the whole of column 0 of the product becomes NaN
  Matrix44 r;
  EXPECT_EQ(CaptureStdout([&] { MatrixMultiply(&id, &r, &nanColumn0); }),
            "!Err! hen\n!Err! hen\n");
  Matrix44 nanColumn3 = IdentityMatrix;
  nanColumn3.m[15] = NAN;
  EXPECT_EQ(CaptureStdout([&] { MatrixMultiply(&id, &r, &nanColumn3); }), "");
  EXPECT_TRUE(std::isnan(r.m[15]));
}

TEST(MatrixMultiplyAffine, ThreeByThreePartsAndFullTranslationRow) {
  Matrix44 a = kScale2Move;
  a.m[3] = 5;  // read only against b's m33
  Matrix44 b = kRotZ90;
  b.m[12] = 4;
  b.m[15] = 2;
  Matrix44 temp, out;
  MatrixMultiplyAffine(&temp, &out, &a, &b);
  ExpectMatrixNear(temp, out, 0);
  // Row 0: (2, 0, 0) x b's 3 x 3, then a03 x b33.
  ExpectVec4Near({out.m[0], out.m[1], out.m[2], out.m[3]}, {0, 2, 0, 10}, 0);
  // Row 3: (1, 2, 3, 1) x b in full for x, y, z; m33 = 1 x 2.
  ExpectVec4Near({out.m[12], out.m[13], out.m[14], out.m[15]}, {-2 + 4, 1, 3, 2}, 0);
}

namespace {

// The affine product term by term, in the order its sums are defined.
Matrix44 AffineByTerms(const Matrix44& a, const Matrix44& b) {
  const float* A = a.m;
  const float* B = b.m;
  Matrix44 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r.m[4 * i + j] = A[4 * i] * B[j] + A[4 * i + 1] * B[4 + j] + A[4 * i + 2] * B[8 + j];
    r.m[4 * i + 3] = A[4 * i + 3] * B[15];
  }
  for (int j = 0; j < 3; ++j) r.m[12 + j] = A[12] * B[j] + A[13] * B[4 + j] + A[14] * B[8 + j] + A[15] * B[12 + j];
  r.m[15] = A[15] * B[15];
  return r;
}

// The same bits in every element; a NaN only needs to meet a NaN, whatever its payload.
bool SameBits(const Matrix44& x, const Matrix44& y) {
  for (int k = 0; k < 16; ++k) {
    if (std::isnan(x.m[k]) && std::isnan(y.m[k])) continue;
    if (std::memcmp(&x.m[k], &y.m[k], sizeof(float)) != 0) return false;
  }
  return true;
}

}  // namespace

TEST(MatrixMultiplyAffine, SameBitsAsTheTermsAndMayWriteOverItsInputs) {
  std::mt19937 rng(19);
  std::uniform_real_distribution<float> value(-100.0f, 100.0f);
  const float specials[] = {-0.0f, 0.0f, 1e-40f, -3e38f, INFINITY};
  for (int round = 0; round < 200; ++round) {
    Matrix44 a, b;
    for (int k = 0; k < 16; ++k) {
      a.m[k] = round % 4 == 0 ? specials[rng() % 5] : value(rng);
      b.m[k] = round % 3 == 0 ? specials[rng() % 5] : value(rng);
    }
    const Matrix44 expect = AffineByTerms(a, b);
    Matrix44 temp, out;
    MatrixMultiplyAffine(&temp, &out, &a, &b);
    EXPECT_TRUE(SameBits(out, expect)) << round;
    EXPECT_TRUE(SameBits(temp, expect)) << round;
    Matrix44 left = a, right = b;
    MatrixMultiplyAffine(&left, &left, &left, &right);  // the result over a
    EXPECT_TRUE(SameBits(left, expect)) << round;
    left = a;
    MatrixMultiplyAffine(&temp, &right, &left, &right);  // and over b
    EXPECT_TRUE(SameBits(right, expect)) << round;
  }
}

TEST(Vec3Project, DividesByWUnlessZero) {
  Matrix44 m = IdentityMatrix;
  m.m[11] = 1;  // w = z
  m.m[15] = 0;
  Vec4 p{2, 4, 2, 0}, out;
  Vec3Project(&out, &p, &m);
  ExpectVec4Near(out, {1, 2, 1, 2}, 0);
  Vec4 flat{2, 4, 0, 0};
  Vec3Project(&out, &flat, &m);
  ExpectVec4Near(out, {2, 4, 0, 0}, 0);
  Vec4 nan{NAN, 1, 1, 0};
  const std::string four = "!Err! hen\n!Err! hen\n!Err! hen\n!Err! hen\n";
  EXPECT_EQ(CaptureStdout([&] { Vec3Project(&out, &nan, &IdentityMatrix); }), four);
  EXPECT_EQ(CaptureStdout([&] { Vec3TransformPoint(&out, &nan, &m); }), four);
}

TEST(Matrix3x3, RotateRowsTransposeAndTranslation) {
  Vec4 rows[3] = {{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}};
  Matrix3x3RotateRows(rows, &kScale2Move);  // translation is not applied
  ExpectVec4Near(rows[0], {2, 0, 0, 5}, 0);
  ExpectVec4Near(rows[2], {0, 0, 2, 7}, 0);

  Matrix44 m = MakeMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  Matrix3x3Transpose(&m, &m);
  ExpectMatrixNear(m, MakeMatrix({1, 5, 9, 4, 2, 6, 10, 8, 3, 7, 11, 12, 13, 14, 15, 16}), 0);

  Vec4 t;
  MatrixGetTranslation(&kScale2Move, &t);
  ExpectVec4Near(t, {1, 2, 3, 0}, 0);
  t = Vec4{9, 9, 9, 9};
  EXPECT_EQ(CaptureStdout([&] { MatrixGetTranslation(nullptr, &t); }), "!Err! arien\n");
  ExpectVec4Near(t, {0, 0, 0, 0}, 0);
}

TEST(MatrixRotationOnly, UnitAxesNoTranslationZeroRowsKept) {
  Matrix44 m = Product(kScale2Move, kRotZ90);
  m.m[8] = m.m[9] = m.m[10] = 0;  // a flattened axis
  Matrix44 r;
  MatrixRotationOnly(&r, &m);
  ExpectMatrixNear(r, MakeMatrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), 0);
}

TEST(MatrixInverse, ProductWithTheInverseIsTheIdentity) {
  const Matrix44 fixtures[] = {
      Product(kScale2Move, kRotZ90),
      MakeMatrix({2, 0, 1, 0, 1, 3, 0, 1, 0, 1, 4, 0, 1, 0, 0, 2}),
      // Zero pivots where rows must be exchanged.
      MakeMatrix({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0}),
      MakeMatrix({1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1}),
      MakeMatrix({0.5f, -3, 7, 1, 2, 0, -1, 4, 8, 1, 0, -2, 3, 5, 6, 0}),
      MakeTransform({1, 2, 3, 0}, AxisAngle({1, 2, 3, 0}, 0.8f), {10, -20, 30, 0}),
  };
  for (const Matrix44& m : fixtures) {
    Matrix44 inv;
    MatrixInverse(&inv, &m);
    ExpectMatrixNear(Product(m, inv), IdentityMatrix, 2e-5f);
    ExpectMatrixNear(Product(inv, m), IdentityMatrix, 2e-5f);
  }
}

TEST(MatrixInverse, SingularGivesTheIdentity) {
  const Matrix44 singular[] = {
      MakeMatrix({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0}),
      Matrix44{},
      MakeMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 5, 6, 7, 1}),
  };
  for (const Matrix44& m : singular) {
    Matrix44 inv = kRotZ90;
    MatrixInverse(&inv, &m);
    ExpectMatrixNear(inv, IdentityMatrix, 0);
  }
}

TEST(MatrixInverseAffine, InvertsScaleRotationAndTranslation) {
  const Matrix44 m =
      MakeTransform({2, 0.5f, 4, 0}, AxisAngle({0.3f, -1, 0.2f, 0}, 2.1f), {5, 6, -7, 0});
  Matrix44 inv;
  MatrixInverseAffine(&inv, &m);
  ExpectMatrixNear(Product(m, inv), IdentityMatrix, 2e-5f);
  EXPECT_EQ(inv.m[3], 0.0f);
  EXPECT_EQ(inv.m[15], 1.0f);
  // In place.
  Matrix44 same = m;
  MatrixInverseAffine(&same, &same);
  ExpectMatrixNear(same, inv, 0);

  const Matrix44 singular[] = {
      MakeTransform({0, 1, 1, 0}, AxisAngle({0, 0, 1, 0}, 0.5f), {1, 2, 3, 0}),
      MakeMatrix({1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 4, 5, 6, 1}),
      // The determinant, 1e-24, is too small against its products.
      MakeMatrix({1e-8f, 0, 0, 0, 0, 1e-8f, 0, 0, 0, 0, 1e-8f, 0, 0, 0, 0, 1}),
  };
  for (const Matrix44& s : singular) {
    Matrix44 out = kRotZ90;
    MatrixInverseAffine(&out, &s);
    ExpectMatrixNear(out, IdentityMatrix, 0);
  }
}

TEST(MatrixDecompose, SplitsScaleRotationAndTranslation) {
  const Vec4 q = AxisAngle({1, 2, 3, 0}, 0.8f);
  const Matrix44 m = MakeTransform({2, 3, 4, 0}, q, {5, 6, 7, 0});
  Vec4 s, r, t;
  EXPECT_EQ(MatrixDecompose(&m, &s, &r, &t), 0);
  ExpectVec4Near(s, {2, 3, 4, 0});
  ExpectSameRotation(r, q);
  ExpectVec4Near(t, {5, 6, 7, 0}, 0);
}

TEST(MatrixDecompose, RefusesNanAndHugeEntries) {
  for (float bad : {20000000.0f, -10000001.0f, NAN}) {
    Matrix44 m = kScale2Move;
    m.m[9] = bad;
    Vec4 s, r, t;
    EXPECT_EQ(MatrixDecompose(&m, &s, &r, &t), 1) << bad;
    ExpectVec4Near(s, {1, 1, 1, 0}, 0);
    ExpectVec4Near(r, {1, 0, 0, 0}, 0);
    ExpectVec4Near(t, {0, 0, 0, 0}, 0);
  }
  Matrix44 edge = kScale2Move;
  edge.m[12] = 10000000.0f;
  Vec4 s, r, t;
  EXPECT_EQ(MatrixDecompose(&edge, &s, &r, &t), 0);
}

TEST(MatrixOrthonormalize, RebuildsTheRotationKeepsTheTranslation) {
  const Vec4 q = AxisAngle({0, 1, 1, 0}, 1.1f);
  Matrix44 m = MakeTransform({3, 3, 3, 0}, q, {8, 9, 10, 0});
  m.m[15] = 1;
  Matrix44 out;
  MatrixOrthonormalize(&out, &m);
  Matrix44 want;
  QuatToMatrix(&want, &q);
  want.m[12] = 8;
  want.m[13] = 9;
  want.m[14] = 10;
  ExpectMatrixNear(out, want);
  MatrixOrthonormalize(&m, &m);
  ExpectMatrixNear(m, want);
}

TEST(MatrixEuler, RoundTripAndGimbalCases) {
  const Vec4 angles{0.3f, -0.7f, 2.0f, 5};
  Matrix44 m;
  MatrixFromEuler(&m, &angles);
  Vec4 back;
  MatrixToEuler(&back, &m);
  ExpectVec4Near(back, {0.3f, -0.7f, 2.0f, 0});
  // The rows stay a rotation.
  Matrix44 inv;
  MatrixInverse(&inv, &m);
  Matrix44 tr = m;
  Matrix3x3Transpose(&tr, &m);
  ExpectMatrixNear(inv, tr);

  // m12 = 1: x is -pi/2, y 0 and z takes the sum of y and z.
  const Vec4 down{-kHalfPi, 0.4f, 0.3f, 0};
  MatrixFromEuler(&m, &down);
  ASSERT_GT(m.m[6], 0.99999f);
  MatrixToEuler(&back, &m);
  EXPECT_EQ(back.x, -1.5707965f);
  EXPECT_EQ(back.y, 0.0f);
  EXPECT_NEAR(back.z, 0.7f, 1e-5f);

  const Vec4 up{kHalfPi, 0.4f, 0.3f, 0};
  MatrixFromEuler(&m, &up);
  MatrixToEuler(&back, &m);
  EXPECT_EQ(back.x, 1.5707965f);
  EXPECT_EQ(back.y, 0.0f);
  EXPECT_NEAR(back.z, -0.1f, 1e-5f);
}

TEST(MatrixEuler, WrapsMinusPiToPiAndReturnsOnNan) {
  Matrix44 m = IdentityMatrix;
  m.m[4] = -1e-30f;  // SafeAtan2 gives exactly -3.141593, brought to +3.141593
  m.m[5] = -1;
  Vec4 out;
  MatrixToEuler(&out, &m);
  EXPECT_EQ(out.z, kPi);

  // A NaN angle must not keep the wrap loop going.
  Matrix44 nan = IdentityMatrix;
  nan.m[2] = NAN;
  MatrixToEuler(&out, &nan);
  EXPECT_TRUE(std::isnan(out.y));
  nan.m[6] = NAN;
  MatrixToEuler(&out, &nan);
  EXPECT_EQ(out.x, 1.5707965f);
}

TEST(MatrixAngles, AxisAngleYawAndTilt) {
  Matrix44 m = IdentityMatrix;
  m.m[0] = 1;
  m.m[1] = 1;
  m.m[2] = 1;
  EXPECT_NEAR(MatrixXAxisAngle(&m), 0.7853982f, 1e-6f);
  EXPECT_NEAR(MatrixXAxisTilt(&m), 1.570796f - 0.7853982f, 1e-6f);
  EXPECT_NEAR(MatrixYaw(&kRotZ90), std::atan2(-1.0f, 0.0f), 1e-6f);
}

TEST(Quaternion, AxisAngleIsNotNormalisedFirst) {
  Vec4 q = AxisAngle({0, 0, 2, 0}, kHalfPi);
  float s = std::sqrt(0.5f);
  float len = std::sqrt(4 * s * s + s * s);
  ExpectVec4Near(q, {0, 0, 2 * s / len, s / len});
  ExpectVec4Near(AxisAngle({0, 0, 1, 0}, NAN), {1, 0, 0, 0}, 0);
  ExpectVec4Near(AxisAngle({0, 0, 0, 0}, 0), {0, 0, 0, 1}, 0);
}

TEST(Quaternion, MultiplyMatchesMatrixProduct) {
  Vec4 i{1, 0, 0, 0}, j{0, 1, 0, 0}, k;
  QuatMultiply(&k, &i, &j);
  ExpectVec4Near(k, {0, 0, 1, 0}, 0);

  const Vec4 p = AxisAngle({1, 2, 3, 0}, 0.8f), q = AxisAngle({-2, 0.5f, 1, 0}, 2.5f);
  Vec4 pq;
  QuatMultiply(&pq, &p, &q);
  Matrix44 mp, mq, mpq;
  QuatToMatrix(&mp, &p);
  QuatToMatrix(&mq, &q);
  QuatToMatrix(&mpq, &pq);
  ExpectMatrixNear(mpq, Product(mp, mq));
  QuatMultiply(&pq, &pq, &pq);  // in place
  Matrix44 m2;
  QuatToMatrix(&m2, &pq);
  ExpectMatrixNear(m2, Product(mpq, mpq), 2e-5f);
}

TEST(Quaternion, MatrixRoundTripThroughEveryBranch) {
  const Vec4 cases[] = {
      AxisAngle({1, 2, 3, 0}, 0.8f),  // trace branch
      AxisAngle({1, 0.1f, 0.2f, 0}, 3.0f),  // x largest
      AxisAngle({0.1f, 1, -0.2f, 0}, 3.0f),  // y largest
      AxisAngle({0.2f, -0.1f, 1, 0}, -3.0f),  // z largest
      {0, 0, 0, 1},
      {1, 0, 0, 0},
  };
  for (const Vec4& q : cases) {
    Matrix44 m;
    QuatToMatrix(&m, &q);
    Vec4 back;
    QuatFromMatrix(&back, &m);
    ExpectSameRotation(back, q);
  }
  // A zero quaternion gives the identity matrix.
  Vec4 zero{0, 0, 0, 0};
  Matrix44 m;
  QuatToMatrix(&m, &zero);
  ExpectMatrixNear(m, IdentityMatrix, 0);
  // Unnormalised input: scaled by 2 / |q|^2.
  Vec4 big{0, 0, 2, 2};
  QuatToMatrix(&m, &big);
  ExpectMatrixNear(m, MakeMatrix({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST(QuatSlerp, ShortArcLinearPathAndEnds) {
  const Vec4 id{0, 0, 0, 1};
  const Vec4 z90 = AxisAngle({0, 0, 1, 0}, kHalfPi);
  Vec4 out;
  QuatSlerp(&out, &id, &z90, 0.5f);
  ExpectVec4Near(out, AxisAngle({0, 0, 1, 0}, kHalfPi / 2));
  const Vec4 neg{-z90.x, -z90.y, -z90.z, -z90.w};
  QuatSlerp(&out, &id, &neg, 0.5f);  // the shorter arc
  ExpectVec4Near(out, AxisAngle({0, 0, 1, 0}, kHalfPi / 2));
  QuatSlerp(&out, &id, &z90, 0.0f);
  ExpectVec4Near(out, id);
  QuatSlerp(&out, &id, &z90, 1.0f);
  ExpectVec4Near(out, z90);

  const Vec4 q = AxisAngle({1, 1, 0, 0}, 1.0f);
  QuatSlerp(&out, &q, &q, 0.3f);
  ExpectVec4Near(out, q);

  // Close rotations interpolate linearly and normalise.
  const Vec4 near = AxisAngle({0, 0, 1, 0}, 0.2f);
  QuatSlerp(&out, &id, &near, 0.25f);
  Vec4 lin{0.25f * near.x, 0.25f * near.y, 0.25f * near.z, 0.75f + 0.25f * near.w};
  QuatNormalize(&lin);
  ExpectVec4Near(out, lin, 0);
  Vec4 self = id;
  QuatSlerp(&self, &self, &z90, 0.5f);
  ExpectVec4Near(self, AxisAngle({0, 0, 1, 0}, kHalfPi / 2));
}

TEST(MatrixLookAt, ViewSpaceHasYUpAndZForward) {
  const Vec4 from{1, -5, 4, 0}, upAxis{0, 1, 0, 0};
  Vec4 to{1, 5, 4, 0};
  Matrix44 view;
  MatrixLookAt(&view, &from, &to, &upAxis, 0);
  ExpectVec4Near(to, {1, 4, 5, 0}, 0);  // the caller's target comes back with y and z exchanged
  ExpectMatrixNear(view, MakeMatrix({1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, -1, -4, 5, 1}));
  Vec4 p{3, 10, 2, 0}, v;
  Vec3TransformPoint(&v, &p, &view);
  ExpectVec4Near(v, {2, -2, 15, 1});

  // A quarter roll turns the view plane.
  Vec4 to2{1, 5, 4, 0};
  MatrixLookAt(&view, &from, &to2, &upAxis, kHalfPi);
  Vec3TransformPoint(&v, &p, &view);
  ExpectVec4Near(v, {2, 2, 15, 1});

  Vec4 same = from;
  MatrixLookAt(&view, &from, &same, &upAxis, 0.5f);
  ExpectMatrixNear(view, IdentityMatrix, 0);
  ExpectVec4Near(same, from, 0);
}

TEST(MatrixPerspective, FocalScaleAndZeroFov) {
  Matrix44 m;
  MatrixPerspective(&m, 0, 2, 1, 11);
  ExpectMatrixNear(m, MakeMatrix({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0}));
  MatrixPerspective(&m, kHalfPi, 1, 1, 11);
  EXPECT_NEAR(m.m[5], 1.333333f, 1e-6f);
  EXPECT_NEAR(m.m[0], 1.333333f, 1e-6f);
}

TEST(WorldToScreen, MapsOntoTheRectangleAndKeepsClipZW) {
  const Vec4 from{1, -5, 4, 0}, upAxis{0, 1, 0, 0};
  Vec4 to{1, 5, 4, 0};
  Matrix44 view, proj;
  MatrixLookAt(&view, &from, &to, &upAxis, 0);
  MatrixPerspective(&proj, kHalfPi, 16.0f / 9.0f, 1, 100);
  const ScreenRect rect{0, 0, 1920, 1080};

  Vec4 ahead{1, 20, 4, 0}, out;
  WorldToScreen(&out, &ahead, &rect, &proj, &view, nullptr, 0);
  EXPECT_NEAR(out.x, 960, 1e-3f);
  EXPECT_NEAR(out.y, 540, 1e-3f);
  EXPECT_NEAR(out.w, 25, 1e-4f);

  Vec4 p{3, 10, 2, 0};
  WorldToScreen(&out, &p, &rect, &proj, &view, nullptr, 0);
  EXPECT_NEAR(out.x, 1056, 0.01f);
  EXPECT_NEAR(out.y, 636, 0.01f);
  EXPECT_NEAR(out.z, 1400.0f / 99.0f, 1e-3f);  // not divided by w
  EXPECT_NEAR(out.w, 15, 1e-4f);

  // Without matrices the point is already in clip space.
  Vec4 c{0.5f, -0.5f, 3, 0};
  const ScreenRect off{100, 50, 300, 250};
  WorldToScreen(&out, &c, &off, nullptr, nullptr, nullptr, 0);
  ExpectVec4Near(out, {250, 200, 3, 1}, 0);
}

TEST(WorldToScreen, CacheKeepsTheProductForOneFrame) {
  ViewProjCache cache{};  // zero-filled like the root record
  const ScreenRect rect{0, 0, 200, 100};
  Matrix44 moveX = IdentityMatrix;
  moveX.m[12] = 0.5f;
  Vec4 p{0, 0, 0, 0}, out;
  WorldToScreen(&out, &p, &rect, nullptr, &moveX, &cache, 0);  // frame 0 is not taken as cached
  EXPECT_EQ(out.x, 150);
  WorldToScreen(&out, &p, &rect, nullptr, &IdentityMatrix, &cache, 0);
  EXPECT_EQ(out.x, 150);  // same frame: the stored product
  WorldToScreen(&out, &p, &rect, nullptr, &IdentityMatrix, &cache, 1);
  EXPECT_EQ(out.x, 100);
}
