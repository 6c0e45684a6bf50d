#include "fieldobj/inst_objects.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "chara/map_query.h"
#include "field/field_area.h"
#include "field/map_lights.h"
#include "field/place_objects.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/hook_targets.h"
#include "game/context_services.h"
#include "game/env_efx.h"
#include "game/scene_tick_hooks.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/jobs.h"
#include "libmisc/syslock.h"
#include "libmisc/tcmemmgr.h"
#include "model/node.h"
#include "model/node_flags.h"
#include "platform/settings.h"
#include "render/kernel/render_context.h"
#include "table/balance.h"
#include "table/lod_radius.h"

namespace {

constexpr int32_t kClassesPerJob = 10;
constexpr int32_t kBatchBytes = kSIBatch * kGroupRecordBytes;  // 19200
constexpr int32_t kExtraBufferBytes = 64000;
constexpr int32_t kFarCutRow = 124;
constexpr int32_t kEnvEfxFirst = 0x70000000;
constexpr int32_t kEnvEfxEnd = 0x70FFFFFF;
constexpr uint32_t kGroundMask = kMapAttrFloor | kMapAttrCT;
constexpr float kLargestFloat = 3.4028235e38f;

InstObjHooks& InstHooks() { return GetFieldObjArea().instHooks; }

CNode* FirstLevel(const CSIObject& c) { return c.lod.slotModels[0]; }

// Every node of the tree below its root, depth first.
template <class Visit>
void ForEachListNode(CNode* tree, Visit&& visit) {
  for (int32_t i = 0; tree && tree->m_children && i < tree->m_childcount; ++i) {
    if (CNode* n = tree->m_children[i]) {
      visit(n);
      ForEachListNode(n, visit);
    }
  }
}

Vec4 NodeTranslation(const CNode* n) { return Vec4{n->m_worldmatrix.m[12], n->m_worldmatrix.m[13], n->m_worldmatrix.m[14], 1.0f}; }

// scale x rotation of the angles, without translation.
Matrix44 ScaleRotation(const Vec4& scale, const Vec4& angles) {
  Matrix44 r;
  MatrixFromEuler(&r, &angles);
  const float s[3] = {scale.x, scale.y, scale.z};
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t col = 0; col < 3; ++col) r.m[row * 4 + col] *= s[row];
  r.m[12] = r.m[13] = r.m[14] = 0.0f;
  return r;
}

Vec4 Transform(const Vec4& p, const Matrix44& m) {
  Vec4 out;
  Vec3TransformPoint(&out, &p, &m);
  return out;
}

float Mean3(const Vec4& v) { return (v.x + v.y + v.z) / 3.0f; }

MapLightManager* LightsOf(GameScene* scene) {
  FieldScene* field = scene ? SceneField(scene) : nullptr;
  return field ? FieldSceneMapLights(field) : nullptr;
}

int32_t NextEnvEfxId() {
  std::atomic_ref<int32_t> serial(GetFieldObjArea().envEfxSerial);
  int32_t id = serial.load();
  if (id < kEnvEfxFirst) id = kEnvEfxFirst;
  while (!serial.compare_exchange_weak(id, id + 1 >= kEnvEfxEnd ? kEnvEfxFirst : id + 1)) {
    if (id < kEnvEfxFirst) id = kEnvEfxFirst;
  }
  return id;
}

bool AllocDrawLists(CSIObject* c) {
  for (int32_t l = 0; l < c->listCount; ++l) {
    c->drawLists[l] = static_cast<const SIInstance**>(MemCalloc(static_cast<size_t>(c->capacity), sizeof(SIInstance*)));
    c->drawRecords[l] =
        static_cast<GroupDrawRecord*>(MemCalloc(static_cast<size_t>(c->capacity), sizeof(GroupDrawRecord)));
    if (!c->drawLists[l] || !c->drawRecords[l]) return false;
  }
  return true;
}

void FreeDrawLists(CSIObject* c) {
  for (int32_t l = 0; l < kLodLevels; ++l) {
    MemFree(c->drawLists[l]);
    MemFree(c->drawRecords[l]);
    c->drawLists[l] = nullptr;
    c->drawRecords[l] = nullptr;
    c->drawCounts[l] = 0;
  }
}

// The level distances and far cut from the LOD radius table, by the model's base name.
void ApplyLodRadius(CSIObject* c) {
  GameContext* context = c->scene ? c->scene->context : nullptr;
  const char* slash = std::strrchr(c->name, '/');
  char base[kInstObjNameBytes];
  SafeFormat(base, sizeof base, "%s", slash ? slash + 1 : c->name);
  NormaliseLodModelName(base);
  const LodRadiusRow* row = context ? FindLodRadius(context->lodRadius.get(), base) : nullptr;
  if (!row) {
    c->lod.farLimit = std::max(GetBalanceValue(kFarCutRow, 0), 0.0f);
    return;
  }
  const float f = std::max(std::pow(std::max(row->radius * 0.1f, 0.5f), 1.333f), 0.5f);
  const float d = std::pow(f, 0.75f) * 10.0f;
  for (int32_t k = 0; k < kLodLevels; ++k) c->lod.thresholds[k] = d * std::pow(static_cast<float>(k + 1), 1.5f);
  c->lod.farLimit = static_cast<float>(row->lodValue);
}

