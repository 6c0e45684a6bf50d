#include "table/motion_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/heap.h"
#include "libmisc/refused_files.h"
#include "libmisc/le_bytes.h"
#include "libmisc/paths.h"
#include "libmisc/syslock.h"
#include "table/motion_set_internal.h"
#include "table/motion_stream.h"
#include "table/script_text.h"
#include "table/table_area.h"

namespace {

SysLock* MotionLock() { return &GetTableArea().motionLock; }

// A little-endian cursor over one record list; every read checks what is left.
struct Cursor {
  const uint8_t* base;
  int64_t size;
  int64_t at;

  bool Has(int64_t n) const { return n >= 0 && at >= 0 && at <= size && size - at >= n; }
  uint32_t U32(int64_t offset) const { return ReadLeU32(base + at + offset); }
  int32_t I32(int64_t offset) const { return ReadLeS32(base + at + offset); }
  float F32(int64_t offset) const { return ReadLeF32(base + at + offset); }
  const uint8_t* Ptr(int64_t offset) const { return base + at + offset; }
};

// A name field of width bytes as text of at most limit - 1 characters.
void CopyName(char* out, int32_t limit, const uint8_t* field, int64_t width) {
  int64_t n = 0;
  while (n < width && n < limit - 1 && field[n]) {
    out[n] = static_cast<char>(field[n]);
    ++n;
  }
  out[n] = '\0';
}

void CopyText(char* out, size_t size, const char* text) {
  size_t n = 0;
  while (n + 1 < size && text[n]) {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
}

bool Truncated(const char* what) {
  ErrorLog("CMotionScr::GetObjectSetIDBin %s record runs past its set\n", what);
  return false;
}

// The fixed-size record kinds and where their entries go in a row.
struct FixedKind {
  int32_t type;
  int32_t size;
  const char* message;
  int32_t (*create)(ObjectSetTable*, int32_t, int32_t);
};

template <typename Entry>
Entry* ListOf(ObjectSetRow* r, int32_t type, int32_t* count) {
  void* list = nullptr;
  switch (type) {
    case kMtdSet: list = r->motionSets; *count = r->motionSetCount; break;
    case kMtdSubAtari: list = r->subAtari; *count = r->subAtariCount; break;
    case kMtdSkipNode: list = r->skipNodes; *count = r->skipNodeCount; break;
    case kMtdFootNode: list = r->footNodes; *count = r->footNodeCount; break;
    case kMtdEvAnime: list = r->evAni; *count = r->evAniCount; break;
    case kMtdIkSetting: list = r->ikSets; *count = r->ikSetCount; break;
    case kMtdHookShotTargetNode: list = r->hookShotNodes; *count = r->hookShotNodeCount; break;
    case kMtdLoD: list = r->lod; *count = r->lodCount; break;
    default: *count = 0; break;
  }
  return static_cast<Entry*>(list);
}

const FixedKind kFixedKinds[] = {
    {kMtdSet, sizeof(SMotionSet), "SMotionSet Struct Size not equal .mtb\n", CreateMotionSet},
    {kMtdSubAtari, sizeof(SSubAtariSet), "SSubAtariSet Struct Size not equal .mtb\n", CreateSubAtariSet},
    {kMtdSkipNode, sizeof(SSkipNode), "SSkipNode Struct Size not equal .mtb\n", CreateSkipNode},
    {kMtdFootNode, sizeof(SFootNode), "SFootNode Struct Size not equal .mtb\n", CreateFootNode},
    {kMtdEvAnime, sizeof(SEvAniSet), "SEvAniSet Struct Size not equal .mtb\n", CreateEvAniSet},
    {kMtdIkSetting, sizeof(SIKSet), "SIKSet Struct Size not equal .mtb\n", CreateIKSet},
    {kMtdHookShotTargetNode, sizeof(SHookShotTargetNode), "SHookShotTargetNode Struct Size not equal .mtb\n",
     CreateHookShotTargetNode},
    {kMtdLoD, sizeof(SMtdLoDNode), "SMtdLoDNode Struct Size not equal .mtb\n", CreateLoDInfo},
};

// Names inside copied entries end within their fields whatever the file held.
void TerminateNames(int32_t type, uint8_t* entry) {
  switch (type) {
    case kMtdSet: reinterpret_cast<SMotionSet*>(entry)->name[kMotionNameBytes - 1] = '\0'; break;
    case kMtdSubAtari: reinterpret_cast<SSubAtariSet*>(entry)->node[kObjectSetNodeBytes - 1] = '\0'; break;
    case kMtdSkipNode:
    case kMtdFootNode: reinterpret_cast<SSkipNode*>(entry)->node[kObjectSetNodeBytes - 1] = '\0'; break;
    case kMtdIkSetting: reinterpret_cast<SIKSet*>(entry)->name[kObjectSetNodeBytes - 1] = '\0'; break;
    case kMtdHookShotTargetNode:
      reinterpret_cast<SHookShotTargetNode*>(entry)->node[kObjectSetNodeBytes - 1] = '\0';
      break;
    case kMtdLoD: reinterpret_cast<SMtdLoDNode*>(entry)->node[kObjectSetNodeBytes - 1] = '\0'; break;
    default: break;
  }
}

// count entries of the stored size: each copied up to the expected size, the rest zero.
bool ReadFixed(ObjectSetTable* table, ObjectSetRow* r, int32_t row, int32_t type, const FixedKind& kind,
               Cursor& c) {
  if (!c.Has(10)) return Truncated("a list");
  const uint32_t count = c.U32(2);
  const uint32_t stored = c.U32(6);
  if (stored != static_cast<uint32_t>(kind.size)) ErrorLog("%s", kind.message);
  const uint64_t bytes = static_cast<uint64_t>(count) * stored;
  if (!c.Has(10) || bytes > static_cast<uint64_t>(c.size - c.at - 10)) return Truncated("a list");
  // Entries of no bytes would size a list the file does not hold.
  if (count > 0 && stored == 0) return Truncated("an empty-entry list");
  if (type != kBuildRefresh && r && count > 0 && count <= 0x7FFFFFFF) {
    kind.create(table, row, static_cast<int32_t>(count));
    int32_t have = 0;
    uint8_t* list = ListOf<uint8_t>(r, kind.type, &have);
    const uint32_t copy = stored < static_cast<uint32_t>(kind.size) ? stored : static_cast<uint32_t>(kind.size);
    for (int64_t i = 0; list && i < have && i < static_cast<int64_t>(count); ++i) {
      uint8_t* entry = list + i * kind.size;
      std::memset(entry, 0, static_cast<size_t>(kind.size));
      std::memcpy(entry, c.Ptr(10 + i * static_cast<int64_t>(stored)), copy);
      TerminateNames(kind.type, entry);
    }
  }
  c.at += 10 + static_cast<int64_t>(bytes);
  return true;
}

// A record of one node name (size-prefixed) and extra bytes of values after it.
bool ReadNamed(ObjectSetRow* r, int32_t type, int32_t recordType, Cursor& c) {
  static constexpr struct {
    int32_t type;
    int32_t extra;
    const char* message;
  } kNamed[] = {
      {kMtdHeadNode, 0, "HeadNode Size not equal .mtb\n"},     {kMtdPiyoNode, 12, "PiyoNode Size not equal .mtb\n"},
      {kMtdIconNode, 0, "IconNode Size not equal .mtb\n"},     {kMtdEmoNode, 0, "EmoNode Size not equal .mtb\n"},
      {kMtdTargetNode, 4, "TargetNode Size not equal .mtb\n"}, {kMtdCenterNode, 0, "CenterNode Size not equal .mtb\n"},
      {kMtdLookAtNode, 12, "LookAtNode Size not equal .mtb\n"},
      {kMtdBalloonNode, 4, "BalloonNode Size not equal .mtb\n"},
  };
  int32_t extra = 0;
  const char* message = "";
  for (const auto& k : kNamed)
    if (k.type == recordType) {
      extra = k.extra;
      message = k.message;
    }
  if (!c.Has(6)) return Truncated("a node");
  const uint32_t size = c.U32(2);
  if (size != kObjectSetNodeBytes) ErrorLog("%s", message);
  if (static_cast<uint64_t>(size) + 6 + extra > static_cast<uint64_t>(c.size - c.at)) return Truncated("a node");
  if (type != kBuildRefresh && r) {
    char name[kObjectSetNodeBytes];
    CopyName(name, kObjectSetNodeBytes, c.Ptr(6), size);
    const int64_t v = 6 + static_cast<int64_t>(size);
    switch (recordType) {
      case kMtdHeadNode: CopyText(r->headNode, sizeof r->headNode, name); break;
      case kMtdIconNode: CopyText(r->iconNode, sizeof r->iconNode, name); break;
      case kMtdEmoNode: CopyText(r->emoNode, sizeof r->emoNode, name); break;
      case kMtdCenterNode: CopyText(r->centerNode, sizeof r->centerNode, name); break;
      case kMtdPiyoNode:
      case kMtdLookAtNode: {
        const bool piyo = recordType == kMtdPiyoNode;
        CopyText(piyo ? r->piyoNode : r->lookAtNode, kObjectSetNodeBytes, name);
        float* offset = piyo ? r->piyoOffset : r->lookAtOffset;
        for (int i = 0; i < 3; ++i) offset[i] = c.F32(v + 4 * i);
        offset[3] = 0.0f;
        break;
      }
      case kMtdTargetNode:
        CopyText(r->targetNode, sizeof r->targetNode, name);
        r->targetValue = c.F32(v);
        break;
      case kMtdBalloonNode:
        CopyText(r->balloonNode, sizeof r->balloonNode, name);
        r->balloonValue = c.F32(v);
        break;
      default: break;
    }
  }
  c.at += 6 + static_cast<int64_t>(size) + extra;
  return true;
}

// Each animation's stream passes the validator before it is stored; one that does not becomes
// the empty stream.
bool ReadAnimations(ObjectSetTable* table, ObjectSetRow* r, int32_t row, int32_t type, Cursor& c) {
  if (!c.Has(6)) return Truncated("an ANIMATION");
  const uint32_t count = c.U32(2);
  // First pass: the entries' extent, before anything is written.
  int64_t at = 6;
  int64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!c.Has(at + 41)) return Truncated("an ANIMATION");
    const int32_t n = c.I32(at + 37);
    if (n < 0 || !c.Has(at + 41 + n)) return Truncated("an ANIMATION");
    total += n >= 2 ? n : 2;
    at += 41 + n;
  }
  if (type != kBuildRefresh && r && count > 0 && CreateAnimationSet(table, row, static_cast<int32_t>(count)) &&
      r->animations) {
    uint8_t* block = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(total)));
    int64_t p = 6;
    int64_t used = 0;
    for (int32_t i = 0; block && i < r->animationCount; ++i) {
      AnimationEntry& e = r->animations[i];
      CopyName(e.name, kMotionNameBytes, c.Ptr(p), 32);
      e.nameSum = *c.Ptr(p + 32);
      r->animationSums[i] = e.nameSum;
      e.priority = c.I32(p + 33);
      const int32_t n = c.I32(p + 37);
      const uint8_t* code = c.Ptr(p + 41);
      int32_t bad = 0;
      const char* why = nullptr;
      e.stream = block + used;
      if (MotionStreamValidate(code, n, &bad, &why)) {
        std::memcpy(e.stream, code, static_cast<size_t>(n));
        e.streamLength = n;
      } else {
        ErrorLog("CMotionScr: motion [%s] has a broken script (at %d: %s); it does nothing\n", e.name, bad,
                 why ? why : "?");
        e.stream[0] = 0xF9;
        e.stream[1] = 0xFF;
        e.streamLength = 2;
      }
      used += n >= 2 ? n : 2;
      p += 41 + n;
    }
  }
  c.at += at;
  return true;
}

