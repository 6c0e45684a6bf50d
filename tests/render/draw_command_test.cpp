#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/kernel/draw_command.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/frame.h"
#include "render/kernel/parallel_draw_internal.h"
#include "render/kernel/render_context.h"
#include "support/capture.h"
#include "support/kernel_harness.h"

namespace {

// A command buffer on its own, with no kernel behind it: nothing executes its rows.
class CommandBuffer : public testing::Test {
 protected:
  void SetUp() override {
    buffer_ = std::make_unique<DrawCommandBuffer>();
    InitDrawCommandBuffer(buffer_.get(), nullptr);
  }
  void TearDown() override { DestroyDrawCommandBuffer(buffer_.get()); }

  const DrawCommand& Command(int32_t row, int32_t index) const { return buffer_->commands[row][index]; }
  int32_t Write(int32_t row) const { return buffer_->writePos[row].load(); }

  std::unique_ptr<DrawCommandBuffer> buffer_;
};

TEST_F(CommandBuffer, RecordsCarrySizeKindAndACopyOfThePayload) {
  const int32_t words[3] = {7, -8, 9};
  uint8_t* cursor = buffer_->blockCursor[0];
  ASSERT_EQ(PushDrawCommand(buffer_.get(), 0, kCmdViewport, sizeof words, words, nullptr), 1);
  ASSERT_EQ(PushDrawCommand(buffer_.get(), 0, kCmdEndOfRun, 0, nullptr, nullptr), 1);
  EXPECT_EQ(Write(0), 2);
  EXPECT_EQ(Write(1), 0);
  EXPECT_EQ(Command(0, 0).size, 12);
  EXPECT_EQ(Command(0, 0).kind, kCmdViewport);
  EXPECT_EQ(Command(0, 0).payload, cursor);
  EXPECT_EQ(std::memcmp(Command(0, 0).payload, words, sizeof words), 0);
  // A command without payload takes no payload space.
  EXPECT_EQ(Command(0, 1).payload, nullptr);
  EXPECT_EQ(buffer_->blockCursor[0], cursor + 12);
}

TEST_F(CommandBuffer, ATenBytePayloadTakesTwelveBytesAndLeavesTheLastTwo) {
  uint8_t* cursor = buffer_->blockCursor[1];
  cursor[10] = 0xEE;
  cursor[11] = 0xEF;
  const char payload[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_EQ(PushDrawCommand(buffer_.get(), 1, kCmdFieldData, 10, payload, nullptr), 1);
  EXPECT_EQ(buffer_->blockCursor[1], cursor + 12);
  EXPECT_EQ(cursor[9], 10);
  EXPECT_EQ(cursor[10], 0xEE);
  EXPECT_EQ(cursor[11], 0xEF);
}

TEST_F(CommandBuffer, APayloadReachingTheBlockEndStartsANewBlock) {
  std::vector<uint8_t> big(16380, 0x5A);
  uint8_t* first = buffer_->blockCursor[0];
  ASSERT_EQ(PushDrawCommand(buffer_.get(), 0, kCmdFieldData, 16380, big.data(), nullptr), 1);
  ASSERT_EQ(PushDrawCommand(buffer_.get(), 0, kCmdFieldData, 16380, big.data(), nullptr), 1);
  EXPECT_EQ(Command(0, 1).payload, first + 16380);
  // Eight bytes are left and eight are asked for: reaching the end takes a new block.
  ASSERT_EQ(PushDrawCommand(buffer_.get(), 0, kCmdFieldData, 8, big.data(), nullptr), 1);
  const auto* third = static_cast<const uint8_t*>(Command(0, 2).payload);
  EXPECT_TRUE(third < first || third >= first + kPayloadBlockBytes);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(third) % 16, 0u);
}

TEST_F(CommandBuffer, UnsafeRequestsAreRefusedWithALog) {
  std::vector<uint8_t> huge(kPayloadBlockBytes, 1);
  std::string out = CaptureStdout([&] {
    EXPECT_EQ(PushDrawCommand(buffer_.get(), 0, kCmdFieldData, static_cast<int32_t>(huge.size()), huge.data(), nullptr),
              0);
    EXPECT_EQ(PushDrawCommand(buffer_.get(), 0, kCmdFieldData, 4, nullptr, nullptr), 0);
    EXPECT_EQ(PushDrawCommand(buffer_.get(), 0, kCmdFieldData, -4, huge.data(), nullptr), 0);
    EXPECT_EQ(PushDrawCommand(buffer_.get(), 2, kCmdFieldData, 4, huge.data(), nullptr), 0);
  });
  EXPECT_NE(out.find("size oosugi"), std::string::npos);
  EXPECT_EQ(Write(0), 0);
}

TEST_F(CommandBuffer, AnExhaustedPayloadArenaDropsTheCommandInsteadOfWritingThroughNull) {
  std::vector<uint8_t> payload(20000, 3);
  int32_t accepted = 0;
  const std::string out = CaptureStdout([&] {
    // Each payload needs a block of its own; row 1's arena holds 400 of them.
    while (PushDrawCommand(buffer_.get(), 1, kCmdFieldData, 20000, payload.data(), nullptr) == 1) ++accepted;
  });
  EXPECT_GT(accepted, 300);
  EXPECT_LT(accepted, 401);
  EXPECT_EQ(Write(1), accepted);
  EXPECT_NE(out.find("block tarin"), std::string::npos);
  // Small payloads still fit once the frame slot frees the arena.
  DrawCommandBufferNextFrame(buffer_.get());
  DrawCommandBufferReleaseSlot(buffer_.get());
  DrawCommandBufferReleaseSlot(buffer_.get());
  EXPECT_EQ(PushDrawCommand(buffer_.get(), 1, kCmdFieldData, 20000, payload.data(), nullptr), 1);
}

TEST_F(CommandBuffer, AFullRingRefusesRatherThanOverwritingUnreadCommands) {
  int32_t accepted = 0;
  const std::string out = CaptureStdout([&] {
    while (PushDrawCommand(buffer_.get(), 0, kCmdFieldMarker, 0, nullptr, nullptr) == 1) ++accepted;
  });
  // One entry stays free for the end-of-run mark and one so the ring never looks empty.
  EXPECT_EQ(accepted, kRowCommands - 2);
  EXPECT_NE(out.find("command oosugi"), std::string::npos);
  EXPECT_EQ(buffer_->readPos[0].load(), 0);
}

TEST_F(CommandBuffer, ContextCommandsFormAListInEightKilobyteBlocks) {
  ParallelDrawContext context;
  const int32_t a = 11;
  const char odd[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(PushDrawCommand(buffer_.get(), 0, kCmdViewport, 4, &a, &context), 1);
  ASSERT_EQ(PushDrawCommand(buffer_.get(), 0, kCmdFieldData, 5, odd, &context), 1);
  ASSERT_EQ(PushDrawCommand(buffer_.get(), 0, kCmdEndOfRun, 0, nullptr, &context), 1);
  EXPECT_EQ(Write(0), 0);  // the row is untouched
  const DrawCommandNode* node = context.head;
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->kind, kCmdViewport);
  EXPECT_EQ(*static_cast<const int32_t*>(node->payload), 11);
  node = node->next;
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->size, 5);
  EXPECT_EQ(std::memcmp(node->payload, odd, 5), 0);
  // The node after an odd payload still starts where its pointers may be read.
  node = node->next;
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(node) % alignof(DrawCommandNode), 0u);
  EXPECT_EQ(node->payload, nullptr);
  EXPECT_EQ(node->next, nullptr);
  EXPECT_EQ(context.tail, node);

  // 3 nodes took 88 of the block's 8192 bytes; a node of 24 + 8104 bytes reaches its end.
  std::vector<uint8_t> big(8192, 1);
  uint8_t* block = context.blockCursor;
  ASSERT_EQ(PushDrawCommand(buffer_.get(), 0, kCmdFieldData, 8104, big.data(), &context), 1);
  EXPECT_NE(reinterpret_cast<uint8_t*>(context.tail), block);  // a new 8 KiB block
  EXPECT_EQ(PushDrawCommand(buffer_.get(), 0, kCmdFieldData, 8192, big.data(), &context), 0);
}

