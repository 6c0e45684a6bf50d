// The texture slots of the sheets the HUD, the minimap and the menus' widgets draw from, loaded
// once by the boot; -1 until then (the drawers then draw nothing from that sheet).
#pragma once
#include <cstdint>

struct HudSheets {
  int32_t battle = -1;      // "system/ui_btl.itp": plates, frames, compass, gauge pieces
  int32_t window = -1;      // "system/ui_win.itp": bands, cursor, frame boxes
  int32_t miniFace = -1;    // "system/ui_miniface.itp"
  int32_t system = -1;      // "system/ui_system.itp": time digits, badges
  int32_t digits = -1;      // "system/system01.itp": digit counters
  int32_t conditions = -1;  // "system/cond1.itp": 4 x 4 condition icons
  int32_t plates = -1;      // "system/ui_sel_menu.itp": name plates
  int32_t mapIcons = -1;    // "system/map_icon.itp": 8 x 8 map icons
  int32_t cameraCone = -1;  // "system/sys_cdir.itp"
  int32_t white = -1;       // "system/white.itp"
  int32_t food = -1;        // "system/foodeff.itp": food-effect icons, pips and their plates
};

HudSheets& GetHudSheets();