bool ReadFaces(ObjectSetTable* table, ObjectSetRow* r, int32_t row, int32_t type, Cursor& c) {
  if (!c.Has(6)) return Truncated("a FACE_SET");
  const uint32_t count = c.U32(2);
  int64_t at = 6;
  for (uint32_t i = 0; i < count; ++i) {
    if (!c.Has(at + 8)) return Truncated("a FACE_SET");
    const int32_t n = c.I32(at + 4);
    if (n < 0 || !c.Has(at + 8 + n)) return Truncated("a FACE_SET");
    at += 8 + n;
  }
  if (type != kBuildRefresh && r && count > 0) {
    CreateFaceSet(table, row, static_cast<int32_t>(count));
    int64_t p = 6;
    for (uint32_t i = 0; i < count; ++i) {
      char name[128];
      const int32_t n = c.I32(p + 4);
      CopyName(name, sizeof name, c.Ptr(p + 8), n);
      AddFaceTexture(table, row, c.I32(p), name);
      p += 8 + n;
    }
  }
  c.at += at;
  return true;
}

bool ReadTimers(ObjectSetTable* table, ObjectSetRow* r, int32_t row, int32_t type, Cursor& c) {
  if (!c.Has(6)) return Truncated("a GLOBAL_TIMER");
  const uint32_t count = c.U32(2);
  const uint64_t bytes = static_cast<uint64_t>(count) * 64;
  if (bytes > static_cast<uint64_t>(c.size - c.at - 6)) return Truncated("a GLOBAL_TIMER");
  if (type != kBuildRefresh && r && count > 0) {
    CreateGlobalTimerSet(table, row, static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
      char name[kObjectSetNodeBytes];
      CopyName(name, sizeof name, c.Ptr(6 + 64 * static_cast<int64_t>(i)), 64);
      AddGlobalTimerNode(table, row, name);
    }
  }
  c.at += 6 + static_cast<int64_t>(bytes);
  return true;
}

