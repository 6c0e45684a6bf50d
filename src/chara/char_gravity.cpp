// Body lean, ground tilt and the gravity step of the vertical speed.
#include <cmath>

#include "chara/char_mgr.h"
#include "chara/char_move.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/player_stub.h"
#include "chara/scene_access.h"
#include "model/node.h"
#include "table/balance.h"

float WrapAngle(float a) {
  if (!std::isfinite(a)) return a;
  a = ReduceWholeTurns(a, kTwoPi);
  while (a > kPi) a -= kTwoPi;
  while (a < -kPi) a += kTwoPi;
  return a;
}

CCharMgr* MoveLeader() {
  CCharMgr* leader = GetCharaArea().moveHooks.leader;
  return leader ? leader : SceneLeader(CurrentScene());
}

bool ApplyBodyLean(CCharMgr* c, Matrix44* m) {
  if (std::fabs(c->m_pitch) >= 0.001f) {
    const float s = std::sin(c->m_pitch), k = std::cos(c->m_pitch);
    Matrix44 rx{{1, 0, 0, 0, 0, k, -s, 0, 0, s, k, 0, 0, 0, 0, 1}};
    Matrix44 out;
    MatrixMultiply(&rx, &out, m);
    *m = out;
  }
  if (std::fabs(c->m_roll) >= 0.001f) {
    const float s = std::sin(c->m_roll), k = std::cos(c->m_roll);
    Matrix44 ry{{k, 0, s, 0, 0, 1, 0, 0, -s, 0, k, 0, 0, 0, 0, 1}};
    Matrix44 out;
    MatrixMultiply(&ry, &out, m);
    *m = out;
  }
  return ApplyGroundTilt(c, m);
}

bool ApplyGroundTilt(CCharMgr* c, Matrix44* m) {
  if (!(c->m_objFlags & kCharObjFlagGroundTilt)) return false;
  const Vec4 u = c->m_upVector;
  if (std::fabs(u.x) < 0.001f && std::fabs(u.y) < 0.001f && std::fabs(u.z) > 0.999f) return false;
  const Vec4& cached = c->m_upCached;
  if (std::fabs(u.x - cached.x) > 0.001f || std::fabs(u.y - cached.y) > 0.001f || std::fabs(u.z - cached.z) > 0.001f) {
    if (std::fabs(u.x) + std::fabs(u.y) < 0.001f) {
      MatrixIdentity(&c->m_rotMatrix);
      c->m_upCached = u;
      return false;
    }
    const float angle = std::acos(std::fmin(std::fmax(u.z, -1.0f), 1.0f));
    const float len = std::sqrt(u.x * u.x + u.y * u.y);
    Vec4 axis{};
    if (len > 0.0f) axis = Vec4{u.y / len, -u.x / len, 0.0f, 0.0f};
    Vec4 q;
    QuatFromAxisAngle(&q, &axis, angle);
    const float ql = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (ql > 0.0f) q = Vec4{q.x / ql, q.y / ql, q.z / ql, q.w / ql};
    QuatToMatrix(&c->m_rotMatrix, &q);
    c->m_upCached = u;
  }
  Matrix44 out;
  MatrixMultiply(m, &out, &c->m_rotMatrix);
  *m = out;
  return true;
}

void DecayBodyLean(CCharMgr* c, bool reset) {
  if (reset) {
    c->m_pitch = c->m_roll = 0.0f;
    return;
  }
  if (GetCharaArea().moveHooks.contextState & 0x01u) return;
  const float keep = std::pow(0.2f, c->m_frameFactor);
  for (float* a : {&c->m_pitch, &c->m_roll}) *a = std::fabs(*a) >= 0.001f ? *a - keep * *a : 0.0f;
}

namespace {

// One ground probe from p: the contact normal, normalised; false without a hit.
bool ProbeNormal(CCharMgr* c, Vec4 p, Vec4* n) {
  p.z += 0.5f;
  Vec4 hit{}, normal{};
  uint32_t got;
  if (c->m_objFlags & kCharObjFlagSphereProbe) {
    got = MapSphereTest(CurrentScene(), c, &p, 0.5f, &hit, 3, &normal);
  } else {
    const Vec4 move{0.0f, 0.0f, -5.0f, 0.0f};
    got = MapRayTest(CurrentScene(), c, &p, &move, &hit, &normal, 3, nullptr);
  }
  if (!got) return false;
  const float len = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
  *n = len > 0.0f ? Vec4{normal.x / len, normal.y / len, normal.z / len, 0.0f} : Vec4{};
  return true;
}

}  // namespace

