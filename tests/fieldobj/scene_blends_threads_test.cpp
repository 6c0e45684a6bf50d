// Character jobs apply their motion attachments from worker threads while the scene thread
// steps the blends and a script attaches more (the attachment array grows under the apply).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "chara/char_mgr.h"
#include "field/scene_blend.h"
#include "fieldobj/scene_blends.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "libmisc/heap.h"
#include "libmisc/syslock.h"
#include "model/node.h"
#include "support/chara_world.h"
#include "support/watchdog.h"

namespace scene_blends_threads_test {
namespace {

CNode* NewTree(const char* child) {
  CNode* root = new (MemAlloc(sizeof(CNode))) CNode();
  root->Init();
  root->AddChild(child);
  root->SetBlendRate(1.0f);
  return root;
}

void DeleteTree(CNode* n) {
  n->Release(0);
  n->~CNode();
  MemFree(n);
}

SceneBlendAttachment* AttachMotion(GameScene* scene, SceneBlend* b, CCharMgr* chr) {
  SysLockGuard hold(&scene->blendLock);
  SceneBlendAttachment* a = SceneBlendAttachmentFor(b, kSceneBlendMotion, chr->m_model);
  a->node = b->model;
  a->kind = kSceneBlendMotion;
  a->blendFrames = 4.0f;
  a->modelRoot = chr->m_model;
  a->chr = chr;
  a->active = 1;
  return a;
}

TEST(SceneBlendThreads, PosesApplyFromJobsWhileTheSceneStepsAndAttaches) {
  Watchdog dog(60, "scene blend threads");
  CharaWorld world;
  CreateGamePool(kPoolSceneBlend);
  auto scene = std::make_unique<GameScene>();
  SceneBlend* b = NewSceneBlend();
  ASSERT_TRUE(ConstructSceneBlend(b));
  ASSERT_EQ(AddSceneBlend(b), b);
  SetupSceneBlend(b, "threads", nullptr);
  b->model->AddChild("Arm");
  b->frameCount = 1000;
  b->loop = 1;
  b->playing = 1;

  constexpr int32_t kJobs = 4, kLate = 12, kRounds = 200;
  std::vector<std::unique_ptr<CCharMgr>> chars;
  for (int32_t i = 0; i < kJobs + kLate; ++i) {
    chars.push_back(std::make_unique<CCharMgr>());
    chars.back()->m_model = NewTree("Arm");
  }
  for (int32_t i = 0; i < kJobs; ++i) AttachMotion(scene.get(), b, chars[static_cast<size_t>(i)].get());

  std::atomic<int32_t> applied{0};
  std::atomic<bool> stepped{false};
  std::vector<std::thread> jobs;
  // The jobs go on until the scene has stepped its rounds, however the threads are scheduled.
  for (int32_t t = 0; t < kJobs; ++t)
    jobs.emplace_back([&, t] {
      CCharMgr* me = chars[static_cast<size_t>(t)].get();
      for (int32_t r = 0; r < kRounds || !stepped.load(); ++r)
        if (ApplySceneBlends(scene.get(), kSceneBlendMotion, me)) applied.fetch_add(1);
    });
  for (int32_t r = 0; r < kRounds; ++r) {
    StepSceneBlends(scene.get(), 1.0f);
    if (r % (kRounds / kLate) == 0 && r / (kRounds / kLate) < kLate)
      AttachMotion(scene.get(), b, chars[static_cast<size_t>(kJobs + r / (kRounds / kLate))].get());
  }
  stepped.store(true);
  for (std::thread& j : jobs) j.join();
  EXPECT_GT(applied.load(), 0);
  EXPECT_EQ(b->attachmentCount, kJobs + kLate);
  ReleaseSceneBlendPool();
  for (auto& c : chars) {
    DeleteTree(c->m_model);
    c->m_model = nullptr;
  }
}

}  // namespace
}  // namespace scene_blends_threads_test
