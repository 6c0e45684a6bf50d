// Map frames per second: the map's frame update (fog blocks, map time, model animation and
// matrices, sun) on a map of about 2,000 nodes with six fog blocks, against the bare combined
// animation and matrix pass of the same model.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "field/field_area.h"
#include "field/field_map.h"
#include "field/map_frame.h"
#include "libmisc/heap.h"
#include "model/node.h"

namespace {

constexpr int32_t kGroups = 40;
constexpr int32_t kPerGroup = 49;  // 40 x (1 + 49) = 2,000 nodes under the root

// Every group node and every fifth leaf move with a few keys.
void Key(CNode* n, int32_t seed) {
  n->CreateAnim();
  for (int32_t k = 0; k < 4; ++k) {
    KeyBuild b;
    KeyBuildInit(&b);
    KeyBuildSetValue(&b, std::sin(0.3f * static_cast<float>(k + seed)), 0.0f, 0.1f * static_cast<float>(k), 0.0f);
    n->m_animat->tracks[0].InsertKey(k * 10, &b);
  }
  n->m_flags |= kNodeKeyAnimated;
}

CNode* BuildMap() {
  CNode* root = new (MemAlloc(sizeof(CNode))) CNode();
  root->Init();
  std::snprintf(root->m_name, sizeof(root->m_name), "%s", "Scene");
  for (int32_t g = 0; g < kGroups; ++g) {
    char name[32];
    std::snprintf(name, sizeof(name), "grp%02d", g);
    CNode* group = root->AddChild(name);
    Key(group, g);
    for (int32_t i = 0; i < kPerGroup; ++i) {
      std::snprintf(name, sizeof(name), "part%02d_%02d", g, i);
      CNode* leaf = group->AddChild(name);
      if (i % 5 == 0) Key(leaf, g + i);
    }
  }
  return root;
}

struct Map {
  Map() {
    ResetFieldArea();
    FieldSceneInit(scene.get(), nullptr);
    scene->map.mainModel = BuildMap();
    std::snprintf(scene->map.mapName, kMapNameBytes, "%s", "bench");
    SetupFieldMap(scene.get());
    for (int32_t b = 0; b < kFogBlocks; ++b) {
      scene->map.envState[b] = static_cast<uint8_t>(b % 2 ? 2 : 1);
      scene->fog[b].sourceValues[0] = 100.0f;
      scene->fog[b].timer = 1000.0f;
      scene->fog[b].fading = 1;
    }
  }
  ~Map() { FieldSceneFree(scene.get()); }
  std::unique_ptr<FieldScene> scene = std::make_unique<FieldScene>();
};

void BM_MapFrameUpdate(benchmark::State& state) {
  Map map;
  for (auto _ : state) {
    if (map.scene->mapTime > 30.0f) map.scene->mapTime = 0.0f;
    UpdateFieldMapFrame(map.scene.get());
    benchmark::DoNotOptimize(map.scene->map.mainModel->m_children[3]->m_worldmatrix);
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BareTreeUpdate(benchmark::State& state) {
  Map map;
  CNode* root = map.scene->map.mainModel;
  Matrix44 base;
  MatrixIdentity(&base);
  float t = 0.0f;
  for (auto _ : state) {
    t += 1.0f;
    if (t > 30.0f) t = 0.0f;
    root->ResetColor();
    root->AnimateMatrix(&base, &map.scene->camera.view, nullptr, t, 0, 0, nullptr, 0.0f);
    benchmark::DoNotOptimize(root->m_children[3]->m_worldmatrix);
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_MapFrameUpdate);
BENCHMARK(BM_BareTreeUpdate);

}  // namespace

BENCHMARK_MAIN();
