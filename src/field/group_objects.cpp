#include "field/group_objects.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "field/field_area.h"
#include "game/context_services.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/motion_play.h"
#include "field/chr_load_commands.h"
#include "field/field_map.h"
#include "game/game_scene.h"
#include "game/scene_requests.h"
#include "game/scene_tick_hooks.h"
#include "libmisc/format.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/jobs.h"
#include "libmisc/tcmemmgr.h"
#include "model/node.h"
#include "platform/settings.h"
#include "render/kernel/atode.h"
#include "render/kernel/gpu_resource.h"
#include "render/kernel/render_context.h"
#include "table/object_set.h"

namespace {

constexpr int32_t kGroupsPerJob = 5;
constexpr int32_t kBufferBytes = kGroupBatch * kGroupRecordBytes;

void DestroyGroupObj(void* p) {
  auto* g = static_cast<CGroupObj*>(p);
  g->~CGroupObj();
  MemFree(g);
}

TCMemMgr* GroupPool() {
  TCMemMgr* pool = &GetFieldArea().groupObjs;
  if (!pool->items) TCMemMgr::Create(pool, kGroupObjPool + 1, "GroupObj", DestroyGroupObj);
  return pool;
}

void NewBuffer(GroupBufferNode* node) { NewGroupBuffer(node, kBufferBytes); }

void ClearChain(GroupBufferNode* head) { ClearGroupBufferChain(head); }

bool FlagSet(GameContext* context, int32_t flag) { return flag > 0 && context && GetFlag(context, flag) != 0; }

float Approach(float value, float delta, bool smooth, float end) {
  if (!smooth) return end;
  value += delta;
  return std::clamp(value, 0.0f, 1.0f);
}

struct DrawEntry {
  int32_t cell, instance;
  float depth, alpha;
};

bool DrawOrder(const DrawEntry& a, const DrawEntry& b) {
  const bool opaqueA = a.alpha >= 1.0f, opaqueB = b.alpha >= 1.0f;
  if (opaqueA != opaqueB) return opaqueA;
  return opaqueA ? a.depth < b.depth : a.depth > b.depth;
}

struct UpdateJob {
  GameScene* scene;
  float step;
  bool smooth;
  int32_t count;
  CGroupObj* groups[kGroupsPerJob];
};

int32_t RunUpdateJob(void* data) {
  auto* job = static_cast<UpdateJob*>(data);
  for (int32_t i = 0; i < job->count; ++i) job->groups[i]->Update(job->scene, job->step, job->smooth);
  return 0;
}

}  // namespace

void NewGroupBuffer(GroupBufferNode* node, int32_t bytes) {
  RenderContext* kernel = GetRenderContext();
  node->binding.buffer =
      kernel && kernel->gpu.device ? CVramBuffer::VRAMNew(&kernel->gpu.vram, static_cast<uint32_t>(bytes), 4) : nullptr;
  node->binding.stride = node->binding.buffer ? kGroupRecordBytes : -1;
}

void ClearGroupBufferChain(GroupBufferNode* head) {
  const auto free = [](GroupBufferNode* node) {
    RenderContext* kernel = GetRenderContext();
    if (node->binding.stride > 0 && node->binding.buffer && kernel)
      ReleaseTrackedResource(&kernel->gpu.vram, node->binding.buffer);
    node->binding = InstanceBufferObject{nullptr, 0};
  };
  for (GroupBufferNode* n = head->next; n;) {
    GroupBufferNode* next = n->next;
    free(n);
    MemFree(n);
    n = next;
  }
  head->next = nullptr;
  free(head);
}

float GroupPositionHash(float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  u = ((u * 29773421u + 74565u) >> 4) | 0x3f800000u;
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f - 1.0f;
}

CGroupObj::CGroupObj() {
  std::memset(static_cast<void*>(staging), 0, sizeof staging);
  for (float& phase : animPhase) phase = static_cast<float>(RandomInt() % 1000);
}

