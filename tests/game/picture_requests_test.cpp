#include "game/picture_requests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/game_context.h"
#include "libmisc/asyncload.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"
#include "support/kernel_harness.h"
#include "support/temp_dir.h"
#include "writers/itp_writer.h"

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

// Face pictures read by the real asynchronous reader while the main thread services the pool:
// each becomes a texture under its base name, and every request leaves the pool.
class PictureRequestsOnDisk : public testing::Test {
 protected:
  void SetUp() override {
    MemInit();
    CaptureStdout([] { FileSystemStart(); });
    ASSERT_EQ(harness_.Start(), 1);
    CAsyncMgrCreate();
    context_->kernel = harness_.kernel();
    context_->textures = &textures_;
  }
  void TearDown() override {
    CAsyncMgrRelease();
    harness_.Stop();
    FileSystemEnd();
  }
  CTexMgr_Y textures_;
  KernelHarness harness_{KernelHarness::WithTexMgr(&textures_)};
  std::unique_ptr<GameContext> context_ = std::make_unique<GameContext>();
  TempDir dir_{"FaceReads"};
};

TEST_F(PictureRequestsOnDisk, FacesReadOnTheReaderThreadBecomeTextures) {
  itp::Options options;
  options.width = options.height = 16;
  options.format = 5;
  options.layout = 5;
  const char* faces[] = {"face_a", "face_b", "face_c", "face_d"};
  for (size_t i = 0; i < std::size(faces); ++i) {
    itp::Bytes rgba;
    for (int32_t t = 0; t < 16 * 16; ++t)
      rgba.insert(rgba.end(), {static_cast<uint8_t>(40 * i), 100, 50, 255});
    dir_.Write(std::string(faces[i]) + ".itp", itp::Write(options, {rgba}));
  }
  for (const char* face : faces) ASSERT_NE(StartPictureRequest(dir_.Join(std::string(face) + ".itp").c_str()), nullptr);
  // The reader fills the buffers while this thread keeps asking.
  int32_t rounds = 0;
  CaptureStdout([&] {
    while ((ProcessAsyncTextureRequests(context_.get()) > 0 || CAsyncMgrPool()->count > 0) && rounds < 5000) {
      ++rounds;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  ASSERT_LT(rounds, 5000) << "the reads never finished";
  EXPECT_EQ(CAsyncMgrPool()->count, 0);
  for (const char* face : faces) {
    const int32_t slot = FindTexByName(&textures_, face, 0);
    ASSERT_GE(slot, 0) << face;
    EXPECT_EQ(TexWidth(&textures_, slot), 16) << face;
  }
  // A missing face starts nothing.
  EXPECT_EQ(StartPictureRequest(dir_.Join("face_none.itp").c_str()), nullptr);
}
