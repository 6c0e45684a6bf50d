// The character jobs on the scene's real worker pools: carriers before what they carry across
// jobs, parked objects, deactivated carriers, and the impulse lock under contention. Every test
// runs under a watchdog: a wait that never ends fails the run instead of hanging it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "chara/char_jobs.h"
#include "chara/char_mgr.h"
#include "game/game_area.h"
#include "game/game_scene.h"
#include "game/scene_hooks.h"
#include "game/scene_jobs.h"
#include "game/scene_passes.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "support/chara_world.h"
#include "support/watchdog.h"

namespace {

std::atomic<int32_t>& Sequence() {
  static std::atomic<int32_t> sequence{0};  // test-only: the order the jobs treat objects in
  return sequence;
}

class JobChr : public CCharMgr {
 public:
  int32_t Update(int32_t, int32_t, int32_t) override {
    updated = Sequence().fetch_add(1) + 1;
    updatedOn = std::this_thread::get_id();
    return 1;
  }
  int32_t StepMatrix(int32_t) override {
    stepped = Sequence().fetch_add(1) + 1;
    steppedOn = std::this_thread::get_id();
    return 1;
  }
  int32_t updated = 0;
  int32_t stepped = 0;
  std::thread::id updatedOn, steppedOn;
};

class CharJobsTest : public testing::Test {
 protected:
  void SetUp() override {
    scene_ = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
    scene_->context = world_.game;
    world_.game->scene = scene_;
    UserLevelThread::Init(&scene_->jobPool, 64, 1, 0);
    UserLevelThread::Init(&scene_->charJobPool, 2048, 8, 0);
    Sequence() = 0;
  }
  void TearDown() override {
    UserLevelThread::Shutdown(&scene_->jobPool);
    UserLevelThread::Shutdown(&scene_->charJobPool);
    SceneJobListsFree(scene_);
    world_.game->scene = nullptr;
    MemFree(scene_);
  }
  JobChr* Add(float x = 0.0f) {
    auto* c = static_cast<JobChr*>(AddArrangeObject(new JobChr));
    SetCharName(c, "job", "", 8);
    c->m_registered = 1;
    c->m_kind = 8;
    c->SetPos(x, 0.0f, 0.0f);
    return c;
  }
  // Runs one job per list on the character-job pool and waits for all of them.
  void RunLists(int32_t (*body)(void*), std::vector<std::vector<CharJobEntry>>& lists) {
    std::vector<CharJobList> jobs;
    jobs.reserve(lists.size());
    for (auto& l : lists) jobs.push_back(CharJobList{l.data(), static_cast<int32_t>(l.size()), 0});
    for (CharJobList& j : jobs) ASSERT_GE(UserLevelThread::Entry(&scene_->charJobPool, body, &j), 0);
    UserLevelThread::Wait(&scene_->charJobPool, -1);
    // As the pass does: what waited for carriers queued behind it is finished here.
    for (int32_t sweep = 0; sweep < 4; ++sweep) {
      bool left = false;
      for (CharJobList& j : jobs) left = body(&j) != 0 || left;
      if (!left) break;
    }
  }