// The instance's map lights, hook-shot targets and environment effects move from old to its
// copy in the grown array.
void RepointAttachments(CSIObject* c, SIInstance* old, int32_t count) {
  const auto inOld = [&](const void* p) {
    return p >= static_cast<const void*>(old) && p < static_cast<const void*>(old + count);
  };
  const auto moved = [&](const void* p) {
    const auto offset = static_cast<const uint8_t*>(p) - reinterpret_cast<const uint8_t*>(old);
    return reinterpret_cast<uint8_t*>(c->instances) + offset;
  };
  if (MapLightManager* m = LightsOf(c->scene)) {
    SysLockGuard guard(&m->lock);
    for (int32_t i = 0; i < m->lightCount; ++i) {
      MapLight& l = m->lights[i];
      if (l.free) continue;
      if (inOld(l.owner)) l.owner = moved(l.owner);
      if (inOld(l.followPos)) l.followPos = reinterpret_cast<const Vec4*>(moved(l.followPos));
    }
  }
  if (HookTargetList* list = GetFieldObjArea().hookTargets.get()) {
    std::lock_guard<std::recursive_mutex> guard(list->lock);
    for (int32_t i = 0; i < list->count; ++i) {
      CHookShotTarget& t = list->items[i];
      if (inOld(t.owner)) t.owner = moved(t.owner);
      if (inOld(t.source)) t.source = reinterpret_cast<const Vec4*>(moved(t.source));
    }
  }
  if (auto setOwner = InstHooks().setEnvEfxOwner)
    for (int32_t i = 0; i < c->effectCount; ++i) {
      SIInstance* inst = &c->instances[c->effects[i].instance];
      setOwner(c->effects[i].effect, inst, &inst->scale);
    }
}

// The first level animated once at time 0, so that node positions are current.
void PoseFirstLevel(CSIObject* c) {
  CNode* first = FirstLevel(*c);
  if (!first || first->m_childcount == 0 || (first->m_flags & kNodeHidden)) return;
  first->ResetColor();
  first->Animate(0.0f, 0);
  first->CalcMatrix(&IdentityMatrix, &IdentityMatrix);
}

void AttachLight(CSIObject* c, SIInstance* inst, CNode* n, const Matrix44& r) {
  InstLightName fields;
  MapLightManager* m = LightsOf(c->scene);
  if (!m || !ParseInstLightName(n->m_name, &fields)) return;
  char name[32];
  InstLightNameOf(name, sizeof name, inst->name, n->m_name);
  const float s = Mean3(inst->baseScale);
  const float a = n->m_lightparam.x, b = n->m_lightparam.y;
  const Vec4 at = Transform(NodeTranslation(n), r);
  const int32_t id = AddMapLight(m, name, at, n->m_lightcolor, s * (a + b) * 0.5f,
                                 static_cast<float>(fields.intensity) / 100.0f, 1.0f);
  if (id < 0) return;  // the manager logged its limit
  SysLockGuard guard(&m->lock);
  MapLight* l = GetMapLightById(m, id);
  if (!l) return;
  l->followPos = &inst->position;
  l->owner = inst;
  l->radiusAmp = s * (b - a) * 0.5f;
  l->intensityAmp = static_cast<float>(fields.secondIntensity) / 100.0f;
  l->animMode = fields.number;
  l->animSpeed = 30.0f / static_cast<float>(fields.rate > 0 ? fields.rate : 1);
}

void AttachEffect(CSIObject* c, SIInstance* inst, CNode* n, const Matrix44& t) {
  InstEffectName fields;
  auto create = InstHooks().createEnvEfx;
  if (!create || !ParseInstEffectName(n->m_name, &fields)) return;
  InstEnvEfxRequest request{};
  request.effect = fields.effect;
  request.mode = 4;
  request.uniqueId = NextEnvEfxId();
  request.playing = 1;
  request.interval = std::max(fields.interval, 1.0f);
  request.position = Transform(NodeTranslation(n), t);
  request.radius = std::max(fields.radius, 1.0f);
  request.node = n;
  void* effect = create(c->scene, request);
  if (!effect) return;
  if (auto setOwner = InstHooks().setEnvEfxOwner) setOwner(effect, inst, &inst->scale);
  if (c->effectCount == c->effectCapacity) {
    const int32_t grown = c->effectCapacity ? c->effectCapacity * 2 : 16;
    auto* list = static_cast<SIEnvAttachment*>(MemCalloc(static_cast<size_t>(grown), sizeof(SIEnvAttachment)));
    if (!list) {
      if (auto release = InstHooks().releaseEnvEfx) release(effect);
      return;
    }
    if (c->effects) std::memcpy(list, c->effects, sizeof(SIEnvAttachment) * static_cast<size_t>(c->effectCount));
    MemFree(c->effects);
    c->effects = list;
    c->effectCapacity = grown;
  }
  c->effects[c->effectCount++] = SIEnvAttachment{effect, n, static_cast<int32_t>(inst - c->instances)};
}

void Attach(CSIObject* c, SIInstance* inst, const InstObjRequest& request) {
  CNode* first = FirstLevel(*c);
  if (c->lod.slotCount < 1 || !first || first->m_childcount == 0) return;
  if (!request.attachHookPoints && !request.attachLights && !request.attachEffects) return;
  PoseFirstLevel(c);
  const Matrix44 r = ScaleRotation(inst->baseScale, inst->baseRotation);
  Matrix44 t = r;
  t.m[12] = inst->basePosition.x;
  t.m[13] = inst->basePosition.y;
  t.m[14] = inst->basePosition.z;
  ForEachListNode(first, [&](CNode* n) {
    if (request.attachHookPoints && std::strncmp(n->m_name, "HSTG_", 5) == 0) {
      char name[32];
      InstHookNameOf(name, sizeof name, inst->name, n->m_name);
      const Vec4 at = Transform(NodeTranslation(n), t);
      AddHookShotTarget(name, inst, at.x, at.y, at.z, 1, kHookTargetPoint | kHookTargetByInstance);
    } else if (request.attachLights && std::strncmp(n->m_name, "ML_", 3) == 0) {
      AttachLight(c, inst, n, r);
    } else if (request.attachEffects && std::strncmp(n->m_name, "MEFX_", 5) == 0) {
      AttachEffect(c, inst, n, t);
    }
  });
}

