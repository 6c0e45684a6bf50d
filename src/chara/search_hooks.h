// What the map queries, target searches and lock-on ask of areas built later (the camera and
// character class answers). Each hook left null gives the answer written beside it.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
struct GameScene;

// The camera as the lock-on reads it.
struct LockOnCamera {
  Vec4 eye;
  Vec4 lookAt;
  float viewAngle;
  Matrix44 projection;
};

struct CharSearchHooks {
  bool (*leaderBlocksPlayerTargets)(CCharMgr* leader);  // the leader's talent finish; false
  bool (*isBattleParticipant)(CCharMgr* c);            // true
  bool (*isTargetableByParty)(CCharMgr* c);            // true
  bool (*isBreakableTarget)(CCharMgr* c);              // false
  bool (*isHittableObject)(CCharMgr* c);               // false
  uint32_t (*attackAttr)(CCharMgr* c);                 // 0
  uint32_t (*actionFlags)(CCharMgr* c);                // 0
  // The event-area block test; 0.
  int32_t (*areaBlockTest)(CCharMgr* c, const Vec4* point);
  bool (*cameraView)(GameScene* scene, LockOnCamera* out);  // false: a zero camera
  // CameraViewMatrixAt; the identity.
  void (*cameraViewMatrixAt)(GameScene* scene, Matrix44* out, const Vec4* point, float factor);
  // Targets: what the leader's searches answer while the scene has a lock-on target (the
  // player's FindWeakestBossPart); the lock-on target itself.
  CCharMgr* (*lockOnPart)(GameScene* scene);
};
