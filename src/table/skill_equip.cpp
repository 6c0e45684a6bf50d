#include "table/skill_equip.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/unpack.h"
#include "table/content_packs.h"
#include "table/script_text.h"

namespace {

// Skill table ---------------------------------------------------------------------------------

enum class SkillField { kInt, kFloat, kText };

struct SkillKeyword {
  const char* word;
  SkillField type;
  size_t offset;
  char tag;  // texts only
};

constexpr SkillKeyword kSkillKeywords[] = {
    {"LENGTH", SkillField::kFloat, offsetof(SkillEntry, length), 0},
    {"DMGMUL", SkillField::kFloat, offsetof(SkillEntry, damageMultiplier), 0},
    {"ID2", SkillField::kInt, offsetof(SkillEntry, id2), 0},
    {"ID3", SkillField::kInt, offsetof(SkillEntry, id3), 0},
    {"USE_SP", SkillField::kInt, offsetof(SkillEntry, spCost), 0},
    {"ICON", SkillField::kInt, offsetof(SkillEntry, icon), 0},
    {"LEARNLV", SkillField::kInt, offsetof(SkillEntry, learnLevel), 0},
    {"SORT_ID", SkillField::kInt, offsetof(SkillEntry, sortId), 0},
    {"AREA_SHAPE", SkillField::kInt, offsetof(SkillEntry, areaShape), 0},
    {"AREA_WIDTH", SkillField::kFloat, offsetof(SkillEntry, areaWidth), 0},
    {"AREA_LENGTH", SkillField::kFloat, offsetof(SkillEntry, areaLength), 0},
    {"AREA_DIR", SkillField::kFloat, offsetof(SkillEntry, areaDir), 0},
    {"AREA_POS_X", SkillField::kFloat, offsetof(SkillEntry, areaPosX), 0},
    {"AREA_POS_Y", SkillField::kFloat, offsetof(SkillEntry, areaPosY), 0},
    {"NAME", SkillField::kText, offsetof(SkillEntry, name), 'N'},
    {"ANIME", SkillField::kText, offsetof(SkillEntry, anime), 'A'},
    {"MSG", SkillField::kText, offsetof(SkillEntry, msg), 'M'},
    {"EFFECT_MSG", SkillField::kText, offsetof(SkillEntry, effectMsg), 'E'},
    {"IMAGE_PATH", SkillField::kText, offsetof(SkillEntry, imagePath), 'I'},
    {"PARAM_POWER", SkillField::kText, offsetof(SkillEntry, paramPower), 'P'},
    {"PARAM_STUN", SkillField::kText, offsetof(SkillEntry, paramStun), 'S'},
    {"PARAM_BREAK", SkillField::kText, offsetof(SkillEntry, paramBreak), 'B'},
};

constexpr int32_t kTokenSize = 256;

// Reads tokens one at a time from a loaded text.
struct TokenCursor {
  ScrOperatorBase* manager;
  int32_t mode;
  const char* p;
  const char* end;
  char token[kTokenSize];
  bool done = false;

