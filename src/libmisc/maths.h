// Vector, matrix and quaternion maths shared by every subsystem, and the small geometric
// queries built on it. Single-precision throughout; results go out through pointers.
//
// Conventions: Matrix44 is row-major (entry (r, c) is m[4 * r + c]); points are row vectors
// multiplied from the left, v' = v x M; rows 0-2 are the transformed axes, row 3 the
// translation. MatrixMultiply(a, out, b) applies a first. Quaternions are Vec4 (x, y, z, w).
// Angles are radians; the third coordinate is height.
//
// Several operations report NaN components through ErrorLog ("nan" after the in-place Vec4
// arithmetic and fills, "hen" after point transforms and matrix products) and keep them.
#pragma once
#include <cstdint>

struct alignas(16) Vec4 {
  float x, y, z, w;
};

// The plain three-float vector of Vec3NormalizeLength.
struct Vec3 {
  float x, y, z;
};

struct alignas(16) Matrix44 {
  float m[16];
};

// An axis-aligned box: min row, max row.
struct Vec4Box {
  Vec4 min;
  Vec4 max;
};

// The program's float constants, written as decimals: each lies one bit above the float
// nearest to the true value, and results depend on these exact bits.
constexpr float kPi = 3.141593f;       // 0x40490FDC
constexpr float kHalfPi = 1.5707965f;  // 0x3FC90FDC
constexpr float kTwoPi = 6.283186f;    // 0x40C90FDC

// One shared identity; SegmentHitsNodeBoxes recognises it by its address.
extern const Matrix44 IdentityMatrix;

// ---- Rounding to integers ------------------------------------------------------------------
// Every rule below gives 0 for NaN and saturates at the limits of its result type; the names
// say where a rule differs from plain half away from zero.

// Half away from zero: 2.5 -> 3, -2.5 -> -3, 0.49999997f -> 0.
int32_t RoundHalfAway(float x);
// Half away from zero of a double, to 64 bits.
int64_t RoundHalfAway64(double x);
// RoundHalfAway, except that the largest floats below 2^31 in size, +-2147483520, give the
// limits too rather than themselves.
int32_t RoundHalfAwayPinLargest(float x);
// x + 0.5f (x - 0.5f below zero), then truncated. The float sum is rounded, so where it lands
// on a whole number this is one more in size than RoundHalfAway: 0.49999997f gives 1, and odd
// floats from 2^23 to 2^24 go one further from zero.
int32_t RoundAddHalfTrunc(float x);
// The same in double: a float argument rounds as RoundHalfAway would, and a double differs
// only at +-0.49999999999999994. A name of its own, so that a float never picks it by accident.
int32_t RoundAddHalfTruncDouble(double x);

// Angle of (x, y) in -pi..pi like atan2(y, x), through atan(y / x) when |x| >= 0.0001 with the
// quadrant corrected by 3.141593, so results are the same to the last bit on every platform.
float SafeAtan2(float y, float x);
// angle less whole turns (exactly, by fmod) when it lies more than 8 turns from 0, else angle:
// the turn-by-turn folds run after it then end within a few rounds. A turn less of a large float
// rounds back to the float itself, so such a fold would never end; an infinite angle becomes NaN,
// which the folds pass through.
float ReduceWholeTurns(float angle, float turn);

// ---- Vectors -------------------------------------------------------------------------------

void Vec4Zero(Vec4* v);
void Vec4Set2(Vec4* v, float x, float y);     // (x, y, 0, 0)
void Vec4Set3(Vec4* v, float x, float y, float z);  // (x, y, z, 0)
// w is copied as its raw bits (a NaN payload survives).
void Vec4Set(Vec4* v, float x, float y, float z, float w);
uint32_t Vec4Set4(Vec4* v, float x, float y, float z, float w);  // returns w's bits
void Vec4SetAll(Vec4* v, const float* f);
void Vec4SetAllInt(Vec4* v, const int32_t* i);
void Vec4AddAssign(Vec4* a, const Vec4* b);
void Vec4SubAssign(Vec4* a, const Vec4* b);
void Vec4MulAssign(Vec4* a, const Vec4* b);  // component by component
void Vec4ScaleAssign(Vec4* a, const float* s);
void Vec4Add(const Vec4* a, Vec4* out, const Vec4* b);
void Vec4Sub(const Vec4* a, Vec4* out, const Vec4* b);
void Vec4Scale(const Vec4* a, Vec4* out, const float* s);

