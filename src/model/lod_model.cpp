// Level-of-detail models: level files, bounds and thresholds, the level choice, and streaming
// of deferred levels through a job group. A level's model belongs to its job's payload until the
// owner's thread takes it over from a finished job, so no model is touched by two threads.
#include "model/lod_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/jobs.h"
#include "libmisc/paths.h"
#include "model/model_area.h"
#include "model/node.h"

namespace {

constexpr float kBoundsStart = 999999.0f;
constexpr float kFarAway = 999999.0f;
constexpr float kRadiusMin = 0.5f;
constexpr float kRadiusMax = 5.0f;
constexpr float kEmptyHalf = 0.05774f;
constexpr uint32_t kLodHiddenFlags = 0xe20;
constexpr uint32_t kLodCollisionFlag = 0x4;
// h x k^1.5 for k = 1 .. 5.
constexpr float kThresholdFactors[kLodLevels] = {1.0f, 2.828427f, 5.196152f, 8.0f, 11.18034f};
constexpr int32_t kPathBytes = 260;

char* CopyText(const char* text) {
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(MemAlloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

CNode* NewRoot() {
  void* block = MemAlloc(sizeof(CNode));
  if (!block) return nullptr;
  std::memset(block, 0, sizeof(CNode));
  return new (block) CNode();
}

void FreeRoot(CNode* node) {
  if (!node) return;
  node->Release(0);
  node->~CNode();
  MemFree(node);
}

int32_t DefaultLoad(CNode* root, const char* path, const char* argument) {
  if (!root->LoadIt3(path, 0, 0, 0, nullptr)) return 0;
  root->BindTextures(argument);
  return 1;
}

int32_t LoadWith(CNode* root, const char* path, const char* argument) {
  const LodLoaders& loaders = GetModelArea().lodLoaders;
  return loaders.load ? loaders.load(root, path, argument) : DefaultLoad(root, path, argument);
}

// What a level job carries: the model being loaded, its path and the load argument.
struct LodJobPayload {
  CNode* model;
  char* path;
  char* argument;
};

LodJobPayload* NewPayload(const char* path, const char* argument) {
  const size_t pathBytes = std::strlen(path) + 1;
  const size_t argBytes = std::strlen(argument ? argument : "") + 1;
  auto* block = static_cast<uint8_t*>(MemAlloc(sizeof(LodJobPayload) + pathBytes + argBytes));
  if (!block) return nullptr;
  auto* payload = reinterpret_cast<LodJobPayload*>(block);
  payload->path = reinterpret_cast<char*>(block + sizeof(LodJobPayload));
  payload->argument = payload->path + pathBytes;
  std::memcpy(payload->path, path, pathBytes);
  std::memcpy(payload->argument, argument ? argument : "", argBytes);
  payload->model = NewRoot();
  if (!payload->model) {
    MemFree(block);
    return nullptr;
  }
  return payload;
}

void PrepareForFrame(CNode* model) {
  model->BuildNodeList();
  model->LinkSharedSkins();
  UpdateNodeTree(model);
  model->BackupFlags();
  model->BackupState();
  for (int32_t i = 0; i < model->m_childcount; ++i)
    if (model->m_children && model->m_children[i]) {
      model->m_children[i]->BackupFlags();
      model->m_children[i]->BackupState();
    }
  model->ResetColor();
  model->Animate(0.0f, 0);
  model->CalcMatrix(&IdentityMatrix, &IdentityMatrix);
}

bool LoadLodLevelJob(void* data, std::atomic<int32_t>* cancel) {
  auto* payload = static_cast<LodJobPayload*>(data);
  CNode* model = payload->model;
  if (!model || !LoadWith(model, payload->path, payload->argument)) return false;
  auto cancelled = [&] { return cancel->load() != 0; };
  if (!cancelled()) model->PreDraw(1);
  if (!cancelled()) model->BindBones(model, nullptr, nullptr);
  if (!cancelled()) model->SetupMatrix(0);
  if (!cancelled()) model->ResolveAttach(model);
  if (!cancelled()) PrepareForFrame(model);
  if (cancelled()) {
    FreeRoot(model);
    payload->model = nullptr;
    return false;
  }
  return true;
}

void FreeLodLevelJob(void* data, CLib2Job* job, JobGroupEntry* entry) {
  (void)job;
  (void)entry;
  auto* payload = static_cast<LodJobPayload*>(data);
  if (!payload) return;
  FreeRoot(payload->model);
  MemFree(payload);
}

// The job state of an entry id: 0 queued .. 3 failed, -1 without a job.
int32_t JobState(const JobGroup* group, int32_t id) {
  if (id <= 0 || id > group->count || !group->entries) return -1;
  const JobGroupEntry& entry = group->entries[id - 1];
  if (!entry.active || !entry.job) return -1;
  return entry.job->state.load();
}

}  // namespace

void SetLodLoaders(const LodLoaders& loaders) { GetModelArea().lodLoaders = loaders; }

void InitLodModel(LodModel* model, JobGroup* group) {
  std::memset(static_cast<void*>(model), 0, sizeof(*model));
  model->level = -1;
  model->levelCap = -1;
  for (int32_t& slot : model->levelSlots) slot = -1;
  model->group = group;
}

int32_t ReleaseLodModels(LodModel* model, JobGroup* group) {
  // Jobs still out are handed to the group's poll, which cancels them and frees their payloads.
  for (int32_t id : model->levelJobs)
    if (JobState(model->group ? model->group : group, id) >= 0)
      (model->group ? model->group : group)->entries[id - 1].complete = 1;
  for (int32_t k = 0; k < kLodLevels; ++k) {
    CNode* m = model->slotModels[k];
    if (m && (k == 0 || m != model->slotModels[k - 1])) FreeRoot(m);
    MemFree(model->paths[k]);
  }
  MemFree(model->baseName);
  InitLodModel(model, group);
  return 0;
}

CNode* LoadModelFile(const char* path, const char* argument) {
  if (FileSizeByName(path) == 0) return nullptr;
  CNode* root = NewRoot();
  if (!root) return nullptr;
  LoadWith(root, path, argument);  // a file the reader refuses still gives a root
  return root;
}

void LoadLodModel(LodModel* model, const char* name, PathState* paths, LodModel* deferTemplate,
                  const char* argument) {
  char path[kPathBytes];
  std::snprintf(path, sizeof(path), "%s", CurrentPath(paths ? paths : GetPathState(), name));
  JobGroup* group = model->group;
  ReleaseLodModels(model, group);

  char base[kPathBytes];
  char ext[kPathBytes];
  const char* dot = std::strrchr(path, '.');
  const size_t dotAt = dot ? static_cast<size_t>(dot - path) : std::strlen(path);
  const bool levelName = std::strstr(path, "_lv") && dot && dotAt >= 4 && std::strncmp(dot - 4, "_lv", 3) == 0 &&
                         dot[-1] >= '0' && dot[-1] <= '4';
  if (levelName) {
    std::snprintf(base, sizeof(base), "%.*s", static_cast<int>(dotAt - 4), path);
    std::snprintf(ext, sizeof(ext), "%s", dot + 1);
  } else if (FileExists(path)) {
    CNode* only = LoadModelFile(path, argument);
    model->slotModels[0] = only;
    model->slotCount = 1;
    model->levelSlots[0] = 0;
    model->paths[0] = CopyText(path);
    SetLodBaseName(model, path);
    for (CNode*& view : model->views) view = only;
    return;
  } else {
    std::snprintf(base, sizeof(base), "%.*s", static_cast<int>(dotAt), path);
    std::snprintf(ext, sizeof(ext), "%s", dot ? dot + 1 : "");
  }

  uint8_t templateDeferred[kLodLevels] = {};
  if (deferTemplate) std::memcpy(templateDeferred, deferTemplate->deferred, sizeof(templateDeferred));
  for (;;) {
    bool loaded = false;
    bool anyFile = false;
    model->slotCount = 0;
    for (int32_t level = 0; level < kLodLevels; ++level) {
      model->levelSlots[level] = -1;
      model->deferred[level] = 0;
      char levelPath[kPathBytes];
      SafeFormat(levelPath, sizeof(levelPath), "%s_lv%d.%s", base, level, ext);
      if (!FileExists(levelPath)) {
        model->views[level] = level ? model->views[level - 1] : nullptr;
        continue;
      }
      anyFile = true;
      const int32_t slot = model->slotCount;
      model->levelSlots[level] = slot;
      if (FileSizeByName(levelPath) == 0) {
        model->views[level] = nullptr;
        model->slotModels[slot] = nullptr;
        ++model->slotCount;
        loaded = true;
        continue;
      }
      if (!model->paths[level]) model->paths[level] = CopyText(levelPath);
      if (!deferTemplate || !templateDeferred[level]) {
        CNode* m = LoadModelFile(levelPath, argument);
        model->slotModels[slot] = m;
        model->views[level] = m;
        if (m) ++model->slotCount;
        loaded = true;
      } else {
        model->deferred[level] = 1;
        model->slotModels[slot] = nullptr;
        model->views[level] = nullptr;
        ++model->slotCount;
      }
    }
    if (!anyFile) {
      ErrorLog("it3 File not found \"%s\"\n", name);
      return;
    }
    if (loaded) {
      if (deferTemplate) ResolveLodLevels(model);
      if (model->paths[0]) SetLodBaseName(model, model->paths[0]);
      return;
    }
    // Every level was deferred: the coarsest existing one is loaded now.
    int32_t last = -1;
    for (int32_t level = 0; level < kLodLevels; ++level)
      if (model->levelSlots[level] == model->slotCount - 1) last = level;
    if (last < 0 || !deferTemplate) return;
    templateDeferred[last] = 0;
    deferTemplate->deferred[last] = 0;
  }
}

void SetupLodModel(LodModel* model) {
  for (CNode* m : model->slotModels) {
    if (!m) continue;
    m->BindBones(m, nullptr, nullptr);
    m->SetupMatrix(0);
    m->ResolveAttach(m);
    m->PreDraw(1);
  }
}

float ComputeLodBounds(LodModel* model) {
  CNode* last = nullptr;
  for (int32_t k = 0; k < kLodLevels; ++k) {
    CNode* m = model->slotModels[k];
    if (!m || (k > 0 && m == model->slotModels[k - 1])) continue;
    PrepareForFrame(m);
    last = m;
  }
  Vec4 lo{kBoundsStart, kBoundsStart, kBoundsStart, 0.0f};
  Vec4 hi{-kBoundsStart, -kBoundsStart, -kBoundsStart, 0.0f};
  bool any = false;
  if (last && last->m_nodelist) {
    for (int32_t i = 0; i < last->m_nodelistcount; ++i) {
      const CNode* n = last->m_nodelist[i];
      if (!n || ((n->m_flags & kLodHiddenFlags) && !(n->m_flags & kLodCollisionFlag))) continue;
      for (int32_t c = 0; c < 8; ++c) {
        const Vec4 corner{(c & 1) ? n->m_bboxmax.x : n->m_bboxmin.x, (c & 2) ? n->m_bboxmax.y : n->m_bboxmin.y,
                          (c & 4) ? n->m_bboxmax.z : n->m_bboxmin.z, 0.0f};
        Vec4 w;
        Vec3TransformPoint(&w, &corner, &n->m_worldmatrix);
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z), 0.0f};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z), 0.0f};
        any = true;
      }
    }
  }
  if (last) {
    model->centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1.0f};
    const Vec4 size{hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 0.0f};
    model->radius = any ? Vec3Length(&size) * 0.5f : 0.0f;
    model->boundsMin = lo;
    model->boundsMax = hi;
  } else {
    model->centre = {0.0f, 0.0f, 0.0f, 1.0f};
    model->radius = 0.1f;
    model->boundsMin = {-kEmptyHalf, -kEmptyHalf, -kEmptyHalf, 0.0f};
    model->boundsMax = {kEmptyHalf, kEmptyHalf, kEmptyHalf, 0.0f};
  }
  model->radius = std::clamp(model->radius, kRadiusMin, kRadiusMax);
  const float h = 10.0f * std::pow(model->radius, 0.75f);
  for (int32_t k = 0; k < kLodLevels; ++k) model->thresholds[k] = h * kThresholdFactors[k];
  return model->thresholds[3];
}

