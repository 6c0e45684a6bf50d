#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "effect_fixture.h"
#include "libmisc/heap.h"
#include "support/shader_container.h"
#include "support/temp_dir.h"
#include "support/threads_named.h"

namespace {

// Effect workers alive, once the count settles on the expected one.
int32_t WorkerThreads(int32_t expected = 0) { return threadsnamed::Settled("PyrelThread_", expected); }

}  // namespace

TEST(PyrelManager, InitClampsTheSettings) {
  const struct {
    uint32_t workers, instances;
    int32_t cues;
    uint32_t lists;
    uint32_t expectWorkers, expectInstances, expectCueCapacity, expectLists;
  } cases[] = {
      {0, 64, 1, 0, 1, 64, 2, 4},
      {17, 8, 16, 5, 16, 16, 16, 8},  // instance capacity raised to the worker count
      {2, 70000, 8, 32, 2, 65535, 8, 32},
  };
  for (const auto& c : cases) {
    PyrelSettings s = TestSettings(c.workers, c.instances, c.cues);
    s.listCapacity = c.lists;
    s.lightProgramKind = 9;
    s.generalProgramKind = -3;
    s.priority[0] = 5;
    s.dataSetCapacity = 0;
    ScopedManager m(s);
    SCOPED_TRACE(c.workers);
    EXPECT_EQ(m->workerCount, c.expectWorkers);
    EXPECT_EQ(m->instanceCapacity, c.expectInstances);
    EXPECT_EQ(m->ring.capacity, c.expectCueCapacity);
    EXPECT_EQ(m->listCapacity, c.expectLists);
    EXPECT_EQ(m->states.capacity, (c.expectInstances + 7) & ~7u);
    EXPECT_EQ(m->dataSetCapacity, 1u);
    EXPECT_EQ(m->shaders[0].kind, 4);
    EXPECT_EQ(m->shaders[1].kind, 0);
    EXPECT_EQ(m->workers[0].priority, 2);
    EXPECT_EQ(m->instances.groupCount, 2u);
    EXPECT_EQ(m->frameCounter, 1u);
    EXPECT_EQ(m->drawParams[0], 0);
    EXPECT_EQ(m->drawParams[3], -1);
    for (uint32_t w = 0; w < c.expectWorkers; ++w) {
      EXPECT_NE(m->workers[w].thread, 0u);
      EXPECT_EQ(m->workers[w].leader, w == 0 ? 1 : 0);
      EXPECT_EQ(std::string(m->workers[w].name), "PyrelThread_" + std::to_string(w));
    }
  }
}

TEST(PyrelManager, ProcessorMaskCoversEveryCountUpTo32AndBeyond) {
  EXPECT_EQ(PyrelProcessorMask(1), 0x1u);
  EXPECT_EQ(PyrelProcessorMask(8), 0xFFu);
  EXPECT_EQ(PyrelProcessorMask(31), 0x7FFFFFFFu);
  EXPECT_EQ(PyrelProcessorMask(32), 0xFFFFFFFFu);  // the shift would be undefined here
  EXPECT_EQ(PyrelProcessorMask(64), 0xFFFFFFFFu);
}

// Missing shaders leave the programs unloaded, Init false, and everything else running.
TEST(PyrelManager, MissingShadersAreLoggedAndTheSystemStillRuns) {
  TempDir dir;
  const std::string lightVs = dir.Write("light_vv.shd", MakeShaderContainer({}));
  const std::string lightPs = dir.Write("light_p.shd", MakeShaderContainer({}));
  PyrelSettings s = TestSettings(2);
  s.lightVertexShader = lightVs.c_str();
  s.lightPixelShader = lightPs.c_str();
  s.generalVertexShader = "/nonexistent/general_vv.shd";
  s.generalPixelShader = "/nonexistent/general_p.shd";
  ScopedManager m(s);
  EXPECT_FALSE(m.result());
  EXPECT_EQ(m->shaders[0].loaded, 1);
  EXPECT_EQ(m->shaders[1].loaded, 0);
  EXPECT_NE(m.log().find("Pyrel load shader failed[1]: vs(\"/nonexistent/general_vv.shd\"), ps(\"/nonexistent/general_p.shd\")"),
            std::string::npos)
      << m.log();
  EXPECT_EQ(m.log().find("failed[0]"), std::string::npos);
  EXPECT_EQ(m->workerCount, 2u);
  PyrelPlayParams p = PlayParams();
  const EffectHandle h = PyrelPlayEffect(m.get(), 0, &p);
  m.Frame();
  EXPECT_EQ(PyrelGetEffectState(m.get(), h, nullptr), 1);
}

