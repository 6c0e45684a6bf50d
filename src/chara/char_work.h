// The character fields scripts reach by number (work variables), the body-contact records, the
// motion-command movement state and the fire-bullet parameters; and what these steps ask of
// areas not built into chara (bullets, camera, doors, map tests, party records), each a hook
// that may be null and then gives the answer written beside it.
#pragma once
#include <cstdint>

#include "chara/cross_field.h"
#include "libmisc/maths.h"
#include "libmisc/scriptvalue.h"

class CCharMgr;
class CNode;
struct GameScene;

constexpr int32_t kWorkRegisterCount = 77;

struct FireBulletParams {
  Vec4 offset;
  CCharMgr* owner;     // null: the character itself
  CNode* launchNode;   // null: the character's position
  int32_t effectId;    // -1 after a reset
  float yaw, pitch;    // radians
  float speed, accel, gravity;
  float lifeTime, afterTime;
  float damageA, damageB;
  int32_t damageC, damageD, damageE;
  float spin, spinChange;  // degrees
  float chaseTurn, chasePitchTurn, chaseInterval, chaseStart, chaseEnd;
  float rampTurnFrom, rampTurnTo, rampPitchFrom, rampPitchTo;  // -1: no ramp
  float rampStart, rampEnd;
  CNode* chaseNode;
  Vec4 chaseOffset;
  uint8_t chaseRotated, chaseSet;
  float reflectFactor, reflectStep, reflectStopSpeed;
  uint8_t reflectFlag;
  int32_t dropA, dropB, dropC, dropD;
  float dropE;
  float scaleA, scaleB;
  float fixedValue;  // -1
  int32_t flags;
};

// What a FireBullet command hands the bullet service.
struct BulletRequest {
  Vec4 position, direction;
  Vec4 chasePoint;
  int32_t chasePointSet;
  CCharMgr* owner;
  CCharMgr* target;       // the owner's target, without flag 0x80
  Vec4 targetPoint;       // with flag 0x80: the owner's "HSTARGET" node
  int32_t targetPointSet;
  FireBulletParams params;  // fixed value -1
  int32_t targetKindMask;   // 14 for owners of kind 1 or 2, else 3
  float effectValues[8];
};

// Who pushed whom, written by both characters of a contact.
struct PushRecord {
  CrossValue<uint8_t> pushed;
  CrossValue<uint8_t> ignorePlayer;
  CrossValue<int32_t> side;  // 0 or 3
  CrossFloat pusherSpeed, ownSpeed, slowDown;
  CrossFloat pusherPrev[4];
  CrossValue<uint8_t> playerContact;
  CrossValue<uint8_t> closeVertical;
  CrossValue<int32_t> pusherObject;
};

// An AI party member that keeps pressing a monster steps back.
struct AllyBackStep {
  float stuck;
  int32_t stuckFlag;
  float timer;
  int32_t side;
  float hold;
  float direction;
};

struct HoverParams {
  int32_t heightMode;
  float factorA, factorB;
};

struct CharWork {
  uint32_t reg[kWorkRegisterCount] = {};  // float or int bits, as the code range says
  int32_t field3 = 0;
  int32_t field26[4] = {};
  Vec4 anchor{-99999.0f, 0.0f, 0.0f, 0.0f};
  int8_t field95 = 0, field96 = 0;
  HoverParams hover[2] = {};  // out of battle, in battle
  float refHeight = 0.0f;
  float attackParam[4] = {};  // codes 111, 112, 155, 194
  float factor185 = 1.0f;
  uint8_t flag149 = 0, flag150 = 0;
  uint8_t scriptFlag[9] = {};  // A..I
  uint8_t fadeFlag[2] = {};
  float radius158Sq = 2.75f * 2.75f, radius231Sq = 0.0f, angle232 = 0.0f;
  uint8_t minimapHide = 0;
  float field191 = 0.0f, field192 = 0.0f;
  float field205[3] = {0.0f, 0.0f, 1.0f};
  float timer209 = 0.0f, timer210 = 0.0f, timer211 = 0.0f, timer261 = 0.0f;
  int32_t numberWord = 0;
  float baseStatus31 = 0.0f, baseStatus32 = 0.0f;
  float bonusStatus31 = 0.0f, bonusStatus32 = 0.0f;
  uint8_t workByte[5] = {};  // codes 226-228, 259, 260
  float height151 = 0.0f, secondHeight = 0.0f;
  int32_t flinchAttacker = -1;
  int32_t aiWordA = 0, aiWordB = 0, attackWord = 0;
  uint8_t animWait = 0;
  CCharMgr* link = nullptr;
  int32_t movementMode = 0, defaultMovementMode = 0;
  float moveAngle = 0.0f;
  int32_t tintClass = 0;
  float refValue = 0.0f;         // code 106's stored difference
  float perception[5] = {};      // notice range, parameter 3, notice angle (radians), parameter 4, territory
  int32_t perceptionMode = 0;
  float immunity = 0.0f;         // damage-immunity timer the work code raises
  // Distance cache: bit 0 leader, 1 target, 2 look-at point, 3 horizontal target distance.
  uint8_t cacheBits = 0;
  float cache[4] = {};
  // Player part.
  uint8_t battleMode = 0;
  uint8_t specialControl[2] = {};
  uint8_t controlState = 0;
  int32_t controlWord = 0;
  uint8_t playerFlag213 = 0;
  int32_t hookShotState = 0, hookShotTarget = 0;
  float playerTimer286 = 0.0f;
  float playerWork72 = 0.0f;
  int32_t playerWork73 = 0;
  int32_t memberNumber = -1;
  float rowennaAngle[2] = {};  // the two angles one playable class exposes (radians)
  uint8_t rowennaEnabled = 0;
  AllyBackStep backStep{};
  // Motion-command movement.
  float dashHeading = 0.0f, stepHeading = 0.0f;
  Vec4 dashVelocity{}, forceDashVelocity{};
  float jumpFloor = 0.0f;
  float moveContinue = 0.0f;
  uint8_t aiMoveMode = 0;
  float controlReversal = 0.0f;
  float weight = 0.0f;  // 500 or more: not moved by contacts
  FireBulletParams bullet{};
  // Written by other characters' contact steps.
  PushRecord push;
  CrossFloat contactTime;
  CrossValue<uint8_t> leaderContact;
};

