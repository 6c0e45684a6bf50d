// What the two wave-defence screens (stage rematch and defence items) build alike: the blurred
// background of a first layer-2 screen, the two bands, the caption, their voices and sounds,
// and the hover and click regions over a list's rows.
#pragma once
#include <cstdint>
#include <functional>

#include "menu9/menu9_bases.h"
#include "menu9/row_list.h"
#include "menus/shop/shop_screens.h"

class CMenu9BaseNode;
class CMenu9CampBgObj;
class CMenu9CampMainCaptionObj;
class CMenu9PlainObj;
class CMenu9RowListBaseObj;
class CMenu9WindowObj1;
class CMenu9YesNoNull;

void SideMenuSe(int32_t number);
// A scene voice of the situation key for speaker 129.
void SideMenuVoice(int32_t key);
int32_t SideMenuFlag(int32_t n);
// The blurred picture of the game screen behind the screen, or null.
CMenu9CampBgObj* SideMenuBuildBackground(CMenu9BaseNode* root);
void SideMenuBuildBands(CMenu9BaseNode* root, const char* name, CMenu9PlainObj* out[2]);
CMenu9CampMainCaptionObj* SideMenuBuildCaption(CMenu9BaseNode* root, const char* text, int32_t priority);
// Group made anew: a hover and a click region (ids idBase + row) over every visible row of
// positive height; act gets the row and whether it was the click. The group is then the only
// active one and is dispatched once (dispatchGroup).
void SideMenuRowRegions(int32_t group, CMenu9RowListBaseObj* list, int32_t idBase, int32_t dispatchGroup,
                        const std::function<void(int32_t, bool)>& act);
// A window of a style named name, appended under root at (x, 110) anchored top left, sliding in
// by slideKind; null when it cannot be made.
CMenu9WindowObj1* SideMenuAppendWindow(CMenu9BaseNode* root, int32_t style, const char* name, float x,
                                       int32_t slideKind);
// A yes/no question (the previous one of root killed) at height y over a backdrop of dim,
// opened with root as its listener and drawn at priority; null when it cannot be made.
CMenu9YesNoNull* SideMenuOpenQuestion(CMenu9BaseNode* root, const char* text, const char* line1, const char* line2,
                                      float y, const float dim[4], int32_t priority);
// A colour for every channel at once.
void SideMenuSetGrey(CMenu9BaseNode* node, float level, float alpha, float duration);

// The rows of the list on the right: their size, scrolling, arrows and frame; every row enabled,
// all in one group.
class CMenu9SideMenuListObj : public CMenu9RowListBaseObj {
 public:
  CMenu9SideMenuListObj();
  bool IsRowDisabled(int32_t row) override;
  int32_t RowGroup(int32_t row) override;
};

// The root both screens stand on: the frame they open with (placement, background, bands), the
// row list in its window on the right, and the close both begin and end alike.
class CMenu9SideMenuRootNull : public CMenu9ScreenRootNullBase {
 public:
  // Placement and tweens of the root, the background of a first layer-2 screen and the bands.
  void OpenFrame(const char* bandName);
  // The list (rows filled) in a new window named name at the right, with the cursor put back
  // on keptRow when that is 0 or more, the input focus and this root as its listener. Whatever
  // of that name was there goes first; a list that cannot get its window is deleted. Null then.
  CMenu9WindowObj1* BuildListWindow(const char* name, CMenu9RowListBaseObj* list, bool openNow, int32_t keptRow);
  // The first steps of Close: false when the close does not happen; *deleting tells whether
  // the root is going for good.
  bool BeginClose(int32_t depth, int32_t mode, bool* deleting);
  // The frame's nodes forgotten (their close is under way).
  void ForgetFrame();

  ShopChild<CMenu9CampBgObj> background;
  ShopChild<CMenu9PlainObj> bands[2];
  ShopChild<CMenu9CampMainCaptionObj> caption;
  ShopChild<CMenu9WindowObj1> listWindow;
  int32_t keptCursor = 0;
};
