#include <cstring>

#include "draw2d_fixture.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/prim_batch_internal.h"
#include "render/kernel/draw_command_internal.h"
#include "render/texture/tex_base.h"

namespace {

class PrimBatch : public Draw2DFixture {};

ColorVertex2D Cv(float x, float y, uint8_t a = 255, uint16_t mark = 0xFFFF) { return {10, 20, 30, a, x, y, mark}; }
TexturedVertex2D Tv(float x, float y, float u, float v) { return {u, v, 255, 255, 255, 255, x, y, 0xFFFF}; }

TEST_F(PrimBatch, VertexCountsAndPrimitiveCodesFollowTheType) {
  struct Case {
    int32_t type, count, drawn, code;
  } cases[] = {
      {kPrimTriangleList, 2, 6, 0}, {kPrimTriangleStrip, 2, 4, 1}, {kPrimSpriteQuads, 2, 12, 0},
      {kPrimTriangleFan, 3, 9, 0},  {kPrimLineList, 2, 4, 4},      {kPrimLineStrip, 3, 4, 5},
  };
  ColorVertex2D v[8];
  for (int32_t i = 0; i < 8; ++i) v[i] = Cv(static_cast<float>(i * 10), static_cast<float>(i * 5));
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Mark();
    ASSERT_EQ(DrawColorPrimBatch(kernel(), v, c.count, c.type, nullptr), 1);
    const DrawPayload* draw = LastDraw();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->indexCount, c.drawn);
    EXPECT_EQ(draw->primitive, c.code);
    EXPECT_EQ(draw->stride, 16);
    EXPECT_EQ(draw->offset % 16, 0);
    EXPECT_EQ(draw->vertexBuffer, kernel()->gpu.streamingBuffers[kernel()->gpu.currentStreamingBuffer]);
    EXPECT_EQ(draw->indexBuffer, kernel()->gpu.sequentialIndexBuffer);
  }
  Mark();
  EXPECT_EQ(DrawColorPrimBatch(kernel(), v, 1, 6, nullptr), 0);
  EXPECT_TRUE(Recorded().empty());
  Close();
}

