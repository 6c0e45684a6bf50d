#include "game/hud_anchor.h"

#include "libmisc/errorlog.h"
#include "platform/system_service.h"
#include "table/balance.h"

namespace {

float AnchorAxis(float p, int32_t mode, float low, float high, float size, float half) {
  switch (mode) {
    case 0: return low + p;
    case 1: return high + p;
    case 2: return p < low ? low : p;
    case 3: return p <= high ? p : low;
    case 4: return low + (p / size) * (high - low);
    case 5: return high + (p / size) * (high - low);
    case 6: return half + p;
    default: return p;
  }
}

int32_t TruncMode(float v) {
  if (!(v > -2147483648.0f && v < 2147483647.0f)) return 0;
  return static_cast<int32_t>(v);
}

// A layout row of the published balance table: up to five columns; false when the table or
// the row is missing.
bool LayoutColumns(const char* key, float* columns, int32_t* count) {
  const BalanceTable* table = GetBalanceTable();
  const int32_t row = key ? FindBalanceRow(key) : -1;
  if (!table || !table->block || row < 0 || table->block[row].columns <= 0) return false;
  const BalanceRowHeader& h = table->block[row];
  *count = h.columns < 5 ? h.columns : 5;
  for (int32_t i = 0; i < *count; ++i) columns[i] = h.values[i];
  return true;
}

}  // namespace

void CheckSystemServiceCore() {
  if (!GetSystemServiceCore()) ErrorLog("SystemServiceCore is unavailable!!\n");
}

void HudAnchor(float x, float y, int32_t modeX, int32_t modeY, float* outX, float* outY) {
  CheckSystemServiceCore();
  if (outX) *outX = AnchorAxis(x, modeX, kSafeLowX, kSafeHighX, 1920.0f, 960.0f);
  if (outY) *outY = AnchorAxis(y, modeY, kSafeLowY, kSafeHighY, 1080.0f, 540.0f);
}

HudLayoutRow ReadHudLayoutRow(const char* key) {
  float columns[5] = {0, 0, 0, 0, 0};
  int32_t count = 0;
  if (!LayoutColumns(key, columns, &count)) count = 0;
  if (count < 0) count = 0;
  HudLayoutRow row{};
  row.x = count > 0 ? columns[0] : 0.0f;
  row.y = count > 1 ? columns[1] : 0.0f;
  row.modeX = count > 2 ? TruncMode(columns[2]) : 0;
  row.modeY = count > 3 ? TruncMode(columns[3]) : 0;
  return row;
}

void HudAnchorRow(const char* key, float* outX, float* outY) {
  const HudLayoutRow row = ReadHudLayoutRow(key);
  HudAnchor(row.x, row.y, row.modeX, row.modeY, outX, outY);
}
