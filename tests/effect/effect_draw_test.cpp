// Drawing effect packets on the recording device: the constant blocks as the programs receive
// them, the default textures, the program switches and the restored render states; and the
// maths the drawing does on the way: depth bias, bake, batch joins and the shader entries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "effect/effect_draw.h"
#include "effect/effect_packet.h"
#include "effect/pyrel_manager.h"
#include "libmisc/filesystem.h"
#include "render/draw2d/tex_draw.h"
#include "render/draw2d_fixture.h"
#include "render/texture/tex_base.h"

namespace {

// A manager record with only what drawing reads: the list halves, the draw state and the
// default textures; its frame counter says the list is current.
class EffectDrawTest : public Draw2DFixture {
 protected:
  void SetUp() override {
    if (!FileSystemStarted()) FileSystemStart();  // the kernel reads its shader list
    Draw2DFixture::SetUp();
    m = std::make_unique<CPyrelManager>();
    m->root = kernel();
    m->drawPacketCapacity = 16;
    pointers.assign(32, nullptr);
    m->packetPointers = pointers.data();
    m->drawState.Reset();
    m->shaders[0].kind = 1;
    m->shaders[1].kind = 4;
    m->frameCounter = m->drawnFrame = 7;
    const std::vector<uint32_t> pixels(4, Rgba(10, 20, 30));
    m->flatNormalTexture = MakeTexture("*flat_n*", 2, 2, pixels);
    m->transparentTexture = MakeTexture("*trans*", 2, 2, pixels);
    texture = MakeTexture("spark", 2, 2, pixels);
  }
  void TearDown() override {
    if (open_) Close();
    m.reset();
    Draw2DFixture::TearDown();
  }
  // A frame of its own for each draw: the one before is submitted first.
  void Reopen() {
    if (open_) Close();
    Open();
    open_ = true;
  }

  // A packet of a fresh element of the shader type, n vertices of its vertex type.
  DrawPacket* Packet(int32_t vertexType, int32_t shaderType, uint32_t n = 3, int32_t primitive = 0) {
    elements.emplace_back();
    EffectElement& e = elements.back();
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    e.shapeType = 1;
    e.shaderType = shaderType;
    instances.emplace_back();
    EffectInstance& inst = instances.back();
    std::memset(static_cast<void*>(&inst), 0, sizeof inst);
    inst.element = &e;
    packets.emplace_back();
    DrawPacket& p = packets.back();
    std::memset(static_cast<void*>(&p), 0, sizeof p);
    p.instance = &inst;
    p.manager = m.get();
    p.valid = 1;
    p.vertexType = vertexType;
    p.primitive = primitive;
    p.vertexCount = n;
    const uint32_t stride = static_cast<uint32_t>(EffectVertexStride(vertexType));
    p.byteCount = n * stride;
    vertexBytes.emplace_back(p.byteCount, uint8_t{0});
    p.vertices = vertexBytes.back().data();
    p.world = IdentityMatrix;
    p.world.m[12] = 5.0f;
    for (float& c : p.colourMul) c = 1.0f;
    for (int32_t& t : p.texIds) t = -1;
    p.texIds[0] = texture;
    p.states = PacketStates{0, 0, 0, 1, 5};
    return &p;
  }
  void List(std::vector<DrawPacket*> heads) {
    for (size_t i = 0; i < heads.size(); ++i) pointers[16 + i] = heads[i];
    m->drawListCount = static_cast<uint32_t>(heads.size());
  }
  void Draw(const Matrix44* view = nullptr, const Matrix44* projection = nullptr) {
    Reopen();
    PyrelDrawGroup(m.get(), -1, 0, 0, view, projection, -1, nullptr, -1, nullptr);
  }
  // The constant blocks recorded, by stage and register.
  std::vector<std::vector<uint8_t>> Constants(int32_t stage, int32_t reg) const {
    std::vector<std::vector<uint8_t>> out;
    for (const ShaderConstantsPayload* c : Payloads<ShaderConstantsPayload>(kCmdShaderConstants)) {
      if (c->stage != stage || c->reg != reg) continue;
      const auto* b = static_cast<const uint8_t*>(c->data);
      out.emplace_back(b, b + c->count * 4);
    }
    return out;
  }
  hal::gpu::ShaderResourceView* View(int32_t id) const { return mgr()->records[id].view; }

