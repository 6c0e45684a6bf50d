#include <cmath>
#include <new>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "player/camera_internal.h"

using namespace camdetail;

namespace {

void FoldRange(FramingParams* f) {
  f->yawMin = Fold(f->yawMin);
  f->yawMax = Fold(f->yawMax);
  if (f->yawMax < f->yawMin) f->yawMax += kTwoPi;
}

// Yaw of the framing: from the parameter, or from the point pair with the range and blend.
float FramingYaw(const SceneCamera* cam, float start, const Vec4* first, const Vec4* second) {
  const FramingParams& f = cam->framing;
  if (!f.yawFromPoints) return f.yaw;
  float t = first && second ? YawOf(*first, *second) : start;
  if (f.yawRange) {
    const float w = f.yawMax - f.yawMin;
    float rel = std::fmod(t - f.yawMin, kTwoPi);
    if (rel < 0.0f) rel += kTwoPi;
    if (rel > w) {
      const float smin = Fold(start - f.yawMin), smax = Fold(start - f.yawMax);
      const bool inside = (smin >= 0.0f && smin <= w) || (smax >= -w && smax <= 0.0f);
      if (inside)
        t = Fold(t - start) >= 0.0f ? f.yawMax : f.yawMin;
      else
        t = std::fabs(smax) <= std::fabs(smin) ? f.yawMax : f.yawMin;
    }
  }
  if (f.yawBlendDistance > 0.0f && first && second) {
    const float h = Len2(Sub(*first, *second));
    if (h < f.yawBlendDistance) {
      if (f.yawBlendExponent <= 0.0f) return start;
      const float k = std::pow(Clamp(h / f.yawBlendDistance, 0.0f, 1.0f), f.yawBlendExponent);
      float d = Fold(t - start);
      if (f.yawRange) {
        const float m = (f.yawMin + f.yawMax) * 0.5f;
        if (Fold(start - m) * Fold(t - m) < 0.0f) {
          if (d > 0.0f && Fold(t - m) < 0.0f) d -= kTwoPi;
          if (d < 0.0f && Fold(t - m) > 0.0f) d += kTwoPi;
        }
      }
      return start + d * k;
    }
  }
  return t;
}

void DecayDrift(Vec4* d) {
  const float dl = Len(*d);
  if (!(dl > 0.0f)) return;
  *d = dl * 0.1f > 5.0f ? Mul(*d, (dl - 0.5f) / dl) : Mul(*d, 0.9f);
  if (std::fabs(d->x) + std::fabs(d->y) + std::fabs(d->z) < 0.001f) *d = Vec4{};
}

// The world direction through a point of the 480 x 272 screen of a view and focal length.
Vec4 ScreenRay(const Matrix44& view, float focal, float aspect, float sx, float sy) {
  const float x = (sx - 240.0f) / 240.0f * aspect / focal, y = (136.0f - sy) / 136.0f / focal;
  const float* m = view.m;
  return V(x * m[0] + y * m[1] + m[2], x * m[4] + y * m[5] + m[6], x * m[8] + y * m[9] + m[10]);
}

// Where the line from the centre through p crosses the plane of the eye and two edge rays.
bool EdgeCross(const Vec4& eye, const Vec4& a, const Vec4& b, const Vec4& centre, const Vec4& p, Vec4* out) {
  Vec4 n;
  Vec3Cross(&n, &a, &b);
  const float den = Dot(n, Sub(p, centre));
  if (den == 0.0f || !std::isfinite(den)) return false;
  *out = Add(centre, Mul(Sub(p, centre), Dot(n, Sub(eye, centre)) / den));
  return true;
}

// False when the followed point lies inside the box (the drift then decays).
bool DriftToward(SceneCamera* cam, Vec4* drift, const Vec4& eye, const Vec4& centre, const Vec4& p, float fov) {
  Matrix44 view, proj;
  Vec4 from = eye, to = centre;
  const Vec4 up = V(0, 1, 0);
  MatrixLookAt(&view, &from, &to, &up, 0.0f);
  MatrixPerspective(&proj, fov, cam->aspect, 0.1f, 16000.0f);
  const ScreenRect rect{0.0f, 0.0f, 480.0f, 272.0f};
  Vec4 s;
  WorldToScreen(&s, &p, &rect, &proj, &view, nullptr, 0);
  if (s.w > 0.0f && s.x >= 64.0f && s.x <= 416.0f && s.y >= 48.0f && s.y <= 256.0f) return false;
  const Vec4 dv = Sub(centre, eye);
  const float hl = Len2(dv);
  if (!(hl > 0.0f)) return true;
  const Vec4 right = V(dv.y / hl, -dv.x / hl, 0.0f);
  const Vec4 upv = Unit(V(-dv.x * dv.z, -dv.y * dv.z, dv.x * dv.x + dv.y * dv.y));
  const Vec4 v = Unit(Sub(p, eye));
  const float focal = 1.333333f / std::tan(fov * 0.5f);
  const float ex = Dot(v, right) > 0.0f ? 416.0f : 64.0f;
  const float ey = Dot(v, upv) > 0.0f ? 48.0f : 256.0f;
  Vec4 hx{}, hy{};
  const bool gx = EdgeCross(eye, ScreenRay(view, focal, cam->aspect, ex, 48.0f),
                            ScreenRay(view, focal, cam->aspect, ex, 256.0f), centre, p, &hx);
  const bool gy = EdgeCross(eye, ScreenRay(view, focal, cam->aspect, 64.0f, ey),
                            ScreenRay(view, focal, cam->aspect, 416.0f, ey), centre, p, &hy);
  if (!gx && !gy) return true;
  const Vec4 x = gx && (!gy || Len(Sub(hx, centre)) <= Len(Sub(hy, centre))) ? hx : hy;
  const Vec4 pull = Sub(p, x);
  *drift = V(0.95f * pull.x + 0.05f * drift->x, 0.95f * pull.y + 0.05f * drift->y, 0.95f * pull.z + 0.05f * drift->z,
             0.95f * p.w + 0.05f * drift->w);
  return true;
}

}  // namespace

