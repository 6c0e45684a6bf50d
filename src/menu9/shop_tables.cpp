#include "menu9/shop_tables.h"

#include <cstring>

#include "game/game_context.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_system.h"
#include "menu9/menu_data.h"
#include "menu9/menu_flags.h"
#include "table/calc_text.h"
#include "table/item_table.h"
#include "menu9/async_textures.h"
#include "table/script_text.h"
#include "table/table_file.h"

namespace {

constexpr uint32_t kTableFormat = 0x00010002u;
constexpr size_t kTableHeader = 48;
constexpr size_t kShopFixed = 20, kTabEntry = 12, kGoodEntry = 24, kRecipeEntry = 44;
constexpr int32_t kProgramLimit = 1024;
// Far above any table the game ships; a larger file is refused before its block is allocated.
constexpr int64_t kTableFileMax = int64_t{64} << 20;
constexpr const char* kShopFileName = "text/shop9.tbb";
constexpr const char* kMixFileName = "text/mixitem9.tbb";
constexpr const char* kShopReadError = "shoptable: read error!!";
constexpr const char* kMixReadError = "mixitemtable: read error!!";

int32_t ShopLe32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<int32_t>(v);
}

int16_t ShopLe16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

// Reads one table file whole into a heap block. The store cannot open without it: a missing
// file, a short header or a wrong format word is named; a short or oversized body fails with the
// table's message as well.
uint8_t* ReadTableFile(const char* name, const char* readError, size_t* size) {
  *size = 0;
  const char* path = DataPath(GetPathState(), name);
  FileRecord file;
  FileRecordInit(&file);
  if (!FileOpenNeeded(&file, path)) return nullptr;
  uint8_t header[kTableHeader] = {};
  const int64_t length = FileLength(&file);
  if (FileRead(&file, header, 1, kTableHeader) != static_cast<int64_t>(kTableHeader) ||
      static_cast<uint32_t>(ShopLe32(header)) != kTableFormat) {
    FileClose(&file);
    LogRefusedFile(path, length < static_cast<int64_t>(kTableHeader) ? "cut short in its %d-byte header"
                                                                       : "not a store table (format word %d)",
                   length < static_cast<int64_t>(kTableHeader) ? static_cast<int32_t>(kTableHeader) : ShopLe32(header));
    return nullptr;
  }
  uint8_t* block = nullptr;
  if (length >= static_cast<int64_t>(kTableHeader) && length <= kTableFileMax)
    block = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(length)));
  const int64_t rest = length - static_cast<int64_t>(kTableHeader);
  if (!block || FileRead(&file, block + kTableHeader, 1, rest) != rest) {
    ErrorLog("%s", readError);
    LogRefusedFile(path, "its body does not read (%lld bytes)", static_cast<long long>(length));
    MemFree(block);
    FileClose(&file);
    return nullptr;
  }
  std::memcpy(block, header, kTableHeader);
  FileClose(&file);
  *size = static_cast<size_t>(length);
  return block;
}

// Reads of one table block that never go past it: a word outside the block or a cell whose text
// does not lie whole in the string area marks the walk failed.
struct ShopTableReader {
  const uint8_t* data;
  size_t size;
  size_t strings = 0;  // the string area's first byte
  bool ok = true;

  bool Fits(int64_t at, int64_t bytes) const {
    return at >= 0 && bytes >= 0 && at <= static_cast<int64_t>(size) && bytes <= static_cast<int64_t>(size) - at;
  }
  int32_t Word(int64_t at) {
    if (Fits(at, 4)) return ShopLe32(data + at);
    ok = false;
    return 0;
  }
  const char* Text(int64_t at) {
    const int32_t offset = Word(at);
    const int64_t start = static_cast<int64_t>(strings) + offset;
    if (ok && offset >= 0 && start < static_cast<int64_t>(size) &&
        std::memchr(data + start, '\0', size - static_cast<size_t>(start)))
      return reinterpret_cast<const char*>(data + start);
    ok = false;
    return "";
  }
  // The string area's offset from the header; false when it lies outside the block.
  bool Start() {
    const int32_t at = Word(0x28);
    if (!ok || at < 0 || static_cast<size_t>(at) > size) return false;
    strings = static_cast<size_t>(at);
    return true;
  }
};

