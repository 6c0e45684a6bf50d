// Loads arbitrary bytes both as an entry table (.ent) and as an event-box table (.evb), then
// runs the point tests of every record at its own base point and at a few fixed points, and
// looks every box up by its name.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "libmisc/entrytable.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "writers/lz_writer.h"

namespace {

using World = fuzz::FileWorld;

World& GetWorld() {
  static World world("velmarch_entry_fuzz");
  return world;
}

float F32(const uint8_t* rec, int offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(rec[offset + i]) << (8 * i);
  return std::bit_cast<float>(v);
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutF32(uint8_t* p, float v) { PutLe32(p, std::bit_cast<uint32_t>(v)); }

const float kPoints[][3] = {{0, 0, 0}, {1.5f, -2, 0.5f}, {100, 100, 100}, {std::numeric_limits<float>::quiet_NaN(), 0, 0}};

void Probe(EntryTable* entries, EventBoxTable* boxes) {
  for (int32_t i = 0; i < entries->count; ++i) {
    const uint8_t* rec = EntryTableAt(entries, i);
    EntryTableFind(entries, F32(rec, 132), F32(rec, 136), F32(rec, 140), 0.5f, i);
  }
  for (const auto& p : kPoints) EntryTableFind(entries, p[0], p[1], p[2], 0, -1);

  for (int32_t i = 0; i < boxes->count; ++i) {
    const uint8_t* rec = boxes->records + static_cast<int64_t>(i) * kEventBoxRecordSize;
    const float base[3] = {F32(rec, 144), F32(rec, 148), F32(rec, 152)};
    EntryHitTest(boxes, base, 0.25f, i);
    EventBoxFind(boxes, base[0], base[1], base[2], 0, i, false);
    // The name field need not be terminated.
    EventBoxFindByName(boxes, fuzz::BoundedText(rec, 132).c_str());
  }
  for (const auto& p : kPoints) {
    EventBoxFind(boxes, p[0], p[1], p[2], 1, 0, true);
    EventBoxFind(boxes, p[0], p[1], p[2], 0, 0, false);
  }
}

// A header of headerSize bytes (the count in its last word) and the records packed.
fuzz::Bytes TableFile(size_t headerSize, const fuzz::Bytes& records, int32_t count, bool multi) {
  fuzz::Bytes file(headerSize, 0);
  PutLe32(file.data() + headerSize - 4, static_cast<uint32_t>(count));
  if (records.empty()) return file;
  return fuzz::Join(file, multi ? lz::PackMulti(records.data(), records.size(), 300, 8)
                                : lz::PackSingle(records.data(), records.size()));
}

fuzz::Seeds MakeSeeds() {
  fuzz::Bytes entries(2 * kEntryRecordSize, 0);
  for (int k = 0; k < 2; ++k) {
    uint8_t* rec = entries.data() + k * kEntryRecordSize;
    PutLe32(rec + 128, 1);
    const float fields[] = {k * 10.0f, 0, 0, 2, 1, 3, k * 1.5f};
    for (int f = 0; f < 7; ++f) PutF32(rec + 132 + 4 * f, fields[f]);
  }
  fuzz::Bytes boxes(3 * kEventBoxRecordSize, 0);
  const char* names[] = {"ev_door", "ev_well", "odd"};
  for (int k = 0; k < 3; ++k) {
    uint8_t* rec = boxes.data() + k * kEventBoxRecordSize;
    std::memcpy(rec, names[k], std::strlen(names[k]));
    PutLe32(rec + 132, 1);
    PutLe32(rec + 136, static_cast<uint32_t>(k));  // box, cylinder, unknown kind
    const float fields[] = {k * 5.0f, 0, 0, 2, 1, 2, 0.3f};
    for (int f = 0; f < 7; ++f) PutF32(rec + 144 + 4 * f, fields[f]);
  }
  return {
      {"entries", TableFile(16, entries, 2, false)},
      {"entries-multi", TableFile(16, entries, 2, true)},
      {"boxes", TableFile(20, boxes, 3, false)},
      {"boxes-multi", TableFile(20, boxes, 3, true)},
      {"empty", TableFile(20, {}, 0, false)},
  };
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  const std::string path = world.scratch.Write("m01.ent", data, size);
  EntryTable entries{};
  EventBoxTable boxes{};
  EntryTableLoad(&entries, path.c_str());
  EventBoxTableLoad(&boxes, path.c_str());
  Probe(&entries, &boxes);
  EntryTableFree(&entries);
  EventBoxTableFree(&boxes);
  return 0;
}
