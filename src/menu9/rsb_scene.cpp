#include "menu9/rsb_scene.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "libmisc/errorlog.h"

float RsbF32(const uint8_t* p) {
  const uint32_t bits = RsbU32(p);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

namespace {

// Every check of one image; the first broken bound is logged and ends the parse.
class Checker {
 public:
  Checker(const uint8_t* image, size_t size) : image_(image), size_(size) {}

  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[192];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ErrorLog("RsbParse: %s hen", text);
    return false;
  }

  // count entries of entryBytes at offset lie inside the image.
  bool Table(const char* name, uint32_t offset, uint64_t count, uint32_t entryBytes) {
    if (offset > size_ || count * entryBytes > size_ - offset) {
      return Fail("%s at 0x%x x %llu out of the %zu-byte image", name, offset,
                  static_cast<unsigned long long>(count), size_);
    }
    return true;
  }

  // A command stream starts inside the image with room for its first opcode.
  bool Stream(const char* name, uint32_t timeline, uint32_t index, uint32_t offset) {
    if (offset > size_ || size_ - offset < 2) {
      return Fail("timeline %u %s %u stream 0x%x out of the image", timeline, name, index, offset);
    }
    return true;
  }

  const uint8_t* At(uint32_t offset) const { return image_ + offset; }
  size_t size() const { return size_; }

 private:
  const uint8_t* image_;
  size_t size_;
};

bool CheckHeader(Checker& c, RsfScene& s, const uint8_t* image) {
  const uint32_t subScenes = RsbU32(image + 0x00);
  s.resourceCount = RsbU32(image + 0x04);
  s.variableCount = RsbU16(image + 0x08);
  s.integerVariables = RsbU16(image + 0x0A);
  s.elementCount = RsbU32(image + 0x0C);
  s.timelineCount = RsbU32(image + 0x10);
  s.t5Count = RsbU32(image + 0x14);
  if (subScenes == 0) return c.Fail("no sub-scene entry 0");
  if (s.resourceCount == 0 || s.resourceCount > 0xFFFF) {
    return c.Fail("resource count %u", s.resourceCount);
  }
  if (s.elementCount > 0xFFFF) return c.Fail("element count %u", s.elementCount);
  if (s.timelineCount == 0) return c.Fail("no timeline 0");
  const uint32_t offsets[6] = {RsbU32(image + 0x18), RsbU32(image + 0x1C), RsbU32(image + 0x20),
                               RsbU32(image + 0x24), RsbU32(image + 0x28), RsbU32(image + 0x2C)};
  if (!c.Table("T0", offsets[0], subScenes, kRsbSubSceneBytes) ||
      !c.Table("T1", offsets[1], s.resourceCount, kRsbResourceBytes) ||
      !c.Table("T2", offsets[2], s.variableCount, 4) ||
      !c.Table("T3", offsets[3], s.elementCount, kRsbElementBytes) ||
      !c.Table("T4", offsets[4], s.timelineCount, kRsbTimelineBytes) ||
      !c.Table("T5", offsets[5], s.t5Count, 4)) {
    return false;
  }
  s.subSceneCount = static_cast<int32_t>(subScenes - 1);
  s.t0 = c.At(offsets[0]);
  s.t1 = s.rawT1 = c.At(offsets[1]);
  s.t2 = c.At(offsets[2]);
  s.t3 = s.rawT3 = c.At(offsets[3]);
  s.t4 = c.At(offsets[4]);
  s.t5 = c.At(offsets[5]);
  s.data = s.t5 + 4 * static_cast<size_t>(s.t5Count);
  return true;
}

bool CheckTables(Checker& c, const RsfScene& s) {
  // Entry 0's offset places this scene inside another file; the others point into this one.
  for (uint32_t i = 1; i <= static_cast<uint32_t>(s.subSceneCount); ++i) {
    const RsbSubScene sub = RsbReadSubScene(s, i);
    if (sub.offset != 0 && (sub.offset > c.size() || c.size() - sub.offset < kRsbHeaderBytes)) {
      return c.Fail("sub-scene %u image 0x%x out of the image", i, sub.offset);
    }
  }
  for (uint32_t i = 1; i < s.resourceCount; ++i) {
    const uint8_t* ref = s.t1 + i * kRsbResourceBytes;
    if ((ref[1] & kRsbResourceEmbedded) && 0xFFFFu - RsbU16(ref + 2) > static_cast<uint32_t>(s.subSceneCount)) {
      return c.Fail("resource %u embedded sub-scene id 0x%x", i, RsbU16(ref + 2));
    }
  }
  for (uint32_t i = 0; i < s.elementCount; ++i) {
    const RsbElement e = RsbReadElement(s, i);
    if (e.resource >= s.resourceCount) return c.Fail("element %u resource %u", i, e.resource);
  }
  return true;
}

bool CheckTrack(Checker& c, const RsfScene& s, uint32_t k, uint32_t t, const RsbTrack& track) {
  const uint32_t channel = track.flags & kRsbTrackChannelMask;
  if (track.flags & kRsbTrackVariable) {
    if (channel >= s.t5Count) return c.Fail("timeline %u track %u variable entry %u", k, t, channel);
    if (RsbTrackVariable(s, track) >= s.variableCount) {
      return c.Fail("timeline %u track %u variable %u", k, t, RsbTrackVariable(s, track));
    }
    return true;
  }
  if (track.element >= s.elementCount) return c.Fail("timeline %u track %u element %u", k, t, track.element);
  if (channel >= kRsbChannels) return c.Fail("timeline %u track %u channel %u", k, t, channel);
  const RsbElement e = RsbReadElement(s, track.element);
  if (e.kind == 5 && e.nested > 0 && track.links >= e.nested) {
    return c.Fail("timeline %u track %u link %u of %u", k, t, track.links, e.nested);
  }
  return true;
}

bool CheckTimeline(Checker& c, const RsfScene& s, uint32_t k) {
  const RsbTimeline tl = RsbReadTimeline(s, k);
  if (!c.Table("event keys", tl.eventOffset, tl.eventKeys, kRsbEventKeyBytes) ||
      !c.Table("tracks", tl.trackOffset, tl.tracks, kRsbTrackBytes) ||
      !c.Table("key items", tl.itemOffset, tl.keyItems, kRsbKeyItemBytes)) {
    return false;
  }
  uint32_t previous = 0;
  for (uint32_t i = 0; i < tl.eventKeys; ++i) {
    const RsbEventKey key = RsbReadEventKey(s, tl, i);
    if (!c.Stream("event key", k, i, key.stream)) return false;
    // A key's stream ends where the next one's begins.
    if (key.stream < previous) return c.Fail("timeline %u event key %u stream before its predecessor's", k, i);
    previous = key.stream;
  }
  uint32_t items = 0;
  for (uint32_t t = 0; t < tl.tracks; ++t) {
    const RsbTrack track = RsbReadTrack(s, tl, t);
    if (!CheckTrack(c, s, k, t, track)) return false;
    items += track.keys;
  }
  if (items > tl.keyItems) return c.Fail("timeline %u tracks hold %u of %u key items", k, items, tl.keyItems);
  for (uint32_t i = 0; i < tl.keyItems; ++i) {
    const RsbKeyItem item = RsbReadKeyItem(s, tl, i);
    if (item.expression != 0 && !c.Stream("key item", k, i, item.expression)) return false;
  }
  return true;
}

}  // namespace

