// The leader's safe positions and the fall recovery that puts it back on firm ground, and small
// field queries: a clear line between two points, whether a point is within the leader's reach,
// and whether the boost can start.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct GameScene;
class CArrangeBase;

// The controlled character as these queries read it.
struct LeaderView {
  Vec4 position;
  bool blocked;      // a flag test, state bits, motion attribute or state byte forbids recording
  bool onGround;
  bool busy;         // one of the two state bytes that hold the fall recovery
  int32_t boostState;
  CArrangeBase* object;
};

// A ground probe's hit.
struct GroundHit {
  Vec4 point;
  Vec4 normal;
  const char* nodeName;  // the hit mesh's node name, "" when unknown
};

struct FieldQueryHooks {
  // False without a controlled character.
  bool (*leader)(GameScene* scene, LeaderView* out) = nullptr;
  // The leader's own fall test against the safe position.
  bool (*fellFrom)(GameScene* scene, const Vec4& safe) = nullptr;
  void (*fallVoice)(GameScene* scene) = nullptr;
  // Lowers the leader's shadow height a quarter of the way to its position; true while above.
  bool (*settleShadow)(GameScene* scene) = nullptr;
  // Puts the leader at the recovery point: actions stopped, ground points set, the getting-up
  // motion, the camera and a 7-frame cross-fade.
  void (*putLeader)(GameScene* scene, const Vec4& at) = nullptr;
  // Every other party member that is not separated regroups.
  void (*regroup)(GameScene* scene) = nullptr;
  // Whether the fade must fall back (menus, events, pause).
  bool (*fadeHeld)(GameScene* scene) = nullptr;
};

FieldQueryHooks& GetFieldQueryHooks();

void RecordSafePosition(GameScene* scene);
void FallRecovery(GameScene* scene);
void FallFadeStep(GameScene* scene);
// The recovery point around a safe position: rings of samples, then the nearest return point,
// then the position itself.
Vec4 FindRecoveryPoint(GameScene* scene, const Vec4& safe);
bool IsLineClear(GameScene* scene, CArrangeBase* character, const Vec4& from, const Vec4& to, float height);
bool LeaderInReach(GameScene* scene, const Vec4& position);
bool BoostReady(GameScene* scene);
// The ground kind of the floor-attribute surface through a point, from 1 above to 1 below: the
// number after the surface's "FA_" tag; -1 with no such surface or no number (the map's
// default kind then holds).
int32_t GroundKindAt(GameScene* scene, const float* position);
