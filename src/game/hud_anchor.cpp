#include "game/hud_anchor.h"

#include "game/dialog_services.h"
#include "libmisc/errorlog.h"
#include "platform/system_service.h"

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
  const DialogServices& s = GetDialogServices();
  if (!s.balanceRow || !key || !s.balanceRow(key, columns, &count)) count = 0;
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
