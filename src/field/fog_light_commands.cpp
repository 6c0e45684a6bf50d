#include "field/fog_light_commands.h"

#include <algorithm>

#include "field/field_map.h"
#include "field/fog_lights.h"
#include "field/map_frame.h"
#include "field/map_lights.h"
#include "game/game_context.h"
#include "game/script_command_context.h"

namespace fog_commands {

constexpr int32_t kDefaultColour = -9999;
constexpr float kDefaultValueAtMost = -9998.0f;

// Map colours come from files: NaN reads as 0.
uint8_t ToByte(float v) { return v > 0.0f ? static_cast<uint8_t>(std::min(v, 1.0f) * 255.0f) : 0; }

FieldScene* RunningField() {
  GameContext* c = ScriptGameContext();
  return c && c->scene ? SceneField(c->scene) : nullptr;
}

// The block keeps values 1, 2, 5, 3, 4 in its current array; 6 and 7 in their own triples.
constexpr int32_t kCurrentSlot[5] = {0, 1, 3, 4, 2};

float CurrentValue(const FogBlock& f, int32_t v) {
  if (v <= 5) return f.currentValues[kCurrentSlot[v - 1]];
  return v == 6 ? f.value6[2] : f.value7[2];
}

void SetWanted(FogBlock* f, int32_t v, float value) {
  if (v <= 5) f->sourceValues[v - 1] = value;
  else if (v == 6) f->value6[1] = value;
  else f->value7[1] = value;
}

void SetStart(FogBlock* f, int32_t v, float value) {
  if (v <= 5) f->targetValues[v - 1] = value;
  else if (v == 6) f->value6[0] = value;
  else f->value7[0] = value;
}

}  // namespace fog_commands

void SetFogLayer(FieldScene* scene, int32_t layer, int32_t colour, const float values[7], int32_t frames) {
  using namespace fog_commands;
  if (!scene || layer < 0 || layer >= kFogBlocks) return;
  FogBlock& f = scene->fog[layer];
  uint32_t rgb = static_cast<uint32_t>(colour) & 0xFFFFFFu;
  if (colour == kDefaultColour) {
    const Vec4& c = scene->map.envColors[layer];
    rgb = (uint32_t{ToByte(c.x)} << 16) | (uint32_t{ToByte(c.y)} << 8) | ToByte(c.z);
  }
  f.source = 0xFF000000u | rgb;
  for (int32_t v = 1; v <= 7; ++v) {
    float value = values[v - 1];
    if (value <= kDefaultValueAtMost) value = MapFogValue(scene, layer, v);  // taken as stored
    else if (v == 3 || v == 4) value = 1.0f - std::clamp(value, 0.0f, 1.0f);
    SetWanted(&f, v, value);
  }
  f.timer = static_cast<float>(std::max(frames, 1));
  // The fade starts from where the layer is now.
  for (int32_t v = 1; v <= 7; ++v) SetStart(&f, v, CurrentValue(f, v));
  for (int32_t c = 0; c < 3; ++c) f.target[c] = ToByte(f.color[c]);
  f.fading = 1;
  scene->map.envState[layer] = 2;
}

namespace fog_commands {

#define FOG_HANDLER(name)                                                                                    \
  const uint8_t* name(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, \
                      ScriptThread*, ScriptArg* args, ScriptTarget*)

// Selector 0 sets the kind's second layer, -1 its first and then its second, any other value
// the first.
void SetFogKind(int32_t kind, ScriptArg* args) {
  FieldScene* scene = RunningField();
  if (!scene) return;
  const int32_t selector = ScriptArgInt(args[0]);
  const int32_t colour = ScriptArgInt(args[1]);
  float values[7];
  for (int32_t v = 0; v < 7; ++v) values[v] = ScriptArgFloat(args[2 + v]);
  const int32_t frames = ScriptArgInt(args[9]);
  if (selector != 0) SetFogLayer(scene, kind, colour, values, frames);
  if (selector == 0 || selector == -1) SetFogLayer(scene, kind + 3, colour, values, frames);
}

FOG_HANDLER(SetFog) {
  SetFogKind(0, args);
  return ScriptFinish(done, run, nextPc);
}

FOG_HANDLER(SetFogBack) {
  SetFogKind(1, args);
  return ScriptFinish(done, run, nextPc);
}

FOG_HANDLER(SetFogWater) {
  SetFogKind(2, args);
  return ScriptFinish(done, run, nextPc);
}

// The light commands of an older interface: accepted, without effect.
FOG_HANDLER(OldLightCommand) {
  (void)args;
  return ScriptFinish(done, run, nextPc);
}

FOG_HANDLER(SetFogLightFade) {
  if (FieldScene* scene = RunningField())
    FadeFogLightsByName(&scene->fogLights, args[0].text, ScriptArgInt(args[1]) != 0,
                        static_cast<float>(ScriptArgInt(args[2])));
  return ScriptFinish(done, run, nextPc);
}

// The first map light of the name (released ones are skipped) fades in or out.
FOG_HANDLER(PointLightEnable) {
  if (FieldScene* scene = RunningField()) {
    MapLightManager* lights = FieldSceneMapLights(scene);
    const int32_t id = lights ? FindMapLightId(lights, args[0].text, 0) : -1;
    if (id >= 0) MapLightFadeById(lights, id, ScriptArgInt(args[2]) != 0, ScriptArgFloat(args[1]), false);
  }
  return ScriptFinish(done, run, nextPc);
}

#undef FOG_HANDLER

}  // namespace fog_commands

void InstallFogLightCommands(ScriptHandler* table) {
  using namespace fog_commands;
  const struct {
    int32_t opcode;
    ScriptHandler handler;
  } rows[] = {
      {0x80C8, SetFog},          {0x8128, SetFogBack},      {0x814E, SetFogWater},
      {0x8108, OldLightCommand}, {0x8109, OldLightCommand}, {0x810A, OldLightCommand},
      {0x810B, OldLightCommand}, {0x812C, SetFogLightFade}, {0x8186, PointLightEnable},
  };
  for (const auto& r : rows) table[r.opcode - kScriptOpBase] = r.handler;
}
