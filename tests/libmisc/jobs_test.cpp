#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "hal/thread.h"
#include "libmisc/heap.h"
#include "libmisc/jobs.h"
#include "support/capture.h"

namespace {

void WaitFinished(CLib2Job* job) {
  while (job->state.load() != kJobDone && job->state.load() != kJobFailed) hal::YieldThread();
}

struct Gate {
  std::atomic<bool> entered{false};
  std::atomic<bool> open{false};
};

bool GateJob(void* data, std::atomic<int32_t>*) {
  auto* gate = static_cast<Gate*>(data);
  gate->entered = true;
  while (!gate->open) hal::YieldThread();
  return true;
}

bool CountJob(void* data, std::atomic<int32_t>*) {
  static_cast<std::atomic<int>*>(data)->fetch_add(1);
  return true;
}

}  // namespace

TEST(Random, KnownFirstValuesAndThePeriodicMix) {
  RandomIntReset();
  EXPECT_EQ(RandomInt(), 350348682);
  EXPECT_EQ(RandomInt(), 2121967250);
  EXPECT_EQ(RandomInt(), 269274178);
  for (int i = 4; i < 4096; ++i) RandomInt();
  // Call 4095 leaves a state of which we see the low 31 bits; call 4096 must be the mixed step
  // of one of the two possible states, and not the plain step of either.
  RandomIntReset();
  int32_t before = 0;
  for (int i = 1; i < 4096; ++i) before = RandomInt();
  int32_t mixed = RandomInt();
  auto step = [](uint32_t s) {
    uint32_t t = (s * 32u + 123456789u) ^ ((s >> 8) + 643287873u) ^ ((s & 0xFFFFFFC0u) << 2) ^ ((s >> 2) & 0x00FFFFFFu);
    return (t >> 3) ^ (t << 4);
  };
  bool matchedMixed = false;
  for (uint32_t top : {0u, 0x80000000u}) {
    uint32_t plain = step(static_cast<uint32_t>(before) | top);
    EXPECT_NE(static_cast<int32_t>(plain & 0x7FFFFFFF), mixed);
    uint32_t m = plain + ((plain << 5) ^ (plain >> 3));
    matchedMixed |= static_cast<int32_t>(m & 0x7FFFFFFF) == mixed;
  }
  EXPECT_TRUE(matchedMixed);
}

TEST(Affinity, MaskIsCutToTheProcessorsPresent) {
  EXPECT_EQ(EffectiveAffinity(0xF0, 2), 1u);  // nothing left: processor 0
  EXPECT_EQ(EffectiveAffinity(0xF0, 8), 0xF0u);
  EXPECT_EQ(EffectiveAffinity(0xFF, 6), 0x3Fu);
  EXPECT_EQ(EffectiveAffinity(0xFFFFFFFF, 32), 0xFFFFFFFFu);
  EXPECT_EQ(EffectiveAffinity(0x80000000u, 64), 0x80000000u);
  EXPECT_GE(GetProcessorCount(), 1);
}

TEST(CLib2JobMgr, RunsJobsAndReportsResults) {
  CLib2JobMgr mgr{};
  CLib2JobMgr::Init(&mgr, 4, 0xF0);
  EXPECT_STREQ(mgr.name, "JobCtSema");
  std::atomic<int> count{0};
  std::vector<CLib2Job*> jobs;
  for (int i = 0; i < 300; ++i) jobs.push_back(CLib2JobMgr::Add(&mgr, CountJob, &count, true));
  CLib2Job* failing = CLib2JobMgr::Add(&mgr, [](void*, std::atomic<int32_t>*) { return false; }, nullptr, true);
  for (CLib2Job* job : jobs) {
    ASSERT_NE(job, nullptr);
    WaitFinished(job);
    EXPECT_EQ(job->state.load(), kJobDone);
    MemFree(job);
  }
  WaitFinished(failing);
  EXPECT_EQ(failing->state.load(), kJobFailed);
  MemFree(failing);
  EXPECT_EQ(count.load(), 300);
  CLib2JobMgr::Shutdown(&mgr);
  EXPECT_EQ(mgr.workerCount, 0);
  EXPECT_EQ(mgr.ring, nullptr);
}

