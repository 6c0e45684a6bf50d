// Helpers shared by the camera's source files.
#pragma once
#include <cmath>
#include <cstdint>

#include "chara/char_mgr.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "player/camera.h"
#include "table/balance.h"

namespace camdetail {

constexpr float kDeg = 0.0174533f;
constexpr float kRad = 57.29578f;

inline Vec4 V(float x, float y, float z, float w = 0.0f) { return Vec4{x, y, z, w}; }
inline Vec4 Add(const Vec4& a, const Vec4& b) { return V(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Vec4 Sub(const Vec4& a, const Vec4& b) { return V(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Vec4 Mul(const Vec4& a, float s) { return V(a.x * s, a.y * s, a.z * s, a.w * s); }
inline Vec4 Mix(const Vec4& a, const Vec4& b, float t) { return Add(a, Mul(Sub(b, a), t)); }
inline float Dot(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Len(const Vec4& a) { return std::sqrt(Dot(a, a)); }
inline float Len2(const Vec4& a) { return std::sqrt(a.x * a.x + a.y * a.y); }
inline Vec4 Unit(const Vec4& a) {
  const float l = Len(a);
  return l > 0.0f ? V(a.x / l, a.y / l, a.z / l, 0.0f) : V(0, 0, 0);
}
inline bool HasNan(const Vec4& a) { return std::isnan(a.x) || std::isnan(a.y) || std::isnan(a.z); }
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Into (-pi, pi] and (-180, 180]; a saved block can hold any float.
inline float Fold(float a) {
  if (!std::isfinite(a)) return 0.0f;
  a = ReduceWholeTurns(a, kTwoPi);
  while (a > kPi) a -= kTwoPi;
  while (a <= -kPi) a += kTwoPi;
  return a;
}
inline float FoldDeg(float a) {
  if (!std::isfinite(a)) return 0.0f;
  a = ReduceWholeTurns(a, 360.0f);
  while (a > 180.0f) a -= 360.0f;
  while (a <= -180.0f) a += 360.0f;
  return a;
}

// pi - atan2(dx, dy) of eye minus target: the yaw of an eye around its target.
inline float YawOf(const Vec4& eye, const Vec4& target) {
  return Fold(kPi - std::atan2(eye.x - target.x, eye.y - target.y));
}
inline float PitchOf(const Vec4& eye, const Vec4& target) {
  const Vec4 d = Sub(eye, target);
  return std::atan2(d.z, Len2(d));
}
// The eye offset of distance, yaw and pitch (radians) from the target.
inline Vec4 AngleOffset(float d, float yaw, float pitch) {
  return V(d * std::cos(pitch) * std::sin(yaw), -d * std::cos(pitch) * std::cos(yaw), d * std::sin(pitch));
}

inline GameScene* Scene(const SceneCamera* cam) { return cam->scene; }
inline GameContext* Ctx(const SceneCamera* cam) { return cam->scene ? cam->scene->context : nullptr; }
inline uint32_t StopWord(const SceneCamera* cam) {
  const GameContext* c = Ctx(cam);
  return c ? c->sceneState.load(std::memory_order_relaxed) : 0u;
}
inline bool EventBitsSet(const SceneCamera* cam) { return (StopWord(cam) & kCameraEventBits) != 0; }
inline float GameStep(const SceneCamera* cam) { return cam->scene ? cam->scene->gameStep : 1.0f; }
inline float FrameStep(const SceneCamera* cam) { return cam->scene ? cam->scene->frameStep : 1.0f; }
inline float SmoothStep(const SceneCamera* cam) { return cam->scene ? cam->scene->baseStep : 1.0f; }
inline int8_t Option(const SceneCamera* cam, int32_t index) {
  const GameContext* c = Ctx(cam);
  return c ? static_cast<int8_t>(c->gameOptions[index]) : 0;
}
inline CCharMgr* Leader(const SceneCamera* cam) {
  const GameContext* c = Ctx(cam);
  return c ? AsCharMgr(ArrangeOf(c->objects->leader)) : nullptr;
}
inline float Balance(const SceneCamera* cam, BalanceRowId row, int32_t column) {
  const GameContext* c = Ctx(cam);
  const BalanceTable* t = c && c->balance ? c->balance : GetBalanceTable();
  return GetBalanceValue(t, static_cast<int32_t>(row), column);
}

bool Ray(SceneCamera* cam, const Vec4& start, const Vec4& move, uint32_t mask, Vec4* hit, Vec4* normal,
         float* tilt = nullptr);
bool Sphere(SceneCamera* cam, const Vec4& centre, float radius, uint32_t mask, Vec4* hit);
bool Fishing(const SceneCamera* cam, CameraFishingState* out);
// Fishing active in phase 1 to 5.
bool FishingFrames(const SceneCamera* cam, CameraFishingState* out);
bool Climbing(CCharMgr* chr, float* facing);
void HeightPoint(CCharMgr* chr, Vec4* out);
bool CrossFadeRunning();
// The settings' width / height (16:9 without a size) and FoVMultiplier (1 when out of range).
float SettingsAspect();
float SettingsFovMultiplier();
// Sets the render and map copies of the finished view (the field's camera record, the scene's
// eye, the character hooks' yaw and eye).
void PublishView(SceneCamera* cam);
// The view, the render copies, the minimap and the view-projection from eye/target (the tail of
// the finisher, shared with the event refresh).
void BuildViewMatrices(SceneCamera* cam, float fov, bool fovMultiplier);
void UpdateViewVector(SceneCamera* cam);
// Event pose of distance, yaw, pitch and fov derived from the gameplay result.
void FollowLeader(SceneCamera* cam);
void WarmUp(SceneCamera* cam);

}  // namespace camdetail
