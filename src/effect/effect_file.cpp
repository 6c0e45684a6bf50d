// The effect file reader: a 32-byte header, then tagged chunks that fill the elements of one
// data set. The whole file is read at once and parsed from memory through the file cache.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "effect/effect_area.h"
#include "effect/effect_data.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/paths.h"

namespace {

constexpr uint32_t Tag(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

bool ReadExact(FileRecord* f, void* dst, int64_t n) { return n <= 0 || FileRead(f, dst, 1, n) == n; }

// Clears the field (cap bytes and its terminator) and reads min(n, cap) bytes into it.
bool ReadName(FileRecord* f, char* dst, uint32_t n, int32_t cap) {
  std::memset(dst, 0, static_cast<size_t>(cap) + 1);
  const int64_t take = n < static_cast<uint32_t>(cap) ? n : cap;
  return ReadExact(f, dst, take);
}

// True when a table of bytes, starting offset bytes into the body, lies within the body and
// within the file.
bool BodyHolds(FileRecord* f, const EffectChunkHead& head, int64_t offset, int64_t bytes) {
  if (bytes > static_cast<int64_t>(head.size) - offset) return false;
  return bytes <= FileLength(f) - FileTell(f);
}

// Older main records carry one combined mode for the parent follow and inherit modes.
void SplitLegacyMode(EffectElement* e, int32_t m) {
  e->modeA = (m == 2 || m == 4 || m == 6) ? 2 : ((m == 1 || m == 3 || m == 5) ? 1 : 0);
  e->modeB = (m == 1 || m == 2) ? 1 : ((m == 5 || m == 6) ? 2 : 0);
  e->modeC = 0;
}

int32_t Low16(uint32_t word) { return static_cast<int16_t>(static_cast<uint16_t>(word)); }

void ReadMainWords(EffectElement* e, const uint8_t* b, int32_t version) {
  const auto w = [b](int32_t i) { return ReadLeU32(b + 4 * i); };
  const auto f = [b](int32_t i) { return ReadLeF32(b + 4 * i); };
  // Version 2 and 1 have one unread word after word 5.
  const int32_t s = version == 3 ? 0 : 1;
  e->id = static_cast<int32_t>(w(0));
  e->life = f(1);
  e->sortKey0 = Low16(w(2));
  e->shapeType = Low16(w(3));
  e->shapeFlags = w(4);
  e->attributeId = w(5);
  e->drawKey = w(6 + s);
  e->sortKey1 = Low16(w(7 + s));
  e->sortKey2 = Low16(w(8 + s));
  e->mainShortA = Low16(w(9 + s));
  e->mainShortB = 0;
  e->segmentsU = static_cast<int32_t>(w(10 + s));
  e->segmentsV = static_cast<int32_t>(w(11 + s));
  e->refWidth = w(12 + s);
  e->refHeight = w(13 + s);
  e->size[0] = f(14 + s);
  e->size[1] = f(15 + s);
  if (version == 1) {
    e->size[2] = 0.0f;
    SplitLegacyMode(e, Low16(w(17)));
    e->mainFlags = w(18);
  } else {
    e->size[2] = f(16 + s);
    SplitLegacyMode(e, Low16(w(17 + s)));
    e->mainFlags = w(18 + s);
  }
  for (float& p : e->pivot) p = 0.0f;
  e->angleDeg = 0.0f;
}

bool ReadTexChunk(FileRecord* f, const EffectChunkHead& head, EffectElement* e) {
  uint8_t b[52];
  const int64_t size = head.version == 1 ? 40 : 52;
  if (!ReadExact(f, b, size)) return false;
  const int32_t slot = ReadLeS32(b);
  if (slot < 0 || slot > 3) return true;
  ElementTexSlot& t = e->texSlots[slot];
  for (int32_t k = 0; k < 4; ++k) t.uvRect[k] = ReadLeF32(b + 4 + 4 * k);
  t.texFlags = ReadLeU32(b + 20);
  t.cellsX = ReadLeU32(b + 24);
  t.cellsY = ReadLeU32(b + 28);
  t.cellRate = ReadLeF32(b + 32);
  uint32_t nameLength;
  if (head.version == 1) {
    t.cellFirst = 0;
    t.cellMode = 0;
    const uint64_t cells = uint64_t{t.cellsX} * t.cellsY;
    t.cellLast = cells > 0 ? static_cast<uint32_t>(cells - 1) : 0;
    nameLength = ReadLeU32(b + 36);
  } else {
    t.cellFirst = ReadLeU32(b + 36);
    t.cellLast = ReadLeU32(b + 40);
    t.cellMode = ReadLeU32(b + 44);
    nameLength = ReadLeU32(b + 48);
  }
  return ReadName(f, t.name, nameLength, kElementNameBytes);
}

bool ReadModelChunk(FileRecord* f, const EffectChunkHead& head, EffectElement* e) {
  uint8_t b[12];
  uint32_t nameLength;
  if (head.version == 1) {
    if (!ReadExact(f, b, 4)) return false;
    e->modelFrameRate = 30.0f;
    e->modelStartFrame = 0.0f;
    nameLength = ReadLeU32(b);
  } else {
    if (!ReadExact(f, b, 12)) return false;
    e->modelFrameRate = ReadLeF32(b);
    e->modelStartFrame = ReadLeF32(b + 4);
    nameLength = ReadLeU32(b + 8);
  }
  return ReadName(f, e->modelName, nameLength, kElementNameBytes);
}

bool ReadMotionChunk(FileRecord* f, EffectElement* e) {
  uint8_t b[32];
  if (!ReadExact(f, b, sizeof b)) return false;
  const int32_t slot = ReadLeS32(b);
  if (slot < 0 || slot >= kElementMotionCount) return true;
  ElementMotion& m = e->motions[slot];
  m.flags = ReadLeU32(b + 4);
  for (int32_t k = 0; k < 3; ++k) {
    m.a[k] = ReadLeF32(b + 8 + 4 * k);
    m.b[k] = ReadLeF32(b + 20 + 4 * k);
  }
  return true;
}

bool ReadFlagChunk(FileRecord* f, EffectElement* e) {
  uint8_t b[8];
  if (!ReadExact(f, b, sizeof b)) return false;
  e->flagWord = ReadLeU32(b);
  uint32_t pairs = ReadLeU32(b + 4);
  if (pairs > kElementFlagPairCapacity) pairs = kElementFlagPairCapacity;
  for (uint32_t i = 0; i < pairs; ++i) {
    if (!ReadExact(f, b, sizeof b)) return false;
    e->flagPairs[i][0] = ReadLeU32(b);
    e->flagPairs[i][1] = ReadLeU32(b + 4);
  }
  return true;
}

bool ReadEventChunk(FileRecord* f, const EffectChunkHead& head, EffectElement* e) {
  uint8_t b[24];
  const int64_t size = head.version == 1 ? 16 : 24;
  if (!ReadExact(f, b, size)) return false;
  if (e->eventCount >= kElementEventCapacity) return true;
  ElementEvent& ev = e->events[e->eventCount++];
  if (head.version == 1) {
    const int32_t in[4] = {ReadLeS32(b), ReadLeS32(b + 4), ReadLeS32(b + 8), ReadLeS32(b + 12)};
    UpgradeEventRecord(&ev, in);
  } else {
    ev.kind = ReadLeS32(b);
    for (int32_t k = 0; k < 5; ++k) ev.values[k] = ReadLeS32(b + 4 + 4 * k);
  }
  return true;
}

bool ReadSubEffectChunk(FileRecord* f, EffectElement* e) {
  uint8_t b[12];
  if (!ReadExact(f, b, sizeof b)) return false;
  if (e->subEffectCount >= kElementSubEffectCapacity) return true;
  ElementSubEffect& s = e->subEffects[e->subEffectCount];
  s.value0 = ReadLeS32(b);
  s.value1 = ReadLeS32(b + 4);
  if (!ReadName(f, s.name, ReadLeU32(b + 8), kElementNameBytes)) return false;
  ++e->subEffectCount;
  return true;
}

bool ReadSoundChunk(FileRecord* f, EffectElement* e) {
  uint8_t b[76];
  if (!ReadExact(f, b, sizeof b)) return false;
  const int32_t slot = ReadLeS32(b);
  if (slot < 0 || slot > 3) return true;
  ElementSoundSlot& s = e->soundSlots[slot];
  for (int32_t k = 0; k < 4; ++k) s.params[k] = ReadLeF32(b + 4 + 4 * k);
  s.delay = ReadLeF32(b + 20);
  s.count = ReadLeS32(b + 24);
  s.interval = ReadLeF32(b + 28);
  s.soundFlags = ReadLeU32(b + 32);
  s.option = ReadLeU32(b + 36);
  // The file holds four frames, then four values; the record keeps them as pairs.
  for (int32_t k = 0; k < 4; ++k) {
    s.keys[k].frame = ReadLeS32(b + 40 + 4 * k);
    s.keys[k].value = ReadLeF32(b + 56 + 4 * k);
  }
  return ReadName(f, s.name, ReadLeU32(b + 72), kElementNameBytes);
}

bool ReadCollisionChunk(FileRecord* f, EffectElement* e) {
  uint8_t b[12];
  if (!ReadExact(f, b, sizeof b)) return false;
  e->collisionFlags = ReadLeU32(b);
  e->collisionKind = ReadLeS32(b + 4);
  e->collisionValue = static_cast<float>(ReadLeS32(b + 8));
  return true;
}

bool ReadVibrationChunk(FileRecord* f, EffectElement* e) {
  uint8_t b[16];
  if (!ReadExact(f, b, sizeof b)) return false;
  e->vibValue = ReadLeU32(b);
  e->vibRange = ReadLeF32(b + 4);
  e->vibFlags = ReadLeU32(b + 8);
  e->vibExtra = ReadLeU32(b + 12);
  return true;
}

bool ReadLongName(FileRecord* f, char* field) {
  uint8_t b[4];
  if (!ReadExact(f, b, sizeof b)) return false;
  const uint32_t n = ReadLeU32(b);
  std::memset(field, 0, kElementLongNameBytes);
  if (!ReadExact(f, field, n < kElementLongNameBytes ? n : kElementLongNameBytes)) return false;
  if (n >= kElementLongNameBytes) field[kElementLongNameBytes - 1] = '\0';
  return true;
}

// The track a PGRP sub-tag fills, or -1.
int32_t TrackOfSubTag(uint32_t subTag) {
  static constexpr char kNames[kEffectTrackCount][5] = {"POSI", "REVO", "ROTA", "RT2D", "SCAL", "COLO", "SPEC", "ATES",
                                                       "COLL", "VIBR", "UR00", "US00", "UR01", "US01", "UR02", "US02",
                                                       "UR03", "US03", "SDSP", "SDRA", "SDCA", "SDDT", "SDDS"};
  for (int32_t i = 0; i < kEffectTrackCount; ++i)
    if (subTag == Tag(kNames[i][0], kNames[i][1], kNames[i][2], kNames[i][3])) return i;
  return -1;
}

int32_t KeyFrameOf(float time) {
  // Truncated toward zero; a time no frame number holds is pinned to the nearest end.
  if (!(time == time)) return 0;
  if (time >= 2147483520.0f) return 2147483520;
  if (time <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(time);
}

struct ChunkKind {
  uint32_t tag;
  uint32_t lowVersion, highVersion;  // 0, 0: any
  bool needsElement;
};

}  // namespace

void UpgradeEventRecord(ElementEvent* out, const int32_t in[4]) {
  const int32_t p1 = in[1], p2 = in[2], p3 = in[3];
  int32_t r[6];
  switch (in[0]) {
    case 1: r[0] = 1; r[1] = p1; r[2] = p2; r[3] = p3; r[4] = 1; r[5] = 0; break;
    case 2: r[0] = 2; r[1] = p1; r[2] = p2; r[3] = p3; r[4] = 1; r[5] = 0; break;
    case 3: r[0] = 4; r[1] = 0; r[2] = p2; r[3] = p3; r[4] = 0; r[5] = 0; break;
    case 4: r[0] = 5; r[1] = 0; r[2] = p2; r[3] = p3; r[4] = 0; r[5] = 0; break;
    case 5: r[0] = 1; r[1] = p1; r[2] = p2; r[3] = p3; r[4] = -1; r[5] = p1; break;
    case 6: r[0] = 1; r[1] = p1; r[2] = p2; r[3] = 1; r[4] = p3; r[5] = p1; break;
    case 7: r[0] = 3; r[1] = p1; r[2] = p2; r[3] = p3; r[4] = -1; r[5] = p1; break;
    case 8: r[0] = 6; r[1] = 0; r[2] = p2; r[3] = 1; r[4] = p1; r[5] = p3; break;
    case 9: r[0] = 7; r[1] = p1; r[2] = p2; r[3] = p3; r[4] = 0; r[5] = 0; break;
    case 10: r[0] = 8; r[1] = p1; r[2] = p2; r[3] = p3; r[4] = 0; r[5] = 0; break;
    case 11: r[0] = 9; r[1] = p1; r[2] = p2; r[3] = p3; r[4] = 0; r[5] = 0; break;
    default: r[0] = 0; r[1] = p1; r[2] = p2; r[3] = p3; r[4] = 0; r[5] = 0; break;
  }
  out->kind = r[0];
  for (int32_t k = 0; k < 5; ++k) out->values[k] = r[k + 1];
}

bool EffectDataSet::ReadMainChunk(FileRecord* f, const EffectChunkHead& head, EffectElement* e) {
  if (!e || head.version < 1 || head.version > 5) return false;
  static constexpr int64_t kSizes[6] = {0, 76, 80, 76, 84, 88};
  uint8_t b[88];
  if (!ReadExact(f, b, kSizes[head.version])) return false;
  if (head.version <= 3) {
    ReadMainWords(e, b, static_cast<int32_t>(head.version));
    return true;
  }
  e->id = ReadLeS32(b);
  e->life = ReadLeF32(b + 4);
  e->sortKey0 = ReadLeS16(b + 8);
  e->shapeType = ReadLeS16(b + 10);
  e->shapeFlags = ReadLeU32(b + 12);
  e->attributeId = ReadLeU32(b + 16);
  e->drawKey = ReadLeU32(b + 20);
  e->sortKey1 = ReadLeS16(b + 24);
  e->sortKey2 = ReadLeS16(b + 26);
  e->mainShortA = ReadLeS16(b + 28);
  e->segmentsU = ReadLeS32(b + 32);
  e->segmentsV = ReadLeS32(b + 36);
  e->refWidth = ReadLeU32(b + 40);
  e->refHeight = ReadLeU32(b + 44);
  for (int32_t k = 0; k < 3; ++k) {
    e->size[k] = ReadLeF32(b + 48 + 4 * k);
    e->pivot[k] = ReadLeF32(b + 60 + 4 * k);
  }
  e->angleDeg = ReadLeF32(b + 72);
  if (head.version == 4) {
    e->mainShortB = 0;
    SplitLegacyMode(e, ReadLeS16(b + 76));
    e->mainFlags = ReadLeU32(b + 80);
  } else {
    e->mainShortB = ReadLeS16(b + 30);
    e->modeA = ReadLeS16(b + 76);
    e->modeB = ReadLeS16(b + 78);
    e->modeC = ReadLeS16(b + 80);
    e->mainFlags = ReadLeU32(b + 84);
  }
  return true;
}

bool EffectDataSet::ReadShaderChunk(FileRecord* f, const EffectChunkHead& head, EffectElement* e) {
  if (!e) return false;
  uint8_t b[12];
  if (!ReadExact(f, b, sizeof b)) return false;
  e->shaderType = ReadLeS16(b);
  e->shaderVariant = ReadLeS16(b + 2);
  e->shaderFlags = ReadLeU32(b + 4);
  const int64_t rows = ReadLeU16(b + 8);
  const int64_t extra = ReadLeU16(b + 10);
  const int64_t words = rows * (4 + extra);
  if (words == 0) return false;
  // The table is sized by the file: one larger than its chunk is damage, not a reason to
  // allocate.
  if (!BodyHolds(f, head, 12, words * 4)) return false;
  uint8_t local[25 * 4];
  uint8_t* table = words <= 25 ? local : static_cast<uint8_t*>(EffectAlloc(static_cast<size_t>(words) * 4));
  if (!table) return false;
  const bool read = ReadExact(f, table, words * 4);
  if (read) {
    std::memset(e->shaderParams, 0, sizeof e->shaderParams);
    const int64_t stride = 4 + extra;
    for (int64_t r = 0; r < rows && r < 5; ++r) {
      const uint8_t* row = table + r * stride * 4;
      for (int32_t k = 0; k < 4; ++k) e->shaderParams[r].values[k] = ReadLeF32(row + 4 * k);
      if (extra != 0) e->shaderParams[r].scalar = ReadLeF32(row + 16);
    }
  }
  if (table != local) EffectFree(table);
  return read;
}

bool EffectDataSet::ReadTrackChunk(FileRecord* f, const EffectChunkHead& head, EffectElement* e) {
  if (!e) return false;
  uint8_t b[16];
  if (!ReadExact(f, b, sizeof b)) return false;
  const int32_t id = TrackOfSubTag(ReadLeU32(b));
  if (id < 0) return true;
  EffectTrack& track = e->tracks[id];
  track.trackFlags = ReadLeU32(b + 4);
  track.loopMode = ReadLeU32(b + 8);
  const int64_t dataSize = ReadLeU32(b + 12);
  if (dataSize == 0) return true;
  if (!BodyHolds(f, head, 16, dataSize)) return false;
  auto* data = static_cast<uint8_t*>(EffectAlloc(static_cast<size_t>(dataSize)));
  if (!data) return false;
  if (!ReadExact(f, data, dataSize)) {
    EffectFree(data);
    return false;
  }
  CKeyTrack& keys = track.keys;
  keys.Free();
  keys.flags = 0;
  const int32_t count = static_cast<int32_t>(dataSize / 96);
  bool ok = keys.Reserve(count, true);
  for (int32_t i = 0; ok && i < count; ++i) {
    const uint8_t* k = data + i * 96;
    KeyBuild key{};
    key.value = Vec4{ReadLeF32(k + 4), ReadLeF32(k + 8), ReadLeF32(k + 12), ReadLeF32(k + 16)};
    key.intangent = Vec4{ReadLeF32(k + 20), ReadLeF32(k + 24), ReadLeF32(k + 28), ReadLeF32(k + 32)};
    key.outtangent = Vec4{ReadLeF32(k + 36), ReadLeF32(k + 40), ReadLeF32(k + 44), ReadLeF32(k + 48)};
    key.tension = key.continuity = key.bias = -999999.0f;
    key.mode = ReadLeS32(k + 88);
    ok = keys.InsertKey(KeyFrameOf(ReadLeF32(k)), &key);
  }
  EffectFree(data);
  if (track.loopMode == 1) keys.SetFlags(kTrackWrap);
  if (track.loopMode == 2) keys.SetFlags(kTrackWrap | kTrackPingPong);
  return ok;
}

bool EffectDataSet::ReadChunks(EffectDataSet* set, FileRecord* f) {
  static constexpr ChunkKind kKinds[] = {
      {Tag('P', 'M', 'A', 'I'), 1, 5, true}, {Tag('P', 'N', 'A', 'M'), 1, 1, true},
      {Tag('E', 'N', 'A', 'M'), 1, 1, false}, {Tag('P', 'S', 'H', 'D'), 1, 1, true},
      {Tag('P', 'T', 'E', 'X'), 1, 2, true}, {Tag('P', 'O', 'B', 'J'), 1, 2, true},
      {Tag('P', 'M', 'O', 'V'), 1, 1, true}, {Tag('P', 'G', 'R', 'P'), 1, 1, true},
      {Tag('P', 'F', 'L', 'G'), 1, 1, true}, {Tag('P', 'E', 'V', 'T'), 1, 2, true},
      {Tag('P', 'C', 'B', 'E'), 1, 1, true}, {Tag('P', 'S', 'N', 'D'), 1, 1, true},
      {Tag('P', 'C', 'O', 'L'), 1, 1, true}, {Tag('P', 'V', 'I', 'B'), 1, 1, true},
      {Tag('P', 'T', 'L', 'D'), 0, 0, false},
  };
  for (;;) {
    if (FileIsEof(f)) return true;
    const int64_t at = FileTell(f);
    uint8_t b[16];
    if (!ReadExact(f, b, sizeof b)) {
      ErrorLog("Pyrel effect file %s is damaged: cut short in the chunk head at byte %lld\n", f->name,
               static_cast<long long>(at));
      return false;
    }
    EffectChunkHead head;
    std::memcpy(head.tag, b, 4);
    head.size = ReadLeU32(b + 4);
    head.version = ReadLeU32(b + 8);
    head.element = ReadLeS32(b + 12);
    const int64_t end = FileTell(f) + head.size;
    // Every chunk is named by four letters and lies inside the file: anything else is damage
    // (a file of zeros would otherwise be walked sixteen bytes at a time to its end).
    bool letters = true;
    for (char c : head.tag) letters = letters && c >= 0x20 && c <= 0x7E;
    if (!letters || end > FileLength(f)) {
      ErrorLog("Pyrel effect file %s is damaged: %s at byte %lld\n", f->name,
               letters ? "a chunk runs past the end" : "bytes that are not a chunk", static_cast<long long>(at));
      return false;
    }
    if (head.element != -1 && (head.element < 0 || head.element >= set->elementCount)) {
      ErrorLog("Pyrel particle index is invalid\n");
      return false;
    }
    EffectElement* e = head.element >= 0 ? &set->elements[head.element] : nullptr;
    const uint32_t tag = ReadLeU32(b);
    const ChunkKind* kind = nullptr;
    for (const ChunkKind& k : kKinds)
      if (k.tag == tag) kind = &k;
    bool ok = true;
    if (kind) {
      if (kind->needsElement && !e) {
        ok = false;
      } else if (kind->highVersion != 0 && (head.version < kind->lowVersion || head.version > kind->highVersion)) {
        ErrorLog("unknown chunk version (%c%c%c%c) ver.%d \n", head.tag[0], head.tag[1], head.tag[2], head.tag[3],
                 static_cast<int32_t>(head.version));
        ok = false;
      } else {
        switch (tag) {
          case Tag('P', 'M', 'A', 'I'): ok = ReadMainChunk(f, head, e); break;
          case Tag('P', 'N', 'A', 'M'): ok = ReadLongName(f, e->name); break;
          case Tag('E', 'N', 'A', 'M'): ok = ReadLongName(f, set->effectName); break;
          case Tag('P', 'S', 'H', 'D'): ok = ReadShaderChunk(f, head, e); break;
          case Tag('P', 'T', 'E', 'X'): ok = ReadTexChunk(f, head, e); break;
          case Tag('P', 'O', 'B', 'J'): ok = ReadModelChunk(f, head, e); break;
          case Tag('P', 'M', 'O', 'V'): ok = ReadMotionChunk(f, e); break;
          case Tag('P', 'G', 'R', 'P'): ok = ReadTrackChunk(f, head, e); break;
          case Tag('P', 'F', 'L', 'G'): ok = ReadFlagChunk(f, e); break;
          case Tag('P', 'E', 'V', 'T'): ok = ReadEventChunk(f, head, e); break;
          case Tag('P', 'C', 'B', 'E'): ok = ReadSubEffectChunk(f, e); break;
          case Tag('P', 'S', 'N', 'D'): ok = ReadSoundChunk(f, e); break;
          case Tag('P', 'C', 'O', 'L'): ok = ReadCollisionChunk(f, e); break;
          case Tag('P', 'V', 'I', 'B'): ok = ReadVibrationChunk(f, e); break;
          default: break;  // PTLD: nothing to read
        }
      }
    }
    if (FileTell(f) != end) FileSeek(f, end, 0);
    if (!ok) return false;
  }
}

bool EffectDataSet::Load(EffectDataSet* set, const char* path) {
  FileRecord file;
  if (!path || !FileOpen(&file, path, "rb")) return false;
  const int64_t size = FileLength(&file);
  char fileName[32];
  PathFileName(fileName, path, sizeof fileName);

  // Read the whole file once and serve the many small reads below from memory.
  char cacheName[32] = {};
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  if (size > 0 && size <= INT32_MAX && static_cast<uint64_t>(size) + 8 * kMiB <= 8192 * kMiB) {
    auto* buffer = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(size)));
    if (buffer) {
      if (FileRead(&file, buffer, 1, size) == size) {
        SafeFormat(cacheName, sizeof cacheName, "pyrelcc*%s", fileName);
        if (FileCacheAdd(cacheName, buffer, static_cast<int32_t>(size), 1) == 0) {
          FileClose(&file);
          if (!FileOpen(&file, cacheName, "rb")) {
            FileCacheRemove(cacheName);
            cacheName[0] = '\0';
            if (!FileOpen(&file, path, "rb")) return false;
          }
        } else {
          // The name is taken or no slot is free: the cache did not take the block.
          MemFree(buffer);
          cacheName[0] = '\0';
          FileSeek(&file, 0, 0);
        }
      } else {
        MemFree(buffer);
        FileSeek(&file, 0, 0);
      }
    }
  }

