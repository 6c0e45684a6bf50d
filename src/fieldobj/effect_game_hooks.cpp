#include "fieldobj/effect_game_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/map_probe.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "effect/effect_data.h"
#include "effect/effect_draw.h"
#include "effect/effect_packet.h"
#include "effect/pyrel_manager.h"
#include "field/chara_lights.h"
#include "field/field_map.h"
#include "fieldobj/fieldobj_area.h"
#include "game/area_records.h"
#include "game/env_efx.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/pad_vibration.h"
#include "render/kernel/render_state.h"
#include "sound/sound.h"
#include "sound/sound_files.h"
#include "table/script_text.h"

namespace {

constexpr float kHookDefaultNear = 0.1f;
constexpr float kHookDefaultFar = 1000.0f;
// The light table the shaders get without a scene: no lights.
constexpr float kHookNoLights[3072] = {};

GameScene* HookScene() { return CurrentScene(); }

Vec4 HookPosition(const EffectInstance* i) {
  return Vec4{i->drawMatrix.m[12], i->drawMatrix.m[13], i->drawMatrix.m[14], i->drawMatrix.m[15]};
}

template <typename T>
T* HookBlockPointer(const uint8_t* block, int32_t offset) {
  T* p = nullptr;
  std::memcpy(&p, block + offset, sizeof p);
  return p;
}

CCharMgr* HookOwner(const EffectInstance* i) { return HookBlockPointer<CCharMgr>(i->params, kReferenceOffsets[0]); }

// The listener: the camera (the environment effects' own view of it).
bool HookListener(GameScene* scene, Vec4* at) {
  float yaw = 0.0f;
  const auto camera = GetEnvEfxHooks().camera;
  return camera && camera(scene, at, &yaw);
}

int32_t HookOnEvent(EffectInstance* i, uint8_t kind, int32_t type, int32_t b, int32_t c, int32_t v3, int32_t v4) {
  GameScene* scene = HookScene();
  return scene ? EffectEventHandler(scene, i, kind, type, b, c, v3, v4) : 0;
}

int32_t HookPlaySE(EffectInstance* i, int32_t mode, int32_t number, int32_t, int32_t) {
  GameScene* scene = HookScene();
  if (!scene || !i || (mode != 1 && mode != 2)) return 0;
  GameContext* context = SceneContext(scene);
  char symbol[16];
  std::snprintf(symbol, sizeof symbol, "SE_Y%03d", number);
  const int32_t id = context && context->scriptText ? context->scriptText->GetValueInt(-1, symbol, nullptr, nullptr) : 0;
  const Vec4 at = mode == 1 ? HookPosition(i) : Vec4{};
  SePlayRequest r{};
  r.id = id;
  r.positioned = mode == 1 ? 1 : 0;
  r.x = at.x;
  r.y = at.y;
  r.z = at.z;
  r.volume = 100;
  r.f = 1.0f;
  r.d = -1;
  PlaySE3D(&r);
  return 0;
}

int32_t HookGroundNormal(EffectInstance* i, Vec4* normal) {
  GameScene* scene = HookScene();
  if (!scene || !i || !normal) return 0;
  const Vec4 p = HookPosition(i);
  const Vec4 move{0.0f, 0.0f, -1.5f, 0.0f};
  float x = 0.0f, y = -0.2f;
  Vec4 sum{};
  bool any = false;
  for (int32_t k = 0; k < 3; ++k) {
    const Vec4 start{p.x + x, p.y + y, p.z + 0.5f, 0.0f};
    Vec4 hit{}, n{};
    if (MapRayTest(scene, nullptr, &start, &move, &hit, &n, 1, nullptr) != 0) {
      Vec4AddAssign(&sum, &n);
      any = true;
    }
    const float nx = x * -0.5f - y * 0.866f, ny = x * 0.866f + y * -0.5f;
    x = nx;
    y = ny;
  }
  if (!any) return 0;
  const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
  const float inv = length > 0.0f ? 1.0f / length : 0.0f;
  *normal = Vec4{sum.x * inv, sum.y * inv, sum.z * inv, sum.w};
  return 1;
}

int32_t HookWaterState(EffectInstance* i, uint8_t first, int32_t previous) {
  GameScene* scene = HookScene();
  if (!scene || !i) return previous;
  if ((EffectLayerWord(i) & kLayerLeaderLight) && !EffectLeaderLightLit(scene)) return 2;
  if (!i->element || i->element->attributeFlag != 1) return 0;
  // Instances are spread over eight frames by their handle.
  GameContext* context = SceneContext(scene);
  const uint32_t frame = context ? context->frameCounter : 0;
  if (!first && (frame & 7u) != (i->handle & 7u)) return previous;
  const Vec4 p = HookPosition(i);
  return MapRayHeight(scene, nullptr, &p) > p.z ? 0 : 1;
}

int32_t HookSameLayer(const EffectInstance* a, const EffectInstance* b) {
  if (!HookScene()) return 1;
  const uint32_t differ = EffectLayerWord(a) ^ EffectLayerWord(b);
  return (differ & (kLayerLeaderLight | kLayerNoLeaderShade)) ? 0 : 1;
}

uint32_t HookDetachRef(EffectInstance*, void* object, uint8_t* block) {
  if (!HookScene() || !block) return 0;
  // First reference (the owner): both matrices; third: matrix A; fourth: matrix B; the second
  // is cleared without a bit.
  constexpr uint32_t kBits[4] = {3u, 0u, 1u, 2u};
  uint32_t result = 0;
  for (int32_t k = 0; k < 4; ++k) {
    if (HookBlockPointer<void>(block, kReferenceOffsets[k]) != object) continue;
    std::memset(block + kReferenceOffsets[k], 0, sizeof(void*));
    result |= kBits[k];
  }
  return result;
}

int32_t HookPlaySE3D(EffectInstance* i, const ElementSoundSlot* entry, float volume, float pitch, float radius,
                     float rangeFactor, uint32_t flags, const char* secondName) {
  GameScene* scene = HookScene();
  if (!scene || !i || !entry) return 0;
  const Vec4 at = HookPosition(i);
  if (radius >= 0.0f) {
    Vec4 listener{};
    HookListener(scene, &listener);
    const float dx = listener.x - at.x, dy = listener.y - at.y, dz = listener.z - at.z;
    if (dx * dx + dy * dy + dz * dz > radius * radius) return 0;
  }
  char path[kSoundPathSize];
  if (!SoundFilePath(entry->name, path)) return 0;
  uint32_t id = 0;
  if (flags & 4u) {
    const auto voiceGroup = GetEffectGameServices().voiceGroup;
    CCharMgr* owner = HookOwner(i);
    id = EffectVoiceSoundId(owner && voiceGroup ? voiceGroup(owner) : 0);
    if (SoundFileIsPlaying(static_cast<int32_t>(id), path) != 0) return 0;
  }
  SoundFilePlay play{};
  play.path = path;
  play.positioned = (flags & 1u) == 0;
  play.x = at.x;
  play.y = at.y;
  play.z = at.z;
  play.volume = volume;
  play.pitch = pitch;
  play.soundId = static_cast<int32_t>(id);
  play.rangeFactor = rangeFactor;
  play.voiceVolume = (flags & 4u) ? 1 : 0;
  play.option = (flags & 8u) ? -1 : 0;
  play.secondName = secondName;
  PlaySoundFile(play);
  return 0;
}

int32_t HookLoadSE(const ElementSoundSlot* entry, int32_t) {
  char path[kSoundPathSize];
  if (HookScene() && entry && SoundFilePath(entry->name, path)) SoundFileLoad(path);
  return 0;
}

int32_t HookVibrationFalloff(EffectInstance* i, int32_t minimumLevel, float radius, uint32_t, float scale, float* a,
                         float* b) {
  GameScene* scene = HookScene();
  if (!scene || !i || !a || !b) return 0;
  if (VibrationOptionLevel() < minimumLevel) {
    *a = *b = 0.0f;
    return 0;
  }
  CCharMgr* leader = SceneLeader(scene);
  if (radius < 0.0f || !leader) return 0;
  const float effective = radius * std::max(scale, 0.0f);
  if (effective <= 0.001f) {
    *a = *b = 0.0f;
    return 0;
  }
  const Vec4 at = HookPosition(i);
  const Vec4* l = leader->GetPos();
  const float dx = l->x - at.x, dy = l->y - at.y, dz = l->z - at.z;
  const float factor = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy + dz * dz) / effective, 0.0f, 1.0f);
  *a *= factor;
  *b *= factor;
  return 0;
}