TEST_F(PrimBatch, ColouredVerticesConvertToClipSpace) {
  Open();
  const ColorVertex2D v[4] = {Cv(960, 540, 200, 0), Cv(0, 0, 255, 65535), Cv(1920, 1080), Cv(480, 810, 7, 32768)};
  ASSERT_EQ(DrawColorPrimBatch(kernel(), v, 2, kPrimTriangleStrip, nullptr), 1);
  const auto out = Staged<GpuColorVertex>();
  ASSERT_EQ(out.size(), 4u);
  const float expected[4][3] = {{0, 0, 1}, {-1, 1, 0}, {1, -1, 0}, {-0.5f, -0.5f, 1.0f - 32768.0f / 65535.0f}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(out[i].x, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(out[i].y, expected[i][1]) << i;
    EXPECT_FLOAT_EQ(out[i].z, expected[i][2]) << i;
    EXPECT_EQ(out[i].r, 10);
    EXPECT_EQ(out[i].a, v[i].a);
  }
  Close();
}

TEST_F(PrimBatch, SpriteQuadsAndFansExpandIntoTriangleLists) {
  CTexBase* texture = &mgr()->records[MakeTexture("quad", 64, 32, std::vector<uint32_t>(64 * 32, Rgba(1, 2, 3)))];
  Open();
  // Two quads: the second quad's triangles start at vertex 6.
  const TexturedVertex2D quads[4] = {Tv(0, 0, 0, 0), Tv(960, 540, 64, 32), Tv(960, 540, 32, 16),
                                     Tv(1920, 1080, 48, 24)};
  ASSERT_EQ(DrawTexPrimBatch(kernel(), texture, quads, 2, kPrimSpriteQuads, nullptr), 1);
  auto out = Staged<GpuTexVertex>();
  ASSERT_EQ(out.size(), 12u);
  const float q0[6][4] = {{-1, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 1}, {-1, 1, 0, 0}, {0, 0, 1, 1}, {-1, 0, 0, 1}};
  const float q1[6][4] = {{0, 0, .5f, .5f}, {1, 0, .75f, .5f}, {1, -1, .75f, .75f},
                          {0, 0, .5f, .5f}, {1, -1, .75f, .75f}, {0, -1, .5f, .75f}};
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(out[i].x, q0[i][0]) << i;
    EXPECT_FLOAT_EQ(out[i].y, q0[i][1]) << i;
    EXPECT_FLOAT_EQ(out[i].u, q0[i][2]) << i;
    EXPECT_FLOAT_EQ(out[i].v, q0[i][3]) << i;
    EXPECT_FLOAT_EQ(out[6 + i].x, q1[i][0]) << i;
    EXPECT_FLOAT_EQ(out[6 + i].y, q1[i][1]) << i;
    EXPECT_FLOAT_EQ(out[6 + i].u, q1[i][2]) << i;
    EXPECT_FLOAT_EQ(out[6 + i].v, q1[i][3]) << i;
  }
  // A fan of five points: P0 P1 P2, P0 P2 P3, P0 P3 P4.
  TexturedVertex2D fan[5];
  for (int32_t i = 0; i < 5; ++i) fan[i] = Tv(static_cast<float>(i) * 192.0f, 0, 0, 0);
  ASSERT_EQ(DrawTexPrimBatch(kernel(), texture, fan, 3, kPrimTriangleFan, nullptr), 1);
  out = Staged<GpuTexVertex>();
  ASSERT_EQ(out.size(), 9u);
  const int32_t order[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
  for (int32_t i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(out[i].x, static_cast<float>(order[i]) * 0.2f - 1.0f) << i;
  Close();
}

TEST_F(PrimBatch, DefaultProgramsAndConstantsAreRecordedOncePerStage) {
  Open();
  const ColorVertex2D v[3] = {Cv(0, 0), Cv(10, 0), Cv(0, 10)};
  const float offset[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  ASSERT_EQ(DrawColorPrimBatch(kernel(), v, 1, kPrimTriangleList, offset), 1);
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{3, 5, 4, 5, 4, 3, 0}));
  const auto layouts = Payloads<ConstantLayout*>(kCmdConstantLayout);
  EXPECT_EQ(*layouts[0], &kernel()->shaders.layouts[kProgramColor2D]);
  EXPECT_EQ(*layouts[1], nullptr);
  const auto stages = Payloads<ShaderStagePayload>(kCmdShaderStage);
  EXPECT_EQ(stages[0]->program, kProgramColor2D);
  EXPECT_EQ(stages[0]->stage, kStageVertex);
  EXPECT_EQ(stages[1]->stage, kStagePixel);
  const auto constants = Payloads<ShaderConstantsPayload>(kCmdShaderConstants);
  ASSERT_EQ(constants[0]->count, 8);
  const float expected[8] = {1, 1, 1, 1, 0.25f, 0.5f, 0.75f, 1.0f};
  EXPECT_EQ(std::memcmp(constants[0]->data, expected, sizeof expected), 0);
  EXPECT_EQ(constants[1]->count, 3);
  EXPECT_EQ(constants[1]->stage, kStagePixel);

  // The same program again records only its constants, layouts and draw.
  Mark();
  ASSERT_EQ(DrawColorPrimBatch(kernel(), v, 1, kPrimTriangleList, nullptr), 1);
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{3, 4, 4, 3, 0}));
  Close();
}

TEST_F(PrimBatch, PixelConstantsFollowBlendModeAndAlphaTest) {
  struct Case {
    int32_t blend, alphaTest, ref;
    float words[3];
  } cases[] = {
      {0, 1, 128, {128.0f / 255.0f, 0, 0}},
      {0, 0, 128, {0, 0, 0}},
      {2, 1, 51, {0.2f, 1, 0}},
      {4, 1, 200, {0, 0, 1}},  // opaque: no threshold whatever the test says
  };
  const ColorVertex2D v[3] = {Cv(0, 0), Cv(10, 0), Cv(0, 10)};
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blend);
    SetState(kernel(), kStateBlend, c.blend, 0);
    SetState(kernel(), kStateAlphaTest, c.alphaTest, c.ref);
    Mark();
    ASSERT_EQ(DrawColorPrimBatch(kernel(), v, 1, kPrimTriangleList, nullptr), 1);
    const auto constants = Payloads<ShaderConstantsPayload>(kCmdShaderConstants);
    ASSERT_EQ(constants.size(), 2u);
    const auto* words = static_cast<const float*>(constants[1]->data);
    for (int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(words[i], c.words[i]) << i;
  }
  Close();
}

