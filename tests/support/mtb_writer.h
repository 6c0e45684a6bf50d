// Compiled motion-set files (.mtb) for tests: records built field by field, sets gathered
// into a file with a short or long header and its directory.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace mtb {

struct Bytes {
  std::vector<uint8_t> b;
  Bytes& U8(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  Bytes& U32(uint32_t v) { return U16(v).U16(v >> 16); }
  Bytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  Bytes& F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return U32(bits);
  }
  // Text padded (or cut) to width bytes.
  Bytes& Text(const std::string& s, size_t width) {
    for (size_t i = 0; i < width; ++i) U8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    return *this;
  }
  Bytes& Raw(const std::vector<uint8_t>& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
  Bytes& Zero(size_t n) { return Raw(std::vector<uint8_t>(n, 0)); }
  size_t size() const { return b.size(); }
};

inline uint8_t Sum(const std::string& s) {
  uint32_t sum = 0;
  for (unsigned char c : s) sum += c;
  return static_cast<uint8_t>(sum);
}

struct Motion {
  std::string name;
  int32_t a, b;
};
struct Animation {
  std::string name;
  int32_t value;
  std::vector<uint8_t> code;
};

// Record builders (each returns one whole record, type word first).
inline Bytes Set(const std::vector<Motion>& motions, uint32_t entrySize = 44) {
  Bytes r;
  r.U16(258).U32(static_cast<uint32_t>(motions.size())).U32(entrySize);
  for (const Motion& m : motions) {
    Bytes e;
    e.Text(m.name, 32).U8(Sum(m.name)).Zero(3).I32(m.a).I32(m.b);
    e.b.resize(entrySize, 0xEE);  // a larger stored entry carries bytes the reader must skip
    r.Raw(e.b);
  }
  return r;
}
inline Bytes Object(const std::string& path) { return std::move(Bytes{}.U16(260).Text(path, 96)); }
inline Bytes MotionFile(uint32_t slot, const std::string& node, const std::string& file, int32_t kind = 0,
                        int32_t scale = 0, int32_t anchor = 0, int32_t fit = 0) {
  return std::move(Bytes{}.U16(263).U32(slot).Text(node, 64).Text(file, 96).I32(kind).I32(scale).I32(anchor).I32(fit));
}
inline Bytes Animations(const std::vector<Animation>& entries) {
  Bytes r;
  r.U16(264).U32(static_cast<uint32_t>(entries.size()));
  for (const Animation& a : entries)
    r.Text(a.name, 32).U8(Sum(a.name)).I32(a.value).I32(static_cast<int32_t>(a.code.size())).Raw(a.code);
  return r;
}
inline Bytes FaceSet(const std::vector<std::pair<int32_t, std::string>>& faces) {
  Bytes r;
  r.U16(265).U32(static_cast<uint32_t>(faces.size()));
  for (const auto& [index, name] : faces) r.I32(index).I32(static_cast<int32_t>(name.size())).Text(name, name.size());
  return r;
}
inline Bytes Timers(const std::vector<std::string>& names) {
  Bytes r;
  r.U16(266).U32(static_cast<uint32_t>(names.size()));
  for (const std::string& n : names) r.Text(n, 64);
  return r;
}
// A list of fixed-size entries given as raw bytes (SUBATARI, SKIPNODE, FOOTNODE, EVANIME,
// IK_SETTING, HOOKSHOTTARGETNODE, LoD).
inline Bytes Fixed(uint16_t type, uint32_t entrySize, const std::vector<std::vector<uint8_t>>& entries) {
  Bytes r;
  r.U16(type).U32(static_cast<uint32_t>(entries.size())).U32(entrySize);
  for (std::vector<uint8_t> e : entries) {
    e.resize(entrySize, 0);
    r.Raw(e);
  }
  return r;
}
inline std::vector<uint8_t> NodeName(const std::string& name, size_t width = 64) {
  return Bytes{}.Text(name, width).b;
}
inline Bytes FaceName() { return std::move(Bytes{}.U16(268).Zero(10)); }
struct Light {
  int32_t index;
  std::string node;
  float f[3];
  uint8_t bytes[3];
  int32_t last;
  float shake[6];  // shakes 1 to 6
};
inline Bytes Lights(const std::vector<Light>& lights) {
  Bytes r;
  r.U16(269).U32(static_cast<uint32_t>(lights.size()));
  for (const Light& l : lights) {
    r.I32(l.index).Text(l.node, 64).F32(l.f[0]).F32(l.f[1]).F32(l.f[2]);
    r.U8(l.bytes[0]).U8(l.bytes[1]).U8(l.bytes[2]).U8(0).I32(l.last);
    for (int i : {0, 2, 4, 1, 3, 5}) r.F32(l.shake[i]);
  }
  return r;
}
inline Bytes SubMotion(uint32_t slot, const std::string& node, const std::string& file) {
  return std::move(Bytes{}.U16(272).U32(slot).Text(node, 64).Text(file, 96));
}
// HEADNODE, PIYONODE, ... : the name in a field of nameSize bytes and the values after it.
inline Bytes Named(uint16_t type, const std::string& name, const std::vector<float>& values = {},
                   uint32_t nameSize = 64) {
  Bytes r;
  r.U16(type).U32(nameSize).Text(name, nameSize);
  for (float v : values) r.F32(v);
  return r;
}
struct Color {
  std::string node1, node2;
  int32_t kind;
};
inline Bytes Colors(const std::vector<Color>& colors, uint32_t nameSize = 64) {
  Bytes r;
  r.U16(279).U32(static_cast<uint32_t>(colors.size())).U32(nameSize);
  for (const Color& c : colors) r.Text(c.node1, nameSize).Text(c.node2, nameSize).I32(c.kind);
  return r;
}
inline Bytes SetInfo(const std::string& text) { return std::move(Bytes{}.U16(282).Text(text, 32)); }
inline Bytes SlopeLimit(float radians) { return std::move(Bytes{}.U16(284).F32(radians)); }
inline Bytes Clip(float a, float b, float c) { return std::move(Bytes{}.U16(290).F32(a).F32(b).F32(c)); }

inline std::vector<uint8_t> Join(const std::vector<Bytes>& records) {
  Bytes all;
  for (const Bytes& r : records) all.Raw(r.b);
  return all.b;
}

// A whole file: header, directory, then each set's record list in order.
inline std::vector<uint8_t> File(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& sets,
                                 bool longHeader = false) {
  Bytes f;
  f.Text("MTB0", 8).U32(longHeader ? 0x2000000u : 0x100u);
  if (longHeader) f.Zero(8);
  f.U32(static_cast<uint32_t>(sets.size()));
  uint32_t at = static_cast<uint32_t>(f.size() + 24 * sets.size());
  for (const auto& [name, records] : sets) {
    f.Text(name, 16).U32(at).U32(static_cast<uint32_t>(records.size()));
    at += static_cast<uint32_t>(records.size());
  }
  for (const auto& set : sets) f.Raw(set.second);
  return f.b;
}

}  // namespace mtb
