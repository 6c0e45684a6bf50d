#include "game/dof_glare.h"

#include "game/scene_state.h"
#include "libmisc/maths.h"

namespace {

// One eased transition over n values; ends exactly on the target.
void StepValues(float* current, const float* start, const float* target, int32_t n, float* length,
                float* elapsed, int32_t* ease, float x) {
  if (*ease == 0) return;
  *elapsed += x;
  if (*length > *elapsed) {
    const float t = *elapsed / *length;
    for (int32_t i = 0; i < n; ++i) current[i] = EaseValue(*ease, start[i], target[i], t);
    return;
  }
  for (int32_t i = 0; i < n; ++i) current[i] = target[i];
  *length = *elapsed = 0.0f;
  *ease = 0;
}

float CameraOrDefaultDistance() {
  if (float (*distance)() = CameraDistanceHook()) return distance();
  float value = 0.0f;
  BalanceRowValues("CAMERA_DEFAULT_PARAM", &value, 1);
  return value;
}

}  // namespace

void DofParamsReset(DofParams* block) {
  *block = DofParams{};
  const float defaults[5] = {2.0f, 64.0f, 2.0f, 0.15f, 0.5f};
  for (int32_t i = 0; i < 5; ++i) block->current[i] = defaults[i];
}

void GlareParamsReset(GlareParams* block) {
  *block = GlareParams{};
  const float defaults[7] = {0.5f, 1.5f, 1.0f, 4.0f, 1.1f, 0.75f, 0.75f};
  for (int32_t i = 0; i < 7; ++i) block->current[i] = defaults[i];
}

void DofParamsStep(DofParams* b, float x) {
  StepValues(b->current, b->start, b->target, 5, &b->length, &b->elapsed, &b->ease, x);
  StepValues(&b->focus, &b->focusStart, &b->focusTarget, 1, &b->focusLength, &b->focusElapsed, &b->focusEase, x);
}

void GlareParamsStep(GlareParams* b, float x) {
  StepValues(b->current, b->start, b->target, 7, &b->length, &b->elapsed, &b->ease, x);
}

void SetDofFocus(DofParams* b, int32_t mode, float distance, float length, int32_t ease) {
  if (!(length > 0.0f)) {
    b->focus = distance;
    b->focusMode = mode;
    return;
  }
  const bool fromCamera = b->focusLength <= 0.0f && b->focusMode == 0;
  const float start = fromCamera ? CameraOrDefaultDistance() : b->focus;
  const float target = mode == 0 ? CameraOrDefaultDistance() : distance;
  b->focusLength = length;
  b->focusEase = ease;
  b->focus = start;
  b->focusStart = start;
  b->focusTarget = target;
  b->focusMode = mode;
  b->focusElapsed = 0.0f;
}

void CameraSetZoomTarget(CameraZoomState* camera, float value) {
  if (camera) camera->zoomTarget = value;
}