bool RsbParse(RsfHeap* heap, RsfScene* scene, const uint8_t* image, size_t size, const RsbParseOptions* options) {
  *scene = RsfScene{};
  Checker c(image, size);
  if (!image || size < kRsbHeaderBytes) return c.Fail("image of %zu bytes", image ? size : 0);
  RsfScene s{};
  s.image = image;
  s.imageSize = size;
  if (!CheckHeader(c, s, image) || !CheckTables(c, s)) return false;
  for (uint32_t k = 0; k < s.timelineCount; ++k) {
    if (!CheckTimeline(c, s, k)) return false;
  }
  s.records = static_cast<RsfResourceRecord*>(
      RsfAllocArray(heap, sizeof(RsfResourceRecord), s.resourceCount, false));
  if (s.elementCount > 0) {
    s.elements = static_cast<RsfElementRef*>(RsfAllocArray(heap, sizeof(RsfElementRef), s.elementCount, false));
  }
  if (!s.records || (s.elementCount > 0 && !s.elements)) {
    RsbReleaseTables(&s);
    return c.Fail("tables of %u resources and %u elements do not fit the scene heap", s.resourceCount,
                  s.elementCount);
  }
  for (uint32_t i = 0; i < s.resourceCount; ++i) {
    RsfResourceRecord& r = s.records[i];
    if (i > 0) {
      const uint8_t* ref = s.t1 + i * kRsbResourceBytes;
      r.kind = ref[0];
      r.rawFlags = ref[1];
      r.flags = ref[1] & kRsbResourceEmbedded;
      r.id = RsbU16(ref + 2);
    }
    r.next = i + 1 < s.resourceCount ? &s.records[i + 1] : nullptr;
  }
  for (uint32_t i = 0; i < s.elementCount; ++i) {
    s.elements[i].raw = s.t3 + i * kRsbElementBytes;
    s.elements[i].record = &s.records[RsbReadElement(s, i).resource];
  }
  *scene = s;
  if (options && options->acquire) {
    for (uint32_t i = 1; i < scene->resourceCount; ++i) {
      if (!(scene->records[i].rawFlags & kRsbResourceDeferred)) options->acquire(options->context, scene, i);
    }
  }
  return true;
}