bool ReadLights(ObjectSetTable* table, ObjectSetRow* r, int32_t row, int32_t type, Cursor& c) {
  if (!c.Has(6)) return Truncated("a LIGHT_SET");
  const uint32_t count = c.U32(2);
  const uint64_t bytes = static_cast<uint64_t>(count) * 112;
  if (bytes > static_cast<uint64_t>(c.size - c.at - 6)) return Truncated("a LIGHT_SET");
  if (type != kBuildRefresh && r && count > 0) {
    CreateLightSet(table, row, static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
      const int64_t e = 6 + 112 * static_cast<int64_t>(i);
      char node[kObjectSetNodeBytes];
      CopyName(node, sizeof node, c.Ptr(e + 4), 64);
      const int32_t key = c.I32(e);
      SetLightSet(table, row, key, node, c.F32(e + 68), c.F32(e + 72), c.F32(e + 76), *c.Ptr(e + 80), *c.Ptr(e + 81),
                  *c.Ptr(e + 82), c.I32(e + 84));
      // Stored as shakes 1, 3, 5, 2, 4, 6.
      SetLightShake(table, row, key, c.F32(e + 88), c.F32(e + 100), c.F32(e + 92), c.F32(e + 104), c.F32(e + 96),
                    c.F32(e + 108));
    }
  }
  c.at += 6 + static_cast<int64_t>(bytes);
  return true;
}