int32_t HookPlayVibration(float a, float b) {
  if (HookScene()) PlayEffectVibration(a, b);
  return 0;
}

// Installed, the hook stands in for the manager's default uploads, so it makes them first. The
// packet's vertex type names its program set: 2 the light set, 3 the general set.
int32_t HookSetDrawParams(const DrawPacket* packet, const float* const blocks[4], RenderContext* draw,
                          int32_t stage4Texture) {
  if (!packet) return 0;
  SetDefaultDrawParams(packet, draw, stage4Texture);
  GameScene* scene = HookScene();
  const EffectInstance* i = packet->instance;
  if (!i || !i->element) return 0;
  const int32_t kind = packet->vertexType;
  if (kind != 2 && kind != 3) return 0;
  const bool exempt = EffectShadingExempt(scene, i);
  EffectDrawValues values{};
  const float* fogSource = blocks ? blocks[kind - 2] : nullptr;
  const float fog = fogSource ? fogSource[0] : 0.0f;
  // The map's fog blocks are neutral until the map supplies them; the fog input rides along.
  values.distance[0] = fog;
  values.lightValue = 0.0f;
  values.lightTable = kHookNoLights;
  values.nearFar[0] = scene ? scene->camera.nearZ : kHookDefaultNear;
  values.nearFar[1] = scene ? scene->camera.farZ : kHookDefaultFar;
  EffectLeaderLightBlock(scene, exempt, values.leaderBlock);
  EffectDrawUpload uploads[kEffectDrawUploads];
  const int32_t n = EffectDrawUploadList(kind, values, uploads);
  for (int32_t k = 0; k < n && draw; ++k)
    SetShaderConstants(draw, uploads[k].stage, uploads[k].reg, uploads[k].data,
                       uploads[k].words * static_cast<int32_t>(sizeof(float)));
  return 0;
}

