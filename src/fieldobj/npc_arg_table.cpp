#include "fieldobj/npc_arg_table.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "libmisc/csvtable.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "libmisc/scriptvalue.h"
#include "table/calc_text.h"

namespace {

constexpr int32_t kArgFlagLast = 19999;
constexpr int32_t kPieceMax = 31;
constexpr float kDegToRad = 0.0174533f;

enum TextField : int32_t {
  kTfMap, kTfScript, kTfModel, kTfName, kTfDisplay, kTfClass, kTfOptions, kTfObjectSet,
  kTfExtra1, kTfExtra2, kTfExtra3, kTfParentRef, kTfParentNode, kTextFields
};

// One used row before the block is laid out.
struct ParsedRow {
  int32_t argType = kArgMonster;
  int32_t group = 0, keepLoaded = 0, motionArg = 0, slotArg = 0;
  int32_t chestArgs[5] = {};
  float x = 0.0f, y = 0.0f, z = 0.0f, angle = 0.0f;
  uint8_t useChestRadii = 0;
  std::string texts[kTextFields];
  std::vector<int32_t> required, forbidden;
};

// A text cell: one pair of enclosing double quotes removed (a lone quote becomes empty).
std::string TextCell(const char* cell) {
  const size_t n = std::strlen(cell);
  if (n >= 1 && cell[0] == '"' && cell[n - 1] == '"') return n == 1 ? std::string() : std::string(cell + 1, n - 2);
  return std::string(cell, n);
}

int32_t IntCell(const TableLoadContext& c, const char* cell) {
  if (!c.calc) return TableDecimalInt(cell);
  ScriptValue v{};
  c.calc->Calc(&v, cell, nullptr, nullptr, nullptr);
  return ScriptValueToInt(&v);
}

float NumberCell(const TableLoadContext& c, const char* cell) {
  if (!c.calc) return TableDecimalFloat(cell);
  ScriptValue v{};
  c.calc->Calc(&v, cell, nullptr, nullptr, nullptr);
  return ScriptValueToFloat(&v);
}

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    const char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
    const char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

// The length of the UTF-8 character at p, never past the text's end or a byte that cannot
// continue it (logged); 0 for a byte that cannot start one (logged, skipped by the caller).
int32_t Utf8Length(const unsigned char* p) {
  const unsigned char b = p[0];
  int32_t follow = 0;
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) follow = 1;
  else if ((b & 0xF0) == 0xE0) follow = 2;
  else if ((b & 0xF8) == 0xF0) follow = 3;
  else {
    ErrorLog("this code isn't UTF 1st byte code.");
    return 0;
  }
  for (int32_t k = 1; k <= follow; ++k) {
    if ((p[k] & 0xC0) != 0x80) {
      ErrorLog("npcargtable.csv : UTF-8 sequence cut after %d of %d bytes\n", k, follow + 1);
      return k;
    }
  }
  return follow + 1;
}

bool FilePresent(const char* csvName) {
  char twin[kPathSize];
  SafeCopyString(twin, csvName, sizeof twin);
  if (char* dot = std::strrchr(twin, '.')) SafeCopyString(dot, ".tbb", sizeof twin - static_cast<size_t>(dot - twin));
  return FileExists(DataPath(GetPathState(), csvName)) || FileExists(DataPath(GetPathState(), twin));
}

