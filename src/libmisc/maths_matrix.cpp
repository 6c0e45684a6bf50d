// Matrices, quaternions, Euler angles, camera matrices and the world-to-screen mapping.
#if defined(__SSE2__)
#include <immintrin.h>
#endif
#include <bit>
#include <cmath>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/maths.h"

namespace {

// The float the program uses for 1.333333 (not 4/3).
constexpr float kFocalScale = 1.333333f;
static_assert(std::bit_cast<uint32_t>(kFocalScale) == 0x3FAAAAA8u);
// Gimbal threshold of MatrixToEuler.
constexpr float kGimbal = 0.99999f;
static_assert(std::bit_cast<uint32_t>(kGimbal) == 0x3F7FFF58u);
// Above this cosine QuatSlerp interpolates linearly.
constexpr float kSlerpLinear = 0.9825f;
static_assert(std::bit_cast<uint32_t>(kSlerpLinear) == 0x3F7B851Fu);
// The slightly short pi / 2 of MatrixXAxisTilt.
constexpr float kHalfPiTilt = 1.570796f;
static_assert(std::bit_cast<uint32_t>(kHalfPiTilt) == 0x3FC90FD8u);

inline float& At(Matrix44* m, int r, int c) { return m->m[4 * r + c]; }
inline float At(const Matrix44* m, int r, int c) { return m->m[4 * r + c]; }

void CheckHen(float v) {
  if (std::isnan(v)) ErrorLog("hen");
}

// Copy of m with the translation cleared and the axis rows scaled to unit length; zero rows
// stay zero.
void RotationCopy(const Matrix44* m, Matrix44* out) {
  *out = *m;
  for (int r = 0; r < 3; ++r) {
    float* row = &out->m[4 * r];
    float len = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
    if (len == 0.0f) {
      row[0] *= 0.0f;
      row[1] *= 0.0f;
      row[2] *= 0.0f;
    } else {
      row[0] /= len;
      row[1] /= len;
      row[2] /= len;
    }
  }
  out->m[12] = 0.0f;
  out->m[13] = 0.0f;
  out->m[14] = 0.0f;
}

float QuatLength(const Vec4* q) {
  return std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
}

}  // namespace

void MatrixIdentity(Matrix44* m) { *m = IdentityMatrix; }

void MatrixMultiply(const Matrix44* a, Matrix44* out, const Matrix44* b) {
  const float* A = a->m;
  const float* B = b->m;
  Matrix44 r;
  for (int i = 0; i < 4; ++i) {
    const float* ar = A + 4 * i;
    for (int j = 0; j < 4; ++j)
      r.m[4 * i + j] = ar[0] * B[j] + ar[1] * B[4 + j] + ar[2] * B[8 + j] + ar[3] * B[12 + j];
  }
  *out = r;
  CheckHen(out->m[0]);
  CheckHen(out->m[6]);
  CheckHen(out->m[12]);
}

#if defined(__SSE2__)
namespace {

void MultiplyAffineSse2(Matrix44* temp, Matrix44* out, const Matrix44* a, const Matrix44* b) {
  // Whole rows at a time, each lane summed in the order of the scalar form, so the results are
  // the same bits. The fourth column's product goes into its lane by two shuffles.
  const float* A = a->m;
  const __m128 b0 = _mm_loadu_ps(b->m), b1 = _mm_loadu_ps(b->m + 4), b2 = _mm_loadu_ps(b->m + 8),
               b3 = _mm_loadu_ps(b->m + 12);
  const __m128 b15 = _mm_load_ss(b->m + 15);
  auto withW = [](__m128 v, __m128 w) {
    const __m128 u = _mm_shuffle_ps(v, w, _MM_SHUFFLE(0, 0, 2, 2));  // v2 v2 w w
    return _mm_shuffle_ps(v, u, _MM_SHUFFLE(2, 0, 1, 0));            // v0 v1 v2 w
  };
  __m128 r[4];
  for (int i = 0; i < 3; ++i) {
    const float* ar = A + 4 * i;
    const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(ar[0]), b0), _mm_mul_ps(_mm_set1_ps(ar[1]), b1)),
                                _mm_mul_ps(_mm_set1_ps(ar[2]), b2));
    r[i] = withW(v, _mm_mul_ss(_mm_load_ss(ar + 3), b15));
  }
  const __m128 v3 = _mm_add_ps(
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(A[12]), b0), _mm_mul_ps(_mm_set1_ps(A[13]), b1)),
                 _mm_mul_ps(_mm_set1_ps(A[14]), b2)),
      _mm_mul_ps(_mm_set1_ps(A[15]), b3));
  r[3] = withW(v3, _mm_mul_ss(_mm_load_ss(A + 15), b15));
  // Every row is made before either output is written: both may be a or b.
  for (int i = 0; i < 4; ++i) _mm_storeu_ps(temp->m + 4 * i, r[i]);
  for (int i = 0; i < 4; ++i) _mm_storeu_ps(out->m + 4 * i, r[i]);
}