CGroupObj::~CGroupObj() {
  for (int32_t i = 0; cells && i < cellCount; ++i) MemFree(cells[i].instances);
  MemFree(cells);
  cells = nullptr;
  cellCount = 0;
  for (int32_t v = 0; v < kGroupModels; ++v) DropModel(v);
}

void CGroupObj::DropModel(int32_t variant) {
  if (CNode* model = models[variant]) {
    model->Release(texturesReleased ? 0 : 1);
    model->~CNode();
    MemFree(model);
    models[variant] = nullptr;
  }
  for (auto& set : chains) ClearChain(&set[variant]);
}

void CGroupObj::Setup(const GroupObjSetup& setup, int16_t reward) {
  cellWidthX = setup.cellWidthX;
  cellWidthY = setup.cellWidthY;
  kind = setup.kind;
  requiredItem = setup.requiredItem;
  attackMask = setup.attackMask;
  breakEffect = setup.breakEffect;
  breakSound = setup.breakSound;
  hitEffect = setup.hitEffect;
  hitSound = setup.hitSound;
  damagePercent = setup.damagePercent;
  hittable = setup.hittable;
  rewardFlag = reward;
  for (int32_t v = 0; v < kGroupModels; ++v) {
    const char* name = setup.models[v];
    if (!name[0] || (v > 0 && std::strcmp(name, setup.models[0]) == 0)) {
      DropModel(v);
      continue;
    }
    DropModel(v);
    void* block = MemAlloc(sizeof(CNode));
    if (!block) continue;
    auto* node = new (block) CNode();
    node->Init();
    // The outcome of the load is not checked: a variant with a distinct name keeps its node.
    node->LoadIt3(name, 0, 0, 0, nullptr);
    node->PrepareLoaded(1);
    UpdateNodeTree(node);
    models[v] = node;
    for (auto& set : chains) NewBuffer(&set[v]);
  }
  visibleRadius = static_cast<int32_t>(GetSettings().drawDistance * 40.0f);
  if (setup.cellCount >= 1) {
    MemFree(cells);
    cells = static_cast<GroupCell*>(MemCalloc(static_cast<size_t>(setup.cellCount), sizeof(GroupCell)));
    cellCount = cells ? setup.cellCount : 0;
  }
}

GroupCell* CGroupObj::AddCell(int32_t cellIndex, const Vec4& boxMin, const Vec4& boxMax, int32_t instanceCount,
                              int32_t flagNumber, int16_t dropsMin, int16_t dropsMax, int16_t itemA, int16_t chanceA,
                              int16_t itemB, int16_t chanceB, int16_t hits) {
  if (!cells) return nullptr;
  if (cellIndex < 0 || cellIndex >= cellCount) {
    ErrorLog("GroupObj AddCell : cell %d outside %d\n", cellIndex, cellCount);
    return nullptr;
  }
  GroupCell& c = cells[cellIndex];
  MemFree(c.instances);
  c = GroupCell{};
  c.boxMin = boxMin;
  c.boxMax = boxMax;
  c.flagNumber = flagNumber;
  c.dropsMin = dropsMin;
  c.dropsMax = dropsMax;
  c.dropItemA = itemA;
  c.chanceA = chanceA;
  c.dropItemB = itemB;
  c.chanceB = chanceB;
  c.hits = hits;
  if (instanceCount > 0) {
    c.instances = static_cast<GroupInstance*>(MemCalloc(static_cast<size_t>(instanceCount), sizeof(GroupInstance)));
    c.instanceCount = c.instances ? instanceCount : 0;
  }
  return &c;
}

bool CGroupObj::GrowCells() {
  const int32_t count = cells ? cellCount + kGroupGrowCells : kGroupGrowCells;
  auto* grown = static_cast<GroupCell*>(MemCalloc(static_cast<size_t>(count), sizeof(GroupCell)));
  if (!grown) return false;
  if (cells) std::memcpy(static_cast<void*>(grown), cells, sizeof(GroupCell) * static_cast<size_t>(cellCount));
  MemFree(cells);
  cells = grown;
  cellCount = count;
  return true;
}

