// The result board of a landed catch: the picture zooming in, its name with a first-catch
// label, its size counting up, the rarity badge and a record or size badge; on confirm the
// rewards are given and announced one by one. It works on its own copy of the bout and keeps
// the caught-fish record up to date.
#pragma once
#include <cstdint>

#include "fishing/fishing_screen.h"
#include "fishing/fishing_system.h"

class CFishingGUIPlace;

class CFishingGUIResult : public CFishingGUIBase {
 public:
  explicit CFishingGUIResult(FishingSystem* system);
  void Release(int32_t flags) override;
  void Open(float rate) override;
  void Close(bool deleteWhenHidden, float rate) override;
  void Update(float step) override;
  void Draw(float hudAlpha) override;

  FishingBoutView* catchCopy;
  int32_t pictureTexture;
  int32_t step;  // 1 to 4 while shown, 5 done
  int32_t subStep;
  int32_t messageIndex;
  int32_t messagesShown;
  UiTween zoomTween;
  UiPulseTween firstCatchPulse;
  UiTween textAlphaTween, textOffsetTween, sizeTween;
  UiPulseTween badgePulse;
  int32_t badge;  // 0 none, 1 new record, 2 medium, 3 large

  // The nested place banner while it is in the slot table, else null.
  CFishingGUIPlace* PlaceBanner() const;

 private:
  void RunStep(bool pressed);
  void SettleCatch();
  // Entry e's count and item (a reward group resolved); 0 for nothing.
  int32_t RewardCount(int32_t e, int32_t* item) const;
  FishingSystem* system_;
  CFishingGUIPlace* placeBanner_;
};

// Creates the board and the result help bar where they do not exist yet.
void FishingResultCreate(FishingSystem* system);
// Cell `index` of the result cells at (trunc x, trunc y), 1:1 in texels.
void FishingResultStamp(FishingSystem* system, float x, float y, uint32_t colour, float alpha, uint32_t addColour,
                        int32_t index);
// A reward group's pick for the bout's seed: out item and its multiplier; -1 and 0 for none.
int32_t FishingPickRewardGroup(FishingSystem* system, int32_t* outItem, int32_t key);
