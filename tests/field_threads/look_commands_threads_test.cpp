// Character scripts run on job workers: look commands from several threads at once share the
// look-point ring without losing a step of its index or racing on its points.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "field/look_fixture.h"
#include "support/text_cat.h"

namespace look_fixture {
namespace {

// Character scripts run on job workers: every worker runs look commands on its own character
// while the others take ring points at the same time.
TEST_F(LookCommandTest, LookCommandsFromParallelJobsShareTheRingSafely) {
  constexpr int32_t kWorkers = 4;
  constexpr int32_t kRounds = 300;
  std::vector<ScriptWalker*> walkers;
  for (int32_t i = 0; i < kWorkers; ++i) {
    const std::string name = Cat("J", i);
    walkers.push_back(Modelled(name.c_str(), static_cast<float>(i), 0, 0));
    walkers.back()->m_eyeNode = walkers.back()->m_model;
  }
  std::vector<std::thread> jobs;
  for (int32_t i = 0; i < kWorkers; ++i) {
    jobs.emplace_back([this, i] {
      const std::string self = Cat("J", i);
      const std::string other = Cat("J", (i + 1) % kWorkers);
      for (int32_t r = 0; r < kRounds; ++r) {
        Run(kLook, {self.c_str(), r % 90, 10});
        Run(kLookEx, {self.c_str(), -(r % 90), 0, 0.5});
        Run(kLookTo, {self.c_str(), 1.0, 2.0, static_cast<double>(r)});
        Run(kLookToEx, {self.c_str(), 1.0, 2.0, 3.0, 0.5});
        Run(kLookVec, {self.c_str(), 1.0, -1.0, 0.0});
        Run(kLookChr, {self.c_str(), other.c_str()});
        Run(kLookRoll, {self.c_str(), 5.0});
        Run(kLookRotateLimit, {self.c_str(), -999999.0, 30.0, -999999.0, -999999.0});
        Run(kLookSpd, {self.c_str(), -1.0, 0.3, 0.4});
        Run(kLookEyeRate, {self.c_str(), 0.5, 0.5});
        Run(kLookReset, {self.c_str()});
      }
      Run(kLookTo, {self.c_str(), 0.0, 0.0, 0.0});
    });
  }
  for (std::thread& t : jobs) t.join();
  const int32_t index = Ring().index.load();
  EXPECT_GE(index, 0);
  EXPECT_LT(index, kLookTargetRingSize);
  // No step of the index is lost: five points taken per round and worker, one more each at the end.
  EXPECT_EQ(index, (kWorkers * (kRounds * 5 + 1)) % kLookTargetRingSize);
  for (ScriptWalker* w : walkers) {
    EXPECT_TRUE(InRing(w->m_lookTarget));
    EXPECT_FLOAT_EQ(w->m_lookYawMax, 30.0f * kRad);
    EXPECT_FLOAT_EQ(w->m_lookRateYaw, 0.2f);
  }
}

}  // namespace
}  // namespace look_fixture
