// Draw packets of an instance, vertex memory from the worker's chunks and the render states a
// packet switches on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effect/effect_packet.h"
#include "effect_events_fixture.h"

namespace {

class EffectPacket : public EffectEventsBase {
 protected:
  void SetUp() override {
    EffectEventsBase::SetUp();
    m()->shaders[0].kind = 1;
    m()->shaders[1].kind = 4;
    m()->frame.frameSerial = 5;
  }
  void Done(EffectInstance* inst) {
    PyrelReleaseInstance(m(), inst, 0);
    CPyrelMemoryPool::Free(&m()->instances, 0, inst, false);
  }
  DrawPacket* Main(EffectInstance* inst) { return static_cast<DrawPacket*>(inst->drawPackets[0]); }
  // A trail element of n points sampled one a frame.
  EffectInstance* TrailOf(int32_t n, int32_t segmentsV) {
    EffectElement& e = E(3);
    e.shapeType = 9;
    e.life = -1.0f;
    e.size[0] = 1000.0f;
    e.segmentsU = 0;
    e.segmentsV = segmentsV;
    e.shapeFlags = 0;
    EffectInstance* inst = Make(3);
    for (int32_t f = 0; f < n; ++f) Step(inst);
    return inst;
  }
  std::vector<EffectMeshVertex> quad = std::vector<EffectMeshVertex>(4);
};

TEST_F(EffectPacket, ATrailPacketIsBakedInWorldSpace) {
  struct Case {
    int32_t shaderType, vertexType;
  };
  for (const Case& c : {Case{0, 2}, Case{1, 3}, Case{5, 1}}) {
    SCOPED_TRACE(c.shaderType);
    E(3).shaderType = c.shaderType;
    EffectInstance* inst = TrailOf(10, 1);
    ASSERT_EQ(inst->trailCount, 10);
    ASSERT_TRUE(inst->drawn);
    const DrawPacket* p = Main(inst);
    EXPECT_EQ(p->vertexCount, 20u);
    EXPECT_EQ(p->vertexType, c.vertexType);
    EXPECT_EQ(p->primitive, 1);
    EXPECT_EQ(p->byteCount, 20u * static_cast<uint32_t>(EffectVertexStride(c.vertexType)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p->vertices) % 16u, 0u);
    EXPECT_TRUE(p->baked);
    EXPECT_EQ(std::memcmp(&p->world, &IdentityMatrix, sizeof p->world), 0);
    Done(inst);
  }
  // One point draws nothing.
  EffectInstance* one = TrailOf(1, 1);
  EXPECT_FALSE(one->drawn);
  EXPECT_EQ(one->drawPackets[0], nullptr);
  Done(one);
}

TEST_F(EffectPacket, AnOverlongTrailIsCutAtItsMemory) {
  PyrelSettings s = TestSettings(1);
  s.trailCapacity = 1024;
  manager = std::make_unique<ScopedManager>(s);
  set = AddElementSet(m(), 1, "long", {1, 2, 3});
  m()->frame.frameTime = 1.0f;
  EffectInstance* inst = nullptr;
  // 64 strips of 600 points need 77,052 vertices: more than a packet holds.
  // A growing trail opens a chunk of its own size every frame: start the last one afresh.
  const std::string log = CaptureStdout([&] {
    inst = TrailOf(599, 64);
    AgeDrawBuffers(m(), 0, true);
    Step(inst);
  });
  ASSERT_EQ(inst->trailCount, 600);
  EXPECT_EQ(TrailVertexCount(inst), 77052);
  ASSERT_TRUE(inst->drawn);
  EXPECT_EQ(Main(inst)->vertexCount, 0xFFFFu);
  EXPECT_NE(log.find("Pyrel Locus VtxCount is not match"), std::string::npos);
  Done(inst);
}

TEST_F(EffectPacket, MainPacketsByShapeAndAlpha) {
  EffectElement& e = E(1);
  e.shapeType = 1;
  e.life = -1.0f;
  e.meshes[0] = ElementMesh{reinterpret_cast<uint8_t*>(quad.data()), 4, 1};
  e.sortKey0 = 3;
  e.shapeFlags = 0x80 | 0x02;
  EffectInstance* inst = Make(1);
  Step(inst);
  ASSERT_TRUE(inst->drawn);
  const DrawPacket* p = Main(inst);
  EXPECT_EQ(p->vertexCount, 4u);
  EXPECT_EQ(p->vertexType, 2);
  EXPECT_EQ(p->states.blend, 3);
  EXPECT_EQ(p->states.flags, 4 | 8);  // depth write off, bit 3 from shape flag 0x80
  EXPECT_EQ(CPyrelMemoryPool::UsedCount(&m()->drawPackets), 1u);
  // Alpha 0: the packet goes back.
  KeyBuild k{};
  KeyBuildInit(&k);
  KeyBuildSetValue(&k, 1.0f, 1.0f, 1.0f, 0.0f);
  ASSERT_TRUE(e.tracks[kTrackCOLO].keys.InsertKey(0, &k));
  e.tracks[kTrackCOLO].trackFlags = 1;
  Step(inst);
  EXPECT_FALSE(inst->drawn);
  EXPECT_EQ(inst->drawPackets[0], nullptr);
  EXPECT_EQ(CPyrelMemoryPool::UsedCount(&m()->drawPackets), 0u);
  e.tracks[kTrackCOLO].keys.Free();
  e.tracks[kTrackCOLO].trackFlags = 0;

  // Shape 0 only with the first debug kind.
  e.shapeType = 0;
  Step(inst);
  EXPECT_FALSE(inst->drawn);
  m()->drawParams[0] = 1;
  Step(inst);
  EXPECT_TRUE(inst->drawn);
  EXPECT_EQ(Main(inst)->fourthKey, 0x7FFFFFFF);
  Done(inst);
}

TEST_F(EffectPacket, DebugPacketsForHitVolumeAndVibration) {
  EffectElement& e = E(1);
  e.shapeType = 1;
  e.life = -1.0f;
  e.collisionFlags = 1 | 2;
  e.collisionKind = 3;
  KeyBuild k{};
  KeyBuildInit(&k);
  KeyBuildSetValue(&k, 2.0f, 1.0f, 0.0f, 90.0f);
  ASSERT_TRUE(e.tracks[kTrackCOLL].keys.InsertKey(0, &k));
  e.tracks[kTrackCOLL].trackFlags = 1;
  e.vibFlags = 1;
  e.vibRange = -1.0f;
  std::vector<EffectMeshVertex> sphere(12);
  e.meshes[2] = ElementMesh{reinterpret_cast<uint8_t*>(sphere.data()), 12, 4};
  m()->drawParams[0] = 2 | 4;
  EffectInstance* inst = Make(1);
  inst->motionVectors[0] = Vec4{0, 0, 0, 0};
  Step(inst);
  ASSERT_TRUE(inst->drawn);
  int32_t kind = 0;
  const int32_t sector = WireSector(nullptr, &kind, 1.5707964f, 255, 0);
  const auto* hit = static_cast<DrawPacket*>(inst->drawPackets[1]);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->vertexCount, static_cast<uint32_t>(sector));
  EXPECT_EQ(hit->vertexType, 2);
  EXPECT_EQ(hit->primitive, kind);
  const auto* vib = static_cast<DrawPacket*>(inst->drawPackets[2]);
  ASSERT_NE(vib, nullptr);
  EXPECT_EQ(vib->vertexCount, 12u);
  EXPECT_FLOAT_EQ(vib->world.m[0], 100.0f);
  EXPECT_FLOAT_EQ(vib->world.m[10], 100.0f);
  e.tracks[kTrackCOLL].keys.Free();
  Done(inst);
}

