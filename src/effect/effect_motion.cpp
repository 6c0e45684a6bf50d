// Where an instance is this frame: position, orbit, rotation, roll, scale, colour and texture
// rectangles from its motion slots and tracks; its parent or bound object; gravity and the
// ground tilt; and the draw matrix in the element's form (plain, beam, camera-facing or screen
// space). Angles of the data are degrees.
#include <cmath>
#include <cstring>

#include "effect/effect_maths.h"
#include "effect/effect_step.h"
#include "effect/pyrel_manager.h"
#include "libmisc/errorlog.h"

namespace {

constexpr float kDeg = 0.017453292f;

using GroundNormalFn = int32_t (*)(EffectInstance* instance, Vec4* normal);

bool On(const EffectElement* e, int32_t slot) { return (e->motions[slot].flags & 1u) != 0; }

void CheckNan(float v) {
  if (v != v) ErrorLog("nan");
}

float* Row(Matrix44& m, int32_t r) { return &m.m[4 * r]; }
const float* Row(const Matrix44& m, int32_t r) { return &m.m[4 * r]; }

Matrix44 Times(const Matrix44& a, const Matrix44& b) {
  Matrix44 out;
  MatrixMultiply(&a, &out, &b);
  return out;
}

// A facing matrix turned by the roll in its own plane: rows a and b mixed.
Matrix44 Turned(const Matrix44& f, float roll, int32_t a, int32_t b) {
  Matrix44 out = f;
  if (roll == 0.0f) return out;
  const float c = std::cos(roll), s = std::sin(roll);
  for (int32_t k = 0; k < 4; ++k) {
    Row(out, a)[k] = c * Row(f, a)[k] - s * Row(f, b)[k];
    Row(out, b)[k] = s * Row(f, a)[k] + c * Row(f, b)[k];
  }
  return out;
}

void TextureRects(const EffectElement* e, EffectInstance* inst, float t) {
  const int32_t layers = EffectElement::UsedTexSlots(e);
  for (int32_t i = 0; i < layers; ++i) {
    const ElementTexSlot& s = e->texSlots[i];
    float* rect = inst->texRects[i];
    if (s.texFlags & 1u) {
      if (s.cellsX < 1 || s.cellsY < 1) {
        rect[0] = rect[1] = 0.0f;
        rect[2] = rect[3] = 1.0f;
        continue;
      }
      uint32_t cell = 0;
      if (s.cellRate > 0.0f && t >= 0.0f) {
        const uint64_t count = (s.cellLast != 0 && s.cellFirst != 0)
                                   ? (s.cellLast > s.cellFirst ? s.cellLast - s.cellFirst : s.cellFirst - s.cellLast) + 1
                                   : uint64_t{s.cellsX} * s.cellsY;
        const int32_t n = count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(count);
        const int32_t index = TextureCellIndex(s.cellMode, t, s.cellRate, n);
        cell = s.cellLast < s.cellFirst ? s.cellFirst - static_cast<uint32_t>(index)
                                        : s.cellFirst + static_cast<uint32_t>(index);
      }
      rect[0] = static_cast<float>(cell % s.cellsX) / static_cast<float>(s.cellsX);
      rect[1] = static_cast<float>(cell / s.cellsX) / static_cast<float>(s.cellsY);
      rect[2] = rect[0] + 1.0f / static_cast<float>(s.cellsX);
      rect[3] = rect[1] + 1.0f / static_cast<float>(s.cellsY);
      continue;
    }
    float v[4];
    if (PyrelTrackValue(e, kTrackUR00 + 2 * i, t, v)) {
      for (int32_t k = 0; k < 4; ++k) rect[k] = v[k];
    } else {
      for (int32_t k = 0; k < 4; ++k) rect[k] = s.uvRect[k];
    }
    if (PyrelTrackValue(e, kTrackUS00 + 2 * i, t, v)) {
      const bool polar = ((e->shapeType >= 5 && e->shapeType <= 8) || e->shapeType == 12) && (s.texFlags & 4u);
      if (polar) {
        rect[0] += v[0];
        rect[1] += v[1];
        rect[2] += v[2];
      } else {
        rect[0] += v[0];
        rect[2] += v[0];
        rect[1] += v[1];
        rect[3] += v[1];
      }
    }
  }
}

// The beam between bound objects A and B, facing the camera about its own axis.
Matrix44 Beam(const EffectInstance* inst, const PyrelFrameView& view, const float S[3]) {
  const float s = (inst->offsetScale[0] + inst->offsetScale[1] + inst->offsetScale[2]) / 3.0f;
  const float width = S[0] * s;
  const float head = S[1] * 0.5f * s;
  const float tail = S[2] * 0.5f * s;
  const float* a = &inst->matrixACopy.m[12];
  const float* b = &inst->matrixBCopy.m[12];
  const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const float total = head + length + tail;
  const float y = SafeAtan2(d[0], d[1]);
  const float q = SafeAtan2(d[2], std::sqrt(d[0] * d[0] + d[1] * d[1]));
  const float v[3] = {view.view.m[2], view.view.m[6], view.view.m[10]};
  const float cy = std::cos(y), sy = std::sin(y), cq = std::cos(q), sq = std::sin(q);
  const float r = SafeAtan2(cq * v[2] - sq * (v[1] * cy + v[0] * sy), v[0] * cy - v[1] * sy) + 1.5707965f;
  const float u[3] = {cy, -sy, 0.0f};
  const float w3[3] = {-sq * sy, -sq * cy, cq};
  const float axis[3] = {cq * sy, cq * cy, sq};
  Matrix44 D = IdentityMatrix;
  for (int32_t k = 0; k < 3; ++k) {
    Row(D, 0)[k] = width * (std::cos(r) * u[k] + std::sin(r) * w3[k]);
    Row(D, 1)[k] = total * axis[k];
    Row(D, 2)[k] = -std::sin(r) * u[k] + std::cos(r) * w3[k];
    Row(D, 3)[k] = a[k] + (total * 0.5f - head) * axis[k];
  }
  return D;
}

}  // namespace

