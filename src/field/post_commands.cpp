#include "field/post_commands.h"

#include <algorithm>
#include <cmath>

#include "field/field_map.h"
#include "game/blur_overlay.h"
#include "game/dof_glare.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/script_command_context.h"
#include "platform/settings.h"

namespace post_commands {
namespace {

constexpr Vec4 kDefaultLight{0.541674f, -0.454519f, -0.707106f, 0.0f};

// The environment fade slots of the scene light, in the order the sun update writes them.
enum Slot : int32_t {
  kLightColour,
  kLightVec,
  kShadowColour,
  kChrColour,
  kGradationA,
  kGradationB,
  kGradationValue,  // scalar fade 0
  kLensFlare,       // scalar fade 1
};

FieldScene* RunningField() {
  GameScene* scene = ScriptGameScene();
  return scene ? SceneField(scene) : nullptr;
}

// The easing kinds a script may ask for; anything else is linear.
int32_t EaseOf(int32_t mode) { return mode >= 2 && mode <= 4 ? mode : 1; }

// The sun update eases these linearly; a length below its running threshold shows the target
// at the next step.
void StartFade(SceneLight* l, Slot slot, const Vec4& from, const Vec4& to, int32_t frames) {
  l->fades[slot] = VecFade{from, to, static_cast<float>(frames), 0.0f, 1};
  l->fadeOn[slot] = 1;
}

void StartFade(SceneLight* l, Slot slot, float from, float to, int32_t frames) {
  l->scalarFades[slot - kGradationValue] = ScalarFade{from, to, static_cast<float>(frames), 0.0f, 1};
  l->fadeOn[slot] = 1;
}

Vec4 ArgVec(const ScriptArg* args, int32_t first, int32_t n) {
  float v[4] = {};
  for (int32_t i = 0; i < n; ++i) v[i] = ScriptArgFloat(args[first + i]);
  return {v[0], v[1], v[2], v[3]};
}

// The map's eight glare values carry the blur count fourth; the pass reads the other seven.
void GlareFromMap(const FieldMap& map, float out[7]) {
  for (int32_t i = 0, k = 0; i < 8; ++i)
    if (i != 3) out[k++] = map.glare[i];
}

}  // namespace

#define POST_HANDLER(name)                                                                                   \
  const uint8_t* name(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, \
                      ScriptThread*, ScriptArg* args, ScriptTarget*)

POST_HANDLER(MapColor) {
  if (FieldScene* f = RunningField()) {
    auto channel = [&](int32_t k) { return static_cast<float>(ScriptArgInt(args[k]) & 0xFF) / 255.0f; };
    f->map.envColorTarget = {channel(0), channel(1), channel(2), 1.0f};
  }
  return ScriptFinish(done, run, nextPc);
}

// The screen blur of the event's camera: kind, strength, frames.
POST_HANDLER(Blur) {
  if (GameContext* context = ScriptGameContext())
    StartBlurOverlay(&context->blurOverlay, ScriptArgInt(args[0]), ScriptArgFloat(args[1]), ScriptArgInt(args[2]));
  return ScriptFinish(done, run, nextPc);
}

// The renderer has no separate HDR stage: these are accepted and change nothing.
POST_HANDLER(HdrCommand) {
  (void)args;
  return ScriptFinish(done, run, nextPc);
}

// Frames above 0 start a transition from the current values; otherwise the values are set at
// once, and endRunning says whether that also ends a running transition (depth of field) or lets
// it go on to overwrite them at its next step (glare).
template <int32_t N, typename Block>
void SetValues(Block* b, const ScriptArg* args, bool endRunning) {
  const int32_t frames = ScriptArgInt(args[0]);
  float values[N];
  for (int32_t i = 0; i < N; ++i) values[i] = ScriptArgFloat(args[2 + i]);
  if (frames > 0) {
    std::copy_n(b->current, N, b->start);
    std::copy_n(values, N, b->target);
    b->length = static_cast<float>(frames);
    b->elapsed = 0.0f;
    b->ease = EaseOf(ScriptArgInt(args[1]));
    return;
  }
  std::copy_n(values, N, b->current);
  if (endRunning) b->ease = 0;
}

POST_HANDLER(SetDoF) {
  if (GameScene* scene = ScriptGameScene()) SetValues<5>(&scene->dof, args, true);
  return ScriptFinish(done, run, nextPc);
}

// A focus above 0 is a fixed distance; otherwise the focus follows the camera.
POST_HANDLER(SetDoFFocus) {
  if (GameScene* scene = ScriptGameScene()) {
    const float focus = ScriptArgFloat(args[2]);
    SetDofFocus(&scene->dof, focus > 0.0f ? 1 : 0, focus, static_cast<float>(ScriptArgInt(args[0])),
                EaseOf(ScriptArgInt(args[1])));
  }
  return ScriptFinish(done, run, nextPc);
}

POST_HANDLER(SetGlare) {
  if (GameScene* scene = ScriptGameScene()) SetValues<7>(&scene->glare, args, false);
  return ScriptFinish(done, run, nextPc);
}

POST_HANDLER(SetMapLightColor) {
  if (FieldScene* f = RunningField())
    StartFade(&f->light, kLightColour, f->light.mapColor, ArgVec(args, 1, 4), ScriptArgInt(args[0]));
  return ScriptFinish(done, run, nextPc);
}

POST_HANDLER(SetMapLightVec) {
  if (FieldScene* f = RunningField()) {
    Vec4 from = f->light.direction;
    Vec3Normalize(&from);
    Vec4 to = ArgVec(args, 1, 3);
    Vec3Normalize(&to);
    StartFade(&f->light, kLightVec, from, to, ScriptArgInt(args[0]));
  }
  return ScriptFinish(done, run, nextPc);
}

POST_HANDLER(SetMapShadowColor) {
  if (FieldScene* f = RunningField())
    StartFade(&f->light, kShadowColour, f->light.shadowColor, ArgVec(args, 1, 3), ScriptArgInt(args[0]));
  return ScriptFinish(done, run, nextPc);
}

// The map's character colour is the target the scene's environment colour follows.
POST_HANDLER(SetMapChrColor) {
  if (FieldScene* f = RunningField())
    StartFade(&f->light, kChrColour, f->map.envColorTarget, ArgVec(args, 1, 3), ScriptArgInt(args[0]));
  return ScriptFinish(done, run, nextPc);
}

POST_HANDLER(ResetMapParam) {
  (void)args;
  ResetMapRenderParams(ScriptGameScene());
  return ScriptFinish(done, run, nextPc);
}

POST_HANDLER(SetGradationColor) {
  if (FieldScene* f = RunningField()) {
    const int32_t frames = ScriptArgInt(args[0]);
    const float* g = f->map.gradation;
    StartFade(&f->light, kGradationA, Vec4{g[0], g[1], g[2], g[3]}, ArgVec(args, 1, 4), frames);
    StartFade(&f->light, kGradationB, Vec4{g[4], g[5], g[6], g[7]}, ArgVec(args, 6, 4), frames);
    StartFade(&f->light, kGradationValue, g[8], ScriptArgFloat(args[5]), frames);
  }
  return ScriptFinish(done, run, nextPc);
}

POST_HANDLER(SetLensFlare) {
  if (FieldScene* f = RunningField())
    StartFade(&f->light, kLensFlare, f->map.lensFlare[0], ScriptArgFloat(args[1]), ScriptArgInt(args[0]));
  return ScriptFinish(done, run, nextPc);
}

// The map keeps each value's current form beside the one its file gave: ao[6] / ao[7] the
// shadow softness, ao[0..2] / ao[3..5] the occlusion values.
POST_HANDLER(SetShadowSoft) {
  if (FieldScene* f = RunningField()) f->map.ao[6] = ScriptArgFloat(args[0]);
  return ScriptFinish(done, run, nextPc);
}

POST_HANDLER(SetSSAOParam) {
  if (FieldScene* f = RunningField())
    for (int32_t i = 0; i < 3; ++i) f->map.ao[i] = ScriptArgFloat(args[i]);
  return ScriptFinish(done, run, nextPc);
}

POST_HANDLER(SetVolumeParam) {
  if (FieldScene* f = RunningField()) {
    f->map.volumeFirst = ArgVec(args, 0, 3);
    Vec4& b = f->map.volumeSecond;
    b.x = ScriptArgFloat(args[3]);
    b.y = ScriptArgFloat(args[4]);
    b.z = ScriptArgFloat(args[5]);
  }
  return ScriptFinish(done, run, nextPc);
}

POST_HANDLER(SetMapEnv) {
  if (FieldScene* f = RunningField()) ApplyEnvPreset(&f->envBlend, args[0].text, ScriptArgInt(args[1]));
  return ScriptFinish(done, run, nextPc);
}

#undef POST_HANDLER

}  // namespace post_commands