TEST(CLib2JobMgr, FullRingRefusesWithoutWait) {
  CLib2JobMgr mgr{};
  CLib2JobMgr::Init(&mgr, 0, 0xFF);  // no workers: nothing leaves the ring
  std::atomic<int> count{0};
  std::vector<CLib2Job*> jobs;
  for (int i = 0; i < 127; ++i) {
    jobs.push_back(CLib2JobMgr::Add(&mgr, CountJob, &count, false));
    ASSERT_NE(jobs.back(), nullptr) << i;
  }
  EXPECT_EQ(CLib2JobMgr::Add(&mgr, CountJob, &count, false), nullptr);
  CLib2JobMgr::Shutdown(&mgr);
  // Shutdown cancels what was still queued.
  for (CLib2Job* job : jobs) {
    EXPECT_EQ(job->state.load(), kJobFailed);
    EXPECT_EQ(job->cancel.load(), 1);
    MemFree(job);
  }
  EXPECT_EQ(count.load(), 0);
}

TEST(CLib2JobMgr, CancelDropsAQueuedJobAndFlagsARunningOne) {
  CLib2JobMgr mgr{};
  CLib2JobMgr::Init(&mgr, 1, 0xFF);
  Gate gate;
  CLib2Job* blocker = CLib2JobMgr::Add(&mgr, GateJob, &gate, true);
  while (!gate.entered) hal::YieldThread();
  std::atomic<int> count{0};
  CLib2Job* queued = CLib2JobMgr::Add(&mgr, CountJob, &count, true);
  EXPECT_EQ(CLib2JobMgr::Cancel(&mgr, queued), 0);
  EXPECT_EQ(queued->state.load(), kJobFailed);
  EXPECT_EQ(CLib2JobMgr::Cancel(&mgr, nullptr), 0);

  // A running job sees its cancel flag.
  CLib2JobMgr::Cancel(&mgr, blocker);
  EXPECT_EQ(blocker->cancel.load(), 1);
  EXPECT_EQ(blocker->state.load(), kJobRunning);
  gate.open = true;
  WaitFinished(blocker);
  EXPECT_EQ(blocker->state.load(), kJobDone);

  // The worker passes over the hole the cancelled job left and serves the next one.
  CLib2Job* after = CLib2JobMgr::Add(&mgr, CountJob, &count, true);
  WaitFinished(after);
  EXPECT_EQ(count.load(), 1);
  for (CLib2Job* job : {blocker, queued, after}) MemFree(job);
  CLib2JobMgr::Shutdown(&mgr);
}

TEST(CLib2JobMgr, ShutdownWithBusyWorkersDoesNotHang) {
  CLib2JobMgr mgr{};
  CLib2JobMgr::Init(&mgr, 2, 0xFF);
  std::atomic<int> count{0};
  std::vector<CLib2Job*> jobs;
  for (int i = 0; i < 100; ++i) jobs.push_back(CLib2JobMgr::Add(&mgr, CountJob, &count, true));
  CLib2JobMgr::Shutdown(&mgr);
  for (CLib2Job* job : jobs) {
    int32_t s = job->state.load();
    EXPECT_TRUE(s == kJobDone || s == kJobFailed);
    MemFree(job);
  }
}

