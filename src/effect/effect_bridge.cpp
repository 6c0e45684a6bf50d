#include "effect/effect_bridge.h"

#include <cstring>
#include <new>

#include "effect/effect_area.h"
#include "effect/effect_draw.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"

namespace {

CPyrelManager* CreateManager() {
  void* block = MemCalloc(1, sizeof(CPyrelManager));
  return block ? new (block) CPyrelManager() : nullptr;
}

void DestroyManager(CPyrelManager* m) {
  if (GetEffectArea().manager == m) GetEffectArea().manager = nullptr;
  m->~CPyrelManager();
  MemFree(m);
}

void BridgeInit(CPyrelManager* m, RenderContext* kernel, CTexMgr* textures) {
  PyrelSettings settings;
  FillGameSettings(&settings, kernel, textures);
  EffectBridgeStart(m, &settings);
}

bool BridgeUpdate(CPyrelManager* m, int32_t mode, float frameTime, const Matrix44* view, const Matrix44* projection,
                  uint8_t normalFrame, uint8_t resetStatistics, uint8_t drawList) {
  if (drawList) PyrelQueueGlobalParams(m);
  PyrelUpdate(m, EffectBridge::MapMode(mode), frameTime, view, projection, normalFrame, resetStatistics);
  return false;
}

// ---- The callback forwarders: each calls its game hook with what the effect system passed,
// or answers the hook's neutral value while the game has not filled it.
const EffectHooks* Hooks() {
  CPyrelManager* m = GetEffectArea().manager;
  return m ? &m->hooks : nullptr;
}

int32_t ForwardEvent(EffectInstance* inst, uint8_t kind, int32_t type, int32_t v1, int32_t v2, int32_t v3,
                     int32_t v4) {
  const EffectHooks* h = Hooks();
  return h && h->OnEvent ? h->OnEvent(inst, kind, type, v1, v2, v3, v4) : 0;
}
int32_t ForwardPlaySE(EffectInstance* inst, int32_t mode, int32_t number, int32_t a, int32_t b) {
  const EffectHooks* h = Hooks();
  return h && h->PlaySE ? h->PlaySE(inst, mode, number, a, b) : 0;
}
int32_t ForwardHitCharacters(EffectInstance* inst, const int32_t* shape, uint64_t unused, float x, float y, float z,
                             float w, float size, EffectHitCollectFn collect, void* context) {
  const EffectHooks* h = Hooks();
  return h && h->HitCharacters ? h->HitCharacters(inst, shape, unused, x, y, z, w, size, collect, context) : 0;
}
int32_t ForwardHitMap(EffectInstance* inst, const int32_t* shape, uint64_t unused, float x, float y, float z, float w,
                      float size, EffectHitCollectFn collect, void* context) {
  const EffectHooks* h = Hooks();
  return h && h->HitMap ? h->HitMap(inst, shape, unused, x, y, z, w, size, collect, context) : 0;
}
int32_t ForwardGroundNormal(EffectInstance* inst, Vec4* normal) {
  const EffectHooks* h = Hooks();
  return h && h->GroundNormal ? h->GroundNormal(inst, normal) : 0;
}
int32_t ForwardWaterState(EffectInstance* inst, uint8_t first, int32_t previous) {
  const EffectHooks* h = Hooks();
  return h && h->WaterState ? h->WaterState(inst, first, previous) : 0;
}
int32_t ForwardSameLayer(const EffectInstance* a, const EffectInstance* b) {
  const EffectHooks* h = Hooks();
  return h && h->SameLayer ? h->SameLayer(a, b) : 1;
}
int32_t ForwardDrawParams(DrawPacket* packet, void** blocks, RenderContext* context, int32_t stage4Texture) {
  const EffectHooks* h = Hooks();
  return h && h->SetDrawParams ? h->SetDrawParams(packet, blocks, context, stage4Texture) : 0;
}
// A sound slot plays only when enabled and not skipped; the hook gets the slot's values.
int32_t ForwardPlaySE3D(EffectInstance* inst, const ElementSoundSlot* slot, float, int32_t skip) {
  const EffectHooks* h = Hooks();
  if (!h || !h->PlaySE3D || skip != 0 || !slot || !(slot->soundFlags & 1u)) return 0;
  char second[kElementNameBytes + 1];
  const char* name = nullptr;
  if (slot->soundFlags & 2u) {
    ElementSoundKeyName(*slot, second);
    name = second;
  }
  return h->PlaySE3D(inst, slot, slot->params[0], slot->params[1], slot->params[2], slot->params[3], slot->option,
                     name);
}
int32_t ForwardLoadSE(const ElementSoundSlot* slot, int32_t later) {
  const EffectHooks* h = Hooks();
  return h && h->LoadSE ? h->LoadSE(slot, later) : 0;
}
int32_t ForwardVibrationFalloff(EffectInstance* inst, int32_t level, float radius, uint32_t extra, float scale,
                                float* a, float* b) {
  const EffectHooks* h = Hooks();
  return h && h->VibrationFalloff ? h->VibrationFalloff(inst, level, radius, extra, scale, a, b) : 0;
}
void ForwardVibration(float a, float b) {
  const EffectHooks* h = Hooks();
  if (h && h->PlayVibration) h->PlayVibration(a, b);
}
uint32_t ForwardDetachRef(EffectInstance* inst, void* object, uint8_t* params) {
  const EffectHooks* h = Hooks();
  return h && h->DetachRef ? h->DetachRef(inst, object, params) : 0;
}
EffectDataHandle ForwardResolveName(EffectDataHandle current, const uint8_t* params, int32_t effectId, int32_t mode) {
  const EffectHooks* h = Hooks();
  return h && h->ResolveName ? h->ResolveName(current, params, effectId, mode) : 0;
}

template <typename Fn>
PyrelCallback Slot(Fn fn) {
  return reinterpret_cast<PyrelCallback>(fn);
}

void FillHookForwarders(PyrelSettings* s) {
  PyrelCallback* c = s->callbacks;
  c[0] = Slot(ForwardEvent);
  c[1] = Slot(ForwardPlaySE);
  c[2] = Slot(ForwardHitCharacters);
  c[3] = Slot(ForwardHitMap);
  c[4] = Slot(ForwardGroundNormal);
  c[5] = nullptr;
  c[6] = Slot(ForwardWaterState);
  c[7] = Slot(ForwardSameLayer);
  c[8] = Slot(ForwardDrawParams);
  c[9] = Slot(ForwardPlaySE3D);
  c[10] = Slot(ForwardLoadSE);
  c[11] = Slot(ForwardVibrationFalloff);
  c[12] = Slot(ForwardVibration);
  c[13] = Slot(ForwardDetachRef);
  c[14] = nullptr;
  c[15] = Slot(ForwardResolveName);
}

}  // namespace

