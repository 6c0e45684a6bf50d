#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "libmisc/heap.h"
#include "libmisc/libcpu/vfmalloc.h"
#include "render/kernel/atode.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "support/capture.h"
#include "support/kernel_harness.h"

namespace {

// The kernel, frame arenas and release record as the root record holds them.
class AtodeFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(harness_.Start(), 1);
    k_ = harness_.kernel();
    FrameArenasInit(&arenas_, 1024, 1024);
    record_ = std::make_unique<AtodeRecord>();
    AtodeInit(record_.get(), &arenas_, k_);
    record_->handler = Handler;
    SetAtodeRecord(record_.get());
    handled_.clear();
    k_->frame.lastSubmittedSeen = k_->settings.submittedFrames.load();
  }
  void TearDown() override {
    AtodeDestroy(record_.get());
    FrameArenasDestroy(&arenas_);
  }

  // A frame as the main loop runs it: the serial moves on once a frame was submitted since.
  void Frame() {
    const uint32_t submitted = k_->settings.submittedFrames.load();
    if (submitted != k_->frame.lastSubmittedSeen) {
      k_->frame.frameSerial.fetch_add(1);
      k_->frame.lastSubmittedSeen = submitted;
    }
    ASSERT_EQ(harness_.Frame(0), 1);
  }
  uint32_t Serial() const { return k_->frame.frameSerial.load(); }

  static void Handler(uint32_t type, void* object) {
    handled_.push_back(type);
    // A release that queues another release.
    if (type == 10) SetAtode(kAtodeMemory, object, 0);
  }

  KernelHarness harness_;
  RenderContext* k_ = nullptr;
  FrameArenas arenas_;
  std::unique_ptr<AtodeRecord> record_;
  static std::vector<uint32_t> handled_;
};
std::vector<uint32_t> AtodeFixture::handled_;

TEST_F(AtodeFixture, ATextureQueuedForItsFrameIsFreedTwoSerialsLater) {
  int32_t slot = CreateTex(harness_.textures(), "tex", 4, 4, nullptr, nullptr, kTexModeRgba);
  ASSERT_GE(slot, 0);
  Frame();
  const uint32_t queued = Serial();
  SetAtode(kAtodeTexture, &slot, 1);
  EXPECT_EQ(arenas_.fence[0].load(), queued);
  CalcAtode(record_.get(), 0, 0);
  Frame();
  ASSERT_EQ(Serial(), queued + 1);
  CalcAtode(record_.get(), 0, 0);
  EXPECT_EQ(FindTexByName(harness_.textures(), "tex", 0), slot);  // still drawn
  Frame();
  ASSERT_EQ(Serial(), queued + 2);
  CalcAtode(record_.get(), 0, 0);
  EXPECT_EQ(FindTexByName(harness_.textures(), "tex", 0), -1);
  EXPECT_EQ(arenas_.fence[0].load(), 0u);  // group recycled
}

TEST_F(AtodeFixture, ModeZeroGoesAtTheNextPassAndAFullHalfIsReported) {
  void* block = MemAlloc(64);
  SetAtode(kAtodeMemory, block, 0);
  EXPECT_EQ(record_->types[3][0], kAtodeMemory);
  CalcAtode(record_.get(), 0, 0);  // freed (ASan would report a leak otherwise)
  EXPECT_EQ(record_->types[3][0], 0u);

  Frame();
  const std::string log = CaptureStdout([&] {
    for (int32_t i = 0; i < 1025; ++i) SetAtode(kAtodeKeep, nullptr, 1);
  });
  EXPECT_NE(log.find("ATODE miss! 2"), std::string::npos);
  EXPECT_EQ(record_->types[0][1023], kAtodeKeep);
  EXPECT_EQ(record_->types[0][1024], 0u);
}

TEST_F(AtodeFixture, AReleaseThatQueuesIsServedByTheSamePass) {
  void* block = MemAlloc(32);
  SetAtode(10, block, 0);
  CalcAtode(record_.get(), 0, 0);
  EXPECT_EQ(handled_, std::vector<uint32_t>{10});
  EXPECT_EQ(record_->state, 0);
  // The memory block went through the extra half and was freed by the nested pass.
  for (int32_t g = 0; g < kAtodeGroups; ++g)
    for (int32_t i = kAtodeHalf + 1; i < kAtodeEntries; ++i) EXPECT_NE(record_->types[g][i], kAtodeMemory);
}

TEST_F(AtodeFixture, AForcedPassReleasesEveryGroup) {
  Frame();
  SetAtode(11, nullptr, 1);
  Frame();
  SetAtode(12, nullptr, 1);
  SetAtode(13, nullptr, 0);
  CalcAtode(record_.get(), 0, 0);
  EXPECT_EQ(handled_, std::vector<uint32_t>{13});
  CalcAtode(record_.get(), 0, 1);
  EXPECT_EQ(handled_, (std::vector<uint32_t>{13, 11, 12}));
  for (int32_t g = 0; g < kAtodeGroups; ++g) EXPECT_EQ(arenas_.fence[g].load(), 0u);
}

TEST_F(AtodeFixture, ThreeGroupsInFlightForceAFlushIntoGroupThree) {
  for (int32_t i = 0; i < 4; ++i) Frame();
  const uint32_t n = Serial();
  ASSERT_GE(n, 3u);
  arenas_.fence[0].store(n - 1);
  arenas_.fence[1].store(n - 1);  // above n - 2: in flight
  arenas_.fence[2].store(n - 1);
  const uint32_t submitted = k_->settings.submittedFrames.load();
  const std::string log = CaptureStdout([&] { SetAtode(14, nullptr, 1); });
  EXPECT_NE(log.find("SetAtode okasii"), std::string::npos);
  EXPECT_EQ(k_->settings.submittedFrames.load(), submitted + 2);
  EXPECT_EQ(Serial(), n + 2);
  EXPECT_EQ(record_->types[3][0], 14u);
}

TEST_F(AtodeFixture, ATextureGroupEntryKeepsTheRestOfThePass) {
  // Type 1 runs nested passes in the middle of the walk; entries after it still go.
  const uint8_t pixels[4 * 4 * 3] = {};
  ASSERT_GE(CreateTex(harness_.textures(), "grouped", 4, 4, pixels, nullptr, kTexModeRgbPlanes), 0);
  void* block = MemAlloc(16);
  SetAtode(kAtodeTextureGroup, nullptr, 0);
  SetAtode(15, nullptr, 0);
  SetAtode(kAtodeMemory, block, 0);
  CalcAtode(record_.get(), 0, 0);
  EXPECT_EQ(handled_, std::vector<uint32_t>{15});
  EXPECT_EQ(FindTexByName(harness_.textures(), "grouped", 0), -1);  // the group release ran
  EXPECT_EQ(record_->state, 0);
  EXPECT_EQ(record_->types[3][2], 0u);
}

TEST_F(AtodeFixture, FencesStayRightAcrossTheSerialWrap) {
  k_->frame.frameSerial.store(0xFFFFFFFFu);
  SetAtode(16, nullptr, 1);
  k_->frame.frameSerial.store(0u);  // one frame later, wrapped
  CalcAtode(record_.get(), 0, 0);
  EXPECT_TRUE(handled_.empty());
  k_->frame.frameSerial.store(1u);
  CalcAtode(record_.get(), 0, 0);
  EXPECT_EQ(handled_, std::vector<uint32_t>{16});
}

}  // namespace