// Each job runs exactly once whatever the number of workers, and a shutdown with jobs still
// queued behind a busy worker cancels those and runs none of them twice.
TEST(CLib2JobMgr, EveryJobRunsOnceAndAShutdownCancelsTheQueue) {
  for (int32_t workers : {1, 3, 8}) {
    CLib2JobMgr mgr{};
    CLib2JobMgr::Init(&mgr, workers, 0xFFFFFFFFu);
    EXPECT_EQ(mgr.workerCount, workers);
    constexpr int kJobs = 400;
    std::vector<std::atomic<int>> runs(kJobs);
    std::vector<CLib2Job*> jobs;
    for (int i = 0; i < kJobs; ++i) jobs.push_back(CLib2JobMgr::Add(&mgr, CountJob, &runs[i], true));
    for (int i = 0; i < kJobs; ++i) {
      ASSERT_NE(jobs[i], nullptr);
      WaitFinished(jobs[i]);
      EXPECT_EQ(runs[i].load(), 1) << workers << " workers, job " << i;
      MemFree(jobs[i]);
    }

    std::vector<Gate> gates(static_cast<size_t>(workers));
    std::vector<CLib2Job*> blockers;
    for (Gate& gate : gates) blockers.push_back(CLib2JobMgr::Add(&mgr, GateJob, &gate, true));
    for (Gate& gate : gates)
      while (!gate.entered) hal::YieldThread();
    std::vector<std::atomic<int>> late(20);
    std::vector<CLib2Job*> queued;
    for (auto& count : late) queued.push_back(CLib2JobMgr::Add(&mgr, CountJob, &count, true));
    std::thread opener([&] {
      // Opens the gates only once the shutdown has cancelled the queue: with every worker held,
      // nothing else can take a queued job.
      for (CLib2Job* job : queued)
        while (job->state.load() == kJobQueued) hal::YieldThread();
      for (Gate& gate : gates) gate.open = true;
    });
    CLib2JobMgr::Shutdown(&mgr);
    opener.join();
    EXPECT_EQ(mgr.workerCount, 0);
    for (size_t i = 0; i < queued.size(); ++i) {
      EXPECT_EQ(queued[i]->state.load(), kJobFailed) << i;
      EXPECT_EQ(late[i].load(), 0) << i;
      MemFree(queued[i]);
    }
    for (CLib2Job* job : blockers) {
      EXPECT_EQ(job->state.load(), kJobDone);
      MemFree(job);
    }
  }
}

TEST(JobGroupPoll, FinishesMarkedJobsAndCancelsPendingOnes) {
  CLib2JobMgr mgr{};
  CLib2JobMgr::Init(&mgr, 1, 0xFF);
  Gate gate;
  std::atomic<int> count{0};
  CLib2Job* done = CLib2JobMgr::Add(&mgr, CountJob, &count, true);
  WaitFinished(done);
  CLib2Job* running = CLib2JobMgr::Add(&mgr, GateJob, &gate, true);
  while (!gate.entered) hal::YieldThread();

  int completions = 0;
  JobGroupEntry entries[3] = {};
  auto onDone = [](void* data, CLib2Job*, JobGroupEntry*) { ++*static_cast<int*>(data); };
  entries[0] = {1, 1, done, onDone, &completions};
  entries[1] = {1, 1, running, onDone, &completions};
  entries[2] = {1, 0, nullptr, onDone, &completions};  // not marked: left alone
  JobGroup group{entries, 3, &mgr};
  JobGroupPoll(&group);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(entries[0].active, 0);
  EXPECT_EQ(entries[1].active, 1);
  EXPECT_EQ(running->cancel.load(), 1);
  gate.open = true;
  WaitFinished(running);
  JobGroupPoll(&group);
  EXPECT_EQ(completions, 2);
  EXPECT_EQ(entries[1].active, 0);
  EXPECT_EQ(entries[2].active, 1);
  CLib2JobMgr::Shutdown(&mgr);
}

TEST(UserLevelThread, RunsOldestFirstAndFreesSlotsOnWait) {
  UserLevelThread pool{};
  UserLevelThread::Init(&pool, 8, 1, 5);
  EXPECT_EQ(pool.priority, 2);
  auto gateFn = [](void* d) -> int32_t { return GateJob(d, nullptr) ? 7 : 0; };
  static std::vector<int> order;
  order.clear();
  auto record = [](void* d) -> int32_t {
    order.push_back(static_cast<int>(reinterpret_cast<intptr_t>(d)));
    return 0;
  };
  Gate first, second;
  EXPECT_EQ(UserLevelThread::Entry(&pool, gateFn, &first), 0);
  while (!first.entered) hal::YieldThread();
  EXPECT_EQ(UserLevelThread::Entry(&pool, gateFn, &second), 1);
  EXPECT_EQ(UserLevelThread::Entry(&pool, record, reinterpret_cast<void*>(1)), 2);
  first.open = true;
  while (!second.entered) hal::YieldThread();
  EXPECT_EQ(UserLevelThread::Wait(&pool, 0), 0);
  EXPECT_EQ(pool.slots[0].operation, nullptr);
  // The freed lower slot takes a later job: the worker still runs the older one first.
  EXPECT_EQ(UserLevelThread::Entry(&pool, record, reinterpret_cast<void*>(2)), 0);
  second.open = true;
  EXPECT_EQ(UserLevelThread::Wait(&pool, -1), 0);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pool.slots[i].operation, nullptr);
  EXPECT_EQ(UserLevelThread::Wait(&pool, 8), -1);
  EXPECT_EQ(UserLevelThread::Wait(&pool, -2), -1);
  EXPECT_EQ(UserLevelThread::Shutdown(&pool), 0);
}