struct HookLog {
  static inline int32_t calls = 0;
  static inline DrawConstantsDesc last{};
  static bool Take(RenderContext*, const DrawConstantsDesc* desc) {
    ++calls;
    last = *desc;
    return desc->is2D == 0;  // records custom constants itself, declines 2D
  }
};

TEST_F(PrimBatch, TheGameHookSeesEveryDrawAndMayTakeTheCustomConstants) {
  SetGameDrawConstantsHook(&HookLog::Take);
  HookLog::calls = 0;
  Open();
  const ColorVertex2D v[3] = {Cv(0, 0), Cv(10, 0), Cv(0, 10)};
  const float offset[4] = {0.5f, 0, 0, 0};
  ASSERT_EQ(DrawColorPrimBatch(kernel(), v, 1, kPrimTriangleList, offset), 1);
  EXPECT_EQ(HookLog::calls, 1);
  EXPECT_EQ(HookLog::last.is2D, 1);
  EXPECT_FLOAT_EQ(HookLog::last.colorOffset[0], 0.5f);
  EXPECT_EQ(Payloads<ShaderConstantsPayload>(kCmdShaderConstants).size(), 2u);  // the defaults

  Mark();
  float custom[3 * 6] = {};
  const int32_t extra[2] = {7, 9};
  ASSERT_EQ(Draw3DBuffCustom(kernel(), nullptr, nullptr, nullptr, nullptr, custom, 24, 3, kPrimTriangleList, nullptr,
                             nullptr, extra, 1),
            1);
  EXPECT_EQ(HookLog::calls, 2);
  EXPECT_EQ(HookLog::last.is2D, 0);
  EXPECT_EQ(HookLog::last.extra[1], 9);
  EXPECT_FLOAT_EQ(HookLog::last.fogOn, 1.0f);
  // Only the pixel words: the hook recorded the vertex constants.
  EXPECT_EQ(Payloads<ShaderConstantsPayload>(kCmdShaderConstants).size(), 1u);
  Close();
}