void CameraEndFraming(SceneCamera* cam) {
  cam->framingMode = 0;
  if (cam->framingRecord) {
    MemFree(cam->framingRecord);
    cam->framingRecord = nullptr;
  }
}

void CameraStartFraming(SceneCamera* cam, int32_t mode) {
  if (mode < 1 || mode > 3) return;
  const bool wasOn = cam->framingMode != 0 && cam->framingRecord;
  if (!cam->framingRecord) {
    void* m = MemCalloc(1, sizeof(FramingRecord));
    if (!m) return;
    cam->framingRecord = new (m) FramingRecord{};
    cam->framingRecord->blendScale = 1.0f;
  }
  if (mode != cam->framingMode) {
    FramingRecord& r = *cam->framingRecord;
    FramingParams& f = cam->framing;
    r.lastEye = cam->finishedEye;
    r.lastTarget = cam->finishedTarget;
    r.blendFov = wasOn ? f.fov : cam->pose.fov;
    r.blendScale = wasOn && f.screenFit ? f.distanceScale : 1.0f;
    f.distance = 14.0f;
    f.fov = 0.6981f;
    f.pitch = 0.4049f;
    f.yaw = 0.0f;
    f.maxDistanceScale = 0.0f;
    f.blendFrames = 0;
    f.yawFromPoints = f.screenFit = f.heightBand = 0;
    f.secondPoint = nullptr;
    f.distanceScale = 1.0f;
    r.started = 1;
    r.drift = Vec4{};
  }
  cam->controlModeOverride = -1;
  cam->framingMode = mode;
}

