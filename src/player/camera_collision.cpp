#include <cmath>

#include "libmisc/errorlog.h"
#include "player/camera_internal.h"

using namespace camdetail;

namespace {

constexpr int32_t kSweepPasses = 64;

bool SameSigns(const Vec4& v, const Vec4& u) {
  auto ok = [](float a, float b) { return a == 0.0f || (a > 0.0f) == (b > 0.0f); };
  return ok(v.x, u.x) && ok(v.y, u.y) && ok(v.z, u.z);
}

// Sweeps a point from `from` to `to`, stopping under ceilings that face the move; passes through
// other surfaces. Bounded: a sweep that does not finish keeps its last position.
Vec4 SweepPoint(SceneCamera* cam, const Vec4& from, const Vec4& to) {
  const uint32_t mask = CameraRayMask(cam);
  const Vec4 whole = Sub(to, from);
  const Vec4 u = Unit(whole);
  Vec4 start = from, move = whole, last = from;
  for (int32_t pass = 0; pass < kSweepPasses; ++pass) {
    Vec4 hit{}, n{};
    if (!Ray(cam, start, move, mask, &hit, &n)) return to;
    const Vec4 m = Unit(move);
    if (n.z <= -0.5f && Dot(n, m) < 0.0f) return Sub(hit, Mul(m, 0.001f));
    const Vec4 ahead = Dot(Sub(hit, start), m) > 0.0f ? hit : start;
    start = Add(ahead, Mul(m, 0.001f));
    const Vec4 remaining = Sub(to, start);
    if (Dot(remaining, u) <= 0.0f) return Sub(hit, Mul(m, 0.001f));
    last = start;
    if (!(Dot(remaining, remaining) < Dot(move, move) - 0.001f)) {
      const Vec4 shrunk = Mul(remaining, 0.99f);
      start = Add(start, Sub(shrunk, move));
      move = shrunk;
    } else {
      move = remaining;
    }
  }
  if (!cam->reportedSweep) {
    cam->reportedSweep = 1;
    ErrorLog("camera: point sweep stopped after %d passes\n", kSweepPasses);
  }
  return last;
}

bool LeaderGrounded(const SceneCamera* cam) {
  CCharMgr* leader = Leader(cam);
  return !leader || (leader->m_onGround && !leader->m_falling);
}

}  // namespace

void CalcZu8IdealToObject(SceneCamera* cam) {
  CameraGameplayState& p = cam->play;
  const uint32_t mask = CameraRayMask(cam);
  if (LeaderGrounded(cam)) {
    p.colFollow = p.followPoint;
    p.colPivot = p.pivot;
  } else {
    p.colFollow = SweepPoint(cam, p.prevColFollow, p.followPoint);
    p.colPivot = SweepPoint(cam, p.prevColPivot, p.pivot);
  }
  // Pivot relaxation toward the unswept pivot when the follow point went through.
  const Vec4 df = Sub(p.colFollow, p.followPoint);
  if (std::fabs(df.x) <= 0.01f && std::fabs(df.y) <= 0.01f && std::fabs(df.z) <= 0.01f)
    p.colPivot = Mix(p.colPivot, p.pivot, 0.75f * std::fmin(SmoothStep(cam), 1.0f));
  // Eye.
  Vec4 hit{}, n{};
  if (!Ray(cam, p.prevColEye, Sub(p.idealEye, p.prevColEye), mask, &hit, &n)) {
    p.colEye = p.idealEye;
  } else {
    const Vec4 u = Unit(Sub(p.colPivot, p.idealEye));
    const Vec4 pr = Sub(p.prevColPivot, p.prevColEye);
    const float r2 = Dot(pr, pr);
    Vec4 accepted = p.idealEye;
    Vec4 start = p.idealEye;
    Vec4 move = Sub(p.colPivot, start);
    for (int32_t pass = 0; pass < kSweepPasses; ++pass) {
      if (!Ray(cam, start, move, mask, &hit, &n)) break;
      Vec4 candidate = hit;
      if (Dot(Unit(Sub(hit, start)), u) < 0.5f) candidate = Add(start, Mul(u, 0.01f));
      if (Dot(n, u) > 0.0f) {
        const Vec4 toPivot = Sub(candidate, p.colPivot);
        if (Dot(toPivot, toPivot) >= r2) {
          const Vec4 reach = Add(candidate, Mul(u, 0.01f));
          Vec4 h2{}, n2{};
          if (!Ray(cam, p.prevColEye, Sub(reach, p.prevColEye), mask, &h2, &n2)) {
            accepted = reach;
            break;
          }
          candidate = h2;
        } else {
          accepted = Add(candidate, Mul(u, 0.01f));
        }
      }
      start = Add(candidate, Mul(u, 0.01f));
      move = Sub(p.colPivot, start);
      if (!SameSigns(move, u)) break;
    }
    p.colEye = accepted;
  }
  // Keep the eye out of a locked-on enemy.
  CameraFishingState fish;
  if (p.lockTarget && !FishingFrames(cam, &fish)) {
    const float radius = ChrOf(p.lockTarget)->m_radius;
    const float big = std::fmin(2.0f * radius, radius + 6.0f);
    if (Len(Sub(p.colEye, p.lockPoint)) < big) {
      const Vec4 d = Unit(Sub(p.colEye, p.colPivot));
      const float a = Dot(Sub(p.lockPoint, p.colPivot), d);
      const Vec4 v = Sub(p.lockPoint, Add(p.colPivot, Mul(d, a)));
      const float k = big * big - Dot(v, v);
      if (k >= 0.0f) {
        const float along = a + std::sqrt(k);
        const float w = p.colEye.w;
        p.colEye = Add(p.colPivot, Mul(d, along));
        p.colEye.w = w;
        const float limit = std::fmax(p.distance, Balance(cam, BalanceRowId::CAMERA_DEFAULT_PARAM, 0)) * 3.0f;
        if (along > limit) p.colEye = Add(p.colPivot, Mul(d, limit));
      } else {
        ErrorLog("CalcZu8IdealToObject : calc target gvcollr error.\n\n");
      }
    }
  }
}