bool ReadColors(ObjectSetTable* table, ObjectSetRow* r, int32_t row, int32_t type, Cursor& c) {
  if (!c.Has(10)) return Truncated("a COLORNODE");
  const uint32_t count = c.U32(2);
  const uint32_t nameSize = c.U32(6);
  if (nameSize != kObjectSetNodeBytes) ErrorLog("ColorNode Size not equal .mtb\n");
  const uint64_t entry = static_cast<uint64_t>(nameSize) * 2 + 4;
  const uint64_t bytes = entry * count;
  if (count != 0 && bytes / count != entry) return Truncated("a COLORNODE");
  if (bytes > static_cast<uint64_t>(c.size - c.at - 10)) return Truncated("a COLORNODE");
  if (type != kBuildRefresh && r && count > 0) {
    CreateColorNode(table, row, static_cast<int32_t>(count));
    for (int64_t i = 0; r->colorNodes && i < r->colorNodeCount && i < static_cast<int64_t>(count); ++i) {
      const int64_t e = 10 + static_cast<int64_t>(entry) * i;
      ColorNode& n = r->colorNodes[i];
      CopyName(n.node1, kObjectSetNodeBytes, c.Ptr(e), nameSize);
      CopyName(n.node2, kObjectSetNodeBytes, c.Ptr(e + nameSize), nameSize);
      n.kind = c.I32(e + 2 * static_cast<int64_t>(nameSize));
    }
  }
  c.at += 10 + static_cast<int64_t>(bytes);
  return true;
}