  bool ok = false;
  uint8_t h[32];
  if (ReadExact(&file, h, sizeof h) && h[0] == 'X' && h[1] == 'P' && h[2] == 'R' && h[3] == 'L' &&
      ReadLeU16(h + 4) >= 1) {
    set->headerValue = ReadLeU16(h + 16);
    const uint32_t count = ReadLeU32(h + 8);
    ok = true;
    if (count != 0) {
      // Every element takes bytes of the file; a count beyond its size is damage.
      if (static_cast<int64_t>(count) > size) {
        ErrorLog("Pyrel effect file %s is damaged: %u particles in %lld bytes\n", fileName, count,
                 static_cast<long long>(size));
        ok = false;
      } else {
        set->elements = static_cast<EffectElement*>(EffectAlloc(sizeof(EffectElement) * count));
        if (!set->elements) {
          ErrorLog("Pyrel effect file %s: no memory for %u particles\n", fileName, count);
          ok = false;
        } else {
          set->elementCount = static_cast<int32_t>(count);
          for (uint32_t i = 0; i < count; ++i) {
            EffectElement::SetDefaults(&set->elements[i]);
            set->elements[i].owner = set;
          }
        }
      }
    }
    if (ok) ok = ReadChunks(set, &file);
  }
  FileClose(&file);

  if (ok) {
    PathBaseName(set->name, path, sizeof set->name);
    EffectFree(set->idIndex);
    set->idIndex = nullptr;
    set->idIndexCount = 0;
    if (set->elementCount >= 8) {
      auto* index = static_cast<ElementIdIndex*>(EffectAlloc(sizeof(ElementIdIndex) * set->elementCount));
      if (index) {
        for (int32_t i = 0; i < set->elementCount; ++i) index[i] = ElementIdIndex{set->elements[i].id, &set->elements[i]};
        std::qsort(index, static_cast<size_t>(set->elementCount), sizeof *index, CompareElementIds);
        set->idIndex = index;
        set->idIndexCount = set->elementCount;
      }
    }
  }
  if (cacheName[0]) FileCacheRemove(cacheName);
  return ok;
}
