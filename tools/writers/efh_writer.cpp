#include "writers/efh_writer.h"

#include <cstring>
#include <fstream>

namespace {

struct Body {
  std::vector<uint8_t> bytes;
  void U16(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void S16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void S32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    U32(v);
  }
  void Zero(size_t n) { bytes.insert(bytes.end(), n, 0); }
  void Text(const std::string& s) {
    // gcc 12 at -O3 reports a write past the end inside std::vector::insert after the pushes
    // before it grew the vector: a false positive of its range analysis.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    bytes.insert(bytes.end(), s.begin(), s.end());
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  }
  // A 32-bit word holding only a 16-bit value (the older main records).
  void Low16(int16_t v) { S32(v); }
};

uint32_t LengthOf(const std::string& s, int64_t declared) {
  return declared < 0 ? static_cast<uint32_t>(s.size()) : static_cast<uint32_t>(declared);
}

}  // namespace

EfhWriter::EfhWriter(uint32_t elementCount, uint16_t version, uint16_t headerValue) {
  Body h;
  h.Text("XPRL");
  h.U16(version);
  h.Zero(2);
  h.U32(elementCount);
  h.Zero(4);
  h.U16(headerValue);
  h.Zero(14);
  header_ = h.bytes;
}

EfhWriter& EfhWriter::Chunk(const char* tag, uint32_t version, int32_t element, const std::vector<uint8_t>& body,
                            int64_t declaredSize) {
  Body head;
  head.bytes.insert(head.bytes.end(), tag, tag + 4);
  head.U32(declaredSize < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(declaredSize));
  head.U32(version);
  head.S32(element);
  chunks_.insert(chunks_.end(), head.bytes.begin(), head.bytes.end());
  chunks_.insert(chunks_.end(), body.begin(), body.end());
  return *this;
}

EfhWriter& EfhWriter::Main(int32_t element, const EfhMain& m, uint32_t version) {
  Body b;
  if (version >= 4) {
    b.S32(m.id);
    b.F32(m.life);
    b.S16(m.sortKey0);
    b.S16(m.shapeType);
    b.U32(m.shapeFlags);
    b.U32(m.attributeId);
    b.U32(m.drawKey);
    b.S16(m.sortKey1);
    b.S16(m.sortKey2);
    b.S16(m.mainShortA);
    b.S16(version == 5 ? m.mainShortB : 0);
    b.U32(m.segmentsU);
    b.U32(m.segmentsV);
    b.U32(m.refWidth);
    b.U32(m.refHeight);
    for (float f : m.size) b.F32(f);
    for (float f : m.pivot) b.F32(f);
    b.F32(m.angleDeg);
    if (version == 5) {
      b.S16(m.modeA);
      b.S16(m.modeB);
      b.S16(m.modeC);
      b.Zero(2);
      b.U32(m.mainFlags);
    } else {
      b.S16(m.legacyMode);
      b.Zero(2);
      b.U32(m.mainFlags);
    }
  } else {
    // Versions 1-3: words; versions 1 and 2 have an unread word after the attribute id.
    b.S32(m.id);
    b.F32(m.life);
    b.Low16(m.sortKey0);
    b.Low16(m.shapeType);
    b.U32(m.shapeFlags);
    b.U32(m.attributeId);
    if (version != 3) b.U32(0xDEADBEEFu);
    b.U32(m.drawKey);
    b.Low16(m.sortKey1);
    b.Low16(m.sortKey2);
    b.Low16(m.mainShortA);
    b.U32(m.segmentsU);
    b.U32(m.segmentsV);
    b.U32(m.refWidth);
    b.U32(m.refHeight);
    b.F32(m.size[0]);
    b.F32(m.size[1]);
    if (version != 1) b.F32(m.size[2]);
    b.Low16(m.legacyMode);
    b.U32(m.mainFlags);
  }
  return Chunk("PMAI", version, element, b.bytes);
}

EfhWriter& EfhWriter::Name(int32_t element, const std::string& name, int64_t declaredLength) {
  Body b;
  b.U32(LengthOf(name, declaredLength));
  b.Text(name);
  return Chunk("PNAM", 1, element, b.bytes);
}

EfhWriter& EfhWriter::EffectName(const std::string& name, int64_t declaredLength) {
  Body b;
  b.U32(LengthOf(name, declaredLength));
  b.Text(name);
  return Chunk("ENAM", 1, -1, b.bytes);
}

EfhWriter& EfhWriter::Shader(int32_t element, int16_t type, int16_t variant, uint32_t flags,
                             const std::vector<std::array<float, 5>>& rows, uint16_t extraWords,
                             int64_t declaredSize) {
  Body b;
  b.S16(type);
  b.S16(variant);
  b.U32(flags);
  b.U16(static_cast<uint16_t>(rows.size()));
  b.U16(extraWords);
  for (const auto& row : rows) {
    for (int k = 0; k < 4; ++k) b.F32(row[k]);
    for (int k = 0; k < extraWords; ++k) b.F32(k == 0 ? row[4] : 0.0f);
  }
  return Chunk("PSHD", 1, element, b.bytes, declaredSize);
}

EfhWriter& EfhWriter::Texture(int32_t element, const EfhTexture& t, uint32_t version) {
  Body b;
  b.S32(t.slot);
  for (float f : t.uvRect) b.F32(f);
  b.U32(t.texFlags);
  b.U32(t.cellsX);
  b.U32(t.cellsY);
  b.F32(t.cellRate);
  if (version == 2) {
    b.U32(t.cellFirst);
    b.U32(t.cellLast);
    b.U32(t.cellMode);
  }
  b.U32(static_cast<uint32_t>(t.name.size()));
  b.Text(t.name);
  return Chunk("PTEX", version, element, b.bytes);
}