TEST_F(CommandBuffer, FrameSlotsCloseAtFrameEndAndFreePayloadsAtPresentation) {
  // After initialisation slot 0 is closed and slot 1 takes the next frame.
  EXPECT_EQ(buffer_->writeSlot, 1);
  EXPECT_EQ(buffer_->releaseSlot, 0);
  EXPECT_EQ(buffer_->slotCounts[0][0], 0);
  EXPECT_EQ(buffer_->slotCounts[1][0], -1);
  EXPECT_TRUE(DrawCommandBufferSlotsDiffer(buffer_.get()));

  std::vector<uint8_t> payload(30000, 1);
  for (int i = 0; i < 3; ++i) PushDrawCommand(buffer_.get(), 1, kCmdFieldData, 30000, payload.data(), nullptr);
  const uint64_t freeBefore = buffer_->payload[1].free;
  DrawCommandBufferNextFrame(buffer_.get());
  EXPECT_EQ(buffer_->slotCounts[1][1], 3);
  EXPECT_EQ(buffer_->writeSlot, 0);
  EXPECT_FALSE(DrawCommandBufferSlotsDiffer(buffer_.get()));  // the recorder has to wait

  DrawCommandBufferReleaseSlot(buffer_.get());  // frees up to the first mark: nothing yet
  EXPECT_EQ(buffer_->releaseSlot, 1);
  EXPECT_EQ(buffer_->slotCounts[0][0], -1);
  EXPECT_TRUE(DrawCommandBufferSlotsDiffer(buffer_.get()));
  DrawCommandBufferNextFrame(buffer_.get());
  DrawCommandBufferReleaseSlot(buffer_.get());  // now the frame with the three payloads
  EXPECT_GT(buffer_->payload[1].free, freeBefore);
  EXPECT_EQ(buffer_->releaseSlot, 0);

  EXPECT_EQ(SelectRecordingRow(buffer_.get(), 1), 1);
  EXPECT_EQ(SelectRecordingRow(buffer_.get(), 3), 0);
}

