#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hal/thread.h"
#include "libmisc/asyncload.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

AsyncLoadRequest* AsyncloadNewRequest() { return static_cast<AsyncLoadRequest*>(MemCalloc(1, sizeof(AsyncLoadRequest))); }

void FreeRequest(AsyncLoadRequest* r) {
  MemFree(r->buffer);
  MemFree(r);
}

// Waits for the read thread to settle the request; the limit only ends a hang.
int32_t Settled(const AsyncLoadRequest* r) {
  for (int i = 0; i < 30000 && r->state.load(std::memory_order_acquire) == 0; ++i) hal::SleepMs(1);
  return r->state.load(std::memory_order_acquire);
}

class AsyncLoads : public testing::Test {
 protected:
  void SetUp() override { CaptureStdout([] { FileSystemStart(); }); }
  void TearDown() override {
    CAsyncMgrRelease();
    FileSystemEnd();
  }
  TempDir dir_{"AsyncLoads"};
};

}  // namespace

TEST_F(AsyncLoads, BuffersHoldAtLeast16BytesAndStartAfresh) {
  AsyncLoadRequest* r = AsyncloadNewRequest();
  for (int32_t size : {0, 5, -3}) {
    ASSERT_NE(AsyncBufferAlloc(r, size), nullptr);
    EXPECT_EQ(r->bufferSize, 16);
    EXPECT_EQ(r->state.load(), kAsyncStateIdle);
  }
  std::strcpy(r->name, "old");
  r->done = 1;
  ASSERT_NE(AsyncBufferAlloc(r, 100), nullptr);
  EXPECT_EQ(r->bufferSize, 100);
  EXPECT_STREQ(r->name, "");
  EXPECT_EQ(r->done, 0);
  FreeRequest(r);
}

TEST_F(AsyncLoads, ReadsFillTheBufferAndNameTheRequest) {
  const std::string path = dir_.Write("menu/Pic_Title.ITP", "0123456789");
  AsyncLoadRequest* r = AsyncloadNewRequest();
  EXPECT_FALSE(AsyncRequestStart(r, path.c_str(), 1));  // no buffer yet
  ASSERT_NE(AsyncBufferAlloc(r, 10), nullptr);
  ASSERT_TRUE(AsyncRequestStart(r, path.c_str(), 1));
  EXPECT_STREQ(r->name, "pic_title");
  EXPECT_EQ(r->value, 1u);
  ASSERT_EQ(Settled(r), 1);
  EXPECT_EQ(std::memcmp(r->buffer, "0123456789", 10), 0);

  AsyncLoadRequest* missing = AsyncloadNewRequest();
  AsyncBufferAlloc(missing, 8);
  ASSERT_TRUE(AsyncRequestStart(missing, dir_.Join("none.itp").c_str(), 1));
  EXPECT_EQ(Settled(missing), -1);

  // A name of 63 characters or more is cut to 63.
  const std::string longName(70, 'a');
  AsyncLoadRequest* cut = AsyncloadNewRequest();
  AsyncBufferAlloc(cut, 4);
  AsyncRequestStart(cut, dir_.Join(longName + ".itp").c_str(), 1);
  EXPECT_EQ(std::string(cut->name), std::string(63, 'a'));
  Settled(cut);
  for (AsyncLoadRequest* q : {r, missing, cut}) FreeRequest(q);
}

TEST_F(AsyncLoads, ABufferStillBeingReadIsNotReplaced) {
  AsyncLoadRequest* r = AsyncloadNewRequest();
  void* first = AsyncBufferAlloc(r, 32);
  r->state.store(0);  // as if queued and not yet served
  std::string log = CaptureStdout([&] { EXPECT_EQ(AsyncBufferAlloc(r, 64), nullptr); });
  EXPECT_NE(log.find("AsyncBufferAlloc"), std::string::npos);
  EXPECT_EQ(r->buffer, first);
  EXPECT_EQ(r->bufferSize, 32);
  r->done = 1;  // the owner gave up on it
  EXPECT_NE(AsyncBufferAlloc(r, 64), nullptr);
  FreeRequest(r);
}

TEST_F(AsyncLoads, ThePoolHolds32AndKnowsWhatIsPending) {
  CAsyncMgrCreate();
  TCMemMgr* pool = CAsyncMgrPool();
  AsyncLoadRequest* a = AsyncloadNewRequest();
  AsyncLoadRequest* b = AsyncloadNewRequest();
  AsyncLoadRequest* c = AsyncloadNewRequest();
  std::strcpy(a->name, "pic");
  std::strcpy(b->name, "pic");
  std::strcpy(c->name, "other");
  AsyncBufferAlloc(c, 16);
  std::strcpy(c->name, "other");
  ASSERT_EQ(TCMemMgr::Add(pool, a), a);
  EXPECT_FALSE(CAsyncMgrIsPending("pic"));  // no buffer
  AsyncBufferAlloc(b, 16);
  std::strcpy(b->name, "pic");
  b->done = 1;
  ASSERT_EQ(TCMemMgr::Add(pool, b), b);
  EXPECT_FALSE(CAsyncMgrIsPending("pic"));  // done
  ASSERT_EQ(TCMemMgr::Add(pool, c), c);
  EXPECT_TRUE(CAsyncMgrIsPending("other"));
  EXPECT_FALSE(CAsyncMgrIsPending("othe"));

  // 29 more fill the pool; the 33rd is refused and destroyed with its buffer.
  for (int i = 0; i < 29; ++i) ASSERT_NE(TCMemMgr::Add(pool, AsyncloadNewRequest()), nullptr);
  AsyncLoadRequest* extra = AsyncloadNewRequest();
  AsyncBufferAlloc(extra, 16);
  std::string log = CaptureStdout([&] { EXPECT_EQ(TCMemMgr::Add(pool, extra), nullptr); });
  EXPECT_EQ(log, "!Err! yabeeee! CPUNEW Add(T*) OverNum 33.\n\n");

  // Release frees the records, not their buffers.
  MemFree(b->buffer);
  MemFree(c->buffer);
  log = CaptureStdout([] { CAsyncMgrCreate(); });  // a second create releases the first pool
  EXPECT_EQ(log, "!Err! OKASHI\n\n");
  CAsyncMgrRelease();
  EXPECT_EQ(pool->count, 0);
  EXPECT_EQ(pool->OverNum, 0);
  EXPECT_FALSE(CAsyncMgrIsPending("other"));
}