  Watchdog watchdog_{60, "character jobs"};
  CharaWorld world_;
  GameScene* scene_ = nullptr;
};

TEST_F(CharJobsTest, RidersDealtBeforeTheirMountsAreStillTreatedAfterThem) {
  constexpr int32_t kPairs = 300;
  std::vector<JobChr*> mounts, riders;
  for (int32_t i = 0; i < kPairs; ++i) {
    mounts.push_back(Add());
    riders.push_back(Add());
    riders.back()->m_owner = mounts.back();
  }
  // Riders in the earlier lists, their mounts in the last ones; the builders mark the mounts'
  // buckets.
  std::vector<std::vector<CharJobEntry>> lists(16);
  for (int32_t i = 0; i < kPairs; ++i) {
    lists[i % 8].push_back(CharJobEntry{riders[i], riders[i], 0});
    lists[8 + i % 8].push_back(CharJobEntry{mounts[i], mounts[i], 0});
    mounts[i]->m_frameFlags[kJobUpdateBucket] = static_cast<uint8_t>(9 + i % 8);
    mounts[i]->m_frameFlags[kJobStepBucket] = static_cast<uint8_t>(9 + i % 8);
  }
  RunLists(CharUpdateJob, lists);
  RunLists(CharStepJob, lists);
  for (int32_t i = 0; i < kPairs; ++i) {
    ASSERT_GT(mounts[i]->updated, 0);
    EXPECT_GT(riders[i]->updated, mounts[i]->updated) << i;
    ASSERT_GT(mounts[i]->stepped, 0);
    EXPECT_GT(riders[i]->stepped, mounts[i]->stepped) << i;
    EXPECT_EQ(riders[i]->m_frameFlags[kJobStepDone], 1);
    EXPECT_EQ(mounts[i]->m_frameFlags[kJobUpdateBucket], 0);  // the step clears the update bucket
  }
}

TEST_F(CharJobsTest, TheScenePassesOnThePoolsTreatEveryObjectAndRidersAfterMounts) {
  std::vector<JobChr*> objects;
  for (int32_t i = 0; i < 200; ++i) {
    objects.push_back(Add());
    if (i % 3 == 2) objects.back()->m_owner = objects[i - 1];  // rider after its mount
  }
  for (int32_t tick = 0; tick < 5; ++tick) {
    ArrangeTickStart(scene_);
    EnterScenePasses(scene_, 1, false);
    WaitScenePasses(scene_);
    for (int32_t i = 0; i < 200; ++i) {
      ASSERT_GT(objects[i]->updated, 0);
      ASSERT_GT(objects[i]->stepped, objects[i]->updated);
      if (i % 3 == 2) {
        EXPECT_GT(objects[i]->updated, objects[i - 1]->updated);
        EXPECT_GT(objects[i]->stepped, objects[i - 1]->stepped);
      }
      objects[i]->updated = objects[i]->stepped = 0;
    }
  }
  EXPECT_EQ(scene_->passesEntered, 5);
}

// A character reads others as it updates (the leader's place, a target's), so the pass treats
// its lists one after the other in their order, on the pass's one worker, also when the main
// thread does not wait for the passes (a window run): what each reads is then the same in every run.
TEST_F(CharJobsTest, WithThePassesOverlappedTheCharactersAreStillTreatedInTheListsOrderOnOneThread) {
  const bool lockstep = GetGameArea().lockstepPasses;
  GetGameArea().lockstepPasses = false;
  std::vector<JobChr*> objects;
  for (int32_t i = 0; i < 200; ++i) objects.push_back(Add());
  for (int32_t tick = 0; tick < 3; ++tick) {
    Sequence() = 0;
    ArrangeTickStart(scene_);
    EnterScenePasses(scene_, 1, false);
    WaitScenePasses(scene_);
    int32_t expected = 0;
    for (const CharJobGroups* groups : {scene_->updateGroups, scene_->stepGroups}) {
      ASSERT_NE(groups, nullptr);
      for (int32_t g = 0; g < kCharJobGroups; ++g)
        for (int32_t e = 0; e < groups->count[g]; ++e) {
          const auto* c = static_cast<const JobChr*>(groups->entries[g][e].object);
          ++expected;
          ASSERT_EQ(groups == scene_->updateGroups ? c->updated : c->stepped, expected) << "tick " << tick;
        }
    }
    ASSERT_EQ(expected, 400);
    for (const JobChr* c : objects) {
      EXPECT_EQ(c->updatedOn, objects[0]->updatedOn);
      EXPECT_EQ(c->steppedOn, objects[0]->updatedOn);
    }
  }
  GetGameArea().lockstepPasses = lockstep;
}

TEST_F(CharJobsTest, AParkedObjectHasItsDirtyBitClearedWithoutAnUpdate) {
  JobChr* parked = Add(-30000.0f);
  parked->m_model = new CNode();
  parked->m_model->m_state = 0x3u;
  JobChr* other = Add();
  std::vector<std::vector<CharJobEntry>> lists{{{parked, parked, 0}, {other, other, 0}}};
  RunLists(CharUpdateJob, lists);
  EXPECT_EQ(parked->updated, 0);
  EXPECT_EQ(parked->m_model->m_state, 0x2u);
  EXPECT_EQ(parked->m_frameFlags[kJobUpdateDone], 1);
  EXPECT_GT(other->updated, 0);
  parked->m_model->Release(1);
  delete parked->m_model;
  parked->m_model = nullptr;
}

TEST_F(CharJobsTest, AnObjectWhoseCarrierWasDeactivatedIsNeitherUpdatedNorStepped) {
  JobChr* mount = Add();
  JobChr* rider = Add();
  rider->m_owner = mount;
  mount->m_registered = 0;
  mount->m_frameFlags[kJobUpdateBucket] = 1;
  mount->m_frameFlags[kJobStepBucket] = 1;
  std::vector<std::vector<CharJobEntry>> lists{{{rider, rider, 0}}, {{mount, mount, 0}}};
  RunLists(CharUpdateJob, lists);
  RunLists(CharStepJob, lists);
  EXPECT_EQ(rider->updated, 0);
  EXPECT_EQ(rider->stepped, 0);
  EXPECT_EQ(mount->updated, 0);
}

TEST_F(CharJobsTest, TheImpulseLockIsExclusiveUnder8Workers) {
  JobChr* c = Add();
  constexpr int32_t kRounds = 1500;  // within the pool's 2,048 slots
  std::vector<CharJobEntry> entry{{c, c, 0}};
  CharJobList list{entry.data(), 1, 0};
  // Eight workers apply the impulse while the test thread keeps adding to it under the same
  // lock; a lost update shows as a position short of the total.
  std::atomic<bool> stop{false};
  std::atomic<int32_t> added{0};
  std::thread adder([&] {
    while (!stop.load() && added.load() < 100000) {
      int32_t expected = 0;
      while (!c->m_impulseLock.compare_exchange_weak(expected, 1)) {
        expected = 0;
        std::this_thread::yield();
      }
      c->m_impulse.x += 1.0f;
      added.fetch_add(1);
      c->m_impulseLock.store(0);
    }
  });
  for (int32_t r = 0; r < kRounds; ++r) EXPECT_GE(UserLevelThread::Entry(&scene_->charJobPool, SnapshotJob, &list), 0);
  UserLevelThread::Wait(&scene_->charJobPool, -1);
  stop.store(true);
  adder.join();
  SnapshotJob(&list);
  EXPECT_EQ(c->GetPos()->x, static_cast<float>(added.load()));
  EXPECT_EQ(c->m_impulse.x, 0.0f);
  EXPECT_EQ(c->m_impulseLock.load(), 0);
}

}  // namespace
