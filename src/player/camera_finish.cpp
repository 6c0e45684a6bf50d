#include <cmath>

#include "chara/arrange_base.h"
#include "libmisc/errorlog.h"
#include "player/camera_internal.h"

using namespace camdetail;

namespace {

bool ObjectGone(CArrangeBase* object) { return !object || !object->m_registered; }

// Puts the eye at the wanted distance from the target along its direction when it is nearer
// than the minimum distance k.
void MinimumDistance(Vec4* eye, const Vec4& target, float k, float keepWeight, float limitWeight) {
  if (!(k > 0.0f)) return;
  const Vec4 off = Sub(*eye, target);
  const float n = Len(off);
  if (!(n < k)) return;
  const float wanted = limitWeight * k + keepWeight * n;
  const float w = eye->w;
  *eye = Add(target, Mul(Unit(off), wanted));
  eye->w = w;
}

void EndPulse(SceneCamera* cam, const Vec4& target) {
  cam->focusElapsed = cam->focusTotal = 0.0f;
  cam->focusTarget = target;
  cam->focusMul = 1.0f;
  cam->focusLock = 0;
  cam->focusMinDistance = 0.0f;
  cam->focusObject = nullptr;
}

float Random() { return RandomUnitFloat(); }

}  // namespace

namespace camdetail {

void BuildViewMatrices(SceneCamera* cam, float fov, bool fovMultiplier) {
  Vec4 to = cam->target;
  const Vec4 up = V(0, 1, 0);
  MatrixLookAt(&cam->view, &cam->eye, &to, &up, cam->pose.roll);
  if (fovMultiplier && (StopWord(cam) & 0x400005u) == 0) fov *= SettingsFovMultiplier();
  const float f = std::isfinite(fov) ? std::fmax(fov, 0.01745f) : 0.01745f;
  MatrixPerspective(&cam->projection, f, cam->aspect, cam->pose.nearZ, cam->pose.farZ);
  MatrixPerspective(&cam->farProjection, f, cam->aspect, 5.0f, 16000.0f);
}

}  // namespace camdetail

