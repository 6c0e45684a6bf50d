// The radar minimap with 2000 map markers, 500 placed objects and a full trail drawn into a
// recording 2D sink, against its peer that does the same work in a plain loop: every marker,
// object, crumb and member of the same scene turned and scaled into the radar, kept when inside
// its disc, and its icon quad pushed to the primitive drawer of the same sink. The copy of
// precomputed quads stays as the floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "game/game_scene.h"
#include "party/canvas2d.h"
#include "party/hud_sheets.h"
#include "platform/system_service.h"
#include "ui/hud/minimap_draw.h"

namespace {

// A sink that keeps what it is given: sprite rectangles and texture cells, and vertices.
struct Sink {
  std::vector<float> floats;
  std::vector<TexturedVertex2D> vertices;
  size_t calls = 0;
  size_t quads = 0;  // sprites and corner pairs
};
Sink& TheSink() {
  static Sink sink;
  return sink;
}

Canvas2D SinkCanvas() {
  Canvas2D c;
  c.sprite = [](int32_t, const float r[4], const float uv[4], float alpha, float angle, uint32_t, bool) {
    Sink& s = TheSink();
    s.floats.insert(s.floats.end(), r, r + 4);
    s.floats.insert(s.floats.end(), uv, uv + 4);
    s.floats.push_back(alpha), s.floats.push_back(angle);
    ++s.calls;
    ++s.quads;
  };
  c.colorPrims = [](int32_t, TexturedVertex2D* v, int32_t count, int32_t type, uint32_t) {
    Sink& s = TheSink();
    const int32_t n = type == 0 ? 3 * count : type == 2 ? 2 * count : count + 2;
    s.vertices.insert(s.vertices.end(), v, v + n);
    ++s.calls;
    if (type == 2) s.quads += static_cast<size_t>(count);
  };
  c.shape = [](int32_t, const SliceShape*, float) { ++TheSink().calls; };
  c.textureSize = [](int32_t, float* w, float* h) { *w = *h = 256.0f; };
  return c;
}

struct World {
  float fade = 1.0f;
  MinimapScene scene;
  std::vector<SceneMapMarker> markers = std::vector<SceneMapMarker>(2000);
  std::vector<int32_t> floors = std::vector<int32_t>(500, 0);
  std::vector<uint8_t> explored = std::vector<uint8_t>(500, 1);
  float crumbs[kMinimapCrumbs][2];
  int32_t crumbFloors[kMinimapCrumbs] = {};
  Canvas2D saved;

