#include "chara/route_graph.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/map_query.h"
#include "chara/route_search.h"
#include "game/context_services.h"
#include "hal/thread.h"
#include "libmisc/heap.h"
#include "libmisc/jobs.h"

namespace {

constexpr uint32_t kRouteGroundMask = 1;
constexpr uint32_t kRouteSolidMask = 11;
constexpr float kRouteGraphWalkableNormalZ = 0.65f;
constexpr float kStepLimit = 2.5f;
constexpr float kLinkReach = 14.0f;
constexpr float kLinkHeightReach = 100.0f;
constexpr int32_t kListGrowth = 20;

// Counts a burst of jobs down and wakes the thread waiting for the last, so that the waiter
// sleeps instead of spinning on each slot and taking a core from the workers it waits for. No
// lock: the feeder waits for every job's slot after the count, and a slot reads done only once
// its job has returned, so the batch outlives every job's last touch of it.
struct JobBatch {
  std::atomic<uint32_t> pending{0};
  void Add() { pending.fetch_add(1, std::memory_order_relaxed); }
  void Finish() {
    if (pending.fetch_sub(1, std::memory_order_acq_rel) == 1) hal::WordWakeOne(&pending);
  }
  // One thread waits: the one that entered the jobs.
  void WaitAll() {
    for (uint32_t left; (left = pending.load(std::memory_order_acquire)) != 0;) hal::WordWait(&pending, left);
  }
};

struct TileJob {
  JobBatch* batch;
  GameScene* scene;
  RouteNode* nodes;  // the tile's own list
  int32_t count;
  int32_t capacity;
  float x, y;
  float low, high;
  float step;
  int32_t steps;
};

// Links nodes index .. end-1: a few dozen nodes a job keep the pool's per-job cost small beside
// the segment tests, and still leave enough jobs to even out the workers.
struct LinkJob {
  JobBatch* batch;
  GameScene* scene;
  RouteNode* nodes;
  int32_t index;
  int32_t end;
  int32_t count;
};

bool Walkable(const Vec4& normal) {
  const float len = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
  return len > 0.0f && normal.z / len >= kRouteGraphWalkableNormalZ;
}

void TileAppend(TileJob* job, const MapHitRecord& hit) {
  if (job->count == job->capacity) {
    const int32_t grown = job->capacity + kListGrowth;
    auto* list = static_cast<RouteNode*>(MemRealloc(job->nodes, sizeof(RouteNode) * static_cast<size_t>(grown)));
    if (!list) return;
    job->nodes = list;
    job->capacity = grown;
  }
  RouteNode& n = job->nodes[job->count++];
  n = RouteNode{};
  n.x = hit.point.x;
  n.y = hit.point.y;
  n.z = hit.point.z + 1.0f;
  n.w = hit.point.w;
}

int32_t ScanRouteTile(void* data) {
  TileJob* job = static_cast<TileJob*>(data);
  job->capacity = kListGrowth;
  job->nodes = static_cast<RouteNode*>(MemAlloc(sizeof(RouteNode) * kListGrowth));
  if (!job->nodes) job->capacity = 0;
  const float span = job->step * static_cast<float>(job->steps);
  for (float y = job->y; y < job->y + span; y += job->step) {
    for (float x = job->x; x < job->x + span; x += job->step) {
      Vec4 from{x, y, job->high, 0.0f};
      const Vec4 to{x, y, job->low, 0.0f};
      // Every surface down the column, each from 2 below the one above.
      for (int32_t guard = 0; guard < 4096 && from.z > to.z; ++guard) {
        MapHitRecord hit{};
        if (!MapSegmentTest(job->scene, nullptr, kRouteGroundMask, &from, &to, &hit, 0, 0)) break;
        const Vec4 above{hit.point.x, hit.point.y, hit.point.z + 2.0f, 0.0f};
        if (Walkable(hit.normal) && !MapSphereTest(job->scene, nullptr, &above, 1.0f, nullptr, kRouteSolidMask, nullptr))
          TileAppend(job, hit);
        from.z = hit.point.z - 2.0f;
      }
    }
  }
  if (job->count == 0) {
    MemFree(job->nodes);
    job->nodes = nullptr;
  }
  if (job->batch) job->batch->Finish();
  return 0;
}

bool StraightWalk(GameScene* scene, const RouteNode& p, const RouteNode& q, float d) {
  const Vec4 u{(q.x - p.x) / d, (q.y - p.y) / d, (q.z - p.z) / d, 0.0f};
  float ground = p.z - 1.0f;
  for (float v = 0.0f;; v += 2.0f) {
    const bool last = v >= d;
    if (last) v = d;
    const Vec4 top{p.x + u.x * v, p.y + u.y * v, p.z + u.z * v, 0.0f};
    const Vec4 bottom{top.x, top.y, -1000000.0f, 0.0f};
    MapHitRecord hit{};
    if (!MapSegmentTest(scene, nullptr, kRouteSolidMask, &top, &bottom, &hit, 0, 0)) return false;
    if (hit.point.z > ground + kStepLimit || !Walkable(hit.normal)) return false;
    ground = hit.point.z;
    if (last) return true;
  }
}

void LinkOneNode(GameScene* scene, RouteNode* nodes, int32_t index, int32_t nodeCount) {
  RouteNode& p = nodes[index];
  int32_t capacity = kListGrowth, count = 0;
  auto* list = static_cast<RouteLink*>(MemAlloc(sizeof(RouteLink) * kListGrowth));
  auto add = [&](RouteNode* node, float distance) {
    if (!list) return;
    if (count == capacity) {
      auto* grown = static_cast<RouteLink*>(MemRealloc(list, sizeof(RouteLink) * static_cast<size_t>(capacity + kListGrowth)));
      if (!grown) return;
      list = grown;
      capacity += kListGrowth;
    }
    list[count++] = RouteLink{node, distance, 0};
  };
  for (int32_t i = 0; i < nodeCount; ++i) {
    RouteNode& q = nodes[i];
    if (&q == &p) {
      add(&q, 0.0f);
      continue;
    }
    if (std::fabs(q.x - p.x) > kLinkReach || std::fabs(q.y - p.y) > kLinkReach || std::fabs(q.z - p.z) > kLinkHeightReach)
      continue;
    const Vec4 a{p.x, p.y, p.z, 0.0f}, b{q.x, q.y, q.z, 0.0f};
    if (MapSegmentTest(scene, nullptr, kRouteSolidMask, &a, &b, nullptr, 0, 0)) continue;
    const float d = std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z));
    if (d <= 0.0f || StraightWalk(scene, p, q, d)) add(&q, d);
  }
  // Only this job writes p's list; the others read positions alone.
  MemFree(p.links);
  p.links = list;
  p.linkCount = list ? count : 0;
}

