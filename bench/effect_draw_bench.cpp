// The effect draw list: sorting 16 to 16,384 packets of mixed keys, alone and with the list
// built from them, in seconds a packet, beside std::sort of the same packets' whole sort keys
// (held in rows, as a sort that is given them would hold them) in the same binary; and DrawGroup
// of one frame of 4,096 packets on the recording device with its draw calls, program switches and
// render-state commands per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "effect/effect_draw.h"
#include "effect/effect_packet.h"
#include "effect/pyrel_manager.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"
#include "support/kernel_harness.h"

namespace {

constexpr uint32_t kPackets = 4096;

// Packets of 64 elements over mixed groups, draw keys, vertex types and textures, in the order
// a frame's instance lists would give them.
struct Frame {
  uint32_t count;
  std::deque<EffectElement> elements;
  std::vector<EffectInstance> instances;
  std::vector<DrawPacket> packets;
  std::vector<std::array<uint8_t, 24 * 4>> vertices;
  std::vector<DrawPacket*> order;
  explicit Frame(uint32_t n = kPackets, CPyrelManager* manager = nullptr, int32_t texture = -1)
      : count(n), instances(n), packets(n), vertices(n) {
    for (int32_t e = 0; e < 64; ++e) {
      elements.emplace_back();
      EffectElement& el = elements.back();
      std::memset(static_cast<void*>(&el), 0, sizeof el);
      el.shapeType = 1;
      el.shaderType = e % 3 == 0 ? 2 : (e % 3 == 1 ? 0 : 1);
    }
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (uint32_t i = 0; i < n; ++i) {
      EffectElement& el = elements[next() % 64];
      EffectInstance& inst = instances[i];
      std::memset(static_cast<void*>(&inst), 0, sizeof inst);
      inst.element = &el;
      inst.handle = i + 1;
      inst.viewDepth = static_cast<float>(next() % 1000);
      DrawPacket& p = packets[i];
      std::memset(static_cast<void*>(&p), 0, sizeof p);
      p.instance = &inst;
      p.manager = manager;
      p.valid = 1;
      p.group = static_cast<int32_t>(next() % 2);
      p.layerKey = static_cast<int32_t>(next() % 4);
      p.waterKey = 0;
      p.fourthKey = static_cast<int32_t>(next() % 8);
      p.vertexType = el.shaderType == 2 ? 1 : (el.shaderType == 0 ? 2 : 3);
      p.primitive = 1;
      p.vertexCount = 4;
      p.byteCount = 4u * static_cast<uint32_t>(EffectVertexStride(p.vertexType));
      p.vertices = vertices[i].data();
      for (int32_t& t : p.texIds) t = texture;
      p.stateValues[0] = static_cast<int32_t>(next() % 3);
      p.world = IdentityMatrix;
      for (float& c : p.colourMul) c = 1.0f;
      p.states = PacketStates{p.stateValues[0], 0, 0, 1, 5};
      order.push_back(&p);
    }
    // The bench draws plain packets only: 24-byte vertices fit every packet's buffer.
    for (DrawPacket& p : packets) {
      p.vertexType = 1;
      p.byteCount = 96;
    }
  }
};

// Seconds a packet (shown with its unit prefix: 20n is 20 ns).
void PerPacket(benchmark::State& state, uint32_t packets) {
  state.counters["s/packet"] = benchmark::Counter(static_cast<double>(state.iterations()) * packets,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SortDrawPackets(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  Frame frame(n);
  std::vector<DrawPacket*> sorted(n);
  for (auto _ : state) {
    sorted = frame.order;
    SortDrawPackets(sorted.data(), n);
    benchmark::DoNotOptimize(sorted.data());
  }
  PerPacket(state, n);
}
BENCHMARK(BM_SortDrawPackets)->Arg(16)->Arg(256)->Arg(4096)->Arg(16384)->Unit(benchmark::kMicrosecond);

void BM_SortAndBuildDrawPacketList(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  Frame frame(n);
  std::vector<DrawPacket*> sorted(n), list(n);
  for (auto _ : state) {
    sorted = frame.order;
    SortDrawPackets(sorted.data(), n);
    benchmark::DoNotOptimize(BuildDrawPacketList(list.data(), n, sorted.data(), n));
  }
  PerPacket(state, n);
}
BENCHMARK(BM_SortAndBuildDrawPacketList)->Arg(16)->Arg(256)->Arg(4096)->Arg(16384)->Unit(benchmark::kMicrosecond);

void BM_BuildDrawPacketList(benchmark::State& state) {
  Frame frame;
  std::vector<DrawPacket*> sorted = frame.order, list(kPackets);
  SortDrawPackets(sorted.data(), kPackets);
  for (auto _ : state) benchmark::DoNotOptimize(BuildDrawPacketList(list.data(), kPackets, sorted.data(), kPackets));
  PerPacket(state, kPackets);
}
BENCHMARK(BM_BuildDrawPacketList)->Unit(benchmark::kMicrosecond);

// The reference: the packets' whole sort keys (key triple, fourth key, vertex type, state
// values, element kind, state word, depth, sort key, primitive, the deeper instance, the smaller
// handle) read into rows with the packet, sorted by std::sort and the packets taken back out.
void BM_StdSortOfTheSameKeys(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  Frame frame(n);
  struct Row {
    std::array<int64_t, 14> keys;
    DrawPacket* packet;
  };
  std::vector<Row> rows(n);
  std::vector<DrawPacket*> sorted(n);
  for (auto _ : state) {
    for (uint32_t i = 0; i < n; ++i) {
      DrawPacket* p = frame.order[i];
      rows[i] = {{p->group, p->layerKey, p->waterKey, p->fourthKey, p->vertexType, p->stateValues[0],
                  p->stateValues[1], p->stateValues[2], p->instance->element->shapeType, p->stateWord & 0xC3,
                  static_cast<int64_t>(p->depth), p->sortKey, p->primitive,
                  -static_cast<int64_t>(p->instance->viewDepth) * (int64_t{1} << 32) +
                      static_cast<int64_t>(p->instance->handle)},
                 p};
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.keys < b.keys; });
    for (uint32_t i = 0; i < n; ++i) sorted[i] = rows[i].packet;
    benchmark::DoNotOptimize(sorted.data());
  }
  PerPacket(state, n);
}
BENCHMARK(BM_StdSortOfTheSameKeys)->Arg(16)->Arg(256)->Arg(4096)->Arg(16384)->Unit(benchmark::kMicrosecond);

// One frame's DrawGroup over the sorted, batched list on the recording device.
void BM_DrawGroupFrame(benchmark::State& state) {
  auto mgr = std::make_unique<CTexMgr_Y>();
  KernelHarness harness(KernelHarness::WithTexMgr(mgr.get()));
  if (harness.Start() != 1) {
    state.SkipWithError("no kernel");
    return;
  }
  RenderContext* kernel = harness.kernel();
  auto m = std::make_unique<CPyrelManager>();
  m->root = kernel;
  m->drawState.Reset();
  m->shaders[0].kind = 1;
  m->shaders[1].kind = 4;
  std::vector<void*> pointers(2 * kPackets);
  m->packetPointers = pointers.data();
  m->drawPacketCapacity = kPackets;
  Frame frame(kPackets, m.get(), kernel->whiteTexture);
  auto** sorted = reinterpret_cast<DrawPacket**>(pointers.data());
  std::copy(frame.order.begin(), frame.order.end(), sorted);
  SortDrawPackets(sorted, kPackets);
  for (uint32_t i = 0; i + 1 < kPackets; ++i) sorted[i]->mergeable = ComparePacketKeys(sorted[i], sorted[i + 1], false) == 0;
  m->drawListCount = BuildDrawPacketList(sorted + kPackets, kPackets, sorted, kPackets);
  m->frameCounter = m->drawnFrame = 1;
  double draws = 0, states = 0, switches = 0;
  for (auto _ : state) {
    MessagePump(kernel);
    SetState(kernel, SS_DMA_SET, 0, 0);
    const int32_t row = kernel->draw.recordingRow;
    const int32_t from = kernel->draw.commands.writePos[row].load();
    for (int32_t group = 0; group < 2; ++group)
      for (int32_t key = 0; key < 4; ++key)
        PyrelDrawGroup(m.get(), group, key, 0, &IdentityMatrix, &IdentityMatrix, -1, nullptr, -1, nullptr);
    const int32_t to = kernel->draw.commands.writePos[row].load();
    for (int32_t i = from; i != to; i = (i + 1) % kRowCommands) {
      const int32_t kind = kernel->draw.commands.commands[row][i].kind;
      draws += kind == kCmdDraw;
      states += kind == kCmdRenderState;
    }
    switches += m->drawStats.totalSwitches;
    m->drawStats.totalSwitches = 0;
    SetState(kernel, SS_DMA_START, 0, 0);
    SetState(kernel, 34, 0, 0);
    EndFrame(kernel);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["draws/frame"] = draws / n;
  state.counters["states/frame"] = states / n;
  state.counters["switches/frame"] = switches / n;
  state.counters["packets/frame"] = kPackets;
}
BENCHMARK(BM_DrawGroupFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
