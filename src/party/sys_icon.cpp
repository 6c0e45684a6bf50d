#include "party/sys_icon.h"

#include "party/party_area.h"
#include "render/draw2d/sprite2d.h"
#include "render/texture/tex_mgr.h"

void SetSysIconSheets(int32_t first, int32_t second) {
  PartyArea& area = GetPartyArea();
  area.sysIconSheets[0] = first;
  area.sysIconSheets[1] = second;
}

void DrawSysIcon(int32_t icon, float x, float y, float size, float alpha, uint32_t colour) {
  if (icon < 0 || icon >= 512) return;
  const int32_t sheet = GetPartyArea().sysIconSheets[icon / 256];
  CTexMgr* mgr = CurrentTexMgr();
  if (sheet < 0 || !mgr) return;
  const int32_t cell = icon % 256;
  const float u = static_cast<float>(cell % 16) / 16.0f, v = static_cast<float>(cell / 16) / 16.0f;
  DrawTexRect(mgr, sheet, x, y, x + size, y + size, u, v, u + 1.0f / 16.0f, v + 1.0f / 16.0f, alpha, 0.0f, colour, 0);
}
