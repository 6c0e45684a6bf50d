#include "game/picture_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libmisc/asyncload.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "support/capture.h"

namespace {

// A reader over named sizes; "refuse" in a path makes the queue refuse it.
struct FakeReader {
  static int64_t Size(const char* path) {
    const std::string p = path;
    if (p.find("missing") != std::string::npos) return -1;
    if (p.find("empty") != std::string::npos) return 0;
    return 40;
  }
  static int32_t Queue(const char* path, void*, int64_t size, std::atomic<int32_t>*) {
    Queued().push_back(std::string(path) + ":" + std::to_string(size));
    return std::string(path).find("refuse") != std::string::npos ? -1 : 7;
  }
  static std::vector<std::string>& Queued() {
    static std::vector<std::string> queued;
    return queued;
  }
};
constexpr PictureReader kFake{FakeReader::Size, FakeReader::Queue};

class PictureRequests : public testing::Test {
 protected:
  PictureRequests() {
    MemInit();
    CAsyncMgrCreate();
    FakeReader::Queued().clear();
  }
  ~PictureRequests() override {
    TCMemMgr& pool = *CAsyncMgrPool();
    for (int32_t i = 0; i < pool.count; ++i) {
      auto* r = static_cast<AsyncLoadRequest*>(pool.items[i]);
      MemFree(r->buffer);
      r->buffer = nullptr;
    }
    CAsyncMgrRelease();
  }
  static int32_t Pooled() { return CAsyncMgrPool()->count; }
};

}  // namespace

TEST_F(PictureRequests, AStartedRequestIsPooledNamedAndQueued) {
  AsyncLoadRequest* r = StartPictureRequest("data/visual/Face_01.ITP", kFake);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Pooled(), 1);
  EXPECT_STREQ(r->name, "face_01");
  EXPECT_EQ(r->state.load(), 0);
  EXPECT_EQ(r->done, 0);
  EXPECT_EQ(r->value, 1u);
  EXPECT_NE(r->buffer, nullptr);
  EXPECT_EQ(r->bufferSize, 40);
  EXPECT_EQ(FakeReader::Queued(), (std::vector<std::string>{"data/visual/Face_01.ITP:40"}));
}

TEST_F(PictureRequests, NothingStartsForAMissingFileOrAFullPool) {
  EXPECT_EQ(StartPictureRequest("visual/missing.itp", kFake), nullptr);
  EXPECT_EQ(StartPictureRequest("visual/empty.itp", kFake), nullptr);
  EXPECT_EQ(Pooled(), 0);
  for (int32_t i = 0; i < kAsyncMgrOverNum - 1; ++i) ASSERT_NE(StartPictureRequest("visual/a.itp", kFake), nullptr);
  FakeReader::Queued().clear();
  AsyncLoadRequest* refused = nullptr;
  const std::string log = CaptureStdout([&] { refused = StartPictureRequest("visual/b.itp", kFake); });
  EXPECT_EQ(refused, nullptr);
  EXPECT_NE(log.find("OverNum 33"), std::string::npos) << log;
  EXPECT_EQ(Pooled(), kAsyncMgrOverNum - 1);
  EXPECT_TRUE(FakeReader::Queued().empty());
}

TEST_F(PictureRequests, ARefusedQueueLeavesAFailedDoneRequest) {
  AsyncLoadRequest* r = StartPictureRequest("visual/refuse.itp", kFake);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->state.load(), kAsyncStateIdle);
  EXPECT_EQ(r->done, 1);
  EXPECT_EQ(Pooled(), 1);
}

TEST_F(PictureRequests, ARequestsReleaseRemovesOnlyThatRequest) {
  AsyncLoadRequest* a = StartPictureRequest("visual/a.itp", kFake);
  AsyncLoadRequest* b = StartPictureRequest("visual/b.itp", kFake);
  AsyncLoadRequest* c = StartPictureRequest("visual/c.itp", kFake);
  MemFree(b->buffer);
  CAsyncMgrPoolRemove(b);
  TCMemMgr& pool = *CAsyncMgrPool();
  ASSERT_EQ(pool.count, 2);
  EXPECT_EQ(pool.items[0], a);
  EXPECT_EQ(pool.items[1], c);
  EXPECT_EQ(pool.items[2], nullptr);
  AsyncLoadRequest stranger{};
  CAsyncMgrPoolRemove(&stranger);  // not pooled: left alone
  EXPECT_EQ(pool.count, 2);
}
