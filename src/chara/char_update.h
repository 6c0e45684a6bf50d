// What a character's per-frame update and matrix step read of the scene, camera, player and
// model areas. The owning areas fill the record when they start; with nothing installed the
// culling centre is the leader (or the origin), no screen test sees anything, the model is
// neither animated nor posed, and the map cell is kept.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
struct GameScene;

struct CharUpdateHooks {
  // The scene's culling centre.
  bool (*cullingCentre)(GameScene* scene, Vec4* out) = nullptr;
  // The position projected with the scene camera (x, y in -1..1 on screen, z the depth).
  bool (*project)(GameScene* scene, const Vec4* position, Vec4* out) = nullptr;
  // The floor probe of the map cell step; returns the cell, updates the height.
  int32_t (*mapFloor)(GameScene* scene, const Vec4* position, float* height) = nullptr;
  // The downward ray of length 10000 a hovering monster casts; false when it hits nothing.
  bool (*groundBelow)(CCharMgr* c, const Vec4* from) = nullptr;
  // The scene blends of a character's posed model (the field objects' UpdateSceneBlends).
  void (*sceneBlends)(CCharMgr* c) = nullptr;
  // A party character shown although culled (its party slot's state word is non-zero).
  bool (*partyShown)(CCharMgr* c) = nullptr;
  // The party character's own steps (the player classes).
  void (*playerStep)(CCharMgr* c, bool paused) = nullptr;
};

// The range of the activity test for a character, before DrawDistance.
float CharActivityBase(CCharMgr* c, bool gameStateClear);
// Whether a character at this position is active by range and screen (step 5 of the update for
// a character that is neither party nor never-culled); also sets the seen countdown.
bool CharInRangeOrSeen(CCharMgr* c, GameScene* scene, bool forced);
