// The small helpers the driver's state steps share.
#pragma once
#include <cmath>
#include <cstring>

#include "fishing/fishing_driver.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_screen.h"

namespace fishing_drv {

inline const FishingDriverServices& S() { return GetFishingDriverServices(); }

inline bool Actor(SceneObject* object, FishingActorView* out) {
  *out = FishingActorView{};
  const FishingWorldHooks& h = GetFishingWorldHooks();
  return object && h.actor && h.actor(object, out);
}

// The step word is also advanced with plain writes; it stays one whole word.
inline int32_t& Step(FishingSystem* system) { return *reinterpret_cast<int32_t*>(&system->stateStep); }

inline float Wrap(float a) { return std::remainder(a, kTwoPi); }

inline const char* MotionName(SceneObject* c) {
  const char* n = c && S().motionName ? S().motionName(c) : nullptr;
  return n ? n : "";
}
inline bool MotionIs(SceneObject* c, const char* name) { return std::strncmp(MotionName(c), name, 32) == 0; }
inline bool Pressed(int32_t action) { return S().triggered && S().triggered(action); }
inline bool Held(int32_t action) { return S().held && S().held(action); }
inline int32_t Signal(SceneObject* c) { return c && S().motionSignal ? S().motionSignal(c) : 0; }
inline void ClearSignal(SceneObject* c) {
  if (c && S().setMotionSignal) S().setMotionSignal(c, 0);
}
inline bool Ended(SceneObject* c) { return !c || !S().motionEnded || S().motionEnded(c); }
inline void SetMotion(SceneObject* c, const char* name) {
  if (c && S().setMotion) S().setMotion(c, name);
}
inline void Se(FishingSystem* system, int32_t id, const Vec4* at = nullptr) {
  if (S().playSe) S().playSe(system, id, at);
}
inline void Voice(FishingSystem* system, SceneObject* c, int32_t key) {
  if (S().playVoice) S().playVoice(system, c, key);
}
inline void CloseScreen(FishingSystem* system, int32_t which) {
  CFishingGUIBase*& screen = system->screens[which];
  if (screen) screen->Close(true, kUiDefaultRate);
  screen = nullptr;
}
// An effect at a point (scene needed).
inline void EffectAt(FishingSystem* system, const char* row, const Vec4& at, float scale = 1.0f) {
  if (!S().effect || !FishingScene(system)) return;
  Matrix44 m;
  MatrixIdentity(&m);
  m.m[12] = at.x, m.m[13] = at.y, m.m[14] = at.z;
  S().effect(system, row, &m, scale);
}
// A turn about the vertical axis, scaled, at a point.
inline void YawMatrix(Matrix44* m, float yaw, float scale, const Vec4& at) {
  MatrixIdentity(m);
  const float c = std::cos(yaw) * scale, s = std::sin(yaw) * scale;
  m->m[0] = c, m->m[1] = -s, m->m[4] = s, m->m[5] = c, m->m[10] = scale;
  m->m[12] = at.x, m->m[13] = at.y, m->m[14] = at.z;
}

constexpr int32_t kPlaceBanner = 0, kHelpBar = 3, kGaugeBar = 4, kResultBoard = 5;

}  // namespace fishing_drv

namespace fd = fishing_drv;