// Tokens are numbers or symbols of the script definitions.
using ShopSymbols = TableSymbolText;
int32_t TokenValue(const ShopSymbols& symbols, const char* text) { return symbols.Int(text); }

CalcText ExpressionCompiler() {
  CalcText calc;
  GameContext* c = Menu9Game();
  if (c && c->motionCalc) calc = *c->motionCalc;
  else if (c) calc.manager = c->scriptText;
  return calc;
}

bool NoExpression(const char* text) { return text[0] == '\0' || std::strcmp(text, "0") == 0; }

// Bytes of the compiled program, 0 when the text compiles to nothing or fails.
int32_t CompileCell(const char* text, uint8_t* program, int32_t budget) {
  if (NoExpression(text) || budget <= 0) return 0;
  const int32_t n = ExpressionCompiler().Compile(program, text, budget, 1, nullptr, CalcSymbolValue, nullptr);
  return n > 0 && n <= budget ? n : 0;
}

int32_t ExpressionValue(const char* text) {
  uint8_t program[kProgramLimit];
  const int32_t n = CompileCell(text, program, kProgramLimit);
  if (n <= 0) return 0;
  ScriptValue v{};
  CalcText::Exec(&v, program, nullptr, nullptr, nullptr, CalcSymbolValue, nullptr, n);
  return ScriptValueToInt(&v);
}

int32_t ConditionSize(const char* text) {
  uint8_t scratch[kProgramLimit];
  return CompileCell(text, scratch, kProgramLimit);
}

// A state id or a price: empty or "/..." is absent, and absent or not above 0 is stored as -1.
int32_t OptionalToken(const ShopSymbols& symbols, const char* text) {
  if (text[0] == '\0' || text[0] == '/') return -1;
  const int32_t v = TokenValue(symbols, text);
  return v > 0 ? v : -1;
}

size_t ShopAlign8(size_t n) { return (n + 7) & ~size_t{7}; }

bool BuildStates(Menu9System* s, ShopTableReader& r) {
  const int32_t at = r.Word(0x10);
  const int32_t count = r.Word(at);
  if (!r.ok || count < 0 || !r.Fits(int64_t{at} + 4, int64_t{count} * 4)) return false;
  const size_t bytes = ShopAlign8(sizeof(Menu9ShopStateBlock)) + static_cast<size_t>(count) * sizeof(int32_t);
  auto* block = static_cast<Menu9ShopStateBlock*>(MemCalloc(1, bytes));
  if (!block) return false;
  block->flags = reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(block) + ShopAlign8(sizeof(Menu9ShopStateBlock)));
  block->flagCount = count;
  for (int32_t i = 0; i < count && r.ok; ++i) block->flags[i] = ExpressionValue(r.Text(int64_t{at} + 4 + 4 * i));
  if (!r.ok) {
    MemFree(block);
    return false;
  }
  block->nibbles.list = block->flags;
  block->nibbles.count = count * 8;
  s->shopTables[kMenu9ShopStates] = block;
  s->shopTableSizes[kMenu9ShopStates] = bytes;
  return true;
}

// A shop record's tab and goods counts; false when either is negative or the record runs past
// the block.
bool ShopShape(ShopTableReader& r, int64_t at, int32_t* tabs, int32_t* goods) {
  if (!r.Fits(at, kShopFixed)) return false;
  *tabs = ShopLe16(r.data + at + 16);
  *goods = ShopLe16(r.data + at + 18);
  return *tabs >= 0 && *goods >= 0 &&
         r.Fits(at, static_cast<int64_t>(kShopFixed + kTabEntry * *tabs + kGoodEntry * *goods));
}

