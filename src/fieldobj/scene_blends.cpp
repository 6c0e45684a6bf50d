#include "fieldobj/scene_blends.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "field/field_area.h"
#include "field/scene_blend_commands.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "game/scene_requests.h"
#include "game/scene_tick_hooks.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/syslock.h"
#include "libmisc/tcmemmgr.h"
#include "model/node.h"
#include "player/camera.h"
#include "render/kernel/atode.h"

namespace {

constexpr float kBlendDegToRad = 0.0174533f;
constexpr uint32_t kBlendNodeFlag = 0x100;

TCMemMgr& BlendPool() { return GamePool(kPoolSceneBlend); }

bool PoolHoldsBlend(const SceneBlend* blend) {
  const TCMemMgr& pool = BlendPool();
  for (int32_t i = 0; pool.items && i < pool.count; ++i)
    if (pool.items[i] == blend) return true;
  return false;
}

// The model node goes with its blend: the pool frees blocks only.
void FreeBlendModel(SceneBlend* blend) {
  if (!blend->model) return;
  blend->model->Release(0);
  blend->model->~CNode();
  MemFree(blend->model);
  blend->model = nullptr;
}

// What a full pool does with a blend it refuses.
void DestroyRefusedBlend(void* object) {
  auto* blend = static_cast<SceneBlend*>(object);
  ReleaseSceneBlend(blend);
  FreeBlendModel(blend);
  MemFree(blend);
}

void SetFlagsRecursive(CNode* node, uint32_t flags) {
  node->m_flags |= flags;
  for (int32_t i = 0; i < node->m_childcount; ++i)
    if (node->m_children[i]) SetFlagsRecursive(node->m_children[i], flags);
}

void StripBlendBonePrefix(CNode* node) {
  if (std::strncmp(node->m_name, "Bone_", 5) == 0)
    std::memmove(node->m_name, node->m_name + 5, std::strlen(node->m_name + 5) + 1);
  for (int32_t i = 0; i < node->m_childcount; ++i)
    if (node->m_children[i]) StripBlendBonePrefix(node->m_children[i]);
}

void EvaluateBlend(SceneBlend* blend, float time) {
  blend->model->ResetColor();
  blend->model->Animate(time, 0);
  blend->model->CalcMatrix(&blend->rootMatrix, &IdentityMatrix);
}

Vec4 BlendNodePosition(const CNode* node) {
  Vec4 p{};
  MatrixGetTranslation(&node->m_worldmatrix, &p);
  return p;
}

float WrapBlendAngle(float angle) {
  angle = ReduceWholeTurns(angle, kTwoPi);
  while (angle > kPi) angle -= kTwoPi;
  while (angle <= -kPi) angle += kTwoPi;
  return angle;
}

Vec4 BlendToward(const Vec4& from, const Vec4& to, float k) {
  return {from.x + k * (to.x - from.x), from.y + k * (to.y - from.y), from.z + k * (to.z - from.z),
          from.w + k * (to.w - from.w)};
}

float BlendDistance(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A camera node's lens: field of view in degrees, then near and far clip.
float BlendNodeFov(const CNode* node) { return node->m_lightparam.y; }
float BlendNodeNear(const CNode* node) { return node->m_lightparam.z; }
float BlendNodeFar(const CNode* node) { return node->m_lightparam.w; }

void ComputeBlendCharacter(SceneBlendAttachment* a, float k) {
  const Vec4 n = BlendNodePosition(a->node);
  const float nodeYaw = MatrixYaw(&a->node->m_worldmatrix);
  const Vec4 p = *a->chr->GetPos();
  const float y = a->chr->GetYaw();
  a->yaw = WrapBlendAngle(y + k * WrapBlendAngle(nodeYaw - y));
  a->position = BlendToward(p, n, k);
  a->position.w = p.w;
  if (a->elapsed < a->blendFrames && BlendDistance(n, a->position) < a->snapDistance) a->elapsed = a->blendFrames;
}

// The angle that turns the view's up onto the up node's direction about the view vector n.
float BlendRollAngle(const Vec4& n, const Vec4& eyeNode, const Vec4& upNode) {
  Vec4 viewUp{};
  if (std::fabs(n.z) > 0.9999f) {
    viewUp = Vec4{0.0f, n.z > 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f};
  } else {
    const Vec4 vertical{0.0f, 0.0f, 1.0f, 0.0f};
    const float along = Vec3Dot(&vertical, &n);
    viewUp = Vec4{-along * n.x, -along * n.y, 1.0f - along * n.z, 0.0f};
    Vec3Normalize(&viewUp);
  }
  Vec4 up{upNode.x - eyeNode.x, upNode.y - eyeNode.y, upNode.z - eyeNode.z, 0.0f};
  const float along = Vec3Dot(&up, &n);
  up = Vec4{up.x - along * n.x, up.y - along * n.y, up.z - along * n.z, 0.0f};
  Vec3Normalize(&up);
  float angle = std::acos(std::clamp(Vec3Dot(&viewUp, &up), -1.0f, 1.0f));
  Vec4 cross{};
  Vec3Cross(&cross, &viewUp, &up);
  if (Vec3Dot(&cross, &n) > 0.0f) angle = -angle;
  return angle;
}

void ComputeBlendCamera(SceneBlendAttachment* a, float k, const SceneCamera* cam) {
  const Vec4 eyeNode = BlendNodePosition(a->node);
  const Vec4 lookNode = BlendNodePosition(a->lookAtNode);
  a->eye = BlendToward(cam->eye, eyeNode, k);
  a->lookAt = BlendToward(cam->target, lookNode, k);
  const Vec4 d{a->eye.x - a->lookAt.x, a->eye.y - a->lookAt.y, a->eye.z - a->lookAt.z, 0.0f};
  a->distance = Vec3Length(&d);
  a->cameraYaw = kPi - SafeAtan2(d.x, d.y);
  a->pitch = SafeAtan2(d.z, std::sqrt(d.x * d.x + d.y * d.y));
  if (a->useFov) {
    const float wanted = BlendNodeFov(a->fovNode ? a->fovNode : a->node) * kBlendDegToRad;
    const float current = CameraPresentFov(cam);
    a->fov = current + k * (wanted - current);
  }
  if (a->useClip) {
    a->nearClip = cam->pose.nearZ + k * (BlendNodeNear(a->node) - cam->pose.nearZ);
    a->farClip = cam->pose.farZ + k * (BlendNodeFar(a->node) - cam->pose.farZ);
  }
  if (a->useRoll && a->upNode) {
    Vec4 n = d;
    Vec3Normalize(&n);
    const float wanted = BlendRollAngle(n, eyeNode, BlendNodePosition(a->upNode));
    const float current = WrapBlendAngle(cam->pose.roll);
    a->roll = WrapBlendAngle(current + k * WrapBlendAngle(wanted - current));
  }
}

void ApplyBlendCamera(const SceneBlendAttachment& a, SceneCamera* cam) {
  cam->target = cam->lookBase = cam->storedTarget = cam->finishedTarget = a.lookAt;
  cam->eye = a.eye;
  cam->pose.yaw = a.cameraYaw;
  cam->pose.pitch = a.pitch;
  cam->pose.distance = a.distance;
  CameraSaveState(cam);
  CameraRecenter(cam);
  if (a.useFov) {
    cam->pose.fov = a.fov;
    // The override's value is the one the camera shows while it is on.
    if (CameraPresetActive(cam)) cam->presetFov = a.fov;
  }
  if (a.useClip) {
    cam->pose.nearZ = std::max(a.nearClip, 0.1f);
    cam->pose.farZ = a.farClip;
  }
  if (a.useRoll && a.upNode) cam->pose.roll = a.roll;
}

void ApplyBlendMotion(const SceneBlendAttachment& a) {
  CNode* root = a.modelRoot;
  root->SavePose();
  root->ClearState(kStateFinal);
  root->CopyPoseByName(a.node);
  root->BlendPose(SceneBlendFactor(a), true, true);
}

// The deferred release: a blend that already left the pool (released twice, or emptied with the
// scene) is not touched again.
void ReleaseQueuedBlend(GameScene*, void* object) {
  auto* blend = static_cast<SceneBlend*>(object);
  if (!PoolHoldsBlend(blend)) return;
  ReleaseSceneBlend(blend);
  RemoveSceneBlend(blend);
}

void QueueBlendRelease(GameScene*, SceneBlend* blend) {
  AtodeRecord* atode = GetAtodeRecord();
  if (!atode) {
    ReleaseQueuedBlend(nullptr, blend);
    return;
  }
  AtodeCancel(atode, kSceneBlendRelease, blend);
  SetAtode(atode, kSceneBlendRelease, blend, 0);
}

}  // namespace

SceneBlend* NewSceneBlend() { return static_cast<SceneBlend*>(MemCalloc(1, sizeof(SceneBlend))); }

bool ConstructSceneBlend(SceneBlend* blend) {
  std::memset(static_cast<void*>(blend), 0, sizeof *blend);
  void* block = MemAlloc(sizeof(CNode));
  if (!block) return false;
  blend->model = new (block) CNode();
  blend->model->Init();
  MatrixIdentity(&blend->rootMatrix);
  blend->speed = 1.0f;
  return true;
}

SceneBlend* AddSceneBlend(SceneBlend* blend) {
  TCMemMgr& pool = BlendPool();
  pool.destroyRefused = DestroyRefusedBlend;
  return static_cast<SceneBlend*>(TCMemMgr::Add(&pool, blend));
}

void SetupSceneBlend(SceneBlend* blend, const char* name, const ScriptFuncContext* owner) {
  MatrixIdentity(&blend->rootMatrix);
  if (blend->model) {
    blend->model->Release(0);
    blend->model->Init();
  }
  std::memset(blend->name, 0, sizeof blend->name);
  blend->owner = owner;
  if (name) std::strncpy(blend->name, name, sizeof blend->name - 1);
}

bool LoadSceneBlendModel(SceneBlend* blend, const char* path, bool stripBonePrefix) {
  CNode* model = blend->model;
  if (!model) return false;
  model->Release(0);
  model->Init();
  if (!model->LoadIt3(path, 0, 0, 0, nullptr)) return false;
  SetFlagsRecursive(model, kBlendNodeFlag);
  if (stripBonePrefix) StripBlendBonePrefix(model);
  model->BindBones(model, nullptr, nullptr);
  model->SetupMatrix(0);
  model->ResolveAttach(model);
  model->BuildNodeList();
  model->BackupFlags();
  model->BackupState();
  MatrixIdentity(&blend->rootMatrix);
  EvaluateBlend(blend, 0.0f);
  blend->frameCount = model->GetEndFrame();
  return true;
}

bool PlaceSceneBlend(SceneBlend* blend, const char* anchorName, const Vec4& position, float angleDegrees) {
  blend->anchorNode = SceneBlendFindNode(*blend, anchorName ? anchorName : "");
  if (!blend->anchorNode) {
    blend->anchorNode = blend->model;
    return false;
  }
  MatrixIdentity(&blend->rootMatrix);
  EvaluateBlend(blend, 0.0f);
  const float theta = angleDegrees * kBlendDegToRad;
  const float c = std::cos(theta), s = std::sin(theta);
  const Vec4 n = BlendNodePosition(blend->anchorNode);
  const float g = position.x * c - position.y * s - n.x;
  const float h = position.y * c + position.x * s - n.y;
  // A turn about the vertical axis whose yaw (MatrixYaw) is the angle less the anchor's yaw.
  const float turn = theta - MatrixYaw(&blend->anchorNode->m_worldmatrix);
  const float tc = std::cos(turn), ts = std::sin(turn);
  Matrix44& m = blend->rootMatrix;
  MatrixIdentity(&m);
  m.m[0] = tc, m.m[1] = -ts;
  m.m[4] = ts, m.m[5] = tc;
  m.m[12] = g * c + h * s;
  m.m[13] = h * c - g * s;
  m.m[14] = position.z - n.z;
  return true;
}

SceneBlend* CreateSceneBlend(const SceneBlendSetup& setup, const ScriptFuncContext* owner) {
  SceneBlend* blend = NewSceneBlend();
  if (!blend) return nullptr;
  if (!ConstructSceneBlend(blend)) {
    MemFree(blend);
    return nullptr;
  }
  // A refused blend is already released and freed by the pool.
  if (!AddSceneBlend(blend)) return nullptr;
  SetupSceneBlend(blend, setup.name, owner);
  if (!LoadSceneBlendModel(blend, setup.modelPath, setup.stripBonePrefix))
    ErrorLog("SceneBlendCreate: %s not loaded\n", setup.modelPath ? setup.modelPath : "");
  const Vec4 at{setup.position[0], setup.position[1], setup.position[2], 1.0f};
  PlaceSceneBlend(blend, setup.placementNode, at, setup.angleDegrees);
  return blend;
}

SceneBlend* FindSceneBlend(GameScene* scene, const char* name) {
  if (!scene || !name) return nullptr;
  SysLockGuard hold(&scene->blendLock);
  const TCMemMgr& pool = BlendPool();
  for (int32_t i = 0; pool.items && i < pool.count; ++i) {
    auto* blend = static_cast<SceneBlend*>(pool.items[i]);
    if (std::strcmp(blend->name, name) == 0) return blend;
  }
  return nullptr;
}

void AdvanceSceneBlend(SceneBlend* blend, float dt, GameScene* scene) {
  if (!blend->playing) return;
  if (SceneBlendAtEnd(*blend)) {
    blend->playing = 0;
    return;
  }
  const float end = static_cast<float>(blend->frameCount);
  const float step = dt * blend->speed;
  if (blend->reverse) {
    blend->time -= step;
    if (blend->time < 0.0f) {
      if (!blend->loop) {
        blend->time = 0.0f;
      } else if (blend->pingPong) {
        blend->time = -blend->time;
        blend->reverse = 0;
      } else {
        blend->time += end;
      }
    }
  } else {
    blend->time += step;
    if (blend->time > end) {
      const float over = blend->time - end;
      if (blend->pingPong) {
        blend->reverse = 1;
        blend->time = end - over;
      } else {
        blend->time = blend->loop ? over : end;
      }
    }
  }
  if (blend->model) EvaluateBlend(blend, blend->time);
  const SceneCamera* cam = scene ? SceneCameraOf(scene) : nullptr;
  for (int32_t i = 0; i < blend->attachmentCount; ++i) {
    SceneBlendAttachment& a = blend->attachments[i];
    if (!a.active) continue;
    a.elapsed = std::min(a.elapsed + dt, a.blendFrames);
    const float k = SceneBlendFactor(a);
    if (a.kind == kSceneBlendCharacter && a.chr && a.node) {
      ComputeBlendCharacter(&a, k);
    } else if (a.kind == kSceneBlendCamera && a.node && a.lookAtNode) {
      if (!cam) continue;
      ComputeBlendCamera(&a, k, cam);
    }
    if (a.kind >= kSceneBlendCharacter && a.kind <= kSceneBlendCamera) a.computed = 1;
  }
}

void StepSceneBlends(GameScene* scene, float dt) {
  if (!scene) return;
  SysLockGuard hold(&scene->blendLock);
  TCMemMgr& pool = BlendPool();
  for (int32_t i = (pool.items ? pool.count : 0) - 1; i >= 0; --i)
    AdvanceSceneBlend(static_cast<SceneBlend*>(pool.items[i]), dt, scene);
}

bool ApplySceneBlend(SceneBlend* blend, int32_t kind, CCharMgr* chr, GameScene* scene) {
  if (!blend->playing) return false;
  bool applied = false;
  for (int32_t i = 0; i < blend->attachmentCount; ++i) {
    const SceneBlendAttachment& a = blend->attachments[i];
    if (!a.active || !a.computed || a.kind != kind) continue;
    if (kind == kSceneBlendCharacter && a.chr) {
      a.chr->SetPos(a.position.x, a.position.y, a.position.z);
      a.chr->SetYaw(a.yaw);
    } else if (kind == kSceneBlendMotion) {
      if (!chr || a.chr != chr || !a.modelRoot || !a.node) continue;
      ApplyBlendMotion(a);
    } else if (kind == kSceneBlendCamera) {
      SceneCamera* cam = scene ? SceneCameraOf(scene) : nullptr;
      if (!cam) continue;
      ApplyBlendCamera(a, cam);
    } else {
      continue;
    }
    applied = true;
  }
  return applied;
}

bool ApplySceneBlends(GameScene* scene, int32_t kind, CCharMgr* chr) {
  if (!scene) return false;
  SysLockGuard hold(&scene->blendLock);
  TCMemMgr& pool = BlendPool();
  bool applied = false;
  for (int32_t i = (pool.items ? pool.count : 0) - 1; i >= 0; --i)
    applied = ApplySceneBlend(static_cast<SceneBlend*>(pool.items[i]), kind, chr, scene) || applied;
  return applied;
}

void ReleaseSceneBlend(SceneBlend* blend) {
  if (blend->model) {
    blend->model->Release(0);
    blend->model->Init();
  }
  for (int32_t i = 0; i < blend->attachmentCount; ++i) {
    SceneBlendAttachment& a = blend->attachments[i];
    a.node = a.lookAtNode = a.upNode = blend->model;
    a.fovNode = nullptr;
  }
  SceneBlendFreeAttachments(blend);
  blend->owner = nullptr;
  std::memset(blend->name, 0, sizeof blend->name);
}

void RemoveSceneBlend(SceneBlend* blend) {
  if (!blend || !PoolHoldsBlend(blend)) return;
  SceneBlendFreeAttachments(blend);
  FreeBlendModel(blend);
  TCMemMgr::Remove(&BlendPool(), blend);
}

void ReleaseAllSceneBlends(GameScene* scene) {
  auto sweep = [] {
    AtodeRecord* atode = GetAtodeRecord();
    TCMemMgr& pool = BlendPool();
    for (int32_t i = (pool.items ? pool.count : 0) - 1; i >= 0; --i) {
      auto* blend = static_cast<SceneBlend*>(pool.items[i]);
      if (atode) AtodeCancel(atode, kSceneBlendRelease, blend);
      ReleaseSceneBlend(blend);
      RemoveSceneBlend(blend);
    }
  };
  if (!scene) return sweep();
  SysLockGuard hold(&scene->blendLock);
  sweep();
}

void ReleaseSceneBlendPool() {
  ReleaseAllSceneBlends(nullptr);
  TCMemMgr::Release(&BlendPool());
}

int32_t SceneBlendCount() { return BlendPool().items ? BlendPool().count : 0; }
SceneBlend* SceneBlendAt(int32_t index) {
  return index >= 0 && index < SceneBlendCount() ? static_cast<SceneBlend*>(BlendPool().items[index]) : nullptr;
}

void SceneBlendsInstall() {
  SceneBlendHooks& hooks = GetSceneBlendHooks();
  hooks.create = [](GameScene*, const SceneBlendSetup* setup, const ScriptFuncContext* owner) -> SceneBlend* {
    return setup ? CreateSceneBlend(*setup, owner) : nullptr;
  };
  hooks.find = FindSceneBlend;
  hooks.release = QueueBlendRelease;
  GetSceneRequestHooks().kinds[kSceneBlendRelease] = ReleaseQueuedBlend;
  SceneTickHooks& tick = GetSceneTickHooks();
  tick.steps[kTickSceneBlendStep] = [](GameScene* scene, float dt) { StepSceneBlends(scene, dt); };
  tick.steps[kTickUpdateSceneBlends] = [](GameScene* scene, float kind) {
    ApplySceneBlends(scene, static_cast<int32_t>(kind), nullptr);
  };
  tick.blendsChanged = [](GameScene* scene, int32_t kind) { return ApplySceneBlends(scene, kind, nullptr); };
  GetCharaArea().updateHooks.sceneBlends = [](CCharMgr* c) { ApplySceneBlends(CurrentScene(), kSceneBlendMotion, c); };
}