  std::unique_ptr<CPyrelManager> m;
  std::vector<void*> pointers;
  std::deque<EffectElement> elements;
  std::deque<EffectInstance> instances;
  std::deque<DrawPacket> packets;
  std::deque<std::vector<uint8_t>> vertexBytes;
  int32_t texture = -1;
  bool open_ = false;
};

template <typename T>
std::vector<uint8_t> Bytes(const T& block, size_t n = sizeof(T)) {
  const auto* b = reinterpret_cast<const uint8_t*>(&block);
  return std::vector<uint8_t>(b, b + n);
}

TEST_F(EffectDrawTest, LightAndGeneralBlocksAreUploadedByteForByte) {
  Matrix44 view = IdentityMatrix, projection = IdentityMatrix;
  view.m[13] = 2.0f;
  projection.m[0] = 0.5f;
  DrawPacket* light = Packet(2, 0);
  light->colourMul[0] = 0.25f;
  light->colourAdd[1] = 0.5f;
  DrawPacket* general = Packet(3, 1);
  general->group = 0;
  general->layerKey = 1;  // another list entry with its own keys: drawn by another call
  List({light});
  kernel()->settings.fogScale = -0.01f;
  kernel()->settings.fogSwitch = 1;
  Draw(&view, &projection);
  const auto vertex0 = Constants(kStageVertex, 0);
  const auto pixel0 = Constants(kStagePixel, 0);
  ASSERT_EQ(vertex0.size(), 1u);
  ASSERT_EQ(pixel0.size(), 1u);
  LightDrawConstants want{};
  std::memcpy(want.world, light->world.m, 64);
  std::memcpy(want.view, view.m, 64);
  std::memcpy(want.projection, projection.m, 64);
  std::memcpy(want.colourMul, light->colourMul, 16);
  std::memcpy(want.colourAdd, light->colourAdd, 16);
  const KernelSettings& k = kernel()->settings;
  const float fog[8] = {-0.01f, k.fogEnd, static_cast<float>(k.fogWord3), 1.0f, k.fogColor[0], k.fogColor[1],
                        k.fogColor[2], 0.0f};
  std::memcpy(want.fog, fog, sizeof fog);
  EXPECT_EQ(vertex0[0], Bytes(want));
  ASSERT_EQ(pixel0[0].size(), 16u);
  float alpha[4];
  std::memcpy(alpha, pixel0[0].data(), 16);
  EXPECT_FLOAT_EQ(alpha[0], 1.0f / 255.0f);  // the reference the packet's states set
  EXPECT_EQ(alpha[1], 0.0f);

  // The general packet alone: 216 bytes, a stack of one matrix, 144 bytes.
  List({general});
  general->layerKey = 0;
  Draw(&view, &projection);
  const auto g = Constants(kStageVertex, 0);
  const auto stack = Constants(kStageVertex, 1);
  const auto params = Constants(kStagePixel, 0);
  ASSERT_EQ(g.size(), 1u);
  ASSERT_EQ(stack.size(), 1u);
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(g[0], Bytes(m->drawState.general));
  EXPECT_EQ(g[0].size(), 216u);
  EXPECT_EQ(stack[0], Bytes(general->world));
  EXPECT_EQ(params[0], Bytes(m->drawState.params));
  float soft[4];
  std::memcpy(soft, g[0].data() + 192, 16);
  EXPECT_EQ(std::vector<float>(soft, soft + 4), (std::vector<float>{1, 1, 2, 1}));
}

TEST_F(EffectDrawTest, ProgramsSwitchOnlyWhenNeededAndStatesComeBack) {
  DrawPacket* a = Packet(2, 0);
  DrawPacket* b = Packet(2, 0);
  DrawPacket* c = Packet(3, 1);
  DrawPacket* plain = Packet(1, 2);
  plain->states = PacketStates{1, 1, 2, 40, 4};
  a->next = b;
  b->next = c;
  c->next = plain;
  List({a});
  Reopen();
  SetState(kernel(), kStateBlend, 4, 0);
  SetState(kernel(), kStateCull, 1, 0);
  SetState(kernel(), kStateDepthBuffer, 1, 0);
  int32_t before[6][2];
  const int32_t ids[6] = {kStateBlend, kStateDepthTest, kStateDepthBuffer, kStateDepthWrite, kStateCull, kStateFilter};
  for (int32_t i = 0; i < 6; ++i) GetStateValue(kernel(), ids[i], &before[i][0], &before[i][1]);
  Mark();
  PyrelDrawGroup(m.get(), -1, 0, 0, nullptr, nullptr, -1, nullptr, -1, nullptr);
  std::vector<const ShaderProgramObject*> programs;
  for (const DrawCommand& cmd : Recorded())
    if (cmd.kind == kCmdShaderProgram) programs.push_back(*static_cast<const ShaderProgramObject* const*>(cmd.payload));
  // light, general, none for the plain packet's built-in path, none at the end
  ASSERT_EQ(programs.size(), 4u);
  EXPECT_EQ(programs[0], &m->drawState.programs[0]);
  EXPECT_EQ(programs[1], &m->drawState.programs[1]);
  EXPECT_EQ(programs[2], nullptr);
  EXPECT_EQ(programs[3], nullptr);
  EXPECT_EQ(m->drawStats.packets, 4u);
  EXPECT_EQ(m->drawStats.switches, 3u);
  EXPECT_EQ(m->drawStats.vertices, 12u);
  EXPECT_EQ(Payloads<DrawPayload>(kCmdDraw).size(), 4u);
  // The plain packet's states were set on the way: additive blend, alpha reference 40.
  bool additive = false;
  for (const RenderStatePayload* s : Payloads<RenderStatePayload>(kCmdRenderState))
    additive |= s->id == kStateBlend && s->a == 1;
  EXPECT_TRUE(additive);
  for (int32_t i = 0; i < 6; ++i) {
    int32_t now[2];
    GetStateValue(kernel(), ids[i], &now[0], &now[1]);
    EXPECT_EQ(now[0], before[i][0]) << ids[i];
  }
}

TEST_F(EffectDrawTest, NothingIsDrawnForAStaleListOrAnotherGroup) {
  List({Packet(1, 2)});
  m->drawnFrame = 6;
  Draw();
  EXPECT_TRUE(Payloads<DrawPayload>(kCmdDraw).empty());
  EXPECT_TRUE(Recorded().empty());
  m->drawnFrame = 7;
  Reopen();
  PyrelDrawGroup(m.get(), 1, 0, 0, nullptr, nullptr, -1, nullptr, -1, nullptr);
  EXPECT_TRUE(Recorded().empty());
  // A manager whose start failed has no list at all.
  auto failed = std::make_unique<CPyrelManager>();
  PyrelDrawGroup(failed.get(), -1, 0, 0, nullptr, nullptr, -1, nullptr, -1, nullptr);
  PyrelDrawGroup(nullptr, -1, 0, 0, nullptr, nullptr, -1, nullptr, -1, nullptr);
  EXPECT_TRUE(Recorded().empty());
}

TEST_F(EffectDrawTest, DefaultTexturesFillTheStagesAPacketLeavesEmpty) {
  DrawPacket* general = Packet(3, 1);
  general->texIds[0] = -1;  // stage 0 takes "white" too
  List({general});
  Draw();
  std::vector<const BindTexturePayload*> binds = Payloads<BindTexturePayload>(kCmdBindTexture);
  auto bound = [&](int32_t slot) -> hal::gpu::ShaderResourceView* {
    for (const BindTexturePayload* b : binds)
      if (b->slot == slot && b->stage == kStagePixel) return b->view;
    return reinterpret_cast<hal::gpu::ShaderResourceView*>(1);
  };
  EXPECT_EQ(bound(0), View(kernel()->whiteTexture));
  EXPECT_EQ(bound(1), View(kernel()->whiteTexture));
  EXPECT_EQ(bound(2), View(m->flatNormalTexture));
  EXPECT_EQ(bound(3), View(kernel()->blackTexture));
  EXPECT_EQ(bound(4), View(kernel()->whiteTexture));

  // Entry 3 on without a stage-0 texture: scalar 0 keeps white, otherwise the caller's
  // texture or "*trans*".
  struct Case {
    float scalar;
    int32_t caller;
    int32_t expected;
  };
  const Case cases[] = {{0.0f, -1, kernel()->whiteTexture}, {0.3f, texture, texture},
                        {0.3f, -1, m->transparentTexture}};
  for (const Case& c : cases) {
    general->paramOn[3] = 1;
    general->params[3][4] = c.scalar;
    Reopen();
    PyrelDrawGroup(m.get(), -1, 0, 0, nullptr, nullptr, c.caller, nullptr, -1, nullptr);
    binds = Payloads<BindTexturePayload>(kCmdBindTexture);
    EXPECT_EQ(bound(0), View(c.expected)) << c.scalar << " " << c.caller;
  }
}

TEST_F(EffectDrawTest, ShaderEntriesAreClampedAsUploaded) {
  DrawPacket* p = Packet(3, 1);
  List({p});
  const struct {
    float in[4];
    float out[4];
  } soft[] = {{{0.5f, 0, 0.5f, 1}, {0.5f, 0, 0.5f + 1.0f / 1024.0f, 1}}, {{0.8f, 1, 0.2f, 0}, {0.2f, 0, 0.8f, 1}}};
  for (const auto& c : soft) {
    p->paramOn[2] = 1;
    std::memcpy(p->params[2], c.in, 16);
    Draw();
    for (int32_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(m->drawState.general.softRange[k], c.out[k]) << k;
    EXPECT_EQ(m->drawState.general.softOn, 1.0f);
  }
  // An element of the light kind never has its entries on.
  const_cast<EffectElement*>(p->instance->element)->shaderType = 0;
  Draw();
  EXPECT_EQ(m->drawState.general.softOn, 0.0f);
  EXPECT_EQ(m->drawState.params.enables[0], 0.0f);
}

TEST_F(EffectDrawTest, ShaderEntriesTakeTheirValuesOnAndRestOff) {
  DrawPacket* p = Packet(3, 1);
  List({p});
  const float tiny = 1.0f / 4096.0f, min = 1.0f / 1024.0f;
  const float in[5][5] = {{-1, -2, 3, 4, 0.5f}, {1, 2, -tiny, 4, 0.25f}, {}, {1, 2, -3, 4, 0.75f}, {0.5f, 0.5f, tiny, 4, 1}};
  std::memcpy(p->params, in, sizeof in);
  for (int32_t i : {0, 1, 3, 4}) p->paramOn[i] = 1;
  const float callerA[4] = {5, 6, 7, 8}, callerB[4] = {9, 10, 11, 12};
  Reopen();
  PyrelDrawGroup(m.get(), -1, 0, 0, nullptr, nullptr, -1, callerB, -1, callerA);
  const DrawParamBlock& d = m->drawState.params;
  struct Entry {
    const float* got;
    std::vector<float> on, off;
  };
  const Entry entries[] = {{d.entry0, {0, 0, 3, 4}, {1, 1, 1, 0}},
                           {d.entry1, {1, 2, -min, 4}, {1, 1, 1, 0}},
                           {d.entry3, {1, 2, 0, 4}, {0, 0, 0, 0}},
                           {d.entry4, {0.5f + min, 0.5f, min, 4}, {0, 1, 1, 0}}};
  const float scalars[4] = {0.5f, 0.25f, 0.75f, 1};
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(std::vector<float>(entries[k].got, entries[k].got + 4), entries[k].on) << k;
    EXPECT_EQ(d.enables[k], 1.0f) << k;
    EXPECT_EQ(d.scalars[k], scalars[k]) << k;
  }
  EXPECT_EQ(std::vector<float>(d.vectorA, d.vectorA + 4), std::vector<float>(callerA, callerA + 4));
  EXPECT_EQ(std::vector<float>(d.vectorB, d.vectorB + 4), std::vector<float>(callerB, callerB + 4));

  // Off, each entry rests whatever its values, and the caller's vectors are not taken.
  for (int32_t i : {0, 1, 3, 4}) p->paramOn[i] = 0;
  Reopen();
  PyrelDrawGroup(m.get(), -1, 0, 0, nullptr, nullptr, -1, callerB, -1, callerA);
  const std::vector<float> unit{0, 0, 1, 1};
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(std::vector<float>(entries[k].got, entries[k].got + 4), entries[k].off) << k;
    EXPECT_EQ(d.enables[k], 0.0f) << k;
    EXPECT_EQ(d.scalars[k], 0.0f) << k;
  }
  EXPECT_EQ(std::vector<float>(d.vectorA, d.vectorA + 4), unit);
  EXPECT_EQ(std::vector<float>(d.vectorB, d.vectorB + 4), unit);
}