bool BuildShops(Menu9System* s, const ShopSymbols& symbols) {
  if (!s->shopTables[kMenu9ShopFile]) return false;
  ShopTableReader r{static_cast<const uint8_t*>(s->shopTables[kMenu9ShopFile]), s->shopTableSizes[kMenu9ShopFile]};
  if (!r.Start()) return false;
  const int32_t count = r.Word(4);
  const int32_t first = r.Word(0x18);
  // Every record takes at least its fixed part, so a count the block cannot hold is refused
  // before it is walked.
  if (!r.ok || count < 0 || first < 0 || !r.Fits(first, int64_t{count} * static_cast<int64_t>(kShopFixed)))
    return false;
  int64_t tabTotal = 0, goodTotal = 0;
  for (int64_t i = 0, at = first; i < count; ++i) {
    int32_t tabs = 0, goods = 0;
    if (!ShopShape(r, at, &tabs, &goods)) return false;
    tabTotal += tabs;
    goodTotal += goods;
    at += static_cast<int64_t>(kShopFixed + kTabEntry * tabs + kGoodEntry * goods);
  }
  if (!BuildStates(s, r)) return false;

  const size_t shopsAt = ShopAlign8(sizeof(ShopTable));
  const size_t tabsAt = shopsAt + static_cast<size_t>(count) * sizeof(ShopRecord);
  const size_t goodsAt = tabsAt + static_cast<size_t>(tabTotal) * sizeof(ShopTab);
  const size_t bytes = goodsAt + static_cast<size_t>(goodTotal) * sizeof(ShopGood);
  auto* base = static_cast<uint8_t*>(MemCalloc(1, bytes));
  if (!base) return false;
  auto* table = reinterpret_cast<ShopTable*>(base);
  table->count = count;
  table->shops = reinterpret_cast<ShopRecord*>(base + shopsAt);
  ShopTab* nextTab = reinterpret_cast<ShopTab*>(base + tabsAt);
  ShopGood* nextGood = reinterpret_cast<ShopGood*>(base + goodsAt);
  int64_t programBytes = 0;
  for (int64_t i = 0, at = first; i < count && r.ok; ++i) {
    int32_t tabs = 0, goods = 0;
    ShopShape(r, at, &tabs, &goods);
    ShopRecord& shop = table->shops[i];
    shop.id = TokenValue(symbols, r.Text(at));
    const int32_t type = TokenValue(symbols, r.Text(at + 4));
    shop.type = type >= kShopBuy && type <= kShopRankUpFree ? type : -1;
    shop.name = r.Text(at + 8);
    shop.emblem = TokenValue(symbols, r.Text(at + 12));
    shop.tabCount = tabs;
    shop.tabs = nextTab;
    shop.source = r.data + at;
    int64_t entry = at + static_cast<int64_t>(kShopFixed);
    for (int32_t t = 0; t < tabs; ++t, entry += kTabEntry) {
      ShopTab& tab = nextTab[t];
      tab.kind = TokenValue(symbols, r.Text(entry));
      tab.value = ExpressionValue(r.Text(entry + 4));
      tab.programSize = ConditionSize(r.Text(entry + 8));
      programBytes += tab.programSize;
      tab.source = r.data + entry;
    }
    for (int32_t g = 0; g < goods; ++g, entry += kGoodEntry) {
      ShopGood& good = nextGood[g];
      good.itemId = TokenValue(symbols, r.Text(entry));
      good.flags = ExpressionValue(r.Text(entry + 4));
      good.programSize = ConditionSize(r.Text(entry + 8));
      programBytes += good.programSize;
      good.stateId = OptionalToken(symbols, r.Text(entry + 12));
      good.price = OptionalToken(symbols, r.Text(entry + 16));
      good.source = r.data + entry;
      const int32_t tabIndex = r.Word(entry + 20);
      if (tabIndex >= 0 && tabIndex < tabs) {
        ShopTab& tab = nextTab[tabIndex];
        if (!tab.goods) tab.goods = &good;
        ++tab.goodsCount;
      }
    }
    nextTab += tabs;
    nextGood += goods;
    at = entry;
  }
  if (!r.ok) {
    MemFree(base);
    return false;
  }
  s->shopTables[kMenu9ShopRecords] = table;
  s->shopTableSizes[kMenu9ShopRecords] = bytes;
  if (programBytes <= 0) return true;
  auto* programs = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(programBytes)));
  if (!programs) return false;
  s->shopTables[kMenu9ShopPrograms] = programs;
  s->shopTableSizes[kMenu9ShopPrograms] = static_cast<size_t>(programBytes);
  // Each condition compiles again into the next free place; a size that differs from the first
  // compile's (or would pass the buffer's end) leaves that condition without a program.
  int64_t used = 0;
  auto place = [&](const void* source, const uint8_t** program, int32_t* size) {
    if (*size <= 0) return;
    const char* text = r.Text((static_cast<const uint8_t*>(source) - r.data) + 8);
    const int32_t room = static_cast<int32_t>(programBytes - used < kProgramLimit ? programBytes - used : kProgramLimit);
    const int32_t n = CompileCell(text, programs + used, room);
    if (n != *size) {
      *size = 0;
      return;
    }
    *program = programs + used;
    used += n;
  };
  // Every tab and good once, in file order: a tab's goods need not be consecutive in a damaged
  // file, and walking them through the tabs could then compile one twice.
  auto* tabs = reinterpret_cast<ShopTab*>(base + tabsAt);
  auto* goods = reinterpret_cast<ShopGood*>(base + goodsAt);
  for (int64_t t = 0; t < tabTotal; ++t) place(tabs[t].source, &tabs[t].program, &tabs[t].programSize);
  for (int64_t g = 0; g < goodTotal; ++g) place(goods[g].source, &goods[g].program, &goods[g].programSize);
  return true;
}