void ReadNpcArgTable(const char* name, const TableLoadContext& context, std::vector<ParsedRow>* rows) {
  CsvTextReader csv;
  if (!TableOpen(&csv, name)) return;
  TableSymbolText symbols(context.scripts, "script/inccc.scp");
  for (int32_t r = 0; r < csv.rows; ++r) {
    if (!TableIsDataRow(&csv, r)) continue;
    auto cell = [&](int32_t c) { return TableCell(&csv, r, c); };
    ParsedRow p;
    p.argType = NpcArgTypeFromName(cell(7));
    p.texts[kTfMap] = TextCell(cell(0));
    p.group = IntCell(context, cell(1));
    for (int32_t k = 0; k < 2; ++k) {
      // A cell holds at most one item per two bytes.
      std::vector<int32_t>& list = k == 0 ? p.required : p.forbidden;
      list.resize(std::strlen(cell(2 + k)) / 2 + 1);
      list.resize(static_cast<size_t>(ReadNpcArgFlagList(cell(2 + k), symbols, list.data(), static_cast<int32_t>(list.size()))));
    }
    p.keepLoaded = IntCell(context, cell(4));
    p.texts[kTfScript] = TextCell(cell(5));
    p.texts[kTfModel] = TextCell(cell(6));
    p.texts[kTfName] = TextCell(cell(8));
    if (p.argType == kArgChest) {
      p.useChestRadii = 1;
      for (int32_t k = 0; k < 5; ++k) p.chestArgs[k] = IntCell(context, cell(9 + k));
      p.x = NumberCell(context, cell(14));
      p.y = NumberCell(context, cell(15));
      p.z = NumberCell(context, cell(16));
      p.angle = NumberCell(context, cell(17));
      p.texts[kTfOptions] = TextCell(cell(18));
      p.texts[kTfObjectSet] = TextCell(cell(19));
      p.texts[kTfExtra1] = TextCell(cell(20));
    } else {
      p.texts[kTfDisplay] = TextCell(cell(9));
      p.texts[kTfClass] = TextCell(cell(10));
      if (p.argType == kArgObject && SameIgnoringCase(p.texts[kTfClass].c_str(), "itemobj")) p.useChestRadii = 1;
      p.motionArg = IntCell(context, cell(11));
      p.x = NumberCell(context, cell(12));
      p.y = NumberCell(context, cell(13));
      p.z = NumberCell(context, cell(14));
      p.angle = NumberCell(context, cell(15));
      p.texts[kTfOptions] = TextCell(cell(16));
      p.texts[kTfObjectSet] = TextCell(cell(17));
      p.texts[kTfExtra1] = TextCell(cell(18));
      p.texts[kTfExtra2] = TextCell(cell(19));
      p.texts[kTfExtra3] = TextCell(cell(20));
      p.texts[kTfParentRef] = TextCell(cell(21));
      p.texts[kTfParentNode] = TextCell(cell(22));
      p.slotArg = IntCell(context, cell(23));
    }
    rows->push_back(std::move(p));
  }
  TableFree(&csv);
}

void FreeBlock(MapObjSet* set) {
  for (int32_t i = 0; i < set->recordCount; ++i) set->records[i].~NpcArgRecord();
  MemFree(set->block);
  set->block = nullptr;
  set->records = nullptr;
  set->texts = nullptr;
  set->flagNumbers = nullptr;
  set->recordCount = 0;
}

}  // namespace

int32_t NpcArgTypeFromName(const char* text) {
  if (!std::strcmp(text, "NPC")) return kArgPerson;
  if (!std::strcmp(text, "MONS")) return kArgMonster;
  if (!std::strcmp(text, "OBJ")) return kArgObject;
  if (!std::strcmp(text, "TBOX")) return kArgChest;
  ErrorLog("npcargtable.csv : \"%s\" is not ARGTYPE.\n", text);
  return kArgMonster;
}

int32_t ReadNpcArgFlagList(const char* cell, const TableSymbolText& symbols, int32_t* out, int32_t max) {
  int32_t count = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(cell);
  std::string piece;
  auto finish = [&] {
    if (piece.empty()) return;
    const int32_t n = symbols.Int(piece.substr(0, kPieceMax).c_str());
    if (n < 1 || n > kArgFlagLast) ErrorLog("npcargtable.csv : flag \"%s\" (%d) is outside 1-%d; the row never matches\n",
                                         piece.c_str(), n, kArgFlagLast);
    if (count < max) out[count++] = n >= 1 && n <= kArgFlagLast ? n : 0;
    piece.clear();
  };
  while (*p) {
    if (*p == '\n' || *p == '\r') {
      finish();
      ++p;
      continue;
    }
    const int32_t n = Utf8Length(p);
    if (n == 0) {
      ++p;
      continue;
    }
    piece.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    p += n;
  }
  finish();
  return count;
}

