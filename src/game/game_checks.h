// The scene's per-frame game checks as the game record keeps them: the six glow timers, the
// lock-on panel, the mission caption and the two goal slots of the minimap; and two least
// services they read before their own screens exist: the root's element list (a placed HUD
// element by id) and the boss-phase test of the boss gauge.
#pragma once
#include <cstdint>

struct GameScene;

constexpr int32_t kGlowTimers = 6;
constexpr int32_t kGoalSlots = 2;

// A goal of the minimap: the marker it points at (-2 none) on a map (-1 none).
struct GoalSlot {
  float position[4];
  int32_t markerIndex;
  int32_t mapId;
  float worldMapPosition[4];
  int32_t state;          // 1: shown
  int32_t remaining;
};

struct GameCheckState {
  int32_t glowRequest[kGlowTimers];
  float glowTimer[kGlowTimers];   // 0..5; timer 4 is the prompt glow
  float lockPanelHeight;          // eased; 0 without a lock-on target
  int32_t missionCaptionId;       // -1 none
  float missionCaptionTimer;      // 0..7
  GoalSlot goals[kGoalSlots];
};

// Sets the record as a new scene has it.
void InitGameChecks(GameCheckState* state);

// A HUD element placed by id: its position, extent and whether it is shown.
struct HudElement {
  int32_t id;
  float x, y, width, height;
  uint8_t on;
};
constexpr int32_t kHudElements = 32;
// The element with this id, made on first use; null once the list is full.
HudElement* FindHudElement(int32_t id);
void ClearHudElements();

// Counts game flags 8990 and 8991 down: a flag whose low byte is 0 holds a count in bits 8-31
// that loses one per update until 0; a nonzero low byte holds it. 1.
int32_t TickFlagCountdowns(GameScene* scene);

// Whether the boss fight counts as on: a registered boss, outside a wave-defence battle (the
// battle's own phases are not told apart yet).
bool IsBossPhase(const GameScene* scene);
