#include "chara/route_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/route_graph.h"
#include "game/game_context.h"
#include "hal/clock.h"
#include "hal/thread.h"
#include "chara/scene_access.h"
#include "game/context_services.h"
#include "libmisc/heap.h"
#include "libmisc/jobs.h"
#include "libmisc/tcmemmgr.h"

namespace {

RouteArea& Area() { return GetCharaArea().route; }

const RouteGraph* GraphOf(const RouteSearch* search) { return search->graph ? search->graph : Area().graph; }

struct LockHold {
  SysLock* lock;
  explicit LockHold(SysLock* l) : lock(l) { SysLockEnter(lock); }
  ~LockHold() { SysLockLeave(lock); }
  LockHold(const LockHold&) = delete;
  LockHold& operator=(const LockHold&) = delete;
};

bool Cancelled(const std::atomic<int32_t>* cancel) { return cancel && cancel->load(std::memory_order_relaxed) != 0; }

Vec4 PosOf(const RouteNode* n) { return Vec4{n->x, n->y, n->z, 0.0f}; }

float Dist2(const RouteNode* a, const RouteNode* b) {
  const float dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
  return dx * dx + dy * dy + dz * dz;
}

void Unit(float v[3]) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 0.0f) {
    v[0] /= len, v[1] /= len, v[2] /= len;
  } else {
    v[0] = v[1] = v[2] = 0.0f;
  }
}

RouteRecord* NewRecord(RouteSearch* search, RouteRecord* parent, RouteNode* node, float cost, const RouteNode* goal) {
  auto* r = static_cast<RouteRecord*>(BlockArenaAlloc(&search->arena, sizeof(RouteRecord)));
  if (!r) return nullptr;
  *r = RouteRecord{};
  r->parent = parent;
  r->node = node;
  r->cost = cost;
  r->goalDist2 = goal ? Dist2(node, goal) : 0.0f;
  if (node->linkCount > 0) {
    r->children = static_cast<RouteRecord**>(
        BlockArenaAlloc(&search->arena, static_cast<int32_t>(sizeof(RouteRecord*)) * node->linkCount));
    if (r->children) {
      std::memset(static_cast<void*>(r->children), 0, sizeof(RouteRecord*) * static_cast<size_t>(node->linkCount));
      r->childCount = node->linkCount;
    }
  }
  return r;
}

// The heap's order: cheaper first, then earlier inserted.
bool OpenBefore(const RouteOpenEntry* a, const RouteOpenEntry* b) {
  if (a->record->cost != b->record->cost) return a->record->cost < b->record->cost;
  return a->order < b->order;
}

void OpenSiftUp(RouteOpenEntry** heap, int32_t i) {
  RouteOpenEntry* e = heap[i];
  while (i > 0) {
    const int32_t up = (i - 1) / 2;
    if (!OpenBefore(e, heap[up])) break;
    heap[i] = heap[up];
    i = up;
  }
  heap[i] = e;
}

void OpenSiftDown(RouteOpenEntry** heap, int32_t len, int32_t i) {
  RouteOpenEntry* e = heap[i];
  for (;;) {
    int32_t child = 2 * i + 1;
    if (child >= len) break;
    if (child + 1 < len && OpenBefore(heap[child + 1], heap[child])) ++child;
    if (!OpenBefore(heap[child], e)) break;
    heap[i] = heap[child];
    i = child;
  }
  heap[i] = e;
}

// The heap array grows by doubling and stays with the search for the next one.
bool OpenReserve(RouteSearch* search) {
  if (search->openLen < search->openHeapCap) return true;
  if (search->openHeapCap >= (1 << 28)) return false;
  const int32_t grown = search->openHeapCap > 0 ? search->openHeapCap * 2 : 256;
  auto* heap = static_cast<RouteOpenEntry**>(MemRealloc(search->open, sizeof(RouteOpenEntry*) * static_cast<size_t>(grown)));
  if (!heap) return false;
  search->open = heap;
  search->openHeapCap = grown;
  return true;
}

void OpenClear(RouteSearch* search) {
  search->openLen = 0;
  search->openOrder = 0;
}

// Every character keeps its heap array between searches; one grown by a large map goes back
// with the search's node tables rather than stay with each character.
constexpr int32_t kOpenKeptCap = 4096;

void OpenTrim(RouteSearch* search) {
  if (search->openHeapCap <= kOpenKeptCap) return;
  MemFree(search->open);
  search->open = nullptr;
  search->openHeapCap = 0;
}