void CameraFinishView(SceneCamera* cam, const Vec4* eyeIn, const Vec4* targetIn, float fov, int32_t force) {
  Vec4 eye = *eyeIn, target = *targetIn;
  const float fs = FrameStep(cam);
  // 1. Field-of-view multiplier.
  if (!force && std::fabs(cam->fovMulWanted - cam->fovMul) >= 0.001f)
    cam->fovMul = 0.25f * cam->fovMulWanted + 0.75f * cam->fovMul;
  else
    cam->fovMul = cam->fovMulWanted;
  // 2. Focus pulse.
  if (cam->focusTotal > 0.0f) {
    cam->focusElapsed += fs;
    float c = 0.0f;
    if (cam->focusTotal <= cam->focusElapsed) {
      EndPulse(cam, target);
    } else {
      const bool gone = cam->focusObject && ObjectGone(ArrangeOf(cam->focusObject));
      const float fadeStart = cam->focusTotal - cam->focusFadeOut;
      if (cam->focusElapsed >= fadeStart || gone) {
        if (gone && cam->focusElapsed < fadeStart) cam->focusElapsed = fadeStart;
        cam->focusObject = nullptr;
        c = force ? 0.0f : (cam->focusTotal - cam->focusElapsed) / cam->focusFadeOut;
        cam->focusTarget = Add(Mul(target, 1.0f - c), Mul(cam->focusTarget, c));
        cam->focusMul = c * cam->focusMulWanted + 1.0f - c;
        cam->focusHeight *= c;
        MinimumDistance(&eye, target, cam->focusMinDistance, 1.0f - c, c);
      } else {
        c = force ? 0.0f
                  : (cam->focusFadeIn - std::fmin(cam->focusElapsed, cam->focusFadeIn)) / cam->focusFadeIn;
        const float k = 1.0f - c;
        Vec4 p = target;
        if (cam->focusObject) p = *ArrangeOf(cam->focusObject)->GetPos();
        if (cam->focusObject && ArrangeOf(cam->focusObject)->m_kind == 1) {
          const float s = 1.0f;  // world scale
          const float q = 1.0f - s;
          cam->focusMul = c * cam->focusMul + k * (1.0f - (1.0f - q * q) * (1.0f - cam->focusMulWanted));
          p.z += s * cam->focusHeightWanted;
        } else {
          cam->focusMul = k * cam->focusMulWanted + c * cam->focusMul;
          p.z += cam->focusHeightWanted;
        }
        cam->focusTarget = force ? p : Add(Mul(target, c), Mul(p, k));
        cam->focusHeight = k * cam->focusEndHeight;
        MinimumDistance(&eye, target, cam->focusMinDistance, c, k);
      }
      if (cam->focusTotal > 0.0f) {
        eye = Add(cam->focusTarget, Sub(eye, target));
        if (HasNan(eye)) ErrorLog("nan\n");
        target = cam->focusTarget;
        target.z += cam->focusHeight;
        Vec4 hit{}, n{};
        if (Ray(cam, target, Sub(eye, target), CameraRayMask(cam), &hit, &n)) eye = Mix(eye, hit, 1.0f - c);
      }
    }
  } else {
    cam->focusTarget = target;
    cam->focusHeight = 0.0f;
  }
  // 3. Look offset.
  Vec4& lo = cam->lookOffset;
  if (lo.x != 0.0f || lo.y != 0.0f || lo.z != 0.0f) {
    if (!force && !CrossFadeRunning())
      lo = Add(Mul(lo, 0.7f), Mul(cam->lookOffsetWanted, 0.3f));
    else
      lo = cam->lookOffsetWanted;
    if (std::fabs(lo.x) < 0.001f) lo.x = 0.0f;
    if (std::fabs(lo.y) < 0.001f) lo.y = 0.0f;
    if (std::fabs(lo.z) < 0.001f) lo.z = 0.0f;
    cam->lookOffsetWanted = Vec4{};
    target = V(target.x + lo.x, target.y + lo.y, target.z + lo.z, target.w);
  }
  // 4. Finished points.
  cam->finishedTarget = target;
  cam->finishedEye = eye;
  // 5. Sway.
  if (cam->swayActive) {
    target.z += cam->swayValue;
    eye.z += cam->swayValue;
  }
  // 6. Shake.
  const float g = GameStep(cam);
  const float before = cam->shakeTime;
  cam->shakeTime -= g;
  if (cam->shakeTime > 0.0f &&
      static_cast<int32_t>(std::floor(before + 0.01f)) != static_cast<int32_t>(std::floor(cam->shakeTime + 0.01f))) {
    cam->shakeTargetH = Random() * cam->shakeH - cam->shakeH * 0.5f;
    cam->shakeTargetV = Random() * cam->shakeV - cam->shakeV * 0.5f;
  } else {
    cam->shakeTargetH = cam->shakeTargetV = 0.0f;
    if (cam->shakeTime < 0.0f) cam->shakeTime = 0.0f;
  }
  const float follow = std::fmin(g, 1.0f);
  cam->shakeValueH += (cam->shakeTargetH - cam->shakeValueH) * follow;
  cam->shakeValueV += (cam->shakeTargetV - cam->shakeValueV) * follow;
  float m = 1.0f;
  if (!EventBitsSet(cam)) {
    const float d0 = Balance(cam, BalanceRowId::CAMERA_DEFAULT_PARAM, 0);
    if (d0 > 0.0f) {
      m = std::fmin(cam->pose.distance, d0) / d0;
    } else if (!cam->reportedShake) {
      cam->reportedShake = 1;
      ErrorLog("camera: default distance %g is not positive; the shake is not scaled\n", d0);
    }
  }
  if (!std::isfinite(m)) m = 1.0f;
  if (std::fabs(cam->shakeValueH) > 0.001f) {
    target.x += cam->shakeValueH * m;
    target.y += cam->shakeValueH * m;
  }
  if (std::fabs(cam->shakeValueV) > 0.001f) target.z += cam->shakeValueV * m;
  // 7-8, 10-11.
  cam->eye = eye;
  cam->target = target;
  BuildViewMatrices(cam, fov, true);
  // 9. Depth reference point.
  const Vec4 fe = cam->finishedEye, ft = cam->finishedTarget;
  const float n = Len(Sub(fe, ft));
  if (n < 9.0f)
    cam->depthPoint = ft;
  else if (n > 20.0f)
    cam->depthPoint = fe;
  else
    cam->depthPoint = Add(ft, Mul(Sub(fe, ft), (n - 9.0f) * 0.09090909f));
  CameraBuildMinimapView(cam, 0.0f);
  MatrixMultiply(&cam->view, &cam->viewProjection, &cam->projection);
  UpdateViewVector(cam);
}

