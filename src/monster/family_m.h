// Family M: the boss base CBossSAI_M (difficulty level, weighted action picker with a forced
// action and a queue, the action cooldowns, the boss death step) and the field-monster base
// CMonsSAI_M, the head look-at of both forms, the attack-effect spawners, the camera preset
// record, and the small routines every family M boss shares (move reset, probes, camera,
// hurt voice, node clips, reserve scans, parking, summons).
#pragma once
#include <cstdint>

#include "libmisc/maths.h"
#include "monster/boss_y.h"
#include "monster/field_monsters.h"
#include "monster/look_at_joint.h"
#include "monster/monster.h"

class CArrangeBase;
class CNode;
struct GameContext;
struct GameScene;

// ---- Difficulty ----
// The four copies of a difficulty level (-1..2).
struct MBossLevel {
  int32_t level = 0;
  int32_t nonNeg = 0;   // -1 becomes 0
  int32_t clamped = 0;  // 0..2
  int32_t isSigned = 0; // -1..2
};
// The level from game flag 504: bit 4 gives -1, else 2 gives 2, else 1 gives 1; 0 without a scene.
int32_t MBossDifficulty();
MBossLevel MBossLevelCopies(int32_t level);

// ---- The boss base ----
inline constexpr int32_t kMActionQueueSize = 16;

class CBossSAI_M : public CBossSAI {
 public:
  CBossSAI_M();
  ~CBossSAI_M() override = default;

  // The boss behaviour step every boss base shares (ZBossBehave).
  int32_t Behave() override;
  int32_t Die() override;
  // The base set-up every boss's own set-up calls first.
  void SetupAfterLoad() override;

  // The death step with its result (Die runs it).
  int32_t DieStepBossM();
  // Level into BossLevel and its three copies.
  void ComputeLevel();

  int32_t m_bossLevel = 0;         // BossLevel
  int32_t m_bossLevelNonNeg = 0;   // BossLevelNonNeg
  int32_t m_bossLevelClamped = 0;  // BossLevelClamped
  int32_t m_bossLevelSigned = 0;   // BossLevelSigned
  int32_t m_forcedAction = -1;     // ForcedAction
  int32_t m_actionQueue[kMActionQueueSize] = {};
  int32_t m_actionQueueCount = 0;
  uint8_t m_isAreaBoss = 0;        // registers as the battle's boss at its first step
};

// ---- The field-monster base ----
class CMonsSAI_M : public CMonsSAI {
 public:
  ~CMonsSAI_M() override = default;
  // The first call starts the AI (reset, then set-up) and answers 0; later calls think and run
  // the field-monster step.
  int32_t Behave() override;
  // Caches the game context and its scene.
  void SetupAfterLoad() override;
  int32_t AITick() override { return 1; }

  GameContext* m_gameContext = nullptr;  // GameContextPtr
  GameScene* m_gameScene = nullptr;      // GameScenePtr
};

// ---- Action tables of the bosses ----
inline constexpr int32_t kMDesireCap = 99999;
inline constexpr int32_t kMMaxActions = 20;

// A boss's action arrays; the two constant tables are the boss's own.
struct MActionTable {
  int32_t count = 0;
  int32_t desire[kMMaxActions] = {};    // never above kMDesireCap
  int32_t gain[kMMaxActions] = {};      // filled per situation by the boss's choice
  uint8_t enabled[kMMaxActions] = {};   // filled per situation by the boss's choice
  float cooldown[kMMaxActions] = {};    // frames
  int32_t sums[kMMaxActions] = {};      // scratch of cumulative desires
  const int32_t* waitTable = nullptr;
  const int32_t* cooldownTable = nullptr;
  // Gains and flags to 0 (before the boss fills them for this choice).
  void ClearChoice();
};

// Raises every desire by its gain (capped), draws among the enabled, ready actions by desire,
// then the forced action or the queue takes precedence; quarters the chosen desire and sets
// ThinkWait and the chosen cooldown shifted by the level. Answers the chosen index.
int32_t PickWeightedAction(CBossSAI_M* boss, int32_t* outIndex, int32_t* cumulative, int32_t* desire,
                           const int32_t* gain, const uint8_t* enabled, float* cooldowns, const int32_t* waitTable,
                           const int32_t* cooldownTable, int32_t count);