bool HasClosedChild(const RouteRecord* r) {
  for (int32_t i = 0; i < r->childCount; ++i)
    if (r->children[i] && r->children[i]->closed) return true;
  return false;
}

// Whether a closed record of this search already holds the node: the record's own ancestors,
// the chain of the record expanded before it, and the closed set of the search.
bool InChain(const RouteRecord* chain, const RouteNode* node) {
  for (const RouteRecord* r = chain; r; r = r->parent)
    if (r->node == node) return true;
  return false;
}

// The nodes expanded by the running search, an open-addressed table in the arena.
size_t ClosedSlot(const RouteSearch* search, const RouteNode* node) {
  return (reinterpret_cast<uintptr_t>(node) >> 4) * 2654435761u & static_cast<size_t>(search->closedCap - 1);
}

bool ClosedHas(const RouteSearch* search, const RouteNode* node) {
  if (!search->closedSet) return false;
  for (size_t i = ClosedSlot(search, node);; i = (i + 1) & static_cast<size_t>(search->closedCap - 1)) {
    if (!search->closedSet[i]) return false;
    if (search->closedSet[i] == node) return true;
  }
}

void ClosedAdd(RouteSearch* search, RouteNode* node) {
  if (!search->closedSet || search->closedCount * 2 >= search->closedCap) {
    if (!ClosedHas(search, node)) search->closedLost = 1;
    return;
  }
  for (size_t i = ClosedSlot(search, node);; i = (i + 1) & static_cast<size_t>(search->closedCap - 1)) {
    if (search->closedSet[i] == node) return;
    if (!search->closedSet[i]) {
      search->closedSet[i] = node;
      ++search->closedCount;
      return;
    }
  }
}

// Each node's latest open entry, so an expansion finds a node's open entry without walking the
// list. Null when the running search has no table (or it is full): the list is walked then.
RouteOpenEntry** OpenSlot(RouteSearch* search, const RouteNode* node, bool add) {
  if (!search->openNodes || search->openCap <= 0) return nullptr;
  const size_t mask = static_cast<size_t>(search->openCap - 1);
  for (size_t i = (reinterpret_cast<uintptr_t>(node) >> 4) * 2654435761u & mask;; i = (i + 1) & mask) {
    if (search->openNodes[i] == node) return &search->openByNode[i];
    if (!search->openNodes[i]) {
      if (!add || search->openCount * 2 >= search->openCap) return nullptr;
      search->openNodes[i] = const_cast<RouteNode*>(node);
      search->openByNode[i] = nullptr;
      ++search->openCount;
      return &search->openByNode[i];
    }
  }
}

void FreeNodeTables(RouteSearch* search) {
  MemFree(search->closedSet);
  MemFree(search->openNodes);
  MemFree(search->openByNode);
  search->closedSet = nullptr;
  search->openNodes = nullptr;
  search->openByNode = nullptr;
  search->closedCap = search->closedCount = search->openCap = search->openCount = 0;
}

bool OpenIndexed(const RouteSearch* search) { return search->openNodes && search->openCount * 2 < search->openCap; }

}  // namespace

SysLock* RouteLockOf(RouteSearch* search) {
  const int32_t i = search->lock >= 0 ? search->lock % 8 : 0;
  return &Area().locks[i];
}

void RouteSearchInit(RouteSearch* search, int32_t serial) {
  search->lock = serial >= 0 ? serial % 8 : 0;
  search->arenaSize = kRouteArenaSize;
}

void RouteListFreeEntries(RouteEntry* entry) {
  while (entry) {
    RouteEntry* next = entry->next;
    MemFree(entry);
    entry = next;
  }
}

RouteEntry* PathListNth(RouteEntry* entry, int32_t n) {
  for (int32_t i = 0; i < n && entry; ++i) entry = entry->next;
  return entry;
}

