// One frame of a 256-node menu screen: UpdateTree with all ten tween channels of every node
// running, then DrawTree (collect, sort by priority and tree order, draw) with each node's draw
// hook building its quad into a recording sink; against the same 256 draw calls in a flat loop
// over nodes sorted beforehand. The goal: the frame within 3 times the flat draws.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "menu9/menu9_area.h"
#include "menu9/menu9_bases.h"
#include "menu9/menu9_node.h"

namespace {

constexpr int32_t kNodes = 256;

// A menu vertex as the draw hooks build them: u, v, RGBA8, x, y, z.
struct Vertex {
  float u, v;
  uint8_t rgba[4];
  float x, y, z;
};
// The recording sink: every submitted quad's six vertices, kept.
std::vector<Vertex>& Sink() {
  static std::vector<Vertex> sink;  // bench-only: the recording sink
  return sink;
}

uint8_t Byte(float c) { return static_cast<uint8_t>(std::clamp(c * 255.0f, 0.0f, 255.0f)); }

// A plain panel's draw: one quad over the node's rectangle in its final colour, as two
// triangles, submitted to the sink.
class BenchNode : public CMenu9ObjBase {
 public:
  BenchNode() { classId = 22; }
  void OnDraw(float factor) override {
    const uint8_t c[4] = {Byte(finalColour[0]), Byte(finalColour[1]), Byte(finalColour[2]),
                          Byte(finalColour[3] * factor)};
    const float x0 = absX, y0 = absY, x1 = absX + finalWidth, y1 = absY + finalHeight;
    const float corners[6][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x0, y1, 0, 1},
                                 {x1, y1, 1, 1}, {x0, y1, 0, 1}, {x1, y0, 1, 0}};
    Vertex quad[6];
    for (int32_t i = 0; i < 6; ++i)
      quad[i] = {corners[i][2], corners[i][3], {c[0], c[1], c[2], c[3]}, corners[i][0], corners[i][1], 0.0f};
    Sink().insert(Sink().end(), quad, quad + 6);
  }
};

// A root with 255 drawable nodes under it, in groups of 15 under 17 group nodes (one level
// deeper), all open, every channel looping so it tweens on every frame.
struct Screen {
  Screen() {
    root = new BenchNode();
    nodes.push_back(root);
    BenchNode* group = nullptr;
    for (int32_t i = 1; i < kNodes; ++i) {
      auto* n = new BenchNode();
      if (i % 16 == 1) {
        group = n;
        Menu9AppendChild(root, n);
      } else {
        Menu9AppendChild(group, n);
      }
      nodes.push_back(n);
    }
    const float colour[4] = {0.5f, 0.6f, 0.7f, 0.2f};
    for (int32_t i = 0; i < kNodes; ++i) {
      BenchNode* n = nodes[static_cast<size_t>(i)];
      n->priority = (i * 37) % 11;
      n->slideDuration = 0.0f;
      n->SetPos(static_cast<float>(i % 40) * 10.0f, static_cast<float>(i / 40) * 10.0f, false, 0, false, 30.0f);
      n->SetSize(200.0f, 40.0f, false, 2, false, 20.0f);
      n->SetScale(1.1f, 0.9f, false, 3, true, 25.0f);
      n->SetColor(colour, false, 4, false, 15.0f);
      std::fill_n(n->tweens.loop, Menu9NodeTweens::kChannels, 1);
    }
    root->OpenTree(true, true, true, 0);
    root->UpdateTree(0.0f, 0);
  }
  ~Screen() {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
      Menu9Unlink(*it);
      delete *it;
    }
  }
  BenchNode* root = nullptr;
  std::vector<BenchNode*> nodes;
};

void BM_Menu9ScreenFrame(benchmark::State& state) {
  ResetMenu9Area();
  Screen screen;
  Sink().reserve(kNodes * 6);
  for (auto _ : state) {
    Sink().clear();
    screen.root->UpdateTree(0.25f, 0);
    screen.root->DrawTree(1.0f, true);
    benchmark::DoNotOptimize(Sink().data());
  }
  if (Sink().size() != static_cast<size_t>(kNodes) * 6) state.SkipWithError("not every node drew");
}
BENCHMARK(BM_Menu9ScreenFrame);

// The peer: the same draw calls over the nodes already in draw order.
void BM_Menu9FlatDraws(benchmark::State& state) {
  ResetMenu9Area();
  Screen screen;
  std::vector<CMenu9BaseNode*> sorted(screen.nodes.begin(), screen.nodes.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const CMenu9BaseNode* a, const CMenu9BaseNode* b) { return a->priority < b->priority; });
  Sink().reserve(kNodes * 6);
  for (auto _ : state) {
    Sink().clear();
    for (CMenu9BaseNode* n : sorted) n->OnDraw(1.0f);
    benchmark::DoNotOptimize(Sink().data());
  }
}
BENCHMARK(BM_Menu9FlatDraws);

}  // namespace

BENCHMARK_MAIN();
