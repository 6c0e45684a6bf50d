// A character's route search over the map's route graph: the nearest reachable node, a
// uniform-cost expansion with a direction-weighted edge cost and an open set taken cheapest
// first (a binary heap; equal costs in insertion order), the
// route list built from its result and the checks the movement code runs on that list. The
// search runs as a background job; every access to a record's route state is under its route
// lock, one of eight shared by serial.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/libcpu/block_arena.h"
#include "libmisc/maths.h"
#include "libmisc/syslock.h"

class CCharMgr;
struct CLib2Job;
struct GameScene;
struct RouteNode;
struct RouteGraph;

// One entry of a route list, from the start node onward.
struct RouteEntry {
  RouteNode* node;
  RouteEntry* next;
};

struct RouteRecord {
  RouteRecord* parent;
  RouteNode* node;
  RouteRecord** children;  // one slot per link of the node
  int32_t childCount;
  float cost;
  float goalDist2;         // squared distance from the node to the goal node
  uint8_t closed;
};

struct RouteOpenEntry {
  RouteRecord* record;
  uint32_t order;  // insertion number: equal costs leave in insertion order
  uint8_t live;    // still open; a dead entry stays in the heap until it comes to the top
};

constexpr int32_t kRouteArenaSize = 102400;

struct RouteSearch {
  void* scene;
  int32_t lock;              // index of the route lock: the owner's m_serial mod 8
  RouteEntry* route;
  RouteEntry* current;       // the movement code's position in the route
  // The open set of the running search: a binary heap on (cost, order); a small array stays for the next search.
  RouteOpenEntry** open;
  int32_t openLen, openHeapCap;
  uint32_t openOrder;
  RouteRecord* startRec;
  RouteRecord* goalRec;
  RouteRecord* bestRec;
  uint8_t done;
  std::atomic<int32_t> progress;
  // The pending job's parameters.
  Vec4 jobFrom, jobTo;
  CCharMgr* jobOwner;
  uint32_t jobFlags;
  int64_t jobStartMs;
  CLib2Job* job;             // the search job, or null
  BlockArena arena;
  int32_t arenaSize;
  // The graph searched; null: the current map's (the chara area's).
  const RouteGraph* graph;
  // The nodes expanded by the running search and each node's open entry (in the arena).
  RouteNode** closedSet;
  int32_t closedCap, closedCount;
  uint8_t closedLost;        // a node did not fit: the closed set alone no longer proves a node new
  RouteOpenEntry** openByNode;  // parallel to openNodes
  RouteNode** openNodes;
  int32_t openCap, openCount;
};

// The route state of the chara area: the current map's graph, the switch that allows route
// searches, the eight route locks and the lock the searches' segment tests share. The search
// jobs run on the game context's first job manager.
struct RouteArea {
  RouteGraph* graph = nullptr;
  uint8_t searchOn = 1;
  SysLock locks[8]{};
  SysLock testLock{};
};

SysLock* RouteLockOf(RouteSearch* search);
void RouteSearchInit(RouteSearch* search, int32_t serial);

RouteNode* RouteNearestNavNode(RouteSearch* search, const Vec4* point, uint32_t mask,
                               const std::atomic<int32_t>* cancel);
bool RouteSearchRun(RouteSearch* search, RouteNode* fromNode, RouteNode* toNode, const std::atomic<int32_t>* cancel);
RouteEntry* RouteExpand(RouteSearch* search, RouteRecord* record, RouteRecord* goalRec, RouteRecord* closedChain,
                        const std::atomic<int32_t>* cancel);
// Adds a record to the open set (entry in the arena); null when there is no room.
RouteOpenEntry* RouteOpenInsert(RouteSearch* search, RouteRecord* record);
// Takes the cheapest live entry (the earliest inserted among equal costs); null when none is left.
RouteOpenEntry* RouteOpenTake(RouteSearch* search);
void RouteBuildList(RouteSearch* search);
int32_t RouteListIsLinked(RouteSearch* search, RouteEntry* entry);
RouteEntry* RouteNearestListNode(RouteSearch* search, const Vec4* point, uint32_t mask);
RouteEntry* PathListNth(RouteEntry* entry, int32_t n);
void RouteListFreeEntries(RouteEntry* entry);

// The search jobs. A record is idle (no job), searching (a job queued or running; the list may
// hold the partial route RouteFind builds) or done (the job ended, the list holds the route).
// Starts a search from `from` to `to` when none runs; a running one is kept when restart is
// false, its list is consistent and the goal moved less than 10, else cancelled (the next call
// starts anew). Nothing without route nodes, with the route switch off or without job workers.
void RouteProfileSearch(RouteSearch* search, CCharMgr* owner, const Vec4* from, const Vec4* to, bool restart);
// The job body: data is the RouteSearch. False once cancelled.
bool RouteSearchJob(void* data, std::atomic<int32_t>* cancel);
// The entry to steer for: with a point, the reachable list entry nearest to it (a loop of the
// list back to its head before that entry is cut off); without one, the head, the partial
// route of a running search when the list is empty. The caller may hold the route lock.
RouteEntry* RouteFind(RouteSearch* search, const Vec4* from, uint32_t mask);
// True when no job is left (a finished one is freed); false while the job still runs.
bool RouteJobRelease(RouteSearch* search);
// Frees the route list; false (and the job cancelled) while a job still runs.
bool RouteListFree(RouteSearch* search);
// Cancels and waits for the job, frees the list and the arena: the character is going.
void CharRouteRelease(RouteSearch* search);
// Removes one record from the status pool (an absent pointer changes nothing).
void StatusMgrRemove(void* record);
