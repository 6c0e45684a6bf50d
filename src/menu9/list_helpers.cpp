#include "menu9/list_helpers.h"

#include "menu9/menu_text.h"

void Menu9SetListRows(CMenu9RowListBaseObj* list, float rowHeight, int32_t rows, int32_t groupJump) {
  list->nextAction = 11;
  list->previousAction = 10;
  list->pageForwardAction = 9;
  list->pageBackAction = 8;
  list->groupJump = groupJump;
  list->rowWidth = list->finalWidth;
  list->rowHeight = rowHeight;
  list->rowCount = rows;
  list->scrollDuration = 3.0f;
  list->scroll.speed = 1.0f / 3.0f;
  list->drawRows = 1;
  list->pagingEnabled = 1;
  list->visibleRows = list->VisibleRows();
}

void Menu9LandListView(CMenu9RowListBaseObj* list) {
  list->TweenStep(0.0f);
  list->Layout();
  list->visibleRows = list->VisibleRows();
  list->ScrollToCursor();
  Menu9TweenStep(&list->scroll, 9999.0f);
}

void Menu9ResetListCursor(CMenu9RowListBaseObj* list, bool sameTab) {
  const int32_t old = sameTab ? list->cursor : -1;
  list->cursor = 0;
  list->SnapToEnabledRow(false);
  list->OnCursorMoved(list->cursor, old);
  Menu9LandListView(list);
}

void Menu9TextAt(float x, float y, float width, const char* text, float size, const float* colour, int32_t alignment,
                 float xScale) {
  Menu9TextCue cue;
  cue.x = x;
  cue.y = y;
  cue.width = width;
  cue.text = text;
  cue.fontSize = size;
  cue.alignment = alignment;
  cue.xScale = xScale;
  for (int32_t i = 0; i < 4; ++i) cue.colour[i] = colour[i];
  Menu9DrawTextCue(&cue);
}
