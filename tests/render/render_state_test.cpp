#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "hal/gpu.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/kernel/render_state_internal.h"
#include "render/texture/user_target.h"
#include "support/capture.h"
#include "support/kernel_harness.h"

namespace {

using State = std::tuple<int32_t, int32_t, int32_t>;  // id, a, b

std::vector<State> StatesOf(const ParallelDrawContext& context) {
  std::vector<State> out;
  for (const DrawCommandNode* n = context.head; n; n = n->next) {
    if (n->kind != kCmdRenderState) continue;
    const auto* p = static_cast<const RenderStatePayload*>(n->payload);
    out.emplace_back(p->id, p->a, p->b);
  }
  return out;
}

// Commands recorded into a row since a write position.
std::vector<DrawCommand> RowSince(RenderContext* k, int32_t row, int32_t from) {
  std::vector<DrawCommand> out;
  for (int32_t i = from; i != k->draw.commands.writePos[row].load(); i = (i + 1) % kRowCommands)
    out.push_back(k->draw.commands.commands[row][i]);
  return out;
}

struct Step {
  int32_t id, a, b;
  std::vector<State> recorded;  // by this step
  int32_t result;
};

struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
};

class SetStateSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(SetStateSequence, RecordsOnlyWhatTheGpuMustFollow) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  for (const Step& step : GetParam().steps) {
    ParallelDrawContext context;
    ResetStateBlock(context.stateBlock);
    // Each step sees the block the earlier steps left.
    static int32_t carried[kStateBlockWords];
    if (&step != &GetParam().steps[0]) std::copy(carried, carried + kStateBlockWords, context.stateBlock);
    EXPECT_EQ(SetState(k, step.id, step.a, step.b, &context), step.result) << "state " << step.id;
    EXPECT_EQ(StatesOf(context), step.recorded) << "state " << step.id;
    std::copy(context.stateBlock, context.stateBlock + kStateBlockWords, carried);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, SetStateSequence,
    testing::Values(
        SequenceCase{"BlendTwentyIsRecorded", {{0, 20, 0, {{0, 20, 0}}, 4}, {0, 20, 0, {}, 20}, {0, 1, 0, {{0, 1, 0}}, 20}}},
        SequenceCase{"DepthWriteWaitsForTheDepthBuffer",
                     {{7, 0, 0, {{5, 0, 0}, {8, 4, 0}}, 1},
                      {5, 1, 0, {}, 1},
                      {7, 1, 0, {{5, 1, 0}, {8, 0, -1}}, 1}}},
        SequenceCase{"DepthCompareWaitsForTheDepthTest",
                     {{9, 0, 0, {{8, 4, 0}}, 1}, {8, 3, 0, {}, 1}, {9, 1, 0, {{8, 3, 0}}, 1}}},
        SequenceCase{"CullOnChangeOnly", {{6, 1, 0, {{6, 1, 0}}, 1}, {6, 1, 0, {}, 1}}},
        SequenceCase{"StencilOperationsReachTheNextCompare",
                     {{13, 4, 4, {{13, 4, 4}}, 4},
                      {13, 4, 4, {}, 4},
                      {15, 0, 0, {{15, 0, 0}}, 16},
                      {13, 4, 4, {{13, 4, 4}}, 4}}},
        SequenceCase{"ReferenceAndOverride",
                     {{18, 3, 0, {{18, 3, 0}}, 0}, {18, 3, 0, {}, 3}, {19, 1, 0, {{19, 1, 0}}, 0}}},
        SequenceCase{"KeptStatesRecordNothing",
                     {{1, 2, 0, {}, 1}, {2, 1, 128, {}, -1}, {2, 0, 7, {}, 128}, {3, 1, 0, {}, 1}, {11, 5, 6, {}, 1},
                      {20, 9, 0, {}, 1}, {4, 1, 1, {}, 1}, {41, 0, 0, {}, 1}}},
        SequenceCase{"ClearsAndQueriesAlways",
                     {{22, static_cast<int32_t>(0xFF3F3F3Fu), 0, {{22, static_cast<int32_t>(0xFF3F3F3Fu), 0}}, 1},
                      {39, 7, 0, {{39, 7, 0}}, 1},
                      {40, 7, 0, {{40, 7, 0}}, 1}}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST(RenderState, GetStateValueReadsThePairs) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  int32_t a = 99, b = 99;
  SetState(k, kStateAddressing, 2, 0);
  EXPECT_EQ(GetStateValue(k, kStateAddressing, &a, &b), 2);
  EXPECT_EQ(b, -1);  // V as U: clamp both ways
  SetState(k, kStateAlphaTest, 0, 77);
  EXPECT_EQ(GetStateValue(k, kStateAlphaTest, &a, &b), 0);  // off: 0 whatever the reference
  SetState(k, kStateAlphaTest, 1, 77);
  EXPECT_EQ(GetStateValue(k, kStateAlphaTest, &a, &b), 77);
  a = b = 99;
  EXPECT_EQ(GetStateValue(k, kStateStencilRef, &a, &b), -1);
  EXPECT_EQ(a, 99);
  EXPECT_EQ(b, 99);
}

TEST(RenderState, ANewRowCarriesTheDepthStatesAndRowOpsRefuseContexts) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  ASSERT_EQ(MessagePump(k), 1);
  SetState(k, kStateDepthBuffer, 1, 0);
  SetState(k, kStateDepthTest, 1, 0);
  SetState(k, kStateDepthCompare, 3, 0);
  SetState(k, kStateDepthWrite, 1, 0);
  const int32_t from = k->draw.commands.writePos[0].load();
  ParallelDrawContext context;
  const std::string log = CaptureStdout([&] { SetState(k, SS_DMA_SET, 0, 0, &context); });
  EXPECT_NE(log.find("SetState(SS_DMA_SET---) : not support ParallelDrawContext."), std::string::npos);
  std::vector<State> recorded;
  for (const DrawCommand& c : RowSince(k, 0, from)) {
    const auto* p = static_cast<const RenderStatePayload*>(c.payload);
    recorded.emplace_back(p->id, p->a, p->b);
  }
  const std::vector<State> expected = {{25, 0, 1}, {8, 3, 0}, {5, 1, 0}, {5, 1, 0}, {8, 3, 0}, {8, 3, 0}};
  EXPECT_EQ(recorded, expected);
  EXPECT_EQ(k->draw.rowStateFlags & kRow0Set, kRow0Set);
  SetState(k, SS_DMA_START, 0, 0);
  SetState(k, 34, 0, 0);
  EXPECT_EQ(k->draw.rowStateFlags, 0u);
  EndFrame(k);
}

TEST(RenderState, StageProgramsAreFilteredAndUnboundAtTheRowStart) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  ASSERT_EQ(MessagePump(k), 1);
  SetState(k, SS_DMA_SET, 0, 0);
  const int32_t from = k->draw.commands.writePos[0].load();
  EXPECT_EQ(SetStageProgram(k, kStageHull, 12), 1);
  EXPECT_EQ(SetStageProgram(k, kStageHull, 12), 1);  // same program: nothing
  EXPECT_EQ(SetStageProgram(k, 9, 12), 0);           // no such stage
  std::vector<DrawCommand> row = RowSince(k, 0, from);
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0].kind, kCmdShaderStage);
  const int32_t before = k->draw.commands.writePos[0].load();
  SetState(k, SS_DMA_START, 0, 0);
  // The hull program is unbound before the start command; the run then ends.
  row.clear();
  for (int32_t i = before; i != k->draw.commands.writePos[0].load(); ++i)
    row.push_back(k->draw.commands.commands[0][i]);
  ASSERT_GE(row.size(), 3u);
  EXPECT_EQ(row[0].kind, kCmdShaderStage);
  EXPECT_EQ(static_cast<const ShaderStagePayload*>(row[0].payload)->program, -1);
  EXPECT_EQ(static_cast<const ShaderStagePayload*>(row[0].payload)->stage, kStageHull);
  EXPECT_EQ(row[1].kind, kCmdRenderState);
  EXPECT_EQ(row[2].kind, kCmdEndOfRun);
  EXPECT_EQ(k->shaders.stageCache[kStageHull], -1);
  SetState(k, 34, 0, 0);
  EndFrame(k);
}

