#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "camp/camp_root.h"
#include "effect/effect_api.h"
#include "libmisc/errorlog.h"
#include "libmisc/filecache.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "menu9/async_textures.h"
#include "game/game_context.h"
#include "menu9/draw_prims.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_system.h"
#include "menu9/menu_flags.h"
#include "menu9/model3d.h"
#include "menu9/sprites.h"
#include "menus/defence_screen.h"
#include "menus/menus_area.h"
#include "model/node.h"
#include "render/kernel/atode.h"
#include "render/kernel/render_context.h"

namespace {

constexpr uint32_t kDvHiddenState = 0x20u;
constexpr uint32_t kDvMenuModelState = 0x40u;
constexpr uint32_t kDvAtodeModelTree = 14;
// The reserved slot that is filled and cleared in one call; the others are the cache's own.
constexpr int32_t kDvModelCacheSlot = 0;

DefenceViewLoader& DvLoader() { return GetMenusArea().defenceLoader; }

bool DvRequestFile(const char* file) { return Menu9RequestAsyncTexture(&GetMenu9Area().asyncTextures, file, true); }

void DvUnuseFile(const char* file) { Menu9UnuseAsyncTexture(&GetMenu9Area().asyncTextures, file); }

bool DvTakeFile(const char* file, const uint8_t** data, uint64_t* size) {
  Menu9AsyncTextureTable* table = &GetMenu9Area().asyncTextures;
  Menu9AsyncTexture* entry = Menu9FindAsyncTexture(table, file);
  *data = nullptr;
  *size = 0;
  if (!entry || entry->state == kMenu9AsyncFailed) return true;  // nothing will come
  if (entry->state != kMenu9AsyncReady) return false;
  Menu9TouchAsyncTexture(table, entry);
  *data = entry->data;
  *size = entry->dataSize;
  return true;
}

void DvFreeModel(CNode* model) {
  model->Release(1);
  model->~CNode();
  MemFree(model);
}

CNode* DvBuildModel(const char* file, const uint8_t* data, uint64_t size) {
  // The bytes are outside input: a file the cache slot cannot describe is refused.
  if (!data || size == 0 || size > 0x7FFFFFFFu) return nullptr;
  void* block = MemAlloc(sizeof(CNode));
  if (!block) return nullptr;
  auto* model = new (block) CNode();
  model->Init();
  char base[32] = {};
  PathBaseName(base, file, sizeof base);
  char cacheName[64];
  std::snprintf(cacheName, sizeof cacheName, "*m9*%s*.it3", base);
  FileCacheSetSlot(cacheName, static_cast<int32_t>(size), const_cast<uint8_t*>(data), kDvModelCacheSlot);
  const bool loaded = model->LoadIt3(cacheName, 0, 0, 0, nullptr) != 0;
  FileCacheClearSlot(kDvModelCacheSlot);
  if (!loaded) {
    DvFreeModel(model);
    return nullptr;
  }
  model->BindBones(model, nullptr, nullptr);
  model->SetupMatrix(0);
  model->ResolveAttach(model);
  model->PreDraw(1);
  model->SetState(kDvMenuModelState);
  model->BuildNodeList();
  model->ClearState(kDvHiddenState);
  return model;
}

void DvReleaseModel(CNode* model) {
  // The draw thread may still use it.
  if (GetAtodeRecord()) SetAtode(kDvAtodeModelTree, model, 1);
  else DvFreeModel(model);
}

RenderContext* DvKernel() {
  GameContext* c = Menu9Game();
  return c ? c->kernel : nullptr;
}

// Group 1 under layer 2, else 0 (also outside every layer).
int32_t DvEffectGroup(const CMenu9BaseNode* node) {
  const Menu9System* system = Menu9Current();
  if (!system) return 0;
  for (const CMenu9BaseNode* n = node; n; n = n->parent)
    for (int32_t layer = 0; layer < kMenu9Layers; ++layer)
      if (system->layers[layer] && n == system->layers[layer]) return layer == 2 ? 1 : 0;
  return 0;
}

CNode* DvFindNamed(CNode* model, const char* name) {
  int32_t counter = 0;
  if (name[0] == '@') return model->FindNodePrefix(name + 1, &counter);
  return model->FindNode(name, &counter);
}

}  // namespace

DefenceViewLoader DefaultDefenceViewLoader() {
  DefenceViewLoader loader;
  loader.request = DvRequestFile;
  loader.unuse = DvUnuseFile;
  loader.take = DvTakeFile;
  loader.build = DvBuildModel;
  loader.release = DvReleaseModel;
  loader.bindTarget = Menu9BindModelTarget;
  loader.unbindTarget = Menu9UnbindModelTarget;
  return loader;
}

