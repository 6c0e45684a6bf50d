#include "menu9/item_avail.h"

#include <cstdio>
#include <cstring>

#include "game/object_refs.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_system.h"
#include "menu9/menu_flags.h"
#include "table/item_table.h"

namespace {

constexpr int32_t kScriptDetail = 8;
constexpr size_t kLabelText = 64;

bool CallExists(const char* call) {
  int32_t (*resolve)(const char*) = GetMenu9Area().resolveScriptLabel;
  return (resolve ? resolve(call) : ResolveScriptLabel(call)) != 0;
}

bool Available(const ItemEntry& e) {
  if (e.type == 0) return false;
  if (e.code && (e.flags & 4u)) return true;
  if (e.detailKind != kScriptDetail || !e.detail) return false;
  const char* script = static_cast<const ItemDetailC*>(e.detail)->eventName;
  if (!script || !script[0]) return false;
  char call[kLabelText + 8];
  if (std::memchr(script, ':', strnlen(script, kLabelText))) {
    std::snprintf(call, kLabelText, "%s", script);  // at most 63 characters
  } else {
    std::snprintf(call, sizeof call, "item:%s", script);
  }
  return CallExists(call);
}

}  // namespace

void Menu9BuildItemAvailTable(Menu9System* system) {
  if (!system) return;
  std::memset(system->itemAvail, 0, sizeof system->itemAvail);
  for (int32_t item = 0; item < kMenu9ItemAvail; ++item)
    if (const ItemEntry* e = Menu9ItemRecord(item)) system->itemAvail[item] = Available(*e) ? 1 : 0;
  system->itemAvailBuilt = 1;
}