void GetLodWorldSphere(LodModel* model, const Matrix44* world, float* out) {
  const Vec4 c{model->centre.x + model->centreOffset[0], model->centre.y + model->centreOffset[1],
               model->centre.z + model->centreOffset[2], 1.0f};
  Vec4 w;
  Vec3TransformPoint(&w, &c, world);
  float scale = 0.0f;
  for (int32_t row = 0; row < 3; ++row) {
    const float* r = &world->m[4 * row];
    scale = std::max(scale, std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]));
  }
  out[0] = w.x;
  out[1] = w.y;
  out[2] = w.z;
  out[3] = scale;
}

void SelectLodLevel(LodModel* model, const Matrix44* world, const Matrix44* view, uint32_t time, const Vec4* camera,
                    const Vec4* forward, float drawDistance) {
  float sphere[4];
  GetLodWorldSphere(model, world, sphere);
  std::memcpy(model->worldCentre, sphere, sizeof(model->worldCentre));
  model->worldScale = sphere[3];
  const float scale = sphere[3];
  const Vec4 v{sphere[0] - camera->x, sphere[1] - camera->y, sphere[2] - camera->z, 0.0f};
  const float d = Vec3Length(&v) / drawDistance;
  const float dot = Vec3Dot(&v, forward);
  int32_t level;
  if (model->farLimit > 0.0f && d > model->farLimit * scale) {
    level = kLodBeyondFar;
    model->distance = d;
  } else if (dot < 0.0f) {
    const bool inside = d < model->radius * scale;
    level = inside ? 0 : 4;
    model->distance = inside ? 0.0f : kFarAway;
  } else {
    model->distance = d;
    level = 0;
    while (level < 4 && d >= model->thresholds[level] * scale) ++level;
  }
  if (model->levelCap != -1 && level > model->levelCap) level = model->levelCap;
  model->level = level;
  if (level > 4) return;
  CNode* m = model->views[level];
  if (!m || (m->m_state & kStateFinal)) return;
  m->ResetColor();
  m->Animate(static_cast<float>(time), 0);
  m->CalcMatrix(world, view);
}

