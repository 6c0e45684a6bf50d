// The frame's draw-packet list: the packet order, which neighbours may share a draw, the chains
// and batches of the list, and the workers' merge passes that bake each packet once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "effect/effect_draw.h"
#include "effect/effect_packet.h"
#include "effect_fixture.h"

namespace {

// Packets over their own instances and elements, as the builders leave them.
class PacketSet {
 public:
  DrawPacket* Add(int32_t vertexType = 1, int32_t vertices = 4, int32_t primitive = 5) {
    elements_.emplace_back();
    EffectElement& e = elements_.back();
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    e.shapeType = 1;
    e.shaderType = vertexType == 2 ? 0 : (vertexType == 3 ? 1 : 2);
    instances_.emplace_back();
    EffectInstance& inst = instances_.back();
    std::memset(static_cast<void*>(&inst), 0, sizeof inst);
    inst.element = &e;
    inst.handle = instances_.size();
    packets_.emplace_back();
    DrawPacket& p = packets_.back();
    std::memset(static_cast<void*>(&p), 0, sizeof p);
    p.instance = &inst;
    p.valid = 1;
    p.vertexType = vertexType;
    p.primitive = primitive;
    p.vertexCount = static_cast<uint32_t>(vertices);
    p.byteCount = p.vertexCount * static_cast<uint32_t>(EffectVertexStride(vertexType));
    p.world = IdentityMatrix;
    for (float& c : p.colourMul) c = 1.0f;
    for (int32_t& t : p.texIds) t = -1;
    return &p;
  }
  std::vector<DrawPacket*> All() {
    std::vector<DrawPacket*> out;
    for (DrawPacket& p : packets_) out.push_back(&p);
    return out;
  }