int32_t LinkRouteNode(void* data) {
  const LinkJob* job = static_cast<const LinkJob*>(data);
  for (int32_t i = job->index; i < job->end; ++i) LinkOneNode(job->scene, job->nodes, i, job->count);
  if (job->batch) job->batch->Finish();
  return 0;
}

// Jobs entered into a pool of our own: when every slot has been handed out since the last wait,
// wait for all of them before the next entry (the table is then known to be free). Each job
// counts itself down on the batch as its last step.
struct JobFeeder {
  UserLevelThread* pool;
  JobBatch* batch;
  int32_t slots;
  int32_t inFlight;
  void Enter(int32_t (*fn)(void*), void* data) {
    if (inFlight >= slots) WaitAll();
    batch->Add();
    while (UserLevelThread::Entry(pool, fn, data) < 0) WaitAll();
    ++inFlight;
  }
  // Sleeps until every entered job has run, then frees their slots (which no longer spins).
  void WaitAll() {
    batch->WaitAll();
    UserLevelThread::Wait(pool, -1);
    inFlight = 0;
  }
};

constexpr int32_t kTileSlots = 100;
constexpr int32_t kLinkSlots = 1000;
constexpr int32_t kLinkJobsPerWorker = 8;

// Enters the link jobs for all nodes on a running pool and waits for them.
void LinkOnPool(UserLevelThread* pool, GameScene* scene, RouteNode* nodes, int32_t count, int32_t workers) {
  const int32_t wanted = std::clamp(std::max(workers, 1) * kLinkJobsPerWorker, 1, kLinkSlots);
  const int32_t per = (count + wanted - 1) / wanted;
  const int32_t jobCount = (count + per - 1) / per;
  auto* jobs = static_cast<LinkJob*>(MemAlloc(sizeof(LinkJob) * static_cast<size_t>(jobCount)));
  JobBatch batch;
  if (!jobs) {
    // No room for the job table: link here rather than leave the graph without lists.
    for (int32_t i = 0; i < count; ++i) LinkOneNode(scene, nodes, i, count);
    return;
  }
  JobFeeder feeder{pool, &batch, kLinkSlots, 0};
  for (int32_t k = 0; k < jobCount; ++k) {
    jobs[k] = LinkJob{&batch, scene, nodes, k * per, std::min(count, (k + 1) * per), count};
    feeder.Enter(LinkRouteNode, &jobs[k]);
  }
  feeder.WaitAll();
  MemFree(jobs);
}

}  // namespace

bool RouteTileGridOf(const Vec4* boundsMin, const Vec4* boundsMax, RouteTileGrid* out) {
  const float x0 = std::floor(boundsMin->x / kRouteSampleStep) * kRouteSampleStep;
  const float y0 = std::floor(boundsMin->y / kRouteSampleStep) * kRouteSampleStep;
  const float x1 = std::floor(boundsMax->x / kRouteSampleStep + 1.0f) * kRouteSampleStep;
  const float y1 = std::floor(boundsMax->y / kRouteSampleStep + 1.0f) * kRouteSampleStep;
  const float across = std::ceil((x1 - x0) / kRouteTileSize), down = std::ceil((y1 - y0) / kRouteTileSize);
  // A NaN or absurd box gives no tile rather than a runaway job count.
  if (!(across >= 1.0f && down >= 1.0f && across * down <= 1048576.0f)) {
    *out = RouteTileGrid{x0, y0, 0, 0};
    return false;
  }
  *out = RouteTileGrid{x0, y0, static_cast<int32_t>(across), static_cast<int32_t>(down)};
  return true;
}

