#include "table/scene_voice.h"

#include <cstring>

#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"

namespace {

constexpr int32_t kHeaderSize = 20;
constexpr int32_t kSeHeaderSize = 32;
constexpr int32_t kFixedCandidates = 128;
constexpr int32_t kVoiceOffFlag = 748;
constexpr float kFrameSeconds = 0.030000001f;

bool FlagSet(const SceneVoiceAccess* access, int32_t n) {
  return access && access->flags && n >= 0 && n < access->flagCount && access->flags[n] != 0;
}

void ClearTable(SceneVoiceTable* table) {
  MemFree(table->block);
  MemFree(table->records);
  table->block = nullptr;
  table->blockSize = 0;
  table->records = nullptr;
  table->count = 0;
  table->texts = nullptr;
  table->textSize = 0;
}

}  // namespace

bool LoadSceneVoiceTable(SceneVoiceTable* table, const char* dataRoot) {
  ClearTable(table);
  char path[kPathSize];
  SafeFormat(path, sizeof path, "%s/%s", dataRoot ? dataRoot : "", "text/vo_scene.tbb");
  FileRecord file;
  FileRecordInit(&file);
  if (!FileOpenNeeded(&file, path)) return false;
  uint8_t head[kHeaderSize];
  const int64_t length = FileLength(&file);
  bool ok = FileRead(&file, head, 1, kHeaderSize) == kHeaderSize && ReadLeS32(head) == 1;
  const int64_t count = ok ? ReadLeS32(head + 4) : 0;
  const int64_t textSize = ok ? ReadLeS32(head + 8) : 0;
  const int64_t bytes = count * kSceneVoiceRecordSize + textSize;
  // Nothing is allocated for more than the file holds.
  ok = ok && count >= 0 && textSize >= 0 && bytes <= FileLength(&file) - kHeaderSize;
  if (ok && count > 0) {
    table->block = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(bytes) + 1));
    table->records = static_cast<SceneVoiceRecord*>(MemCalloc(static_cast<size_t>(count), sizeof(SceneVoiceRecord)));
    ok = table->block && table->records && FileRead(&file, table->block, 1, bytes) == bytes;
    if (ok) {
      table->block[bytes] = '\0';
      table->blockSize = static_cast<int32_t>(bytes);
      for (int64_t i = 0; i < count; ++i) {
        const uint8_t* p = table->block + i * kSceneVoiceRecordSize;
        SceneVoiceRecord& r = table->records[i];
        r = {ReadLeS32(p), ReadLeS32(p + 4), ReadLeS32(p + 8), ReadLeS32(p + 12), ReadLeS32(p + 16),
             ReadLeS32(p + 20), ReadLeS32(p + 24), ReadLeS32(p + 28), ReadLeS32(p + 32)};
      }
      table->count = static_cast<int32_t>(count);
      table->texts = reinterpret_cast<const char*>(table->block + count * kSceneVoiceRecordSize);
      table->textSize = static_cast<int32_t>(textSize);
    }
  }
  FileClose(&file);
  if (!ok) {
    ErrorLog("vo_scene read error\n");
    LogRefusedFile(path, "not a scene-voice table, or cut short (%lld bytes)", static_cast<long long>(length));
    ClearTable(table);
  }
  return ok;
}

void SceneVoiceTableFree(SceneVoiceTable* table) {
  ClearTable(table);
  for (SceneVoicePage*& page : table->pages) {
    MemFree(page);
    page = nullptr;
  }
}

const char* SceneVoiceText(const SceneVoiceTable* table, int32_t offset) {
  if (!table->texts || offset <= 0 || offset >= table->textSize) return nullptr;
  const char* text = table->texts + offset;
  if (!std::memchr(text, 0, static_cast<size_t>(table->textSize - offset))) return nullptr;
  return text;
}