void FillGameSettings(PyrelSettings* s, RenderContext* kernel, CTexMgr* textures) {
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  EffectArea& area = GetEffectArea();
  PathState* paths = kernel ? &kernel->paths : GetPathState();
  const char* names[7] = {"efx_ze9", "efx_ze9/tex", "efx_ze9/obj", "pcshader/custom/pyrel/light_vv.shd",
                          "pcshader/custom/pyrel/light_p.shd", "pcshader/custom/pyrel/general_vv.shd",
                          "pcshader/custom/pyrel/general_p.shd"};
  for (int32_t i = 0; i < 7; ++i) SafeCopyString(area.paths[i], DataPath(paths, names[i]), sizeof area.paths[i]);
  s->effectRoot = area.paths[0];
  s->textureFolder = area.paths[1];
  s->objectFolder = area.paths[2];
  s->lightVertexShader = area.paths[3];
  s->lightPixelShader = area.paths[4];
  s->generalVertexShader = area.paths[5];
  s->generalPixelShader = area.paths[6];
  s->lightProgramKind = 1;
  s->generalProgramKind = 4;
  s->textures = textures;
  s->root = kernel;
  s->dataSetCapacity = 128;
  s->instanceCapacity = 3072;
  s->trailCapacity = 0xFFFF;
  s->drawPacketCapacity = 4096;
  s->objectCacheEntries = 256;
  s->objectCacheLimit = 256;
  s->cueCapacity = 4096;
  s->listCapacity = 32;
  s->workerCount = 4;
  s->reserved = 0;
  s->stackSize = 0x100000;
  for (int32_t i = 0; i < static_cast<int32_t>(kPyrelMaxWorkers); ++i) {
    s->affinity[i] = 0x3F;
    s->priority[i] = 0;
  }
  FillHookForwarders(s);
  for (int32_t i = 0; i < kPyrelAttributeSlots; ++i) s->attributes[i] = PyrelAttribute{i, i < 7 ? 1 : 0};
  s->attributeCount = 7;
}