RouteNode* RouteNearestNavNode(RouteSearch* search, const Vec4* point, uint32_t mask,
                               const std::atomic<int32_t>* cancel) {
  const RouteGraph* graph = GraphOf(search);
  if (!graph || !graph->nodes || graph->count <= 0 || !Area().searchOn) return nullptr;
  RouteNode* best[8] = {};
  float score[8] = {};
  int32_t kept = 0;
  for (int32_t i = 0; i < graph->count; ++i) {
    RouteNode* n = &graph->nodes[i];
    const float dx = std::fabs(n->x - point->x), dy = std::fabs(n->y - point->y), dz = std::fabs(n->z - point->z);
    if (!(dx <= 48.0f && dy <= 48.0f && dz <= 50.0f)) continue;
    const float s = dx + dy + dz * 0.05f;
    int32_t at = kept;
    while (at > 0 && score[at - 1] > s) --at;
    if (at >= 8) continue;
    for (int32_t k = (kept < 8 ? kept : 7); k > at; --k) best[k] = best[k - 1], score[k] = score[k - 1];
    best[at] = n;
    score[at] = s;
    if (kept < 8) ++kept;
  }
  const Vec4 from{point->x, point->y, point->z + 2.0f, 0.0f};
  for (int32_t i = 0; i < kept; ++i) {
    if (Cancelled(cancel)) return nullptr;
    while (SysLockEnter(&Area().testLock, 0, 5) == kSysLockTimedOut) {
      if (Cancelled(cancel)) return nullptr;
    }
    const Vec4 to = PosOf(best[i]);
    const uint32_t hit = MapSegmentTest(static_cast<GameScene*>(search->scene), nullptr, mask, &from, &to, nullptr, 0, 0);
    SysLockLeave(&Area().testLock);
    if (!hit) return best[i];
  }
  return nullptr;
}

RouteOpenEntry* RouteOpenInsert(RouteSearch* search, RouteRecord* record) {
  if (!OpenReserve(search)) return nullptr;
  auto* e = static_cast<RouteOpenEntry*>(BlockArenaAlloc(&search->arena, sizeof(RouteOpenEntry)));
  if (!e) return nullptr;
  *e = RouteOpenEntry{record, search->openOrder++, 1};
  if (RouteOpenEntry** slot = OpenSlot(search, record->node, true)) *slot = e;
  search->open[search->openLen] = e;
  OpenSiftUp(search->open, search->openLen++);
  return e;
}

RouteOpenEntry* RouteOpenTake(RouteSearch* search) {
  while (search->openLen > 0) {
    RouteOpenEntry* top = search->open[0];
    if (--search->openLen > 0) {
      search->open[0] = search->open[search->openLen];
      OpenSiftDown(search->open, search->openLen, 0);
    }
    if (top->live) {
      top->live = 0;
      return top;
    }
  }
  return nullptr;
}

void RouteBuildList(RouteSearch* search) {
  if (search->done || !search->bestRec) return;
  RouteRecord* target = nullptr;
  if (search->goalRec && search->bestRec->node == search->goalRec->node) {
    target = search->bestRec;
  } else {
    float nearest = 9999999.0f;
    // Among equal distances the first in open order: the cheaper, then the earlier inserted.
    const RouteOpenEntry* kept = nullptr;
    for (int32_t i = 0; i < search->openLen; ++i) {
      const RouteOpenEntry* e = search->open[i];
      RouteRecord* r = e->record;
      if (!e->live || HasClosedChild(r) || r->goalDist2 < 0.0f) continue;
      if (r->goalDist2 < nearest || (kept && r->goalDist2 == nearest && OpenBefore(e, kept)))
        nearest = r->goalDist2, target = r, kept = e;
    }
    if (!target) target = search->bestRec;
  }
  RouteEntry* list = nullptr;
  for (RouteRecord* r = target; r; r = r->parent) {
    auto* e = static_cast<RouteEntry*>(MemAlloc(sizeof(RouteEntry)));
    if (!e) break;
    *e = RouteEntry{r->node, list};
    list = e;
  }
  if (!list) return;
  RouteEntry* old = search->route;
  if (old && old->node == list->node) {
    // The same start: the way back from the old route's end to that start, then the new route.
    RouteEntry* last = old;
    while (last->next) last = last->next;
    RouteEntry* back = nullptr;
    for (RouteEntry* e = old; e; e = e->next)
      if (e->node == list->node && PathListNth(e, 2)) back = e;
    RouteEntry* tail = last;
    if (back) {
      // Entries strictly between the occurrence and the last node, in reverse order.
      RouteEntry* reversed = nullptr;
      for (RouteEntry* e = back->next; e && e != last; e = e->next) {
        auto* copy = static_cast<RouteEntry*>(MemAlloc(sizeof(RouteEntry)));
        if (!copy) break;
        *copy = RouteEntry{e->node, reversed};
        reversed = copy;
      }
      if (reversed) {
        tail->next = reversed;
        while (tail->next) tail = tail->next;
      }
    }
    tail->next = list;
  } else {
    RouteListFreeEntries(old);
    search->route = list;
    search->current = nullptr;
  }
}

