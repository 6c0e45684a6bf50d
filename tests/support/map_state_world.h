// A game context and an allocated scene without the boot or a scene start: flags, achievements,
// the marker lock and trackers ready; what the map-state code reads and writes.
#pragma once
#include <memory>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_markers.h"
#include "game/map_state.h"
#include "game/scene_start.h"
#include "libmisc/heap.h"

class MapStateWorld {
 public:
  MapStateWorld() {
    MemInit();
    context_ = std::make_unique<GameContext>();
    for (int32_t& a : context_->achievements) a = -1;
    scene_ = SceneAllocate(context_.get());
    scene_->context = context_.get();
    CRWLock::Init(&scene_->markerLock);
    InitMarkerTrackers(scene_);
    ResetSafePositions(&scene_->safe);
  }
  ~MapStateWorld() { SceneFree(context_.get()); }
  MapStateWorld(const MapStateWorld&) = delete;
  MapStateWorld& operator=(const MapStateWorld&) = delete;

  GameContext* context() { return context_.get(); }
  GameScene* scene() { return scene_; }
  int32_t& flag(int32_t n) { return context_->gameFlags[n]; }
  int32_t QueuedCount(int32_t id) const {
    int32_t n = 0;
    for (int32_t a : context_->achievements) n += a == id;
    return n;
  }

 private:
  std::unique_ptr<GameContext> context_;
  GameScene* scene_ = nullptr;
};
