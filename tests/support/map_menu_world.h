// A small map world in memory for the map menu: a two-floor map (100), the six-floor set, warp
// points (one in the disable list), event markers and icon-list entries, with fakes for the
// sounds, the yes/no answer, the script-call queue, the texture manager and the fog releases.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/game_scene.h"
#include "game/map_regions.h"
#include "game/map_services.h"
#include "game/map_tables.h"
#include "libmisc/heap.h"
#include "libmisc/syslock.h"
#include "menus/map_menu.h"
#include "menus/menus_area.h"

struct MapMenuWorld {
  static MapMenuWorld*& Current() {
    static MapMenuWorld* current = nullptr;
    return current;
  }

  std::unique_ptr<GameScene> scene = std::make_unique<GameScene>();
  std::vector<int32_t> flags = std::vector<int32_t>(20000, 0);
  std::vector<uint8_t> exploreBits = std::vector<uint8_t>(1 << 20, 0);
  std::vector<MapMenuRecord> menus;
  std::vector<MapRangeRecord> ranges;
  std::vector<WarpRecord> warps;
  std::vector<LocationRecord> locations;
  std::vector<EventMarkerRecord> markers;
  std::vector<MapDataSetRecord> sets;
  std::string warpPool;
  std::vector<MapIconEntry> icons = std::vector<MapIconEntry>(kMapIconListSize);

  // Fakes.
  std::vector<int32_t> sounds;
  std::vector<std::string> scripts;
  std::vector<std::string> questions;
  int32_t answer = 1;
  int32_t nextSlot = 10;
  std::set<int32_t> liveTextures;
  int32_t fogReleases = 0;
  int32_t currentMap = 100;
  float playerX = 500, playerY = 250;

  MapMenuWorld() {
    Current() = this;
    ResetMenusArea();
    CRWLock::Init(&scene->markerLock);
    std::memset(scene->fieldControl.warpDisable, -1, sizeof scene->fieldControl.warpDisable);
    scene->fieldControl.warpDisable[0] = 6;

    MapServices& services = GetMapServices();
    saved_ = services;
    services.flags = flags.data();
    services.exploreBits = exploreBits.data();
    services.exploreBytes = static_cast<int64_t>(exploreBits.size());
    services.mapList = [](int32_t mapId, MapListInfo* out) {
      if (mapId == 100) {
        *out = {2, 4};
        return true;
      }
      if (IsSixFloorMapId(mapId)) {
        *out = {6, 0};
        return true;
      }
      return false;
    };

    menus.push_back(MenuRecord(100, 0, 1));
    menus.push_back(MenuRecord(100, 1, 1));
    for (int32_t m : kSixFloorMaps) menus.push_back(MenuRecord(m, 0, m == 210 ? 2 : 3));
    ranges.push_back({100, 0, 0, 0, 1000, 500, 100});
    for (int32_t m : kSixFloorMaps) ranges.push_back({m, -10, -10, 0, 490, 240, 100});

    warpPool.push_back('\0');
    warps.push_back(Warp(5, 100, 0, 1, "Gate"));
    warps.push_back(Warp(6, 100, 0, 1, "Closed gate"));
    warps.push_back(Warp(7, 210, 10, 2, "Tower foot"));
    warps.push_back(Warp(9, 100, 10, 1, "Town square"));
    locations.push_back({3, 5, 0, 0, 0});
    sets.push_back({0, 0, {}, 0, 0, 0, 0});

    // Five markers on map 100 (area positions in world units).
    markers.push_back(Marker(1, 13, 5, 100, -1, 400, 250));
    markers.push_back(Marker(2, 13, 6, 100, -1, 600, 250));
    markers.push_back(Marker(3, 4, 0, 100, -1, 500, 100));
    markers.push_back(Marker(4, 18, 210, 100, 0, 300, 400));
    markers.push_back(Marker(5, 27, 0, 100, 1, 700, 400));

    LinkMarkers();
    Icon(0, 1, 100, 0, 800, 300, 0);
    Icon(1, 13, 100, 0, 200, 300, 7);
    Icon(2, 14, 100, 0, 250, 100, 3);
    Icon(3, 27, 210, 0, 100, 100, 0);

    Install(MapTableKind::kMenu, menus.data(), menus.size(), nullptr, 0);
    Install(MapTableKind::kWarp, warps.data(), warps.size(), warpPool.data(), warpPool.size());
    Install(MapTableKind::kLocation, locations.data(), locations.size(), nullptr, 0);
    Install(MapTableKind::kEventMarker, markers.data(), markers.size(), nullptr, 0);
    Install(MapTableKind::kDataSet, sets.data(), sets.size(), nullptr, 0);
    for (MapTableKind kind : {MapTableKind::kOpen, MapTableKind::kCoop, MapTableKind::kMission,
                              MapTableKind::kAreaInfo})
      Install(kind, nullptr, 0, nullptr, 0);
    GetMapRangeTable() = MapRangeTable{1, static_cast<int32_t>(ranges.size()), ranges.data()};
    GetSubAreaTable() = SubAreaTable{1, 0, nullptr};

    MapMenuHooks hooks;
    hooks.playSe = [](int32_t n) { Current()->sounds.push_back(n); };
    hooks.runModalDialog = [](GameScene*, const char* text, int32_t, int32_t, int32_t, int32_t) {
      Current()->questions.emplace_back(text);
      return Current()->answer;
    };
    hooks.queueScript = [](GameScene*, const char* label) { Current()->scripts.emplace_back(label); };
    hooks.loadTexture = [](const char*) {
      const int32_t slot = Current()->nextSlot++;
      Current()->liveTextures.insert(slot);
      return slot;
    };
    hooks.releaseTexture = [](int32_t slot) { Current()->liveTextures.erase(slot); };
    hooks.releaseFog = [](void* mesh) {
      ++Current()->fogReleases;
      MemFree(mesh);
    };
    hooks.currentMap = [](GameScene*) { return Current()->currentMap; };
    hooks.playerPosition = [](GameScene*, float* x, float* y) {
      *x = Current()->playerX;
      *y = Current()->playerY;
      return true;
    };
    hooks.iconList = [](GameScene*) { return Current()->icons.data(); };
    hooks.warpQuestion = [] { return "Warp to %s?"; };
    SetMapMenuHooks(hooks);
  }

