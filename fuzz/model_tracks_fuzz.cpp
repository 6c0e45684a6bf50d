// Reads arbitrary bytes as a "KA3_" key block and samples the track it gives at assorted
// times, then as a motion-list buffer (its length word set to the real size, as the model
// reader does) that maps times, edits its clip sequence and tells the playing clip.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fuzz_support.h"
#include "libmisc/heap.h"
#include "model/clip_sequence.h"
#include "model/node.h"

namespace {

float g_sink = 0.0f;

fuzz::Bytes Ka3Seed() {
  fuzz::Bytes b(64 + 72 * 3, 0);
  std::memcpy(b.data(), "KA3_", 4);
  const uint32_t version = 0x10000, count = 3, flags = 0xC0, rottype = 7;
  std::memcpy(b.data() + 4, &version, 4);
  std::memcpy(b.data() + 12, &count, 4);
  std::memcpy(b.data() + 16, &flags, 4);
  std::memcpy(b.data() + 20, &rottype, 4);
  const int32_t modes[3] = {0x4, 0x20, 0x8};
  for (int32_t k = 0; k < 3; ++k) {
    uint8_t* r = b.data() + 64 + 72 * k;
    const float value[4] = {0.1f * static_cast<float>(k), 0, 0, 1};
    std::memcpy(r, value, 16);
    const int32_t frame = 5 * k;
    std::memcpy(r + 64, &frame, 4);
    std::memcpy(r + 68, &modes[k], 4);
  }
  return b;
}

fuzz::Bytes ListSeed() {
  fuzz::Bytes b(kMotionListBytes, 0);
  auto put = [&](size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
  put(0, kMotionListBytes);
  put(8, 3);
  put(12, 2);
  put(16, 1);
  put(20, 0);
  put(528, 2);
  std::memcpy(b.data() + 532, "idle", 4);
  std::memcpy(b.data() + 564, "walk", 4);
  put(2580, 0);
  put(2584, 10);
  put(2836, 10);
  put(2840, 30);
  put(3096, 1);
  return b;
}

const float kTimes[] = {-7.5f, -1.0f, 0.0f, 2.5f, 5.0f, 1e9f, -1e9f, std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity()};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Quiet();
  MemInit();
  fuzz::WriteSeeds(*argc, *argv, {{"ka3", Ka3Seed()}, {"list", ListSeed()}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CKeyTrack track;
  if (track.LoadBlock(data, size)) {
    int32_t hints[2] = {0, 0};
    for (float t : kTimes) {
      Vec4 v;
      track.SampleChannel(t, &v, true, true, hints);
      track.SampleChannel(t, &v, false, false, nullptr);
      g_sink += v.x;
    }
  }
  track.Free();

  // The buffer as a node's motion list in both slots.
  const size_t bytes = size < 4 ? 4 : size;
  CNode node;
  for (int32_t slot : {6, 7}) {
    auto* list = static_cast<uint8_t*>(MemAlloc(bytes));
    std::memset(list, 0, bytes);
    std::memcpy(list, data, size);
    const int32_t length = static_cast<int32_t>(bytes);
    std::memcpy(list, &length, 4);
    node.m_plugtag[slot] = kMotionListTag;
    node.m_plugdata[slot] = list;
  }
  for (float t : kTimes) {
    int32_t index = 0;
    g_sink += MotionListLocalTime(node.m_plugdata[6], t, &index);
    const char* clip = nullptr;
    MotionListClipAt(&node, t, &clip);
    if (clip) g_sink += static_cast<float>(clip[0]);
  }
  MotionListSetClip(&node, "walk", 3, 1);
  MotionListSetClip(&node, "idle", 0, -1);
  node.Animate(4.0f, 0);
  MotionListSetClip(&node, "idle", 2, 0);
  node.Release(0);
  return 0;
}
