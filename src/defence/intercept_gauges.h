// The momentum and tide gauges (0..1000) that say how the battle goes: the events of the
// characters, the objects and the battle's own steps move them; and the alert pings that a hurt
// base leaves on the minimap.
#pragma once
#include <cstdint>

class CCharMgr;
struct BaseAlert;
struct InterceptBattle;

// Events 0-13 (a kill, enemy damage, a support call, a stun, a boost, the drift, the gong, a
// wave start, base damage and destruction, party damage and fall, a plain rise); nothing on
// kind-9 stages or for another event. amount is positive.
void AdjustMomentum(InterceptBattle* battle, int32_t event, float amount, CCharMgr* character);
void MomentumOnKill(InterceptBattle* battle, CCharMgr* character);
void MomentumOnEnemyDamage(InterceptBattle* battle, float amount, CCharMgr* character);
void TideOnGong(InterceptBattle* battle, float amount);
void MomentumOnWaveStart(InterceptBattle* battle);
void MomentumOnBaseDamage(InterceptBattle* battle, float amount, CCharMgr* base);
void MomentumOnBaseDestroyed(InterceptBattle* battle, CCharMgr* base);
// Sound 1861 unless it played in the last 90 frames.
void PlayBaseAlertSound(InterceptBattle* battle);
// Ages the alerts (they grow and fade over 90 frames) and keeps the list packed.
void StepBaseAlerts(InterceptBattle* battle, float step);
// The index of the first free alert (16 when none is free); the minimap draws that many.
int32_t CountBaseAlerts(const InterceptBattle* battle);
const BaseAlert* GetBaseAlerts(const InterceptBattle* battle);
// A ping of that kind at (x, y) in the first free slot; dropped when all 16 are used.
void RaiseBaseAlert(InterceptBattle* battle, int32_t kind, float x, float y);
