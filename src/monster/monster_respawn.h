// The monster groups' respawn counters, once per scene update: a monster that stays out of sight
// is taken out of the field on the 151st update, a monster that has just died arms its
// countdown once.
#pragma once

struct GameScene;

void UpdateMonsterRespawn(GameScene* scene);
void MonsterRespawnInstall();
