// Builds rsb scene images in code for the tests and fuzz seeds: header, tables, timelines with
// their event keys, tracks, key items and command streams. Build() also says where each part
// landed, so a test can break one bound of a good image.
// Plain C++ (no test framework), for the tests, the fuzz seeds and the demo data tool.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

struct RsbWriter {
  struct SubScene {
    uint8_t nameIndex = 0;
    uint32_t offset = 0;
  };
  struct Resource {
    uint8_t kind = 0;
    uint8_t flags = 0;
    uint16_t id = 0;
  };
  struct Element {
    uint8_t kind = 1;
    uint8_t nested = 0;
    uint32_t resource = 0;
    uint8_t types[48] = {};  // per channel: 1 integer, 2 float, 0 untyped (float)
    uint32_t values[48] = {};
    Element& Float(uint32_t channel, float v) {
      types[channel] = 2;
      std::memcpy(&values[channel], &v, 4);
      return *this;
    }
    Element& Int(uint32_t channel, int32_t v) {
      types[channel] = 1;
      values[channel] = static_cast<uint32_t>(v);
      return *this;
    }
  };
  struct Key {
    uint16_t frame = 0;
    uint8_t easing = 1;
    float value = 0.0f;
    float tangentOut = 0.0f, tangentIn = 0.0f;
    std::vector<uint16_t> expression;  // written as a stream; its offset goes in the item
  };
  struct Track {
    uint8_t element = 0;
    uint8_t links = 0;
    uint32_t flags = 0;  // channel index and flags
    std::vector<Key> keys;
  };
  struct EventKey {
    uint32_t frame = 0;
    std::vector<uint16_t> stream;
  };
  struct Timeline {
    uint8_t keep = 0;
    uint16_t length = 0;
    std::vector<EventKey> events;
    std::vector<Track> tracks;
  };

  // Where Build() put things (byte offsets in the image).
  struct Layout {
    uint32_t t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0, t5 = 0;
    std::vector<uint32_t> events, tracks, items;  // per timeline
    std::vector<uint32_t> streams;                 // every stream in the order written
  };

  std::vector<SubScene> subScenes{SubScene{}};
  std::vector<Resource> resources{Resource{}};
  std::vector<uint32_t> variables;
  uint16_t integerVariables = 0;
  std::vector<Element> elements;
  std::vector<Timeline> timelines{Timeline{}};
  std::vector<uint32_t> t5;

  std::vector<uint8_t> Build(Layout* where = nullptr) const {
    Layout l;
    std::vector<uint8_t> b(48, 0);
    auto u8 = [&](uint8_t v) { b.push_back(v); };
    auto u16 = [&](uint16_t v) {
      b.push_back(static_cast<uint8_t>(v));
      b.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto f32 = [&](float v) {
      uint32_t bits;
      std::memcpy(&bits, &v, 4);
      u32(bits);
    };
    auto put32 = [&](uint32_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto here = [&] { return static_cast<uint32_t>(b.size()); };

    l.t0 = here();
    for (const SubScene& s : subScenes) {
      u8(0), u8(0), u8(0), u8(s.nameIndex), u32(s.offset);
    }
    l.t1 = here();
    for (const Resource& r : resources) u8(r.kind), u8(r.flags), u16(r.id);
    l.t2 = here();
    for (uint32_t v : variables) u32(v);
    l.t3 = here();
    for (const Element& e : elements) {
      u16(0), u8(e.kind), u8(e.nested), u32(e.resource);
      for (int w = 0; w < 3; ++w) {
        uint32_t word = 0;
        for (int c = 0; c < 16; ++c) word |= static_cast<uint32_t>(e.types[w * 16 + c] & 3) << (2 * c);
        u32(word);
      }
      for (uint32_t v : e.values) u32(v);
    }
    l.t4 = here();
    b.resize(b.size() + 32 * timelines.size(), 0);
    l.t5 = here();
    for (uint32_t v : t5) u32(v);
    for (size_t k = 0; k < timelines.size(); ++k) {
      const Timeline& tl = timelines[k];
      const uint32_t entry = l.t4 + static_cast<uint32_t>(32 * k);
      uint16_t items = 0;
      for (const Track& t : tl.tracks) items = static_cast<uint16_t>(items + t.keys.size());
      b[entry] = tl.keep;
      b[entry + 2] = static_cast<uint8_t>(tl.length), b[entry + 3] = static_cast<uint8_t>(tl.length >> 8);
      b[entry + 4] = static_cast<uint8_t>(tl.events.size()), b[entry + 5] = static_cast<uint8_t>(tl.events.size() >> 8);
      b[entry + 6] = static_cast<uint8_t>(tl.tracks.size()), b[entry + 7] = static_cast<uint8_t>(tl.tracks.size() >> 8);
      b[entry + 0x10] = static_cast<uint8_t>(items), b[entry + 0x11] = static_cast<uint8_t>(items >> 8);
      const uint32_t events = here();
      l.events.push_back(events);
      put32(entry + 8, events);
      for (const EventKey& e : tl.events) u32(e.frame), u32(0);
      const uint32_t tracks = here();
      l.tracks.push_back(tracks);
      put32(entry + 0x14, tracks);
      for (const Track& t : tl.tracks) u8(t.element), u8(t.links), u16(static_cast<uint16_t>(t.keys.size())), u32(t.flags);
      const uint32_t itemsAt = here();
      l.items.push_back(itemsAt);
      put32(entry + 0x18, itemsAt);
      for (const Track& t : tl.tracks) {
        for (const Key& key : t.keys) u16(key.frame), u8(key.easing), u8(0), f32(key.value), u32(0), f32(key.tangentOut), f32(key.tangentIn);
      }
      // Streams after the records: event keys' in order, then the key expressions.
      for (size_t i = 0; i < tl.events.size(); ++i) {
        l.streams.push_back(here());
        put32(events + static_cast<uint32_t>(8 * i) + 4, here());
        for (uint16_t w : tl.events[i].stream) u16(w);
      }
      uint32_t item = itemsAt;
      for (const Track& t : tl.tracks) {
        for (const Key& key : t.keys) {
          if (!key.expression.empty()) {
            l.streams.push_back(here());
            put32(item + 8, here());
            for (uint16_t w : key.expression) u16(w);
          }
          item += 20;
        }
      }
    }
    put32(0x00, static_cast<uint32_t>(subScenes.size()));
    put32(0x04, static_cast<uint32_t>(resources.size()));
    b[0x08] = static_cast<uint8_t>(variables.size()), b[0x09] = static_cast<uint8_t>(variables.size() >> 8);
    b[0x0A] = static_cast<uint8_t>(integerVariables), b[0x0B] = static_cast<uint8_t>(integerVariables >> 8);
    put32(0x0C, static_cast<uint32_t>(elements.size()));
    put32(0x10, static_cast<uint32_t>(timelines.size()));
    put32(0x14, static_cast<uint32_t>(t5.size()));
    put32(0x18, l.t0), put32(0x1C, l.t1), put32(0x20, l.t2), put32(0x24, l.t3), put32(0x28, l.t4), put32(0x2C, l.t5);
    if (where) *where = l;
    return b;
  }
};

// Writes v little-endian at offset at of an image (for breaking one field of a good one).
inline void RsbPoke32(std::vector<uint8_t>& image, uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void RsbPoke16(std::vector<uint8_t>& image, uint32_t at, uint16_t v) {
  image[at] = static_cast<uint8_t>(v);
  image[at + 1] = static_cast<uint8_t>(v >> 8);
}