#if defined(__x86_64__) || defined(__i386__)
// The same sums with AVX's encodings: an entry is spread to every lane by a load rather than a
// shuffle, and the fourth column is merged by a blend, so fewer steps queue on the shuffle unit.
[[gnu::target("avx")]] void MultiplyAffineAvx(Matrix44* temp, Matrix44* out, const Matrix44* a, const Matrix44* b) {
  const __m128 b0 = _mm_loadu_ps(b->m), b1 = _mm_loadu_ps(b->m + 4), b2 = _mm_loadu_ps(b->m + 8),
               b3 = _mm_loadu_ps(b->m + 12);
  const __m128 b15 = _mm_broadcast_ss(b->m + 15);
  const float* A = a->m;
  __m128 r[4];
  for (int i = 0; i < 3; ++i) {
    const float* ar = A + 4 * i;
    const __m128 v =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_broadcast_ss(ar), b0), _mm_mul_ps(_mm_broadcast_ss(ar + 1), b1)),
                   _mm_mul_ps(_mm_broadcast_ss(ar + 2), b2));
    r[i] = _mm_blend_ps(v, _mm_mul_ps(_mm_broadcast_ss(ar + 3), b15), 8);
  }
  const __m128 a15 = _mm_broadcast_ss(A + 15);
  const __m128 v3 = _mm_add_ps(
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_broadcast_ss(A + 12), b0), _mm_mul_ps(_mm_broadcast_ss(A + 13), b1)),
                 _mm_mul_ps(_mm_broadcast_ss(A + 14), b2)),
      _mm_mul_ps(a15, b3));
  r[3] = _mm_blend_ps(v3, _mm_mul_ps(a15, b15), 8);
  // Every row is made before either output is written: both may be a or b.
  for (int i = 0; i < 4; ++i) _mm_storeu_ps(temp->m + 4 * i, r[i]);
  for (int i = 0; i < 4; ++i) _mm_storeu_ps(out->m + 4 * i, r[i]);
}
#endif

}  // namespace

void MatrixMultiplyAffine(Matrix44* temp, Matrix44* out, const Matrix44* a, const Matrix44* b) {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx")) {
    MultiplyAffineAvx(temp, out, a, b);
    return;
  }