// One record at the cursor; false ends the walk (a record that runs past the set).
bool ReadRecord(ObjectSetTable* table, ObjectSetRow* r, int32_t row, int32_t type, Cursor& c) {
  const int32_t recordType = ReadLeU16(c.Ptr(0));
  for (const FixedKind& kind : kFixedKinds)
    if (kind.type == recordType) return ReadFixed(table, r, row, type, kind, c);
  switch (recordType) {
    case kMtdObject: {
      if (!c.Has(98)) return Truncated("an OBJECT");
      char path[97];
      CopyName(path, sizeof path, c.Ptr(2), 96);
      if (r) ObjectSetLoadModel(table, row, type == kBuildNoFiles ? "" : path);
      c.at += 98;
      return true;
    }
    case kMtdMotion: {
      if (!c.Has(182)) return Truncated("a MOTION");
      if (type != kBuildNoFiles && r) {
        char node[kObjectSetNodeBytes];
        char file[97];
        CopyName(node, sizeof node, c.Ptr(6), 64);
        CopyName(file, sizeof file, c.Ptr(70), 96);
        ObjectSetLoadMotion(table, row, c.I32(2), node, file, c.I32(166), c.I32(170), c.I32(174), c.I32(178));
      }
      c.at += 182;
      return true;
    }
    case kMtdSubMotion: {
      if (!c.Has(166)) return Truncated("a SUBMOTION");
      if (r) {
        char node[kObjectSetNodeBytes];
        char file[97];
        CopyName(node, sizeof node, c.Ptr(6), 64);
        CopyName(file, sizeof file, c.Ptr(70), 96);
        ObjectSetLoadSubMotion(table, row, c.I32(2), node, type == kBuildNoFiles ? "" : file);
      }
      c.at += 166;
      return true;
    }
    case kMtdAnimation: return ReadAnimations(table, r, row, type, c);
    case kMtdFaceSet: return ReadFaces(table, r, row, type, c);
    case kMtdGlobalTimer: return ReadTimers(table, r, row, type, c);
    case kMtdFaceName:
      if (!c.Has(12)) return Truncated("a FACENAME");
      c.at += 12;
      return true;
    case kMtdLightSet: return ReadLights(table, r, row, type, c);
    case kMtdHeadNode:
    case kMtdPiyoNode:
    case kMtdIconNode:
    case kMtdEmoNode:
    case kMtdTargetNode:
    case kMtdCenterNode:
    case kMtdLookAtNode:
    case kMtdBalloonNode: return ReadNamed(r, type, recordType, c);
    case kMtdColorNode: return ReadColors(table, r, row, type, c);
    case kMtdSetInfo:
      if (!c.Has(34)) return Truncated("a SETINFO");
      if (type != kBuildRefresh && r) {
        std::memset(r->setInfo, 0, sizeof r->setInfo);
        CopyName(r->setInfo, sizeof r->setInfo, c.Ptr(2), 32);
      }
      c.at += 34;
      return true;
    case kMtdSlopeLimit:
      if (!c.Has(6)) return Truncated("a SLOPELIMIT");
      if (type != kBuildRefresh && r) r->slopeLimit = std::fabs(c.F32(2));
      c.at += 6;
      return true;
    case kMtdClip:
      if (!c.Has(14)) return Truncated("a CLIP");
      if (r)
        for (int i = 0; i < 3; ++i) r->clip[i] = c.F32(2 + 4 * i);
      c.at += 14;
      return true;
    default:
      ErrorLog("CMotionScr::GetObjectSetIDBin hen\n");
      c.at += 2;
      return true;
  }
}

// The directory entry of a set, checked against the file; false when absent or outside it.
bool FindDirectoryEntry(const uint8_t* file, int32_t size, const char* name, int32_t* offset, int32_t* length) {
  Cursor c{file, size, 0};
  if (!c.Has(16)) return false;
  const bool longHeader = c.U32(8) >= 0x2000000u;
  if (longHeader && !c.Has(24)) return false;
  const int32_t count = c.I32(longHeader ? 20 : 12);
  int64_t at = longHeader ? 24 : 16;
  for (int32_t i = 0; i < count; ++i, at += 24) {
    c.at = at;
    if (!c.Has(24)) {
      ErrorLog("CMotionScr: the motion-set directory runs past the file\n");
      return false;
    }
    char entryName[17];
    CopyName(entryName, sizeof entryName, c.Ptr(0), 16);
    if (std::strcmp(entryName, name) != 0) continue;
    const int32_t o = c.I32(16);
    const int32_t n = c.I32(20);
    if (o < 0 || n < 0 || o > size || n > size - o) {
      ErrorLog("CMotionScr: motion set [%s] lies outside the file (%d + %d of %d)\n", name, o, n, size);
      return false;
    }
    *offset = o;
    *length = n;
    return true;
  }
  return false;
}