void CGroupObj::PlaceInstance(int32_t cellIndex, int32_t instanceIndex, const Vec4& position, int32_t model,
                              bool randomYaw, float scaleMin, float scaleMax, const Matrix44* tilt) {
  if (!cells || cellIndex < 0 || cellIndex >= cellCount) return;
  GroupCell& c = cells[cellIndex];
  if (!c.instances || instanceIndex < 0 || instanceIndex >= c.instanceCount) return;
  if (FlagSet(context, c.flagNumber)) return;
  GroupInstance& g = c.instances[instanceIndex];
  g.position = position;
  g.state = 1;
  g.model = static_cast<int16_t>(model >= 0 && model < kGroupModels && models[model] ? model : 0);
  const float x = position.x, y = position.y, z = position.z;
  Matrix44 m = IdentityMatrix;
  if (randomYaw) {
    const float r = GroupPositionHash(x + y - z);
    const float cr = std::cos(r), sr = std::sin(r);
    m.m[0] = cr;
    m.m[1] = -sr;
    m.m[4] = sr;
    m.m[5] = cr;
  }
  if (tilt) {
    Matrix44 tilted;
    MatrixMultiply(&m, &tilted, tilt);
    m = tilted;
  }
  if (scaleMin != 1.0f || scaleMax != 1.0f) {
    const float s = scaleMin + (scaleMax - scaleMin) * GroupPositionHash(x - y + z);
    for (int32_t i = 0; i < 4; ++i)
      for (int32_t j = 0; j < 3; ++j) m.m[i * 4 + j] *= s;
  }
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  g.matrix = m;
}

void CGroupObj::Update(GameScene* scene, float animStep, bool smooth) {
  if (!scene) return;
  const SceneCamera& cam = scene->sceneCamera;
  const Vec4 eye = cam.eye;
  Vec4 dir{cam.target.x - eye.x, cam.target.y - eye.y, cam.target.z - eye.z, 0.0f};
  const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  if (len > 0.0f) dir = Vec4{dir.x / len, dir.y / len, dir.z / len, 0.0f};
  else dir = Vec4{};
  const float s = scene->frameStep * 0.075f;
  const int32_t radiusSqInt = visibleRadius * visibleRadius;
  const auto radiusSq = static_cast<float>(radiusSqInt);
  const int32_t foliage = GetSettings().foliageDensity;
  const auto thinSq = static_cast<float>(radiusSqInt / 3);
  auto distSq = [&](const Vec4& p) {
    const float dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
    return dx * dx + dy * dy + dz * dz;
  };
  bool anyActive = false;
  for (int32_t ci = 0; ci < cellCount; ++ci) {
    GroupCell& c = cells[ci];
    const float measure = std::min(distSq(c.boxMin), distSq(c.boxMax));
    if (c.instanceCount > 0 && measure < radiusSq) {
      if (c.fade < 1.0f) {
        c.fade += s;
        if (!smooth || c.fade > 1.0f) c.fade = 1.0f;
      }
      anyActive = true;
    } else if (c.fade > 0.0f) {
      c.fade -= s;
      if (smooth && c.fade >= 0.0f) anyActive = true;
      else c.fade = 0.0f;
    }
    // Effect workers may strike the cell meanwhile.
    std::atomic_ref<int16_t> shake(c.shakeTimer);
    if (shake.load(std::memory_order_relaxed) > 0) shake.fetch_sub(1, std::memory_order_relaxed);
    if (!anyActive) continue;
    for (int32_t ii = 0; ii < c.instanceCount; ++ii) {
      GroupInstance& g = c.instances[ii];
      // A strike may break the instance meanwhile: states change only while non-zero.
      std::atomic_ref<int16_t> state(g.state);
      const auto setState = [&state](int16_t to) {
        int16_t seen = state.load(std::memory_order_relaxed);
        while (seen != 0 && !state.compare_exchange_weak(seen, to, std::memory_order_relaxed)) {
        }
      };
      const int16_t now = state.load(std::memory_order_relaxed);
      if (now == 1) {
        g.depth = dir.x * (g.position.x - eye.x) + dir.y * (g.position.y - eye.y) + dir.z * (g.position.z - eye.z);
        g.alpha = g.depth >= 1.5f ? Approach(g.alpha, 4.0f * s, smooth, 1.0f) : Approach(g.alpha, -4.0f * s, smooth, 0.0f);
      }
      if (foliage == 2 || (ii & 1) || now == 0) continue;
      if (foliage == 0 || distSq(g.position) > thinSq) {
        g.alpha = Approach(g.alpha, -4.0f * s, smooth, 0.0f);
        setState(2);
      } else {
        g.alpha = Approach(g.alpha, 4.0f * s, smooth, 1.0f);
        if (g.alpha >= 1.0f) setState(1);
      }
    }
  }
  if (!anyActive) return;
  for (int32_t v = 0; v < kGroupModels; ++v) {
    CNode* model = models[v];
    if (!model) continue;
    animPhase[v] += animStep;
    model->ResetColor();
    model->Animate(animPhase[v], 0);
    model->CalcMatrix(&IdentityMatrix, &cam.view);
  }
}

