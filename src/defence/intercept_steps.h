// The battle's small per-tick steps beside the main update: the momentum and tide gauges move
// their shown values and raise the level notices, the support calls age and act, the HUD's
// pop-ups and fades age, and the preparation panel fades.
#pragma once
#include <cstdint>

struct InterceptBattle;

void UpdateMomentumGauge(InterceptBattle* battle, float step);
// Kind 6: the guarded objects' hold; kind 7: the crystals broken against the target.
void SetMomentumFromStageGoal(InterceptBattle* battle);
void UpdateTideGauge(InterceptBattle* battle, float step);
void StepSupportCalls(InterceptBattle* battle, float step);
// The result panel's opening within an interval (0 outside one).
void UpdateResultPanelOpen(InterceptBattle* battle);
void StepInterceptHud(InterceptBattle* battle, float step);
// State 10 goes back to 1; the panel fades in while show holds. Whether the prepare value is
// above 0.
bool StepPrepareFade(InterceptBattle* battle, float step, bool show);