TEST(EffectDrawMaths, DepthBiasMovesTheNearPlaneOfPerspectiveProjections) {
  // A perspective projection for near 10 and far 1000 (row vectors, depth 0..1).
  const float n = 10.0f, f = 1000.0f;
  Matrix44 p = IdentityMatrix;
  p.m[10] = f / (f - n);
  p.m[11] = 1.0f;
  p.m[14] = -n * f / (f - n);
  p.m[15] = 0.0f;
  struct Case {
    float bias, scale;
  };
  for (const Case& c : {Case{-10.0f, 0.001f}, Case{5.0f, 1.5f}, Case{-20.0f, 0.001f}}) {
    Matrix44 out;
    ASSERT_TRUE(DepthBiasProjection(p, c.bias, &out)) << c.bias;
    const float near = c.scale * n;
    EXPECT_NEAR(out.m[10], f / (f - near), 1e-4f) << c.bias;
    EXPECT_NEAR(out.m[14], -near * f / (f - near), 1e-3f * near) << c.bias;
    EXPECT_EQ(out.m[0], p.m[0]);
  }
  Matrix44 untouched = IdentityMatrix;
  EXPECT_FALSE(DepthBiasProjection(p, 0.0f, &untouched));
  EXPECT_FALSE(DepthBiasProjection(p, std::nanf(""), &untouched));
  Matrix44 ortho = IdentityMatrix;
  ortho.m[10] = 0.001f;
  ortho.m[14] = 0.5f;
  EXPECT_FALSE(DepthBiasProjection(ortho, -10.0f, &untouched));
  EXPECT_EQ(std::memcmp(&untouched, &IdentityMatrix, sizeof untouched), 0);
}

