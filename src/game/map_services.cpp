#include "game/map_services.h"

#include "game/context_sizes.h"
#include "table/balance.h"

int32_t MapFlag(int32_t n) {
  const MapServices& s = GetMapServices();
  if (!s.flags || n < 0 || n >= kGameFlagCount) return 0;
  return s.flags[n];
}

bool MapListLookup(int32_t mapId, MapListInfo* out) {
  *out = MapListInfo{0, 0};
  const MapServices& s = GetMapServices();
  return s.mapList && s.mapList(mapId, out);
}

BalanceRow GetBalanceRow(int32_t row) {
  const BalanceTable* table = GetBalanceTable();
  if (!table || !table->block || row < 0 || row >= kBalanceRowCount) return BalanceRow{0, nullptr};
  const BalanceRowHeader& h = table->block[row];
  return h.values && h.columns > 0 ? BalanceRow{h.columns, h.values} : BalanceRow{0, nullptr};
}
