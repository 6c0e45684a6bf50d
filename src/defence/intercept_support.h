// The supporters' calls: a call fires an attack, heals or revives the party, hands out a food
// buff, fills a gauge, or starts a timed effect held in one of 20 slots that the hit resolution
// and the battle's steps ask about while it lasts.
#pragma once
#include <cstdint>

struct InterceptBattle;

// Carries out a call of the supporter (0-19) and shows its banner; the kind carried out (kind
// 3 becomes one of 4, 5, 6 and 0), -1 for another supporter id. A kind outside 0-16 only shows
// the banner.
int32_t ActivateSupportCall(InterceptBattle* battle, int32_t supporter, int32_t kind, int32_t a, int32_t b);

// A timed guard of the controlled character (kind 2) is on.
bool HasSupportKind2(const InterceptBattle* battle);
// The damage the party deals and takes: the calls' factors, with the stage's own 0.15 outside
// kind-9 stages (true there even without a call).
bool GetSupportAttackFactor(const InterceptBattle* battle, float* factor);
bool GetSupportDamageFactor(const InterceptBattle* battle, float* factor);
// The chance that a party character ignores a hit reaction.
bool GetSupportKind6Sum(const InterceptBattle* battle, float* sum);
// Per-frame rates: the strength spread over the call's duration.
bool GetSupportKind7Rate(const InterceptBattle* battle, float* rate);
bool GetSupportKind8Rate(const InterceptBattle* battle, float* rate);
bool GetSupportKind12Rate(const InterceptBattle* battle, float* rate);
// The enemies' factors: f1 over every kind-9 call, f2 over those of a strength 0 or more; at
// least 0.01 each. Either output may be null.
bool GetSupportKind9Factors(const InterceptBattle* battle, float* f1, float* f2);
