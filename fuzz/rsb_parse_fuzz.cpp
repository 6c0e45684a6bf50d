// Arbitrary bytes as an rsb scene image: a parse on a fresh scene heap, then every record an
// accepted scene points at is read through the views (the same walks the player makes), and the
// tables go back. Seeds are writer-made scenes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "menu9/rsb_scene.h"
#include "rsb_seeds.h"

namespace {

uint64_t g_sink = 0;

void World() {
  fuzz::Quiet();
  MemInit();
}

fuzz::Seeds MakeSeeds() { return RsbSeeds(); }

}  // namespace

FUZZ_INITIALIZE(World, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The parse keeps pointers into the image: a copy of its own, as a loaded file would be.
  const std::vector<uint8_t> image(data, data + size);
  RsfHeap heap;
  if (!RsfHeapInit(&heap)) return 0;
  RsfScene s;
  auto acquire = [](void* context, RsfScene* scene, uint32_t index) {
    *static_cast<uint64_t*>(context) += scene->records[index].id;
  };
  RsbParseOptions hooks;
  hooks.acquire = acquire;
  hooks.context = &g_sink;
  if (RsbParse(&heap, &s, image.data(), image.size(), &hooks)) {
    for (uint32_t i = 0; i <= static_cast<uint32_t>(s.subSceneCount); ++i) g_sink += RsbReadSubScene(s, i).offset;
    for (uint32_t i = 0; i < s.elementCount; ++i) {
      const RsbElement e = RsbReadElement(s, i);
      g_sink += e.kind + s.elements[i].record->id;
      for (uint32_t c = 0; c < kRsbChannels; ++c) g_sink += RsbChannelIsInteger(e.raw, c) + RsbChannelInitial(e.raw, c);
    }
    for (uint32_t k = 0; k < s.timelineCount; ++k) {
      const RsbTimeline tl = RsbReadTimeline(s, k);
      for (uint32_t i = 0; i < tl.eventKeys; ++i) g_sink += s.image[RsbReadEventKey(s, tl, i).stream];
      uint32_t item = 0;
      for (uint32_t t = 0; t < tl.tracks; ++t) {
        const RsbTrack track = RsbReadTrack(s, tl, t);
        if (track.flags & kRsbTrackVariable) {
          if (RsbTrackVariable(s, track) >= s.variableCount) __builtin_trap();
        } else {
          if (track.element >= s.elementCount || (track.flags & kRsbTrackChannelMask) >= kRsbChannels) __builtin_trap();
          g_sink += RsbChannelInitial(s.elements[track.element].raw, track.flags & kRsbTrackChannelMask);
        }
        for (uint32_t n = 0; n < track.keys; ++n, ++item) {
          const RsbKeyItem key = RsbReadKeyItem(s, tl, item);
          if (key.expression) g_sink += s.image[key.expression + 1];
          g_sink += static_cast<uint64_t>(key.value != 0.0f);
        }
      }
    }
    RsbReleaseTables(&s);
  }
  RsfHeapRelease(&heap);
  return 0;
}
