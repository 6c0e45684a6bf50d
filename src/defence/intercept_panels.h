// The wave banner and the wave result panels of each stage kind, built from timed rows that
// slide in from the left at their entry frame and out to the right at their leave frame. The
// banner queues the support-skill tutorial once per battle; the domination panel adds the
// domination bonus once.
#pragma once
#include <cstdint>

struct InterceptBattle;

// A timed row's factor and slide at elapsed value e and leave value j; false while the row is
// not drawn (e at or below its entry frame, or j below its leave frame).
bool TimedRow(float e, float j, int32_t t1, int32_t t2, float* factor, float* dx);

void DrawWaveBanner(InterceptBattle* battle, float alpha);
void DrawWaveClearTitle(InterceptBattle* battle, float x, float y, float alpha);
void DrawWaveResultPanel(InterceptBattle* battle, float alpha);
void DrawBossResultPanel(InterceptBattle* battle, float alpha);
void DrawDominationResultPanel(InterceptBattle* battle, float alpha);
void DrawQuotaResultPanel(InterceptBattle* battle, float alpha);
