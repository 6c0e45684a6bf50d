// The four screens of a bout: the place banner with the spot's name, the bait box with the
// bait's icon and count, the character banner with the fisher's name, and the button help bar
// whose lines appear, slide and light up with the state of the mode.
#pragma once
#include <cstdint>

#include "fishing/fishing_screen.h"
#include "fishing/fishing_system.h"

class CFishingGUIPlace : public CFishingGUIBase {
 public:
  CFishingGUIPlace();
  void Open(float rate) override;
  void Close(bool deleteWhenHidden, float rate) override;
  void Update(float step) override;
  void Draw(float hudAlpha) override;

  char spotText[64];
  UiTween spotWidthTween;
  UiTween spotAlphaTween;

 private:
  void Place(float* startX, int32_t* anchor, float* y) const;
};

class CFishingGUIEsa : public CFishingGUIBase {
 public:
  explicit CFishingGUIEsa(FishingSystem* system);
  void Release(int32_t flags) override;
  void Open(float rate) override;
  void Close(bool deleteWhenHidden, float rate) override;
  void Draw(float hudAlpha) override;

  int32_t digitTexture;

 private:
  FishingSystem* system_;
};

class CFishingGUIChara : public CFishingGUIBase {
 public:
  CFishingGUIChara(FishingSystem* system, int32_t kind);
  void Open(float rate) override;
  void Close(bool deleteWhenHidden, float rate) override;
  void Draw(float hudAlpha) override;

  int32_t charaKind;
  FishCharaInfo info;
  char charaName[64];
  float charaNameWidth;

 private:
  FishingSystem* system_;
};

struct HelpEntry {
  const char* format;
  float width;
  int32_t args[4];
  int32_t state;  // 0 hidden, 1 shown, 2 highlighted
  UiTween alphaTween, tintTween, offsetXTween, offsetYTween;
  uint8_t appear;
  uint8_t disappear;
};

class CFishingGUIHelp : public CFishingGUIBase {
 public:
  explicit CFishingGUIHelp(FishingSystem* system);
  void Open(float rate) override;
  void Close(bool deleteWhenHidden, float rate) override;
  void Update(float step) override;
  void Draw(float hudAlpha) override;

  float HelpTotalWidth() const;
  void HelpLayout();

  UiTween widthTween;
  uint8_t firstOpen;
  uint8_t barShown;
  uint8_t resultMode;
  HelpEntry entries[kFishHelpEntries];
};

void HelpEntryInit(HelpEntry* entry, const char* format, int32_t a, int32_t b, int32_t c);

// Creates whichever of the place, bait, character and help screens is missing (charaKind: the
// fishing character kind of the player, 1 to 5, else 0).
void FishingScreensCreate(FishingSystem* system, int32_t charaKind);
// A visited spot's name (null: none) shown in a place banner, or faded out.
void FishingPlaceSetSpot(CFishingGUIPlace* screen, const char* visitedName, bool animate);
// The help entry states for the fishing state, applied to the help bar.
void FishingHelpUpdate(FishingSystem* system);