  // False once the text is used up and no token came.
  bool Next() {
    token[0] = '\0';
    if (done || !p) return false;
    char* outs[1] = {token};
    p = manager->GetToken(mode, p, static_cast<int32_t>(end - p), 1, outs, kTokenSize, 1, 0, 0, 1, 0, nullptr);
    if (!p) done = true;
    return !done || token[0] != '\0';
  }
};

// One pass over the tokens. measure: only counts the string bytes. Returns false on overflow.
bool SkillPass(SkillTable* table, TokenCursor cursor, int32_t key, bool measure, int32_t* stringBytes) {
  int32_t open = 0;           // entries opened so far
  SkillEntry* entry = nullptr;  // null: keywords are ignored
  int32_t used = 1;
  while (cursor.Next()) {
    const char* t = cursor.token;
    if (std::strcmp(t, "ID") == 0) {
      cursor.Next();  // the separator
      if (!cursor.Next()) break;
      const int32_t id = cursor.manager->GetValueInt(key, cursor.token, nullptr, nullptr);
      if (id == 0) {
        entry = nullptr;
        continue;
      }
      if (open >= kSkillCount) {
        ErrorLog("skill max over\n");
        return false;
      }
      entry = &table->entries[open++];
      entry->id = id;
      if (!measure && used < table->stringSize) table->strings[used] = '_';
      used += 1;
      continue;
    }
    if (std::strcmp(t, "LVUP_TABLE") == 0) {
      while (std::strcmp(cursor.token, "{") != 0)
        if (!cursor.Next()) break;
      int32_t n = 0;
      while (cursor.Next() && std::strcmp(cursor.token, "}") != 0) {
        if (cursor.token[0] == '\0' || std::strcmp(cursor.token, ",") == 0) continue;
        const int32_t v = cursor.manager->GetValueInt(key, cursor.token, nullptr, nullptr);
        if (entry && n < 3) entry->levelUp[n] = v;
        ++n;
      }
      continue;
    }
    const SkillKeyword* found = nullptr;
    for (const SkillKeyword& k : kSkillKeywords)
      if (std::strcmp(t, k.word) == 0) found = &k;
    if (!found) {
      if (t[0] != '\0' && !std::strchr("ADEILMNPSU", t[0])) ErrorLog("\"%s\" not defind\n", t);
      continue;
    }
    cursor.Next();  // the separator
    if (!cursor.Next() && cursor.token[0] == '\0') break;
    if (!entry) continue;
    auto* field = reinterpret_cast<unsigned char*>(entry) + found->offset;
    switch (found->type) {
      case SkillField::kInt: {
        const int32_t v = cursor.manager->GetValueInt(key, cursor.token, nullptr, nullptr);
        std::memcpy(field, &v, sizeof v);
        break;
      }
      case SkillField::kFloat: {
        const float v = cursor.manager->GetValueFloat(key, cursor.token, nullptr, nullptr);
        std::memcpy(field, &v, sizeof v);
        break;
      }
      case SkillField::kText: {
        const int32_t length = static_cast<int32_t>(std::strlen(cursor.token));
        if (measure || used + length + 2 > table->stringSize) {
          used += length + 2;
          break;
        }
        char* text = table->strings + used + 1;
        table->strings[used] = found->tag;
        std::memcpy(text, cursor.token, static_cast<size_t>(length) + 1);
        used += length + 2;
        const char* pointer = text;
        std::memcpy(field, &pointer, sizeof pointer);
        break;
      }
    }
  }
  *stringBytes = used;
  return true;
}

// Equipment, compiled ----------------------------------------------------------------------------

constexpr uint32_t kEquipMagic = 0x45514C54u;  // "TLQE"
constexpr uint32_t kEquipVersion = 0x10000u;

void ReadCompiledEquip(const char* path, EquipTable* table) {
  char name[260];
  SafeCopyString(name, path, sizeof name);
  const size_t length = std::strlen(name);
  if (length == 0) return;
  name[length - 1] = 'b';
  FileRecord file;
  FileRecordInit(&file);
  if (!FileOpen(&file, name, "rb")) return;
  uint8_t head[24];
  if (FileRead(&file, head, 1, sizeof head) != static_cast<int64_t>(sizeof head) || ReadLeU32(head) != kEquipMagic ||
      ReadLeU32(head + 4) != kEquipVersion) {
    ErrorLog("couldn't read EquipTable.\n");
    FileClose(&file);
    return;
  }
  const int64_t count = ReadLeS32(head + 16);
  const int64_t textSize = ReadLeS32(head + 20);
  const int64_t expected = count * 16 + textSize;
  // The counts are the file's word: they must match what the packed stream unpacks to.
  if (count < 0 || textSize < 1 || expected > kPackedMaxUnpacked || PackedSizeOf(&file) != expected) {
    ErrorLog("couldn't read EquipTable.\n");
    FileClose(&file);
    return;
  }
  auto* block = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(expected)));
  if (!block) {
    FileClose(&file);
    return;
  }
  const int64_t got = ExecUnpack(&file, block, expected);
  FileClose(&file);
  if (got != expected || block[expected - 1] != '\0') {
    ErrorLog("couldn't read EquipTable.\n");
    MemFree(block);
    return;
  }
  table->entries = reinterpret_cast<EquipEntry*>(block);
  table->texts = reinterpret_cast<char*>(block + count * 16);
  table->count = static_cast<int32_t>(count);
  table->textSize = static_cast<int32_t>(textSize);
}

// Equipment, text ----------------------------------------------------------------------------------

constexpr const char* kEquipKeywords[kEquipKinds] = {"BODY",         "ADDON",        "SHIELD",
                                                     "ACCESSORY",    "FGFIRE",       "UI_CAMP_FACE",
                                                     "UI_CAMP_BUST", "UI_CAMP_SKILL", "UI_BTL_FACE",
                                                     "UI_BTL_EFX"};