// The ground under the request's position: snap and tilt as its flags ask.
void ApplyGround(GameScene* scene, InstObjRequest& r) {
  const Vec4 start{r.position.x, r.position.y, r.position.z + 1.0f, 0.0f};
  const Vec4 move{0.0f, 0.0f, -100000.0f, 0.0f};
  Vec4 hit{}, normal{};
  if (!scene || MapRayTest(scene, nullptr, &start, &move, &hit, &normal, kGroundMask, nullptr) == 0) return;
  if (r.groundFlags & 0x1) r.position = hit;
  const bool along = (r.groundFlags & 0x10) != 0, across = (r.groundFlags & 0x100) != 0;
  if (!along && !across) return;
  Vec4 n = normal;
  if (along != across) {
    const float rz = -r.rotation.z;
    const float ax = along ? std::sin(rz) : -std::cos(rz), ay = along ? -std::cos(rz) : -std::sin(rz);
    const float d = std::clamp(ax * n.x + ay * n.y, -1.0f, 1.0f);
    n = Vec4{d * ax, d * ay, std::sqrt(1.0f - d * d), 0.0f};
  }
  Vec4 axis{n.y, -n.x, 0.0f, 0.0f};
  const float len = std::sqrt(axis.x * axis.x + axis.y * axis.y);
  axis = len > 0.0f ? Vec4{axis.x / len, axis.y / len, 0.0f, 0.0f} : Vec4{};
  Vec4 q;
  QuatFromAxisAngle(&q, &axis, std::acos(std::clamp(n.z, -1.0f, 1.0f)));
  QuatNormalize(&q);
  Matrix44 tilt, yaw = IdentityMatrix, m;
  QuatToMatrix(&tilt, &q);
  const float c = std::cos(r.rotation.z), s = std::sin(r.rotation.z);
  yaw.m[0] = c;
  yaw.m[1] = -s;
  yaw.m[4] = s;
  yaw.m[5] = c;
  MatrixMultiply(&yaw, &m, &tilt);
  MatrixToEuler(&r.rotation, &m);
}

int32_t ClassSlot(TCMemMgr& pool, const char* name, uint32_t hash) {
  for (int32_t k = 0; pool.items && k < pool.count; ++k) {
    const auto* c = static_cast<const CSIObject*>(pool.items[k]);
    if ((c->nameHash == hash || hash == 0xFFFFFFFFu) && std::strcmp(c->name, name) == 0) return k;
  }
  return -1;
}

struct UpdateJob {
  CSIObject* classes[kClassesPerJob];
  int32_t count;
  bool smooth;
  Vec4 eye, direction, light;
  Vec4 planes[4];
  float nearZ, farZ, clockA, clockB;
};

int32_t RunUpdateJob(void* data) {
  auto* job = static_cast<UpdateJob*>(data);
  for (int32_t i = 0; i < job->count; ++i) {
    CSIObject* c = job->classes[i];
    const float t = c->secondClock ? job->clockB : job->clockA;
    if (c->Update(job->smooth, job->eye, job->direction, job->planes, job->nearZ, job->farZ, job->light) > 0)
      c->Animate(t);
  }
  return 0;
}

Vec4 Normalised(const Vec4& v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return len > 0.0f ? Vec4{v.x / len, v.y / len, v.z / len, 0.0f} : Vec4{};
}

