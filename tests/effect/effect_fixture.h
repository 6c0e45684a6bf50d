// A manager on its own settings (no texture manager, no shaders: Init answers false but the
// workers, pools, ring and state table all run), and hooks that count what the workers do.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "effect/effect_area.h"
#include "effect/pyrel_manager.h"
#include "support/capture.h"
#include "support/test_effect_set.h"

inline PyrelSettings TestSettings(uint32_t workers, uint32_t instances = 256, int32_t cues = 256) {
  PyrelSettings s{};
  s.workerCount = workers;
  s.instanceCapacity = instances;
  s.dataSetCapacity = 8;
  s.trailCapacity = 64;
  s.drawPacketCapacity = 64;
  s.cueCapacity = cues;
  s.listCapacity = 8;
  s.stackSize = 256 * 1024;
  for (uint32_t& a : s.affinity) a = 0x3F;
  return s;
}

// Starts a manager, with the test data set, and shuts it down at the end of the scope.
class ScopedManager {
 public:
  explicit ScopedManager(PyrelSettings settings) : manager_(std::make_unique<CPyrelManager>()) {
    settings_ = settings;
    log_ = CaptureStdout([&] { result_ = PyrelInit(manager_.get(), &settings_); });
    AddTestDataSet(manager_.get());
  }
  ~ScopedManager() { PyrelShutdown(manager_.get()); }
  ScopedManager(const ScopedManager&) = delete;
  ScopedManager& operator=(const ScopedManager&) = delete;

  CPyrelManager* get() const { return manager_.get(); }
  CPyrelManager* operator->() const { return manager_.get(); }
  bool result() const { return result_; }
  const std::string& log() const { return log_; }
  const PyrelSettings& settings() const { return settings_; }

  // One normal frame for a group (or -1) and its end.
  void Frame(int32_t mode = -1, float time = 1.0f) {
    PyrelUpdate(get(), mode, time, nullptr, nullptr, 1, 1);
    PyrelSync(get());
  }
  void FlushFrame(int32_t mode = -1) {
    PyrelUpdate(get(), mode, 0.0f, nullptr, nullptr, 0, 0);
    PyrelSync(get());
  }

 private:
  std::unique_ptr<CPyrelManager> manager_;
  PyrelSettings settings_{};
  bool result_ = false;
  std::string log_;
};

inline PyrelPlayParams PlayParams(void* owner = nullptr) {
  PyrelPlayParams p{};
  p.dataHandle = kTestDataHandle;
  p.timeScale = 1.0f;
  p.world = IdentityMatrix;
  p.owner = owner;
  return p;
}

// Counts per pool slot how often the workers stepped an instance, and which worker did.
struct StepCounter {
  static constexpr int32_t kSlots = 4096;
  std::atomic<int32_t> steps[kSlots] = {};
  std::atomic<int32_t> worker[kSlots] = {};
  std::atomic<int32_t> builds{0};
  std::atomic<int32_t> endAfter{0};  // > 0: an instance ends at that many steps
  std::atomic<int32_t> hold{0};      // != 0: steps wait until it is cleared
  std::atomic<int32_t> releases{0};

  void Install(CPyrelManager* m) {
    m->stages.user = this;
    m->stages.build = [](CPyrelManager*, const PyrelCue*, EffectInstance* inst, void* user) {
      auto* self = static_cast<StepCounter*>(user);
      const int32_t id = self->builds.fetch_add(1);
      std::memcpy(inst->params + 100, &id, sizeof id);
      return true;
    };
    m->stages.step = [](CPyrelManager* m, EffectInstance* inst, uint32_t worker, void* user) {
      auto* self = static_cast<StepCounter*>(user);
      while (self->hold.load()) hal::YieldThread();
      const int32_t slot = CPyrelMemoryPool::IndexOf(&m->instances, inst);
      const int32_t n = self->steps[slot].fetch_add(1) + 1;
      self->worker[slot].store(static_cast<int32_t>(worker));
      const int32_t end = self->endAfter.load();
      if (end > 0 && n >= end) inst->ended = inst->released = 1;
    };
    m->stages.release = [](CPyrelManager*, EffectInstance*, uint32_t, void* user) {
      static_cast<StepCounter*>(user)->releases.fetch_add(1);
    };
  }
};
