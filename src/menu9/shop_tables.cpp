#include "menu9/shop_tables.h"

#include "menu9/menu9_system.h"
#include "table/calc_text.h"

bool LoadShopTables(Menu9System* system) { return system != nullptr; }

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