void CameraSetFramingParams(SceneCamera* cam, const FramingParams* params) {
  cam->framing = *params;
  FramingParams& f = cam->framing;
  f.distance = std::isfinite(f.distance) ? std::fmax(f.distance, 1.0f) : 1.0f;
  f.fov = std::isfinite(f.fov) ? std::fmax(f.fov, 0.01745f) : 0.01745f;
  if (f.blendFrames < 0) f.blendFrames = 0;
  if (!(f.distanceScale > 0.0f)) f.distanceScale = 1.0f;
  FoldRange(&f);
  if (FramingRecord* r = cam->framingRecord) {
    if (r->framesLeft < f.blendFrames) r->framesLeft = f.blendFrames;
    if (r->framesTotal < f.blendFrames) r->framesTotal = f.blendFrames;
  }
}

void CameraFramingStep(SceneCamera* cam) {
  FramingRecord* r = cam->framingRecord;
  if (!r || cam->framingMode == 0) {
    cam->controlModeOverride = -1;
    CameraEndFraming(cam);
    return;
  }
  FramingParams& f = cam->framing;
  // 2-3.
  const float start = r->started ? YawOf(r->lastEye, r->lastTarget) : f.yaw;
  float fov = f.fov;
  float scale = f.distanceScale;
  if (r->framesLeft > 0 && r->started) {
    const float w = 1.0f / static_cast<float>(r->framesLeft);
    r->blendFov += (f.fov - r->blendFov) * w;
    r->blendScale += (f.distanceScale - r->blendScale) * w;
    fov = r->blendFov;
    scale = r->blendScale;
  }
  // 4. Centre.
  const Vec4* followed = cam->followedPoint;
  const Vec4* second = f.secondPoint;
  Vec4 centre = cam->target;
  if (cam->framingMode == 1 && followed)
    centre = *followed;
  else if (cam->framingMode == 2 && second)
    centre = *second;
  else if (cam->framingMode == 3)
    centre = followed && second ? Mul(Add(*followed, *second), 0.5f) : followed ? *followed : cam->target;
  centre.z += f.height;
  centre.w = 0.0f;
  // 5. Yaw.
  const Vec4* pairSecond = cam->framingMode == 2 ? &centre : second;
  const float yaw = FramingYaw(cam, start, followed, pairSecond);
  // 6.
  const float eff = std::fmax(fov * cam->fovMul * cam->focusMul, 0.01745f);
  // 7. Height band.
  const float pitch = f.pitch;
  float distance = f.distance;
  if (f.heightBand) {
    const Vec4 ab = Sub(f.bandA, f.bandB);
    const float m = Len(ab);
    if (m >= 0.01f) {
      const float g = Dot(Sub(f.bandA, centre), Mul(ab, 1.0f / m));
      if (g >= m) {
        f.pitch = f.bandPitchFar;
        if (f.bandScaleFar >= 1.0f) distance *= f.bandScaleFar;
      } else if (g >= 0.0f) {
        const float t = g / m;
        f.pitch = f.bandPitchNear + (f.bandPitchFar - f.bandPitchNear) * t;
        if (f.bandScaleNear >= 1.0f && f.bandScaleFar >= 1.0f)
          distance *= f.bandScaleNear + (f.bandScaleFar - f.bandScaleNear) * t;
      } else {
        f.pitch = f.bandPitchNear;
        if (f.bandScaleNear >= 1.0f) distance *= f.bandScaleNear;
      }
    }
  }
  // 8.
  Vec4 offset = AngleOffset(distance, yaw, pitch);
  // 9. Screen fit.
  if (f.screenFit) {
    Matrix44 view, proj;
    Vec4 eye = Add(centre, offset), to = centre;
    const Vec4 up = V(0, 1, 0);
    MatrixLookAt(&view, &eye, &to, &up, 0.0f);
    MatrixPerspective(&proj, eff, cam->aspect, 0.1f, 16000.0f);
    const Vec4* pts[2] = {nullptr, nullptr};
    if (cam->framingMode == 1) pts[0] = second;
    if (cam->framingMode == 2) pts[0] = followed;
    if (cam->framingMode == 3) pts[0] = followed, pts[1] = second;
    float m = 0.0f;
    const Vec4* worst = nullptr;
    const ScreenRect rect{0.0f, 0.0f, 1920.0f, 1080.0f};
    for (const Vec4* p : pts) {
      if (!p) continue;
      Vec4 s;
      WorldToScreen(&s, p, &rect, &proj, &view, nullptr, 0);
      const float v = std::fmax(std::fabs((s.x - 960.0f) / 960.0f), std::fabs((s.y - 540.0f) / 540.0f));
      if (std::isfinite(v) && v > m) m = v, worst = p;
    }
    if (m > 0.64f && worst) {
      const Vec4 vdir = V(-std::cos(pitch) * std::sin(yaw), std::cos(pitch) * std::cos(yaw), -std::sin(pitch));
      const float s = Dot(Sub(*worst, eye), vdir) / distance;
      scale = 0.3f * (1.0f + (s >= 0.0f ? (m / 0.64f - 1.0f) * s : std::fabs(s) * (m / 0.64f + 1.0f))) + 0.7f * scale;
    } else if (scale != 1.0f) {
      scale = std::fmax(0.7f * scale + 0.3f, 1.0f);
      // Float rounding would leave the stretch a step above 1 for good.
      if (scale - 1.0f < 1e-6f) scale = 1.0f;
    }
  }
  // 10.
  if (scale != 1.0f) {
    const float applied = f.maxDistanceScale > 1.0f && f.maxDistanceScale < scale ? f.maxDistanceScale : scale;
    scale = applied;
    offset = Mul(offset, applied);
  }
  f.distanceScale = scale;
  if (r->framesLeft > 0 && r->started) r->blendScale = scale;
  // 11.
  Vec4 eye = Add(centre, offset);
  if (HasNan(eye)) ErrorLog("nan\n");
  // 12. Drift: decays, or in modes 2 and 3 keeps the followed point inside the screen box.
  Vec4& d = r->drift;
  const bool driftMode = f.drift && (cam->framingMode == 2 || cam->framingMode == 3);
  if (!driftMode || (followed && !DriftToward(cam, &d, eye, centre, *followed, eff)))
    DecayDrift(&d);
  // 13.
  cam->zoomWobble = 0.0f;
  eye = Add(eye, V(d.x, d.y, d.z));
  centre = Add(centre, V(d.x, d.y, d.z));
  // 14. Pose blend.
  if (r->framesLeft > 0 && r->started) {
    const float w = 1.0f / static_cast<float>(r->framesLeft);
    Vec4 c = centre;
    c.x = r->lastTarget.x + (centre.x - r->lastTarget.x) * w;
    c.y = r->lastTarget.y + (centre.y - r->lastTarget.y) * w;
    c.z = r->lastTarget.z + (centre.z - r->lastTarget.z) * w;
    const float eyeZ = r->lastEye.z + (eye.z - r->lastEye.z) * w;
    const float lastH = Len2(Sub(r->lastEye, r->lastTarget)), newH = Len2(Sub(eye, centre));
    const float h = lastH + (newH - lastH) * w;
    const float y0 = YawOf(r->lastEye, r->lastTarget), y1 = YawOf(eye, centre);
    const float y = Fold(y0 + Fold(y1 - y0) * w);
    centre = c;
    eye = V(c.x + h * std::sin(y), c.y - h * std::cos(y), eyeZ, eye.w);
    r->framesLeft -= 1;
  }
  // 15.
  if (f.heightClamp) eye.z = Clamp(eye.z, f.zMin, f.zMax);
  // 16.
  cam->eye = eye;
  cam->target = centre;
  CameraUnderSurfaceCheck(cam);
  r->lastEye = eye;
  r->lastTarget = centre;
  r->started = 1;
  CameraFinishView(cam, &eye, &centre, eff, 0);
  UpdateViewVector(cam);
}