void PyrelUpdateInstanceMotion(CPyrelManager* m, EffectInstance* inst, uint32_t, float, bool first) {
  const EffectElement* e = inst->element;
  const PyrelFrameView& view = m->frame;
  const float t = inst->time;
  const Vec4* mv = inst->motionVectors;
  float tv[4];

  // 1-2: position and orbit.
  Vec4 p = mv[0];
  if (On(e, kMotionVelocity)) {
    p.x += t * mv[1].x;
    p.y += t * mv[1].y;
    p.z += t * mv[1].z;
  }
  if (On(e, kMotionAcceleration)) {
    const float h = 0.5f * t * t;
    p.x += h * mv[2].x;
    p.y += h * mv[2].y;
    p.z += h * mv[2].z;
  }
  if (PyrelTrackValue(e, kTrackPOSI, t, tv)) {
    p.x += tv[0];
    p.y += tv[1];
    p.z += tv[2];
  }
  Vec4 R{0.0f, 0.0f, 0.0f, 0.0f};
  const bool revo = PyrelTrackValue(e, kTrackREVO, t, tv);
  if (On(e, kMotionRevolutionSpeed) || revo) {
    R = Vec4{t * mv[4].x, t * mv[4].y, t * mv[4].z, 0.0f};
    Vec4AddAssign(&R, &inst->revolutionOffset);
    if (revo) {
      R.x += tv[0];
      R.y += tv[1];
      R.z += tv[2];
    }
    if (R.y != 0.0f) {
      const float sn = std::sin(-R.y * kDeg), cs = std::cos(-R.y * kDeg);
      const float x = cs * p.x + sn * p.z, z = cs * p.z - sn * p.x;
      p.x = x;
      p.z = z;
    }
    if (R.x != 0.0f) {
      const float sn = std::sin(R.x * kDeg), cs = std::cos(R.x * kDeg);
      const float y = cs * p.y + sn * p.z, z = cs * p.z - sn * p.y;
      p.y = y;
      p.z = z;
    }
    if (R.z != 0.0f) {
      const float sn = std::sin(-R.z * kDeg), cs = std::cos(-R.z * kDeg);
      const float x = cs * p.x - sn * p.y, y = cs * p.y + sn * p.x;
      p.x = x;
      p.y = y;
    }
  }
  const Vec4 untransformed = p;

  // 3-4: roll and orientation (degrees in the data, radians from here on).
  float K = PyrelTrackValue(e, kTrackRT2D, t, tv) ? tv[0] * kDeg : 0.0f;
  if (On(e, kMotionRollSpeed)) K = (mv[3].x * t + inst->rollOffset) * kDeg + K;
  Vec4 Q{0.0f, 0.0f, 0.0f, 0.0f};
  if (On(e, kMotionRotationSpeed)) {
    Q = Vec4{t * mv[5].x, t * mv[5].y, t * mv[5].z, 0.0f};
    Vec4AddAssign(&Q, &inst->rotationOffset);
  }
  if (PyrelTrackValue(e, kTrackROTA, t, tv)) {
    Q.x += tv[0];
    Q.y += tv[1];
    Q.z += tv[2];
  }
  const Vec4 E{Q.x + R.x, Q.y + R.y, Q.z + R.z, 0.0f};
  for (float v : {p.x, p.y, p.z, E.x, E.y, E.z, K}) CheckNan(v);

  // 5: scale.
  float S[3] = {1.0f, 1.0f, 1.0f};
  if (On(e, kMotionScale)) {
    if (e->shapeType == 9) {
      S[0] = S[1] = S[2] = mv[6].x;
    } else if (e->shapeType != 10) {
      S[0] = mv[6].x;
      S[1] = mv[6].y;
      S[2] = mv[6].z;
    }
  }
  if (PyrelTrackValue(e, kTrackSCAL, t, tv)) {
    inst->scaleW = tv[3];
    if (e->shapeType == 9) {
      for (float& s : S) s *= tv[0];
    } else if (e->shapeType != 10) {
      for (int32_t k = 0; k < 3; ++k) S[k] *= tv[k];
    }
  }

  // 6-7: colour and texture rectangles.
  if (e->shapeType != 0) {
    if (PyrelTrackValue(e, kTrackCOLO, t, tv))
      for (int32_t k = 0; k < 4; ++k) inst->colour[k] = tv[k] < 0.0f ? 0.0f : tv[k];
    if (PyrelTrackValue(e, kTrackSPEC, t, tv)) {
      for (int32_t k = 0; k < 3; ++k) inst->secondColour[k] = tv[k] < 0.0f ? 0.0f : (tv[k] > 1.0f ? 1.0f : tv[k]);
      inst->secondColour[3] = 0.0f;
    }
    TextureRects(e, inst, t);
  }

  // 8: the local matrix.
  Matrix44 L;
  EulerToMatrix(&L, E.z * kDeg, E.x * kDeg, E.y * kDeg);
  Matrix44 Lr = L;
  Row(L, 3)[0] = p.x;
  Row(L, 3)[1] = p.y;
  Row(L, 3)[2] = p.z;

  // 9: attachment.
  bool scaled = false;
  bool haveM = false;
  Matrix44 M = IdentityMatrix;
  const float* os = inst->offsetScale;
  if (inst->attachKind == 1) {
    const EffectInstance* parent = inst->parent;
    bool refreshed = false;
    if (parent && (inst->followMode == 2 || (inst->followMode == 1 && first))) {
      inst->attachMatrix = parent->world;
      if (inst->scaleMode == 1)
        for (int32_t k = 0; k < 4; ++k) inst->inheritedScale[k] = parent->drawScale[k];
      if (e->mainFlags & 0x400u) inst->inheritedRoll = parent->roll;
      refreshed = true;
    }
    if (inst->followMode != 0) {
      if (inst->scaleMode == 1) {
        const float* is = inst->inheritedScale;
        for (int32_t k = 0; k < 3; ++k) Row(L, 3)[k] *= is[k];
        if (e->shapeType == 9 || e->shapeType == 11) {
          for (int32_t k = 0; k < 3; ++k) inst->drawScale[k] = is[k] * S[0];
          const float mean = (is[0] + is[1] + is[2]) / 3.0f;
          for (float& s : S) s *= mean;
        } else if (e->shapeType == 10) {
          for (int32_t k = 0; k < 3; ++k) inst->drawScale[k] = is[k];
        } else {
          for (int32_t k = 0; k < 3; ++k) {
            S[k] *= is[k];
            inst->drawScale[k] = S[k];
          }
        }
        inst->drawScale[3] = 1.0f;
        scaled = true;
      }
      const float* at = Row(inst->attachMatrix, 3);
      if (inst->inheritMode == 0) {
        if (inst->offsetKind == 1 || inst->offsetKind == 2) {
          for (int32_t k = 0; k < 3; ++k) Row(L, 3)[k] += at[k];
        } else {
          M = IdentityMatrix;
          for (int32_t k = 0; k < 3; ++k) {
            Row(M, k)[k] = os[k];
            Row(M, 3)[k] = at[k];
          }
          haveM = true;
          L = Times(L, M);
        }
      } else if (inst->inheritMode == 1) {
        L = Times(L, inst->attachMatrix);
      } else if (inst->inheritMode == 2) {
        if (refreshed) inst->parentYaw = MatrixYaw(&inst->attachMatrix);
        const float sn = std::sin(inst->parentYaw), cs = std::cos(inst->parentYaw);
        M = IdentityMatrix;
        Row(M, 0)[0] = os[0] * cs;
        Row(M, 0)[1] = -os[1] * sn;
        Row(M, 1)[0] = os[0] * sn;
        Row(M, 1)[1] = os[1] * cs;
        Row(M, 2)[2] = os[2];
        for (int32_t k = 0; k < 3; ++k) Row(M, 3)[k] = at[k];
        haveM = true;
        L = Times(L, M);
      }
      if (e->mainFlags & 0x400u) K += inst->inheritedRoll;
    }
  } else {
    const Matrix44& o = inst->offsetMatrix;
    if (inst->offsetKind == 2) {
      for (int32_t k = 0; k < 3; ++k) Row(L, 3)[k] += Row(o, 3)[k];
    } else if (inst->offsetKind == 3) {
      L = Times(L, o);
    }
    // A bound object that went away leaves its last matrix in place.
    if (inst->attachKind == 2) {
      if (inst->matrixA) inst->attachMatrix = inst->matrixACopy;
      L = Times(L, inst->attachMatrix);
    } else if (inst->attachKind == 3) {
      if (inst->matrixB) inst->attachMatrix = inst->matrixBCopy;
      L = Times(L, inst->attachMatrix);
    }
  }
  if (!scaled) {
    for (int32_t k = 0; k < 3; ++k) inst->drawScale[k] = S[k];
    inst->drawScale[3] = 1.0f;
  }

  // 10: gravity.
  const bool screen = (e->shapeFlags & 0x40u) != 0;
  const float g = mv[kMotionGravity].z;
  if (g != 0.0f) Row(L, 3)[screen ? 1 : 2] -= g * t * t * 0.5f;

  // 11: the placement of this frame.
  inst->previousWorld = first ? L : inst->world;
  inst->world = L;
  inst->roll = K;

  // 12: tilt to the ground under the instance.
  const auto ground = reinterpret_cast<GroundNormalFn>(m->callbacks[4]);
  if (e->angleDeg >= 0.0009765625f && ground) {
    Vec4 n{0.0f, 0.0f, 1.0f, 0.0f};
    if (ground(inst, &n)) {
      const float limit = e->angleDeg * kDeg;
      float a = SafeAtan2(n.y, n.z), b = SafeAtan2(-n.x, n.z);
      a = a > limit ? limit : (a < -limit ? -limit : a);
      b = b > limit ? limit : (b < -limit ? -limit : b);
      Matrix44 T;
      if (EulerToMatrix(&T, 0.0f, a, b)) {
        Matrix44 base = haveM ? M : inst->world;
        Row(base, 3)[0] = Row(base, 3)[1] = Row(base, 3)[2] = 0.0f;
        const Matrix44 turned = Times(base, T);
        for (int32_t r = 0; r < 3; ++r)
          for (int32_t k = 0; k < 4; ++k) Row(inst->world, r)[k] = Row(turned, r)[k];
      }
    }
  }

  // 13-14: the draw matrix.
  const Matrix44& W = inst->world;
  Matrix44 D = W;
  bool beam = false;
  const int32_t shape = e->shapeType;
  if (shape == 11) {
    D = Beam(inst, view, S);
    beam = true;
  } else if (screen) {
    const float Wd = static_cast<float>(e->refWidth > 1 ? e->refWidth : 1);
    const float Ht = static_cast<float>(e->refHeight > 1 ? e->refHeight : 1);
    const float Dp = 8.0f * (Wd > Ht ? Wd : Ht);
    if (shape == 2) {
      for (int32_t k = 0; k < 4; ++k) {
        const float up = Row(D, 1)[k];
        Row(D, 1)[k] = -Row(D, 2)[k];
        Row(D, 2)[k] = up;
      }
    } else if (shape == 1) {
      const float c = std::cos(K), s = std::sin(K);
      const float rows[3][3] = {{os[0] * c, -os[1] * s, 0.0f}, {os[0] * s, os[1] * c, 0.0f}, {0.0f, 0.0f, -os[2] / Dp}};
      for (int32_t r = 0; r < 3; ++r)
        for (int32_t k = 0; k < 3; ++k) Row(D, r)[k] = rows[r][k];
    }
    for (int32_t r = 0; r < 3; ++r) {
      Row(D, r)[0] *= 2.0f / Wd;
      Row(D, r)[1] *= 2.0f / Ht;
      if (shape != 1) Row(D, r)[2] *= -1.0f / Dp;
    }
    Row(D, 3)[0] *= 2.0f / Wd;
    Row(D, 3)[1] *= 2.0f / Ht;
    // The depth is 0.125 plus 0.875 times the element's own z.
    Row(D, 3)[2] *= -1.0f / Dp;
    float z = 0.125f - Dp * Row(D, 3)[2] * 0.875f;
    Row(D, 3)[2] = z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z);
  } else if (shape == 1) {
    const Matrix44 F = Turned(view.derived[0], K, 0, 1);
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t k = 0; k < 4; ++k) Row(D, r)[k] = os[r] * Row(F, r)[k];
    for (int32_t k = 0; k < 3; ++k) Row(D, 3)[k] = Row(W, 3)[k];
  } else if (e->mainShortA != 0 && (shape < 0 || (shape >= 2 && shape <= 8) || shape > 11)) {
    Matrix44 Lp = Lr;
    for (int32_t r = 0; r < 3; ++r)
      if (os[r] != 1.0f)
        for (int32_t k = 0; k < 3; ++k) Row(Lp, r)[k] *= os[r];
    const int32_t mode = e->mainShortA;
    if (mode == 1 || mode == 2) {
      Matrix44 F = mode == 2 ? view.derived[2]
                             : (shape == 3 ? Turned(view.derived[0], K, 0, 1) : Turned(view.derived[1], K, 0, 2));
      if (mode == 1 && shape != 3 && K != 0.0f) {
        // About its own y axis: rows 0 and 2 mixed.
        const float c = std::cos(K), s = std::sin(K);
        F = view.derived[1];
        for (int32_t k = 0; k < 4; ++k) {
          Row(F, 0)[k] = c * Row(view.derived[1], 0)[k] - s * Row(view.derived[1], 2)[k];
          Row(F, 2)[k] = c * Row(view.derived[1], 2)[k] + s * Row(view.derived[1], 0)[k];
        }
      }
      D = Times(Lp, F);
      for (int32_t k = 0; k < 3; ++k) Row(D, 3)[k] = Row(W, 3)[k];
    } else if (mode == 3 || mode == 4) {
      float o[3] = {untransformed.x, untransformed.y, untransformed.z};
      if (inst->offsetKind == 2) {
        for (int32_t k = 0; k < 3; ++k) o[k] += Row(inst->offsetMatrix, 3)[k];
      } else if (inst->offsetKind == 3) {
        const Matrix44& om = inst->offsetMatrix;
        const float q[3] = {o[0], o[1], o[2]};
        for (int32_t k = 0; k < 3; ++k) o[k] = q[0] * Row(om, 0)[k] + q[1] * Row(om, 1)[k] + q[2] * Row(om, 2)[k];
      }
      const Matrix44& F = mode == 4 ? view.derived[2] : (shape == 3 ? view.derived[0] : view.derived[1]);
      for (int32_t k = 0; k < 3; ++k) Row(Lp, 3)[k] = o[k];
      D = Times(Lp, F);
      for (int32_t k = 0; k < 3; ++k) Row(D, 3)[k] += Row(W, 3)[k] - o[k];
    }
  }
  if (!beam)
    for (int32_t r = 0; r < 3; ++r)
      if (S[r] != 1.0f)
        for (int32_t k = 0; k < 3; ++k) Row(D, r)[k] *= S[r];
  inst->drawMatrix = D;
}