float Vec3Dot(const Vec4* a, const Vec4* b);
void Vec3Cross(Vec4* out, const Vec4* a, const Vec4* b);  // w = 0
float Vec3Length(const Vec4* v);
float Vec2Length(const Vec4* v);
float Vec2LengthSq(const Vec4* v);
// In place; a zero or NaN length makes x, y, z zero. w untouched.
void Vec3Normalize(Vec4* v);
// Normalises v in place (a zero or NaN length zeroes all four components), then out = v.
void Vec3Normalized(Vec4* out, Vec4* v);
// In place; returns the length (0 for a zero or NaN length, which leaves (0, 0, 0)).
float Vec3NormalizeLength(Vec3* v);
void Vec2Rotate(Vec4* v, float angle);
// Turns v's x, y, z about the axis (not normalised first) by the angle; w untouched.
void Vec3RotateAxisAngle(Vec4* v, const Vec4* axis, float angle);
// Loose per-component comparison: tolerance 0.001, or |b| x 0.01 when |b| >= 1 or a is 0,
// at most 0.01.
bool Vec4NearlyEqual(const Vec4* a, const Vec4* b);
bool PointInBox(const Vec4* p, const Vec4Box* box);  // inclusive, x, y and z

// ---- Matrices and quaternions --------------------------------------------------------------

void MatrixIdentity(Matrix44* m);
// out = a x b; out may be a or b.
void MatrixMultiply(const Matrix44* a, Matrix44* out, const Matrix44* b);
// a x b for affine matrices; the product is written to temp, then copied to out.
void MatrixMultiplyAffine(Matrix44* temp, Matrix44* out, const Matrix44* a, const Matrix44* b);
void Vec3TransformPoint(Vec4* out, const Vec4* v, const Matrix44* m);  // (x, y, z, 1) x m
// As Vec3TransformPoint, then x, y, z divided by w when w is neither 0 nor NaN.
void Vec3Project(Vec4* out, const Vec4* v, const Matrix44* m);
// Each of the three rows' x, y, z replaced by itself times m's 3 x 3 part.
void Matrix3x3RotateRows(Vec4* rows, const Matrix44* m);
// out's 3 x 3 part = transpose of m's; out's other entries untouched.
void Matrix3x3Transpose(Matrix44* out, const Matrix44* m);
// (m30, m31, m32, 0); a null m logs "arien" and gives (0, 0, 0, 0).
void MatrixGetTranslation(const Matrix44* m, Vec4* out);
// Translation cleared, axis rows normalised (zero rows stay zero).
void MatrixRotationOnly(Matrix44* out, const Matrix44* m);
// Rotation rebuilt through a quaternion, translation kept.
void MatrixOrthonormalize(Matrix44* out, const Matrix44* m);
// General inverse; a singular m gives the identity.
void MatrixInverse(Matrix44* out, const Matrix44* m);
// Inverse of an affine m through its 3 x 3 determinant; a singular m gives the identity.
void MatrixInverseAffine(Matrix44* out, const Matrix44* m);
// Splits m into scale (w 0), rotation quaternion and translation (w 0). Returns 0, or 1 with
// scale (1, 1, 1, 0), rotation (1, 0, 0, 0) and zero translation when an entry is NaN or
// beyond +-10,000,000.
int32_t MatrixDecompose(const Matrix44* m, Vec4* scale, Vec4* rotation, Vec4* translation);
void MatrixFromEuler(Matrix44* out, const Vec4* angles);
void MatrixToEuler(Vec4* out, const Matrix44* m);  // angles in (-pi, pi], w = 0
// View matrix from `from` towards `to`, view space y up. Exchanges y and z of *to in place
// unless the points coincide (then out is the identity).
void MatrixLookAt(Matrix44* out, const Vec4* from, Vec4* to, const Vec4* up, float roll);
void MatrixPerspective(Matrix44* out, float fov, float aspect, float nearZ, float farZ);
float MatrixXAxisAngle(const Matrix44* m);  // SafeAtan2(m00, m01)
float MatrixYaw(const Matrix44* m);         // SafeAtan2(m10, m11)
float MatrixXAxisTilt(const Matrix44* m);   // 1.570796 - SafeAtan2(m00, m02)

