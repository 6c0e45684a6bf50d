// A character's route search over the map's route graph: the nearest reachable node, a
// uniform-cost expansion with a direction-weighted edge cost and a cost-sorted open list, the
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
  RouteOpenEntry* prev;
  RouteOpenEntry* next;
  uint8_t live;  // still in the open list
};

constexpr int32_t kRouteArenaSize = 102400;

struct RouteSearch {
  void* scene;
  int32_t lock;              // index of the route lock: the owner's m_serial mod 8
  RouteEntry* route;
  RouteEntry* current;       // the movement code's position in the route
  RouteOpenEntry* open;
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
  void* job;                 // the pending search job, or null
  BlockArena arena;
  int32_t arenaSize;
  // The graph searched; null: the current map's (the chara area's).
  const RouteGraph* graph;
  // The nodes expanded by the running search and each node's open entry (in the arena).
  RouteNode** closedSet;
  int32_t closedCap, closedCount;
  RouteOpenEntry** openByNode;  // parallel to openNodes
  RouteNode** openNodes;
  int32_t openCap, openCount;
};

// The route jobs (starting a background search, taking its result, knowing it has ended) belong
// to the job layer; until it is installed, no job is ever started or pending.
struct RouteJobHooks {
  void (*profileSearch)(RouteSearch* search, CCharMgr* owner, const Vec4* from, const Vec4* to, bool restart) = nullptr;
  // The result list (first node nearest the start) or null; the caller holds the route lock.
  RouteEntry* (*find)(RouteSearch* search, const Vec4* from, uint32_t mask) = nullptr;
  // True once the record's pending job has ended.
  bool (*jobEnded)(RouteSearch* search) = nullptr;
};

// The route state of the chara area: the current map's graph, the switch that allows route
// searches, the eight route locks and the lock the searches' segment tests share.
struct RouteArea {
  RouteGraph* graph = nullptr;
  uint8_t searchOn = 1;
  SysLock locks[8]{};
  SysLock testLock{};
  RouteJobHooks jobs{};
};

SysLock* RouteLockOf(RouteSearch* search);
void RouteSearchInit(RouteSearch* search, int32_t serial);
// Frees the route list and the arena.
void RouteSearchDestroy(RouteSearch* search);

RouteNode* RouteNearestNavNode(RouteSearch* search, const Vec4* point, uint32_t mask,
                               const std::atomic<int32_t>* cancel);
bool RouteSearchRun(RouteSearch* search, RouteNode* fromNode, RouteNode* toNode, const std::atomic<int32_t>* cancel);
RouteEntry* RouteExpand(RouteSearch* search, RouteRecord* record, RouteRecord* goalRec, RouteOpenEntry** open,
                        RouteRecord* closedChain, const std::atomic<int32_t>* cancel);
RouteOpenEntry* RouteOpenInsert(RouteSearch* search, RouteRecord* record, RouteOpenEntry* head);
void RouteBuildList(RouteSearch* search);
int32_t RouteListIsLinked(RouteSearch* search, RouteEntry* entry);
RouteEntry* RouteNearestListNode(RouteSearch* search, const Vec4* point, uint32_t mask);
RouteEntry* PathListNth(RouteEntry* entry, int32_t n);
void RouteListFreeEntries(RouteEntry* entry);

// Releases a placed character's route; false while its search job is still running.
bool RouteListFree(RouteSearch* search);
void RouteProfileSearch(RouteSearch* search, CCharMgr* owner, const Vec4* from, const Vec4* to, bool restart);
RouteEntry* RouteFind(RouteSearch* search, const Vec4* from, uint32_t mask);
// Removes one record from the status pool (an absent pointer changes nothing).
void StatusMgrRemove(void* record);
