// Cues, handles and the public state.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "effect_fixture.h"

TEST(PyrelCue, TheRingHoldsOneLessThanItsCapacity) {
  ScopedManager m(TestSettings(1, 16, 4));
  std::string log = CaptureStdout([&] {
    for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(PyrelQueueGlobalParams(m.get()));
  });
  EXPECT_EQ(log, "");
  log = CaptureStdout([&] { EXPECT_FALSE(PyrelStopGroup(m.get(), 0, 0)); });
  EXPECT_NE(log.find("Add cue capacity over!!"), std::string::npos);
  // A play that finds the ring full answers 0 and gives its instance back.
  PyrelPlayParams p = PlayParams();
  CaptureStdout([&] { EXPECT_EQ(PyrelPlayEffect(m.get(), 0, &p), 0u); });
  EXPECT_EQ(CPyrelMemoryPool::UsedCount(&m->instances), 0u);
  EXPECT_TRUE(PyrelHasGroup0Cue(m.get()));  // the draw-list cues name group 0
  m.Frame();
  EXPECT_FALSE(PyrelHasGroup0Cue(m.get()));
  EXPECT_EQ(m->drawListRequest, 0);
  EXPECT_EQ(m->drawnFrame, m->frameCounter);
  EXPECT_EQ(m->drawParams[1], 4);
  EXPECT_TRUE(PyrelStopGroup(m.get(), 0, 0));
  EXPECT_TRUE(PyrelHasGroup0Cue(m.get()));
}

TEST(PyrelHandle, PacksSlotAndSerial) {
  EXPECT_EQ(PyrelMakeHandle(5, 7), 0x8000000000000000ull | (5ull << 47) | 7ull);
  EXPECT_EQ(PyrelHandleSlot(PyrelMakeHandle(0xFFFF, 0x7FFFFFFFFFFFull + 3)), 0xFFFFu);
  EXPECT_EQ(PyrelMakeHandle(1, 0x800000000000ull) & 0x7FFFFFFFFFFFull, 0u);  // the serial wraps at 47 bits

  ScopedManager m(TestSettings(1, 16, 8));
  m->dataSets[5].serial = 7;
  m->dataSets[5].ready = 1;
  const EffectDataHandle data = PyrelDataHandleOf(m.get(), &m->dataSets[5]);
  EXPECT_EQ(data, 0x0000000701000005ull);
  EXPECT_TRUE(PyrelDataHandleLive(m.get(), data));
  EXPECT_FALSE(PyrelDataHandleLive(m.get(), data + (1ull << 32)));  // another load serial
  EXPECT_FALSE(PyrelDataHandleLive(m.get(), data & ~0xFF000000ull));  // kind 0
  EXPECT_EQ(PyrelDataHandleOf(m.get(), nullptr), 0u);
}

namespace {
std::unique_ptr<StepCounter> CountSteps(ScopedManager& m) {
  auto counter = std::make_unique<StepCounter>();
  counter->Install(m.get());
  return counter;
}
}  // namespace

TEST(PyrelState, APlayReadsTwoThenOneThenZeroAtItsEnd) {
  ScopedManager m(TestSettings(2, 16, 8));
  auto counter = CountSteps(m);
  counter->endAfter = 2;
  int32_t owner = 0;
  PyrelPlayParams p = PlayParams(&owner);
  p.params[0] = 42;
  p.world.m[12] = 3.0f;
  const EffectHandle h = PyrelPlayEffect(m.get(), 0, &p);
  ASSERT_NE(h, 0u);
  EXPECT_NE(h >> 63, 0u);
  EffectState state{};
  EXPECT_EQ(PyrelGetEffectState(m.get(), h, &state), 2);
  EXPECT_EQ(state.handle, h);
  EXPECT_EQ(state.params[0], 42);
  EXPECT_EQ(state.owner, &owner);
  EXPECT_EQ(state.position.x, 0.0f);  // not yet placed
  m.Frame();
  EXPECT_EQ(PyrelGetEffectState(m.get(), h, &state), 1);
  EXPECT_EQ(state.position.x, 3.0f);
  EXPECT_EQ(state.position.w, 1.0f);
  EXPECT_EQ(state.group, 0);
  m.Frame();  // the second step ends and releases it; the workers retire it
  EXPECT_EQ(PyrelGetEffectState(m.get(), h, &state), 0);
  EXPECT_EQ(counter->releases.load(), 1);
  EXPECT_EQ(CPyrelMemoryPool::UsedCount(&m->instances), 0u);
  EXPECT_FALSE(PyrelAnyInstance(m.get()));
}

