// Loader jobs add status records while other threads look names up.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "chara/char_mgr.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/status_records.h"
#include "game/context_services.h"
#include "support/chara_world.h"

TEST(StatusRecordThreads, AddsFromJobsAgainstFinds) {
  CharaWorld world;
  ResetFieldObjArea();
  CreateGamePool(kPoolStatus);
  constexpr int32_t kAdders = 4, kEach = 24;
  std::vector<std::unique_ptr<CCharMgr>> chars;
  for (int32_t t = 0; t < kAdders; ++t) chars.push_back(std::make_unique<CCharMgr>());
  std::atomic<int32_t> done{0};
  std::atomic<int32_t> found{0};
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kAdders; ++t)
    threads.emplace_back([&, t] {
      for (int32_t i = 0; i < kEach; ++i) {
        const std::string name = "n" + std::to_string(t) + "_" + std::to_string(i);
        CreateStatusRecord(name.c_str(), 0x100100 + t, chars[static_cast<size_t>(t)].get());
      }
      done.fetch_add(1);
    });
  threads.emplace_back([&] {
    while (done.load() < kAdders) {
      for (int32_t t = 0; t < kAdders; ++t)
        if (const StatusRecord* r = FindStatusRecord(("N" + std::to_string(t) + "_0").c_str())) {
          EXPECT_EQ(r->typeId, 0x100100 + t);  // a record is whole once it can be found
          found.fetch_add(1);
        }
    }
  });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(StatusRecordCount(), kAdders * kEach);
  for (int32_t t = 0; t < kAdders; ++t) EXPECT_NE(FindStatusRecord(("n" + std::to_string(t) + "_23").c_str()), nullptr);
  StatusMgrClear();
  EXPECT_EQ(StatusRecordCount(), 0);
  ResetFieldObjArea();
}