bool BuildMixes(Menu9System* s, const ShopSymbols& symbols) {
  if (!s->shopTables[kMenu9MixFile]) return false;
  ShopTableReader r{static_cast<const uint8_t*>(s->shopTables[kMenu9MixFile]), s->shopTableSizes[kMenu9MixFile]};
  if (!r.Start()) return false;
  const int32_t count = r.Word(4);
  if (!r.ok || count < 0 || !r.Fits(kTableHeader, int64_t{count} * static_cast<int64_t>(kRecipeEntry))) return false;
  const size_t recipesAt = ShopAlign8(sizeof(MixTable));
  const size_t bytes = recipesAt + static_cast<size_t>(count) * sizeof(MixRecipe);
  auto* base = static_cast<uint8_t*>(MemCalloc(1, bytes));
  if (!base) return false;
  auto* table = reinterpret_cast<MixTable*>(base);
  table->count = count;
  table->recipes = reinterpret_cast<MixRecipe*>(base + recipesAt);
  for (int32_t i = 0; i < count && r.ok; ++i) {
    const int64_t at = static_cast<int64_t>(kTableHeader + kRecipeEntry * static_cast<size_t>(i));
    MixRecipe& recipe = table->recipes[i];
    recipe.id = TokenValue(symbols, r.Text(at));
    recipe.product = TokenValue(symbols, r.Text(at + 4));
    recipe.fee = TokenValue(symbols, r.Text(at + 8));
    recipe.source = r.data + at;
    for (int32_t k = 0; k < kMixPairs; ++k) {
      const int32_t item = TokenValue(symbols, r.Text(at + 12 + 4 * k));
      const int32_t number = TokenValue(symbols, r.Text(at + 28 + 4 * k));
      if (item <= 0 || number <= 0) continue;
      int32_t p = 0;
      while (p < recipe.pairCount && recipe.pairs[p].item != item) ++p;
      if (p < recipe.pairCount) {
        recipe.pairs[p].count += number;
        continue;
      }
      recipe.pairs[recipe.pairCount++] = MixPair{item, number};
      // An ingredient of the rank-up class marks the recipes that rank-up shops use.
      const ItemEntry* e = Menu9ItemRecord(item);
      if (e && e->type != 0 && Menu9ItemCategoryClass(e->type) == 3) recipe.flags |= 1;
    }
  }
  if (!r.ok) {
    MemFree(base);
    return false;
  }
  s->shopTables[kMenu9MixRecords] = table;
  s->shopTableSizes[kMenu9MixRecords] = bytes;
  return true;
}

