// The leader's placement on the scene's start point (a named warp's target, or an arrival at
// entry 100): the leader on the ground below the point, the party around it, and the camera
// settled behind it.
#pragma once
#include <cstdint>

struct GameScene;
class CCharMgr;
struct SceneCamera;

// The party characters' reset once the party stands at the start point: still, in their wait
// motion, a finished death for the fallen.
constexpr uint32_t kLeaderStartReset = 0x401;

// Without a start point (the field control's warp target) it does nothing.
void PlaceLeaderAtStart(GameScene* scene);
// The camera takes the character: its follow target unless the event mode keeps its own (5);
// a change of the recorded leader restarts the snap blend at 10.
void CameraFollowCharacter(SceneCamera* cam, CCharMgr* character);
// Installs PlaceLeaderAtStart into the area change and the field control's named steps.
void LeaderStartInstall();
