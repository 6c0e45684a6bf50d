// Records what the map code hands to the systems that come after it (object placement, motion
// sets, group objects, mini areas, scripts, textures) and answers the area-name
// and map-list look-ups from small tables.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "field/field_area.h"
#include "field/field_map.h"

struct FakeFieldHooks {
  std::vector<std::string> log;
  std::vector<std::vector<uint8_t>> placedLists;
  std::vector<PlaceArgs> placedArgs;
  struct Area {
    std::string name;
    int32_t seal;
  };
  std::map<int32_t, Area> areas;
  struct Row {
    int32_t mapId;
    MapListRow row;
  };
  std::vector<Row> rows;
  std::vector<std::vector<float>> miniAreaPoints;
  int32_t nextSlot = 10;
  std::vector<int32_t> releasedSlots;
  // A stand-in for CNode::HitCheckMesh when set.
  decltype(FieldHooks::hitCheckMesh) hitCheck = nullptr;

  static FakeFieldHooks*& Current() {
    static FakeFieldHooks* current = nullptr;  // test-only: the installed recorder
    return current;
  }

  void Install() {
    Current() = this;
    FieldHooks& h = GetFieldArea().hooks;
    h.placeObjects = [](FieldScene*, const uint8_t* payload, int32_t size, const PlaceArgs& args) {
      Current()->placedLists.emplace_back(payload, payload + size);
      Current()->placedArgs.push_back(args);
      Current()->log.push_back("place " + std::to_string(args.ordinary) + std::to_string(args.mapModel) +
                               (args.fresh ? " fresh" : ""));
    };
    h.placeAttached = [](FieldScene*, bool, int32_t ordinary, int32_t mapModel) {
      Current()->log.push_back("attached " + std::to_string(ordinary) + std::to_string(mapModel));
    };
    h.placeGroupObject = [](FieldScene*, const char* name, const int32_t* v) {
      Current()->log.push_back(std::string("group ") + name + " " + std::to_string(v[0]) + " " + std::to_string(v[7]));
    };
    h.addMiniArea = [](FieldScene*, const MiniAreaDesc& a) {
      Current()->log.push_back(std::string("mini ") + a.name + " " + std::to_string(a.count));
      Current()->miniAreaPoints.emplace_back(a.points, a.points + 2 * a.count);
    };
    h.keepMapScript = [](FieldScene*, const char* name) { Current()->log.push_back(std::string("keep ") + name); };
    h.objectKindByName = [](FieldScene*, const char* text) { Current()->log.push_back(std::string("script ") + text); };
    h.findAreaName = [](int32_t id, char* name, int32_t* seal) {
      auto it = Current()->areas.find(id);
      if (it == Current()->areas.end()) return false;
      std::snprintf(name, 64, "%s", it->second.name.c_str());
      *seal = it->second.seal;
      return true;
    };
    h.findMapListRow = [](int32_t mapId, MapListRow* row) {
      const auto& rows = Current()->rows;
      for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].mapId == mapId) {
          *row = rows[i].row;
          return static_cast<int32_t>(i);
        }
      return -1;
    };
    h.mapListRowAt = [](int32_t index, MapListRow* row) {
      const auto& rows = Current()->rows;
      if (index < 0 || static_cast<size_t>(index) >= rows.size()) return false;
      *row = rows[static_cast<size_t>(index)].row;
      return true;
    };
    h.loadTexture = [](const char* path) {
      Current()->log.push_back(std::string("texture ") + path);
      return Current()->nextSlot++;
    };
    h.releaseTexture = [](int32_t slot) { Current()->releasedSlots.push_back(slot); };
    if (hitCheck) h.hitCheckMesh = hitCheck;
  }
  ~FakeFieldHooks() {
    if (Current() == this) {
      Current() = nullptr;
      ResetFieldArea();
    }
  }
  bool Logged(const std::string& line) const {
    for (const std::string& l : log)
      if (l == line) return true;
    return false;
  }
};
