// The per-update time step of the field and battle scene: how long this update lasts in game
// time (the frame, tick and world steps of the scene), the HUD fades, the hit-stop and
// flash-move slow-downs, the scene's short timers and the slow-motion requests, then every
// placed object's own step and the characters' status timers (slow, stop, overhead, guard and
// the swoon with its motions and effect).
#pragma once

struct GameScene;

// menuPause: a menu, dialog or event takes over the field; the HUD fades still run, no
// character timer, scene timer or tick counter moves.
void StatusTickStep(GameScene* scene, bool menuPause);
