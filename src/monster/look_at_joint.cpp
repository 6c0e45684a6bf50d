// Look-at joint chains: angle sharing, easing, blending and the node attachment.
#include "monster/look_at_joint.h"

#include <algorithm>
#include <cmath>

#include "model/node.h"

namespace look_at_joint {
namespace {

constexpr float kJointPi = 3.1415929794311523f;
constexpr float kJointTwoPi = 6.283185958862305f;

// Into (-pi, pi]: pi stays pi, -pi becomes pi. A value that is not finite is taken as 0.
float Wrap(float a) {
  if (!std::isfinite(a)) return 0.0f;
  if (std::fabs(a) > 64.0f * kJointTwoPi) a = std::fmod(a, kJointTwoPi);
  while (a > kJointPi) a -= kJointTwoPi;
  while (a <= -kJointPi) a += kJointTwoPi;
  return a;
}

void Attach(LookAtJoint* j) {
  if (!j->node) return;
  j->node->m_overridematrix = &j->matrix;
  j->node->m_state |= kStateOverrideInner;
}

void Detach(LookAtJoint* j) {
  if (!j->node) return;
  if (j->node->m_overridematrix == &j->matrix) j->node->m_overridematrix = nullptr;
  j->node->m_state &= ~kStateOverrideInner;
}

void Conjugate(Vec4* out, const Vec4* q) { *out = Vec4{-q->x, -q->y, -q->z, q->w}; }

// Rotation about x by -tilt, then about z by turn (row vectors), translation row (0, 0, 0, 1).
void TiltTurnMatrix(Matrix44* m, float tilt, float turn) {
  const float cx = std::cos(-tilt), sx = std::sin(-tilt);
  const float cz = std::cos(turn), sz = std::sin(turn);
  // Rx = [1 0 0; 0 cx sx; 0 -sx cx], Rz = [cz sz 0; -sz cz 0; 0 0 1]; Rx * Rz.
  const float r[16] = {cz,       sz,       0.0f, 0.0f,  //
                       -cx * sz, cx * cz,  sx,   0.0f,  //
                       sx * sz,  -sx * cz, cx,   0.0f,  //
                       0.0f,     0.0f,     0.0f, 1.0f};
  for (int32_t i = 0; i < 16; ++i) m->m[i] = r[i];
}

void ApplyOne(LookAtJoint* j, float r, const Vec4* q, float e) {
  j->blend = j->active ? std::min(j->blend + r, 1.0f) : std::max(j->blend - r, 0.0f);
  if (j->axisAngleMode) {
    const float t = j->tilt, u = j->turn;
    const float dx = std::cos(u) * std::cos(t);
    Vec4 want{std::sin(t), 0.0f, std::sin(u) * std::cos(t), 0.0f};
    const float len = std::sqrt(want.x * want.x + want.z * want.z);
    if (len > 0.0f) want.x /= len, want.z /= len;
    else want = Vec4{};
    const float wantAngle = std::acos(std::clamp(dx, -1.0f, 1.0f));
    float* a = j->axisAngle;
    a[0] += (want.x - a[0]) * e;
    a[1] += (0.0f - a[1]) * e;
    a[2] += (want.z - a[2]) * e;
    const float al = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (al > 0.0f) a[0] /= al, a[1] /= al, a[2] /= al;
    a[3] += (j->blend * wantAngle - a[3]) * e;
    const Vec4 axis{a[0], a[1], a[2], 0.0f};
    Vec4 rot, qc, tmp, local;
    QuatFromAxisAngle(&rot, &axis, a[3]);
    const Vec4 base = q ? *q : Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    Conjugate(&qc, &base);
    QuatMultiply(&tmp, &qc, &rot);
    QuatMultiply(&local, &tmp, &base);
    QuatToMatrix(&j->matrix, &local);
    j->matrix.m[12] = j->matrix.m[13] = j->matrix.m[14] = 0.0f;
    j->matrix.m[15] = 1.0f;
  } else {
    TiltTurnMatrix(&j->matrix, j->tilt, j->turn);
  }
  Attach(j);
}

}  // namespace
}  // namespace look_at_joint

LookAtJoint* ResetLookAtJoint(LookAtJoint* joint) {
  if (!joint) return joint;
  joint->tilt = 0.0f;
  joint->turn = 0.0f;
  joint->axisAngle[0] = 0.0f;
  joint->axisAngle[1] = 0.0f;
  joint->axisAngle[2] = 1.0f;
  joint->axisAngle[3] = 0.0f;
  return joint;
}

