// Scalars, vectors, easing, the random float and the 2D vertex fills.
#include "libmisc/maths.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"

static_assert(std::bit_cast<uint32_t>(kPi) == 0x40490FDCu);
static_assert(std::bit_cast<uint32_t>(kHalfPi) == 0x3FC90FDCu);
static_assert(std::bit_cast<uint32_t>(kTwoPi) == 0x40C90FDCu);
static_assert(sizeof(Vec4) == 16 && sizeof(Matrix44) == 64);
static_assert(sizeof(StripVertex) == 24);
static_assert(sizeof(TexturedVertex2D) == 24 && offsetof(TexturedVertex2D, x) == 12 &&
              offsetof(TexturedVertex2D, mark) == 20);
static_assert(sizeof(ColorVertex2D) == 16 && offsetof(ColorVertex2D, x) == 4 &&
              offsetof(ColorVertex2D, mark) == 12);

const Matrix44 IdentityMatrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// The cast of an out-of-range value is undefined; each rule clamps instead.
int32_t RoundHalfAway(float x) {
  if (!(x == x)) return 0;
  const float r = std::round(x);
  if (r >= 2147483648.0f) return INT32_MAX;
  if (r <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(r);
}

int64_t RoundHalfAway64(double x) {
  if (!(x == x)) return 0;
  const double r = std::round(x);
  if (r >= 9223372036854775808.0) return INT64_MAX;
  if (r <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(r);
}

int32_t RoundHalfAwayPinLargest(float x) {
  if (x == 2147483520.0f) return INT32_MAX;
  if (x == -2147483520.0f) return INT32_MIN;
  return RoundHalfAway(x);
}

int32_t RoundAddHalfTrunc(float x) {
  const float r = x >= 0.0f ? x + 0.5f : x - 0.5f;
  if (!(r == r)) return 0;
  if (r >= 2147483648.0f) return INT32_MAX;
  if (r <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(r);
}

int32_t RoundAddHalfTruncDouble(double x) {
  const double r = x >= 0.0 ? x + 0.5 : x - 0.5;
  if (!(r == r)) return 0;
  if (r >= 2147483648.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

float SafeAtan2(float y, float x) {
  if (std::fabs(x) >= 0.0001f) {
    float a = std::atan(y / x);
    if (x < 0.0f) a = y >= 0.0f ? a + 3.141593f : a - 3.141593f;
    return a;
  }
  return std::atan2(y, x);
}

float ReduceWholeTurns(float angle, float turn) {
  return std::fabs(angle) > 8.0f * turn ? std::fmod(angle, turn) : angle;
}

namespace {

void CheckNan(const Vec4* v) {
  if (std::isnan(v->x)) ErrorLog("nan");
  if (std::isnan(v->y)) ErrorLog("nan");
  if (std::isnan(v->z)) ErrorLog("nan");
  if (std::isnan(v->w)) ErrorLog("nan");
}

}  // namespace

// ---- Vectors -------------------------------------------------------------------------------

void Vec4Zero(Vec4* v) { *v = Vec4{0.0f, 0.0f, 0.0f, 0.0f}; }

void Vec4Set2(Vec4* v, float x, float y) { *v = Vec4{x, y, 0.0f, 0.0f}; }

void Vec4Set3(Vec4* v, float x, float y, float z) { *v = Vec4{x, y, z, 0.0f}; }

void Vec4Set(Vec4* v, float x, float y, float z, float w) { Vec4Set4(v, x, y, z, w); }

uint32_t Vec4Set4(Vec4* v, float x, float y, float z, float w) {
  uint32_t bits;
  std::memcpy(&bits, &w, sizeof bits);
  v->x = x;
  v->y = y;
  v->z = z;
  std::memcpy(&v->w, &bits, sizeof bits);
  return bits;
}

void Vec4SetAll(Vec4* v, const float* f) {
  float s = *f;
  *v = Vec4{s, s, s, s};
  CheckNan(v);
}

void Vec4SetAllInt(Vec4* v, const int32_t* i) {
  float s = static_cast<float>(*i);
  *v = Vec4{s, s, s, s};
  CheckNan(v);
}

void Vec4AddAssign(Vec4* a, const Vec4* b) {
  a->x += b->x;
  a->y += b->y;
  a->z += b->z;
  a->w += b->w;
  CheckNan(a);
}

void Vec4SubAssign(Vec4* a, const Vec4* b) {
  a->x -= b->x;
  a->y -= b->y;
  a->z -= b->z;
  a->w -= b->w;
  CheckNan(a);
}

void Vec4MulAssign(Vec4* a, const Vec4* b) {
  a->x *= b->x;
  a->y *= b->y;
  a->z *= b->z;
  a->w *= b->w;
  CheckNan(a);
}

void Vec4ScaleAssign(Vec4* a, const float* s) {
  float k = *s;
  a->x *= k;
  a->y *= k;
  a->z *= k;
  a->w *= k;
  CheckNan(a);
}

void Vec4Add(const Vec4* a, Vec4* out, const Vec4* b) {
  *out = Vec4{a->x + b->x, a->y + b->y, a->z + b->z, a->w + b->w};
}

void Vec4Sub(const Vec4* a, Vec4* out, const Vec4* b) {
  *out = Vec4{a->x - b->x, a->y - b->y, a->z - b->z, a->w - b->w};
}

void Vec4Scale(const Vec4* a, Vec4* out, const float* s) {
  float k = *s;
  *out = Vec4{a->x * k, a->y * k, a->z * k, a->w * k};
}

float Vec3Dot(const Vec4* a, const Vec4* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

void Vec3Cross(Vec4* out, const Vec4* a, const Vec4* b) {
  *out = Vec4{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x,
              0.0f};
}

float Vec3Length(const Vec4* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

float Vec2Length(const Vec4* v) { return std::sqrt(v->x * v->x + v->y * v->y); }

float Vec2LengthSq(const Vec4* v) { return v->x * v->x + v->y * v->y; }

void Vec3Normalize(Vec4* v) {
  float len = Vec3Length(v);
  if (len == 0.0f || std::isnan(len)) {
    v->x = v->y = v->z = 0.0f;
    return;
  }
  v->x /= len;
  v->y /= len;
  v->z /= len;
}

void Vec3Normalized(Vec4* out, Vec4* v) {
  float len = Vec3Length(v);
  if (len == 0.0f || std::isnan(len)) {
    Vec4Zero(v);
  } else {
    v->x /= len;
    v->y /= len;
    v->z /= len;
  }
  *out = *v;
}

float Vec3NormalizeLength(Vec3* v) {
  float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  if (len == 0.0f || std::isnan(len)) {
    *v = Vec3{0.0f, 0.0f, 0.0f};
    return 0.0f;
  }
  v->x /= len;
  v->y /= len;
  v->z /= len;
  return len;
}

void Vec2Rotate(Vec4* v, float angle) {
  float c = std::cos(angle);
  float s = std::sin(angle);
  float x = v->x;
  float y = v->y;
  v->x = x * c - y * s;
  v->y = x * s + y * c;
}

void Vec3RotateAxisAngle(Vec4* v, const Vec4* axis, float angle) {
  Vec4 q;
  QuatFromAxisAngle(&q, axis, angle);
  QuatNormalize(&q);
  Matrix44 r;
  QuatToMatrix(&r, &q);
  Vec4 p;
  Vec3TransformPoint(&p, v, &r);
  v->x = p.x;
  v->y = p.y;
  v->z = p.z;
}

namespace {

bool NearlyEqual(float a, float b) {
  float tol = 0.001f;
  float ab = std::fabs(b);
  if (ab >= 1.0f || a == 0.0f) tol = ab * 0.01f;
  if (tol > 0.01f) tol = 0.01f;
  return b - tol <= a && a <= b + tol;
}

}  // namespace

bool Vec4NearlyEqual(const Vec4* a, const Vec4* b) {
  return NearlyEqual(a->x, b->x) && NearlyEqual(a->y, b->y) && NearlyEqual(a->z, b->z) &&
         NearlyEqual(a->w, b->w);
}

bool PointInBox(const Vec4* p, const Vec4Box* box) {
  return box->min.x <= p->x && p->x <= box->max.x && box->min.y <= p->y &&
         p->y <= box->max.y && box->min.z <= p->z && p->z <= box->max.z;
}

// ---- Interpolation and randomness ----------------------------------------------------------

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

float EaseValue(int32_t type, float a, float b, float t) {
  if (!(t <= 1.0f)) t = 1.0f;  // NaN counts as the end
  if (t < 0.0f) t = 0.0f;
  float f;
  switch (type) {
    case 2:
      f = (std::cos((t - 1.0f) * kPi) + 1.0f) * 0.5f;
      break;
    case 3:
      f = std::cos(t * kHalfPi - kPi) + 1.0f;
      break;
    case 4:
      f = std::sin(t * kHalfPi);
      break;
    default:
      f = t;
      break;
  }
  if (!(f >= 0.0f)) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  return (b - a) * f + a;
}

bool Vec4TweenGet(const Vec4Tween* tween, Vec4* out) {
  if (tween->duration >= 0.001f && tween->type != 0) {
    float t = tween->elapsed / tween->duration;
    int32_t type = tween->type;
    *out = Vec4{EaseValue(type, tween->start.x, tween->end.x, t),
                EaseValue(type, tween->start.y, tween->end.y, t),
                EaseValue(type, tween->start.z, tween->end.z, t),
                EaseValue(type, tween->start.w, tween->end.w, t)};
    return true;
  }
  *out = tween->end;
  return false;
}

float RandomUnitFloat() {
  uint32_t low = static_cast<uint32_t>(hal::CrtRand());
  // Between the two halves 0 to 7 draws are thrown away, the count drawn again each time.
  int discarded = 0;
  int n = hal::CrtRand() & 7;
  while (discarded < n) {
    hal::CrtRand();
    ++discarded;
    n = hal::CrtRand() & 7;
  }
  uint32_t high = static_cast<uint32_t>(hal::CrtRand());
  uint32_t bits = (((high & 0x7Fu) | 0x3F80u) << 16) | (low & 0xFFFFu);
  return std::bit_cast<float>(bits) - 1.0f;
}

// ---- Vertex fills --------------------------------------------------------------------------

void SetTexturedVertex2D(TexturedVertex2D* vertex, float x, float y, uint8_t r, uint8_t g,
                         uint8_t b, uint8_t a, float u, float v) {
  vertex->u = u;
  vertex->v = v;
  vertex->r = r;
  vertex->g = g;
  vertex->b = b;
  vertex->a = a;
  vertex->x = x;
  vertex->y = y;
  vertex->mark = 0xFFFF;
}

void SetColorVertex2D(ColorVertex2D* vertex, float x, float y, int32_t k, uint8_t r, uint8_t g,
                      uint8_t b, uint8_t a) {
  vertex->r = r;
  vertex->g = g;
  vertex->b = b;
  vertex->a = a;
  vertex->x = x;
  vertex->y = y;
  vertex->mark = static_cast<uint16_t>(~static_cast<uint32_t>(k));
}
