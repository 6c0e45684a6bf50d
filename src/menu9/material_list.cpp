#include "menu9/material_list.h"

#include <cstdio>
#include <new>

#include "game/game_scene.h"
#include "game/member_records.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/literal.h"
#include "menu9/draw_widgets.h"
#include "menu9/list_helpers.h"
#include "menu9/menu_flags.h"
#include "menu9/menu_text.h"
#include "menu9/shop_tables.h"
#include "table/item_table.h"

namespace {

constexpr int32_t kTextName = 1202, kTextNeed = 1203, kTextHave = 1204, kTextTimes = 1205, kTextOwned = 1206;

}  // namespace

CMenu9MaterialListObj::CMenu9MaterialListObj() {
  classId = kMenu9ClassMaterialList;
  SetName("MaterialListObj");
}

CMenu9MaterialListObj::~CMenu9MaterialListObj() { Clear(); }

void CMenu9MaterialListObj::Clear() {
  for (Menu9MaterialLine* line = first; line;) {
    Menu9MaterialLine* next = line->next;
    MemFree(line);
    line = next;
  }
  first = last = nullptr;
}

void CMenu9MaterialListObj::AddLine(const char* lineName, int32_t icon, int32_t need, int32_t have) {
  auto* line = static_cast<Menu9MaterialLine*>(MemCalloc(1, sizeof(Menu9MaterialLine)));
  if (!line) return;
  SafeCopyString(line->name, lineName ? lineName : "", sizeof line->name);
  line->icon = icon;
  line->need = need;
  line->have = have;
  if (last) last->next = line;
  else first = line;
  last = line;
}

void CMenu9MaterialListObj::AddRecipe(const MixRecipe* recipe, bool countAll, int32_t skippedItem) {
  if (!recipe) return;
  const int32_t pairs = recipe->pairCount < kMixPairs ? recipe->pairCount : kMixPairs;
  for (int32_t i = 0; i < pairs; ++i) {
    const MixPair& p = recipe->pairs[i];
    if (p.item == skippedItem) continue;
    const ItemEntry* e = Menu9ItemRecord(p.item);
    const int32_t have = countAll ? GetItemCount(Menu9Scene(), p.item) : Menu9BagCount(p.item);
    AddLine(e ? e->name : "", e ? Menu9ItemIcon(*e) : 0, p.count, have > 0 ? have : 0);
  }
}

void CMenu9MaterialListObj::OnDraw(float factor) {
  const float alpha = finalColour[3] * factor;
  if (alpha <= 0.0f) return;
  const float x0 = absX + margins[0];
  float y = absY + margins[1];
  float w = finalWidth - margins[2] - margins[0] - needWidth - haveWidth;
  if (w < 80.0f) w = 80.0f;
  const float header[4] = {finalColour[0] * 0.776f, finalColour[1] * 0.749f, finalColour[2] * 0.545f, alpha};
  Menu9TextAt(x0, y, w - 4.0f, LiteralText(kTextName), 24.0f, header, 1);
  Menu9TextAt(x0 + w, y, needWidth - 2.0f, LiteralText(kTextNeed), 24.0f, header, 2);
  Menu9TextAt(x0 + w + needWidth + 2.0f, y, haveWidth, LiteralText(kTextHave), 24.0f, header, 2);
  char number[24];
  for (const Menu9MaterialLine* line = first; line; line = line->next) {
    y += lineHeight;
    const int64_t need = int64_t{line->need} * multiplier;
    float colour[4] = {finalColour[0], finalColour[1], finalColour[2], alpha};
    if (line->have < need) {
      colour[1] *= 0.5f;
      colour[2] *= 0.5f;
    }
    Menu9DrawIcon(line->icon, x0, y, iconSize, iconSize, colour);
    Menu9TextAt(x0 + iconSize + 4.0f, y, w - 4.0f - iconSize - 4.0f, line->name, iconSize, colour, 0);
    Menu9TextAt(x0 + w, y, iconSize, LiteralText(kTextTimes), iconSize, colour, 1);
    std::snprintf(number, sizeof number, "%lld", static_cast<long long>(need));
    Menu9TextAt(x0 + w + iconSize, y, needWidth - 2.0f - iconSize, number, iconSize, colour, 2);
    const float haveX = x0 + w + needWidth + 2.0f;
    Menu9TextAt(haveX, y, iconSize, LiteralText(kTextOwned), iconSize, colour, 1);
    std::snprintf(number, sizeof number, "%d", line->have);
    Menu9TextAt(haveX + iconSize, y, haveWidth - iconSize, number, iconSize, colour, 2);
  }
}