TEST(RenderState, SetRenderTargetSizesTheTargetAndStampsItsSlot) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  const int32_t slot = CreateTex(harness.textures(), "rt", 64, 32, nullptr, nullptr, kTexModeTarget);
  ASSERT_GE(slot, 0);
  harness.textures()->records[slot].lastUseStamp.store(1);
  UserRenderTarget target;
  target.texture = slot;
  target.width = 64;
  target.height = 32;
  target.alpha = 1;
  target.kept = 1;  // virtual screen
  const uint32_t counter = k->settings.submittedFrames.load();
  EXPECT_EQ(SetRenderTarget(k, RTM_USERTARGET, &target, 0, 0), 1);
  EXPECT_EQ(harness.textures()->records[slot].lastUseStamp.load(), counter);
  EXPECT_EQ(k->picture.targetWidth, 64);
  EXPECT_FLOAT_EQ(k->picture.virtualRatioX, 6.0f);  // the virtual-screen flag keeps 1920 x 1080
  target.kept = 0;
  SetRenderTarget(k, RTM_USERTARGET, &target, 0, 0);
  EXPECT_FLOAT_EQ(k->picture.virtualRatioX, 1.0f);
  EXPECT_EQ(k->picture.renderTargetMode, RTM_USERTARGET);
  target.texture = -5;
  EXPECT_EQ(SetRenderTarget(k, RTM_USERTARGET, &target, 0, 0), -5);
  EXPECT_EQ(k->picture.renderTargetMode, 0);
  EXPECT_EQ(k->picture.targetWidth, 320);
  EXPECT_EQ(k->picture.viewport[3], 180);
}

}  // namespace
