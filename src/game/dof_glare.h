// The depth-of-field and glare parameter blocks of the scene, their timed eased transitions
// (stepped once a frame, depth of field first), the focus setter and the camera zoom target.
#pragma once
#include <cstdint>

struct DofParams {
  float current[5];
  float start[5];
  float target[5];
  float length;
  float elapsed;
  int32_t ease;       // EaseValue kind; 0 = no transition
  int32_t focusMode;  // 0: focus follows the camera distance
  float focus;
  float focusStart;
  float focusTarget;
  float focusLength;
  float focusElapsed;
  int32_t focusEase;  // 0 = no focus transition
};

struct GlareParams {
  float current[7];
  float start[7];
  float target[7];
  float length;
  float elapsed;
  int32_t ease;
};

// The part of the scene camera the scene update sets: the camera update moves the zoom toward
// the target.
struct CameraZoomState {
  float zoom;
  float zoomTarget;
};

// The scene start's values: defaults and no transition.
void DofParamsReset(DofParams* block);
void GlareParamsReset(GlareParams* block);
void DofParamsStep(DofParams* block, float step);
void GlareParamsStep(GlareParams* block, float step);
// A length not above 0 sets the focus at once (a running focus transition goes on). A timed
// focus starts from the camera distance when none runs in mode 0, else from the current focus.
void SetDofFocus(DofParams* block, int32_t mode, float distance, float length, int32_t ease);
void CameraSetZoomTarget(CameraZoomState* camera, float value);

// The scene camera's eye-to-target distance, installed by the camera (null: no scene).
float (*&CameraDistanceHook())();