int32_t PlaySceneVoice(SceneVoiceTable* table, const SceneVoiceAccess* access, const int32_t* speaker, int32_t key,
                       int32_t atCharacter, int32_t number1, int32_t number2, int32_t delayFrames) {
  if (FlagSet(access, kVoiceOffFlag) || table->count <= 0) return -1;
  int32_t fixed[kFixedCandidates];
  int32_t* candidates = fixed;
  int32_t count = 0;
  for (int32_t i = 0; i < table->count; ++i) {
    const SceneVoiceRecord& r = table->records[i];
    if (r.key != key || (r.flag >= 0 && !FlagSet(access, r.flag)) || (speaker && r.speaker != *speaker)) continue;
    if (count == kFixedCandidates && candidates == fixed) {
      auto* grown = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * static_cast<size_t>(table->count)));
      if (!grown) break;
      std::memcpy(grown, fixed, sizeof fixed);
      candidates = grown;
    }
    candidates[count++] = i;
  }
  if (count == 0) return -1;
  const auto r = static_cast<uint16_t>(hal::CrtRand());
  const uint32_t w = access && access->frameSerial ? static_cast<uint32_t>(access->frameSerial(access->user)) & 0xFFFFu : 0;
  const int32_t chosen = candidates[(r + w) % static_cast<uint32_t>(count)];
  if (candidates != fixed) MemFree(candidates);
  if (delayFrames <= 0) {
    if (!PlaySceneVoiceRecord(table, access, chosen, atCharacter, number2, number1)) return -1;
  } else if (!QueueSceneVoice(table, chosen, static_cast<float>(delayFrames) * kFrameSeconds, atCharacter, number1,
                              number2)) {
    return -1;
  }
  return chosen;
}

bool PlaySceneVoiceRecord(SceneVoiceTable* table, const SceneVoiceAccess* access, int32_t record,
                          int32_t atCharacter, int32_t number2, int32_t number1) {
  if (!access || record < 0 || record >= table->count) return false;
  const SceneVoiceRecord& r = table->records[record];
  if (const char* first = SceneVoiceText(table, r.text1)) {
    const char* second = SceneVoiceText(table, r.text2);
    if (!access->queueCaption) return false;
    return access->queueCaption(access->user, first, r.voice, second ? second : "", r.popup1, number1, number2,
                                r.popup2, r.popupFlag);
  }
  if (r.voice < 0) return false;
  void* character = access->findCharacter ? access->findCharacter(access->user, r.speaker) : nullptr;
  const float* position = nullptr;
  float parameter = 0.0f;
  if ((atCharacter & 0xFF) && character && access->characterPosition) {
    position = access->characterPosition(access->user, character);
    parameter = 0.25f;
  }
  if (access->playSound) access->playSound(access->user, character, r.voice, position, parameter);
  return true;
}

bool QueueSceneVoice(SceneVoiceTable* table, int32_t record, float delay, int32_t atCharacter, int32_t number1,
                     int32_t number2) {
  for (SceneVoicePage*& page : table->pages) {
    if (!page) {
      page = static_cast<SceneVoicePage*>(MemAlloc(sizeof(SceneVoicePage)));
      if (!page) return false;
      for (SceneVoiceSlot& s : page->slots) s = SceneVoiceSlot{-1, 0.0f, 1, 360, -1};
    }
    for (SceneVoiceSlot& s : page->slots) {
      if (s.record >= 0) continue;
      s = SceneVoiceSlot{record, delay, atCharacter, number1, number2};
      return true;
    }
  }
  return false;
}

void TickSceneVoices(SceneVoiceTable* table, const SceneVoiceAccess* access, float step) {
  for (SceneVoicePage*& page : table->pages) {
    if (!page) continue;
    bool used = false;
    for (SceneVoiceSlot& s : page->slots) {
      if (s.record < 0) continue;
      s.delay -= step;
      if (s.delay > 0.0f) {
        used = true;
        continue;
      }
      const SceneVoiceSlot due = s;
      s.record = -1;
      PlaySceneVoiceRecord(table, access, due.record, due.atCharacter, due.number2, due.number1);
    }
    if (!used) {
      MemFree(page);
      page = nullptr;
    }
  }
}