RouteEntry* RouteExpand(RouteSearch* search, RouteRecord* record, RouteRecord* goalRec, RouteRecord* closedChain,
                        const std::atomic<int32_t>* cancel) {
  record->closed = 1;
  ClosedAdd(search, record->node);
  if (record->node == goalRec->node || Cancelled(cancel)) {
    LockHold hold(RouteLockOf(search));
    search->bestRec = record;
    RouteBuildList(search);
    return search->route;
  }
  RouteNode* node = record->node;
  if (node->linkCount <= 0 || !node->links) return nullptr;
  RouteNode* goal = goalRec->node;
  float a[3] = {goal->x - node->x, goal->y - node->y, goal->z - node->z};
  Unit(a);
  // Every record of the two chains has been expanded: while the closed set holds every expanded
  // node, it answers for the chains without walking them.
  const bool closedWhole = search->closedSet && !search->closedLost;
  for (int32_t i = 0; i < node->linkCount; ++i) {
    RouteNode* t = node->links[i].node;
    const float c = node->links[i].distance;
    if (!t) continue;
    if (closedWhole ? ClosedHas(search, t) : (InChain(record, t) || InChain(closedChain, t))) continue;
    float b[3] = {t->x - node->x, t->y - node->y, t->z - node->z};
    Unit(b);
    const float w = 1.0f - 0.75f * (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
    const float e = w * w * c + record->cost;
    RouteOpenEntry* held = nullptr;
    if (OpenIndexed(search)) {
      RouteOpenEntry** slot = OpenSlot(search, t, false);
      held = slot && *slot && (*slot)->live ? *slot : nullptr;
    } else {
      for (int32_t k = 0; k < search->openLen && !held; ++k)
        if (search->open[k]->live && search->open[k]->record->node == t) held = search->open[k];
    }
    bool skip = false;
    if (held) {
      if (held->record->cost <= e) skip = true;
      else held->live = 0;
    }
    // A node already expanded has its least cost: a uniform-cost search never reopens it.
    if (skip || ClosedHas(search, t)) continue;
    RouteRecord* child = NewRecord(search, record, t, e, goal);
    if (!child) continue;
    if (i < record->childCount) record->children[i] = child;
    RouteOpenInsert(search, child);
  }
  return nullptr;
}

bool RouteSearchRun(RouteSearch* search, RouteNode* fromNode, RouteNode* toNode, const std::atomic<int32_t>* cancel) {
  if (!fromNode || !toNode) return false;
  if (!search->arena.block) BlockArenaInit(&search->arena, search->arenaSize > 0 ? search->arenaSize : kRouteArenaSize);
  const RouteGraph* graph = GraphOf(search);
  int32_t cap = 64;
  while (graph && cap < graph->count * 2 && cap < (1 << 24)) cap *= 2;
  // The node tables outgrow the arena's block on large maps: they come from the heap.
  search->closedSet = static_cast<RouteNode**>(MemCalloc(static_cast<size_t>(cap), sizeof(RouteNode*)));
  search->closedCap = search->closedSet ? cap : 0;
  search->closedCount = 0;
  search->closedLost = 0;
  search->openNodes = static_cast<RouteNode**>(MemCalloc(static_cast<size_t>(cap), sizeof(RouteNode*)));
  search->openByNode = static_cast<RouteOpenEntry**>(MemCalloc(static_cast<size_t>(cap), sizeof(RouteOpenEntry*)));
  search->openCap = search->openNodes && search->openByNode ? cap : 0;
  search->openCount = 0;
  RouteRecord* start = NewRecord(search, nullptr, fromNode, 0.0f, toNode);
  RouteRecord* goal = NewRecord(search, nullptr, toNode, 0.0f, toNode);
  if (!start || !goal) {
    BlockArenaReset(&search->arena);
    FreeNodeTables(search);
    return false;
  }
  {
    LockHold hold(RouteLockOf(search));
    search->bestRec = nullptr;
    search->startRec = start;
    search->goalRec = goal;
    search->done = 0;
    OpenClear(search);
    RouteOpenInsert(search, start);
  }
  search->progress.exchange(0);
  RouteRecord* previous = nullptr;
  for (;;) {
    RouteRecord* record = nullptr;
    {
      LockHold hold(RouteLockOf(search));
      RouteOpenEntry* head = RouteOpenTake(search);
      if (!head) break;
      record = head->record;
    }
    RouteEntry* route = nullptr;
    {
      // The records and the open set are read by the owner's partial routes meanwhile.
      LockHold hold(RouteLockOf(search));
      route = RouteExpand(search, record, goal, previous, cancel);
      search->bestRec = record;
    }
    search->progress.fetch_add(1);
    previous = record;
    if (route) break;
    hal::YieldThread();
  }
  {
    LockHold hold(RouteLockOf(search));
    search->done = 1;
    search->startRec = search->goalRec = search->bestRec = nullptr;
    OpenClear(search);
    OpenTrim(search);
  }
  FreeNodeTables(search);
  BlockArenaReset(&search->arena);
  return true;
}

int32_t RouteListIsLinked(RouteSearch* search, RouteEntry* entry) {
  LockHold hold(RouteLockOf(search));
  if (!entry) return 1;
  auto links = [](const RouteNode* a, const RouteNode* b) {
    for (int32_t i = 0; a->links && i < a->linkCount; ++i)
      if (a->links[i].node == b) return true;
    return false;
  };
  for (RouteEntry* e = entry; e->next; e = e->next) {
    const RouteNode* a = e->node;
    const RouteNode* b = e->next->node;
    if (a->linkCount > 0 && links(a, b)) continue;
    return links(b, a) ? 1 : 0;
  }
  return 1;
}

RouteEntry* RouteNearestListNode(RouteSearch* search, const Vec4* point, uint32_t mask) {
  LockHold hold(RouteLockOf(search));
  if (!search->done || !search->route) RouteBuildList(search);
  if (!search->route) return nullptr;
  GameScene* scene = static_cast<GameScene*>(search->scene);
  const Vec4 from{point->x, point->y, point->z + 1.0f, 0.0f};
  const Vec4 down{0.0f, 0.0f, -5000.0f, 0.0f};
  Vec4 ground = *point, hitPos{}, hitNormal{};
  if (MapRayTest(scene, nullptr, &from, &down, &hitPos, &hitNormal, mask, nullptr)) ground = hitPos;
  RouteEntry* kept = nullptr;
  float best = 100000000.0f;
  for (RouteEntry* e = search->route; e; e = e->next) {
    if (kept && e->node == kept->node) {
      kept = e;
      continue;
    }
    const RouteNode* n = e->node;
    if (n->z > ground.z + 4.0f) continue;
    const float dx = n->x - point->x, dy = n->y - point->y, dz = n->z - point->z;
    const float g = dx * dx + dy * dy + dz * dz;
    if (!(g < best)) continue;
    const Vec4 to = PosOf(n);
    if (MapSegmentTest(scene, nullptr, mask, &ground, &to, nullptr, 0, 0)) continue;
    best = g;
    kept = e;
  }
  return kept;
}

namespace {

CLib2JobMgr* JobMgrOf() {
  GameContext* game = GetCharaArea().game;
  return game && game->jobsStarted ? game->jobsA.get() : nullptr;
}

bool JobStopped(const CLib2Job* job) {
  const int32_t s = job->state.load();
  return s == kJobDone || s == kJobFailed;
}

// Cancels the job, waits until its worker has let go of it and frees it.
void StopAndFreeJob(RouteSearch* search) {
  CLib2Job* job = search->job;
  if (!job) return;
  if (CLib2JobMgr* mgr = JobMgrOf()) CLib2JobMgr::Cancel(mgr, job);
  else job->cancel.exchange(1);
  while (!JobStopped(job)) hal::YieldThread();
  MemFree(job);
  search->job = nullptr;
}

void DropList(RouteSearch* search) {
  RouteListFreeEntries(search->route);
  search->route = search->current = nullptr;
}

bool ListHolds(const RouteEntry* e, const RouteNode* node) {
  for (; e; e = e->next)
    if (e->node == node) return true;
  return false;
}

// The route flags a search filters its nodes with: bit 8 stays only for owners that keep to it,
// which no plain character does.
uint32_t SearchFlags() {
  uint32_t flags = 11u & ~8u;
  if (CurrentGameFlag(629) && (CurrentGameFlag(615) || CurrentGameFlag(585))) flags |= 4u;
  if (CurrentGameFlag(615)) flags |= 0x20000u;
  return flags;
}

}  // namespace

bool RouteJobRelease(RouteSearch* search) {
  CLib2Job* job = search->job;
  if (!job) return true;
  if (!JobStopped(job)) return false;
  StopAndFreeJob(search);
  return true;
}

bool RouteListFree(RouteSearch* search) {
  if (!RouteJobRelease(search)) {
    if (CLib2JobMgr* mgr = JobMgrOf()) CLib2JobMgr::Cancel(mgr, search->job);
    else search->job->cancel.exchange(1);
    return false;
  }
  LockHold hold(RouteLockOf(search));
  DropList(search);
  if (search->done) {
    search->done = 0;
    search->progress.exchange(0);
  }
  return true;
}

bool RouteSearchJob(void* data, std::atomic<int32_t>* cancel) {
  auto* search = static_cast<RouteSearch*>(data);
  RouteNode* from = RouteNearestNavNode(search, &search->jobFrom, search->jobFlags, cancel);
  RouteNode* to = from ? RouteNearestNavNode(search, &search->jobTo, search->jobFlags, cancel) : nullptr;
  if (!from || !to) return !Cancelled(cancel);
  {
    LockHold hold(RouteLockOf(search));
    if (search->route && RouteListIsLinked(search, search->route) && ListHolds(search->route, to))
      return !Cancelled(cancel);
    DropList(search);
    search->done = 0;
    search->progress.exchange(0);
  }
  RouteSearchRun(search, from, to, cancel);
  return !Cancelled(cancel);
}

void RouteProfileSearch(RouteSearch* search, CCharMgr* owner, const Vec4* from, const Vec4* to, bool restart) {
  const RouteGraph* graph = GraphOf(search);
  if (!graph || !graph->nodes || graph->count <= 0 || !Area().searchOn) return;
  CLib2JobMgr* mgr = JobMgrOf();
  if (!mgr) return;
  if (RouteJobRelease(search)) {
    search->jobStartMs = hal::PerfCounter() * 1000 / std::max<int64_t>(hal::PerfFrequency(), 1);
    search->jobFrom = *from;
    search->jobTo = *to;
    search->jobOwner = owner;
    search->jobFlags = SearchFlags();
    search->job = CLib2JobMgr::Add(mgr, RouteSearchJob, search, false);
    return;
  }
  if (!restart) {
    LockHold hold(RouteLockOf(search));
    if (!search->route) RouteBuildList(search);
    const float dx = to->x - search->jobTo.x, dy = to->y - search->jobTo.y, dz = to->z - search->jobTo.z;
    if (RouteListIsLinked(search, search->route) && dx * dx + dy * dy + dz * dz < 100.0f) return;
  }
  CLib2JobMgr::Cancel(mgr, search->job);
}

RouteEntry* RouteFind(RouteSearch* search, const Vec4* from, uint32_t mask) {
  LockHold hold(RouteLockOf(search));
  if (from) {
    if (RouteEntry* found = RouteNearestListNode(search, from, mask)) {
      // A route that comes back to its head before the found entry: the loop goes.
      const RouteNode* head = search->route->node;
      RouteEntry* last = nullptr;
      for (RouteEntry* e = search->route; e; e = e->next)
        if (e->node == found->node) last = e;
      RouteEntry* cut = search->route;
      for (RouteEntry* e = search->route; e; e = e->next) {
        if (e->node == head) cut = e;
        if (e == last) break;
      }
      while (search->route != cut) {
        RouteEntry* next = search->route->next;
        MemFree(search->route);
        search->route = next;
      }
      search->current = search->route;
      return found;
    }
  } else if (!search->route) {
    RouteBuildList(search);
  }
  return search->route;
}

void CharRouteRelease(RouteSearch* search) {
  StopAndFreeJob(search);
  {
    LockHold hold(RouteLockOf(search));
    DropList(search);
    search->done = 0;
    search->progress.exchange(0);
  }
  FreeNodeTables(search);
  MemFree(search->open);
  search->open = nullptr;
  search->openLen = search->openHeapCap = 0;
  search->openOrder = 0;
  BlockArenaDestroy(&search->arena);
}

void StatusMgrRemove(void* record) {
  if (!record || !GamePool(kPoolStatus).items) return;
  TCMemMgr::Remove(&GamePool(kPoolStatus), record);
}