// What follows the keyword, per kind: n number, t text, B number into the second word, b the
// byte at offset 5, v the byte at offset 4, a text A.
constexpr const char* kEquipLayouts[kEquipKinds] = {"nntb", "nnatv", "nnatv", "nnatv", "nnBa",
                                                    "nnt",  "nnt",   "nnt",   "nnB",   "nnt"};

constexpr int32_t kLineTokens = 12;

struct EquipTextPass {
  EquipTable* table;
  bool fill;
  int32_t count = 0;
  int32_t textUsed = 1;
  // What the measuring pass found; the fill stays within it.
  int32_t countLimit = 0;
  int32_t textLimit = 0;

  int32_t AddText(const char* text) {
    if (!text[0]) return 0;
    const int32_t offset = textUsed;
    const int32_t length = static_cast<int32_t>(std::strlen(text)) + 1;
    if (fill && offset + length > textLimit) return 0;
    if (fill) std::memcpy(table->texts + offset, text, static_cast<size_t>(length));
    textUsed += length;
    return offset;
  }
};

void EquipLine(EquipTextPass* pass, ScrOperatorBase* manager, int32_t key, char tokens[][kTokenSize],
               int32_t tokenCount) {
  int32_t kind = -1;
  for (int32_t k = 0; k < kEquipKinds; ++k)
    if (std::strcmp(tokens[0], kEquipKeywords[k]) == 0) kind = k;
  if (kind < 0) return;
  EquipEntry entry{};
  entry.kind = static_cast<int8_t>(kind);
  const char* layout = kEquipLayouts[kind];
  int32_t numbers = 0;
  for (int32_t i = 0; layout[i]; ++i) {
    const char* value = i + 1 < tokenCount ? tokens[i + 1] : "";
    switch (layout[i]) {
      case 'n': {
        const int32_t v = value[0] ? manager->GetValueInt(key, value, nullptr, nullptr) : 0;
        if (numbers++ == 0) entry.character = static_cast<int8_t>(v);
        else entry.item = static_cast<int16_t>(v);
        break;
      }
      case 'B':
        entry.textB = value[0] ? manager->GetValueInt(key, value, nullptr, nullptr) : 0;
        break;
      case 'b':
        entry.bodyValue = static_cast<int8_t>(value[0] ? manager->GetValueInt(key, value, nullptr, nullptr) : 0);
        break;
      case 'v':
        entry.value = static_cast<int8_t>(value[0] ? manager->GetValueInt(key, value, nullptr, nullptr) : 0);
        break;
      case 'a':
        entry.textA = pass->AddText(value);
        break;
      case 't':
        entry.textB = pass->AddText(value);
        break;
    }
  }
  if (pass->fill && pass->count >= pass->countLimit) return;
  if (pass->fill) pass->table->entries[pass->count] = entry;
  pass->count++;
}

void RunEquipText(EquipTextPass* pass, ScrOperatorBase* manager, int32_t key) {
  static_assert(kLineTokens > 6);
  char tokens[kLineTokens][kTokenSize];
  char* buffers[kLineTokens + 1];
  for (int32_t i = 0; i < kLineTokens; ++i) buffers[i] = tokens[i];
  buffers[kLineTokens] = nullptr;
  char line[512];
  for (int32_t number = 0; manager->GoToLine(key, number); ++number) {
    int32_t n = manager->ReadLineTokens(key, number, line, sizeof line, 1, kTokenSize, buffers);
    if (n == 0 && !manager->GoToLine(key, number + 1)) {
      // The last line without a line end: its tokens are there all the same.
      const char* start = manager->GoToLine(key, number);
      ScrTextSlot* slot = manager->FindSlot(key);
      if (!start || !slot) break;
      const int32_t rest = manager->GetRestLength(key, start);
      const char* p = manager->GetToken(slot->mode, start, rest, 1, buffers, kTokenSize, kLineTokens, 1, 1, 1, 0,
                                        nullptr);
      (void)p;
      SafeCopyString(line, tokens[0], sizeof line);
      n = 0;
      while (n < kLineTokens && tokens[n][0] && std::strcmp(tokens[n], "\r\n") != 0) ++n;
    }
    if (n < 0) n = kLineTokens;  // longer than the buffers: the first ones serve
    if (line[0] == '#' || line[0] == '\r' || n < 2) continue;
    EquipLine(pass, manager, key, tokens, n);
  }
}