void StreamLodLevels(LodModel* model, const char* argument, uint8_t start, uint32_t frameSerial) {
  JobGroup* group = model->group;
  if (!group) return;
  for (int32_t level = 0; level < kLodLevels; ++level) {
    // A streamed-in level is looked at too, so that it can be dropped once it is finer than
    // the level in use; it is never requested again while it is in.
    if (!model->deferred[level] || model->levelSlots[level] < 0) continue;
    if (model->levelCap != -1 && model->levelCap < model->level) model->level = model->levelCap;
    const int32_t id = model->levelJobs[level];
    const int32_t state = JobState(group, id);
    JobGroupEntry* entry = state >= 0 ? &group->entries[id - 1] : nullptr;
    if (level < model->level && (state == -1 || state == kJobQueued || state == kJobRunning)) {
      if (state == -1)
        UnloadLodLevel(model, level, frameSerial);
      else
        CLib2JobMgr::Cancel(group->mgr, entry->job);
      continue;
    }
    if (!start || model->streamedIn[level]) continue;
    if (id != 0) {
      if (state == kJobQueued || state == kJobRunning) continue;
      if (state == kJobDone && UnloadLodLevel(model, level, frameSerial)) {
        auto* payload = static_cast<LodJobPayload*>(entry->data);
        model->slotModels[model->levelSlots[level]] = payload->model;
        model->views[level] = payload->model;
        payload->model = nullptr;
        model->streamedIn[level] = 1;
        ResolveLodLevels(model);
      }
      if (entry) entry->complete = 1;
      model->levelJobs[level] = 0;
      continue;
    }
    if (!group->entries || !model->paths[level]) continue;
    int32_t free = -1;
    for (int32_t k = 0; k < group->count && free < 0; ++k)
      if (!group->entries[k].active) free = k;
    if (free < 0) continue;  // a full group: tried again on the next call
    LodJobPayload* payload = NewPayload(model->paths[level], argument);
    if (!payload) continue;
    JobGroupEntry& e = group->entries[free];
    e = JobGroupEntry{};
    e.onDone = FreeLodLevelJob;
    e.data = payload;
    e.job = CLib2JobMgr::Add(group->mgr, LoadLodLevelJob, payload, false);
    if (!e.job) {
      FreeLodLevelJob(payload, nullptr, &e);
      e = JobGroupEntry{};
      continue;
    }
    e.active = 1;
    model->levelJobs[level] = free + 1;
  }
}

