// What the battle HUD, the result panels and the result board read beside the battle's own
// counters (its alert hint among them): the tutorials queued, the object gauges' damage marks,
// the support announcement, the panel fades, and the tally's phase, timers, rank and rewards.
// The main update and the tally write the timers; the HUD sets only the tutorial bytes and the
// damage marks.
#pragma once
#include <cstdint>

constexpr int32_t kInterceptGaugeSlots = 50;
constexpr int32_t kTallySupporters = 20;

struct TallySupporter {
  int32_t points;
  int32_t id;
  int32_t spare;
};

struct InterceptRewardBlock {
  int32_t ids[4];
  int32_t counts[4];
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
  // The wave counter's fade and the result panel's opening (0..1).
  float waveInfoFade = 1.0f;
  float resultPanelOpen = 0.0f;
  // The tally: phase 0-8, step, timer, the reward messages' dimming, the supporter awards
  // shown on the board, the rank tier (-1 none) and the rewards once computed.
  int32_t tallyPhase = 0;
  int32_t tallyStep = 0;
  float tallyTimer = 0.0f;
  float rewardDim = 0.0f;
  TallySupporter supporterBoard[kTallySupporters] = {};
  int32_t supporterBoardCount = 0;
  int32_t tallyRank = -1;
  uint8_t rewardsComputed = 0;
  InterceptRewardBlock rankRewards = {};
  InterceptRewardBlock pickRewards = {};
};
