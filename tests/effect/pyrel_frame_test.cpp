// The frame cycle with 1, 4 and 16 workers and a counting step in place of the instance step.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "effect_fixture.h"

class PyrelFrame : public testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    m_ = std::make_unique<ScopedManager>(TestSettings(GetParam(), 2048, 2048));
    ASSERT_EQ((*m_)->workerCount, GetParam());
    counter_->Install(m_->get());
  }
  std::vector<EffectHandle> Play(int32_t n, int32_t group) {
    std::vector<EffectHandle> handles;
    for (int32_t i = 0; i < n; ++i) {
      PyrelPlayParams p = PlayParams();
      handles.push_back(PyrelPlayEffect(m(), group, &p));
      EXPECT_NE(handles.back(), 0u);
    }
    return handles;
  }
  CPyrelManager* m() const { return m_->get(); }
  int32_t Steps(EffectHandle h) const { return counter_->steps[PyrelHandleSlot(h)].load(); }

  std::unique_ptr<ScopedManager> m_;
  std::unique_ptr<StepCounter> counter_ = std::make_unique<StepCounter>();
};

TEST_P(PyrelFrame, EverySelectedInstanceIsSteppedOncePerFrame) {
  const auto group0 = Play(300, 0);
  const auto group1 = Play(100, 1);
  m_->Frame(0);
  for (EffectHandle h : group0) EXPECT_EQ(Steps(h), 1);
  for (EffectHandle h : group1) EXPECT_EQ(Steps(h), 0);
  m_->Frame(-1);
  m_->Frame(1);
  for (EffectHandle h : group0) ASSERT_EQ(Steps(h), 2);
  for (EffectHandle h : group1) ASSERT_EQ(Steps(h), 2);
  EXPECT_EQ(m()->running.instancesInUse, 400u);
  EXPECT_EQ(m()->frameCounter, 4u);
}

// Update hands back only once the leader has built this frame's plays.
TEST_P(PyrelFrame, UpdateReturnsAfterTheCuesRan) {
  counter_->hold = 1;  // keep the frame running behind Update
  Play(50, 0);
  EXPECT_EQ(PyrelUpdate(m(), 0, 1.0f, nullptr, nullptr, 1, 1), 1);
  EXPECT_EQ(counter_->builds.load(), 50);
  counter_->hold = 0;
  PyrelSync(m());
}

TEST_P(PyrelFrame, ASecondUpdateWithoutSyncWaitsForTheFirstFrame) {
  const auto handles = Play(20, 0);
  counter_->hold = 1;
  PyrelUpdate(m(), 0, 1.0f, nullptr, nullptr, 1, 1);
  std::atomic<int32_t> returned{0};
  std::thread second([&] {
    PyrelUpdate(m(), 0, 1.0f, nullptr, nullptr, 1, 1);
    returned = 1;
  });
  hal::SleepMs(50);
  EXPECT_EQ(returned.load(), 0);
  counter_->hold = 0;
  second.join();
  PyrelSync(m());
  for (EffectHandle h : handles) EXPECT_EQ(Steps(h), 2);
}

// A flush frame advances only what this frame has not advanced yet: the newly built plays.
TEST_P(PyrelFrame, AFlushUpdateDoesNotAdvanceAnInstanceTwice) {
  const auto old = Play(40, 0);
  m_->Frame(0);
  const auto fresh = Play(40, 0);
  m_->FlushFrame(0);
  m_->FlushFrame(0);
  for (EffectHandle h : old) EXPECT_EQ(Steps(h), 1);
  for (EffectHandle h : fresh) EXPECT_EQ(Steps(h), 1);
  m_->Frame(0);
  for (EffectHandle h : old) EXPECT_EQ(Steps(h), 2);
  for (EffectHandle h : fresh) EXPECT_EQ(Steps(h), 2);
}

// 1,000 instances: the pass count stops at 16 per worker and the workers take batches of 16
// consecutive list positions.
TEST_P(PyrelFrame, AThousandInstancesGoInBatchesOfSixteen) {
  const auto handles = Play(1000, 0);
  m_->Frame(0);
  EXPECT_EQ(m()->passCount, static_cast<int32_t>(std::min(1000u, 16u * GetParam())));
  std::vector<int32_t> workerAt(1000, -1);
  for (EffectHandle h : handles) {
    const uint32_t slot = PyrelHandleSlot(h);
    ASSERT_EQ(counter_->steps[slot].load(), 1);
    int32_t id;
    auto* inst = reinterpret_cast<EffectInstance*>(m()->instances.block + slot * m()->instances.unitStride);
    std::memcpy(&id, inst->params + 100, sizeof id);
    workerAt[static_cast<size_t>(999 - id)] = counter_->worker[slot].load();  // newest first in the list
  }
  for (size_t i = 0; i < workerAt.size(); ++i) EXPECT_EQ(workerAt[i], workerAt[i - i % 16]) << i;
}

INSTANTIATE_TEST_SUITE_P(Workers, PyrelFrame, testing::Values(1u, 4u, 16u));