void RsbReleaseTables(RsfScene* scene) {
  // Records the runtime added follow the T1 records; they are blocks of their own.
  if (scene->records && scene->resourceCount > 0) {
    RsfResourceRecord* extra = scene->records[scene->resourceCount - 1].next;
    while (extra) {
      RsfResourceRecord* next = extra->next;
      RsfFree(extra);
      extra = next;
    }
  }
  RsfFree(scene->records);
  RsfFree(scene->elements);
  scene->records = nullptr;
  scene->elements = nullptr;
}

RsbSubScene RsbReadSubScene(const RsfScene& scene, uint32_t index) {
  const uint8_t* p = scene.t0 + index * kRsbSubSceneBytes;
  return {p[3], RsbU32(p + 4)};
}

RsbElement RsbReadElement(const RsfScene& scene, uint32_t index) {
  const uint8_t* p = scene.t3 + static_cast<size_t>(index) * kRsbElementBytes;
  return {p[2], p[3], RsbU32(p + 4), p};
}

RsbTimeline RsbReadTimeline(const RsfScene& scene, uint32_t index) {
  const uint8_t* p = scene.t4 + static_cast<size_t>(index) * kRsbTimelineBytes;
  return {p[0], RsbU16(p + 2), RsbU16(p + 4), RsbU16(p + 6), RsbU32(p + 8), RsbU16(p + 0x10), RsbU32(p + 0x14),
          RsbU32(p + 0x18)};
}

RsbEventKey RsbReadEventKey(const RsfScene& scene, const RsbTimeline& timeline, uint32_t index) {
  const uint8_t* p = scene.image + timeline.eventOffset + static_cast<size_t>(index) * kRsbEventKeyBytes;
  return {RsbU32(p), RsbU32(p + 4)};
}

RsbTrack RsbReadTrack(const RsfScene& scene, const RsbTimeline& timeline, uint32_t index) {
  const uint8_t* p = scene.image + timeline.trackOffset + static_cast<size_t>(index) * kRsbTrackBytes;
  return {p[0], p[1], RsbU16(p + 2), RsbU32(p + 4)};
}

RsbKeyItem RsbReadKeyItem(const RsfScene& scene, const RsbTimeline& timeline, uint32_t index) {
  const uint8_t* p = scene.image + timeline.itemOffset + static_cast<size_t>(index) * kRsbKeyItemBytes;
  return {RsbU16(p), p[2], RsbF32(p + 4), RsbU32(p + 8), RsbF32(p + 12), RsbF32(p + 16)};
}

bool RsbChannelIsInteger(const uint8_t* rawElement, uint32_t channel) {
  const uint32_t word = RsbU32(rawElement + 8 + 4 * (channel / 16));
  return ((word >> (2 * (channel % 16))) & 3) == 1;
}

uint32_t RsbChannelInitial(const uint8_t* rawElement, uint32_t channel) {
  return RsbU32(rawElement + 0x14 + 4 * channel);
}

uint32_t RsbTrackVariable(const RsfScene& scene, const RsbTrack& track) {
  return RsbU32(scene.t5 + 4 * (track.flags & kRsbTrackChannelMask)) >> 16;
}