void ResetMapRenderParams(GameScene* scene) {
  FieldScene* f = scene ? SceneField(scene) : nullptr;
  if (!f) return;
  FieldMap& map = f->map;
  // The fog layers' state bytes go back to what the map's environment blocks gave.
  for (int32_t b = 0; b < kFogBlocks; ++b) map.envState[b] = map.envState[b + kFogBlocks];

  DofParams& dof = scene->dof;
  std::copy_n(map.dof, 5, dof.current);
  dof.length = dof.elapsed = 0.0f;
  dof.ease = 0;
  SetDofFocus(&dof, 0, -1.0f, 0.0f, 0);
  post_commands::GlareFromMap(map, scene->glare.current);

  SceneCamera& cam = scene->sceneCamera;
  cam.pose.nearZ = std::max(cam.defaultNear, 0.1f);
  cam.pose.farZ = cam.defaultFar;

  SceneLight& l = f->light;
  for (int32_t s : {post_commands::kLightColour, post_commands::kLightVec, post_commands::kShadowColour,
                    post_commands::kChrColour})
    l.fadeOn[s] = 0;
  map.envColorTarget = f->envColorTargetCopy;
  l.direction = l.draw1 = l.draw2 = post_commands::kDefaultLight;
  l.shadowColor = {map.sceneColor2.x, map.sceneColor2.y, map.sceneColor2.z, 1.0f};

  // The shadow values as the map's shadow record sets them when it loads.
  const float* s = map.shadowBounds;
  const float m = GetMapValue(GetSettings());
  const float work[6] = {s[0], s[1], std::sqrt(std::max(s[1] * 0.25f, 0.0f)), s[2] * m, s[3], s[4] * m};
  std::copy_n(work, 6, f->shadowWork);

  map.ao[6] = map.ao[7];
  std::copy_n(map.ao + 3, 3, map.ao);
  map.volumeSecond = map.volumeSecondCopy;
  map.volumeFirst = map.volumeFirstCopy;
}

void InstallPostCommands(ScriptHandler* table) {
  using namespace post_commands;
  const struct {
    int32_t opcode;
    ScriptHandler handler;
  } rows[] = {
      {0x80AF, MapColor},          {0x80E7, HdrCommand},       {0x80E8, HdrCommand},
      {0x80E9, HdrCommand},        {0x80EA, HdrCommand},       {0x8129, SetDoF},
      {0x812A, SetDoFFocus},       {0x812B, SetGlare},         {0x812D, SetMapLightColor},
      {0x812E, SetMapLightVec},    {0x812F, SetMapShadowColor}, {0x8130, SetMapChrColor},
      {0x8138, ResetMapParam},     {0x8179, SetGradationColor}, {0x817A, SetLensFlare},
      {0x8189, SetShadowSoft},     {0x818A, SetSSAOParam},     {0x818B, SetVolumeParam},
      {0x8212, SetMapEnv},         {0x80B2, Blur},
  };
  for (const auto& r : rows) table[r.opcode - kScriptOpBase] = r.handler;
}
