#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "chara/map_query.h"
#include "chara/target_search.h"
#include "support/map_world.h"
#include "support/search_world.h"

namespace map_thread_test {
namespace {

using mapworld::P;
using searchworld::FakeChr;

// Eight threads query one world while others search the placed-object list: every answer must
// equal the one the same call gave on one thread, and the run must be free of data races.
TEST(MapQueryThreads, QueriesAndSearchesShareOneWorld) {
  mapworld::World map;
  searchworld::World chars;
  map.AddMapMesh("CA_ground", collfix::Terrain(20, 20));
  mapworld::TestSIObject* boxes = map.AddSIObject();
  boxes->AddMesh("CT_box", collfix::Cube(0.5f));
  for (int k = 0; k < 16; ++k)
    boxes->AddInstance(P(2.5f + 5.0f * static_cast<float>(k % 4), 2.5f + 5.0f * static_cast<float>(k / 4), 0.5f),
                       P(0, 0, 0.3f * static_cast<float>(k)), P(1.0f, 1.5f, 0.8f));
  std::vector<FakeChr*> searchers;
  for (int k = 0; k < 8; ++k) {
    searchers.push_back(chars.Add(1, P(static_cast<float>(k) * 2.0f, 1.0f, 0.5f)));
    FakeChr* m = chars.Add(4, P(static_cast<float>(k) * 2.0f + 1.0f, 4.0f, 0.5f));
    m->m_baseHp = 150.0f;  // above the maximum: the pick lowers it
    m->m_flags2 |= kCharFlag2NoMoveInput;
    chars.Gauge(m);
  }

  constexpr int kQueries = 64;
  std::vector<Vec4> from, move, to;
  for (int k = 0; k < kQueries; ++k) {
    const float x = static_cast<float>(k % 8) * 2.4f + 0.3f, y = static_cast<float>(k / 8) * 2.4f + 0.2f;
    from.push_back(P(x, y, 2.0f));
    move.push_back(P(1.5f, 0.7f, -3.0f));
    to.push_back(P(x + 1.5f, y + 0.7f, -1.0f));
  }
  auto answer = [&](int k) {
    Vec4 pos{}, normal{};
    MapHitRecord hit{};
    uint32_t r = MapRayTest(nullptr, nullptr, &from[static_cast<size_t>(k)], &move[static_cast<size_t>(k)], &pos,
                            &normal, 0x3, nullptr);
    r = r * 31 + MapSegmentTest(nullptr, nullptr, 0x3, &from[static_cast<size_t>(k)], &to[static_cast<size_t>(k)],
                                &hit, 2, 0);
    r = r * 31 + MapSphereTest(nullptr, nullptr, &from[static_cast<size_t>(k)], 1.8f, &pos, 0x3, &normal);
    r = r * 31 + MapCapsuleTest(nullptr, nullptr, &from[static_cast<size_t>(k)], &to[static_cast<size_t>(k)], 0.4f,
                                nullptr, 0x3, &pos, &normal, 0, 0);
    return r;
  };
  std::vector<uint32_t> expected;
  for (int k = 0; k < kQueries; ++k) expected.push_back(answer(k));

  std::atomic<int> wrong{0};
  auto run = [&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        for (int round = 0; round < 20; ++round)
          for (int k = t; k < kQueries; k += 8)
            if (answer(k) != expected[static_cast<size_t>(k)]) wrong.fetch_add(1);
      });
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        for (int round = 0; round < 50; ++round) {
          CCharMgr* s = searchers[static_cast<size_t>(t)];
          if (!SearchGaugedEnemy(s, 30.0f)) wrong.fetch_add(1);
          PickAttackTarget(s, 30.0f, 0x4, 0);
          SearchTargetChr(chars.scene(), s, 30.0f, 0x4, 0, 1, 0, 1);
        }
      });
    for (std::thread& t : threads) t.join();
  };
  auto done = std::async(std::launch::async, run);
  if (done.wait_for(std::chrono::seconds(180)) != std::future_status::ready) {
    std::fprintf(stderr, "map query threads did not finish\n");
    std::_Exit(1);
  }
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace map_thread_test
