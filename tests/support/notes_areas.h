// The area tables the notes' area statistics read, in memory for as long as the fixture lives:
// map menu pages (area, sub-id, name keys and their flag), area information totals, sub-areas
// with their two flag lists, the area-name table and the explored share of each area. Add the
// rows, then Attach(); the tables that were there come back on destruction.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "game/game_context.h"
#include "game/map_regions.h"
#include "game/map_tables.h"
#include "table/item_tables.h"

class NotesAreasFixture {
 public:
  explicit NotesAreasFixture(GameContext* game) : game_(game) {}
  ~NotesAreasFixture() { Detach(); }
  NotesAreasFixture(const NotesAreasFixture&) = delete;
  NotesAreasFixture& operator=(const NotesAreasFixture&) = delete;

  // The map menu page of an area (sub-id 0 is the whole area): its name key, and the key shown
  // instead while the flag is set.
  void Page(int32_t area, int32_t subId, int32_t nameKey, int32_t altKey = -1, int32_t altFlag = 0) {
    MapMenuRecord r{};
    r.mapId = area;
    r.floor = subId;
    r.name = static_cast<uint32_t>(nameKey);
    r.altName = static_cast<uint32_t>(altKey);
    r.altNameFlag = altFlag;
    pages_.push_back(r);
  }
  void Info(int32_t area, int32_t treasures) {
    AreaInfoRecord r{};
    r.mapId = area;
    r.firstTotal = treasures;
    infos_.push_back(r);
  }
  void SubArea(int32_t area, int32_t sub, std::vector<int32_t> first, std::vector<int32_t> second) {
    lists_.push_back(std::move(first));
    const std::vector<int32_t>& a = lists_.back();
    lists_.push_back(std::move(second));
    const std::vector<int32_t>& b = lists_.back();
    subs_.push_back(SubAreaRecord{area, sub, "", static_cast<int32_t>(a.size()), static_cast<int32_t>(b.size()),
                                  a.empty() ? nullptr : a.data(), b.empty() ? nullptr : b.data()});
  }
  void Name(int32_t key, const std::string& text) {
    texts_.push_back(text);
    MapNameEntry e{};
    e.mapId = key;
    e.number = key;
    e.texts[0] = e.texts[1] = e.texts[2] = texts_.back().c_str();
    names_.push_back(e);
  }
  // The share of an area explored: explored of total blocks.
  void Explored(int32_t area, int32_t explored, int32_t total) {
    SealRegion r{};
    r.mapId = area;
    r.blockTotal = total;
    r.explored = explored;
    regions_.push_back(r);
  }

  void Attach() {
    if (attached_) return;
    attached_ = true;
    savedPages_ = GetMapTable(MapTableKind::kMenu);
    savedInfos_ = GetMapTable(MapTableKind::kAreaInfo);
    savedSubs_ = GetSubAreaTable();
    savedRegions_ = GetSealRegionData();
    GetMapTable(MapTableKind::kMenu) = MapTable{pages_.empty() ? 0 : 1, static_cast<int32_t>(pages_.size()),
                                                 pages_.empty() ? nullptr : pages_.data(), nullptr, 0, nullptr, 0};
    GetMapTable(MapTableKind::kAreaInfo) = MapTable{infos_.empty() ? 0 : 1, static_cast<int32_t>(infos_.size()),
                                                     infos_.empty() ? nullptr : infos_.data(), nullptr, 0, nullptr, 0};
    GetSubAreaTable() = SubAreaTable{subs_.empty() ? 0 : 1, static_cast<int32_t>(subs_.size()),
                                     subs_.empty() ? nullptr : subs_.data()};
    SealRegionData& regions = GetSealRegionData();
    regions = SealRegionData{};
    regions.count = static_cast<int32_t>(regions_.size());
    regions.regions = regions_.empty() ? nullptr : regions_.data();
    if (MapNameTable* names = game_->mapNames.get()) {
      savedNames_ = names->entries;
      savedNameCount_ = names->count;
      names->entries = names_.empty() ? nullptr : names_.data();
      names->count = static_cast<int32_t>(names_.size());
    }
  }
  void Detach() {
    if (!attached_) return;
    attached_ = false;
    GetMapTable(MapTableKind::kMenu) = savedPages_;
    GetMapTable(MapTableKind::kAreaInfo) = savedInfos_;
    GetSubAreaTable() = savedSubs_;
    GetSealRegionData() = savedRegions_;
    if (MapNameTable* names = game_->mapNames.get()) {
      names->entries = savedNames_;
      names->count = savedNameCount_;
    }
  }

 private:
  GameContext* game_;
  bool attached_ = false;
  std::vector<MapMenuRecord> pages_;
  std::vector<AreaInfoRecord> infos_;
  std::vector<SubAreaRecord> subs_;
  std::deque<std::vector<int32_t>> lists_;
  std::deque<std::string> texts_;
  std::vector<MapNameEntry> names_;
  std::vector<SealRegion> regions_;
  MapTable savedPages_{}, savedInfos_{};
  SubAreaTable savedSubs_{};
  SealRegionData savedRegions_{};
  MapNameEntry* savedNames_ = nullptr;
  int32_t savedNameCount_ = 0;
};
