// Records the drops a scene queues and the items its found-lists note: a release record of its
// own (with frame arenas) takes the queued drop requests, every item 0-199 has the found-list of
// its own number and the scene stands on map-name record 1. The previous release record and the
// scene's map number come back when it goes.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/libcpu/vfmalloc.h"
#include "party/item_drops.h"
#include "render/kernel/atode.h"
#include "table/item_tables.h"

struct RecordedDrop {
  int32_t item;
  Vec4 position;
  float direction;
  uint32_t flags;
  float spread;
  int32_t variant;
  int32_t kind;  // 38 a 2D piece, 39 a 3D model
};

class RecordingDrops {
 public:
  static constexpr int32_t kHereMap = 1;

  explicit RecordingDrops(GameScene* scene) : scene_(scene), saved_(GetAtodeRecord()) {
    FrameArenasInit(&arenas_, 65536, 4096);
    AtodeInit(atode_.get(), &arenas_, nullptr);
    SetAtodeRecord(atode_.get());
    GameContext* context = scene_->context;
    savedMap_ = scene_->map.mapNumber;
    scene_->map.mapNumber = kHereMap;
    savedEntries_ = context->mapNames->entries;
    savedCount_ = context->mapNames->count;
    entry_.mapId = kHereMap;
    entry_.texts[0] = "here";
    context->mapNames->entries = &entry_;
    context->mapNames->count = 1;
    std::memcpy(savedLists_, context->itemFoundList, sizeof savedLists_);
    for (int32_t i = 0; i < kItemOrdinalCount; ++i) context->itemFoundList[i] = i < kItemFoundLists ? i : -1;
  }
  ~RecordingDrops() {
    GameContext* context = scene_->context;
    std::memcpy(context->itemFoundList, savedLists_, sizeof savedLists_);
    context->mapNames->entries = savedEntries_;
    context->mapNames->count = savedCount_;
    scene_->map.mapNumber = savedMap_;
    SetAtodeRecord(saved_);
    AtodeDestroy(atode_.get());
    FrameArenasDestroy(&arenas_);
  }
  RecordingDrops(const RecordingDrops&) = delete;
  RecordingDrops& operator=(const RecordingDrops&) = delete;

  // The drops queued since the last call, in queue order; they are taken off the queue.
  std::vector<RecordedDrop> TakeDrops() {
    std::vector<RecordedDrop> out;
    AtodeRecord* r = atode_.get();
    for (int32_t g = 0; g < kAtodeGroups; ++g)
      for (int32_t e = 0; e < kAtodeEntries; ++e) {
        const uint32_t kind = r->types[g][e];
        if (kind != kDropRequest2D && kind != kDropRequest3D) continue;
        const auto* q = static_cast<const DropRequest*>(r->objects[g][e]);
        out.push_back(RecordedDrop{q->item, q->position, q->direction, q->kind, q->speed, q->mode,
                                   static_cast<int32_t>(kind)});
        r->types[g][e] = static_cast<uint32_t>(-1);
        DropRequestDone(scene_);
      }
    return out;
  }
  // The items whose found-list notes this map (ascending), and the lists cleared.
  std::vector<int32_t> TakeFound() {
    std::vector<int32_t> found;
    for (int32_t list = 0; list < kItemFoundLists; ++list) {
      int32_t* slots = scene_->drops.foundAreas[list];
      if (std::find(slots, slots + kItemFoundSlots, kHereMap) != slots + kItemFoundSlots) found.push_back(list);
      std::fill(slots, slots + kItemFoundSlots, 0);
    }
    return found;
  }
  // The item ids dropped since the last call.
  std::vector<int32_t> TakeItems() {
    std::vector<int32_t> items;
    for (const RecordedDrop& d : TakeDrops()) items.push_back(d.item);
    return items;
  }

 private:
  GameScene* scene_;
  AtodeRecord* saved_;
  std::unique_ptr<AtodeRecord> atode_ = std::make_unique<AtodeRecord>();
  FrameArenas arenas_;
  MapNameEntry entry_{};
  MapNameEntry* savedEntries_ = nullptr;
  int32_t savedCount_ = 0;
  int32_t savedMap_ = 0;
  int32_t savedLists_[kItemOrdinalCount] = {};
};