bool LoadSeInfoTable(SeInfoTable* table, const char* dataRoot) {
  SeInfoTableFree(table);
  char path[kPathSize];
  SafeFormat(path, sizeof path, "%s/%s", dataRoot ? dataRoot : "", "text/seinfo.dat");
  FileRecord file;
  FileRecordInit(&file);
  if (!FileOpenNeeded(&file, path)) return false;
  uint8_t head[kSeHeaderSize];
  const int64_t length = FileLength(&file);
  bool ok = FileRead(&file, head, 1, kSeHeaderSize) == kSeHeaderSize && ReadLeS32(head) == 1;
  int64_t count = ok ? ReadLeS32(head + 4) : 0;
  // The count is the file's word: no more entries than the file holds, and a file that holds
  // fewer is named (the entries it has are kept).
  const int64_t held = (length - kSeHeaderSize) / kSeInfoEntrySize;
  if (count < 0) count = 0;
  if (ok && count > held)
    LogRefusedFile(path, "cut short: %lld entries in %lld bytes", static_cast<long long>(count),
                   static_cast<long long>(length));
  if (count > held) count = held;
  if (ok && count > 0) {
    const int64_t bytes = count * kSeInfoEntrySize;
    auto* raw = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(bytes)));
    table->entries = static_cast<SeInfoEntry*>(MemCalloc(static_cast<size_t>(count), sizeof(SeInfoEntry)));
    ok = raw && table->entries && FileRead(&file, raw, 1, bytes) == bytes;
    if (ok) {
      for (int64_t i = 0; i < count; ++i) {
        const uint8_t* p = raw + i * kSeInfoEntrySize;
        SeInfoEntry& e = table->entries[i];
        std::memcpy(e.name, p, sizeof e.name);
        e.name[sizeof e.name - 1] = '\0';
        e.hash = ReadLeS32(p + 32);
        e.value = ReadLeS32(p + 36);
      }
      table->count = static_cast<int32_t>(count);
    }
    MemFree(raw);
  }
  FileClose(&file);
  if (!ok) {
    ErrorLog("seinfo read error\n");
    LogRefusedFile(path, "not a sound-effect info table (%lld bytes)", static_cast<long long>(length));
    SeInfoTableFree(table);
  }
  return ok;
}

void SeInfoTableFree(SeInfoTable* table) {
  MemFree(table->entries);
  table->entries = nullptr;
  table->count = 0;
}

uint32_t SeInfoHash(const char* folded) {
  uint32_t hash = 0x12345678u;
  for (const auto* p = reinterpret_cast<const unsigned char*>(folded); *p; ++p) hash = (hash * 33u) ^ *p;
  return hash;
}

int32_t SeInfoFind(const SeInfoTable* table, const char* name) {
  if (!table->entries || !name) return 0;
  char folded[kPathSize];
  PathBaseName(folded, name, sizeof folded);
  for (size_t i = 0; folded[i]; ++i) {
    const auto b = static_cast<unsigned char>(folded[i]);
    const auto next = static_cast<unsigned char>(folded[i + 1]);
    if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) && next >= 0x40 && next <= 0xFC && next != 0x7F) {
      ++i;  // a double-byte character stays as it is
      continue;
    }
    if (b >= 'A' && b <= 'Z') folded[i] = static_cast<char>(b + 32);
  }
  const auto hash = static_cast<int32_t>(SeInfoHash(folded));
  for (int32_t i = 0; i < table->count; ++i) {
    const SeInfoEntry& e = table->entries[i];
    if (e.hash == hash && std::strcmp(e.name, folded) == 0) return e.value;
  }
  return 0;
}