CGroupObj* CreateGroupObj(GameContext* context) {
  void* block = MemAlloc(sizeof(CGroupObj));
  if (!block) return nullptr;
  auto* group = new (block) CGroupObj();
  group->context = context;
  return MapObjectPoolAdd(group);
}

CGroupObj* MapObjectPoolAdd(CGroupObj* group) {
  return static_cast<CGroupObj*>(TCMemMgr::Add(GroupPool(), group));  // a refused one is logged and destroyed
}

CGroupObj* FindGroupObj(const char* name) {
  const TCMemMgr* pool = &GetFieldArea().groupObjs;
  for (int32_t i = 0; name && pool->items && i < pool->count; ++i) {
    auto* g = static_cast<CGroupObj*>(pool->items[i]);
    if (g->models[0] && std::strcmp(g->models[0]->m_name, name) == 0) return g;
  }
  return nullptr;
}

int32_t GroupObjectCount() { return GetFieldArea().groupObjs.count; }

CGroupObj* GroupObjectAtIndex(int32_t index) {
  TCMemMgr* pool = &GetFieldArea().groupObjs;
  return pool->items && index >= 0 && index < pool->count ? static_cast<CGroupObj*>(pool->items[index]) : nullptr;
}

void ReleaseGroupObjects() {
  ForgetQueuedRepels(nullptr);
  TCMemMgr* pool = &GetFieldArea().groupObjs;
  for (int32_t i = pool->count - 1; pool->items && i >= 0; --i) {
    auto* g = static_cast<CGroupObj*>(pool->items[i]);
    g->~CGroupObj();
    TCMemMgr::Remove(pool, g);  // frees the block
  }
}

void QueueGroupObjectsRelease() {
  TCMemMgr* pool = &GetFieldArea().groupObjs;
  AtodeRecord* atode = GetAtodeRecord();
  for (int32_t i = pool->count - 1; pool->items && i >= 0; --i) {
    auto* g = static_cast<CGroupObj*>(pool->items[i]);
    if (!TCMemMgr::Unlink(pool, g)) continue;
    // The slots may be freed or reused before the release pass runs; a late release would
    // take another texture's reference.
    if (!g->texturesReleased)
      for (CNode* model : g->models)
        if (model) model->ReleaseTextureRefs();
    g->texturesReleased = true;
    if (atode) SetAtode(atode, kGroupObjRelease, g, 1);
    else DestroyGroupObj(g);
  }
}