// ---- With a kernel: the executor reads what was recorded ----

TEST(CommandRows, TheWritePositionWrapsAfter640000Commands) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  DrawCommandBuffer* buffer = &harness.kernel()->draw.commands;
  const int32_t start = buffer->writePos[0].load();
  // Kind 18 is skipped by the executor; each submission adds its end-of-run mark.
  const int32_t first = kRowCommands / 2;
  for (int32_t i = 0; i < first; ++i) ASSERT_EQ(PushDrawCommand(buffer, 0, kCmdFieldMarker, 0, nullptr, nullptr), 1);
  SubmitRow(buffer, 0);
  EXPECT_EQ(buffer->readPos[0].load(), buffer->writePos[0].load());
  const int32_t rest = kRowCommands - start - first - 1;
  for (int32_t i = 0; i < rest; ++i) ASSERT_EQ(PushDrawCommand(buffer, 0, kCmdFieldMarker, 0, nullptr, nullptr), 1);
  EXPECT_EQ(buffer->writePos[0].load(), 0);
  ASSERT_EQ(PushDrawCommand(buffer, 0, kCmdFieldMarker, 0, nullptr, nullptr), 1);
  SubmitRow(buffer, 0);
  EXPECT_EQ(buffer->writePos[0].load(), 2);
  EXPECT_EQ(buffer->readPos[0].load(), 2);
}

TEST(CommandRows, AFullRowRunsItsSubmittedCommandsBeforeRecordingMore) {
  KernelHarness::Options options;
  options.threaded = true;  // submitted rows wait for the draw thread...
  KernelHarness harness(options);
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  DrawCommandBuffer* buffer = &k->draw.commands;
  // ...which cannot take them while this thread holds the draw lock.
  SysLockEnter(&k->draw.drawLock);
  for (int32_t i = 0; i < kRowCommands - 100; ++i) PushDrawCommand(buffer, 0, kCmdFieldMarker, 0, nullptr, nullptr);
  SubmitRow(buffer, 0);
  int32_t accepted = 0;
  for (int32_t i = 0; i < 1000; ++i) accepted += PushDrawCommand(buffer, 0, kCmdFieldMarker, 0, nullptr, nullptr);
  EXPECT_EQ(accepted, 1000);
  SysLockLeave(&k->draw.drawLock);
  SubmitRow(buffer, 0);
  FlushDrawCommands(k);
  EXPECT_EQ(buffer->readPos[0].load(), buffer->writePos[0].load());
}

}  // namespace