void RouteGraphPrepare(RouteGraph* graph) {
  FreeRouteGraph(graph);
  graph->nodes = static_cast<RouteNode*>(MemCalloc(128, sizeof(RouteNode)));
  graph->count = 0;
}

void BuildRouteNodes(GameScene* scene, RouteGraph* graph, const Vec4* boundsMin, const Vec4* boundsMax,
                     int32_t workers) {
  if (!graph || !boundsMin || !boundsMax) return;
  RouteTileGrid grid{};
  if (!RouteTileGridOf(boundsMin, boundsMax, &grid)) return;
  const int32_t tiles = grid.across * grid.down;
  auto* jobs = static_cast<TileJob*>(MemCalloc(static_cast<size_t>(tiles), sizeof(TileJob)));
  if (!jobs) return;
  // One pool serves the sampling and the linking: starting and stopping the workers costs more
  // than a small map's sampling.
  UserLevelThread pool{};
  UserLevelThread::Init(&pool, kLinkSlots, workers, 0);
  JobBatch batch;
  JobFeeder feeder{&pool, &batch, kTileSlots, 0};
  for (int32_t row = 0; row < grid.down; ++row) {
    for (int32_t col = 0; col < grid.across; ++col) {
      TileJob& job = jobs[row * grid.across + col];
      job.batch = &batch;
      job.scene = scene;
      job.x = grid.x0 + kRouteTileSize * static_cast<float>(col);
      job.y = grid.y0 + kRouteTileSize * static_cast<float>(row);
      job.low = boundsMin->z - 1.0f;
      job.high = boundsMax->z + 1.0f;
      job.step = kRouteSampleStep;
      job.steps = 4;
      feeder.Enter(ScanRouteTile, &job);
    }
  }
  feeder.WaitAll();

  int64_t total = graph->count;
  for (int32_t i = 0; i < tiles; ++i) total += jobs[i].count;
  auto* merged = total > 0 ? static_cast<RouteNode*>(MemCalloc(static_cast<size_t>(total), sizeof(RouteNode))) : nullptr;
  int32_t n = 0;
  if (merged) {
    for (int32_t i = 0; i < tiles; ++i)
      for (int32_t k = 0; k < jobs[i].count; ++k) {
        const RouteNode& s = jobs[i].nodes[k];
        merged[n++] = RouteNode{s.x, s.y, s.z, s.w, nullptr, 0};
      }
    for (int32_t k = 0; k < graph->count; ++k) {
      const RouteNode& s = graph->nodes[k];
      merged[n++] = RouteNode{s.x, s.y, s.z, s.w, nullptr, 0};
    }
  }
  for (int32_t i = 0; i < tiles; ++i) MemFree(jobs[i].nodes);
  MemFree(jobs);
  if (merged) {
    FreeRouteGraph(graph);
    graph->nodes = merged;
    graph->count = n;
    LinkOnPool(&pool, scene, graph->nodes, graph->count, workers);
  }
  // Without `merged` nothing was sampled and nothing was present: the graph stays as it is.
  UserLevelThread::Shutdown(&pool);
}

void LinkRouteNodes(GameScene* scene, RouteNode* nodes, int32_t count, bool usePool, int32_t workers) {
  if (!nodes || count <= 0) return;
  if (usePool) {
    UserLevelThread pool{};
    UserLevelThread::Init(&pool, kLinkSlots, workers, 0);
    LinkOnPool(&pool, scene, nodes, count, workers);
    UserLevelThread::Shutdown(&pool);
  } else {
    for (int32_t i = 0; i < count; ++i) LinkOneNode(scene, nodes, i, count);
  }
}

void FreeRouteGraph(RouteGraph* graph) {
  if (!graph) return;
  for (int32_t i = 0; graph->nodes && i < graph->count; ++i) MemFree(graph->nodes[i].links);
  MemFree(graph->nodes);
  graph->nodes = nullptr;
  graph->count = 0;
}

void ReleaseRouteGraph(GameScene* scene, RouteGraph* graph) {
  (void)scene;
  // A route still being searched would read freed nodes: wait for every one to be let go.
  for (;;) {
    bool all = true;
    const TCMemMgr& pool = GamePool(kPoolArgBs);
    for (int32_t i = 0; pool.items && i < pool.count; ++i) {
      CCharMgr* c = AsCharMgr(static_cast<CArrangeBase*>(pool.items[i]));
      if (c && !RouteListFree(&c->m_route)) all = false;
    }
    if (all) break;
    hal::YieldThread();
  }
  FreeRouteGraph(graph);
}
