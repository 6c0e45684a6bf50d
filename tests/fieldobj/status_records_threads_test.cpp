// Loader jobs add status records while other threads look names up; the asynchronous loader
// reads the parameter texts on its workers while the service enters them for the spawns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chara/char_mgr.h"
#include "field/async_load.h"
#include "field/field_area.h"
#include "fieldobj/char_factory.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/status_records.h"
#include "game/context_services.h"
#include "libmisc/jobs.h"
#include "libmisc/paths.h"
#include "monster/field_monsters.h"
#include "support/chara_world.h"
#include "support/sab_writer.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"
#include "support/text_cat.h"
#include "table/status_table.h"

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
        const std::string name = Cat("n", t, "_", i);
        CreateStatusRecord(name.c_str(), 0x100100 + t, chars[static_cast<size_t>(t)].get());
      }
      done.fetch_add(1);
    });
  threads.emplace_back([&] {
    while (done.load() < kAdders) {
      for (int32_t t = 0; t < kAdders; ++t)
        if (const StatusRecord* r = FindStatusRecord(Cat("N", t, "_0").c_str())) {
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

// Six classes without records, each with its own file, loaded on a three-worker pool: every
// character comes with its own table and one record per class.
TEST(StatusRecordThreads, LoaderReadsParameterTextsOnWorkers) {
  Watchdog dog(120, "parameter texts");
  CharaWorld world;
  ResetFieldObjArea();
  ResetFieldArea();
  TempDir dir{"status_loader"};
  auto paths = std::make_unique<PathState>();
  PathStateClear(paths.get());
  std::snprintf(paths->rootFolder, sizeof paths->rootFolder, "%s", dir.path().c_str());
  InstallPathState(paths.get());
  CreateGamePool(kPoolStatus);
  RegisterCharClass("CMonsSAI", []() -> CArrangeBase* { return new CMonsSAI(); });
  constexpr int32_t kClasses = 6;
  StatusEntry rows[kClasses] = {};
  for (int32_t i = 0; i < kClasses; ++i) {
    std::snprintf(rows[i].name, sizeof rows[i].name, "beast%d", i);
    rows[i].typeId = 0x100020;
    sab::Table t;
    t.roots[0].actKind = 10 + i;
    dir.Write("text/beast" + std::to_string(i) + ".sab", t.Build());
  }
  StatusTable table{rows, kClasses};
  GetFieldObjArea().statusTable = &table;
  FieldObjInstall();
  UserLevelThread pool{};
  UserLevelThread::Init(&pool, 64, 3, 0);
  GetFieldArea().async.pool = &pool;

  std::atomic<CCharMgr*> slots[kClasses] = {};
  for (int32_t i = 0; i < kClasses; ++i) {
    const std::string cls = "beast" + std::to_string(i);
    AsyncCharRequest q;
    q.name = "b";
    q.cls = cls.c_str();
    q.motionSet = cls.c_str();
    q.ownerSlot = &slots[i];
    AsyncLoadRequestAdd(q);
  }
  for (int32_t i = 0; i < 20000 && AsyncLoadCount() > 0; ++i) {
    AsyncLoadService(true);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_EQ(AsyncLoadCount(), 0);
  for (int32_t i = 0; i < kClasses; ++i) {
    const CMonster* m = AsMonster(slots[i].load());
    ASSERT_NE(m, nullptr) << i;
    ASSERT_NE(m->m_ms.actionTable, nullptr) << i;
    EXPECT_EQ(m->m_ms.actionTable[0].actKind, 10 + i);
  }
  EXPECT_EQ(StatusRecordCount(), kClasses);

  AsyncLoadCancelAll();
  UserLevelThread::Shutdown(&pool);
  TCMemMgr::Release(&GamePool(kPoolAsyncAddChr));
  ReleaseAllArrangeObjects();
  StatusMgrClear();
  InstallPathState(nullptr);
  ResetFieldArea();
  ResetFieldObjArea();
}