// With one worker and two units per row every free drains at once, so the next play takes
// the slot the last retired instance left.
TEST(PyrelState, APlayIntoAReusedSlotMakesTheOldHandleStale) {
  ScopedManager m(TestSettings(1, 2, 8));
  PyrelPlayParams p = PlayParams();
  const EffectHandle first = PyrelPlayEffect(m.get(), 0, &p);
  m.Frame();
  ASSERT_TRUE(PyrelStopHandle(m.get(), first, true));
  m.Frame();
  EXPECT_EQ(PyrelGetEffectState(m.get(), first, nullptr), 0);
  const EffectHandle second = PyrelPlayEffect(m.get(), 0, &p);
  ASSERT_EQ(PyrelHandleSlot(second), PyrelHandleSlot(first));
  EXPECT_EQ(PyrelGetEffectState(m.get(), first, nullptr), 0);
  EXPECT_EQ(PyrelGetEffectState(m.get(), second, nullptr), 2);
  m.Frame();
  // A stop by the old handle (ended, slot reused) does nothing to the new instance.
  PyrelStopHandle(m.get(), first, true);
  m.Frame();
  EXPECT_EQ(PyrelGetEffectState(m.get(), second, nullptr), 1);
  // Two plays back to back into the same slot before a frame: the first reads 0 at once.
  PyrelStopHandle(m.get(), second, true);
  m.Frame();
  const EffectHandle third = PyrelPlayEffect(m.get(), 0, &p);
  EXPECT_EQ(PyrelHandleSlot(third), PyrelHandleSlot(second));
  EXPECT_EQ(PyrelGetEffectState(m.get(), second, nullptr), 0);
}

TEST(PyrelState, AHandleWithoutItsTopBitIsRefusedWithoutTheLock) {
  ScopedManager m(TestSettings(1, 16, 8));
  PyrelPlayParams p = PlayParams();
  const EffectHandle h = PyrelPlayEffect(m.get(), 0, &p);
  std::atomic<int32_t> held{0}, done{0};
  std::thread writer([&] {
    std::unique_lock<std::shared_mutex> lock(m->states.lock);
    held = 1;
    while (!done.load()) hal::YieldThread();
  });
  while (!held.load()) hal::YieldThread();
  EXPECT_EQ(PyrelGetEffectState(m.get(), h & ~(1ull << 63), nullptr), 0);
  EXPECT_EQ(PyrelGetEffectState(m.get(), 0, nullptr), 0);
  done = 1;
  writer.join();
  EXPECT_EQ(PyrelGetEffectState(m.get(), h, nullptr), 2);
}

TEST(PyrelCue, StopSelectorZeroForEveryGroupRetiresEverythingThisFrame) {
  ScopedManager m(TestSettings(4, 64, 64));
  auto counter = CountSteps(m);
  std::vector<EffectHandle> handles;
  PyrelPlayParams p = PlayParams();
  for (int32_t i = 0; i < 20; ++i) handles.push_back(PyrelPlayEffect(m.get(), i % 2, &p));
  m.Frame();
  for (EffectHandle h : handles) EXPECT_EQ(PyrelGetEffectState(m.get(), h, nullptr), 1);
  ASSERT_TRUE(PyrelStopGroup(m.get(), -1, 1));
  m.Frame(0);  // a frame of group 0 still carries out a stop of every group
  for (EffectHandle h : handles) EXPECT_EQ(PyrelGetEffectState(m.get(), h, nullptr), 0);
  EXPECT_FALSE(PyrelAnyInstance(m.get()));
  EXPECT_EQ(counter->releases.load(), 20);
  EXPECT_EQ(m->layersInUse, 0);
  EXPECT_EQ(m->releaseResources, 0);
  EXPECT_EQ(CPyrelMemoryPool::UsedCount(&m->instances), 0u);
}

TEST(PyrelCue, StopsByOwnerAndRestartsByGroup) {
  ScopedManager m(TestSettings(2, 64, 64));
  auto counter = CountSteps(m);
  int32_t ownerA = 0, ownerB = 0;
  PyrelPlayParams pa = PlayParams(&ownerA), pb = PlayParams(&ownerB);
  const EffectHandle a = PyrelPlayEffect(m.get(), 0, &pa);
  const EffectHandle b = PyrelPlayEffect(m.get(), 0, &pb);
  m.Frame(0);
  PyrelCue stop{};
  stop.type = kCueStop;
  stop.group = -1;
  stop.stop.selector = 5;
  stop.stop.owner = &ownerA;
  stop.stop.immediate = 1;
  ASSERT_TRUE(PyrelAddCue(m.get(), &stop));
  m.Frame(0);
  EXPECT_EQ(PyrelGetEffectState(m.get(), a, nullptr), 0);
  EXPECT_EQ(PyrelGetEffectState(m.get(), b, nullptr), 1);
  // A restart lets a flush frame advance the instance again.
  EXPECT_EQ(counter->steps[PyrelHandleSlot(b)].load(), 2);
  PyrelCue restart{};
  restart.type = kCueRestart;
  restart.group = 0;
  ASSERT_TRUE(PyrelAddCue(m.get(), &restart));
  m.FlushFrame(0);
  EXPECT_EQ(counter->steps[PyrelHandleSlot(b)].load(), 3);
  m.FlushFrame(0);
  EXPECT_EQ(counter->steps[PyrelHandleSlot(b)].load(), 3);
}

// Any queued cue counts as waiting until an update publishes it, whatever its group; the
// group-0 query sees only group 0.
TEST(PyrelCue, QueuedCuesWaitUntilTheNextUpdate) {
  ScopedManager m(TestSettings(2, 16, 8));
  EXPECT_FALSE(PyrelHasUnpublishedCue(m.get()));
  PyrelPlayParams p = PlayParams();
  ASSERT_NE(PyrelPlayEffect(m.get(), 1, &p), 0u);
  EXPECT_TRUE(PyrelHasUnpublishedCue(m.get()));
  EXPECT_FALSE(PyrelHasGroup0Cue(m.get()));
  m.Frame();
  EXPECT_FALSE(PyrelHasUnpublishedCue(m.get()));
}