#endif
  MultiplyAffineSse2(temp, out, a, b);
}
#else
void MatrixMultiplyAffine(Matrix44* temp, Matrix44* out, const Matrix44* a, const Matrix44* b) {
  // Whole rows at a time, each lane summed in the order of the scalar form, so the results are
  // the same bits. The fourth column is merged in registers: storing it alone and reading the
  // row back whole would stall the copy to temp and out.
  using Row = float __attribute__((vector_size(16)));
  using Mask = int32_t __attribute__((vector_size(16)));
  const Mask firstThree = {-1, -1, -1, 0};
  auto withW = [&](Row row, float w) {
    const Row last = {0.0f, 0.0f, 0.0f, w};
    return reinterpret_cast<Row>((reinterpret_cast<Mask>(row) & firstThree) | reinterpret_cast<Mask>(last));
  };
  const float* A = a->m;
  Row b0, b1, b2, b3;
  std::memcpy(&b0, b->m, sizeof b0);
  std::memcpy(&b1, b->m + 4, sizeof b1);
  std::memcpy(&b2, b->m + 8, sizeof b2);
  std::memcpy(&b3, b->m + 12, sizeof b3);
  const float b15 = b->m[15];
  Row r[4];
  for (int i = 0; i < 3; ++i) {
    const float* ar = A + 4 * i;
    r[i] = withW(ar[0] * b0 + ar[1] * b1 + ar[2] * b2, ar[3] * b15);
  }
  r[3] = withW(A[12] * b0 + A[13] * b1 + A[14] * b2 + A[15] * b3, A[15] * b15);
  // Every row is made before either output is written: both may be a or b.
  std::memcpy(temp->m, r, sizeof r);
  std::memcpy(out->m, r, sizeof r);
}
#endif

void Vec3TransformPoint(Vec4* out, const Vec4* v, const Matrix44* m) {
  const float* M = m->m;
  float x = v->x, y = v->y, z = v->z;
  Vec4 r{x * M[0] + y * M[4] + z * M[8] + M[12], x * M[1] + y * M[5] + z * M[9] + M[13],
         x * M[2] + y * M[6] + z * M[10] + M[14], x * M[3] + y * M[7] + z * M[11] + M[15]};
  *out = r;
  CheckHen(r.x);
  CheckHen(r.y);
  CheckHen(r.z);
  CheckHen(r.w);
}

void Vec3Project(Vec4* out, const Vec4* v, const Matrix44* m) {
  const float* M = m->m;
  float x = v->x, y = v->y, z = v->z;
  Vec4 r{x * M[0] + y * M[4] + z * M[8] + M[12], x * M[1] + y * M[5] + z * M[9] + M[13],
         x * M[2] + y * M[6] + z * M[10] + M[14], x * M[3] + y * M[7] + z * M[11] + M[15]};
  if (r.w != 0.0f && !std::isnan(r.w)) {
    r.x /= r.w;
    r.y /= r.w;
    r.z /= r.w;
  }
  *out = r;
  CheckHen(r.x);
  CheckHen(r.y);
  CheckHen(r.z);
  CheckHen(r.w);
}

void Matrix3x3RotateRows(Vec4* rows, const Matrix44* m) {
  const float* M = m->m;
  for (int i = 0; i < 3; ++i) {
    Vec4* v = &rows[i];
    float x = v->x, y = v->y, z = v->z;
    v->x = x * M[0] + y * M[4] + z * M[8];
    v->y = x * M[1] + y * M[5] + z * M[9];
    v->z = x * M[2] + y * M[6] + z * M[10];
  }
}

void Matrix3x3Transpose(Matrix44* out, const Matrix44* m) {
  Matrix44 src = *m;  // out may be m
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) At(out, r, c) = At(&src, c, r);
}

void MatrixGetTranslation(const Matrix44* m, Vec4* out) {
  if (!m) {
    ErrorLog("arien");
    Vec4Zero(out);
    return;
  }
  *out = Vec4{m->m[12], m->m[13], m->m[14], 0.0f};
}

void MatrixRotationOnly(Matrix44* out, const Matrix44* m) {
  Matrix44 r;
  RotationCopy(m, &r);
  *out = r;
}

void MatrixOrthonormalize(Matrix44* out, const Matrix44* m) {
  float tx = m->m[12], ty = m->m[13], tz = m->m[14];
  Matrix44 r;
  RotationCopy(m, &r);
  Vec4 q;
  QuatFromMatrix(&q, &r);
  QuatNormalize(&q);
  QuatToMatrix(out, &q);
  out->m[12] = tx;
  out->m[13] = ty;
  out->m[14] = tz;
}