float InstDot3(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

bool CSIObject::Init(GameScene* owner, const char* modelName, uint32_t hash) {
  if (name[0] || nameHash || instances) return false;
  scene = owner;
  SafeFormat(name, sizeof name, "%s", modelName);
  nameHash = hash;
  InitLodModel(&lod, nullptr);
  // Level files are "<name>_lv<n>.it3"; a name without an extension gets the model one.
  char file[kInstObjNameBytes + 8];
  SafeFormat(file, sizeof file, std::strchr(modelName, '.') ? "%s" : "%s.it3", modelName);
  LoadLodModel(&lod, file, nullptr, nullptr, nullptr);
  int32_t bytes = 0;
  for (CNode* m : lod.slotModels)
    if (m) bytes += 4 + m->GetTreeWorkSize();
  nodeFlags = bytes > 0 ? static_cast<uint8_t*>(MemCalloc(1, static_cast<size_t>(bytes))) : nullptr;
  nodeFlagBytes = nodeFlags ? bytes : 0;
  SetupLodModel(&lod);
  ForEachListNode(FirstLevel(*this), [](CNode* n) {
    if (!std::strncmp(n->m_name, "HSTG_", 5) || !std::strncmp(n->m_name, "ML_", 3) || !std::strncmp(n->m_name, "MEFX_", 5))
      n->m_flags |= kNodeHidden;
  });
  ComputeLodBounds(&lod);
  ApplyLodRadius(this);
  if (FirstLevel(*this)) CollectModelSystemNodes(FirstLevel(*this), &systemNodes);
  const Vec4& lo = lod.boundsMin;
  const Vec4& hi = lod.boundsMax;
  if (lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z) {
    boxBase = Vec4{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, lo.z, (lo.w + hi.w) * 0.5f};
    radius = std::sqrt((hi.x - lo.x) * (hi.x - lo.x) + (hi.y - lo.y) * (hi.y - lo.y)) * 0.5f;
    height = hi.z - lo.z;
  } else {
    // Trees without a drawn node have no bounds: a unit-high bound at the origin.
    boxBase = Vec4{};
    radius = 0.5f;
    height = 1.0f;
  }
  capacity = kSIGrowBy;
  instances = static_cast<SIInstance*>(MemCalloc(static_cast<size_t>(capacity), sizeof(SIInstance)));
  if (!instances) {
    capacity = 0;
    return false;
  }
  listCount = 0;
  for (CNode* m : lod.slotModels) {
    if (!m || std::find(trees, trees + listCount, m) != trees + listCount) continue;
    trees[listCount++] = m;
  }
  AllocDrawLists(this);
  for (int32_t l = 0; l < listCount; ++l)
    for (auto& set : chains) NewGroupBuffer(&set[l], kBatchBytes);
  return true;
}

int32_t CSIObject::TreeOfLevel(int32_t level) const {
  if (level < 0 || level >= kLodLevels || !lod.views[level]) return -1;
  for (int32_t l = 0; l < listCount; ++l)
    if (trees[l] == lod.views[level]) return l;
  return -1;
}

SIInstance* CSIObject::AddInstance(const SIInstance& description) {
  int32_t slot = -1;
  if (freeCount > 0) {
    for (int32_t k = 0; k < usedCount && slot < 0; ++k)
      if (instances[k].freed) slot = k;
    if (slot >= 0) --freeCount;
  }
  if (slot < 0) {
    if (usedCount == capacity && !GrowInstances()) return nullptr;
    slot = usedCount++;
  }
  SIInstance* inst = &instances[slot];
  *inst = description;
  inst->owner = this;
  inst->matrix = IdentityMatrix;
  inst->previousLevel = inst->currentLevel = -1;
  inst->matrixValid = inst->visible = 0;
  std::memset(inst->rotatedBox, 0, sizeof inst->rotatedBox);
  std::memset(inst->worldBox, 0, sizeof inst->worldBox);
  inst->boundRadius = 0.0f;
  inst->quadCell[0] = inst->quadCell[1] = inst->quadLevel = -1;
  inst->quadCode[0] = inst->quadCode[1] = inst->quadCode[2] = 0xFA0A1F01u;
  inst->exists = 1;
  inst->freed = 0;
  inst->easyPlate = std::strncmp(inst->name, "easy_plate", 10) == 0 ? 1 : 0;
  if (inst->followFlags & kFollowOnce)
    GetInstFollowTransform(inst, &inst->basePosition, &inst->baseRotation, &inst->baseScale);
  return inst;
}

bool CSIObject::GrowInstances() {
  const int32_t grown = capacity + kSIGrowBy;
  auto* array = static_cast<SIInstance*>(MemCalloc(static_cast<size_t>(grown), sizeof(SIInstance)));
  if (!array) return false;
  SIInstance* old = instances;
  const int32_t oldCapacity = capacity;
  if (old) std::memcpy(array, old, sizeof(SIInstance) * static_cast<size_t>(capacity));
  instances = array;
  capacity = grown;
  RepointAttachments(this, old, oldCapacity);
  MemFree(old);
  FreeDrawLists(this);
  AllocDrawLists(this);
  return true;
}

bool CSIObject::DeleteInstance(SIInstance* instance) {
  int32_t index = -1;
  for (int32_t k = usedCount - 1; k >= 0 && index < 0; --k)
    if (&instances[k] == instance) index = k;
  if (index < 0) return false;
  if (MapLightManager* m = LightsOf(scene)) MapLightReleaseByOwner(m, instance);
  RemoveHookShotTargetsOf(instance);
  for (int32_t i = effectCount - 1; i >= 0; --i) {
    if (effects[i].instance != index) continue;
    if (auto release = InstHooks().releaseEnvEfx) release(effects[i].effect);
    effects[i] = effects[--effectCount];
  }
  const bool existed = instance->exists != 0;
  if (!instance->freed) {
    instance->exists = 0;
    instance->freed = 1;
    ++freeCount;
  }
  if (index == usedCount - 1) {
    --usedCount;
    --freeCount;
    instance->freed = 0;
  }
  return existed;
}

void CSIObject::SetExistState(int32_t index, const char* pattern, int32_t state) {
  MapLightManager* m = LightsOf(scene);
  CNode* first = FirstLevel(*this);
  for (int32_t k = 0; k < usedCount; ++k) {
    SIInstance& inst = instances[k];
    if (inst.freed) continue;
    const bool byName = pattern && InstNameMatches(pattern, inst.name);
    if (index == -1 ? !byName : (k != index && !byName)) continue;
    inst.exists = state ? 1 : 0;
    OnInstanceMoved(&inst);
    ForEachListNode(first, [&](CNode* n) {
      char built[32];
      if (m && std::strncmp(n->m_name, "ML_", 3) == 0) {
        InstLightNameOf(built, sizeof built, inst.name, n->m_name);
        for (int32_t nth = 0;; ++nth) {
          const int32_t id = FindMapLightId(m, built, nth);
          if (id < 0) break;
          MapLightFadeById(m, id, state != 0, 0.0f, false);
        }
      } else if (std::strncmp(n->m_name, "HSTG_", 5) == 0) {
        InstHookNameOf(built, sizeof built, inst.name, n->m_name);
        EnableHookShotTargets(built, state ? 1 : 0);
      }
    });
  }
}

void CSIObject::OnInstanceMoved(SIInstance* inst) {
  if (!inst || !inst->exists) return;
  if (inst->followFlags == 0) inst->followFlags = kFollowOnce;
  CNode* first = FirstLevel(*this);
  if (!first) return;
  const Matrix44 r = ScaleRotation(inst->baseScale, inst->baseRotation);
  const float s = Mean3(inst->baseScale);
  if (MapLightManager* m = LightsOf(scene)) {
    SysLockGuard guard(&m->lock);
    ForEachListNode(first, [&](CNode* n) {
      if (std::strncmp(n->m_name, "ML_", 3) != 0) return;
      char built[32];
      InstLightNameOf(built, sizeof built, inst->name, n->m_name);
      const float a = n->m_lightparam.x, b = n->m_lightparam.y;
      for (int32_t i = 0; i < m->lightCount; ++i) {
        MapLight& l = m->lights[i];
        if (l.free || l.owner != inst || std::strcmp(l.name, built) != 0) continue;
        Vec4 at = Transform(NodeTranslation(n), r);
        at.w = 1.0f;
        l.position = at;
        l.radiusBase = l.radius = s * (a + b) * 0.5f;
        l.radiusAmp = s * (b - a) * 0.5f;
      }
    });
  }
  auto move = InstHooks().moveEnvEfx;
  const int32_t index = static_cast<int32_t>(inst - instances);
  for (int32_t i = 0; move && i < effectCount; ++i) {
    if (effects[i].instance != index) continue;
    Vec4 at = Transform(NodeTranslation(effects[i].node), r);
    at = Vec4{at.x + inst->basePosition.x, at.y + inst->basePosition.y, at.z + inst->basePosition.z, 0.0f};
    move(effects[i].effect, at);
  }
}

void CSIObject::ReleaseContents() {
  for (int32_t i = 0; i < effectCount; ++i)
    if (auto release = InstHooks().releaseEnvEfx) release(effects[i].effect);
  MemFree(effects);
  effects = nullptr;
  effectCount = effectCapacity = 0;
  MemFree(instances);
  instances = nullptr;
  usedCount = freeCount = capacity = 0;
  FreeDrawLists(this);
  for (auto& set : chains)
    for (GroupBufferNode& head : set) ClearGroupBufferChain(&head);
  MemFree(systemNodes.nodes);
  systemNodes = MapSpecialNodes{};
  ReleaseLodModels(&lod, nullptr);
  name[0] = '\0';
  nameHash = 0;
  MemFree(nodeFlags);
  nodeFlags = nullptr;
  nodeFlagBytes = 0;
  listCount = 0;
}

void GetInstFollowTransform(SIInstance* inst, Vec4* position, Vec4* rotation, Vec4* scale) {
  const int32_t flags = inst->followFlags & (kFollowPosition | kFollowTilt | kFollowYaw | kFollowScale);
  if (!inst->parent || !flags) {
    *position = inst->basePosition;
    *rotation = inst->baseRotation;
    *scale = inst->baseScale;
    return;
  }
  inst->matrixValid = 0;
  const Matrix44& w = inst->parent->m_worldmatrix;
  float len[3];
  Matrix44 unit = w;
  for (int32_t row = 0; row < 3; ++row) {
    const float* r = &w.m[row * 4];
    len[row] = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    if (len[row] >= 0.00001f)
      for (int32_t col = 0; col < 3; ++col) unit.m[row * 4 + col] = r[col] / len[row];
  }
  Vec4 angles{};
  if (flags & (kFollowTilt | kFollowYaw)) MatrixToEuler(&angles, &unit);
  *position = (flags & kFollowPosition) ? Vec4{w.m[12], w.m[13], w.m[14], 0.0f} : inst->basePosition;
  *rotation = inst->baseRotation;
  if (flags & kFollowTilt) {
    rotation->x = angles.x;
    rotation->y = angles.y;
  }
  if (flags & kFollowYaw) rotation->z = angles.z;
  *scale = (flags & kFollowScale) ? Vec4{len[0], len[1], len[2], (len[0] + len[1] + len[2]) / 3.0f} : inst->baseScale;
}

int32_t CSIObject::Update(bool smooth, const Vec4& eye, const Vec4& dir, const Vec4 planes[4], float nearZ, float farZ,
                          const Vec4& light) {
  for (int32_t& n : drawCounts) n = 0;
  nearestDepth = kLargestFloat;
  const float farLimit = (farZ + radius) * GetSettings().drawDistance;
  const float nearLimit = nearZ - radius;
  GameContext* context = scene ? scene->context : nullptr;
  const bool easyPlates = context && (GetFlag(context, 19) & 1) != 0;
  const float step = scene ? scene->frameStep : 1.0f;  // SceneFrameStep: the cross-fade's clock
  int32_t processed = 0;
  const auto add = [&](int32_t list, SIInstance& inst, float alpha) {
    if (!drawLists[list] || !drawRecords[list]) return;  // their allocation failed
    const int32_t k = drawCounts[list]++;
    drawLists[list][k] = &inst;
    GroupDrawRecord& r = drawRecords[list][k];
    for (int32_t col = 0; col < 3; ++col)
      for (int32_t row = 0; row < 4; ++row) r.column[col][row] = inst.matrix.m[row * 4 + col];
    r.alpha = alpha;
    r.one = 1.0f;
    r.mask = 0xFFFFFFFFu;
    r.zero = 0.0f;
  };
  for (int32_t k = 0; k < usedCount; ++k) {
    SIInstance& inst = instances[k];
    if (!inst.exists || !(inst.drawFlag || inst.keepFlag)) continue;
    if (inst.easyPlate && !easyPlates) {
      inst.matrixValid = inst.visible = 0;
      continue;
    }
    GetInstFollowTransform(&inst, &inst.position, &inst.rotation, &inst.scale);
    if (inst.followFlags & kFollowOnce) {
      inst.position = inst.basePosition;
      inst.rotation = inst.baseRotation;
      inst.scale = inst.baseScale;
      inst.followFlags = 0;
      inst.matrixValid = 0;
    }
    if (!inst.matrixValid) {
      inst.scale.w = Mean3(inst.scale);
      Matrix44 rot;
      MatrixFromEuler(&rot, &inst.rotation);
      const Vec4 p[2] = {{boxBase.x * inst.scale.x, boxBase.y * inst.scale.y, boxBase.z * inst.scale.z, 1.0f},
                         {boxBase.x * inst.scale.x, boxBase.y * inst.scale.y, height * inst.scale.z, 1.0f}};
      for (int32_t i = 0; i < 2; ++i) {
        Vec4 q = Transform(p[i], rot);
        inst.rotatedBox[i] = Vec4{q.x - rot.m[12], q.y - rot.m[13], q.z - rot.m[14], 0.0f};
      }
      inst.boundRadius = radius * std::max(inst.scale.x, inst.scale.y);
      for (int32_t a = 0; a < 3; ++a) {
        const float w0 = (&inst.rotatedBox[0].x)[a] + (&inst.position.x)[a];
        const float w1 = (&inst.rotatedBox[1].x)[a] + (&inst.position.x)[a];
        inst.worldBox[a] = std::min(w0, w1) - inst.boundRadius;
        inst.worldBox[3 + a] = std::max(w0, w1) + inst.boundRadius;
      }
      inst.matrix = ScaleRotation(inst.scale, inst.rotation);
      inst.matrix.m[12] = inst.position.x;
      inst.matrix.m[13] = inst.position.y;
      inst.matrix.m[14] = inst.position.z;
      inst.matrix.m[15] = 1.0f;
      inst.visible = 0;
      inst.matrixValid = 1;
    }
    ++processed;
    inst.visible = 0;
    if (!inst.drawFlag) continue;
    // The view test on the bound between the two box points.
    const Vec4 a{inst.rotatedBox[0].x + inst.position.x, inst.rotatedBox[0].y + inst.position.y,
                 inst.rotatedBox[0].z + inst.position.z, 0.0f};
    const Vec4 b{inst.rotatedBox[1].x + inst.position.x, inst.rotatedBox[1].y + inst.position.y,
                 inst.rotatedBox[1].z + inst.position.z, 0.0f};
    const Vec4 v{(a.x + b.x) * 0.5f - eye.x, (a.y + b.y) * 0.5f - eye.y, (a.z + b.z) * 0.5f - eye.z, 0.0f};
    const float rho = inst.boundRadius + std::fabs(b.z - a.z) * 0.5f;
    const float depth = InstDot3(v, dir);
    const float distance = std::sqrt(InstDot3(v, v));
    bool inView = false, nearTest = false;
    if (rho + depth > 0.0f) {
      bool outside = depth < nearLimit || depth > farLimit;
      for (int32_t p = 0; p < 4 && !outside; ++p) outside = InstDot3(v, planes[p]) > rho;
      if (outside) nearTest = true;
      else inView = true;
    } else if (depth >= nearLimit || distance <= rho) {
      inView = true;
    } else {
      nearTest = true;
    }
    if (nearTest) {
      if (distance <= 0.00001f) {
        inView = true;
      } else {
        const float kLight = InstDot3(v, light) / distance;
        inView = !(kLight >= 0.0f || (kLight + 1.0f) * distance > rho + 10.0f);
      }
    }
    if (!inView) continue;
    const float maxScale = std::max(inst.scale.x, inst.scale.y);
    bool choose = true;
    if (smooth && inst.previousLevel != -1 && TreeOfLevel(inst.previousLevel) != TreeOfLevel(inst.currentLevel)) {
      inst.fadeTimer += step;
      if (inst.fadeTimer < static_cast<float>(kSIFadeFrames)) choose = false;
      else inst.fadeTimer = 0.0f;
    }
    if (choose) {
      inst.previousLevel = inst.currentLevel;
      if (lod.farLimit > 0.0f && depth > lod.farLimit * maxScale) {
        inst.currentLevel = kSILevelFar;
      } else {
        int32_t level = 4;
        for (int32_t l = 0; l < 4 && level == 4; ++l)
          if (depth < maxScale * lod.thresholds[l]) level = l;
        inst.currentLevel = level;
      }
    }
    const int32_t f = TreeOfLevel(inst.previousLevel), e = TreeOfLevel(inst.currentLevel);
    if (f < 0 && e < 0) continue;
    inst.depth = depth;
    inst.visible = 1;
    nearestDepth = std::min(nearestDepth, depth);
    if (smooth && (inst.fadeTimer > 0.0f || f != e)) {
      const float o = inst.fadeTimer * 0.1f;
      if (f == e) {
        add(e, inst, 1.0f);
      } else {
        if (f >= 0) add(f, inst, std::min(2.0f * (1.0f - o), 1.0f));
        if (e >= 0) add(e, inst, std::min(2.0f * o, 1.0f));
      }
    } else if (e >= 0) {
      add(e, inst, 1.0f);
    }
  }
  return processed;
}

void CSIObject::Animate(float time) {
  int32_t offset = 0;
  for (int32_t l = 0; l < listCount; ++l) {
    trees[l]->ResetColor();
    if (nodeFlags) offset += SaveNodeFlags(trees[l], nodeFlags + offset, nodeFlagBytes - offset);
  }
  const auto pose = [time](CNode* tree) {
    tree->ResetColor();
    tree->Animate(time, 0);
    tree->CalcMatrix(&IdentityMatrix, &IdentityMatrix);
  };
  if (listCount > 0) pose(trees[0]);
  // Each further tree with instances in view animates once.
  for (int32_t l = 1; l < listCount; ++l)
    if (drawCounts[l] > 0) pose(trees[l]);
  offset = 0;
  for (int32_t l = 0; l < listCount && nodeFlags; ++l)
    offset += LoadNodeFlags(trees[l], nodeFlags + offset, nodeFlagBytes - offset);
}

bool CSIObject::Draw(RenderContext* kernel, const Matrix44* view, const Matrix44* projection, int32_t drawFlags,
                     const Vec4* tint, bool shadowPass, float shadowDistance) {
  bool drew = false;
  if (!kernel) return false;
  for (int32_t l = 0; l < listCount; ++l) {
    if (drawCounts[l] == 0 || std::find(lod.views, lod.views + kLodLevels, trees[l]) == lod.views + kLodLevels) continue;
    if (shadowPass && std::min(shadowDistance, 100.0f) < nearestDepth && radius < 5.0f) continue;
    GroupBufferNode* cursor = &chains[frameSet][l];
    for (int32_t first = 0; cursor && first < drawCounts[l]; first += kSIBatch) {
      const int32_t n = std::min(kSIBatch, drawCounts[l] - first);
      UploadBuffer(kernel, cursor->binding.buffer, drawRecords[l] + first, static_cast<uint32_t>(n * kGroupRecordBytes));
      SetInstanceBuffer(kernel, &cursor->binding, n, 0);
      if (trees[l]->m_drawready & 1) trees[l]->Draw(view, projection, drawFlags, tint, nullptr, shadowPass ? 2 : -1, 0);
      drew = true;
      if (!cursor->next) {
        auto* node = static_cast<GroupBufferNode*>(MemCalloc(1, sizeof(GroupBufferNode)));
        if (node) NewGroupBuffer(node, kExtraBufferBytes);
        cursor->next = node;
      }
      cursor = cursor->next;
    }
  }
  frameSet = (frameSet + 1) % kSIFrameSets;
  return drew;
}

SIInstance* FindOrCreateInstObj(GameScene* scene, const InstObjRequest& in) {
  if (!in.modelName || !in.instanceName) return nullptr;
  TCMemMgr& pool = GamePool(kPoolSIObject);
  if (!pool.items) return nullptr;
  const uint32_t hash = InstObjNameHash(in.modelName);
  int32_t slot = ClassSlot(pool, in.modelName, hash);
  if (slot < 0) {
    auto* created = static_cast<CSIObject*>(MemAlloc(sizeof(CSIObject)));
    if (!created) {
      ErrorLog("TCMemMgr::Add() : p = NULL.\n");
      return nullptr;
    }
    std::memset(static_cast<void*>(created), 0, sizeof(CSIObject));
    if (!TCMemMgr::Add(&pool, created)) return nullptr;  // the pool logged and freed it
    slot = pool.count - 1;
    if (!created->Init(scene, in.modelName, hash)) return nullptr;
  }
  auto* c = static_cast<CSIObject*>(pool.items[slot]);
  InstObjRequest request = in;
  if (!request.parent && request.groundFlags) ApplyGround(scene, request);
  SIInstance d{};
  d.matrix = IdentityMatrix;
  d.previousLevel = d.currentLevel = -1;
  const Vec4& s = request.scale;
  d.basePosition = d.position = Vec4{request.position.x, request.position.y, request.position.z, 0.0f};
  d.baseRotation = d.rotation = Vec4{request.rotation.x, request.rotation.y, request.rotation.z, 0.0f};
  d.baseScale = d.scale = Vec4{s.x, s.y, s.z, (s.x + s.y + s.z) / 3.0f};
  d.parent = request.parent;
  d.followFlags = request.followFlags;
  d.drawFlag = request.drawFlag;
  d.keepFlag = request.keepFlag;
  SafeFormat(d.name, sizeof d.name, "%s", request.instanceName);
  SIInstance* inst = c->AddInstance(d);
  if (inst) Attach(c, inst, request);
  return inst;
}

void ReleaseAllSIObjects() {
  TCMemMgr& pool = GamePool(kPoolSIObject);
  for (int32_t k = pool.count - 1; pool.items && k >= 0; --k) {
    auto* c = static_cast<CSIObject*>(pool.items[k]);
    c->ReleaseContents();
    TCMemMgr::Remove(&pool, c);  // frees the block
  }
}

void ReleaseAreaInstancedObjects() {
  ReleaseAllSIObjects();
  std::atomic_ref<int32_t>(GetFieldObjArea().envEfxSerial).store(kEnvEfxFirst);
}

int32_t InstObjSetCount() {
  const TCMemMgr& pool = GamePool(kPoolSIObject);
  return pool.items ? pool.count : 0;
}

CSIObject* InstObjSetAt(int32_t index) {
  const TCMemMgr& pool = GamePool(kPoolSIObject);
  if (!pool.items || index < 0 || index >= pool.count) return nullptr;
  return static_cast<CSIObject*>(pool.items[index]);
}

void UpdateSIObjects(GameScene* scene, const Vec4& eye, float clockA, float clockB, bool smooth, const Vec4& direction,
                     float fovY, float aspect, float nearZ, float farZ, const Vec4& light) {
  TCMemMgr& pool = GamePool(kPoolSIObject);
  if (!pool.items || pool.count == 0) return;
  // The FoVMultiplier setting widens the view only above 1.01.
  const float fovMul = GetSettings().fovMultiplier;
  const float g = fovMul > 1.01f ? fovY * fovMul : fovY;
  const float w = 1.0f / std::tan(g * 0.5f);
  const float a = aspect > 0.0f ? aspect : 1.0f;
  // The camera's axes: forward, right and up; the side planes' outward normals in that frame are
  // normalise(+-w / aspect, -1, 0) and normalise(0, -1, +-w).
  const Vec4 f = Normalised(direction);
  const float flat = std::sqrt(f.x * f.x + f.y * f.y);
  const Vec4 right = flat < 0.0001f ? Vec4{1.0f, 0.0f, 0.0f, 0.0f} : Vec4{f.y / flat, -f.x / flat, 0.0f, 0.0f};
  const Vec4 up{right.y * f.z - right.z * f.y, right.z * f.x - right.x * f.z, right.x * f.y - right.y * f.x, 0.0f};
  const auto plane = [&](float r, float fw, float u) {
    return Normalised(Vec4{right.x * r + f.x * fw + up.x * u, right.y * r + f.y * fw + up.y * u,
                           right.z * r + f.z * fw + up.z * u, 0.0f});
  };
  UpdateJob base{};
  base.smooth = smooth;
  base.eye = eye;
  base.direction = f;
  base.light = light;
  base.planes[0] = plane(w / a, -1.0f, 0.0f);
  base.planes[1] = plane(-w / a, -1.0f, 0.0f);
  base.planes[2] = plane(0.0f, -1.0f, w);
  base.planes[3] = plane(0.0f, -1.0f, -w);
  base.nearZ = nearZ;
  base.farZ = farZ;
  base.clockA = clockA;
  base.clockB = clockB;
  const int32_t count = pool.count;
  const int32_t jobCount = (count + kClassesPerJob - 1) / kClassesPerJob;
  auto* jobs = static_cast<UpdateJob*>(MemCalloc(static_cast<size_t>(jobCount), sizeof(UpdateJob)));
  if (!jobs) return;
  for (int32_t k = 0; k < count; ++k) {
    UpdateJob& job = jobs[k / kClassesPerJob];
    if (job.count == 0) job = base;
    job.classes[job.count++] = static_cast<CSIObject*>(pool.items[k]);
  }
  UserLevelThread* threads = scene ? &scene->groupJobPool : nullptr;
  auto* slots = static_cast<int32_t*>(MemCalloc(static_cast<size_t>(jobCount), sizeof(int32_t)));
  for (int32_t j = 0; j < jobCount; ++j) {
    const int32_t slot = threads && threads->slots && slots ? UserLevelThread::Entry(threads, RunUpdateJob, &jobs[j]) : -1;
    if (slot < 0) RunUpdateJob(&jobs[j]);  // no pool or no free slot: this thread does it
    if (slots) slots[j] = slot;
  }
  for (int32_t j = 0; slots && j < jobCount; ++j)
    if (slots[j] >= 0) UserLevelThread::Wait(threads, slots[j]);
  MemFree(slots);
  MemFree(jobs);
}

int32_t DrawSIObjects(GameScene* scene, const Matrix44* view, const Matrix44* projection, int32_t mask,
                      const Vec4* tint) {
  RenderContext* kernel = GetRenderContext();
  TCMemMgr& pool = GamePool(kPoolSIObject);
  if (!kernel || !pool.items) return 0;
  FieldScene* field = scene ? SceneField(scene) : nullptr;
  const bool shadow = field && field->frame.shadowPass != 0;
  if (field) SceneLightToDraw(field);
  int32_t drew = 0;
  for (int32_t k = 0; k < pool.count; ++k)
    if (static_cast<CSIObject*>(pool.items[k])->Draw(kernel, view, projection, mask, tint, shadow, 100.0f)) ++drew;
  if (drew > 0) SetInstanceBuffer(kernel, nullptr, 0, 0);
  return drew;
}

namespace {

// The scene camera's values as the instanced objects read them.
void UpdateFromScene(GameScene* scene, float farZ, bool smooth) {
  if (!scene) return;
  const SceneCamera& cam = scene->sceneCamera;
  const Vec4 dir{cam.target.x - cam.eye.x, cam.target.y - cam.eye.y, cam.target.z - cam.eye.z, 0.0f};
  const Matrix44& p = cam.projection;
  const float fovY = p.m[5] > 0.0f ? 2.0f * std::atan(1.0f / p.m[5]) : 1.0f;
  const float aspect = p.m[0] > 0.0f ? p.m[5] / p.m[0] : 16.0f / 9.0f;
  const float* l = scene->mapLight.lightVector;
  const Vec4 light{l[0], l[1], l[2], 0.0f};
  FieldScene* field = SceneField(scene);
  const float clock = field ? field->mapTime : 0.0f;
  const float nearZ = scene->camera.nearZ > 0.0f ? scene->camera.nearZ : 1.0f;
  UpdateSIObjects(scene, cam.eye, clock, clock, smooth, dir, fovY, aspect, nearZ,
                  farZ > 0.0f ? farZ : scene->camera.farZ, light);
}

}  // namespace

void VisitFreeCursorInstances(GameScene*, FreeCursorInstanceVisit visit, void* user) {
  const TCMemMgr& pool = GamePool(kPoolSIObject);
  for (int32_t j = 0; visit && pool.items && j < pool.count; ++j) {
    auto* c = static_cast<CSIObject*>(pool.items[j]);
    CNode* model = c ? FirstLevel(*c) : nullptr;
    if (!model) continue;
    for (int32_t i = 0; i < c->usedCount; ++i) {
      SIInstance& in = c->instances[i];
      if (in.exists && !in.freed) visit(user, FreeCursorInstance{&in, in.name, model, &in.matrix, in.position});
    }
  }
}

void InstallInstObjects() {
  // The instances' "MEFX_" nodes start environment effects of the scene's pool.
  InstObjHooks& env = InstHooks();
  env.createEnvEfx = [](GameScene*, const InstEnvEfxRequest& r) -> void* {
    const float offset[4] = {r.position.x, r.position.y, r.position.z, 1.0f};
    return CEnvEfx::Create(r.effect, r.mode, r.uniqueId, r.playing != 0, r.interval, offset, r.radius, 1.0f, 1.0f,
                           r.node);
  };
  env.setEnvEfxOwner = [](void* effect, void* owner, const Vec4* scale) {
    auto* efx = static_cast<CEnvEfx*>(effect);
    efx->ownerObject = owner;
    if (scale) efx->ownerVector = *scale;
  };
  env.moveEnvEfx = [](void* effect, const Vec4& position) {
    Vec4& offset = static_cast<CEnvEfx*>(effect)->offset;
    offset.x = position.x;
    offset.y = position.y;
    offset.z = position.z;
  };
  env.releaseEnvEfx = [](void* effect) {
    auto* efx = static_cast<CEnvEfx*>(effect);
    efx->playing = 0;
    CEnvEfx::Destroy(efx);
  };
  GetFieldArea().frameHooks.instancedGroups = DrawSIObjects;
  GetFieldArea().hooks.freeCursorInstances = VisitFreeCursorInstances;
  GetFieldArea().hooks.updateSIObjects = [](FieldScene* field, float viewDistance) {
    GameScene* scene = field && field->context ? field->context->scene : nullptr;
    UpdateFromScene(scene, viewDistance, true);
  };
  // The camera jump re-poses the world at once: no fades.
  GetSceneTickHooks().steps[kFrameUpdateSIObjects] = [](GameScene* scene, float) { UpdateFromScene(scene, 0.0f, false); };
}

bool PlaceMapInstObj(FieldScene* field, const ArgFieldTable& t, const PlaceArgs& args) {
  GameScene* scene = field && field->context ? field->context->scene : nullptr;
  InstObjRequest r{};
  r.modelName = t.S(0);
  r.instanceName = t.S(1) ? t.S(1) : "";
  r.position = PlaceTransform(args, t.f[2], t.f[3], t.f[4]);
  r.rotation = Vec4{t.f[5], t.f[6], t.f[7], 0.0f};
  r.scale = Vec4{t.f[8], t.f[9], t.f[10], 0.0f};
  r.drawFlag = t.i[11] == 1 ? 1 : 0;
  r.keepFlag = t.i[12] == 1 ? 1 : 0;
  r.attachHookPoints = t.i[14] == 1 ? 1 : 0;
  r.attachLights = r.attachEffects = 1;
  constexpr int32_t kGround[5] = {0, 0x111, 0x11, 0x101, 0x1};
  r.groundFlags = t.i[13] >= 1 && t.i[13] <= 4 ? kGround[t.i[13]] : 0;
  if (!r.modelName) return true;  // a record without a model places nothing
  FindOrCreateInstObj(scene, r);
  return true;
}