int32_t CollectLookAtChain(LookAtJoint* joint, LookAtJoint** out, int32_t capacity) {
  int32_t n = 0;
  for (LookAtJoint* j = joint; j && n < capacity; j = j->next) {
    // A link back into the chain ends it.
    if (std::find(out, out + n, j) != out + n) break;
    out[n++] = j;
  }
  if (joint && joint->link == LookAtLink::kTowardRoot) std::reverse(out, out + n);
  return n;
}

CNode* LookAtChainRoot(LookAtJoint* joint) {
  LookAtJoint* chain[kLookAtChainMax];
  const int32_t n = CollectLookAtChain(joint, chain, kLookAtChainMax);
  return n > 0 ? chain[0]->node : nullptr;
}

CNode* LookAtChainHead(LookAtJoint* joint) {
  LookAtJoint* chain[kLookAtChainMax];
  const int32_t n = CollectLookAtChain(joint, chain, kLookAtChainMax);
  return n > 0 ? chain[n - 1]->node : nullptr;
}

void SetLookAtChainActive(LookAtJoint* joint, uint8_t active) {
  LookAtJoint* chain[kLookAtChainMax];
  const int32_t n = CollectLookAtChain(joint, chain, kLookAtChainMax);
  for (int32_t i = 0; i < n; ++i) chain[i]->active = active;
}

// Worked root first: each joint sees the bounds that the joints nearer the head can still reach
// and the weight sum from itself to the head; what it takes is removed from the request.
float DistributeLookAtAngles(LookAtJoint* joint, float* angles, float rate, float weightSum, float tiltMin,
                             float tiltMax, float turnMin, float turnMax) {
  using namespace look_at_joint;
  LookAtJoint* chain[kLookAtChainMax];
  const int32_t n = CollectLookAtChain(joint, chain, kLookAtChainMax);
  if (n == 0 || !angles) return weightSum;
  float sumTo[kLookAtChainMax] = {};  // weight sum from joint i to the head, plus the given sum
  float bounds[kLookAtChainMax][4];  // limits of the joints nearer the head, plus the given ones
  for (int32_t i = n - 1; i >= 0; --i) {
    const bool head = i == n - 1;
    sumTo[i] = (head ? weightSum : sumTo[i + 1]) + chain[i]->weight;
    if (head) {
      bounds[i][0] = tiltMin, bounds[i][1] = tiltMax, bounds[i][2] = turnMin, bounds[i][3] = turnMax;
    } else {
      const LookAtJoint* h = chain[i + 1];
      bounds[i][0] = bounds[i + 1][0] + h->tiltMin;
      bounds[i][1] = bounds[i + 1][1] + h->tiltMax;
      bounds[i][2] = bounds[i + 1][2] + h->turnMin;
      bounds[i][3] = bounds[i + 1][3] + h->turnMax;
    }
  }
  float left = sumTo[0];
  for (int32_t i = 0; i < n; ++i) {
    LookAtJoint* j = chain[i];
    const float s = left;
    const float share = s != 0.0f ? j->weight / s : 0.0f;
    const float t = Wrap(angles[0]), u = Wrap(angles[2]);
    float ts = t < bounds[i][0] ? t - bounds[i][0] : t > bounds[i][1] ? t - bounds[i][1] : t * share;
    float us = u < bounds[i][2] ? u - bounds[i][2] : u > bounds[i][3] ? u - bounds[i][3] : u * share;
    ts = std::clamp(ts, std::min(j->tiltMin, j->tiltMax), std::max(j->tiltMin, j->tiltMax));
    us = std::clamp(us, std::min(j->turnMin, j->turnMax), std::max(j->turnMin, j->turnMax));
    j->tilt += (ts - j->tilt) * rate;
    j->turn += (us - j->turn) * rate;
    angles[0] = t - ts;
    angles[2] = u - us;
    left = s - j->weight;
  }
  return left;
}

void ApplyLookAtJoint(LookAtJoint* joint, float blendRate, const Vec4* q, float axisEase) {
  using namespace look_at_joint;
  LookAtJoint* chain[kLookAtChainMax];
  const int32_t n = CollectLookAtChain(joint, chain, kLookAtChainMax);
  for (int32_t i = 0; i < n; ++i) ApplyOne(chain[i], blendRate, q, axisEase);
}

void MarkLookAtChain(LookAtJoint* joint, bool attach) {
  using namespace look_at_joint;
  LookAtJoint* chain[kLookAtChainMax];
  const int32_t n = CollectLookAtChain(joint, chain, kLookAtChainMax);
  for (int32_t i = 0; i < n; ++i) attach ? Attach(chain[i]) : Detach(chain[i]);
}