void UpdateGroundNormal(CCharMgr* c, bool force) {
  if (!(c->m_objFlags & kCharObjFlagGroundTilt)) return;
  Vec4 n{0.0f, 0.0f, 1.0f, 0.0f};
  if (force || c->m_onGround) {
    const Vec4 pos = *c->GetPos();
    if (c->m_groundNodeCount < 1) {
      ProbeNormal(c, pos, &n);
    } else {
      Vec4 sum{};
      int32_t hits = 0;
      const float* r = c->m_rotMatrix.m;
      for (int32_t i = 0; i < c->m_groundNodeCount; ++i) {
        CNode* node = c->m_groundNodes ? c->m_groundNodes[i] : nullptr;
        if (!node) continue;
        const float* w = node->m_worldmatrix.m;
        const float dx = w[12] - pos.x, dy = w[13] - pos.y, dz = w[14] - pos.z;
        // Back into the untilted pose: d times the transpose of the tilt rotation.
        const Vec4 p{pos.x + dx * r[0] + dy * r[1] + dz * r[2], pos.y + dx * r[4] + dy * r[5] + dz * r[6],
                     pos.z + dx * r[8] + dy * r[9] + dz * r[10], 0.0f};
        Vec4 hitN;
        if (ProbeNormal(c, p, &hitN)) {
          sum.x += hitN.x, sum.y += hitN.y, sum.z += hitN.z;
          ++hits;
        }
      }
      if (hits > 0) {
        const float len = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
        n = len > 0.0f ? Vec4{sum.x / len, sum.y / len, sum.z / len, 0.0f} : Vec4{};
      }
    }
  }
  if (c->m_objFlags & kCharObjFlagPitchOnly) {
    const float yaw = c->GetYaw();
    const float dx = -std::sin(yaw), dy = -std::cos(yaw);
    const float v = std::fmin(std::fmax(n.x * dx + n.y * dy, -1.0f), 1.0f);
    n = Vec4{v * dx, v * dy, std::sqrt(1.0f - v * v), 0.0f};
  }
  const float b = c->m_maxTilt;
  if (b > 0.0f && b <= kTwoPi && n.z < std::cos(b)) {
    const float l = std::sqrt(n.x * n.x + n.y * n.y);
    if (l > 0.0f) {
      Vec4 up{0.0f, 0.0f, 1.0f, 0.0f};
      const Vec4 axis{n.y / l, -n.x / l, 0.0f, 0.0f};
      Vec3RotateAxisAngle(&up, &axis, b);
      n = Vec4{up.x, up.y, up.z, 0.0f};
    } else {
      n = Vec4{0.0f, 0.0f, 1.0f, 0.0f};
    }
  }
  Vec4& u = c->m_upVector;
  u = Vec4{u.x + 0.2f * (n.x - u.x), u.y + 0.2f * (n.y - u.y), u.z + 0.2f * (n.z - u.z), u.w + 0.2f * (0.0f - u.w)};
  Vec3Normalize(&u);
}

void ApplyGravity(CCharMgr* c) {
  const CharMoveHooks& hooks = GetCharaArea().moveHooks;
  float a = c->m_frameFactor;
  const float g = GetBalanceValue(BalanceRowId::GRAVITY_MUL, 0);
  float low = -5.0f;
  if (CPlayerBody* p = AsPlayer(c); p && p->m_slowDescent == 1 && p->m_slowDescentPhase > 0.0f) low = -0.2125f;
  float d = 0.0f;
  const bool noGravity = c->m_followEffect != 0 || (c->m_flags & kCharFlagFloating) ||
                         (c->GetMotionAttrA() & kActNoGravity) || (c->m_flags & kCharFlagsHeld) ||
                         (c->m_kind == 1 && hooks.warpTarget);
  if (!noGravity) {
    bool floated = false;
    if (c->m_kind & 1) {
      if (c->m_flags & kCharFlagSwimming) {
        if (c->m_onGround && c->m_vSpeed < 0.0f) {
          const float f = c->m_frameFactor;
          const float s = f >= 1.0f ? f : f * f;
          c->m_vSpeed = 0.15f / s * c->m_vSpeed;
        }
        c->m_onGround = 1;
        d = c->m_vSpeed - g * 0.098f * a;
        floated = true;
      } else if (hooks.isFloatingAtSurface && hooks.isFloatingAtSurface(c)) {
        c->m_onGround = 1;
        Vec4 pos = *c->GetPos();
        float h = 0.02f * c->m_frameFactor;
        CPlayerBody* p = AsPlayer(c);
        const float limit = (p ? p->m_waterSurface : c->m_waterHeight) - 0.1f;
        if (pos.z + h > limit) h = limit - pos.z - 0.01f;
        pos.z += h;
        c->SetPosV(&pos);
        d = 0.0f;
        floated = true;
      }
    }
    if (!floated) {
      bool stop = false;
      if (c->m_flags & kCharFlagInWater) {
        a *= 0.875f;
        if (c->m_flags & kCharFlagDiving) {
          c->m_onGround = 0;
          if (std::fabs(c->m_vSpeed) < 0.01f) {
            stop = true;
          } else if (c->m_vSpeed < 0.0f) {
            const float h = c->m_vSpeed * c->m_frameFactor * 0.1f;
            c->m_vSpeed -= std::fmax(h, c->m_vSpeed);
            c->m_vSpeed += g * 0.098f * a;
          }
        }
      }
      d = stop ? 0.0f : c->m_vSpeed - g * 0.098f * a;
    }
  }
  c->m_vSpeed = std::fmin(std::fmax(d, low), 5.0f);
}