bool UnloadLodLevel(LodModel* model, int32_t level, uint32_t frameSerial) {
  if (level < 0 || level > 4 || !model->deferred[level] || model->levelSlots[level] < 0 ||
      !model->streamedIn[level])
    return true;
  CNode*& slotModel = model->slotModels[model->levelSlots[level]];
  if (!slotModel) return true;
  if (frameSerial - slotModel->m_drawframe < 2) return false;
  FreeRoot(slotModel);
  slotModel = nullptr;
  model->streamedIn[level] = 0;
  ResolveLodLevels(model);
  return true;
}

CNode* ResolveLodLevels(LodModel* model) {
  CNode* candidate = nullptr;
  for (int32_t level = 4; level >= 0; --level) {
    const int32_t slot = model->levelSlots[level];
    if (slot < 0) continue;
    if (model->deferred[level] && !model->streamedIn[level])
      model->slotModels[slot] = candidate;
    else
      candidate = model->slotModels[slot];
  }
  model->views[0] = model->levelSlots[0] >= 0 ? model->slotModels[model->levelSlots[0]] : nullptr;
  for (int32_t level = 1; level < kLodLevels; ++level) {
    const int32_t slot = model->levelSlots[level];
    model->views[level] = slot >= 0 ? model->slotModels[slot] : model->views[level - 1];
  }
  return model->views[3];
}

int32_t SetLodBaseName(LodModel* model, const char* path) {
  char name[kPathBytes];
  PathBaseName(name, path, sizeof(name));
  char* cut = nullptr;
  for (char* p = std::strstr(name, "_lv"); p; p = std::strstr(p + 1, "_lv")) cut = p;
  if (cut) *cut = '\0';
  const size_t n = std::strlen(name);
  if (!model->baseName || std::strlen(model->baseName) < n) {
    MemFree(model->baseName);
    model->baseName = static_cast<char*>(MemAlloc(n + 1));
    if (!model->baseName) return 0;
  }
  std::memcpy(model->baseName, name, n + 1);
  return static_cast<int32_t>(n);
}
