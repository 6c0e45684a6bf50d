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

// The work codes of CCharMgr::GetChrWork and SetChrWork (0-291): the character fields scripts
// reach by number. A code the switch does not know reads and writes nothing.
enum ChrWorkCode : int32_t {
  kChrWorkAttackAttr = 0,        // party: the member's attack attribute id
  kChrWorkBattleMode = 1,        // player: the battle-mode byte; monster: in a battle state
  kChrWorkAction = 2,            // the behaviour-mode byte
  kChrWorkField3 = 3,
  kChrWorkFloating = 4,          // kCharFlagFloating of m_flags
  kChrWorkLevel = 5,
  kChrWorkHp = 6,
  kChrWorkMaxHp = 7,
  kChrWorkZero8 = 8,             // reads 0
  kChrWorkPartyField9 = 9,
  kChrWorkBonusMaxHp = 10,
  kChrWorkBonusAttack = 11,
  kChrWorkBonusDefence = 12,
  kChrWorkZero13 = 13,           // reads 0
  kChrWorkZero14 = 14,           // reads 0
  kChrWorkEquipWeapon = 15,      // party: the equipped item ids, 15-19
  kChrWorkEquipArmour = 16,
  kChrWorkEquipShield = 17,
  kChrWorkEquipAccessory1 = 18,
  kChrWorkEquipAccessory2 = 19,
  kChrWorkShortcut0 = 20,        // party: the skill ids of the four shortcuts, 20-23
  kChrWorkShortcut1 = 21,
  kChrWorkShortcut2 = 22,
  kChrWorkShortcut3 = 23,
  kChrWorkImmunity = 24,         // the damage-immunity time; a write only raises it
  kChrWorkSceneWord = 25,        // one signed byte shared by the scene's characters
  kChrWorkWaveField0 = 26,       // four words of the wave-defence mode, 26-29
  kChrWorkWaveField1 = 27,
  kChrWorkWaveField2 = 28,
  kChrWorkWaveField3 = 29,
  // The six register ranges: the first code of each (see kRanges in chara/char_work.cpp).
  kChrWorkFloatRegs = 30,        // registers 0-15, float
  kChrWorkIntRegs = 46,          // registers 16-31, int
  kChrWorkFloatRegs2 = 233,      // registers 32-41, float
  kChrWorkIntRegs2 = 243,        // registers 42-56, int
  kChrWorkFloatRegs3 = 265,      // registers 57-66, float
  kChrWorkIntRegs3 = 275,        // registers 67-76, int
  kChrWorkAnchorX = 66,
  kChrWorkAnchorY = 67,
  kChrWorkAnchorZ = 68,
  kChrWorkRising = 69,
  kChrWorkFalling = 70,
  kChrWorkClassWord = 71,        // 1 when the status block's class word is 2 or more
  kChrWorkPlayerWork72 = 72,
  kChrWorkPlayerWork73 = 73,
  kChrWorkOnGround = 74,
  kChrWorkVSpeed = 75,
  kChrWorkFlags = 76,            // m_flags as an int
  kChrWorkAttrBits = 77,         // monster: attack attribute bits
  kChrWorkLeaderDistance = 78,
  kChrWorkTargetDistance = 79,
  kChrWorkLookAtDistance = 80,
  kChrWorkAttrOverride = 81,     // party: the attack-attribute override
  kChrWorkAiWord = 82,
  kChrWorkDefaultMoveMode = 83,
  kChrWorkKillerType = 84,
  kChrWorkHasLink = 85,
  kChrWorkGroundKind = 86,
  kChrWorkCondLevel0 = 87,       // the levels of conditions 0-4, 87-91
  kChrWorkCondLevel1 = 88,
  kChrWorkCondLevel2 = 89,
  kChrWorkCondLevel3 = 90,
  kChrWorkCondLevel4 = 91,
  kChrWorkLeaderWord = 94,       // the leader: a word of the scene
  kChrWorkField95 = 95,
  kChrWorkField96 = 96,
  kChrWorkHoverFactorA = 97,     // the hover parameters out of battle, 97-99, and in battle, 100-102
  kChrWorkHoverHeightMode = 98,
  kChrWorkHoverFactorB = 99,
  kChrWorkBattleHoverFactorA = 100,
  kChrWorkBattleHoverHeightMode = 101,
  kChrWorkBattleHoverFactorB = 102,
  kChrWorkLeaderHeight = 103,    // heights relative to the character's own
  kChrWorkTargetHeight = 104,
  kChrWorkLookAtHeight = 105,
  kChrWorkRefHeight = 106,
  kChrWorkJumpSpeed = 107,
  kChrWorkAttackWord = 108,
  kChrWorkAnimWait = 109,
  kChrWorkFlinching = 110,
  kChrWorkAttackParam1 = 111,
  kChrWorkAttackParam2 = 112,
  // The fire-bullet parameters, 113-141, 161-170, 173, 174, 182-184 and 193.
  kChrWorkBulletEffectId = 113,
  kChrWorkBulletOffsetX = 114,
  kChrWorkBulletOffsetY = 115,
  kChrWorkBulletOffsetZ = 116,
  kChrWorkBulletYaw = 117,       // degrees
  kChrWorkBulletPitch = 118,     // degrees
  kChrWorkBulletSpeed = 119,
  kChrWorkBulletAccel = 120,
  kChrWorkBulletGravity = 121,
  kChrWorkBulletFlags = 122,
  kChrWorkBulletLifeTime = 123,
  kChrWorkBulletAfterTime = 124,
  kChrWorkBulletDamageA = 125,
  kChrWorkBulletDamageB = 126,
  kChrWorkBulletDamageC = 127,
  kChrWorkBulletDamageD = 128,
  kChrWorkBulletDamageE = 129,
  kChrWorkBulletSpin = 130,
  kChrWorkBulletSpinChange = 131,
  kChrWorkBulletChaseTurn = 132,
  kChrWorkBulletChasePitchTurn = 133,
  kChrWorkBulletChaseInterval = 134,
  kChrWorkBulletChaseStart = 135,
  kChrWorkBulletChaseEnd = 136,
  kChrWorkBulletDropA = 137,
  kChrWorkBulletDropB = 138,
  kChrWorkBulletDropC = 139,
  kChrWorkBulletDropD = 140,
  kChrWorkBulletDropE = 141,
  kChrWorkHeightAboveGround = 142,
  kChrWorkNoticeRange = 143,     // the perception parameters, 143-148
  kChrWorkPerception3 = 144,
  kChrWorkNoticeAngle = 145,     // degrees
  kChrWorkPerception4 = 146,
  kChrWorkPerceptionMode = 147,
  kChrWorkTerritoryRadius = 148,
  kChrWorkFlag149 = 149,
  kChrWorkFlag149Or150 = 150,
  kChrWorkAboveStoredHeight = 151,
  kChrWorkScriptFlagA = 152,
  kChrWorkFlinchAttacker = 153,
  kChrWorkScriptFlagB = 154,
  kChrWorkAttackParam3 = 155,
  kChrWorkCameraFade1 = 156,
  kChrWorkCameraFade2 = 157,
  kChrWorkRadius158 = 158,
  kChrWorkFishingPose = 159,
  kChrWorkBulletRampTurnFrom = 161,
  kChrWorkBulletRampTurnTo = 162,
  kChrWorkBulletRampPitchFrom = 163,
  kChrWorkBulletRampPitchTo = 164,
  kChrWorkBulletRampStart = 165,
  kChrWorkBulletRampEnd = 166,
  kChrWorkBulletReflectFactor = 167,
  kChrWorkBulletReflectStep = 168,
  kChrWorkBulletReflectStopSpeed = 169,
  kChrWorkBulletReflectFlag = 170,
  kChrWorkTargetDistanceXY = 171,
  kChrWorkMinimapHide = 172,
  kChrWorkBulletScaleA = 173,
  kChrWorkBulletScaleB = 174,
  kChrWorkPartyField175 = 175,
  kChrWorkFallingByte = 176,
  kChrWorkMoveAngle = 177,
  kChrWorkLeaderBearing = 178,   // degrees relative to the facing, 178-181
  kChrWorkTargetBearing = 179,
  kChrWorkCameraEyeBearing = 180,
  kChrWorkCameraHeading = 181,
  kChrWorkBulletChaseOffsetX = 182,
  kChrWorkBulletChaseOffsetY = 183,
  kChrWorkBulletChaseOffsetZ = 184,
  kChrWorkFactor185 = 185,
  kChrWorkLastAttackerType = 186,
  kChrWorkPosX = 187,
  kChrWorkPosY = 188,
  kChrWorkPosZ = 189,
  kChrWorkFacing = 190,          // degrees
  kChrWorkField191 = 191,
  kChrWorkField192 = 192,
  kChrWorkBulletFixedValue = 193,
  kChrWorkAttackParam4 = 194,
  kChrWorkLevelExpSpan = 195,
  kChrWorkTypeId = 196,
  kChrWorkHidden = 197,
  kChrWorkDefaultAction = 198,
  kChrWorkExpScale = 199,        // reads 1; a write scales the experience value
  kChrWorkBoostTension = 200,
  kChrWorkScriptFlagC = 201,     // script flags C-F, 201-204
  kChrWorkScriptFlagD = 202,
  kChrWorkScriptFlagE = 203,
  kChrWorkScriptFlagF = 204,
  kChrWorkField205 = 205,
  kChrWorkField206 = 206,
  kChrWorkField207 = 207,
  kChrWorkTintClass = 208,
  kChrWorkTimer209Running = 209,
  kChrWorkTimer210 = 210,
  kChrWorkTimer211 = 211,
  kChrWorkMovementMode = 212,
  kChrWorkPlayerFlag213 = 213,
  kChrWorkNumberWord = 214,
  kChrWorkBaseAttack = 215,
  kChrWorkBaseDefence = 216,
  kChrWorkPushed = 217,          // the last push, 217-225 and 258
  kChrWorkPushSide = 218,
  kChrWorkPusherSpeed = 219,
  kChrWorkPusherPrevX = 220,
  kChrWorkPusherPrevY = 221,
  kChrWorkPusherPrevZ = 222,
  kChrWorkPushPlayerContact = 223,
  kChrWorkPushCloseVertical = 224,
  kChrWorkPusherObject = 225,
  kChrWorkByte226 = 226,
  kChrWorkByte227 = 227,
  kChrWorkByte228 = 228,
  kChrWorkRadius231 = 231,
  kChrWorkAngle232 = 232,
  kChrWorkPushSlowDown = 258,
  kChrWorkByte259 = 259,
  kChrWorkByte260 = 260,
  kChrWorkTimer261 = 261,
  kChrWorkScriptFlagG = 262,
  kChrWorkIgnorePlayerPush = 263,  // write only
  kChrWorkScriptFlagH = 264,
  kChrWorkScale = 285,
  kChrWorkPlayerTimer286 = 286,  // write only: clears the player timer
  kChrWorkNumberMiddle = 287,    // parts of the number word
  kChrWorkNumberHigh = 288,
  kChrWorkNumberLow = 289,
  kChrWorkScriptFlagI = 290,
  kChrWorkHookShotTarget = 291,
};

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
  // The hook-shot target's flags, whether the character's target is active, and its position.
  uint32_t (*hookShotTargetFlags)(int32_t id) = nullptr;  // 0
  bool (*hookShotTargetActive)(CCharMgr* c) = nullptr;    // false
  bool (*hookShotTargetPos)(CCharMgr* c, Vec4* out) = nullptr;
  // A node of the current map's model (null: none).
  CNode* (*mapNode)(GameScene* scene, const char* name) = nullptr;
  // Party codes of the member record: read (false: the neutral value) and write.
  bool (*partyWorkGet)(CCharMgr* c, int32_t code, ScriptValue* out) = nullptr;
  void (*partyWorkSet)(CCharMgr* c, int32_t code, const ScriptValue* value) = nullptr;
  // The character in the scene's current party slot (null: none).
  CCharMgr* (*currentSlotMember)(GameScene* scene) = nullptr;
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
