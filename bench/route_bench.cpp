// Route graph build over a 256 x 256-unit world on the 8-worker pools beside the same jobs on
// one worker, and route searches per second on a 5,000-node graph with the search's own
// cost-sorted open list beside a std::priority_queue Dijkstra over the same graph.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "chara/chara_area.h"
#include "chara/route_graph.h"
#include "chara/route_search.h"
#include "libmisc/heap.h"
#include "support/map_world.h"

namespace {

using mapworld::P;

// A 256 x 256 floor with a scatter of blocks and two raised decks.
struct GraphWorld {
  mapworld::World world;
  GraphWorld() {
    world.AddMapMesh("CA_ground", mapworld::Floor(128, 128, 128, 0));
    world.AddMapMesh("CA_deckA", mapworld::Floor(64, 64, 24, 6));
    world.AddMapMesh("CA_deckB", mapworld::Floor(190, 170, 30, 12));
    std::vector<mapworld::Corners> blocks;
    for (int i = 0; i < 24; ++i) {
      const float x = 20.0f + static_cast<float>((i * 37) % 220), y = 20.0f + static_cast<float>((i * 53) % 220);
      auto b = mapworld::Box(P(x, y, 0), P(x + 6, y + 6, 5));
      blocks.insert(blocks.end(), b.begin(), b.end());
    }
    world.AddMapMesh("CT_blocks", blocks);
  }
};

void BM_RouteGraphBuild(benchmark::State& state) {
  GraphWorld w;
  const Vec4 lo = P(0, 0, 0), hi = P(255.9f, 255.9f, 12);
  const int32_t workers = static_cast<int32_t>(state.range(0));
  int32_t nodes = 0;
  for (auto _ : state) {
    RouteGraph graph{};
    BuildRouteNodes(nullptr, &graph, &lo, &hi, workers);
    nodes = graph.count;
    FreeRouteGraph(&graph);
  }
  state.counters["nodes"] = nodes;
}
BENCHMARK(BM_RouteGraphBuild)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 71 x 71 grid (5,041 nodes) 8 apart, each linked to its eight neighbours, with a wall of
// missing links across the middle leaving one gap.
struct SearchGraph {
  static constexpr int kSide = 71;
  std::vector<RouteNode> nodes;
  RouteGraph graph{};
  SearchGraph() : nodes(kSide * kSide) {
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) nodes[static_cast<size_t>(y * kSide + x)] = RouteNode{8.0f * x, 8.0f * y, 1, 0, nullptr, 0};
    auto blocked = [](int x, int y) { return x == kSide / 2 && y > 3; };
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        RouteNode& n = nodes[static_cast<size_t>(y * kSide + x)];
        n.links = static_cast<RouteLink*>(MemAlloc(sizeof(RouteLink) * 9));
        n.links[n.linkCount++] = RouteLink{&n, 0.0f, 0};
        if (blocked(x, y)) continue;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if ((!dx && !dy) || nx < 0 || ny < 0 || nx >= kSide || ny >= kSide || blocked(nx, ny)) continue;
            n.links[n.linkCount++] =
                RouteLink{&nodes[static_cast<size_t>(ny * kSide + nx)], 8.0f * std::sqrt(static_cast<float>(dx * dx + dy * dy)), 0};
          }
      }
    graph = RouteGraph{nodes.data(), static_cast<int32_t>(nodes.size())};
  }
  ~SearchGraph() {
    for (RouteNode& n : nodes) MemFree(n.links);
  }
  RouteNode* At(int x, int y) { return &nodes[static_cast<size_t>(y * kSide + x)]; }
};

void BM_RouteSearch(benchmark::State& state) {
  SearchGraph g;
  RouteSearch search{};
  RouteSearchInit(&search, 0);
  search.graph = &g.graph;
  size_t length = 0;
  for (auto _ : state) {
    RouteSearchRun(&search, g.At(2, 60), g.At(68, 60), nullptr);
    length = 0;
    for (RouteEntry* e = search.route; e; e = e->next) ++length;
    RouteListFreeEntries(search.route);
    search.route = nullptr;
  }
  CharRouteRelease(&search);
  state.counters["route"] = static_cast<double>(length);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RouteSearch)->Unit(benchmark::kMicrosecond);

void BM_RouteSearchPriorityQueueReference(benchmark::State& state) {
  SearchGraph g;
  const RouteNode* base = g.nodes.data();
  std::vector<float> cost(g.nodes.size());
  std::vector<int32_t> parent(g.nodes.size());
  size_t length = 0;
  for (auto _ : state) {
    std::fill(cost.begin(), cost.end(), 1e30f);
    std::fill(parent.begin(), parent.end(), -1);
    using Item = std::pair<float, int32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    const int32_t start = static_cast<int32_t>(g.At(2, 60) - base), goal = static_cast<int32_t>(g.At(68, 60) - base);
    cost[static_cast<size_t>(start)] = 0.0f;
    open.emplace(0.0f, start);
    while (!open.empty()) {
      const auto [c, i] = open.top();
      open.pop();
      if (i == goal) break;
      if (c > cost[static_cast<size_t>(i)]) continue;
      const RouteNode& n = g.nodes[static_cast<size_t>(i)];
      for (int32_t k = 0; k < n.linkCount; ++k) {
        const int32_t t = static_cast<int32_t>(n.links[k].node - base);
        const float e = c + n.links[k].distance;
        if (e < cost[static_cast<size_t>(t)]) {
          cost[static_cast<size_t>(t)] = e;
          parent[static_cast<size_t>(t)] = i;
          open.emplace(e, t);
        }
      }
    }
    length = 0;
    for (int32_t i = goal; i >= 0; i = parent[static_cast<size_t>(i)]) ++length;
    benchmark::DoNotOptimize(length);
  }
  state.counters["route"] = static_cast<double>(length);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RouteSearchPriorityQueueReference)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
