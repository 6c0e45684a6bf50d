// The UI layout adapter: 2D layouts are authored on a 1920-wide virtual screen; on a wider or
// narrower picture an element anchored left stays left, one anchored right keeps its distance
// from the right edge and a centred group stays centred. It also picks the 1920-wide band of
// a 2D pass and draws the side bars when a screen asks for them.
#pragma once
#include <cstdint>

// Anchor types: 0, 2 left; 1, 3 right; 6 centre; 4, 5, -1 the whole picture.
struct UiLayout {
  uint32_t baseWidth = 1920;
  float scale = 1.0f;
  int32_t viewport[4] = {0, 0, 1920, 1080};
  int32_t centreOffset = 0;
  int32_t barsOn = 0;
  float barAlpha = 0.0f;
  uint8_t scalingOn = 0;  // non-zero: the font renderer widens text by scale
  uint8_t menuFlag = 0;   // 1 while a camp menu is open
};

// The process's layout (main thread).
UiLayout* GetUiLayout();
// The real pixels the virtual screen's width covers on a picture of that height: the band keeps
// the virtual screen's shape, so a 16:9 picture of any size is one band and needs no viewport.
int32_t UiLayoutBandWidth(const UiLayout* layout, int32_t pictureHeight);
// Whether the band differs from the settings' picture area: only then do 2D passes move the
// viewport to a band.
bool UiLayoutBandDiffers(const UiLayout* layout);
void UiLayoutSetViewport(UiLayout* layout, int32_t type);
// Types 0 left, 1 centre band, 2 right, 3 whole picture; with keep the stored band stays.
void UiLayoutSetViewportKeep(UiLayout* layout, int32_t type, bool keep);
float UiLayoutMapX(const UiLayout* layout, float x, int32_t type);
void UiLayoutApply(UiLayout* layout, bool useBand);
void UiLayoutSetBars(UiLayout* layout, int32_t on);
// Per frame: the side bars when asked.
void UiLayoutFrame(UiLayout* layout);
