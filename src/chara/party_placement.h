// Scene services of the party that walk or place characters: the group walk of the script
// commands that act on "ALL", "NPCALL", "MONSALL", "PARTYALL" or one reference, the reset of
// characters by kind, and the placing of the party around its leader.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
class SceneObject;
struct GameScene;

// The next character of a reference after the match numbered prev (-1 for the first call):
// its running number, or -2 with *out null when none is left. A single reference yields its
// character once and returns -2. Characters queued for release are skipped; prev below -1
// returns -2 at once and leaves *out alone.
int32_t NextCharByRef(GameScene* scene, CCharMgr** out, const char* ref, int32_t prev, SceneObject* self);

// The talking bytes of the characters: the voice speaker's while its meter voice averages
// above 0.1 over the last 50 ms, a talk window speaker's while its window types.
void UpdateTalkingFlags(GameScene* scene);

// Puts the characters whose kind meets the low byte of flags back into a clean state: 0x100
// start position, 0x200 healed, 0x400 wait motion and still, 0x800 off the map, 0x1000 a
// downed one still and off the map. Always 1.
int32_t ResetChrsByKind(GameScene* scene, uint32_t flags);

// Places the active party members up to 1.5 units behind the leader (positions 1 and 2 turned
// 75 degrees to either side), nearer when the map or a character is in the way, dropped onto the
// ground; clears every party character's carrier link. getUp (the wave-defence mode): members
// lying down stay, the others play their getting-up motion.
void PlacePartyAroundLeader(GameScene* scene, int32_t getUp);
// One character near point + offset x s for the largest s of 1.5, 0.75, ... 0.01 whose spot is
// free (point itself when none is), then on the ground below, turned to the leader's yaw.
void PlaceCharNearLeader(GameScene* scene, int32_t getUp, CCharMgr* c, const Vec4& point, const Vec4& offset);