void MatrixInverse(Matrix44* out, const Matrix44* m) {
  // Gauss-Jordan on [m | I] with partial pivoting. A column whose pivot is 0 is retried after
  // the others; a pass that completes no column means m is singular.
  float a[4][8];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      a[r][c] = m->m[4 * r + c];
      a[r][4 + c] = r == c ? 1.0f : 0.0f;
    }
  }
  bool done[4] = {false, false, false, false};
  int remaining = 4;
  while (remaining > 0) {
    int completed = 0;
    for (int k = 0; k < 4; ++k) {
      if (done[k]) continue;
      int best = k;
      for (int r = k + 1; r < 4; ++r)
        if (std::fabs(a[r][k]) > std::fabs(a[best][k])) best = r;
      if (best != k) {
        for (int c = 0; c < 8; ++c) {
          float t = a[k][c];
          a[k][c] = a[best][c];
          a[best][c] = t;
        }
      }
      float pivot = a[k][k];
      if (pivot == 0.0f) continue;
      if (pivot != 1.0f)
        for (int c = 0; c < 8; ++c) a[k][c] /= pivot;
      for (int r = 0; r < 4; ++r) {
        if (r == k) continue;
        float f = a[r][k];
        if (f == 0.0f) continue;
        for (int c = 0; c < 8; ++c) a[r][c] -= f * a[k][c];
      }
      done[k] = true;
      ++completed;
      --remaining;
    }
    if (completed == 0) {
      MatrixIdentity(out);
      return;
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[4 * r + c] = a[r][4 + c];
}

void MatrixInverseAffine(Matrix44* out, const Matrix44* m) {
  float m00 = At(m, 0, 0), m01 = At(m, 0, 1), m02 = At(m, 0, 2);
  float m10 = At(m, 1, 0), m11 = At(m, 1, 1), m12 = At(m, 1, 2);
  float m20 = At(m, 2, 0), m21 = At(m, 2, 1), m22 = At(m, 2, 2);
  float tx = At(m, 3, 0), ty = At(m, 3, 1), tz = At(m, 3, 2);

  // The determinant's positive and negative products are summed apart, so that a determinant
  // lost to cancellation is recognised as singular.
  const float products[6] = {m00 * m11 * m22,    m01 * m12 * m20,    m02 * m10 * m21,
                             -m02 * m11 * m20, -m01 * m10 * m22, -m00 * m12 * m21};
  float pos = 0.0f, neg = 0.0f;
  for (float p : products) {
    if (p >= 0.0f)
      pos += p;
    else
      neg += p;
  }
  float det = pos + neg;
  float spread = pos - neg;
  if (!(spread != 0.0f && det != 0.0f && std::fabs(det) >= 1e-15f &&
        std::fabs(det / spread) >= 1e-15f)) {
    MatrixIdentity(out);
    return;
  }
  Matrix44 r;
  r.m[0] = (m11 * m22 - m12 * m21) / det;
  r.m[1] = (m02 * m21 - m01 * m22) / det;
  r.m[2] = (m01 * m12 - m02 * m11) / det;
  r.m[3] = 0.0f;
  r.m[4] = (m12 * m20 - m10 * m22) / det;
  r.m[5] = (m00 * m22 - m02 * m20) / det;
  r.m[6] = (m02 * m10 - m00 * m12) / det;
  r.m[7] = 0.0f;
  r.m[8] = (m10 * m21 - m11 * m20) / det;
  r.m[9] = (m01 * m20 - m00 * m21) / det;
  r.m[10] = (m00 * m11 - m01 * m10) / det;
  r.m[11] = 0.0f;
  r.m[12] = -(tx * r.m[0] + ty * r.m[4] + tz * r.m[8]);
  r.m[13] = -(tx * r.m[1] + ty * r.m[5] + tz * r.m[9]);
  r.m[14] = -(tx * r.m[2] + ty * r.m[6] + tz * r.m[10]);
  r.m[15] = 1.0f;
  *out = r;
}

int32_t MatrixDecompose(const Matrix44* m, Vec4* scale, Vec4* rotation, Vec4* translation) {
  for (float v : m->m) {
    if (std::isnan(v) || v < -10000000.0f || v > 10000000.0f) {
      *scale = Vec4{1.0f, 1.0f, 1.0f, 0.0f};
      *rotation = Vec4{1.0f, 0.0f, 0.0f, 0.0f};
      *translation = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
      return 1;
    }
  }
  Vec4 t{m->m[12], m->m[13], m->m[14], 0.0f};
  Vec4 s;
  s.x = std::sqrt(m->m[0] * m->m[0] + m->m[1] * m->m[1] + m->m[2] * m->m[2]);
  s.y = std::sqrt(m->m[4] * m->m[4] + m->m[5] * m->m[5] + m->m[6] * m->m[6]);
  s.z = std::sqrt(m->m[8] * m->m[8] + m->m[9] * m->m[9] + m->m[10] * m->m[10]);
  s.w = 0.0f;
  Matrix44 r;
  RotationCopy(m, &r);
  Vec4 q;
  QuatFromMatrix(&q, &r);
  QuatNormalize(&q);
  *scale = s;
  *rotation = q;
  *translation = t;
  return 0;
}

void MatrixFromEuler(Matrix44* out, const Vec4* angles) {
  float sx = std::sin(angles->x), cx = std::cos(angles->x);
  float sy = std::sin(angles->y), cy = std::cos(angles->y);
  float sz = std::sin(angles->z), cz = std::cos(angles->z);
  float* o = out->m;
  o[0] = sy * sx * sz + cz * cy;
  o[1] = sy * sx * cz - sz * cy;
  o[2] = sy * cx;
  o[3] = 0.0f;
  o[4] = sz * cx;
  o[5] = cz * cx;
  o[6] = -sx;
  o[7] = 0.0f;
  o[8] = cy * sx * sz - cz * sy;
  o[9] = sz * sy + cz * cy * sx;
  o[10] = cy * cx;
  o[11] = 0.0f;
  o[12] = 0.0f;
  o[13] = 0.0f;
  o[14] = 0.0f;
  o[15] = 1.0f;
}

namespace {

// Into (-pi, pi]. NaN is left as it is (it would never leave the loop).
float WrapAngle(float a) {
  while (a <= -kPi) a += kTwoPi;
  while (a > kPi) a -= kTwoPi;
  return a;
}

}  // namespace

void MatrixToEuler(Vec4* out, const Matrix44* m) {
  float v = At(m, 1, 2);
  float x, y, z;
  if (v > kGimbal) {
    x = -kHalfPi;
    y = 0.0f;
    z = SafeAtan2(-At(m, 0, 1), -At(m, 2, 1));
  } else if (v >= -kGimbal && v <= kGimbal) {
    x = std::asin(-v);
    y = SafeAtan2(At(m, 0, 2), At(m, 2, 2));
    z = SafeAtan2(At(m, 1, 0), At(m, 1, 1));
  } else {
    x = kHalfPi;
    y = 0.0f;
    z = SafeAtan2(-At(m, 0, 1), At(m, 2, 1));
  }
  *out = Vec4{WrapAngle(x), WrapAngle(y), WrapAngle(z), 0.0f};
}

void MatrixLookAt(Matrix44* out, const Vec4* from, Vec4* to, const Vec4* up, float roll) {
  if (from->x == to->x && from->y == to->y && from->z == to->z) {
    MatrixIdentity(out);
    return;
  }
  // View space has y up: the caller's target comes back with y and z exchanged.
  Vec4 d{to->x - from->x, to->z - from->z, to->y - from->y, 0.0f};
  float ty = to->y;
  to->y = to->z;
  to->z = ty;

  Vec4 f, r, u, t;
  Vec3Normalized(&f, &d);
  Vec3Cross(&t, up, &f);
  Vec3Normalized(&r, &t);
  Vec3Cross(&t, &f, &r);
  Vec3Normalized(&u, &t);

  Vec4 s{from->x, from->z, from->y, 0.0f};
  Matrix44 l;
  l.m[0] = r.x;
  l.m[1] = u.x;
  l.m[2] = f.x;
  l.m[3] = 0.0f;
  l.m[4] = r.y;
  l.m[5] = u.y;
  l.m[6] = f.y;
  l.m[7] = 0.0f;
  l.m[8] = r.z;
  l.m[9] = u.z;
  l.m[10] = f.z;
  l.m[11] = 0.0f;
  l.m[12] = -Vec3Dot(&s, &r);
  l.m[13] = -Vec3Dot(&s, &u);
  l.m[14] = -Vec3Dot(&s, &f);
  l.m[15] = 1.0f;

  static const Matrix44 kSwapYZ = {{1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1}};
  MatrixMultiply(&kSwapYZ, out, &l);

  if (roll != 0.0f && !std::isnan(roll)) {
    float c = std::cos(-roll);
    float sn = std::sin(-roll);
    Matrix44 rot = {{c, -sn, 0, 0, sn, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    MatrixMultiply(out, out, &rot);
  }
}

void MatrixPerspective(Matrix44* out, float fov, float aspect, float nearZ, float farZ) {
  float e = std::tan(fov * 0.5f);
  float f = std::fabs(e) >= 0.00001f ? kFocalScale / e : 1.0f;
  Matrix44 r = {};
  r.m[0] = f / aspect;
  r.m[5] = f;
  r.m[10] = farZ / (farZ - nearZ);
  r.m[11] = 1.0f;
  r.m[14] = -nearZ * farZ / (farZ - nearZ);
  *out = r;
}

float MatrixXAxisAngle(const Matrix44* m) { return SafeAtan2(At(m, 0, 0), At(m, 0, 1)); }

float MatrixYaw(const Matrix44* m) { return SafeAtan2(At(m, 1, 0), At(m, 1, 1)); }

float MatrixXAxisTilt(const Matrix44* m) {
  return kHalfPiTilt - SafeAtan2(At(m, 0, 0), At(m, 0, 2));
}

// ---- Quaternions ---------------------------------------------------------------------------

void QuatFromAxisAngle(Vec4* out, const Vec4* axis, float angle) {
  float s = std::sin(angle / 2.0f);
  float h = std::cos(angle / 2.0f);
  Vec4 q{s * axis->x, s * axis->y, s * axis->z, h};
  float len = QuatLength(&q);
  if (len == 0.0f || std::isnan(len)) {
    *out = Vec4{1.0f, 0.0f, 0.0f, 0.0f};
    return;
  }
  *out = Vec4{q.x / len, q.y / len, q.z / len, q.w / len};
}

void QuatMultiply(Vec4* out, const Vec4* p, const Vec4* q) {
  Vec4 r{p->w * q->x + p->x * q->w + p->y * q->z - p->z * q->y,
         p->w * q->y - p->x * q->z + p->y * q->w + p->z * q->x,
         p->w * q->z + p->x * q->y - p->y * q->x + p->z * q->w,
         p->w * q->w - p->x * q->x - p->y * q->y - p->z * q->z};
  *out = r;
}

void QuatNormalize(Vec4* q) {
  float len = QuatLength(q);
  if (len > 0.0f) {
    q->x /= len;
    q->y /= len;
    q->z /= len;
    q->w /= len;
  }
}

void QuatToMatrix(Matrix44* out, const Vec4* q) {
  float x = q->x, y = q->y, z = q->z, w = q->w;
  float n = x * x + y * y + z * z + w * w;
  float s = n > 0.0f ? 2.0f / n : 0.0f;
  float* o = out->m;
  o[0] = 1.0f - s * (y * y + z * z);
  o[1] = s * (x * y - w * z);
  o[2] = s * (x * z + w * y);
  o[3] = 0.0f;
  o[4] = s * (x * y + w * z);
  o[5] = 1.0f - s * (x * x + z * z);
  o[6] = s * (y * z - w * x);
  o[7] = 0.0f;
  o[8] = s * (x * z - w * y);
  o[9] = s * (y * z + w * x);
  o[10] = 1.0f - s * (x * x + y * y);
  o[11] = 0.0f;
  o[12] = 0.0f;
  o[13] = 0.0f;
  o[14] = 0.0f;
  o[15] = 1.0f;
}

void QuatFromMatrix(Vec4* out, const Matrix44* m) {
  float trace = At(m, 0, 0) + At(m, 1, 1) + At(m, 2, 2) + At(m, 3, 3);
  if (trace >= 1.0f) {
    float r = std::sqrt(trace);
    float g = 0.5f / r;
    *out = Vec4{(At(m, 2, 1) - At(m, 1, 2)) * g, (At(m, 0, 2) - At(m, 2, 0)) * g,
                (At(m, 1, 0) - At(m, 0, 1)) * g, 0.5f * r};
    return;
  }
  int i;
  float m00 = At(m, 0, 0), m11 = At(m, 1, 1), m22 = At(m, 2, 2);
  if (m22 > (m00 > m11 ? m00 : m11))
    i = 2;
  else if (m00 > m11)
    i = 0;
  else
    i = 1;
  int j = (i + 1) % 3;
  int k = (j + 1) % 3;
  float o = 2.0f * std::sqrt(At(m, i, i) - At(m, j, j) - At(m, k, k) + 1.0f);
  float q[3];
  q[i] = o / 4.0f;
  float t = o >= 0.0000001f ? 1.0f / o : 0.0f;
  q[j] = (At(m, i, j) + At(m, j, i)) * t;
  q[k] = (At(m, i, k) + At(m, k, i)) * t;
  float w = (At(m, k, j) - At(m, j, k)) * t;
  *out = Vec4{q[0], q[1], q[2], w};
}

void QuatSlerp(Vec4* out, const Vec4* a, const Vec4* b, float t) {
  Vec4 p = *a;
  Vec4 q = *b;
  float d = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
  if (!(d >= 0.0f)) {  // the shorter arc
    q = Vec4{-q.x, -q.y, -q.z, -q.w};
    d = -d;
  }
  if (d < -1.0f) d = -1.0f;
  if (d < kSlerpLinear) {
    float theta = std::acos(d);
    float s = std::sin(theta);
    if (s != 0.0f) {
      float ka = std::sin((1.0f - t) * theta) / s;
      float kb = std::sin(t * theta) / s;
      *out = Vec4{p.x * ka + q.x * kb, p.y * ka + q.y * kb, p.z * ka + q.z * kb,
                  p.w * ka + q.w * kb};
      return;
    }
  }
  Vec4 r{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z),
         p.w + t * (q.w - p.w)};
  QuatNormalize(&r);
  *out = r;
}

// ---- World to screen -----------------------------------------------------------------------

namespace {

void ViewProjection(Matrix44* vp, const Matrix44* projection, const Matrix44* view) {
  if (view && projection)
    MatrixMultiply(view, vp, projection);
  else if (view)
    *vp = *view;
  else if (projection)
    *vp = *projection;
  else
    MatrixIdentity(vp);
}

}  // namespace

void WorldToScreen(Vec4* out, const Vec4* point, const ScreenRect* rect,
                   const Matrix44* projection, const Matrix44* view, ViewProjCache* cache,
                   uint32_t endFrameCount) {
  Matrix44 vp;
  if (cache) {
    if (!cache->valid || cache->frameCount != endFrameCount) {
      ViewProjection(&cache->viewProj, projection, view);
      cache->frameCount = endFrameCount;
      cache->valid = 1;
    }
    vp = cache->viewProj;
  } else {
    ViewProjection(&vp, projection, view);
  }
  Vec4 c;
  Vec3TransformPoint(&c, point, &vp);
  if (c.w != 0.0f && !std::isnan(c.w)) {
    c.x /= c.w;
    c.y /= c.w;
  }
  out->x = (c.x + 1.0f) * (rect->right - rect->left) * 0.5f + rect->left;
  out->y = (1.0f - c.y) * (rect->bottom - rect->top) * 0.5f + rect->top;
  out->z = c.z;
  out->w = c.w;
}
