// The battle's score events: every point earned or lost is one record of a chunked list that
// keeps the running total the HUD eases toward and the records the tally reads back; and the
// wave and stage bonus checks, each of which adds its event once, the first time it finds a
// result.
#pragma once
#include <cstdint>

struct InterceptBattle;
struct InterceptEventList;

// Gives the list its first chunk of 64 records (nothing when the heap has none).
void InterceptEventsInit(InterceptEventList* events);
// Frees every chunk, from the last along the previous links, and clears the list.
void InterceptEventsFree(InterceptEventList* events);
// One record; a full last chunk gets a successor. A record the heap has no room for is dropped
// with a log line.
void AddInterceptEvent(InterceptEventList* events, int32_t points, int32_t kind, int32_t detail);
// One step of the shown score toward the total; both read 0 while the party is down.
void AdvanceScoreDisplay(InterceptBattle* battle, float step);

// Wave bonuses (event kind 5): true when the condition holds.
bool CheckBonusFlashMove(InterceptBattle* battle);
bool CheckBonusFlashGuard(InterceptBattle* battle);
bool CheckBonusExtraSkill(InterceptBattle* battle);
bool CheckBonusAllKill(InterceptBattle* battle);
bool CheckBonusNoDamage(InterceptBattle* battle);
// Stage bonuses (event kind 6): the points.
int32_t CheckBonusTimeSpeed(InterceptBattle* battle);
int32_t CheckBonusSaveBase(InterceptBattle* battle);
int32_t CheckBonusSaveTrap(InterceptBattle* battle);
int32_t CheckBonusKillRate(InterceptBattle* battle);
int32_t CheckBonusDamageRate(InterceptBattle* battle);
int32_t CheckBonusLeftWave(InterceptBattle* battle);
int32_t CheckBonusGenerator(InterceptBattle* battle);
int32_t CheckBonusPerfect(InterceptBattle* battle);
int32_t CheckBonusDomination(InterceptBattle* battle);
int32_t CheckBonusPowerfulDefeat(InterceptBattle* battle);
int32_t CheckBonusTime30(InterceptBattle* battle);
int32_t CheckBonusTime60(InterceptBattle* battle);
int32_t CheckBonusTime120(InterceptBattle* battle);
int32_t CheckBonusTime180(InterceptBattle* battle);
// 50 when the boss was not defeated (its event, a share of the total taken away, once); 0 else.
int32_t CheckBossEscapePenalty(InterceptBattle* battle);