TEST_F(PrimBatch, CustomDrawRecordsFourConstantBlocksAndCopiesVerticesAsGiven) {
  Open();
  struct V {
    float x, y, z, w, u, v;
  } v[5];
  for (int32_t i = 0; i < 5; ++i) v[i] = {static_cast<float>(i), 0, 0, 0, 0, 0};
  Matrix44 world = IdentityMatrix;
  world.m[12] = 3.0f;
  const float scale[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  ASSERT_EQ(Draw3DBuffCustom(kernel(), nullptr, &world, nullptr, nullptr, v, sizeof(V), 5, kPrimTriangleFan, scale,
                             nullptr, nullptr, 0),
            1);
  const auto constants = Payloads<ShaderConstantsPayload>(kCmdShaderConstants);
  ASSERT_EQ(constants.size(), 5u);
  const int32_t counts[5] = {48, 8, 2, 7, 3};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(constants[i]->count, counts[i]) << i;
  const auto* m = static_cast<const float*>(constants[0]->data);
  EXPECT_FLOAT_EQ(m[12], 3.0f);
  EXPECT_FLOAT_EQ(m[16], 1.0f);  // view: identity
  EXPECT_FLOAT_EQ(static_cast<const float*>(constants[1]->data)[0], 0.5f);
  EXPECT_FLOAT_EQ(static_cast<const float*>(constants[3]->data)[3], 0.0f);  // fog off
  EXPECT_EQ(Payloads<ShaderStagePayload>(kCmdShaderStage)[0]->program, kProgramCustom);

  const DrawPayload* draw = LastDraw();
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->indexCount, 9);
  EXPECT_EQ(draw->primitive, 0);
  const auto* staged = reinterpret_cast<const V*>(kernel()->gpu.vertexStaging + draw->offset);
  const int32_t order[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
  for (int32_t i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(staged[i].x, static_cast<float>(order[i])) << i;

  // Refusals: too few vertices, a type above 5 (logged).
  Mark();
  EXPECT_EQ(Draw3DBuffCustom(kernel(), nullptr, nullptr, nullptr, nullptr, v, sizeof(V), 2, kPrimTriangleList,
                             nullptr, nullptr, nullptr, 0),
            0);
  EXPECT_EQ(Draw3DBuffCustom(kernel(), nullptr, nullptr, nullptr, nullptr, v, sizeof(V), 1, kPrimLineStrip, nullptr,
                             nullptr, nullptr, 0),
            0);
  int32_t result = -1;
  const std::string log = CaptureStdout([&] {
    result = Draw3DBuffCustom(kernel(), nullptr, nullptr, nullptr, nullptr, v, sizeof(V), 5, 6, nullptr, nullptr,
                              nullptr, 0);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(log, "!Err! Draw3DBuffCustom: vtx draw type hen.\n\n");
  EXPECT_TRUE(Recorded().empty());
  Close();
}

TEST_F(PrimBatch, AFullStagingAreaDropsTheDrawButKeepsItsStateCommands) {
  Open();
  const ColorVertex2D v[4] = {Cv(0, 0), Cv(10, 0), Cv(0, 10), Cv(10, 10)};
  kernel()->gpu.stagingBytes = static_cast<int32_t>(kStreamingBufferBytes) - 48;
  EXPECT_EQ(DrawColorPrimBatch(kernel(), v, 2, kPrimTriangleStrip, nullptr), 0);
  EXPECT_EQ(kernel()->gpu.stagingBytes, static_cast<int32_t>(kStreamingBufferBytes) + 16);  // moved all the same
  EXPECT_EQ(LastDraw(), nullptr);
  EXPECT_FALSE(Payloads<ShaderConstantsPayload>(kCmdShaderConstants).empty());
  // Exactly full still fits.
  kernel()->gpu.stagingBytes = static_cast<int32_t>(kStreamingBufferBytes) - 64;
  Mark();
  EXPECT_EQ(DrawColorPrimBatch(kernel(), v, 2, kPrimTriangleStrip, nullptr), 1);
  EXPECT_EQ(kernel()->gpu.stagingBytes, static_cast<int32_t>(kStreamingBufferBytes));
  kernel()->gpu.stagingBytes = 0;
  Close();
}

TEST_F(PrimBatch, TexturesAreBoundWithTheCurrentSamplerStateAndStamped) {
  const int32_t slot = MakeTexture("bound", 8, 8, std::vector<uint32_t>(64, Rgba(9, 9, 9)));
  Open();
  SetState(kernel(), kStateFilter, 0, 0);
  SetState(kernel(), kStateAddressing, 3, 2);
  const TexturedVertex2D v[2] = {Tv(0, 0, 0, 0), Tv(8, 8, 8, 8)};
  kernel()->settings.submittedFrames.store(41);
  ASSERT_EQ(DrawTexPrimBatch(kernel(), &mgr()->records[slot], v, 1, kPrimSpriteQuads, nullptr), 1);
  const auto binds = Payloads<BindTexturePayload>(kCmdBindTexture);
  ASSERT_EQ(binds.size(), 1u);
  EXPECT_EQ(binds[0]->filter, 0);
  EXPECT_EQ(binds[0]->addressU, 3);
  EXPECT_EQ(binds[0]->addressV, 2);
  EXPECT_EQ(binds[0]->slot, 0);
  EXPECT_EQ(binds[0]->stage, kStagePixel);
  EXPECT_EQ(binds[0]->view, mgr()->records[slot].view);
  EXPECT_EQ(mgr()->records[slot].lastUseStamp.load(), 41u);

  // A free slot's empty record binds the white texture.
  Mark();
  ASSERT_EQ(DrawTexPrimBatch(kernel(), &mgr()->records[3000], v, 1, kPrimSpriteQuads, nullptr), 1);
  const auto white = Payloads<BindTexturePayload>(kCmdBindTexture);
  ASSERT_EQ(white.size(), 1u);
  ASSERT_NE(white[0]->view, nullptr);
  EXPECT_EQ(white[0]->view, mgr()->records[kernel()->whiteTexture].view);
  Close();
}

}  // namespace
