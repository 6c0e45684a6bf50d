// The enemy gauge list's steps: which enemies show an HP gauge, in which row, how full it looks
// and when it slides in, waits and slides out.
#pragma once
#include <cstdint>

#include "game/enemy_gauge.h"

class CCharMgr;

void EnemyGaugeListClear(EnemyGaugeList* list);
void EnemyGaugeListTickClear(EnemyGaugeList* list);
// The slot index taken, or -1 (null newcomer, already tracked, or no room).
int32_t EnemyGaugeAdd(EnemyGaugeList* list, CCharMgr* newcomer, float score);
// gather 1: new enemies are taken and gauges may leave; 0 holds every gauge out.
void EnemyGaugeListUpdate(EnemyGaugeList* list, int32_t gather, float dt);
// The first slot, free or in use, whose owner is chr (or a shared-HP sub-part of chr); null
// when none or chr is null.
EnemyGaugeSlot* FindEnemyGaugeByOwner(EnemyGaugeList* list, const CCharMgr* chr);
// A character is destroyed: every slot it owns is freed and forgets it.
void EnemyGaugeRemoveOwner(EnemyGaugeList* list, CCharMgr* chr);
// Lock-on: the target's slot is featured for 300 ticks.
void EnemyGaugeFeature(EnemyGaugeList* list, CCharMgr* target, bool isBoss);
// The HP ratio of a gauge owner (the parent's for a shared-HP sub-part).
float EnemyGaugeRatio(CCharMgr* chr);
