// What the item, equipment, skill and material lists share: their row-list settings, the cursor
// reset of a new tab or page, the view landed on the cursor at once, and a plain text cue.
#pragma once
#include <cstdint>

#include "menu9/row_list.h"

// Actions 11, 10, 9, 8, the group-jump switch, rows of the node's final width, the scroll's glide
// of 3, rows drawn and paging on; the visible rows recomputed.
void Menu9SetListRows(CMenu9RowListBaseObj* list, float rowHeight, int32_t rows, int32_t groupJump);
// The tween step, layout, visible rows and the scroll landed on the cursor at once.
void Menu9LandListView(CMenu9RowListBaseObj* list);
// The cursor on the first enabled row, reported as a move from the old row (-1 when the tab or
// page changed), then the view landed.
void Menu9ResetListCursor(CMenu9RowListBaseObj* list, bool sameTab);
// One text cue (left-aligned unless told otherwise).
void Menu9TextAt(float x, float y, float width, const char* text, float size, const float* colour,
                 int32_t alignment = 0, float xScale = 1.0f);
