// The instanced map objects' frame update over 5,000 instances of 40 model classes (two level
// trees each, so that instances cross-fade as the camera sways) on the scene's job pool of four
// workers, beside the same update on one worker.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "fieldobj/inst_objects.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/jobs.h"
#include "libmisc/tcmemmgr.h"
#include "model/lod_model.h"
#include "model/node.h"
#include "platform/settings.h"
#include "support/temp_dir.h"

namespace {

constexpr int32_t kClasses = 40, kPerClass = 125;

// Every level file becomes a root with a few plain nodes for the animation to walk.
int32_t SmallTree(CNode* root, const char* path, const char*) {
  std::snprintf(root->m_name, sizeof root->m_name, "%.60s", path);
  for (int32_t i = 0; i < 6; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "part%d", i);
    CNode* n = root->AddChild(name);
    MatrixIdentity(&n->m_matrix);
    n->m_matrix.m[14] = static_cast<float>(i) * 0.2f;
  }
  return 1;
}

void BM_UpdateSIObjects(benchmark::State& state) {
  if (!FileSystemStarted()) FileSystemStart();
  SetLodLoaders(LodLoaders{SmallTree});
  TempDir dir("instbench");
  CreateGamePool(kPoolSIObject);
  GetSettings().drawDistance = 1.0f;
  auto* scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
  scene->frameStep = 1.0f;
  for (int32_t c = 0; c < kClasses; ++c) {
    const std::string name = "prop" + std::to_string(c);
    for (int32_t level : {0, 1}) dir.Write(name + "_lv" + std::to_string(level) + ".it3", "model");
    const std::string path = dir.Join(name);
    for (int32_t i = 0; i < kPerClass; ++i) {
      InstObjRequest r{};
      r.modelName = path.c_str();
      r.instanceName = "i";
      // A field of 200 x 25 around the camera, every class spread over it.
      const int32_t k = i * kClasses + c;
      r.position = Vec4{static_cast<float>(k % 200) * 0.5f - 50.0f, static_cast<float>(k / 200) * 2.0f, 0, 0};
      r.rotation = Vec4{0, 0, static_cast<float>(k) * 0.37f, 0};
      r.scale = Vec4{1, 1, 1, 0};
      r.drawFlag = 1;
      FindOrCreateInstObj(scene, r);
    }
  }
  UserLevelThread::Init(&scene->groupJobPool, 64, static_cast<int32_t>(state.range(0)), 0);
  int32_t frame = 0;
  for (auto _ : state) {
    // The camera sways forward and back: levels change and cross-fade.
    const float z = 8.0f * std::sin(static_cast<float>(frame++) * 0.05f);
    UpdateSIObjects(scene, Vec4{0, -10.0f + z, 3, 0}, 0.0f, 0.0f, true, Vec4{0, 1, -0.1f, 0}, 1.0f, 1.777f, 1.0f,
                    200.0f, Vec4{0.541674f, -0.454519f, -0.707106f, 0});
  }
  UserLevelThread::Shutdown(&scene->groupJobPool);
  state.SetItemsProcessed(state.iterations() * kClasses * kPerClass);
  ReleaseAllSIObjects();
  MemFree(scene);
  SetLodLoaders(LodLoaders{});
}
BENCHMARK(BM_UpdateSIObjects)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
