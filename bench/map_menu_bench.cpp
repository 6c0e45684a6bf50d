// The map menu's frame drawn into a recording sink: an area-view frame with 2000 icon-list
// entries, a full trail and the page's fog mesh, and a world-view frame with its 10778-vertex
// fog strip; against their peers: the same number of precomputed quads and vertices pushed
// straight to the sink's mesh drawer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "menus/map_menu.h"
#include "party/canvas2d.h"
#include "support/map_menu_world.h"
#include "table/balance.h"

namespace {

struct Sink {
  std::vector<uint8_t> bytes;  // the 24-byte mesh vertices handed over
  std::vector<TexturedVertex2D> vertices;
  size_t calls = 0;
  size_t meshVertices = 0;
  size_t quads = 0;  // sprites and soft rectangles: four vertices each
};
Sink& TheSink() {
  static Sink sink;
  return sink;
}

Canvas2D SinkCanvas() {
  Canvas2D c;
  c.worldMesh3D = [](int32_t, const Matrix44*, const Matrix44*, const Matrix44*, const void* v, int32_t count, int32_t,
                     const float*) {
    Sink& s = TheSink();
    const auto* b = static_cast<const uint8_t*>(v);
    s.bytes.insert(s.bytes.end(), b, b + 24 * static_cast<size_t>(count));
    s.meshVertices += static_cast<size_t>(count);
    ++s.calls;
  };
  c.colorPrims = [](int32_t, TexturedVertex2D* v, int32_t count, int32_t type, uint32_t) {
    Sink& s = TheSink();
    const int32_t n = type == 0 ? 3 * count : type == 2 ? 2 * count : count + 2;
    s.vertices.insert(s.vertices.end(), v, v + n);
    ++s.calls;
  };
  c.sprite = [](int32_t, const float*, const float*, float, float, uint32_t, bool) {
    ++TheSink().calls;
    ++TheSink().quads;
  };
  c.softRect = [](int32_t, const float*, float, float, uint32_t, float) {
    ++TheSink().calls;
    ++TheSink().quads;
  };
  c.text = [](const char*, float, float, float, float, float, uint32_t, int32_t) { ++TheSink().calls; };
  c.state = [](int32_t, int32_t, int32_t) {};
  c.textureSize = [](int32_t, float* w, float* h) { *w = *h = 256.0f; };
  return c;
}

void Reset(Sink& s) {
  s.bytes.clear();
  s.vertices.clear();
  s.calls = 0;
  s.meshVertices = 0;
  s.quads = 0;
}

// The fixture world with 2000 icons on the page, a full trail along it and balance rows for the
// trail's length (2 x 32 entries) and spacing.
struct World {
  MapMenuWorld world;
  MapMenuState* state = nullptr;
  Canvas2D saved;
  float trail[128];
  int32_t trailFloors[64] = {};
  std::vector<BalanceRowHeader> rows = std::vector<BalanceRowHeader>(kBalanceRowCount);
  float length = 32.0f, spacing = 50.0f;
  BalanceTable balance{};
  BalanceTable* savedTable = nullptr;

  static World*& Current() {
    static World* current = nullptr;
    return current;
  }
  explicit World(bool worldView) {
    Current() = this;
    saved = GetCanvas2D();
    GetCanvas2D() = SinkCanvas();
    for (int32_t i = 0; i < kMapIconListSize; ++i) {
      const float a = static_cast<float>(i) * 2.4f, r = 200.0f * std::sqrt(static_cast<float>(i) / 2000.0f);
      world.Icon(i, 1 + i % 56, 100, 0, 500.0f + r * std::cos(a), 250.0f + r * std::sin(a), 0);
    }
    for (int32_t k = 0; k < 64; ++k) trail[2 * k] = 300.0f + 5.0f * k, trail[2 * k + 1] = 250.0f;
    GetMapMenuHooks().trail = [](GameScene*, const float** xy, const int32_t** floors, int32_t* next) {
      *xy = Current()->trail;
      *floors = Current()->trailFloors;
      *next = 0;
      return true;
    };
    savedTable = GetBalanceTable();
    rows[120] = {1, &length, nullptr};
    rows[119] = {1, &spacing, nullptr};
    balance.block = rows.data();
    PublishBalanceTable(&balance);
    world.flags[630] = 1;
    state = static_cast<MapMenuState*>(MemCalloc(1, sizeof(MapMenuState)));
    MapMenuInit(world.scene.get(), state, 1, worldView ? -1 : 100, 0);
    state->setPictureA = state->setPictureB = 5;
    if (worldView) {
      state->worldTimer = 6.0f;
    } else {
      state->page[0].fadeTimer = 6.0f;
      state->page[0].state = 1;
      state->page[0].picture = 6;
    }
  }
  ~World() {
    MapMenuClose(world.scene.get(), state);
    MemFree(state);
    PublishBalanceTable(savedTable);
    GetCanvas2D() = saved;
    Current() = nullptr;
  }
};

void Frame(benchmark::State& bench, bool worldView) {
  World w(worldView);
  Sink& sink = TheSink();
  for (auto _ : bench) {
    Reset(sink);
    benchmark::DoNotOptimize(DrawMapMenu(w.world.scene.get(), w.state));
  }
  bench.counters["vertices"] = static_cast<double>(sink.meshVertices + sink.vertices.size() + 4 * sink.quads);
  bench.counters["fps"] = benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}

// The peer: as many vertices as the frame pushes, precomputed, in one call of the mesh drawer:
// its mesh vertices, its 2D primitive vertices and four for each of its sprites and soft rectangles.
void Peer(benchmark::State& bench, bool worldView) {
  World w(worldView);
  Sink& sink = TheSink();
  Reset(sink);
  DrawMapMenu(w.world.scene.get(), w.state);
  const size_t count = sink.meshVertices + sink.vertices.size() + 4 * sink.quads;
  std::vector<MapFogVertex> vertices(count);
  for (size_t i = 0; i < count; ++i)
    vertices[i] = MapFogVertex{0, 0, {255, 255, 255, 255}, static_cast<float>(i % 400), static_cast<float>(i / 400), 0};
  for (auto _ : bench) {
    Reset(sink);
    GetCanvas2D().worldMesh3D(5, &IdentityMatrix, &IdentityMatrix, &IdentityMatrix, vertices.data(),
                              static_cast<int32_t>(count), 1, nullptr);
    benchmark::DoNotOptimize(sink.bytes.data());
  }
  bench.counters["vertices"] = static_cast<double>(count);
  bench.counters["fps"] = benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}

void BM_MapMenuAreaView(benchmark::State& s) { Frame(s, false); }
void BM_PrecomputedAreaViewMesh(benchmark::State& s) { Peer(s, false); }
void BM_MapMenuWorldView(benchmark::State& s) { Frame(s, true); }
void BM_PrecomputedWorldViewMesh(benchmark::State& s) { Peer(s, true); }
BENCHMARK(BM_MapMenuAreaView);
BENCHMARK(BM_PrecomputedAreaViewMesh);
BENCHMARK(BM_MapMenuWorldView);
BENCHMARK(BM_PrecomputedWorldViewMesh);

}  // namespace

BENCHMARK_MAIN();