  World() {
    // The game's system service is up while the HUD draws; without it every anchored layout
    // logs that it is missing.
    if (!GetSystemServiceCore()) SystemServiceCreate(nullptr), ownsService = true;
    saved = GetCanvas2D();
    GetCanvas2D() = SinkCanvas();
    GetHudSheets().mapIcons = 1;
    MinimapScene& s = scene;
    s.fade = &fade;
    s.radius = 128.0f;
    s.range[0] = 40.0f;
    s.crumbDistance = 1.0f;
    s.crumbDrawNum = 64;
    s.mapName = "Harbour";
    // Everything within the radar's reach, spread over a disc of 12 units.
    for (int32_t i = 0; i < 2000; ++i) {
      const float a = static_cast<float>(i) * 0.618f * 6.2831853f, r = 12.0f * std::sqrt(static_cast<float>(i) / 2000.0f);
      markers[static_cast<size_t>(i)].kind = static_cast<int16_t>(1 + i % 56);
      markers[static_cast<size_t>(i)].world[0] = r * std::cos(a);
      markers[static_cast<size_t>(i)].world[1] = r * std::sin(a);
    }
    s.markers = markers.data();
    s.markerCount = 2000;
    for (int32_t i = 0; i < 500; ++i) {
      MinimapObject o{};
      const float a = static_cast<float>(i) * 2.4f;
      o.x = 10.0f * std::cos(a), o.y = 10.0f * std::sin(a);
      o.classBits = i % 3 == 0 ? 4u : i % 3 == 1 ? 8u : 2u;
      o.life = 10.0f;
      o.named = true;
      o.questKind = i % 7 == 0 ? 1 : 0;
      o.floorCache = &floors[static_cast<size_t>(i)];
      o.exploredCache = &explored[static_cast<size_t>(i)];
      s.objects.push_back(o);
    }
    for (int32_t k = 0; k < kMinimapCrumbs; ++k) crumbs[k][0] = -0.2f * static_cast<float>(63 - k), crumbs[k][1] = 0.0f;
    s.crumbs = crumbs, s.crumbFloors = crumbFloors, s.crumbIndex = 0;
    s.party.push_back(MinimapMember{0.0f, 0.0f, 0.0f, 0.0f, 10.0f, -1, true, false, true});
  }
  ~World() {
    GetCanvas2D() = saved;
    if (ownsService) SystemServiceDestroy();
  }
  bool ownsService = false;
};

void Reset(Sink& sink) {
  sink.floats.clear();
  sink.vertices.clear();
  sink.calls = 0;
  sink.quads = 0;
}

void BM_MinimapRadar(benchmark::State& state) {
  World world;
  Sink& sink = TheSink();
  size_t icons = 0;
  for (auto _ : state) {
    Reset(sink);
    benchmark::DoNotOptimize(MinimapDrawScene(world.scene, 1500.0f, 54.0f, 9, 9));
    icons = sink.quads;
  }
  state.counters["quads"] = static_cast<double>(icons);
}
BENCHMARK(BM_MinimapRadar);

// The peer: as many icon quads as the radar drew, precomputed, in one primitive call.
void BM_PrecomputedIconQuads(benchmark::State& state) {
  World world;
  Sink& sink = TheSink();
  Reset(sink);
  MinimapDrawScene(world.scene, 1500.0f, 54.0f, 9, 9);
  const size_t quads = sink.quads;
  std::vector<TexturedVertex2D> vertices(2 * quads);
  for (size_t i = 0; i < quads; ++i) {
    const float x = static_cast<float>(i % 200), y = static_cast<float>(i / 200);
    vertices[2 * i] = TexturedVertex2D{0.0f, 0.0f, 255, 255, 255, 255, x, y, 0xFFFF};
    vertices[2 * i + 1] = TexturedVertex2D{32.0f, 32.0f, 255, 255, 255, 255, x + 36.0f, y + 36.0f, 0xFFFF};
  }
  for (auto _ : state) {
    Reset(sink);
    GetCanvas2D().colorPrims(1, vertices.data(), static_cast<int32_t>(quads), 2, 0xFFFFFFFFu);
    benchmark::DoNotOptimize(sink.vertices.data());
  }
  state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_PrecomputedIconQuads);

// The plain loop over the same scene.
void BM_PlainRadarLoop(benchmark::State& state) {
  World world;
  Sink& sink = TheSink();
  const MinimapScene& s = world.scene;
  const float theta = s.orientation == 1 ? s.northAngle : s.cameraYaw;
  const float c = std::cos(theta), sn = std::sin(theta);
  const float side = 252.0f, half = side * 0.5f, scale = side / (s.range[0] * 0.706f), reach = 0.85f * (s.radius - 2.0f);
  const float cx = 1500.0f + half, cy = 54.0f + half;
  std::vector<TexturedVertex2D> vertices;
  size_t quads = 0;
  auto place = [&](float wx, float wy, float size) {
    const float dx = wx - s.centre[0], dy = wy - s.centre[1];
    const float px = (dx * c - dy * sn) * scale, py = -(dx * sn + dy * c) * scale;
    if (px * px + py * py > reach * reach) return;
    vertices.push_back(TexturedVertex2D{0.0f, 0.0f, 255, 255, 255, 255, cx + px - size, cy + py - size, 0xFFFF});
    vertices.push_back(TexturedVertex2D{32.0f, 32.0f, 255, 255, 255, 255, cx + px + size, cy + py + size, 0xFFFF});
  };
  for (auto _ : state) {
    Reset(sink);
    vertices.clear();
    for (int32_t i = 0; i < s.markerCount; ++i)
      if (s.markers[i].kind != 0) place(s.markers[i].world[0], s.markers[i].world[1], 9.0f);
    for (const MinimapObject& o : s.objects) place(o.x, o.y, 9.0f);
    for (int32_t k = 0; k < s.crumbDrawNum && k < kMinimapCrumbs; ++k) place(s.crumbs[k][0], s.crumbs[k][1], 4.0f);
    for (const MinimapMember& m : s.party) place(m.x, m.y, 12.0f);
    quads = vertices.size() / 2;
    GetCanvas2D().colorPrims(1, vertices.data(), static_cast<int32_t>(quads), 2, 0xFFFFFFFFu);
    benchmark::DoNotOptimize(sink.vertices.data());
  }
  state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_PlainRadarLoop);

}  // namespace

BENCHMARK_MAIN();
