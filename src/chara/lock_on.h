// The lock-on selection: every lockable enemy around the leader is scored by distance and by its
// angle from the camera's view direction (or from the current target's direction when
// switching); enemies off screen or behind walls are left out, and a higher lock priority can
// win. The caller stores the result as the scene's lock-on target.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
struct GameScene;

// Modes of SelectLockOnTarget.
constexpr int32_t kLockNearest = 0;
constexpr int32_t kLockSwitchRight = 1;
constexpr int32_t kLockSwitchLeft = -1;
constexpr int32_t kLockViewCentre = 2;

// The chosen character, the current lock-on target, or null; in the current scene.
CCharMgr* SelectLockOnTarget(int32_t mode, uint8_t byPriority);
// The character when it can be locked on, else null. A character whose sub-parts are lockable
// is not lockable itself.
CCharMgr* IsLockableTarget(CCharMgr* target);
// True when close to the leader, or on screen and not hidden behind walls.
bool IsInLockOnView(GameScene* scene, CCharMgr* target);
// True when nothing of attribute 0x1 lies between the camera eye and the point.
bool IsVisibleFromCamera(GameScene* scene, CCharMgr* target, const Vec4* point);
