// Two placed objects that run their event text from the field: the event-check object runs it
// every 30th game frame and never dies; the event-collision object is a hit switch that takes
// at most one point of damage a hit, runs its event each time its HP runs out and comes back.
#pragma once
#include <cstdint>

#include "chara/char_mgr.h"

constexpr int32_t kTypeEventAtariObj = 273;
constexpr int32_t kTypeEventCheckObj = 275;
constexpr float kEventAtariGaugeFrames = 150.0f;

class CEventCheckObj : public CCharMgr {
 public:
  // On game frames that are multiples of 30, runs the event text; no base behaviour step.
  int32_t Behave() override;
  // Never dies: HP back to its maximum while the death timer is 0.
  int32_t Die() override;
};

class CEventAtariObj : public CCharMgr {
 public:
  int32_t IsTargetObject() override { return 1; }
  // First death step: the event runs and the object is marked dead; the next: full HP again.
  int32_t Die() override;
  // At most one point a hit, less with the attacker's distance beyond 3 units.
  bool OwnHPChange(float amount, int32_t revive, CCharMgr* attacker) override;

  float m_gaugeTimer = 0.0f;  // frames the HUD shows the HP gauge
};

// The damage of a hit (amount below 0) from an attacker at ground distance d; no attacker: -1.
float EventAtariDamage(const CCharMgr* self, const CCharMgr* attacker);
// Runs the character's event text (not empty, not beginning with '-') as an object event.
void RunCharEvent(CCharMgr* chr, const char* text);

void EventObjectsInstall();