void UpdateGroupObjs(GameScene* scene, float animStep, bool smooth) {
  TCMemMgr* pool = &GetFieldArea().groupObjs;
  if (!scene || !pool->items || pool->count == 0) return;
  std::vector<UpdateJob> jobs(static_cast<size_t>((pool->count + kGroupsPerJob - 1) / kGroupsPerJob));
  for (int32_t i = 0; i < pool->count; ++i) {
    UpdateJob& job = jobs[static_cast<size_t>(i / kGroupsPerJob)];
    job.scene = scene;
    job.step = animStep;
    job.smooth = smooth;
    job.groups[job.count++] = static_cast<CGroupObj*>(pool->items[i]);
  }
  UserLevelThread* threads = &scene->groupJobPool;
  std::vector<int32_t> slots;
  for (UpdateJob& job : jobs) {
    const int32_t slot = threads->slots ? UserLevelThread::Entry(threads, RunUpdateJob, &job) : -1;
    if (slot < 0) RunUpdateJob(&job);  // no pool or no free slot: the main thread does it
    else slots.push_back(slot);
  }
  for (const int32_t slot : slots) UserLevelThread::Wait(threads, slot);
}

int32_t DrawGroupObjs(GameScene* scene, RenderContext* kernel, const Matrix44* view, const Matrix44* projection,
                      bool shadowPass, const Vec4* tint) {
  (void)scene;
  TCMemMgr* pool = &GetFieldArea().groupObjs;
  if (!pool->items || !kernel) return 0;
  const int32_t drawFlag = shadowPass ? 0x40000000 : -1;
  const int32_t mode = shadowPass ? 2 : -1;
  int32_t drew = 0;
  std::vector<DrawEntry> entries[kGroupModels];
  for (int32_t gi = 0; gi < pool->count; ++gi) {
    auto* g = static_cast<CGroupObj*>(pool->items[gi]);
    for (auto& list : entries) list.clear();
    for (int32_t ci = 0; ci < g->cellCount; ++ci) {
      const GroupCell& c = g->cells[ci];
      if (!(c.fade > 0.0f)) continue;
      for (int32_t ii = 0; ii < c.instanceCount; ++ii) {
        const GroupInstance& in = c.instances[ii];
        if (in.state == 0 || !(in.alpha > 0.01f) || !g->models[in.model]) continue;
        entries[in.model].push_back({ci, ii, in.depth, c.fade * in.alpha});
      }
    }
    bool groupDrew = false;
    for (int32_t v = 0; v < kGroupModels; ++v) {
      std::vector<DrawEntry>& list = entries[v];
      if (list.empty()) continue;
      std::sort(list.begin(), list.end(), DrawOrder);
      GroupBufferNode* cursor = &g->chains[g->frameSet][v];
      int32_t staged = 0;
      auto flush = [&] {
        UploadBuffer(kernel, cursor->binding.buffer, g->staging[v], static_cast<uint32_t>(staged * kGroupRecordBytes));
        SetInstanceBuffer(kernel, &cursor->binding, staged, 0);
        g->models[v]->Draw(view, projection, drawFlag, tint, nullptr, mode, 0);
        staged = 0;
        groupDrew = true;
        if (!cursor->next) {
          auto* node = static_cast<GroupBufferNode*>(MemCalloc(1, sizeof(GroupBufferNode)));
          if (!node) return false;
          NewBuffer(node);
          cursor->next = node;
        }
        cursor = cursor->next;
        return true;
      };
      bool ok = true;
      for (size_t k = 0; ok && k < list.size(); ++k) {
        const GroupInstance& in = g->cells[list[k].cell].instances[list[k].instance];
        GroupDrawRecord& r = g->staging[v][staged++];
        for (int32_t col = 0; col < 3; ++col)
          for (int32_t row = 0; row < 4; ++row) r.column[col][row] = in.matrix.m[row * 4 + col];
        r.alpha = list[k].alpha;
        r.one = 1.0f;
        r.mask = 0xFFFFFFFFu;
        r.zero = 0.0f;
        if (staged == kGroupBatch) ok = flush();
      }
      if (ok && staged > 0) flush();
    }
    g->frameSet = (g->frameSet + 1) % kGroupFrameSets;
    if (groupDrew) ++drew;
  }
  if (drew > 0) SetInstanceBuffer(kernel, nullptr, 0, 0);
  return drew;
}

void RefreshGroupObjRadius() {
  const int32_t radius = 4 * static_cast<int32_t>(GetSettings().drawDistance * 40.0f);
  TCMemMgr* pool = &GetFieldArea().groupObjs;
  for (int32_t i = 0; pool->items && i < pool->count; ++i) static_cast<CGroupObj*>(pool->items[i])->visibleRadius = radius;
}