void LoadNpcArgTables(MapObjSet* set, const TableLoadContext& context) {
  FreeBlock(set);
  std::vector<ParsedRow> rows;
  if (!FilePresent("text/npcargtable.csv")) return;
  ReadNpcArgTable("text/npcargtable.csv", context, &rows);
  for (int32_t i = 1; i < kNpcArgFiles; ++i) {
    char name[64];
    SafeFormat(name, sizeof name, "%s_%02d%s", "text/npcargtable", i, ".csv");
    if (!FilePresent(name)) break;
    ReadNpcArgTable(name, context, &rows);
  }
  if (rows.empty()) return;
  // One block: records, then flag numbers, then the texts behind their shared empty text.
  size_t flagCount = 0, textBytes = 1;
  for (const ParsedRow& p : rows) {
    flagCount += p.required.size() + p.forbidden.size();
    for (const std::string& t : p.texts) textBytes += t.empty() ? 0 : t.size() + 1;
  }
  const size_t recordBytes = sizeof(NpcArgRecord) * rows.size();
  const size_t flagBytes = sizeof(int32_t) * flagCount;
  auto* block = static_cast<uint8_t*>(MemCalloc(1, recordBytes + flagBytes + textBytes));
  if (!block) {
    ErrorLog("npcargtable.csv : no memory for %zu rows\n", rows.size());
    return;
  }
  auto* records = reinterpret_cast<NpcArgRecord*>(block);
  auto* flags = reinterpret_cast<int32_t*>(block + recordBytes);
  char* texts = reinterpret_cast<char*>(block + recordBytes + flagBytes);
  size_t textAt = 1;
  auto copy = [&](const std::string& t) -> const char* {
    if (t.empty()) return texts;
    char* at = texts + textAt;
    std::memcpy(at, t.c_str(), t.size() + 1);
    textAt += t.size() + 1;
    return at;
  };
  int32_t* flagAt = flags;
  auto list = [&](const std::vector<int32_t>& v) -> const int32_t* {
    if (v.empty()) return nullptr;
    std::memcpy(flagAt, v.data(), sizeof(int32_t) * v.size());
    const int32_t* start = flagAt;
    flagAt += v.size();
    return start;
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const ParsedRow& p = rows[i];
    NpcArgRecord* r = new (&records[i]) NpcArgRecord{};
    r->object.store(nullptr);
    r->argType = p.argType;
    r->mapName = copy(p.texts[kTfMap]);
    r->group = p.group;
    r->requiredCount = static_cast<int32_t>(p.required.size());
    r->requiredFlags = list(p.required);
    r->forbiddenCount = static_cast<int32_t>(p.forbidden.size());
    r->forbiddenFlags = list(p.forbidden);
    r->keepLoaded = p.keepLoaded;
    r->scriptCall = copy(p.texts[kTfScript]);
    r->modelPath = copy(p.texts[kTfModel]);
    r->useChestRadii = p.useChestRadii;
    r->name = copy(p.texts[kTfName]);
    r->displayText = copy(p.texts[kTfDisplay]);
    r->className = copy(p.texts[kTfClass]);
    r->options = copy(p.texts[kTfOptions]);
    r->objectSet = copy(p.texts[kTfObjectSet]);
    r->extra1 = copy(p.texts[kTfExtra1]);
    r->extra2 = copy(p.texts[kTfExtra2]);
    r->extra3 = copy(p.texts[kTfExtra3]);
    r->parentRef = copy(p.texts[kTfParentRef]);
    r->parentNode = copy(p.texts[kTfParentNode]);
    r->motionArg = p.motionArg;
    r->slotArg = p.slotArg;
    std::memcpy(r->chestArgs, p.chestArgs, sizeof r->chestArgs);
    r->x = p.x;
    r->y = p.y;
    r->z = p.z;
    r->w = 0.0f;
    r->angle = p.angle * kDegToRad;
    r->mapHash = MapNameHash(r->mapName);
    r->tempHide = r->noRelease = 0;
  }
  set->block = block;
  set->records = records;
  set->flagNumbers = flags;
  set->texts = texts;
  set->recordCount = static_cast<int32_t>(rows.size());
}