CMenu9KessDefenceItem3DObj::CMenu9KessDefenceItem3DObj() {
  classId = kDefenceClassView;
  SetName("KessDefenceItem3DObj");
  Menu9TweenSet(&camera.fieldOfView, 0.523599f, 1, false, 0.0f);
  Menu9TweenSet(&camera.distance, 8.0f, 1, false, 0.0f);
  camera.farClip = 64.0f;
  Menu9UpdateModelView(&camera, 1.0f);
}

CMenu9KessDefenceItem3DObj::~CMenu9KessDefenceItem3DObj() {
  announceEmpty = 0;
  SetRecord(nullptr, 0.0f);
}

bool CMenu9KessDefenceItem3DObj::Close(int32_t depth, int32_t mode) {
  if (!CMenu9Model3DBaseObj::Close(depth, mode)) return false;
  if (mode == kMenu9CloseDelete) {
    announceEmpty = 0;
    SetRecord(nullptr, 0.0f);
  }
  return true;
}

void CMenu9KessDefenceItem3DObj::SetZoomTarget(float target) {
  if (zoom.to == target) return;
  zoom.from = zoom.current;
  zoom.to = target;
  zoom.phase = 0.0f;
  zoom.speed = 1.0f / 6.0f;
}

void CMenu9KessDefenceItem3DObj::SetRecord(const DefenceItemRecord* shown, float delay) {
  if (CPyrelManager* effects = Menu9Effects()) EffectBridge::StopOwnerEffects(effects, effectGroup, this, true);
  const DefenceViewLoader& loader = DvLoader();
  if (modelFile && modelFile[0] && loader.unuse) loader.unuse(modelFile);
  if (built && loader.release) loader.release(built);
  startDelay = delay;
  modelFile = nullptr;
  fade = 0.0f;
  record = shown;
  built = nullptr;
  model = nullptr;
  effectMatrix = nullptr;
  if (!shown) return;
  modelFile = shown->model;
  if (modelFile[0] && loader.request) loader.request(modelFile);
  Menu9SetFrameRangeChannel(&animation, shown->firstFrame, shown->lastFrame, true);
  const float span = shown->lastFrame - shown->firstFrame;
  animation.speed = span >= kMenu9JumpTime ? 1.0f / span : -1.0f;
  const float distance = std::clamp(shown->cameraDistance, minimumDistance, 10.0f * camera.farClip);
  if (camera.distance.to != distance) Menu9TweenSet(&camera.distance, distance, 1, false, 0.0f);
  camera.farClip = std::max(distance * 4.0f + 16.0f, 0.1f);
  const float pitch = shown->cameraPitch * 0.0174533f;
  if (camera.pitch.to != pitch) Menu9TweenSet(&camera.pitch, pitch, 1, false, 0.0f);
}

void CMenu9KessDefenceItem3DObj::Announce() {
  announceEmpty = 0;
  if (!listener) return;
  const Menu9Payload payload{{1, 0}};
  SendMessage(listener, kDefenceViewReady, &payload);
}

void CMenu9KessDefenceItem3DObj::UpdateModel(float dt) {
  if (startDelay > 0.0f) {
    startDelay -= dt;
    return;
  }
  bool justBuilt = false;
  if (!built && modelFile && modelFile[0]) {
    const DefenceViewLoader& loader = DvLoader();
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    if (loader.take && loader.take(modelFile, &data, &size)) {
      CNode* made = data && loader.build ? loader.build(modelFile, data, size) : nullptr;
      if (!made) {
        ErrorLog("KessDefenceItem3DObj : %s not built\n", modelFile);
        SetRecord(nullptr, 0.0f);
      } else {
        built = made;
        model = made;
        justBuilt = true;
        for (int32_t i = 0; record && i < record->timerNodeCount; ++i)
          if (CNode* n = DvFindNamed(made, record->timerNodes[i])) n->m_timesrc = &timer;
        for (int32_t i = 0; record && i < record->hiddenNodeCount; ++i)
          if (CNode* n = DvFindNamed(made, record->hiddenNodes[i])) n->SetState(kDvHiddenState);
        if (record && record->effectNode[0])
          if (CNode* n = DvFindNamed(made, record->effectNode)) effectMatrix = &n->m_worldmatrix;
      }
    }
  }
  if (!built) {
    // A pending rank-up must not wait for a model that will never come.
    if (announceEmpty && (!modelFile || !modelFile[0])) Announce();
    return;
  }
  if (justBuilt) {
    announceEmpty = 0;
    Announce();
    fade = 0.0f;
    effectWait = 0.0f;
  } else {
    fade = std::min(fade + 0.2f * dt, 1.0f);
  }
}

