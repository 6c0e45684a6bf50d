// HUD anchoring: an authored position on the 1920 x 1080 base and one anchor mode per axis
// give a position inside the fixed safe area. Layout rows (BTLIF_...) come from the balance
// table through the dialogs' balance-row hook.
#pragma once
#include <cstdint>

constexpr float kSafeLowX = 96.0f, kSafeLowY = 54.0f, kSafeHighX = 1824.0f, kSafeHighY = 1026.0f;

void HudAnchor(float x, float y, int32_t modeX, int32_t modeY, float* outX, float* outY);

struct HudLayoutRow {
  float x, y;
  int32_t modeX, modeY;
};
// A missing row or missing columns read as 0, so a missing row lands on the safe corner.
HudLayoutRow ReadHudLayoutRow(const char* key);
// The row placed through HudAnchor.
void HudAnchorRow(const char* key, float* outX, float* outY);
// Logs "SystemServiceCore is unavailable!!\n" when the platform's record is missing.
void CheckSystemServiceCore();