int32_t PickWeightedAction(CBossSAI_M* boss, MActionTable* table, int32_t* outIndex = nullptr);
// Lowers every positive cooldown but currentAction's by the boss's frame step (no clamp).
void TickActionTimers(CMonster* boss, int32_t currentAction, float* cooldowns, int32_t count);

// Movement words back to rest before a chosen action starts: speed to the base speed (unless
// keepSpeed), speed factor 1, MoveCommand, MoveTime and the further word 0, MoveMode as given.
void ResetMoveRequest(CMonster* boss, int32_t moveMode, bool keepSpeed = false);
// The movement words of the monster core, by their names.
inline int32_t& MoveCommandOf(CMonster* m) { return m->m_action; }
inline float& MoveTimeOf(CMonster* m) { return m->m_aiTimer; }
inline int32_t& MoveModeOf(CMonster* m) { return m->m_defaultAction; }

// ---- Head look-at ----
// Boss form (flipFacing turns the facing by pi); rates 0.1 / 0.05 per frame step.
bool UpdateHeadLookAt(CMonster* monster, LookAtJoint* root, const Vec4* target, float yawOffset, float pitchOffset,
                      bool track, bool hold, float* lastYaw, bool pitchOnly, float blend, bool flipFacing);
// Field form; rates 0.5 / 0.25 per frame step.
bool UpdateHeadLookAt(CMonster* monster, LookAtJoint* root, const Vec4* target, float yawOffset, float pitchOffset,
                      bool track, bool hold, float* lastYaw, bool pitchOnly, float blend);
// Joints in their construction state, linked toward the head (next = the following joint).
void InitMLookAtChain(LookAtJoint* joints, int32_t count);
// Looks the joint nodes up ('@': prefix), sets limits (radians) and attaches the found nodes;
// links joint i-1 to joint i whether or not found. No model: nothing.
struct MJointSetup {
  const char* node;
  float pitchMin, pitchMax, yawMin, yawMax;  // degrees
};
void SetupMLookAtChain(CCharMgr* c, LookAtJoint* joints, const MJointSetup* setup, int32_t count);
// The end node of a toward-head chain (the last linked joint's node, else the root's).
CNode* MLookAtEndNode(LookAtJoint* root);

// The boss post step with the look modes (the CHRWORK word lookModeCode: 0 track, 1 hold,
// 2 release, 3 pitch toward the target only). The target point is the party target's body
// point in mode 0, else one unit ahead of the chain's end node. correction is the class's eye or
// jaw angle j (0 for none), passed as pitch offset -j; mode 3 instead aims from the reference
// node (null: the body point raised by 3) at the target's, else the leader's position, else along
// fallback (null: none): pitch offset -(atan2(dz, -horizontal) - pi - j), at the end node's
// height. True when the chain handled the step (else the caller runs the base post step).
bool BossLookAtPostStep(CMonster* boss, LookAtJoint* root, int32_t lookModeCode, CNode* referenceNode,
                        float correction, const Vec4* fallback, float* lastYaw, float blend, bool flipFacing);

// ---- Attack effects ----
uint64_t SpawnOwnAttackEffect(CMonster* boss, int32_t effectIndex, uint32_t hitFlags, int32_t attackAttribute,
                              float power, CNode* node1, CNode* node2);
// The same attached to two matrices the boss keeps (null: none).
uint64_t SpawnOwnAttackEffectOnMatrices(CMonster* boss, int32_t effectIndex, uint32_t hitFlags,
                                        int32_t attackAttribute, float power, const Matrix44* matrix1,
                                        const Matrix44* matrix2);
uint64_t SpawnNodeAttackEffect(CCharMgr* caller, CCharMgr* owner, int32_t effectIndex, int32_t attackAttribute,
                               float power, const char* nodeName, float scale);
uint64_t SpawnNodeAttackEffectAt(CCharMgr* caller, CCharMgr* owner, int32_t effectIndex, uint32_t hitFlags,
                                 int32_t attackAttribute, float power, const char* nodeName, float x, float y,
                                 float z, float angle, CCharMgr* follow);