void CameraZoomFOV(SceneCamera* cam, CArrangeBase* object, float duration, float multiplier, float height,
                   int32_t lock, float minDistance, float fadeIn, float fadeOut, float endHeight) {
  if (multiplier >= 0.0f) {
    cam->focusObject = object;
    cam->focusElapsed = 0.0f;
    cam->focusLock = lock;
    cam->focusFadeIn = std::fmax(fadeIn, 10.0f);
    cam->focusFadeOut = std::fmax(fadeOut, 10.0f);
    cam->focusMulWanted = multiplier;
    cam->focusHeightWanted = height;
    cam->focusMinDistance = minDistance;
    cam->focusEndHeight = endHeight;
    cam->focusTotal = std::fmax(cam->focusFadeIn + cam->focusFadeOut, duration);
    return;
  }
  if (!(cam->focusTotal > 0.0f)) return;
  const float oldFade = cam->focusFadeOut > 0.0f ? cam->focusFadeOut : 1.0f;
  const float f = std::fmin((cam->focusTotal - cam->focusElapsed) / oldFade, 1.0f);
  cam->focusFadeOut = std::fmax(duration, 1.0f);
  cam->focusTotal = std::fmax(cam->focusTotal, cam->focusFadeIn + cam->focusFadeOut);
  cam->focusElapsed = cam->focusTotal - cam->focusFadeOut * f;
}

void CameraSetLookOffset(SceneCamera* cam, const Vec4* offset, int32_t now) {
  cam->lookOffsetWanted = *offset;
  Vec4& c = cam->lookOffset;
  if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f) c.x = 0.0001f;
  if (now) c = cam->lookOffsetWanted;
}

void CameraSwayStep(SceneCamera* cam, float step) {
  if (!cam->swayActive) {
    cam->swayPeriod = cam->swayPeriodWanted = 30.0f;
    cam->swayPhase = 0.0f;
    cam->swayAmplitude = cam->swayAmplitudeWanted = 0.0f;
    return;
  }
  if (cam->swayPeriod != cam->swayPeriodWanted) {
    const float q = cam->swayPeriod <= 0.01f ? 0.0f : cam->swayPhase / cam->swayPeriod;
    cam->swayPeriod += (cam->swayPeriodWanted - cam->swayPeriod) * step * 0.03333f;
    if (std::fabs(cam->swayPeriodWanted - cam->swayPeriod) < 0.1f) cam->swayPeriod = cam->swayPeriodWanted;
    cam->swayPhase = cam->swayPeriod * q;
  }
  cam->swayAmplitude += (cam->swayAmplitudeWanted - cam->swayAmplitude) * step * 0.03333f;
  if (std::fabs(cam->swayAmplitudeWanted - cam->swayAmplitude) < 0.01f) cam->swayAmplitude = cam->swayAmplitudeWanted;
  cam->swayPhase += step;
  if (cam->swayPeriod > 0.0f)
    while (cam->swayPhase > cam->swayPeriod) cam->swayPhase -= cam->swayPeriod;
  const float t = cam->swayPeriod <= 0.01f ? 0.0f : cam->swayPhase / cam->swayPeriod;
  cam->swayValue += (std::sin(kTwoPi * t) * cam->swayAmplitude - cam->swayValue) * 0.5f;
  if (std::fabs(cam->swayAmplitude) < 0.01f && std::fabs(cam->swayAmplitudeWanted) < 0.01f &&
      std::fabs(cam->swayValue) < 0.01f)
    cam->swayActive = 0;
}

void CameraSwayParams(SceneCamera* cam, float period, float amplitude, int32_t now) {
  cam->swayPeriodWanted = std::fmax(period, 1.0f);
  cam->swayAmplitudeWanted = amplitude;
  if (amplitude > 0.0f) cam->swayActive = 1;
  if (now || cam->swayPeriod < 0.0001f) {
    const float q = cam->swayPeriod > 0.0001f ? cam->swayPhase / cam->swayPeriod : 0.0f;
    cam->swayPeriod = cam->swayPeriodWanted;
    cam->swayAmplitude = cam->swayAmplitudeWanted;
    cam->swayPhase = q * cam->swayPeriod;
  }
}

void CameraShakeParams(SceneCamera* cam, float frames, float vertical, float horizontal) {
  cam->shakeTime = static_cast<float>(RoundAddHalfTrunc(frames));
  cam->shakeV = vertical * 0.5f;
  cam->shakeH = horizontal * 0.5f;
}
