#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "support/movement_world.h"

namespace char_move_thread_test {
namespace {

using moveworld::P;

// 200 monsters walking over slopes and into blocks, stepped on 8 threads at once over one
// shared map: every character must end where stepping them one after another put it, and the
// run must be free of data races.
TEST(CharMoveThreads, TwoHundredCharactersOnEightWorkers) {
  moveworld::MoveWorld world;
  world.AddMapMesh("CA_ground", collfix::Terrain(20, 20));
  for (int k = 0; k < 8; ++k) {
    const float x = 2.0f + 4.5f * static_cast<float>(k % 4), y = 3.0f + 8.0f * static_cast<float>(k / 4);
    world.AddMapMesh("CT_block", mapworld::Box(P(x, y, -1.0f), P(x + 1.5f, y + 1.0f, 1.5f)));
  }
  constexpr int kChars = 200, kTicks = 30;
  auto make = [] {
    std::vector<std::unique_ptr<CCharMgr>> chars;
    for (int i = 0; i < kChars; ++i) {
      auto c = std::make_unique<CCharMgr>();
      moveworld::Prepare(c.get(), 4, P(1.0f + 0.09f * static_cast<float>(i), 1.0f + 0.9f * static_cast<float>(i % 20), 1.0f),
                         false);
      c->m_yaw = 0.37f * static_cast<float>(i);
      c->m_frameFactor = 1.0f;
      chars.push_back(std::move(c));
    }
    return chars;
  };
  auto step = [](CCharMgr* c) {
    for (int t = 0; t < kTicks; ++t) {
      c->SetMoveVec(-std::sin(c->m_yaw + 0.05f * static_cast<float>(t)), -std::cos(c->m_yaw), 0.0f);
      UpdateGroundState(c, false);
      c->HorizontalStep(1, 0);
      c->VerticalMove();
    }
  };
  auto alone = make();
  for (auto& c : alone) step(c.get());
  auto shared = make();
  auto run = [&] {
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w)
      workers.emplace_back([&, w] {
        for (int i = w; i < kChars; i += 8) step(shared[static_cast<size_t>(i)].get());
      });
    for (std::thread& t : workers) t.join();
  };
  auto done = std::async(std::launch::async, run);
  if (done.wait_for(std::chrono::seconds(180)) != std::future_status::ready) {
    std::fprintf(stderr, "movement workers did not finish\n");
    std::_Exit(1);
  }
  int moved = 0;
  for (int i = 0; i < kChars; ++i) {
    const Vec4 a = *alone[static_cast<size_t>(i)]->GetPos(), b = *shared[static_cast<size_t>(i)]->GetPos();
    EXPECT_EQ(a.x, b.x) << i;
    EXPECT_EQ(a.y, b.y) << i;
    EXPECT_EQ(a.z, b.z) << i;
    moved += std::fabs(a.x - (1.0f + 0.09f * static_cast<float>(i))) > 0.5f;
  }
  EXPECT_GT(moved, kChars / 2);
}

}  // namespace
}  // namespace char_move_thread_test