// The bytes of an open compiled file that its directory reaches: the header, the directory's
// entries inside the file and their record lists inside the file. Bytes past that are never
// looked at, so they are not read; a lookup past them fails and says so as it did on the whole
// file. A file shorter than its header is kept whole.
int64_t CompiledExtent(FileRecord* file, int64_t size) {
  uint8_t head[24];
  const int64_t headBytes = std::min<int64_t>(size, sizeof head);
  if (FileSeek(file, 0, 0) != 0 || FileRead(file, head, 1, headBytes) != headBytes || headBytes < 16) return size;
  const bool longHeader = ReadLeU32(head + 8) >= 0x2000000u;
  if (longHeader && headBytes < 24) return size;
  const int64_t start = longHeader ? 24 : 16;
  const int64_t count = std::clamp<int64_t>(ReadLeS32(head + (longHeader ? 20 : 12)), 0, (size - start) / 24);
  int64_t extent = start + count * 24;
  uint8_t entries[24 * 256];
  if (FileSeek(file, start, 0) != start) return size;
  for (int64_t done = 0; done < count;) {
    const int64_t n = std::min<int64_t>(count - done, 256);
    if (FileRead(file, entries, 1, n * 24) != n * 24) return size;
    for (int64_t i = 0; i < n; ++i) {
      const int64_t o = ReadLeS32(entries + i * 24 + 16);
      const int64_t length = ReadLeS32(entries + i * 24 + 20);
      if (o >= 0 && length >= 0 && o + length <= size) extent = std::max(extent, o + length);
    }
    done += n;
  }
  return extent;
}

void WaitReady(ObjectSetTable* table, int32_t row) {
  for (;;) {
    {
      SysLockGuard guard(&table->lock);
      const ObjectSetRow* r = ObjectSetRowAt(table, row);
      if (!r || r->ready || r->refCount <= 0) return;
    }
    YieldThread();
  }
}

void ClearBusy(CMotionScr* reader) {
  SysLockGuard guard(MotionLock());
  reader->busy = 0;
}

}  // namespace

int32_t MotionKeywordCode(const char* token) {
  static constexpr struct {
    const char* word;
    int32_t code;
  } kWords[] = {
      {"SET", kMtdSet},
      {"NAME", kMtdName},
      {"OBJECT", kMtdObject},
      {"MOTION", kMtdMotion},
      {"ANIMATION", kMtdAnimation},
      {"FACE_SET", kMtdFaceSet},
      {"GLOBAL_TIMER", kMtdGlobalTimer},
      {"SUBATARI", kMtdSubAtari},
      {"FACENAME", kMtdFaceName},
      {"LIGHT_SET", kMtdLightSet},
      {"LIGHT_SHAKE", kMtdLightShake},
      {"SKIPNODE", kMtdSkipNode},
      {"SUBMOTION", kMtdSubMotion},
      {"HEADNODE", kMtdHeadNode},
      {"PIYONODE", kMtdPiyoNode},
      {"ICONNODE", kMtdIconNode},
      {"EMONODE", kMtdEmoNode},
      {"TARGETNODE", kMtdTargetNode},
      {"CENTERNODE", kMtdCenterNode},
      {"COLORNODE", kMtdColorNode},
      {"SPECNODE", kMtdSpecNode},
      {"LOOKATNODE", kMtdLookAtNode},
      {"SETINFO", kMtdSetInfo},
      {"FOOTNODE", kMtdFootNode},
      {"SLOPELIMIT", kMtdSlopeLimit},
      {"BALLOONNODE", kMtdBalloonNode},
      {"EVANIME", kMtdEvAnime},
      {"IK_SETTING", kMtdIkSetting},
      {"HOOKSHOTTARGETNODE", kMtdHookShotTargetNode},
      {"LoD", kMtdLoD},
      {"CLIP", kMtdClip},
  };
  if (!token) return 0;
  if (token[0] == '(' || token[0] == '[' || token[0] == '{') return kMtdBracket;
  for (const auto& w : kWords)
    if (std::strcmp(token, w.word) == 0) return w.code;
  return 0;
}

int32_t CMotionScrInit(CMotionScr* reader, ObjectSetTable* objectSets) {
  SysLockGuard guard(MotionLock());
  reader->objectSets = objectSets;
  reader->game = objectSets ? objectSets->owner : nullptr;
  reader->manager = objectSets ? objectSets->scriptText : nullptr;
  reader->fileKey[0] = '\0';
  reader->setData = nullptr;
  reader->setLength = 0;
  reader->compiled = nullptr;
  reader->compiledSize = 0;
  reader->spare = 0;
  reader->textKey = 0;
  reader->busy = 0;
  reader->mode = -1;
  if (reader->manager && objectSets->dataRoot) {
    char path[kPathSize];
    std::snprintf(path, sizeof path, "%s/%s", objectSets->dataRoot, "inc/mtdpunc.txt");
    reader->mode = reader->manager->LoadModeFile(path, "MTD_PUNC");
  }
  return 1;
}


