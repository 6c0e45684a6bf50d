// Small steps several placed gimmicks share: the name of the motion a character shows, the drop
// onto the ground below a placed object, the view tests and the party voice line.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;

struct GameScene;

// The name of the main motion the character shows; "" without one.
const char* MainMotionName(CCharMgr* c);
// The ground height below a point: a segment from 0.5 above it 10,000 units down, tested again
// down to 0.01 above each hit until nothing more is hit. False when nothing was hit.
bool GroundBelow(CCharMgr* c, uint32_t mask, float* height);
// The map mask of the placed objects' ground tests: 11, or 1 for characters that ignore the
// objects' collision (state bits 0x1040 or status bit 23).
uint32_t ObjGroundMask(const CCharMgr* c);
// ASCII letters compared without case.
bool SameTextNoCase(const char* a, const char* b);
// A party voice line: through the status hooks' voice slot when one is installed, else the
// party's own (member -1: any member standing in the order).
bool GimmickVoice(GameScene* scene, int32_t member, int32_t situation);
// Within the camera's view cone: the angle between the viewing direction and the direction
// from the eye to p is below two thirds of the field of view.
bool ObjInViewCone(GameScene* scene, const Vec4& p);