void PlaceMapGroupObject(FieldScene* scene, const char* name, const int32_t* g) {
  if (!scene || !name || !g) return;
  CGroupObj* group = CreateGroupObj(scene->context);
  if (!group) return;
  GroupObjSetup setup{};
  SafeFormat(setup.models[0], sizeof setup.models[0], "%s", name);
  setup.cellWidthX = static_cast<float>(g[0]);
  setup.cellWidthY = static_cast<float>(g[1]);
  setup.kind = 1;
  setup.requiredItem = static_cast<int16_t>(g[2]);
  setup.attackMask = static_cast<uint32_t>(g[3]);
  setup.breakEffect = g[4];
  setup.breakSound = static_cast<int16_t>(g[5]);
  setup.hitEffect = g[6];
  setup.hitSound = static_cast<int16_t>(g[7]);
  setup.damagePercent = -1.0f;
  setup.hittable = 1;
  setup.cellCount = kGroupGrowCells;
  group->Setup(setup, 0);
  group->visibleRadius = static_cast<int32_t>(GetSettings().drawDistance * 40.0f) * 4;
}

void InstallGroupObjects() {
  GetFieldArea().hooks.placeGroupObject = PlaceMapGroupObject;
  GetSceneRequestHooks().kinds[kGroupObjRelease] = [](GameScene*, void* group) { DestroyGroupObj(group); };
  GetCharaArea().moveHooks.hitGroupObjs = HitTestGroupObjs;
  GetChrLoadArea().hooks.destroyGroupObjsNear = [](GameScene* scene, const Vec4& point, float radius, int32_t effects,
                                                   int32_t kind1Only, int32_t square, bool state) {
    DestroyGroupObjsNear(scene, point, radius, effects != 0, kind1Only != 0, square != 0, state ? 1 : 0);
  };
  // The menu's step passes 0 and snaps every fade; the running scene's step fades smoothly. The
  // repels the last effect frame queued play first.
  GetSceneTickHooks().steps[kTickGroupObjJobs] = [](GameScene* scene, float step) {
    PlayQueuedRepels();
    UpdateGroupObjs(scene, step, step != 0.0f);
  };
  GetCharaArea().detach.groupRepels = ForgetQueuedRepels;
  GetFieldArea().groupHooks.playRepelMotion = [](CCharMgr* c, const char* motion) -> int32_t {
    const ObjectSetTable* table = CharObjectSets(c);
    const int32_t id = table ? ObjectSetFindMotion(table, c->m_objSetIndex, motion) : -1;
    if (id < 0) return -1;
    if (GetMainMotionIndex(c, 0) == id) return 0;
    c->SetMainMotionByName(motion, -1, 1);
    return 1;
  };
}

void PlaceGroupObjRow(const char* name, const Vec4& at, const int32_t* v) {
  CGroupObj* g = FindGroupObj(name);
  if (!g || !v) return;
  int32_t free = -1;
  for (int32_t pass = 0; pass < 2 && free < 0; ++pass) {
    for (int32_t i = 0; i < g->cellCount && free < 0; ++i)
      if (g->cells[i].instanceCount == 0) free = i;
    if (free < 0 && (pass > 0 || !g->GrowCells())) return;
  }
  const float hx = g->cellWidthX * 0.5f, hy = g->cellWidthY * 0.5f;
  const auto low = [](int32_t value) { return static_cast<int16_t>(value & 0xFFFF); };
  if (!g->AddCell(free, Vec4{at.x - hx, at.y - hy, -5.0f, 0.0f}, Vec4{at.x + hx, at.y + hy, 10.0f, 0.0f}, 1, v[1],
                  low(v[2]), low(v[3]), low(v[4]), low(v[5]), low(v[6]), low(v[7]), low(v[0])))
    return;
  g->PlaceInstance(free, 0, at, 0, false, 1.0f, 1.0f, nullptr);
}
