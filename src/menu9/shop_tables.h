// The shop and mixing tables the shops read, held by the Menu9 system and freed with
// Menu9FreeTables: the shops with their tabs and goods, the recipes, and the state nibbles that
// remember goods bought or made once.
#pragma once
#include <cstdint>

struct Menu9System;

// The nibble view of a list of game flags: nibble k lives in flag list[k / 8], bits
// (k mod 8) * 4 .. +3.
struct Menu9NibbleFlags {
  const int32_t* list = nullptr;
  int32_t count = 0;  // nibbles (8 per listed flag)
  // 0..15; 0 without a list or for k outside 0..count-1.
  int32_t Get(int32_t k) const;
  void Set(int32_t k, int32_t value) const;
};

struct ShopGood {
  int32_t itemId;          // a recipe id in mixing and rank-up shops
  int32_t flags;           // 1 only once obtained, 2 hidden once obtained, 8 bought or made once
  const uint8_t* program;  // the compiled condition; null: none
  int32_t programSize;
  int32_t stateId;         // nibble of the state flags, -1 none
  int32_t price;           // -1: the item's own value
  const void* source;
};

struct ShopTab {
  int32_t kind;            // the tab's label number
  int32_t value;
  const uint8_t* program;
  int32_t programSize;
  int32_t goodsCount;
  ShopGood* goods;         // the tab's first good; the tab's goods follow it
  const void* source;
};

enum ShopKind : int32_t {
  kShopBuy = 0,
  kShopSell = 1,
  kShopMixFree = 2,
  kShopMix = 3,
  kShopRankUp = 4,
  kShopRankUpFree = 5,
};

struct ShopRecord {
  int32_t id;
  int32_t type;            // ShopKind, -1 for any other value
  const char* name;
  int32_t emblem;
  int32_t tabCount;
  ShopTab* tabs;
  const void* source;
};

struct ShopTable {
  int32_t count;
  ShopRecord* shops;
};

constexpr int32_t kMixPairs = 4;
struct MixPair {
  int32_t item;
  int32_t count;
};

struct MixRecipe {
  int32_t id;
  int32_t product;
  int32_t fee;
  int32_t flags;           // bit 0: a rank-up recipe
  MixPair pairs[kMixPairs];
  int32_t pairCount;
  const void* source;
};

struct MixTable {
  int32_t count;
  MixRecipe* recipes;
};

// The system's six table pointers, by what they hold.
enum Menu9ShopTableSlot : int32_t {
  kMenu9ShopFile = 0,
  kMenu9ShopStates = 1,   // a Menu9ShopStateBlock
  kMenu9ShopRecords = 2,  // a ShopTable
  kMenu9ShopPrograms = 3,
  kMenu9MixFile = 4,
  kMenu9MixRecords = 5,   // a MixTable
};

// The state flags in one block: the nibble view and the flag numbers behind it.
struct Menu9ShopStateBlock {
  Menu9NibbleFlags nibbles;
  int32_t flagCount;
  int32_t* flags;
};

// Frees the tables the system holds, then reads "text/shop9.tbb" and "text/mixitem9.tbb" from
// the data folder and builds both; true only when both read and built. A missing file (or one
// without the table's format word) is absent without a word; a short, oversized or damaged one
// is logged ("shoptable: read error!!" or "mixitemtable: read error!!") and absent.
bool LoadShopTables(Menu9System* system);
// The area change's reset: every screen of the five layers killed and swept at once, the
// asynchronous textures flushed, the quest-board mask cleared; with keep, the camp memory's
// first words taken back from the game context.
void Menu9ResetForAreaChange(Menu9System* system, bool keep);

// The tables of the system (the current one for null); null while absent.
const ShopTable* Menu9Shops(const Menu9System* system = nullptr);
const MixTable* Menu9Mixes(const Menu9System* system = nullptr);
const Menu9NibbleFlags* Menu9ShopStates(const Menu9System* system = nullptr);
// The shop with that id, null when none (or without a shop table).
const ShopRecord* Menu9FindShop(int32_t id, const Menu9System* system = nullptr);
// The recipe with that id, null when none.
const MixRecipe* Menu9FindRecipe(int32_t id, const Menu9System* system = nullptr);
// Whether a condition program holds (no program: it holds).
bool Menu9ProgramHolds(const uint8_t* program, int32_t size);