DrawPacket BakePacket(int32_t type, std::vector<uint8_t>* bytes) {
  DrawPacket p;
  std::memset(static_cast<void*>(&p), 0, sizeof p);
  p.vertexType = type;
  p.vertexCount = 2;
  p.byteCount = 2 * static_cast<uint32_t>(EffectVertexStride(type));
  bytes->assign(p.byteCount, 0);
  p.vertices = bytes->data();
  p.world = IdentityMatrix;
  p.world.m[12] = 3.0f;
  for (float& c : p.colourMul) c = 1.0f;
  return p;
}

TEST(EffectDrawMaths, BakeScalesAndAddsColourBytes) {
  struct Case {
    int32_t type;
    float mulR, addR;
    uint8_t colourR, addByte;
    uint8_t wantColour, wantAdd;
    float wantX;  // the first vertex's x after the bake (it starts at 1)
  };
  const Case cases[] = {
      {1, 0.5f, 0.0f, 201, 0, 100, 0, 4.0f},    // 201 x 128 >> 8
      {1, 1.5f, 0.0f, 201, 0, 201, 0, 4.0f},    // factor 256: no brightening
      {1, -2.0f, 0.0f, 201, 0, 0, 0, 4.0f},     // a negative factor is 0
      {2, 1.0f, 0.5f, 10, 200, 10, 255, 4.0f},  // 200 + 127 held at 255
      {3, 0.5f, 0.0f, 200, 0, 100, 0, 1.0f},    // positions stay: the matrix goes to the stack
      {3, 1.0f, 0.0f, 200, 0, 200, 0, 1.0f},    // nothing to bake, but marked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.mulR << " " << c.addR);
    std::vector<uint8_t> bytes;
    DrawPacket p = BakePacket(c.type, &bytes);
    p.colourMul[0] = c.mulR;
    p.colourAdd[0] = c.addR;
    const int32_t colourAt = c.type == 3 ? 32 : 8, addAt = c.type == 3 ? 36 : 12;
    const int32_t positionAt = c.type == 1 ? 12 : (c.type == 2 ? 16 : 48);
    bytes[colourAt] = c.colourR;
    if (c.type != 1) bytes[addAt] = c.addByte;
    const float one = 1.0f;
    std::memcpy(&bytes[positionAt], &one, 4);
    BakePacketForMerge(&p);
    EXPECT_EQ(p.baked, 1);
    EXPECT_EQ(bytes[colourAt], c.wantColour);
    if (c.type != 1) { EXPECT_EQ(bytes[addAt], c.wantAdd); }
    float x;
    std::memcpy(&x, &bytes[positionAt], 4);
    EXPECT_EQ(x, c.wantX);
    // A baked packet is never baked again.
    const std::vector<uint8_t> once = bytes;
    BakePacketForMerge(&p);
    EXPECT_EQ(bytes, once);
  }
}