bool CameraEyeOutOfSolid(SceneCamera* cam, int32_t force) {
  CameraGameplayState& p = cam->play;
  const uint32_t mask = CameraRayMask(cam);
  Vec4 d = Sub(p.colPivot, p.colEye);
  Vec4 start = p.colEye, result = p.colEye;
  bool moved = false;
  const float h = p.distance * 0.5f;
  const Vec4 u = Unit(d);
  for (int32_t ray = 0; ray < 10; ++ray) {
    Vec4 hit{}, n{};
    if (!Ray(cam, start, d, mask, &hit, &n)) break;
    if (Dot(Unit(n), u) > 0.0f) {
      result = hit;
      moved = true;
    } else if (!force && Len(Sub(hit, p.colEye)) >= h) {
      break;
    }
    start = Add(hit, Mul(u, 0.01f));
    d = Sub(p.colPivot, start);
    if (!SameSigns(d, u)) break;
  }
  p.colEye = result;
  p.colEye.w = 0.0f;
  return moved;
}

bool CameraEyeClearance(SceneCamera* cam) {
  CameraGameplayState& p = cam->play;
  const uint32_t mask = CameraRayMask(cam);
  bool moved = false;
  for (int32_t pass = 0; pass < kSweepPasses; ++pass) {
    Vec4 contact{};
    if (!Sphere(cam, p.colEye, 0.2f, mask, &contact)) break;
    if (Len(Sub(contact, p.colEye)) >= 0.19f) break;
    const Vec4 toPivot = Sub(p.colPivot, p.colEye);
    const float step = std::fmin(Len(toPivot) - 0.01f, 0.2f);
    if (!(step > 0.0f)) break;
    p.colEye = Add(p.colEye, Mul(Unit(toPivot), step));
    moved = true;
    if (step < 0.2f) break;
  }
  return moved;
}

void CameraZoomOutLimit(SceneCamera* cam) {
  CameraGameplayState& p = cam->play;
  const float s = SmoothStep(cam);
  float& n = p.zoomOutDelay;
  if (n < 0.0f) {
    n = 0.0f;
    p.memEye = p.memColEye = p.colEye;
    p.memFollow = p.memColFollow = p.colFollow;
  }
  float m = Len(Sub(p.memColEye, p.memColFollow));
  const Vec4 jf = Sub(p.colFollow, p.memFollow);
  const Vec4 je = Sub(p.colEye, p.memEye);
  const bool jumped = std::fabs(jf.x) > 0.01f || std::fabs(jf.y) > 0.01f || std::fabs(jf.z) > 0.01f;
  if (jumped)
    n += s;
  else if (std::fabs(je.x) > 0.01f || std::fabs(je.y) > 0.01f || std::fabs(je.z) > 0.01f)
    n += s;
  else
    n = 0.0f;
  const Vec4 off = Sub(p.colEye, p.colFollow);
  const float o = Len(off);
  const Vec4 d = Unit(off);
  if (m < 0.5f || jumped) n = 120.0f;
  if (n > 60.0f) {
    float rate = std::fmin((n - 60.0f) * 0.01f, 0.1f);
    if (jumped) rate *= 3.0f;
    if (m < o) m += rate * s;
  }
  if (m < 2.5f) m += std::fmin(s * 0.15f, 1.0f) * (2.5f - m);
  if (m >= o) {
    n = 0.0f;
    m = o;
  }
  p.memEye = p.colEye;
  p.memFollow = p.colFollow;
  const float w = p.colFollow.w + (p.colEye.w - p.colFollow.w) * (o > 0.0f ? m / o : 0.0f);
  p.colEye = Add(p.colFollow, Mul(d, m));
  p.colEye.w = w;
  p.memColEye = p.colEye;
  p.memColFollow = p.colFollow;
}

void CameraShallowSurfaceLift(SceneCamera* cam) {
  if (EventBitsSet(cam)) return;
  const uint32_t mask = CameraRayMask(cam);
  Vec4 p = cam->eye;
  p.z -= 0.5f;
  Vec4 first{}, n1{}, second{}, n2{}, down{}, n3{};
  if (!Ray(cam, p, V(0, 0, 4), 0x200000u, &first, &n1)) return;
  if (Ray(cam, p, V(0, 0, 4), mask, &second, &n2) && (second.z >= first.z || !(n2.z > 0.0f))) return;
  if (Ray(cam, first, V(0, 0, -2), mask, &down, &n3)) {
    cam->eye.z = first.z + 0.5f;
    cam->belowSurface = 0;
  }
}

void CameraUnderSurfaceCheck(SceneCamera* cam) {
  float h = -100000.0f;
  Vec4 hit{}, n{};
  if (Ray(cam, cam->eye, V(0, 0, 3000), 0x200000u, &hit, &n)) {
    Vec4 h2{}, n2{};
    if (!Ray(cam, cam->eye, V(0, 0, hit.z - cam->eye.z), 0x2000001u, &h2, &n2)) h = hit.z;
  }
  if (EventBitsSet(cam)) {
    if (cam->eye.z < h)
      cam->belowSurface = 1;
    else if (cam->eye.z > h)
      cam->belowSurface = 0;
    return;
  }
  const float z = cam->eye.z + cam->pose.nearZ * cam->viewDirection.z;
  cam->belowSurface = z <= h ? 1 : 0;
}