TEST(UserLevelThread, FullPoolRefusesTheEntry) {
  UserLevelThread pool{};
  UserLevelThread::Init(&pool, 64, 2, 0);
  Gate gate;
  auto gateFn = [](void* d) -> int32_t { return GateJob(d, nullptr) ? 1 : 0; };
  for (int i = 0; i < 64; ++i) ASSERT_EQ(UserLevelThread::Entry(&pool, gateFn, &gate), i);
  int32_t refused = 0;
  std::string out = CaptureStdout([&] { refused = UserLevelThread::Entry(&pool, gateFn, &gate); });
  EXPECT_EQ(refused, -1);
  EXPECT_EQ(out, "!Err! UserLevelThread Entry num Over\n\n");
  gate.open = true;
  UserLevelThread::Wait(&pool, -1);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(pool.slots[i].state.load(), 0);
  UserLevelThread::Shutdown(&pool);
}

// Eight jobs that each hold their worker until all eight are held name every worker's thread,
// whether or not its start had ended when the jobs were entered.
TEST(UserLevelThread, ShutdownStopsIdleWorkers) {
  struct Held {
    std::atomic<int32_t> arrived{0};
    std::atomic<uint32_t> ids[8];
  };
  for (int round = 0; round < 5; ++round) {
    UserLevelThread pool{};
    UserLevelThread::Init(&pool, 8, 8, 0);
    Held held;
    auto hold = [](void* d) -> int32_t {
      auto* h = static_cast<Held*>(d);
      h->ids[h->arrived.fetch_add(1)].store(hal::CurrentThreadId());
      while (h->arrived.load() < 8) hal::YieldThread();
      return 0;
    };
    for (int i = 0; i < 8; ++i) ASSERT_GE(UserLevelThread::Entry(&pool, hold, &held), 0);
    UserLevelThread::Wait(&pool, -1);
    if (round % 2) hal::SleepMs(2);  // the workers asleep again, not spinning
    UserLevelThread::Shutdown(&pool);
    for (auto& id : held.ids) EXPECT_FALSE(hal::ThreadIsAlive(id.load()));
  }
}

// Bursts of short jobs, as a tick deals them: every job runs exactly once, each wait frees what
// it waited for, and the workers go from spinning to sleeping and back between bursts.
TEST(UserLevelThread, BurstsOfShortJobsEachRunOnce) {
  UserLevelThread pool{};
  UserLevelThread::Init(&pool, 2048, 8, 0);
  constexpr int kJobs = 40;
  std::vector<std::atomic<int>> runs(kJobs);
  auto bump = [](void* d) -> int32_t {
    static_cast<std::atomic<int>*>(d)->fetch_add(1);
    return 0;
  };
  for (int burst = 0; burst < 60; ++burst) {
    for (int i = 0; i < kJobs; ++i) ASSERT_EQ(UserLevelThread::Entry(&pool, bump, &runs[i]), i);
    EXPECT_EQ(UserLevelThread::Wait(&pool, -1), 0);
    for (int i = 0; i < kJobs; ++i) ASSERT_EQ(runs[i].load(), burst + 1) << "job " << i;
    for (int i = 0; i < kJobs; ++i) ASSERT_EQ(pool.slots[i].state.load(), 0);
    // Now and then the workers have time to fall asleep before the next burst.
    if (burst % 10 == 9) hal::SleepMs(5);
  }
  UserLevelThread::Shutdown(&pool);
}

// A pool that never started (or was shut down) has nothing to wait for.
TEST(UserLevelThread, WaitOnAPoolWithoutWorkersReturnsAtOnce) {
  UserLevelThread pool{};
  EXPECT_EQ(UserLevelThread::Wait(&pool, -1), 0);
  EXPECT_EQ(UserLevelThread::Wait(&pool, 0), -1);
  UserLevelThread::Init(&pool, 4, 1, 0);
  UserLevelThread::Shutdown(&pool);
  EXPECT_EQ(UserLevelThread::Wait(&pool, -1), 0);
}
