#include "writers/arb_writer.h"

#include <algorithm>
#include <cstring>

#include "writers/lz_writer.h"

namespace arb {

namespace {

void Put32(Bytes* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutText(Bytes* b, size_t at, const std::string& text, size_t size) {
  std::memcpy(b->data() + at, text.data(), std::min(text.size(), size - 1));
}

Bytes TableFile(size_t headerSize, const Bytes& body, uint32_t count) {
  Bytes file(headerSize, 0);
  Put32(&file, headerSize - 4, count);
  if (!body.empty()) {
    const Bytes packed = lz::PackSingle(body.data(), body.size());
    file.insert(file.end(), packed.begin(), packed.end());
  }
  return file;
}

}  // namespace

Writer::Writer() : bytes_(20, 0) {}

Writer& Writer::U16(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v));
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
  return *this;
}

Writer& Writer::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return *this;
}

Writer& Writer::F32(float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof(u));
  return U32(u);
}

Writer& Writer::Floats(const std::vector<float>& v) {
  for (float f : v) F32(f);
  return *this;
}

Writer& Writer::Raw(const Bytes& b) {
  bytes_.insert(bytes_.end(), b.begin(), b.end());
  return *this;
}

Writer& Writer::Text(const std::string& text) {
  U16(0).U32(static_cast<uint32_t>(text.size() + 1));
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  bytes_.push_back(0);
  return *this;
}

Writer& Writer::TextRaw(uint32_t n, const std::string& bytes) {
  U16(0).U32(n);
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

Writer& Writer::Open(uint16_t tag) {
  U16(tag);
  open_.push_back(bytes_.size());
  return U32(0);
}

Writer& Writer::Close() {
  if (open_.empty()) return *this;
  const size_t at = open_.back();
  open_.pop_back();
  Put32(&bytes_, at, static_cast<uint32_t>(bytes_.size() - at));
  return *this;
}

void EnvBlock(Writer& w, bool enabled, const EnvEntry& e0, const EnvEntry& e1) {
  w.I32(enabled ? 1 : 0);
  if (!enabled) return;
  for (const EnvEntry* e : {&e0, &e1})
    for (size_t i = 0; i < 11; ++i) w.F32(i < e->size() ? (*e)[i] : 0.0f);
}

void PresetBody(Writer& w, const Preset& p) {
  w.Text(p.name).I32(p.kind).I32(p.areaId).I32(p.mapId);
  w.U32(p.keepOrigin).F32(p.origin[0]).F32(p.origin[1]);
  w.U32(p.keepEnvColor).F32(p.envColor[0]).F32(p.envColor[1]).F32(p.envColor[2]);
  w.U32(p.keepColor1);
  for (float v : p.color1) w.F32(v);
  w.U32(p.keepColor2);
  for (float v : p.color2) w.F32(v);
  w.U32(p.keepPicture).I32(p.picturePresent).F32(p.picture[0]).F32(p.picture[1]).Text(p.pictureName);
  for (const Preset::Block& b : p.env) {
    w.U32(b.keep).I32(b.enabled);
    for (const auto& entry : b.entries)
      for (float v : entry) w.F32(v);
  }
  w.U32(p.keepGlare);
  for (float v : p.glare) w.F32(v);
  w.U32(p.keepDof);
  for (float v : p.dof) w.F32(v);
  w.U32(p.keepGradation);
  for (float v : p.gradation) w.F32(v);
  w.U32(p.keepVolume);
  for (float v : p.volume) w.F32(v);
}

Bytes EntryFile(const std::vector<EntryRecord>& records) {
  Bytes body;
  for (const EntryRecord& r : records) {
    Bytes rec(228, 0);
    PutText(&rec, 0, r.name, 128);
    Put32(&rec, 128, static_cast<uint32_t>(r.enabled));
    for (int i = 0; i < 7; ++i) {
      uint32_t u;
      std::memcpy(&u, &r.box[i], sizeof(u));
      Put32(&rec, 132 + 4 * static_cast<size_t>(i), u);
    }
    PutText(&rec, 160, r.destination, 64);
    Put32(&rec, 224, static_cast<uint32_t>(r.destinationEntry));
    body.insert(body.end(), rec.begin(), rec.end());
  }
  return TableFile(16, body, static_cast<uint32_t>(records.size()));
}

Bytes EventBoxFile(const std::vector<EventBoxRecord>& records) {
  Bytes body;
  for (const EventBoxRecord& r : records) {
    Bytes rec(172, 0);
    PutText(&rec, 0, r.name, 64);
    PutText(&rec, 64, r.parameter, 64);
    Put32(&rec, 128, static_cast<uint32_t>(r.kind));
    Put32(&rec, 132, static_cast<uint32_t>(r.enabled));
    Put32(&rec, 136, static_cast<uint32_t>(r.shape));
    Put32(&rec, 140, static_cast<uint32_t>(r.inside));
    for (int i = 0; i < 7; ++i) {
      uint32_t u;
      std::memcpy(&u, &r.box[i], sizeof(u));
      Put32(&rec, 144 + 4 * static_cast<size_t>(i), u);
    }
    body.insert(body.end(), rec.begin(), rec.end());
  }
  return TableFile(20, body, static_cast<uint32_t>(records.size()));
}

void ObjectEntry(Writer& w, int32_t kind, const std::vector<Field>& fields) {
  w.U16(0x4013).I32(kind).I32(static_cast<int32_t>(fields.size()));
  for (const Field& f : fields) {
    w.U16(f.type);
    if (f.type == 0x7FFD) w.F32(f.f);
    else if (f.type == 0x7FFE) w.I32(f.i);
    else if (f.type == 0x7FFF) {
      w.U32(static_cast<uint32_t>(f.s.size()));
      w.Raw(Bytes(f.s.begin(), f.s.end()));
    }
  }
}

}  // namespace arb