// A table file that reads but does not build is dropped with the read's message: its cells
// cannot be trusted.
bool LoadShopTable(Menu9System* s, const ShopSymbols& symbols, const char* name, const char* readError,
             Menu9ShopTableSlot fileSlot, bool (*build)(Menu9System*, const ShopSymbols&)) {
  size_t size = 0;
  s->shopTables[fileSlot] = ReadTableFile(name, readError, &size);
  s->shopTableSizes[fileSlot] = size;
  if (!s->shopTables[fileSlot]) return false;
  if (build(s, symbols)) return true;
  const bool built = fileSlot == kMenu9ShopFile ? s->shopTables[kMenu9ShopRecords] != nullptr
                                                : s->shopTables[kMenu9MixRecords] != nullptr;
  if (built) return false;  // out of memory for the programs: what was built stays
  ErrorLog("%s", readError);
  LogRefusedFile(DataPath(GetPathState(), name), "its records do not build");
  auto drop = [s](Menu9ShopTableSlot slot) {
    MemFree(s->shopTables[slot]);
    s->shopTables[slot] = nullptr;
    s->shopTableSizes[slot] = 0;
  };
  drop(fileSlot);
  if (fileSlot == kMenu9ShopFile) drop(kMenu9ShopStates);
  return false;
}

}  // namespace

bool LoadShopTables(Menu9System* system) {
  if (!system) return false;
  Menu9FreeTables(system);
  GameContext* c = Menu9Game();
  const ShopSymbols symbols(c ? c->scriptText : nullptr, "script/inccc.scp");
  const bool shops = LoadShopTable(system, symbols, kShopFileName, kShopReadError, kMenu9ShopFile, BuildShops);
  const bool mixes = LoadShopTable(system, symbols, kMixFileName, kMixReadError, kMenu9MixFile, BuildMixes);
  return shops && mixes;
}

void Menu9ResetForAreaChange(Menu9System* system, bool keep) {
  if (!system) return;
  for (CMenu9BaseNode* layer : system->layers)
    if (layer) layer->KillTree(false, 0);
  Menu9SweepLayers(system, -1, true);
  Menu9FlushAsyncTextures(&GetMenu9Area().asyncTextures, true);
  GameContext* c = Menu9Game();
  if (c) c->questBoard = 0;
  if (!keep) return;
  int32_t words[kCampMenuKeptWords] = {};
  if (c) std::memcpy(words, c->campMenuWords, sizeof words);
  std::memcpy(system->campMemory + kCampNotesKept * sizeof(int32_t), words, sizeof words);
}

namespace {
const Menu9System* SystemOr(const Menu9System* system) { return system ? system : Menu9Current(); }
const void* Table(const Menu9System* system, Menu9ShopTableSlot slot) {
  const Menu9System* s = SystemOr(system);
  return s ? s->shopTables[slot] : nullptr;
}
}  // namespace

const ShopTable* Menu9Shops(const Menu9System* system) {
  return static_cast<const ShopTable*>(Table(system, kMenu9ShopRecords));
}

const MixTable* Menu9Mixes(const Menu9System* system) {
  return static_cast<const MixTable*>(Table(system, kMenu9MixRecords));
}

const Menu9NibbleFlags* Menu9ShopStates(const Menu9System* system) {
  const auto* block = static_cast<const Menu9ShopStateBlock*>(Table(system, kMenu9ShopStates));
  return block ? &block->nibbles : nullptr;
}

const ShopRecord* Menu9FindShop(int32_t id, const Menu9System* system) {
  const ShopTable* shops = Menu9Shops(system);
  if (!shops || !shops->shops) return nullptr;
  for (int32_t i = 0; i < shops->count; ++i)
    if (shops->shops[i].id == id) return &shops->shops[i];
  return nullptr;
}

const MixRecipe* Menu9FindRecipe(int32_t id, const Menu9System* system) {
  const MixTable* mixes = Menu9Mixes(system);
  if (!mixes || !mixes->recipes) return nullptr;
  for (int32_t i = 0; i < mixes->count; ++i)
    if (mixes->recipes[i].id == id) return &mixes->recipes[i];
  return nullptr;
}

bool Menu9ProgramHolds(const uint8_t* program, int32_t size) {
  if (!program || size <= 0) return true;
  ScriptValue v{};
  CalcText::Exec(&v, program, nullptr, nullptr, nullptr, CalcSymbolValue, nullptr, size);
  return ScriptValueToInt(&v) != 0;
}