// Normalised (sin(a/2) axis, cos(a/2)); a zero or NaN length gives (1, 0, 0, 0).
void QuatFromAxisAngle(Vec4* out, const Vec4* axis, float angle);
void QuatMultiply(Vec4* out, const Vec4* p, const Vec4* q);  // Hamilton product p q
void QuatNormalize(Vec4* q);
void QuatToMatrix(Matrix44* out, const Vec4* q);
void QuatFromMatrix(Vec4* out, const Matrix44* m);
void QuatSlerp(Vec4* out, const Vec4* a, const Vec4* b, float t);

// ---- Projection ----------------------------------------------------------------------------

struct ScreenRect {
  float left, top, right, bottom;
};

// The view-projection product of the current frame, kept by the caller (the root record)
// so that many points per frame share one product.
struct ViewProjCache {
  Matrix44 viewProj;
  uint32_t frameCount;  // end-of-frame count at which viewProj was made
  uint8_t valid;
};

// Screen position of a world point: x, y in the rectangle, z the clip z, w the clip w
// (negative behind the camera). A null view or projection is left out of the product. With a
// cache, the product is reused while endFrameCount equals the stored count.
void WorldToScreen(Vec4* out, const Vec4* point, const ScreenRect* rect,
                   const Matrix44* projection, const Matrix44* view, ViewProjCache* cache,
                   uint32_t endFrameCount);

// ---- Geometric queries ---------------------------------------------------------------------

float DistSqPointSegment(const Vec4* p, const Vec4* a, const Vec4* b);
float DistPointSegment(const Vec4* p, const Vec4* a, const Vec4* b);
float DistSqPointSegmentXY(const Vec4* p, float ax, float ay, float bx, float by);
float DistSqPointSegment2D(const Vec4* p, const Vec4* a, const Vec4* b);
// Distance from p to segment ab; out = the closest point, w interpolated alike.
float ClosestPointOnSegment(const Vec4* p, const Vec4* a, const Vec4* b, Vec4* out);
float DistSqSegmentSegment(const Vec4* p0, const Vec4* p1, const Vec4* q0, const Vec4* q1);
// Whether p lies in triangle (a, b, d), edges included; p is taken to lie in its plane.
bool PointInTriangle(const Vec4* p, const Vec4* a, const Vec4* b, const Vec4* d);
// Slab test of a ray from origin against an axis-aligned box; an inverse-direction component
// of 0 marks an axis the ray runs parallel to.
bool RayHitsBox(float minX, float minY, float minZ, float maxX, float maxY, float maxZ,
                const Vec4* invDir, const Vec4* origin);
// The same test over three-float arrays, inline for walks that test many boxes against one ray.
[[gnu::always_inline]] inline bool RayHitsBoxArrays(const float* mins, const float* maxs, const float* inv,
                                                    const float* o) {
  for (int i = 0; i < 3; ++i)
    if (inv[i] == 0.0f && (maxs[i] - o[i]) * (mins[i] - o[i]) > 0.0f) return false;
  float lo = 0.0f;
  float hi = 0.0f;  // 0 = no exit yet
  for (int i = 0; i < 3; ++i) {
    float nearT = (mins[i] - o[i]) * inv[i];
    float farT = (maxs[i] - o[i]) * inv[i];
    if (inv[i] < 0.0f) {
      const float t = nearT;
      nearT = farT;
      farT = t;
    }
    if (nearT > lo) lo = nearT;
    if (i == 0)
      hi = farT;
    else if (farT != 0.0f && (hi == 0.0f || farT < hi))
      hi = farT;
    if (lo > hi) return false;
  }
  return true;
}
// Segment from -> to against an axis-aligned box, faces included: the ray from each end toward
// the other meets the box (RayHitsBox), which holds exactly when the segment does.
bool SegmentHitsAxisBox(const Vec4& lo, const Vec4& hi, const Vec4& from, const Vec4& to);
// Segment from -> to against an upright box turned about z by angle (radians): base is the
// middle of its bottom face, halfX and halfY its half sizes before the turn, height its height.
bool SegmentHitsTurnedBox(const Vec4& base, float halfX, float halfY, float height, float angle, const Vec4& from,
                          const Vec4& to);
