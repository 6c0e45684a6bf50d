#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "support/capture.h"

namespace {

int g_destroyed = 0;
void CountingDestroy(void* object) {
  ++g_destroyed;
  MemFree(object);
}

void* NewObject() { return MemAlloc(32); }

}  // namespace

TEST(TCMemMgr, HoldsOverNumMinusOneAndRefusesTheNext) {
  TCMemMgr pool{};
  TCMemMgr::Create(&pool, 33, "CAsyncMgr", CountingDestroy);
  EXPECT_STREQ(pool.name, "CAsyncMgr");
  std::vector<void*> held;
  for (int i = 0; i < 32; ++i) {
    void* p = NewObject();
    ASSERT_EQ(TCMemMgr::Add(&pool, p), p);
    held.push_back(p);
  }
  g_destroyed = 0;
  void* refused = reinterpret_cast<void*>(1);
  std::string out = CaptureStdout([&] { refused = TCMemMgr::Add(&pool, NewObject()); });
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(out, "!Err! yabeeee! CPUNEW Add(T*) OverNum 33.\n\n");
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(pool.count, 32);
  // Refusing again must not write past the array (the slot was given back).
  CaptureStdout([&] { TCMemMgr::Add(&pool, NewObject()); });
  EXPECT_EQ(g_destroyed, 2);
  EXPECT_EQ(pool.count, 32);
  // After a removal there is room again.
  TCMemMgr::Remove(&pool, held[5]);
  void* p = NewObject();
  EXPECT_EQ(TCMemMgr::Add(&pool, p), p);
  EXPECT_EQ(pool.items[31], p);
  TCMemMgr::Release(&pool);
}

TEST(TCMemMgr, NullAddIsLoggedAndNothingIsRegistered) {
  TCMemMgr pool{};
  TCMemMgr::Create(&pool, 4, "CScript");
  void* result = reinterpret_cast<void*>(1);
  EXPECT_EQ(CaptureStdout([&] { result = TCMemMgr::Add(&pool, nullptr); }), "!Err! TCMemMgr::Add() : p = NULL.\n\n");
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(pool.count, 0);
  TCMemMgr::Release(&pool);
}

TEST(TCMemMgr, RemoveKeepsOrderAndIgnoresStrangers) {
  TCMemMgr pool{};
  TCMemMgr::Create(&pool, 8, "CRipple");
  void* a = NewObject();
  void* b = NewObject();
  void* c = NewObject();
  for (void* p : {a, b, c}) TCMemMgr::Add(&pool, p);
  TCMemMgr::Remove(&pool, a);
  ASSERT_EQ(pool.count, 2);
  EXPECT_EQ(pool.items[0], b);
  EXPECT_EQ(pool.items[1], c);
  EXPECT_EQ(pool.items[2], nullptr);
  int stranger = 0;
  TCMemMgr::Remove(&pool, &stranger);  // not in the pool: left alone
  EXPECT_EQ(pool.count, 2);
  EXPECT_TRUE(TCMemMgr::Holds(&pool, b));
  EXPECT_FALSE(TCMemMgr::Holds(&pool, &stranger));
  TCMemMgr::Release(&pool);
  // Released with its objects: a holder's pointer must not be read after this.
  EXPECT_FALSE(TCMemMgr::Holds(&pool, b));
}

TEST(TCMemMgr, ReleaseEmptiesAndCreateWorksAgain) {
  TCMemMgr pool{};
  TCMemMgr::Create(&pool, 8, "CPopWnd");
  for (int i = 0; i < 5; ++i) TCMemMgr::Add(&pool, NewObject());
  TCMemMgr::Release(&pool);
  EXPECT_EQ(pool.count, 0);
  EXPECT_EQ(pool.OverNum, 0);
  EXPECT_EQ(pool.items, nullptr);
  EXPECT_EQ(CaptureStdout([&] { TCMemMgr::Create(&pool, 8, "CPopWnd"); }), "");
  // Creating over a live pool releases the old one first.
  TCMemMgr::Add(&pool, NewObject());
  EXPECT_EQ(CaptureStdout([&] { TCMemMgr::Create(&pool, 16, "CPopWnd"); }), "!Err! OKASHI\n\n");
  EXPECT_EQ(pool.count, 0);
  EXPECT_EQ(pool.OverNum, 16);
  TCMemMgr::Release(&pool);
}

TEST(TCMemMgr, NameIsCutTo31Characters) {
  TCMemMgr pool{};
  TCMemMgr::Create(&pool, 2, "0123456789012345678901234567890123456789");
  EXPECT_EQ(std::string(pool.name), "0123456789012345678901234567890");
  TCMemMgr::Release(&pool);
}

TEST(TCMemMgr, ConcurrentAddsAndRemovesKeepTheCount) {
  TCMemMgr pool{};
  TCMemMgr::Create(&pool, 1025, "CArgBsMgr");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        void* p = NewObject();
        EXPECT_EQ(TCMemMgr::Add(&pool, p), p);
        if (i % 2) TCMemMgr::Remove(&pool, p);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(pool.count, 400);
  TCMemMgr::Release(&pool);
}

// An owner (the script text manager, a test fixture made with new) creates its pool only when
// `items` is null: a pool built in memory that held an earlier pool's array must not keep it,
// or the creation is skipped and the first add waits on a stale semaphore for good.
TEST(TCMemMgr, APoolBuiltInReusedMemoryHoldsNothingUntilCreated) {
  alignas(TCMemMgr) unsigned char storage[sizeof(TCMemMgr)];
  std::memset(storage, 0x5A, sizeof storage);
  auto* pool = new (storage) TCMemMgr;
  EXPECT_EQ(pool->items, nullptr);
  EXPECT_EQ(pool->count, 0);
  EXPECT_EQ(pool->OverNum, 0);
  EXPECT_EQ(pool->destroyRefused, nullptr);
  TCMemMgr::Create(pool, 4, "CSOC_DefSub");
  void* object = NewObject();
  EXPECT_EQ(TCMemMgr::Add(pool, object), object);
  TCMemMgr::Release(pool);
  pool->~TCMemMgr();
}