EfhWriter& EfhWriter::Model(int32_t element, const std::string& name, float frameRate, float startFrame,
                            uint32_t version) {
  Body b;
  if (version == 2) {
    b.F32(frameRate);
    b.F32(startFrame);
  }
  b.U32(static_cast<uint32_t>(name.size()));
  b.Text(name);
  return Chunk("POBJ", version, element, b.bytes);
}

EfhWriter& EfhWriter::Motion(int32_t element, int32_t slot, uint32_t flags, std::array<float, 3> a,
                             std::array<float, 3> bValues) {
  Body b;
  b.S32(slot);
  b.U32(flags);
  for (float f : a) b.F32(f);
  for (float f : bValues) b.F32(f);
  return Chunk("PMOV", 1, element, b.bytes);
}

EfhWriter& EfhWriter::Track(int32_t element, const char* subTag, uint32_t trackFlags, uint32_t loopMode,
                            const std::vector<EfhKey>& keys, int64_t dataSize, int64_t declaredSize) {
  Body data;
  for (const EfhKey& k : keys) {
    data.F32(k.time);
    for (float f : k.value) data.F32(f);
    for (float f : k.inTangent) data.F32(f);
    for (float f : k.outTangent) data.F32(f);
    data.Zero(36);
    data.U32(k.flags);
    data.Zero(4);
  }
  const uint32_t size = dataSize < 0 ? static_cast<uint32_t>(data.bytes.size()) : static_cast<uint32_t>(dataSize);
  // A declared key size beyond the keys written still writes that many bytes (zero keys).
  if (data.bytes.size() < size) data.Zero(size - data.bytes.size());
  Body b;
  b.bytes.insert(b.bytes.end(), subTag, subTag + 4);
  b.U32(trackFlags);
  b.U32(loopMode);
  b.U32(size);
  b.bytes.insert(b.bytes.end(), data.bytes.begin(), data.bytes.begin() + size);
  return Chunk("PGRP", 1, element, b.bytes, declaredSize);
}

EfhWriter& EfhWriter::Flags(int32_t element, uint32_t word, const std::vector<std::pair<uint32_t, uint32_t>>& pairs,
                            int64_t declaredCount) {
  Body b;
  b.U32(word);
  b.U32(declaredCount < 0 ? static_cast<uint32_t>(pairs.size()) : static_cast<uint32_t>(declaredCount));
  for (const auto& p : pairs) {
    b.U32(p.first);
    b.U32(p.second);
  }
  return Chunk("PFLG", 1, element, b.bytes);
}

EfhWriter& EfhWriter::Event(int32_t element, int32_t kind, std::array<int32_t, 5> values, uint32_t version) {
  Body b;
  b.S32(kind);
  for (int k = 0; k < (version == 1 ? 3 : 5); ++k) b.S32(values[k]);
  return Chunk("PEVT", version, element, b.bytes);
}

EfhWriter& EfhWriter::SubEffect(int32_t element, int32_t value0, int32_t value1, const std::string& name) {
  Body b;
  b.S32(value0);
  b.S32(value1);
  b.U32(static_cast<uint32_t>(name.size()));
  b.Text(name);
  return Chunk("PCBE", 1, element, b.bytes);
}

EfhWriter& EfhWriter::Sound(int32_t element, const EfhSound& s) {
  Body b;
  b.S32(s.slot);
  for (float f : s.params) b.F32(f);
  b.F32(s.delay);
  b.S32(s.count);
  b.F32(s.interval);
  b.U32(s.soundFlags);
  b.U32(s.option);
  for (int32_t f : s.keyFrames) b.S32(f);
  for (float v : s.keyValues) b.F32(v);
  b.U32(static_cast<uint32_t>(s.name.size()));
  b.Text(s.name);
  return Chunk("PSND", 1, element, b.bytes);
}

EfhWriter& EfhWriter::Collision(int32_t element, uint32_t flags, int32_t kind, int32_t value) {
  Body b;
  b.U32(flags);
  b.S32(kind);
  b.S32(value);
  return Chunk("PCOL", 1, element, b.bytes);
}

EfhWriter& EfhWriter::Vibration(int32_t element, uint32_t value, float range, uint32_t flags, uint32_t extra) {
  Body b;
  b.U32(value);
  b.F32(range);
  b.U32(flags);
  b.U32(extra);
  return Chunk("PVIB", 1, element, b.bytes);
}

EfhWriter& EfhWriter::Tail() { return Chunk("PTLD", 1, -1, {}); }

EfhWriter& EfhWriter::BadMagic() {
  header_[0] = 'X';
  header_[1] = 'P';
  header_[2] = 'R';
  header_[3] = 'M';
  return *this;
}

std::vector<uint8_t> EfhWriter::Bytes() const {
  std::vector<uint8_t> out = header_;
  out.insert(out.end(), chunks_.begin(), chunks_.end());
  return out;
}

std::vector<uint8_t> EfhWriter::Truncated(size_t bytes) const {
  std::vector<uint8_t> out = Bytes();
  if (bytes < out.size()) out.resize(bytes);
  return out;
}

bool EfhWriter::Save(const std::string& path) const {
  std::ofstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes = Bytes();
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}
