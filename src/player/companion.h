// The party members the user does not steer: where each one heads (a formation point behind
// the leader or the character it follows), the trail it walks, its AI decisions (targets,
// items, objects, skills), its per-tick movement step and the fade-out warp that brings a
// member left behind back to the leader.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
class CPlayer;
struct GameScene;
struct RouteEntry;
struct RouteSearch;

// What the companion code asks of areas not written yet; each may be null (the answer in the
// comment).
struct CompanionServices {
  // The fight timer of the scene, above 0 during a fight; 0.
  float (*battleTimer)(GameScene* scene) = nullptr;
  // The scene's freeze byte (members choose no targets while set); 0.
  uint8_t (*sceneFrozen)(GameScene* scene) = nullptr;
  // The hit-stop timer of the scene; 0.
  float (*hitStopTimer)(GameScene* scene) = nullptr;
  // The scene's player size factor (members keep their spacing by it); 1.
  float (*playerSizeFactor)(GameScene* scene) = nullptr;
  // The placed items members may go for: the count and item i; none.
  int32_t (*itemCount)(GameScene* scene) = nullptr;
  CCharMgr* (*itemAt)(GameScene* scene, int32_t index) = nullptr;
  // While the fishing scene runs, the spot a member outside the fishing party stands at; false.
  bool (*fishingCompanionSpot)(CPlayer* member, Vec4* out) = nullptr;
  // Starts an attack action: kind 1 with value 100, kind 3 with a request value; non-zero when
  // one started; 0.
  int32_t (*startAction)(CPlayer* member, int32_t kind, int32_t value) = nullptr;
  // The member's mode change (1 when an engagement ends) and attack preparation; nothing.
  void (*changeMode)(CPlayer* member, int32_t mode) = nullptr;
  void (*prepareAttack)(CPlayer* member) = nullptr;
  // Placement checks at a point, non-zero blocks: other characters' bodies (the contact test),
  // the character placement check and the group objects; 0.
  int32_t (*bodyAt)(CCharMgr* member, const Vec4* point) = nullptr;
  int32_t (*canStandAt)(CCharMgr* member, const Vec4* point) = nullptr;
  int32_t (*groupObjectsAt)(CCharMgr* member, const Vec4* point) = nullptr;
  // True when the member stands over a fall-out area; false.
  bool (*fallOut)(CCharMgr* member) = nullptr;
  // True inside an event box of kind 8 (no jumps there); false.
  bool (*inNoJumpBox)(CCharMgr* member) = nullptr;
  // The target searches the members use; the install points them at the character area's.
  CCharMgr* (*pickTarget)(CCharMgr* member, float range, uint32_t kindMask) = nullptr;
  bool (*lockable)(CCharMgr* target) = nullptr;
  // The route searches the trail is rebuilt from; the install points them at the character
  // area's background searches.
  void (*routeSearch)(RouteSearch* route, CCharMgr* owner, const Vec4* from, const Vec4* to, bool restart) = nullptr;
  RouteEntry* (*routeFind)(RouteSearch* route, const Vec4* from, uint32_t mask) = nullptr;
};

// Another character's position as its own step or a warp may be writing it (each component
// read whole; SetPos stores them the same way).
Vec4 CompanionLoadPosition(CCharMgr* c);

// The route mask of a party member's map tests: floors, walls unless it goes through them,
// and the water and area bits the field modes add.
uint32_t CompanionRouteMask(CCharMgr* member);

// The first active body shape of a character (a live character only): its centre and the
// radius members keep to. False without one. Takes the collision read lock.
bool CompanionBodyVolume(CCharMgr* target, Vec4* centre, float* radius);

// The decision steps the behaviour step calls through its step table.
void CompanionChooseAttackTarget(CPlayer* member, int32_t force);
void CompanionSeekItem(CPlayer* member);

// Installs the companion steps into the player step table.
void CompanionInstall();