  ~MapMenuWorld() {
    for (int32_t k = 0; k < kMapTableKinds; ++k) GetMapTable(static_cast<MapTableKind>(k)) = MapTable{};
    GetMapRangeTable() = MapRangeTable{};
    GetSubAreaTable() = SubAreaTable{};
    GetMapServices() = saved_;
    delete scene->fieldControl.warpTarget;
    scene->fieldControl.warpTarget = nullptr;
    ResetMenusArea();
    Current() = nullptr;
  }
  MapMenuWorld(const MapMenuWorld&) = delete;
  MapMenuWorld& operator=(const MapMenuWorld&) = delete;

  static MapMenuRecord MenuRecord(int32_t map, int32_t floor, int32_t group) {
    MapMenuRecord r{};
    r.mapId = map;
    r.floor = floor;
    r.masking = 1;
    r.warpGroup = group;
    r.scale = 1.0f;
    return r;
  }

  WarpRecord Warp(int32_t id, int32_t map, int32_t kind, int32_t group, const char* destination) {
    WarpRecord w{};
    w.warpId = id;
    w.mapId = map;
    w.kind = kind;
    w.warpGroup = group;
    w.worldX = 10.0f * id;
    w.worldY = 20.0f * id;
    const float arrival[3] = {1.0f * id, 2.0f, 3.0f};
    std::memcpy(w.request, arrival, sizeof arrival);
    const float direction = 0.5f;
    std::memcpy(&w.requestValue, &direction, sizeof direction);
    w.destination = static_cast<uint32_t>(warpPool.size());
    warpPool += destination;
    warpPool.push_back('\0');
    w.name = w.destination;
    return w;
  }

  static EventMarkerRecord Marker(int32_t id, int32_t type, int32_t param, int32_t map, int32_t floor, float x,
                                  float y) {
    EventMarkerRecord m{};
    m.markerId = id;
    m.type = type;
    m.param = param;
    m.mapId = map;
    m.floor = floor;
    m.areaX = x;
    m.areaY = y;
    m.worldX = x / 10.0f;
    m.worldY = y / 10.0f;
    m.onAreaMap = 1;
    m.onWorldMap = 1;
    m.icon.type = static_cast<int16_t>(type);
    m.icon.spare = -1;
    m.icon.mapId = map;
    m.icon.floor = floor;
    m.icon.areaX = x;
    m.icon.areaY = y;
    m.icon.iconId = param;
    return m;
  }

  void Icon(int32_t index, int32_t type, int32_t map, int32_t floor, float x, float y, int32_t iconId) {
    MapIconEntry& e = icons[index];
    e = MapIconEntry{};
    e.type = static_cast<int16_t>(type);
    e.mapId = map;
    e.floor = floor;
    e.areaX = x;
    e.areaY = y;
    e.iconId = iconId;
  }

  // The embedded entries point back at their markers once the vector no longer moves.
  void LinkMarkers() {
    for (EventMarkerRecord& m : markers) m.icon.owner = &m;
  }

  static void Install(MapTableKind kind, void* records, size_t count, const char* pool, size_t poolSize) {
    MapTable& t = GetMapTable(kind);
    t = MapTable{};
    t.refs = 1;
    t.count = static_cast<int32_t>(count);
    t.records = records;
    t.pool = pool;
    t.poolSize = static_cast<uint32_t>(poolSize);
  }

 private:
  MapServices saved_;
};
