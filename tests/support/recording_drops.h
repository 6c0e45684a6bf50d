// Records the dropped items and the found-item notes the game asks the party for, and puts the
// slots back when it goes.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "party/item_drops.h"

struct RecordedDrop {
  int32_t item;
  Vec4 position;
  float direction;
  uint32_t flags;
  float spread;
  int32_t variant;
};

class RecordingDrops {
 public:
  RecordingDrops() : saved_(GetItemDropHooks()) {
    Drops().clear();
    Found().clear();
    ItemDropHooks& h = GetItemDropHooks();
    h.spawnDropItem = [](GameScene*, int32_t item, const Vec4& p, float direction, uint32_t flags, float spread,
                         int32_t variant) {
      Drops().push_back(RecordedDrop{item, p, direction, flags, spread, variant});
      return 1;
    };
    h.recordItemFound = [](GameScene*, int32_t item) { Found().push_back(item); };
  }
  ~RecordingDrops() { GetItemDropHooks() = saved_; }
  RecordingDrops(const RecordingDrops&) = delete;
  RecordingDrops& operator=(const RecordingDrops&) = delete;

  std::vector<RecordedDrop> TakeDrops() { return std::exchange(Drops(), {}); }
  std::vector<int32_t> TakeFound() { return std::exchange(Found(), {}); }
  // The item ids dropped since the last call.
  std::vector<int32_t> TakeItems() {
    std::vector<int32_t> items;
    for (const RecordedDrop& d : TakeDrops()) items.push_back(d.item);
    return items;
  }

 private:
  static std::vector<RecordedDrop>& Drops() {
    static std::vector<RecordedDrop> drops;  // test-only: what was asked
    return drops;
  }
  static std::vector<int32_t>& Found() {
    static std::vector<int32_t> found;  // test-only
    return found;
  }
  ItemDropHooks saved_;
};