// Ten starts and stops for each worker count: every thread is joined, nothing leaks (the
// sanitizer build checks the latter).
TEST(PyrelManager, StartAndStopTenTimesJoinsEveryWorker) {
  ASSERT_EQ(WorkerThreads(), 0);
  for (uint32_t workers : {1u, 4u, 16u})
    for (int32_t round = 0; round < 10; ++round) {
      auto m = std::make_unique<CPyrelManager>();
      PyrelSettings s = TestSettings(workers);
      CaptureStdout([&] { PyrelInit(m.get(), &s); });
      EXPECT_EQ(m->workerCount, workers);
      EXPECT_EQ(WorkerThreads(static_cast<int32_t>(workers)), static_cast<int32_t>(workers));
      PyrelPlayParams p = PlayParams();
      PyrelPlayEffect(m.get(), 0, &p);
      PyrelUpdate(m.get(), -1, 1.0f, nullptr, nullptr, 1, 1);
      PyrelSync(m.get());
      PyrelShutdown(m.get());
      for (const PyrelWorker& w : m->workers) EXPECT_EQ(w.thread, 0u);
      EXPECT_EQ(WorkerThreads(), 0);
      EXPECT_EQ(m->workerCount, 0u);
      // After shutdown every entry point is harmless.
      EXPECT_EQ(PyrelPlayEffect(m.get(), 0, &p), 0u);
      EXPECT_EQ(PyrelUpdate(m.get(), 0, 1.0f, nullptr, nullptr, 1, 1), 0);
      PyrelSync(m.get());
    }
}

namespace {
struct FailingAllocator {
  int32_t calls = 0;
  int32_t failAt = -1;
  static void* Alloc(size_t size, void* user) {
    auto* self = static_cast<FailingAllocator*>(user);
    return self->calls++ == self->failAt ? nullptr : MemAlloc(size);
  }
};
}  // namespace

// Each allocation of Init fails in turn; every entry point must then work with what exists.
TEST(PyrelManager, InitWithEachAllocationFailingLeavesEveryEntryPointSafe) {
  FailingAllocator counter;
  GetEffectArea().allocHook = FailingAllocator::Alloc;
  GetEffectArea().allocUser = &counter;
  {
    auto m = std::make_unique<CPyrelManager>();
    PyrelSettings s = TestSettings(2, 16, 8);
    CaptureStdout([&] { PyrelInit(m.get(), &s); });
    PyrelShutdown(m.get());
  }
  const int32_t allocations = counter.calls;
  ASSERT_GE(allocations, 10);
  for (int32_t failAt = 0; failAt < allocations; ++failAt) {
    SCOPED_TRACE(failAt);
    counter.calls = 0;
    counter.failAt = failAt;
    auto m = std::make_unique<CPyrelManager>();
    PyrelSettings s = TestSettings(2, 16, 8);
    bool ok = true;
    CaptureStdout([&] { ok = PyrelInit(m.get(), &s); });
    EXPECT_FALSE(ok);
    PyrelPlayParams p = PlayParams();
    EffectHandle h = 0;
    CaptureStdout([&] {
      h = PyrelPlayEffect(m.get(), 0, &p);
      PyrelStopGroup(m.get(), -1, 1);
      PyrelQueueGlobalParams(m.get());
      PyrelHasGroup0Cue(m.get());
      PyrelUpdate(m.get(), -1, 1.0f, nullptr, nullptr, 1, 1);
      PyrelSync(m.get());
      PyrelUpdate(m.get(), 0, 0.0f, nullptr, nullptr, 0, 0);
      PyrelSync(m.get());
    });
    EffectState state;
    const int32_t read = PyrelGetEffectState(m.get(), h, &state);
    if (!m->instances.block || !m->ring.buffer) {
      EXPECT_EQ(h, 0u);
    }
    if (!m->states.copies[0]) {
      EXPECT_EQ(read, 0);
    }
    if (!m->ring.buffer || !m->instances.block || !m->layers || !m->states.copies[0]) {
      EXPECT_FALSE(PyrelFrameReady(m.get()));
      EXPECT_EQ(PyrelUpdate(m.get(), 0, 1.0f, nullptr, nullptr, 1, 1), 0);  // at once
    }
    PyrelShutdown(m.get());
  }
  GetEffectArea().allocHook = nullptr;
  GetEffectArea().allocUser = nullptr;
}
