// The map menu's frame drawn into a recording sink: an area-view frame with 2000 icon-list
// entries, a full trail and the page's fog mesh, and a world-view frame with its 10778-vertex
// fog strip. Beside each, the sink's share of the frame: the frame's own captured output (its
// mesh bytes, its 2D vertices, its sprites and soft rectangles) handed to the same sink again,
// checked to leave the sink as the frame does. That is not a peer doing the frame's work, only
// the floor under it: the frame's cost over the copy is the menu's own drawing logic.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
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

bool SameOutput(const Sink& a, const Sink& b) {
  return a.bytes == b.bytes && a.meshVertices == b.meshVertices && a.quads == b.quads &&
         a.vertices.size() == b.vertices.size() &&
         (a.vertices.empty() ||
          std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(TexturedVertex2D)) == 0);
}

// The frame's output handed to the sink once more: its mesh vertices in one mesh call, its 2D
// vertices in one strip call, and one call per sprite or soft rectangle.
void CopyOutput(const Sink& captured) {
  const Canvas2D& c = GetCanvas2D();
  if (captured.meshVertices)
    c.worldMesh3D(5, &IdentityMatrix, &IdentityMatrix, &IdentityMatrix, captured.bytes.data(),
                  static_cast<int32_t>(captured.meshVertices), 1, nullptr);
  if (captured.vertices.size() >= 2)
    c.colorPrims(-1, const_cast<TexturedVertex2D*>(captured.vertices.data()),
                 static_cast<int32_t>(captured.vertices.size()) - 2, 1, 0);
  const float rect[4] = {0, 0, 1, 1}, uv[4] = {0, 0, 1, 1};
  for (size_t q = 0; q < captured.quads; ++q) c.sprite(-1, rect, uv, 1.0f, 0.0f, 0xFFFFFFFFu, false);
}

void CapturedCopy(benchmark::State& bench, bool worldView) {
  World w(worldView);
  Sink& sink = TheSink();
  Reset(sink);
  DrawMapMenu(w.world.scene.get(), w.state);
  const Sink captured = sink;
  Reset(sink);
  CopyOutput(captured);
  if (!SameOutput(sink, captured)) bench.SkipWithError("the copied output differs from the frame's");
  for (auto _ : bench) {
    Reset(sink);
    CopyOutput(captured);
    benchmark::DoNotOptimize(sink.bytes.data());
  }
  bench.counters["vertices"] = static_cast<double>(sink.meshVertices + sink.vertices.size() + 4 * sink.quads);
  bench.counters["fps"] = benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}

void BM_MapMenuAreaView(benchmark::State& s) { Frame(s, false); }
void BM_AreaViewOutputCopyOnly(benchmark::State& s) { CapturedCopy(s, false); }
void BM_MapMenuWorldView(benchmark::State& s) { Frame(s, true); }
void BM_WorldViewOutputCopyOnly(benchmark::State& s) { CapturedCopy(s, true); }
BENCHMARK(BM_MapMenuAreaView);
BENCHMARK(BM_AreaViewOutputCopyOnly);
BENCHMARK(BM_MapMenuWorldView);
BENCHMARK(BM_WorldViewOutputCopyOnly);

}  // namespace

BENCHMARK_MAIN();