TEST_F(EffectDrawTest, BatchesAreJoinedIntoOneDraw) {
  // Three plain line strips of 4, batched: 4 + 2 + 4 + 2 + 4 vertices in one draw.
  std::vector<DrawPacket*> strip;
  for (int32_t i = 0; i < 3; ++i) {
    strip.push_back(Packet(1, 2, 4, 5));
    strip.back()->mergeable = i < 2;
  }
  pointers[0] = strip[0];
  pointers[1] = strip[1];
  pointers[2] = strip[2];
  m->drawListCount = BuildDrawPacketList(reinterpret_cast<DrawPacket**>(pointers.data()) + 16, 16,
                                         reinterpret_cast<DrawPacket**>(pointers.data()), 3);
  Draw();
  const auto draws = Payloads<DrawPayload>(kCmdDraw);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->indexCount, 16);

  // Two general triangle strips: the join is the first's last vertex twice (index 0) and the
  // second's first twice (index 1), all invisible; the stack holds both matrices.
  DrawPacket* a = Packet(3, 1, 3, 1);
  DrawPacket* b = Packet(3, 1, 3, 1);
  b->world.m[12] = 9.0f;
  auto* va = static_cast<EffectVertex64*>(a->vertices);
  auto* vb = static_cast<EffectVertex64*>(b->vertices);
  for (int32_t i = 0; i < 3; ++i) {
    va[i].colour[3] = vb[i].colour[3] = 255;
    va[i].position[0] = static_cast<float>(i);
    vb[i].position[0] = static_cast<float>(10 + i);
  }
  a->next = b;
  a->batchEnd = b;
  a->batchVertices = 10;
  a->batchBytes = 640;
  std::vector<EffectVertex64> out(10);
  m->drawState.stack.count = 0;
  EXPECT_EQ(MergeBatchVertices(a, out.data()), 640u);
  EXPECT_EQ(m->drawState.stack.count, 2);
  EXPECT_EQ(m->drawState.stack.matrices[1][12], 9.0f);
  const float xs[10] = {0, 1, 2, 2, 2, 10, 10, 10, 11, 12};
  const float index[10] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
  for (int32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(out[i].position[0], xs[i]) << i;
    EXPECT_EQ(out[i].matrixIndex, index[i]) << i;
    EXPECT_EQ(out[i].colour[3], i >= 3 && i < 7 ? 0 : 255) << i;
  }
}

TEST(EffectDrawMaths, TheMatrixStackHolds256) {
  auto stack = std::make_unique<BatchMatrixStack>();
  stack->count = 0;
  for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(PushBatchMatrix(stack.get(), nullptr), i);
  EXPECT_EQ(PushBatchMatrix(stack.get(), &IdentityMatrix), -1);
  EXPECT_EQ(stack->count, 256);
}

}  // namespace