namespace {

// A definition text is its [MOTIONSET] blocks, each closed, with its braces paired: one cut short
// (or overwritten) loses sets and scripts without a word otherwise. What it holds is still used.
void WarnOfCutMotionText(const ScrTextSlot* slot, const char* path) {
  if (!slot || !slot->text) return;
  const char* text = slot->text;
  const char* end = text + (slot->size > 0 ? slot->size - 1 : 0);
  auto count = [&](const char* word) {
    int32_t n = 0;
    const size_t length = std::strlen(word);
    for (const char* p = text; p + length <= end; ++p)
      if (std::memcmp(p, word, length) == 0) ++n;
    return n;
  };
  const int32_t opened = count("[MOTIONSET]"), closed = count("[MOTIONSET_END]");
  const int32_t depth = count("{") - count("}");
  if (opened == 0)
    LogRefusedFile(path, "no [MOTIONSET] in it");
  else if (opened != closed || depth != 0)
    LogRefusedFile(path, "damaged: %d [MOTIONSET] for %d [MOTIONSET_END], %d braces left open (cut short?)", opened,
                   closed, depth);
}

}  // namespace

int32_t CMotionScrReadScript(CMotionScr* reader, const char* path) {
  char key[32];
  PathBaseName(key, path ? path : "", sizeof key);
  {
    SysLockGuard guard(MotionLock());
    if (reader->fileKey[0] && std::strcmp(key, reader->fileKey) == 0) return reader->textKey;
    if (reader->compiled) {
      ErrorLog("m_mtbuf : Nazeka Exist.\n");
      MemFree(reader->compiled);
    }
    reader->fileKey[0] = '\0';
    reader->compiled = nullptr;
    reader->compiledSize = 0;
    reader->setData = nullptr;
    reader->setLength = 0;
  }
  char twin[kPathSize];
  CopyText(twin, sizeof twin, path ? path : "");
  const size_t n = std::strlen(twin);
  if (n > 0) twin[n - 1] = 'b';
  FileRecord file;
  FileRecordInit(&file);
  uint8_t* buffer = nullptr;
  int64_t size = 0;
  if (n > 0 && FileOpen(&file, twin, "rb")) {
    size = FileLength(&file);
    if (size > 0) size = CompiledExtent(&file, size);
    if (size > 0 && !FileTooLarge(twin, size, 0x7FFFFFFE) && FileSeek(&file, 0, 0) == 0) {
      buffer = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(size)));
      if (buffer && FileRead(&file, buffer, 1, size) != size) {
        MemFree(buffer);
        buffer = nullptr;
      }
    }
    FileClose(&file);
    SysLockGuard guard(MotionLock());
    if (reader->compiled || !buffer) {
      MemFree(buffer);
    } else {
      reader->compiled = buffer;
      reader->compiledSize = static_cast<int32_t>(size);
    }
    reader->textKey = reader->compiled ? kMotionStatusCompiled : -1;
    if (reader->compiled) CopyText(reader->fileKey, sizeof reader->fileKey, key);
    reader->spare = 0;
    return reader->textKey;
  }
  // Without a compiled twin the definition text itself is read; its scripts compile as the
  // sets are built.
  const bool textThere = n > 0 && std::strcmp(twin, path) != 0 && FileExists(path);
  if (textThere && FileSizeByName(path) == 0) {
    LogRefusedFile(path, "empty file");
  } else if (textThere && reader->manager && reader->mode >= 0) {
    const int32_t text = reader->manager->LoadText(path, reader->mode);
    if (text > 0) WarnOfCutMotionText(reader->manager->FindSlot(text), path);
    if (text > 0) {
      SysLockGuard guard(MotionLock());
      reader->textKey = text;
      CopyText(reader->fileKey, sizeof reader->fileKey, key);
      reader->spare = 0;
      return reader->textKey;
    }
  }
  ErrorLog("CMotionScr::ReadScript File not found [%s]\n", twin);
  if (n > 0 && !textThere) LogRefusedFile(path, "not found, nor its compiled twin");
  SysLockGuard guard(MotionLock());
  reader->textKey = -1;
  return -1;
}