EffectDataHandle HookResolveName(EffectDataHandle, const uint8_t* block, int32_t effectId, int32_t) {
  if (!HookScene()) return 0;
  void* owner = block ? HookBlockPointer<void>(block, kReferenceOffsets[0]) : nullptr;
  return owner ? ResolveEffectSet("THIS", effectId, owner) : ResolveEffectSet("SYSTEM", effectId, nullptr);
}

}  // namespace

EffectGameServices& GetEffectGameServices() { return GetFieldObjArea().effectServices; }

uint32_t EffectVoiceSoundId(int32_t g) {
  if (g <= 0) return 0x1000012Cu;
  const auto u = static_cast<uint32_t>(g);
  if (g < 20) return u + 0x0FFFFFFFu;
  return g >= 300 ? u + 0x1000012Cu : u + 0x10000000u;
}

bool EffectShadingExempt(GameScene* scene, const EffectInstance* instance) {
  GameContext* context = scene ? SceneContext(scene) : nullptr;
  const MenuLayerBase* layer = context ? context->menuLayer : nullptr;
  return (EffectLayerWord(instance) & kLayerNoLeaderShade) || !scene || !SceneLeader(scene) ||
         (layer && layer->active);
}

bool EffectLeaderLightLit(GameScene* scene) {
  if (!scene || !SceneLeader(scene)) return false;
  LeaderLight light{};
  GetLeaderLight(SceneField(scene), &light);
  return light.on > 0.0f;
}

void EffectLeaderLightBlock(GameScene* scene, bool exempt, float out[16]) {
  std::fill(out, out + 16, 0.0f);
  out[5] = 1.0f;
  out[14] = 0.2f;
  if (exempt || !EffectLeaderLightLit(scene)) return;
  LeaderLight light{};
  GetLeaderLight(SceneField(scene), &light);
  if (light.strength > 0.0f) {
    out[4] = 1.0f;
    out[6] = light.strength;
  }
}

int32_t EffectDrawUploadList(int32_t kind, const EffectDrawValues& v, EffectDrawUpload out[kEffectDrawUploads]) {
  if (kind != 2 && kind != 3) return 0;
  const int32_t r = kind == 2 ? 1 : 2;  // the general set's registers sit one higher
  int32_t n = 0;
  out[n++] = {v.distance, r, 8, 5, false};
  out[n++] = {v.extra, r + 1, 8, 5, false};
  out[n++] = {v.colour, r + 2, 8, 5, false};
  out[n++] = {&v.lightValue, r + 3, 1, 5, false};
  out[n++] = {v.lightTable ? v.lightTable : kHookNoLights, r + 4, 3072, 5, true};
  if (kind == 3) out[n++] = {v.nearFar, 1, 2, 6, false};
  out[n++] = {v.leaderBlock, kind == 2 ? 1 : 2, 16, 6, false};
  return n;
}

void InstallEffectGameHooks() {
  EffectHooks& h = GetEffectHooks();
  h.onEvent = HookOnEvent;
  h.playSE = HookPlaySE;
  h.groundNormal = HookGroundNormal;
  h.waterState = HookWaterState;
  h.sameLayer = HookSameLayer;
  h.detachRef = HookDetachRef;
  h.playSE3D = HookPlaySE3D;
  h.loadSE = HookLoadSE;
  h.vibrationFalloff = HookVibrationFalloff;
  h.playVibration = HookPlayVibration;
  h.setDrawParams = HookSetDrawParams;
  h.resolveName = HookResolveName;
}