void ReadTextEquip(ScrOperatorBase* manager, const char* dataRoot, const char* path, EquipTable* table) {
  if (!manager) {
    ErrorLog("couldn't read EquipTable.\n");
    return;
  }
  char punctuation[260];
  SafeFormat(punctuation, sizeof punctuation, "%s/%s", dataRoot ? dataRoot : "", "inc/argpunc.txt");
  const int32_t mode = manager->LoadModeFile(punctuation, "ARG_PUNC");
  const int32_t key = mode >= 0 ? manager->LoadText(path, mode) : -1;
  if (key < 0) {
    ErrorLog("couldn't read EquipTable.\n");
    if (mode >= 0) manager->CloseMode(mode);
    return;
  }
  EquipTextPass measure{table, false};
  RunEquipText(&measure, manager, key);
  const size_t bytes = static_cast<size_t>(measure.count) * sizeof(EquipEntry) + static_cast<size_t>(measure.textUsed);
  auto* block = static_cast<uint8_t*>(MemCalloc(1, bytes));
  if (block) {
    table->entries = reinterpret_cast<EquipEntry*>(block);
    table->texts = reinterpret_cast<char*>(block + static_cast<size_t>(measure.count) * sizeof(EquipEntry));
    EquipTextPass fill{table, true};
    fill.countLimit = measure.count;
    fill.textLimit = measure.textUsed;
    RunEquipText(&fill, manager, key);
    // The text cannot change between the passes; the counts of the fill stay within the block.
    table->count = fill.count;
    table->textSize = fill.textUsed;
  }
  manager->ReleaseText(key, 0);
  manager->CloseMode(mode);
}

}  // namespace

int32_t LoadSkillTable(SkillTable* table, ScrOperatorBase* manager, const char* dataRoot) {
  SkillTableFree(table);
  std::memset(table->entries, 0, sizeof table->entries);
  if (!manager) return 0;
  char path[260];
  SafeFormat(path, sizeof path, "%s/%s", dataRoot ? dataRoot : "", "text/skill.tbl");
  int32_t mode = -1;
  manager->OpenMode(kScrNormalMode, &mode);
  const int32_t key = manager->LoadText(path, mode);
  ScrTextSlot* slot = key >= 0 ? manager->FindSlot(key) : nullptr;
  if (!slot) {
    manager->CloseMode(mode);
    return 0;
  }
  const char* text = slot->text;
  const char* end = text + (slot->size > 0 ? slot->size - 1 : 0);
  const char* start = manager->FindToken(mode, text, "ID", static_cast<int32_t>(end - text), 0);
  int32_t result = 1;
  if (start) {
    TokenCursor cursor{manager, mode, start, end, {}};
    int32_t bytes = 1;
    if (!SkillPass(table, cursor, key, true, &bytes)) {
      result = 0;
    } else {
      table->strings = static_cast<char*>(MemCalloc(1, static_cast<size_t>(bytes)));
      table->stringSize = table->strings ? bytes : 0;
      if (table->strings && !SkillPass(table, cursor, key, false, &bytes)) result = 0;
    }
  }
  manager->ReleaseText(key, 0);
  manager->CloseMode(mode);
  return result;
}

void SkillTableFree(SkillTable* table) {
  MemFree(table->strings);
  table->strings = nullptr;
  table->stringSize = 0;
  for (SkillEntry& e : table->entries)
    e.name = e.anime = e.msg = e.effectMsg = e.imagePath = e.paramPower = e.paramStun = e.paramBreak = nullptr;
}

void EquipTableFree(EquipTable* table) {
  MemFree(table->entries);
  *table = EquipTable{};
}

void ReadEquipTable(ScrOperatorBase* manager, const char* dataRoot, const char* path, EquipTable* table,
                    bool textMode) {
  EquipTableFree(table);
  if (!path) return;
  if (textMode) ReadTextEquip(manager, dataRoot, path, table);
  else ReadCompiledEquip(path, table);
}

const char* EquipText(const EquipTable* table, int32_t offset) {
  if (!table->texts || offset <= 0 || offset >= table->textSize) return "";
  return table->texts + offset;
}

const EquipEntry* FindEquipEntry(const EquipTable* table, int32_t character, int32_t item, int32_t kind) {
  const EquipEntry* fallback = nullptr;
  for (int32_t i = 0; i < table->count; ++i) {
    const EquipEntry& e = table->entries[i];
    if (e.character != character || e.kind != kind) continue;
    if (e.item == item) return &e;
    if (e.item == -1 && !fallback) fallback = &e;
  }
  return fallback;
}

