// What the battle HUD keeps beside the battle's own counters (its alert hint, the wave counter's
// fade, the result panel's opening and the tally among them): the tutorials queued, the object
// gauges' damage marks and the support announcement. The HUD sets only the tutorial bytes and
// the damage marks.
#pragma once
#include <cstdint>

constexpr int32_t kInterceptGaugeSlots = 50;
constexpr int32_t kTallySupporters = 20;

struct TallySupporter {
  int32_t points;
  int32_t id;
  int32_t spare;
};

struct InterceptHudState {
  // The tutorials queued in this battle.
  uint8_t bossTutorialShown = 0;
  uint8_t surpriseTutorialShown = 0;
  uint8_t supportTutorialShown = 0;
  // The domination panel added this wave's domination bonus (cleared at each wave start).
  uint8_t waveDominationAwarded = 0;
  // Per object slot 0-49: the tick clock at which its gauge last saw its life drop.
  double damageTime[kInterceptGaugeSlots] = {};
  // The support deck's announcement: the next deck position announced and its slide timer.
  int32_t supportAnnouncePos = 0;
  float supportAnnounceTimer = 0.0f;
};