TEST_F(EffectPacket, VertexMemoryIsBumpedFromChunks) {
  EffectInstance* a = Make(1);
  auto* first = static_cast<uint8_t*>(AllocPacketVertices(m(), 0, a, 100));
  auto* second = static_cast<uint8_t*>(AllocPacketVertices(m(), 0, a, 100));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16u, 0u);
  EXPECT_EQ(second - first, 112);
  const PyrelDrawBuffer* chunk = m()->frame.workers[0].drawBuffers;
  ASSERT_NE(chunk, nullptr);
  EXPECT_GE(chunk->size - (first - static_cast<uint8_t*>(chunk->memory)), 0x80000u);
  // Another group opens its own chunk; a request above a chunk gets one of its size.
  EffectInstance* b = Make(1);
  b->group = 1;
  auto* other = static_cast<uint8_t*>(AllocPacketVertices(m(), 0, b, 16));
  EXPECT_NE(m()->frame.workers[0].drawBuffers, chunk);
  EXPECT_FALSE(other >= first && other < first + 0x80000);
  ASSERT_NE(AllocPacketVertices(m(), 0, a, 0x90000), nullptr);
  // The next frame starts the chunks empty again.
  m()->frame.mode = -1;
  AgeDrawBuffers(m(), 0, false);
  int32_t chunks = 0;
  for (const PyrelDrawBuffer* c = m()->frame.workers[0].drawBuffers; c; c = c->next, ++chunks)
    EXPECT_LT(c->used, 16u);
  EXPECT_EQ(chunks, 3);
  AgeDrawBuffers(m(), 0, true);
  EXPECT_EQ(m()->frame.workers[0].drawBuffers, nullptr);
  CPyrelMemoryPool::Free(&m()->instances, 0, a, false);
  CPyrelMemoryPool::Free(&m()->instances, 0, b, false);
}

struct StateCall {
  int32_t id, a, b;
};
std::vector<StateCall>& Calls() {
  static std::vector<StateCall> calls;
  return calls;
}
int32_t Record(RenderContext*, int32_t id, int32_t a, int32_t b, ParallelDrawContext*, int64_t) {
  Calls().push_back(StateCall{id, a, b});
  return 0;
}

TEST(EffectPacketStates, OnlyChangesAreIssued) {
  const PacketStates s{3, 1, 2, 40, 1 | 4 | 8};
  int32_t word = -1;
  Calls().clear();
  ApplyPacketStates(&s, nullptr, nullptr, 77, &word, Record);
  const std::vector<std::vector<int32_t>> want = {{0, 14, 0}, {1, 2, 0}, {6, 1, 0}, {2, 1, 40}, {7, 1, 0},
                                                  {9, 1, 0},  {5, 0, 0}, {3, 1, 0}, {8, 0, 0}};
  ASSERT_EQ(Calls().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(Calls()[i].id, want[i][0]) << i;
    EXPECT_EQ(Calls()[i].a, want[i][1]) << i;
    EXPECT_EQ(Calls()[i].b, want[i][2]) << i;
  }
  EXPECT_EQ(word, 77);
  Calls().clear();
  ApplyPacketStates(&s, &s, nullptr, 77, &word, Record);
  EXPECT_TRUE(Calls().empty());
  PacketStates next = s;
  next.flags = 1 | 4;
  next.blend = 9;  // no such blend: nothing issued for it
  ApplyPacketStates(&next, &s, nullptr, 77, &word, Record);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(word, 0);
}

}  // namespace
