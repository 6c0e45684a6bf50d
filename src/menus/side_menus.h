// What the two wave-defence screens (stage rematch and defence items) build alike: the blurred
// background of a first layer-2 screen, the two bands, the caption, their voices and sounds,
// and the hover and click regions over a list's rows.
#pragma once
#include <cstdint>
#include <functional>

class CMenu9BaseNode;
class CMenu9CampBgObj;
class CMenu9CampMainCaptionObj;
class CMenu9PlainObj;
class CMenu9RowListBaseObj;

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
// A colour for every channel at once.
void SideMenuSetGrey(CMenu9BaseNode* node, float level, float alpha, float duration);