// The camera's remembered stick direction and the world direction it gave.
struct CameraInputDir {
  float held[2];
  float world[2];
  uint8_t valid;
};

struct CharWorkHooks {
  // The bullet service (null: nothing fired).
  void (*fireBullet)(const BulletRequest* request) = nullptr;
  // The camera's yaw, look-at point and eye (null: the movement hooks' yaw, the origin).
  float (*cameraYaw)(GameScene* scene) = nullptr;
  bool (*cameraPoints)(GameScene* scene, Vec4* lookAt, Vec4* eye) = nullptr;
  CameraInputDir* (*cameraInput)(GameScene* scene) = nullptr;  // null: none
  bool (*lockOnMode)(GameScene* scene) = nullptr;              // false
  // Doors: whether the door opens, its animations, its key check, state word and motions.
  bool (*doorCanOpen)(CCharMgr* door) = nullptr;  // false
  void (*initDoorAnimations)(CCharMgr* door) = nullptr;
  void (*doorKeyCheck)(CCharMgr* door) = nullptr;
  int32_t (*doorState)(CCharMgr* door) = nullptr;           // 0
  int32_t (*doorOpeningMotion)(CCharMgr* door) = nullptr;   // -1
  // Map tests: a sphere (true when it hits) and a ray (true with the hit point).
  bool (*mapSphereTest)(CCharMgr* c, const Vec4* centre, float radius, uint32_t mask) = nullptr;
  bool (*mapRayTest)(CCharMgr* c, const Vec4* from, const Vec4* to, Vec4* hit) = nullptr;
  // The hook-shot target's flags, whether the character's target is active, and its position.
  uint32_t (*hookShotTargetFlags)(int32_t id) = nullptr;  // 0
  bool (*hookShotTargetActive)(CCharMgr* c) = nullptr;    // false
  bool (*hookShotTargetPos)(CCharMgr* c, Vec4* out) = nullptr;
  // An object named by text (null: none); a node of the current map's model (null: none).
  CCharMgr* (*parseObjectRef)(const char* text, CCharMgr* self) = nullptr;
  CNode* (*mapNode)(GameScene* scene, const char* name) = nullptr;
  // Party codes of the member record: read (false: the neutral value) and write.
  bool (*partyWorkGet)(CCharMgr* c, int32_t code, ScriptValue* out) = nullptr;
  void (*partyWorkSet)(CCharMgr* c, int32_t code, const ScriptValue* value) = nullptr;
  // The character in the scene's current party slot (null: none).
  CCharMgr* (*currentSlotMember)(GameScene* scene) = nullptr;
  // The ground kind under the character (null: 0).
  int32_t (*groundKind)(CCharMgr* c) = nullptr;
  // The scene's movement-speed scale (null: 1).
  float (*moveSpeedScale)(GameScene* scene) = nullptr;
};

// State of the work codes shared by all characters of a scene.
struct CharWorkShared {
  int8_t work25 = 0;
  int32_t work94 = 0;
  uint8_t boostFlag = 0;
};

// Integer, float and byte helpers of the work codes. A float that does not fit int32 saturates
// and a NaN reads as 0 (logged once per area).
int32_t WorkRound(float x);
int32_t WorkInt(const ScriptValue* v);
float WorkFloat(const ScriptValue* v);
ScriptValue WorkIntValue(int32_t i);
ScriptValue WorkFloatValue(float f);