 private:
  std::deque<EffectElement> elements_;
  std::deque<EffectInstance> instances_;
  std::deque<DrawPacket> packets_;
};

int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

TEST(DrawPacketKeys, FirstDifferenceDecidesStrictAndMergeOrder) {
  struct Case {
    const char* what;
    void (*change)(DrawPacket* b);
    int32_t strict, loose;  // sign of Compare(a, b)
  };
  const Case cases[] = {
      {"equal", [](DrawPacket*) {}, 0, 0},
      {"group", [](DrawPacket* b) { b->group = 1; }, -1, -1},
      {"draw key 2", [](DrawPacket* b) { b->layerKey = -1; }, 1, 1},
      {"draw key 3", [](DrawPacket* b) { b->waterKey = 2; }, -1, -1},
      {"fourth key: only the strict order", [](DrawPacket* b) { b->fourthKey = 9; }, -1, 0},
      {"vertex type", [](DrawPacket* b) { b->vertexType = 2; }, -1, -1},
      {"state value", [](DrawPacket* b) { b->stateValues[2] = -3; }, 1, 1},
      {"state word bit 0x40", [](DrawPacket* b) { b->stateWord = 0x40; }, -1, -1},
      {"state word bit 0x04 is not a key", [](DrawPacket* b) { b->stateWord = 0x04; }, 0, 0},
      {"depth", [](DrawPacket* b) { b->depth = -1.0f; }, 1, 1},
      {"sort key", [](DrawPacket* b) { b->sortKey = 5; }, -1, -1},
      {"primitive", [](DrawPacket* b) { b->primitive = 1; }, 1, 1},
      // Colour add of a plain packet: G counts 60, R 30, B 10.
      {"add G outweighs R", [](DrawPacket* b) { b->colourAdd[0] = -0.5f, b->colourAdd[1] = 0.3f; }, -1, -1},
      {"add B alone", [](DrawPacket* b) { b->colourAdd[2] = -0.1f; }, 1, 1},
      // A texture the plain path does not read is no key.
      {"texture of a plain packet", [](DrawPacket* b) { b->texIds[0] = 3; }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PacketSet set;
    DrawPacket* a = set.Add();
    DrawPacket* b = set.Add();
    b->instance->element = a->instance->element;
    c.change(b);
    EXPECT_EQ(Sign(ComparePacketKeys(a, b, true)), c.strict);
    EXPECT_EQ(Sign(ComparePacketKeys(a, b, false)), c.loose);
  }
}

TEST(DrawPacketKeys, ProgramTexturesAndShaderEntries) {
  PacketSet set;
  // The light program reads one texture, the general program four.
  DrawPacket* a = set.Add(2);
  DrawPacket* b = set.Add(2);
  b->texIds[1] = 7;
  EXPECT_EQ(ComparePacketKeys(a, b, false), 0);
  b->texIds[0] = 7;
  EXPECT_LT(ComparePacketKeys(a, b, false), 0);
  DrawPacket* c = set.Add(3);
  DrawPacket* d = set.Add(3);
  d->texIds[3] = 2;
  EXPECT_LT(ComparePacketKeys(c, d, false), 0);
  d->texIds[3] = -1;
  // Different elements of the general kind compare their variant.
  d->instance->element = const_cast<EffectElement*>(c->instance->element);
  EXPECT_EQ(ComparePacketKeys(c, d, false), 0);
  // An enabled entry that differs orders by the instances' depth, deeper first, never equal.
  auto* e = const_cast<EffectElement*>(c->instance->element);
  e->shaderFlags = 1;
  c->paramOn[0] = d->paramOn[0] = 1;
  d->params[0][0] = 0.5f;
  c->instance->viewDepth = 10.0f;
  d->instance->viewDepth = 20.0f;
  EXPECT_GT(ComparePacketKeys(c, d, false), 0);
  EXPECT_LT(ComparePacketKeys(d, c, false), 0);
  d->instance->viewDepth = 10.0f;
  EXPECT_LT(ComparePacketKeys(c, d, false), 0);  // the smaller handle first
}

TEST(DrawPacketKeys, ModelsAreNeverMergedAndOrderByName) {
  PacketSet set;
  DrawPacket* a = set.Add(0, 0);
  DrawPacket* b = set.Add(0, 0);
  auto* ea = const_cast<EffectElement*>(a->instance->element);
  auto* eb = const_cast<EffectElement*>(b->instance->element);
  ea->shapeType = eb->shapeType = 2;
  a->model = b->model = reinterpret_cast<CNode*>(ea);  // never followed by the keys
  std::strcpy(ea->modelName, "rock");
  std::strcpy(eb->modelName, "bush");
  EXPECT_EQ(ComparePacketKeys(a, b, false), 1);
  EXPECT_EQ(ComparePacketKeys(b, a, false), 1);
  EXPECT_GT(ComparePacketKeys(a, b, true), 0);
  std::strcpy(eb->modelName, "rock");
  EXPECT_EQ(ComparePacketKeys(a, b, true), 0);
  // The whole order then puts the deeper instance first.
  a->instance->viewDepth = 1.0f;
  b->instance->viewDepth = 2.0f;
  EXPECT_GT(ComparePackets(a, b), 0);
}

TEST(DrawPacketKeys, SortingFollowsTheWholeOrder) {
  PacketSet set;
  uint32_t seed = 99;
  auto next = [&seed](uint32_t n) { return static_cast<int32_t>(((seed = seed * 1103515245u + 12345u) >> 16) % n); };
  std::vector<DrawPacket*> packets;
  for (int32_t i = 0; i < 600; ++i) {
    DrawPacket* p = set.Add(1 + next(2), 4, next(2) ? 1 : 5);
    p->group = next(2);
    p->layerKey = next(3) - 1;
    p->fourthKey = next(3);
    p->texIds[0] = next(3) - 1;
    p->stateValues[1] = next(2);
    p->depth = static_cast<float>(next(3));
    p->colourAdd[1] = static_cast<float>(next(2)) * 0.5f;
    p->instance->viewDepth = static_cast<float>(next(50));
    packets.push_back(p);
  }
  SortDrawPackets(packets.data(), static_cast<uint32_t>(packets.size()));
  for (size_t i = 0; i + 1 < packets.size(); ++i) ASSERT_LE(ComparePackets(packets[i], packets[i + 1]), 0) << i;
}

// Every kind of packet the order knows, in lists small and large: texture ids and state values
// wide apart (keys that pack into one word and keys that do not), negative and signed-zero
// depths, general-program elements with and without parameter groups, packets without an
// instance, models and differing colour adds. The sorted list is the packets once each, every
// neighbour in the whole order.
TEST(DrawPacketKeys, SortingFollowsTheWholeOrderForEveryKindOfPacket) {
  for (const uint32_t n : {2u, 17u, 300u, 5000u}) {
    for (const bool wide : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (wide ? " wide keys" : " narrow keys"));
      PacketSet set;
      uint32_t seed = n * 7 + (wide ? 1 : 0);
      auto next = [&seed](uint32_t m) {
        return static_cast<int32_t>(((seed = seed * 1103515245u + 12345u) >> 16) % m);
      };
      const float depths[] = {-2.5f, -0.0f, 0.0f, 1.0f, 3.0f};
      std::vector<DrawPacket*> packets;
      for (uint32_t i = 0; i < n; ++i) {
        const int32_t type = 1 + next(3);
        DrawPacket* p = set.Add(type, 4, next(2) ? 1 : 5);
        p->group = next(2);
        p->layerKey = next(3) - 1;
        p->fourthKey = next(3);
        for (int32_t& t : p->texIds) t = wide ? next(4) * 100000000 - 150000000 : next(3) - 1;
        p->stateValues[1] = wide ? next(3) * 700000000 : next(2);
        p->stateValues[2] = wide ? -next(3) * 900000000 : 0;
        p->depth = depths[next(5)];
        p->sortKey = next(2);
        p->colourAdd[1] = static_cast<float>(next(2)) * 0.5f;
        p->instance->viewDepth = static_cast<float>(next(50)) - 25.0f;
        EffectElement* e = const_cast<EffectElement*>(p->instance->element);
        if (type == 3) {
          e->shaderVariant = next(3) - 1;
          e->shaderFlags = next(4) == 0 ? 0x2u : 0x40u;
          p->paramOn[1] = static_cast<uint8_t>(next(2));
        }
        if (next(40) == 0) p->instance = nullptr;
        packets.push_back(p);
      }
      std::vector<DrawPacket*> sorted = packets;
      SortDrawPackets(sorted.data(), n);
      std::vector<DrawPacket*> a = packets, b = sorted;
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      ASSERT_EQ(a, b) << "not the same packets";
      for (size_t i = 0; i + 1 < sorted.size(); ++i) ASSERT_LE(ComparePackets(sorted[i], sorted[i + 1]), 0) << i;
    }
  }
}

// Runs of equal leading keys short and long (sorted by insertion or all together in passes and
// dealt back to their runs), with depths, sort keys and instance depths over wide ranges, and
// packets of one instance that the whole order finds equal: every neighbour in order, and equal
// packets in the order they were given.
TEST(DrawPacketKeys, RunsShortAndLongKeepTheirRunsAndEqualPacketsTheirOrder) {
  for (const uint32_t runLength : {1u, 3u, 8u, 9u, 40u, 700u}) {
    SCOPED_TRACE("runs of " + std::to_string(runLength));
    PacketSet set;
    uint32_t seed = runLength * 31 + 5;
    auto next = [&seed](uint32_t m) { return ((seed = seed * 1103515245u + 12345u) >> 8) % m; };
    std::vector<DrawPacket*> packets;
    for (int32_t run = 0; run < 6; ++run)
      for (uint32_t i = 0; i < runLength; ++i) {
        DrawPacket* p = set.Add(1, 4, 5);
        p->group = run % 2;
        p->layerKey = run / 2 * 40000;
        p->depth = next(3) == 0 ? 0.0f : static_cast<float>(next(2000000)) * 0.37f - 300000.0f;
        p->sortKey = static_cast<int32_t>(next(5)) - 2;
        p->instance->viewDepth = static_cast<float>(next(100000)) / 7.0f;
        p->instance->handle = next(4) == 0 ? 1u : 0x100000000ull + next(1u << 30);
        packets.push_back(p);
        // A second packet of the same instance: equal to it in the whole order.
        if (next(5) == 0) {
          DrawPacket* twin = set.Add(1, 4, 5);
          const uint8_t* from = reinterpret_cast<const uint8_t*>(p);
          std::memcpy(static_cast<void*>(twin), from, sizeof *twin);
          packets.push_back(twin);
        }
      }
    std::reverse(packets.begin(), packets.end());
    std::vector<DrawPacket*> sorted = packets;
    SortDrawPackets(sorted.data(), static_cast<uint32_t>(sorted.size()));
    auto place = [&](const DrawPacket* p) { return std::find(packets.begin(), packets.end(), p) - packets.begin(); };
    for (size_t i = 0; i + 1 < sorted.size(); ++i) {
      const int32_t order = ComparePackets(sorted[i], sorted[i + 1]);
      ASSERT_LE(order, 0) << i;
      if (order == 0) {
        ASSERT_LT(place(sorted[i]), place(sorted[i + 1])) << i;
      }
    }
    std::vector<DrawPacket*> a = packets, b = sorted;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    ASSERT_EQ(a, b) << "not the same packets";
  }
}

// The list built from packets in this order, each marked mergeable as given.
struct Built {
  std::vector<DrawPacket*> list;
  std::string log;
};
Built Build(const std::vector<DrawPacket*>& sorted, uint32_t capacity) {
  Built out;
  out.list.assign(std::max<uint32_t>(capacity, 1), nullptr);
  uint32_t n = 0;
  out.log = CaptureStdout([&] { n = BuildDrawPacketList(out.list.data(), capacity, sorted.data(), sorted.size()); });
  out.list.resize(n);
  return out;
}

TEST(DrawPacketList, ChainsByKeyTripleAndBatchesWithJoins) {
  PacketSet set;
  // Three line strips of 4, all mergeable into the next: 4 + 2 + 4 + 2 + 4 vertices.
  std::vector<DrawPacket*> p;
  for (int32_t i = 0; i < 3; ++i) p.push_back(set.Add(1, 4, 5));
  DrawPacket* skipped = set.Add();
  skipped->valid = 0;
  DrawPacket* other = set.Add();
  other->layerKey = 3;
  p[0]->mergeable = p[1]->mergeable = 1;
  const Built b = Build({p[0], p[1], skipped, p[2], other}, 8);
  ASSERT_EQ(b.list.size(), 2u);
  EXPECT_EQ(b.list[0], p[0]);
  EXPECT_EQ(b.list[1], other);
  EXPECT_EQ(p[0]->next, p[1]);
  EXPECT_EQ(p[1]->next, p[2]);
  EXPECT_EQ(p[2]->next, nullptr);
  EXPECT_EQ(other->next, nullptr);
  EXPECT_EQ(p[0]->batchEnd, p[2]);
  EXPECT_EQ(p[0]->batchVertices, 16u);
  EXPECT_EQ(p[0]->batchBytes, 16u * 24u);
  EXPECT_EQ(p[1]->batchEnd, nullptr);
  EXPECT_EQ(b.log, "");
}

TEST(DrawPacketList, BatchLimits) {
  struct Case {
    const char* what;
    int32_t vertexType, vertices, primitive, count;
    int32_t batched;  // members of the first batch (1: not batched)
  };
  const Case cases[] = {
      {"two of 40,000 vertices stay apart", 1, 40000, 0, 2, 1},
      {"strips fill 0xFFFB vertices with their joins", 1, 16379, 1, 4, 4},  // 4 x 16379 + 12 = 0xFFF8
      {"one vertex more does not join", 1, 16380, 1, 4, 3},
      {"general packets take 256 members", 3, 3, 0, 300, 256},
      {"plain packets have no member limit", 1, 3, 0, 300, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PacketSet set;
    std::vector<DrawPacket*> p;
    for (int32_t i = 0; i < c.count; ++i) {
      p.push_back(set.Add(c.vertexType, c.vertices, c.primitive));
      p.back()->mergeable = i + 1 < c.count;
    }
    const Built b = Build(p, 4);
    ASSERT_EQ(b.list.size(), 1u);
    int32_t members = 1;
    if (p[0]->batchEnd)
      for (DrawPacket* q = p[0]; q != p[0]->batchEnd; q = q->next) ++members;
    EXPECT_EQ(members, c.batched);
    EXPECT_LE(p[0]->batchVertices, 0xFFFBu);
  }
}

TEST(DrawPacketList, AFullListIsLoggedAndTheRestLeftOut) {
  PacketSet set;
  DrawPacket* a = set.Add();
  DrawPacket* b = set.Add();
  b->group = 1;
  Built none = Build({a, b}, 0);
  EXPECT_TRUE(none.list.empty());
  EXPECT_EQ(none.log, "!Err! DrawPacketList is full!!\n");
  Built one = Build({a, b}, 1);
  ASSERT_EQ(one.list.size(), 1u);
  EXPECT_EQ(one.list[0], a);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(one.log, "!Err! DrawPacketList is full!!\n");
}

TEST(DrawPacketList, MergePassesGrowBySixtyFour) {
  const struct {
    uint32_t count;
    int32_t passes;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {64, 1}, {65, 2}, {4096, 2}, {4097, 3}};
  for (const auto& c : cases) EXPECT_EQ(PyrelMergePassCount(c.count), c.passes) << c.count;
}

// Every worker's frame builds one plain packet per instance: half colour, equal keys, so all
// neighbours merge and every packet is baked; a packet baked twice would end at a quarter.
struct BakeWorld {
  static constexpr int32_t kInstances = 200;
  static constexpr size_t kSlots = 1024;  // more than the pool holds
  std::vector<DrawPacket> packets = std::vector<DrawPacket>(kSlots);
  std::vector<EffectVertex24> vertices = std::vector<EffectVertex24>(kSlots * 4);
  EffectElement element{};

  void Install(CPyrelManager* m) {
    element.shapeType = 1;
    element.shaderType = 2;
    m->stages.user = this;
    m->stages.step = [](CPyrelManager* m, EffectInstance* inst, uint32_t, void* user) {
      auto* self = static_cast<BakeWorld*>(user);
      const int32_t slot = CPyrelMemoryPool::IndexOf(&m->instances, inst);
      DrawPacket& p = self->packets[static_cast<size_t>(slot)];
      std::memset(static_cast<void*>(&p), 0, sizeof p);
      p.instance = inst;
      p.manager = m;
      p.valid = 1;
      p.vertexType = 1;
      p.primitive = 5;
      p.vertexCount = 4;
      p.byteCount = 96;
      p.world = IdentityMatrix;
      p.world.m[12] = 1.0f;
      p.colourMul[0] = 0.5f;
      p.colourMul[1] = p.colourMul[2] = p.colourMul[3] = 1.0f;
      EffectVertex24* v = &self->vertices[static_cast<size_t>(slot) * 4];
      for (int32_t k = 0; k < 4; ++k) v[k] = EffectVertex24{0, 0, {200, 100, 50, 255}, {0, 0, 0}};
      p.vertices = v;
      inst->drawPackets[0] = &p;
      inst->drawn = 1;
    };
  }
};

class MergePassWorkers : public testing::TestWithParam<uint32_t> {};

TEST_P(MergePassWorkers, BakeEachPacketOnce) {
  PyrelSettings s = TestSettings(GetParam());
  s.drawPacketCapacity = 256;
  ScopedManager m(s);
  BakeWorld world;
  world.Install(m.get());
  world.element.shapeType = 1;
  for (int32_t i = 0; i < BakeWorld::kInstances; ++i) {
    PyrelPlayParams p = PlayParams();
    ASSERT_NE(PyrelPlayEffect(m.get(), 0, &p), 0u);
  }
  m.Frame();  // the play cues
  for (int32_t frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(PyrelQueueGlobalParams(m.get()));
    m.Frame();
    EXPECT_EQ(m->drawnFrame, m->frameCounter);
    EXPECT_EQ(m->collectedPackets, static_cast<uint32_t>(BakeWorld::kInstances));
    // One key triple: one list entry, its chain in batches.
    EXPECT_EQ(m->drawListCount, 1u);
    int32_t built = 0;
    for (size_t i = 0; i < BakeWorld::kSlots; ++i) {
      const DrawPacket& p = world.packets[i];
      if (!p.valid) continue;
      ++built;
      ASSERT_TRUE(p.baked) << i;
      const EffectVertex24& v = world.vertices[i * 4];
      EXPECT_EQ(v.colour[0], 100) << i;  // 200 x 128 >> 8, once
      EXPECT_EQ(v.position[0], 1.0f) << i;
      EXPECT_EQ(p.colourMul[0], 1.0f);
    }
    EXPECT_EQ(built, BakeWorld::kInstances);
  }
}

INSTANTIATE_TEST_SUITE_P(Workers, MergePassWorkers, testing::Values(4u, 16u));

}  // namespace
