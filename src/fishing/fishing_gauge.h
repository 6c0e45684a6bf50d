// The tension gauge of a fight: a bar at the top centre that fills as the line is reeled in
// against the fish's pull, warm while the player answers the fish, with a sweeping highlight,
// an end cap, a button prompt and a fish marker riding the fill point; and the gauge model of
// the fishing system behind its level.
#pragma once
#include <cstdint>

#include "fishing/fishing_screen.h"

struct FishingSystem;

class CFishingGUIGauge : public CFishingGUIBase {
 public:
  explicit CFishingGUIGauge(FishingSystem* system);
  void Open(float rate) override;
  void Close(bool deleteWhenHidden, float rate) override;
  void Update(float step) override;
  void Draw(float hudAlpha) override;

  float level;
  uint8_t bigFish;
  UiTween goodTween;   // 0 cool colours, 1 warm
  UiTween sweepTween;  // the highlight band's position

 private:
  void DrawStrip(float fill, const uint32_t stops[4], float alphaFactor);
  void DrawSweep(float hudAlpha);
  void DrawEndCap(float x, float y, float hudAlpha);
  void DrawPrompt(float right, float top, float hudAlpha);
  void DrawMarker(float hudAlpha);
  FishingSystem* system_;
};

// A fish is hooked: the old gauge is closed, a new one made and opened, the model set up.
void FishingGaugeCreate(FishingSystem* system);
// The model's step for the fishing state (nothing without a gauge).
void FishingGaugeUpdate(FishingSystem* system, float step);