// Segment from -> to against an oriented box: unit axes, full edge lengths.
bool SegmentHitsBox(const Vec4* centre, const Vec4* axis0, const Vec4* axis1, const Vec4* axis2,
                    float size0, float size1, float size2, const Vec4* from, const Vec4* to);

// What SegmentHitsNodeBoxes needs of one node of a model's flattened node list.
struct HitBoxNode {
  const Matrix44* world;
  float boxMin[3];  // local bounding box
  float boxMax[3];
  uint32_t nodeFlags;
  uint8_t hiddenByte;  // must be 0 for the node to be tested (unless hiddenNode)
  bool hiddenNode;      // CNode::IsHiddenNode
};

// A model's flattened node list, read one entry at a time through getNode (false for an
// empty entry), so the model layer needs no copy of its nodes.
struct HitBoxModel {
  const void* model;
  int32_t nodeCount;
  bool (*getNode)(const void* model, int32_t index, HitBoxNode* out);
};

// Segment against the bounding boxes of a model's nodes, placed by their world matrices times
// matrix (left out when it is IdentityMatrix or null). The first hit ends the walk; out (when
// given) receives that box's projected centre.
bool SegmentHitsNodeBoxes(const Matrix44* matrix, const HitBoxModel* model, const Vec4* from,
                          const Vec4* to, Vec4* out);

// ---- Interpolation and randomness ----------------------------------------------------------

float Lerp(float a, float b, float t);
// a..b at t clamped to 0..1: type 2 cosine in and out, 3 ease in, 4 ease out, else linear.
float EaseValue(int32_t type, float a, float b, float t);

struct Vec4Tween {
  Vec4 start;
  Vec4 end;
  float duration;
  float elapsed;
  int32_t type;  // easing type of EaseValue; 0 = none
};

// The eased value of the tween; false (out = end) when it has no easing or no duration.
bool Vec4TweenGet(const Vec4Tween* tween, Vec4* out);

// A float in [0, 1) from the C runtime generator (hal/crt_rand).
float RandomUnitFloat();

// ---- Quadtree cells ------------------------------------------------------------------------

// Linear quadtree codes of a box on the map grid (coordinates + 1024, 16-unit cells), once for
// each of three offsets. Cell and level are -1 where the box leaves the tree. Null offsets
// count as zero; null results are skipped.
struct QuadTreeQuery {
  const Vec4Box* box;
  const Vec4* offset[3];
  int32_t* cell[3];
  int32_t* level[3];
};

bool CalcQuadTreeCells(const QuadTreeQuery* query);

// ---- Vertex building -----------------------------------------------------------------------

struct StripVertex {
  float u, v;
  uint32_t colour;
  float x, y, z;
};

// Triangle strips of an ellipsoid, one per ring, from the calling thread's heap (free with
// MemFree). Returns the vertex count, (slices + 1) x rings x 2; 0 and a null array when
// slices or rings is below 1 or the allocation fails.
int32_t BuildSphereStrips(StripVertex** out, int32_t slices, int32_t rings, const Vec4* centre,
                          float radius, float heightScale);

struct TexturedVertex2D {
  float u, v;
  uint8_t r, g, b, a;
  float x, y;
  uint16_t mark;
};

struct ColorVertex2D {
  uint8_t r, g, b, a;
  float x, y;
  uint16_t mark;
};

void SetTexturedVertex2D(TexturedVertex2D* vertex, float x, float y, uint8_t r, uint8_t g,
                         uint8_t b, uint8_t a, float u, float v);
// mark = the 16-bit complement of k (callers pass 0, giving 0xFFFF).
void SetColorVertex2D(ColorVertex2D* vertex, float x, float y, int32_t k, uint8_t r, uint8_t g,
                      uint8_t b, uint8_t a);
