#include "effect/effect_bridge.h"

#include <cstring>
#include <new>

#include "effect/effect_area.h"
#include "effect/effect_hooks.h"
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
  // The forwarders onto the game's hooks; an empty game entry answers its neutral value.
  FillEffectHookForwarders(s->callbacks);
  for (int32_t i = 0; i < kPyrelAttributeSlots; ++i) s->attributes[i] = PyrelAttribute{i, i < 7 ? 1 : 0};
  s->attributeCount = 7;
}

void EffectBridgeStart(CPyrelManager* m, PyrelSettings* settings) {
  GetEffectArea().manager = m;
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