// ---- Camera preset ----
struct MapRefRecord {
  // The map record's camera values, in its order.
  float distance = 0.0f;
  float pitch = 0.0f;
  float fov = 0.0f;
  float height = 0.0f;
  GameContext* context = nullptr;
  const void* mapBlock = nullptr;  // the scene's current map record
};
void RefreshMapRef(MapRefRecord* record);
// Keeps the four values and starts a timed camera move to them (none without a scene).
void MStartCameraPreset(MapRefRecord* preset, float duration, int32_t ease, float distance, float fovDegrees,
                        float pitchDegrees, float height);

// ---- Shared small routines ----
// True when a sphere swept from a to b (attribute mask 11, the monster excluded) hits nothing.
bool MCapsuleProbeFree(CCharMgr* self, const Vec4* a, const Vec4* b, float radius);
// A hurt voice: plays one of `count` voices (never the same twice in a row) when `timer`
// (half-seconds) has reached `minGap`; resets the timer. True when one played.
bool MHurtVoice(CCharMgr* self, const int32_t* voiceIds, int32_t count, float* timer, float minGap, int32_t* last);
// Node clips: plays clip X on a node (a new sequence from the node's current time), or X then
// Y; the name of the clip the node plays now (null when none). A null node does nothing.
void MPlayNodeClip(CNode* node, const char* clip, const char* then = nullptr);
const char* MNodeClipNow(const CNode* node);
bool MNodeClipIs(const CNode* node, const char* clip);
// A node of the character's model by name ('@': prefix search); null without a model.
CNode* MFindNode(CCharMgr* c, const char* name);
// The first object of the "CArgBsMgr" list from index `from` on that matches: kind bits
// (0: any), type id (-1: any), group (-1: any) and name prefix (null: any). -1 when none; its
// index otherwise (the object in *out).
int32_t MFindArrange(int32_t from, int32_t kindBits, int32_t typeId, int32_t group, const char* namePrefix,
                     CArrangeBase** out);
// Hides the character and parks it out of play at (-100000, 0, 0) with its AI destination, home
// and placement points.
void MParkOutOfPlay(CCharMgr* c);
// Kills a live summon that is in play: HP capped at its maximum, a hit of that maximum (at most
// 9999 on a party character) from its own position, then HP 0.
void MKillSummon(CCharMgr* summon);
// A dead summon lying in "ANI_DEAD2" at HP 0 is parked out of play; true then (its slot may be
// cleared and the reserve object revived again later).
bool MParkDeadSummon(CCharMgr* summon);
// Revives a reserve monster at a position with the boss's facing; the character that now stands
// for it, or null.
CCharMgr* MReviveFromReserve(CCharMgr* reserve, const Vec4* position, float yaw, bool bossBattle);
// Integer CHRWORK reads (floats rounded half away from zero) and writes.
int32_t MGetWorkInt(CCharMgr* c, int32_t code);
float MGetWorkFloat(CCharMgr* c, int32_t code);
void MSetWorkInt(CCharMgr* c, int32_t code, int32_t value);
void MSetWorkFloat(CCharMgr* c, int32_t code, float value);
// The motion id of a name in the character's set (-1 when the set lacks it), and the first
// slot's current motion.
int32_t MMotionId(CCharMgr* c, const char* name);
int32_t MFirstSlotMotion(const CCharMgr* c);
bool MFirstSlotIs(CCharMgr* c, const char* name);
// Starts a motion by name on both main slots from its start; false when the set lacks it.
bool MPlayMotion(CCharMgr* c, const char* name);
// Reads another character's position or body point under its spin lock.
Vec4 MLockedPosition(CCharMgr* other);
Vec4 MLockedBodyPoint(CCharMgr* other);

inline constexpr int32_t kMLookModeWork = 61;  // CHRWORK[61]
inline constexpr float kMParkX = -100000.0f;

// Registers the family's boss classes (none yet of their own) with a class registry.
void InstallFamilyMBases(MonsterClassRegistrar registrar);
