// Writer of map argument files in their compiled form (arb) and of the map's entry and
// event-box files: a 20-byte header, tagged records (16-bit tag, 32-bit length counting itself
// and the payload), text items, typed fields. Plain standard C++ over the packed-file writer, so
// tools, benchmarks and fuzz seeds can use it too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace arb {

using Bytes = std::vector<uint8_t>;

class Writer {
 public:
  // Starts with the 20-byte header.
  Writer();
  Writer& U16(uint16_t v);
  Writer& U32(uint32_t v);
  Writer& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  Writer& F32(float v);
  Writer& Floats(const std::vector<float>& v);
  Writer& Raw(const Bytes& b);
  // A text item: a zero word, the count (the text and its zero), the bytes.
  Writer& Text(const std::string& text);
  // A text item whose stated count need not match: n written as given, then the bytes given.
  Writer& TextRaw(uint32_t n, const std::string& bytes);
  // Opens a record (or an item inside one): the tag and a length patched by Close.
  Writer& Open(uint16_t tag);
  Writer& Close();
  // A tag with only its length field (a record without payload).
  Writer& Empty(uint16_t tag) { return Open(tag).Close(); }
  Writer& End() { return U16(0x7FFC); }
  const Bytes& Data() const { return bytes_; }

 private:
  Bytes bytes_;
  std::vector<size_t> open_;
};

// One typed field of an object-list entry: a float, an integer, a text (its byte count m and
// the m bytes given, no zero added unless in the text), or a bare type word.
struct Field {
  uint16_t type;
  float f = 0;
  int32_t i = 0;
  std::string s;
};
inline Field Fl(float v) { return Field{0x7FFD, v, 0, {}}; }
inline Field In(int32_t v) { return Field{0x7FFE, 0, v, {}}; }
// A text with its zero.
inline Field Tx(const std::string& v) {
  std::string text = v;
  text.push_back('\0');
  return Field{0x7FFF, 0, 0, text};
}
inline Field TxRaw(const std::string& bytes) { return Field{0x7FFF, 0, 0, bytes}; }
inline Field Bare(uint16_t type) { return Field{type, 0, 0, {}}; }
// An object-list entry (record 0x4012's payload is a run of these, ended by another word):
// fields at positions 0 .. n-1; a gap is filled with bare words.
void ObjectEntry(Writer& w, int32_t kind, const std::vector<Field>& fields);

// The eleven values of one environment entry.
using EnvEntry = std::vector<float>;
// Environment block payload (0x4008, 0x4016, 0x401B): enabled, and when set two entries.
void EnvBlock(Writer& w, bool enabled, const EnvEntry& e0, const EnvEntry& e1);

struct Preset {
  std::string name = "preset";
  int32_t kind = 1;
  int32_t areaId = -1, mapId = 0;
  uint32_t keepOrigin = 0;
  float origin[2] = {0, 0};
  uint32_t keepEnvColor = 0;
  float envColor[3] = {0, 0, 0};
  uint32_t keepColor1 = 0;
  float color1[4] = {0, 0, 0, 0};
  uint32_t keepColor2 = 0;
  float color2[3] = {0, 0, 0};
  uint32_t keepPicture = 0;
  int32_t picturePresent = 0;
  float picture[2] = {0, 0};
  std::string pictureName;
  struct Block {
    uint32_t keep = 0;
    int32_t enabled = 0;
    float entries[2][11] = {};
  } env[3];
  uint32_t keepGlare = 0;
  float glare[8] = {};
  uint32_t keepDof = 0;
  float dof[5] = {};
  uint32_t keepGradation = 0;
  float gradation[11] = {};
  uint32_t keepVolume = 0;
  float volume[6] = {};
};
// One preset of a 0x4028 record, after its count.
void PresetBody(Writer& w, const Preset& p);

// Entry (".ent", 228-byte records) and event-box (".evb", 172-byte records) files: the header
// with the count in its last word, then one packed stream of the records.
struct EntryRecord {
  std::string name;
  int32_t enabled = 1;
  float box[7] = {0, 0, 0, 1, 1, 1, 0};  // centre x, y, z, half width, half depth, height, turn
  std::string destination;
  int32_t destinationEntry = -1;
};
struct EventBoxRecord {
  std::string name;
  std::string parameter;
  int32_t kind = 2;
  int32_t enabled = 1;
  int32_t shape = 0;
  int32_t inside = 0;
  float box[7] = {0, 0, 0, 1, 1, 1, 0};  // centre x, y, z, half width or radius, half depth, height, turn
};
Bytes EntryFile(const std::vector<EntryRecord>& records);
Bytes EventBoxFile(const std::vector<EventBoxRecord>& records);

}  // namespace arb
