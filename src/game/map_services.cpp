#include "game/map_services.h"

#include "game/context_sizes.h"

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
  const MapServices& s = GetMapServices();
  if (!s.balanceRow) return BalanceRow{0, nullptr};
  const BalanceRow r = s.balanceRow(row);
  return r.values && r.count > 0 ? r : BalanceRow{0, nullptr};
}