void EffectBridgeStart(CPyrelManager* m, PyrelSettings* settings) {
  GetEffectArea().manager = m;
  std::memset(static_cast<void*>(&m->hooks), 0, sizeof m->hooks);
  PyrelInit(m, settings);  // a false result leaves the system running with what exists
  m->defaultTimeSource = nullptr;
  // The calling threads leave some instances to the workers' own children; a small pool keeps
  // them all, or no play would ever find a free one.
  m->instances.sharedReserve = m->instances.unitTotal > 512 ? 512 : 0;
}

void EffectInstall() { GetEffectArea().bridgeOn = true; }

EffectLayerBinding BindLayerTexture(CTexMgr* textures, int32_t texture, int32_t width, int32_t height) {
  EffectLayerBinding b{texture < 0 ? -1 : texture, {0.0f, 0.0f, 1.0f, 1.0f}};
  if (texture < 0 || !textures) return b;
  const int32_t tw = TexWidth(textures, texture), th = TexHeight(textures, texture);
  if (tw > 0) b.rect[2] = static_cast<float>(width) / static_cast<float>(tw);
  if (th > 0) b.rect[3] = static_cast<float>(height) / static_cast<float>(th);
  return b;
}

namespace EffectBridge {

namespace {
// Before the boot lets the system start, a manager pointer is never followed.
bool On() { return GetEffectArea().bridgeOn; }

}  // namespace

CPyrelManager* Create() { return On() ? CreateManager() : nullptr; }

void Destroy(CPyrelManager* manager) {
  if (On() && manager) DestroyManager(manager);
}

void Init(CPyrelManager* manager, RenderContext* kernel, CTexMgr* textures) {
  if (On() && manager) BridgeInit(manager, kernel, textures);
}

void Shutdown(CPyrelManager* manager) {
  if (On() && manager) PyrelShutdown(manager);
}

bool Update(CPyrelManager* manager, int32_t mode, float frameTime, const Matrix44* view, const Matrix44* projection,
            uint8_t normalFrame, uint8_t resetStatistics, uint8_t drawList) {
  EffectRequest r{};
  r.kind = kEffectRequestUpdate;
  r.mode = mode;
  r.timeScale = frameTime;
  r.effectId = (normalFrame ? 1 : 0) | (resetStatistics ? 2 : 0) | (drawList ? 4 : 0);
  uint64_t answer = 0;
  if (EffectRequestRecorded(r, &answer)) return false;
  return On() && manager &&
         BridgeUpdate(manager, mode, frameTime, view, projection, normalFrame, resetStatistics, drawList);
}

void Sync(CPyrelManager* manager) {
  EffectRequest r{};
  r.kind = kEffectRequestSync;
  uint64_t answer = 0;
  if (EffectRequestRecorded(r, &answer)) return;
  if (On() && manager) PyrelSync(manager);
}

bool HasGroup0Cue(CPyrelManager* manager) {
  EffectRequest r{};
  r.kind = kEffectRequestGroup0Cue;
  uint64_t answer = 0;
  if (EffectRequestRecorded(r, &answer)) return answer != 0;
  return On() && manager && PyrelHasGroup0Cue(manager);
}

bool HasUnpublishedCue(CPyrelManager* manager) {
  EffectRequest r{};
  r.kind = kEffectRequestCuesWaiting;
  uint64_t answer = 0;
  if (EffectRequestRecorded(r, &answer)) return answer != 0;
  return On() && manager && PyrelHasUnpublishedCue(manager);
}

bool DrawLayer2D(CPyrelManager* manager, int32_t mode, int32_t key2, const Matrix44* view, const Matrix44* projection,
                 int32_t key3, int32_t textureA, int32_t textureB, int32_t widthA, int32_t heightA, int32_t widthB,
                 int32_t heightB) {
  EffectRequest r{};
  r.kind = kEffectRequestDrawLayer;
  r.layer = EffectLayerDraw{mode, key2, key3, textureA, widthA, heightA, textureB, widthB, heightB};
  uint64_t answer = 0;
  if (EffectRequestRecorded(r, &answer) || !On() || !manager) return false;
  EffectLayerBinding a = BindLayerTexture(manager->textures, textureA, widthA, heightA);
  EffectLayerBinding b = BindLayerTexture(manager->textures, textureB, widthB, heightB);
  PyrelDrawGroup(manager, MapMode(mode), key2, key3, view, projection, a.texture, a.rect, b.texture, b.rect);
  return false;
}

int32_t GetEffectState(CPyrelManager* manager, EffectHandle handle, EffectState* out) {
  return On() && manager ? PyrelGetEffectState(manager, handle, out) : 0;
}

}  // namespace EffectBridge
