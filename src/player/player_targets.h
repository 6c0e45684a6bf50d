// Small target and jump rules of the party characters that other code asks: the boss part the
// leader's searches answer while a boss is locked on, the leader's hit marking its target, and
// the walking jump over an obstacle or a gap. Whether a monster may be locked on is chara's
// IsLockOnTargetChr (chara/target_search.h), which the searches below the player need too.
#pragma once
#include <cstdint>

class CCharMgr;
struct GameScene;

// The scene's lock-on target, or, when it has marked lockable parts, the part with the lowest
// status 14 + status 8 (below 9999; the first of equal ones). Null without a lock-on target.
CCharMgr* FindWeakestBossPart(GameScene* scene);
CCharMgr* FindWeakestBossPart();
// While walking on the ground: true when the character should jump over what lies ahead (a
// step it cannot take, a knee-high wall with room above, or a gap); starts "ANI_JUMP_START"
// unless jumping is blocked now.
bool JumpOverObstacle(CCharMgr* character);
// The leader's hit on a monster: the leader's target (AutoTarget) follows the hit unless the
// current one stands within 3 of it (x and y), and the HUD features the target's gauge.
void NoteLeaderHit(CCharMgr* leader, CCharMgr* target);
// Whether the jump key of a party character's motion script may start a jump now: the first
// jump always, the double jump only once it is unlocked (flag 539) outside field mode B (flag
// 615) and while the motion allows it. False for a character without a party record.
bool JumpAllowed(CCharMgr* character);
// Fills the chara searches' lock-on part hook, the hit resolution's leader hook and the motion
// scripts' jump permission.
void TargetsInstall();