void CMenu9KessDefenceItem3DObj::OnUpdate(float dt) {
  UpdateModel(dt);
  Menu9TweenStep(&zoom, dt);
  const float a = std::tan(camera.fieldOfView.current / 2.0f);
  const float b = camera.distance.current;
  const float xOffset = b * a - (absX + finalWidth / 2.0f) * a * b / 960.0f;
  const float heightOffset = ((absY + finalHeight) / 960.0f - 0.5625f) * b * a - 0.25f * a;
  float target[3] = {xOffset, 0.0f, heightOffset};
  if (record) {
    const float distance = std::clamp((1.0f - zoom.current * 0.225f) * record->cameraDistance, minimumDistance,
                                      10.0f * camera.farClip);
    Menu9TweenSet(&camera.distance, distance, 1, false, 0.0f);
    for (int32_t i = 0; i < 3; ++i) target[i] += record->targetOffset[i];
  }
  Menu9TweenSet(&camera.targetX, target[0], 1, false, 0.0f);
  Menu9TweenSet(&camera.targetY, target[1], 1, false, 0.0f);
  Menu9TweenSet(&camera.targetZ, target[2], 1, false, 0.0f);
  Menu9UpdateModelView(&camera, dt);
  timer += dt;
  if (timer >= 1048576.0f) timer -= 524288.0f;
  Menu9TweenStep(&animation, dt);
  if (effectWait > 0.0f) effectWait -= dt;
  if (!(effectWait > 0.0f)) {
    const bool shown = finalColour[3] > 0.0f && built && (state == kMenu9Opening || state == kMenu9Open);
    if (shown && record && record->effectId > 0) {
      const Menu9EffectOwner owner = CampEffectOwner(this);
      const float* at = effectMatrix ? &effectMatrix->m[12] : nullptr;
      Menu9PlayEffectEx(owner, static_cast<uint32_t>(record->effectId), at, nullptr, true, this);
      effectWait += std::max(record->effectInterval, 1.0f);
    } else if (effectWait < 0.0f) {
      effectWait = 0.0f;
    }
  }
  // The menu holds the scene still: the view runs its own effect group with its own camera.
  CPyrelManager* effects = Menu9Effects();
  EffectBridge::Update(effects, DvEffectGroup(this), dt, &camera.view, &camera.projection, 1, 1, 1);
  EffectBridge::Sync(effects);
  if (!built) return;
  const float turn = timer * 0.003f;
  const float angle = 6.2831855f * (turn - std::floor(turn));
  modelMatrix = IdentityMatrix;
  modelMatrix.m[0] = std::cos(angle);
  modelMatrix.m[1] = std::sin(angle);
  modelMatrix.m[4] = -std::sin(angle);
  modelMatrix.m[5] = std::cos(angle);
  built->ResetColor();
  built->Animate(animation.current, 0);
  built->CalcMatrix(&modelMatrix, &camera.view);
}

void CMenu9KessDefenceItem3DObj::DrawEffects(int32_t firstLayer, int32_t lastLayer) {
  const RenderContext* kernel = DvKernel();
  const int32_t w = kernel ? kernel->picture.renderWidth : 1920;
  const int32_t h = kernel ? kernel->picture.renderHeight : 1080;
  const int32_t group = DvEffectGroup(this);
  for (int32_t layer = firstLayer; layer <= lastLayer; ++layer)
    for (int32_t pass = 0; pass < 2; ++pass)
      EffectBridge::DrawLayer2D(Menu9Effects(), group, layer, &camera.view, &camera.projection, pass, -1, -1, w / 4,
                                h / 4, w, h);
}

void CMenu9KessDefenceItem3DObj::DrawSilhouette(float alpha) {
  const DefenceViewLoader& loader = DvLoader();
  const int32_t slot = loader.bindTarget ? loader.bindTarget() : -1;
  if (slot < 0) {
    // Nothing to draw the shape into: the model itself, darkened.
    const float dim[4] = {finalColour[0] * 0.5f, finalColour[1] * 0.5f, finalColour[2] * 0.5f, alpha};
    DrawModel(dim, -1, true);
    return;
  }
  DrawModel(kMenu9White, -1, true);
  if (loader.unbindTarget) loader.unbindTarget();
  // The target's picture over the node: its alpha is the model's shape, the grey darkens it.
  const float grey[4] = {0.5f, 0.5f, 0.5f, alpha};
  const float left = absX, top = absY, right = absX + finalWidth, bottom = absY + finalHeight;
  Menu9Vertex quad[6];
  const int32_t n = Menu9BuildQuad(quad, left, top, right, bottom, 0.0f, 0.0f, left / 1920.0f, top / 1080.0f,
                                   right / 1920.0f, bottom / 1080.0f, grey);
  Menu9DrawQuad(slot, quad, n, sizeof quad, nullptr, nullptr);
}

void CMenu9KessDefenceItem3DObj::OnDraw(float factor) {
  const float a = factor * fade * finalColour[3];
  if (!(a > 0.0f) || !record || !built) return;
  BeginModelDraw(&lightState);
  DrawEffects(0, 0);
  // An item not obtained yet shows as a darkened shape.
  if (record->level < 0) {
    DrawSilhouette(a);
  } else {
    const float colour[4] = {finalColour[0], finalColour[1], finalColour[2], a};
    DrawModel(colour, -1, false);
  }
  DrawEffects(1, 6);
  EndModelDraw(&lightState);
}