bool AppendEquipTable(EquipTable* table, const EquipTable& extra) {
  if (extra.count <= 0 && extra.textSize <= 1) return true;
  const int64_t count = static_cast<int64_t>(table->count) + extra.count;
  const int64_t base = table->textSize > 0 ? table->textSize : 1;  // the merged texts start with a NUL
  const int64_t added = extra.textSize > 0 ? extra.textSize - 1 : 0;
  const int64_t textSize = base + added;
  if (count > INT32_MAX / 16 || textSize > INT32_MAX - count * 16) return false;
  auto* block = static_cast<uint8_t*>(MemCalloc(1, static_cast<size_t>(count * 16 + textSize)));
  if (!block) return false;
  auto* entries = reinterpret_cast<EquipEntry*>(block);
  char* texts = reinterpret_cast<char*>(block + count * 16);
  if (table->count > 0) std::memcpy(entries, table->entries, static_cast<size_t>(table->count) * 16);
  if (table->textSize > 0) std::memcpy(texts, table->texts, static_cast<size_t>(table->textSize));
  if (added > 0) std::memcpy(texts + base, extra.texts + 1, static_cast<size_t>(added));
  for (int32_t i = 0; i < extra.count; ++i) {
    EquipEntry e = extra.entries[i];
    auto rebase = [&](int32_t o) { return o > 0 && o < extra.textSize ? static_cast<int32_t>(o - 1 + base) : 0; };
    e.textA = rebase(e.textA);
    if (!EquipTextBIsNumber(e.kind)) e.textB = rebase(e.textB);
    entries[table->count + i] = e;
  }
  MemFree(table->entries);
  table->entries = entries;
  table->texts = texts;
  table->count = static_cast<int32_t>(count);
  table->textSize = static_cast<int32_t>(textSize);
  return true;
}

int32_t MergePackEquipTables(DlcRegistry* registry, EquipTable* table) {
  if (!registry || !registry->items || !registry->items->codeText) return 0;
  const PackItemAccess& items = *registry->items;
  // Pack numbers are the decimal value of the code text after its letter; only 0..10015 exist.
  constexpr int32_t kPackNumbers = 10016;
  uint8_t seen[(kPackNumbers + 7) / 8] = {};
  int32_t merged = 0;
  for (int32_t item = 0; item < kDlcPackItems; ++item) {
    const char* code = items.codeText(items.user, item);
    if (!code || !code[0]) continue;
    if (!items.subKind || items.subKind(items.user, item) != 7) continue;
    if (!items.flags || !(items.flags(items.user, item) & 0x04u)) continue;
    const long number = std::strtol(code + 1, nullptr, 10);
    if (number < 0 || number >= kPackNumbers) continue;
    if (seen[number / 8] & (1u << (number % 8))) continue;
    seen[number / 8] |= static_cast<uint8_t>(1u << (number % 8));

    char id[kDlcIdLength + 1];
    DlcPackIdOfCode(code, id);
    const DlcPackEntry* pack = DlcPackFind(registry, id);
    if (!pack || pack->state != kDlcPresent) continue;
    if (DlcPackMount(registry, id)) {
      char path[260];
      SafeFormat(path, sizeof path, "%s/%s", registry->dataRoot, "text/eqpath.txt");
      if (FileExists(path)) {
        EquipTable extra{};
        ReadEquipTable(registry->manager, registry->dataRoot, path, &extra, true);
        if (extra.entries && AppendEquipTable(table, extra)) ++merged;
        EquipTableFree(&extra);
      }
    }
    DlcPackUnmount(registry, id);
  }
  return merged;
}

SkillEntry* SkillTableFindId(SkillTable* table, int32_t id) {
  if (!table || id > kSkillCount - 1) return nullptr;
  SkillEntry* entries = table->entries;
  int32_t lo = 0, hi = kSkillCount - 1, mid = (kSkillCount + 1) / 2;
  for (;;) {
    const int32_t at = entries[mid].id;
    if (at == id) return &entries[mid];
    if (at < id)
      lo = lo == mid ? lo + 1 : mid;
    else
      hi = hi == mid ? hi - 1 : mid;
    if (lo > hi) return nullptr;
    mid = (lo + hi + 1) / 2;
  }
}
