// Whom a character attacks or turns to: the nearest valid target of given kinds, the nearest
// enemy with a shown HP gauge, the AI party member's attack target, a search weighted by the
// searcher's facing, a search from a point, and the count of engaged monsters. Candidates are
// the placed objects of the "CArgBsMgr" list or the enemy gauge list, read without their locks;
// the shape checks hold the CharAtari read lock. They run on the main thread and in the
// per-character jobs. Searches without a scene argument use the current scene.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
struct GameScene;

// Whether the party may lock on to or keep attacking a monster: alive and shown, not shielded
// by its flags or a capped status, its owner alive for a part, and one of its own shapes on a
// body node that can be hit.
bool IsLockOnTargetChr(CCharMgr* c);
CCharMgr* SearchTargetChr(GameScene* scene, CCharMgr* searcher, float range, uint32_t kindMask, int32_t firstIndex,
                          int32_t indexStep, int32_t includeSpecial, uint8_t sightBase);
CCharMgr* SearchGaugedEnemy(CCharMgr* searcher, float range);
// The one write to a candidate: a base HP above the maximum HP is lowered to it, atomically,
// as the status query does.
CCharMgr* PickAttackTarget(CCharMgr* searcher, float range, uint32_t kindMask, uint8_t ignoreLevel);
// Engaged monsters (engagement at least threshold), thinned when more than 7 are in AI state
// 6; stores the state-6 count and the kind-2 characters near the leader in the scene.
int32_t CountChrsOfKind(GameScene* scene, int32_t threshold);
CCharMgr* SearchTargetInCone(CCharMgr* searcher, float range, float coneCos, uint32_t kindMask, int32_t firstIndex,
                             int32_t indexStep);
CCharMgr* SearchTargetFromPoint(GameScene* scene, const Vec4* point, float range, float upperCos, float lowerCos,
                                uint32_t kindMask);
// The first registered monster of that name whose life-state word is not 2; null for none.
CCharMgr* FindLiveMonster(const char* name);