int32_t CMotionScrSetScript(CMotionScr* reader, const char* name) {
  SysLockGuard guard(MotionLock());
  if (!name) return 0;
  if (reader->textKey != kMotionStatusCompiled || reader->compiledSize <= 0 || !reader->compiled)
    return reader->textKey > 0 ? MotionSetSelectText(reader, name) : 0;
  int32_t offset = 0;
  int32_t length = 0;
  if (!FindDirectoryEntry(reader->compiled, reader->compiledSize, name, &offset, &length)) return 0;
  reader->setData = reader->compiled + offset;
  reader->setLength = length;
  return 1;
}

int32_t CMotionScrGetObjectSetIDBin(CMotionScr* reader, int32_t row, int32_t type) {
  ObjectSetTable* table = reader->objectSets;
  ObjectSetRow* r = table ? ObjectSetRowAt(table, row) : nullptr;
  if (row > kObjectSetRows - 1) ErrorLog("GetObjSet id hen\n");
  const uint8_t* data = nullptr;
  int32_t length = 0;
  {
    SysLockGuard guard(MotionLock());
    data = reader->setData;
    length = reader->setLength;
  }
  Cursor c{data, data ? length : 0, 0};
  while (c.Has(2))
    if (!ReadRecord(table, r, row, type, c)) break;
  if (r) {
    r->hasModel = type == kBuildNoFiles ? 0 : 1;
    SysLockGuard guard(&table->lock);
    r->ready = 1;
  }
  return row;
}

int32_t CMotionScrBuildObjectSet(CMotionScr* reader, const char* name, int32_t type) {
  for (;;) {
    {
      SysLockGuard guard(MotionLock());
      if (!reader->busy) {
        reader->busy = 1;
        break;
      }
    }
    YieldThread();
  }
  ObjectSetTable* table = reader->objectSets;
  if (!table || !name) {
    ClearBusy(reader);
    return -1;
  }
  int32_t row = ObjectSetFindRow(table, reader->fileKey, name, type == kBuildRefresh ? 1 : 0);
  if (row >= 0 && type != kBuildRefresh) {
    WaitReady(table, row);
    ClearBusy(reader);
    return row;
  }
  if (row < 0 && type == kBuildRefresh) {
    ErrorLog("Miss!! Not found ObjectSet ID [%s:%s]\n", reader->fileKey, name);
  } else if (row < 0) {
    if (!CMotionScrSetScript(reader, name)) {
      ErrorLog("Miss!! not set name [%s:%s]\n", reader->fileKey, name);
      ClearBusy(reader);
      return -1;
    }
    if (!CreateObjectSet(table, reader->fileKey, name, &row)) {
      // Another reader of the same file made the row first.
      if (row >= 0) WaitReady(table, row);
      ClearBusy(reader);
      return row;
    }
    if (row < 0) ErrorLog("Miss!! CreateObjectSet [%s:%s]\n", reader->fileKey, name);
  }
  if (reader->textKey == kMotionStatusCompiled && reader->compiledSize > 0) {
    CMotionScrGetObjectSetIDBin(reader, row, type);
  } else {
    MotionSetBuildText(reader, row, type, name);
  }
  if (reader->textKey != kMotionStatusCompiled || reader->compiledSize <= 0) {
    ObjectSetRow* r = ObjectSetRowAt(table, row);
    if (!r) {
      ClearBusy(reader);
      return row;
    }
    r->hasModel = type == kBuildNoFiles ? 0 : 1;
    SysLockGuard guard(&table->lock);
    r->ready = 1;
  }
  ClearBusy(reader);
  return row;
}

void CMotionScrClear(CMotionScr* reader) {
  SysLockGuard guard(MotionLock());
  if (reader->fileKey[0]) {
    if (reader->textKey == kMotionStatusCompiled) {
      MemFree(reader->compiled);
      reader->compiled = nullptr;
      reader->compiledSize = 0;
    } else if (reader->manager && reader->textKey > 0) {
      reader->manager->ReleaseText(reader->textKey, 0);
    }
    reader->textKey = -1;
    reader->fileKey[0] = '\0';
  }
  reader->setData = nullptr;
  reader->setLength = 0;
  if (reader->mode >= 0 && reader->manager) reader->manager->CloseMode(reader->mode);
  reader->textKey = 0;
  reader->mode = -1;
}
