// The character class: players, monsters and most field objects derive from it. Its table of
// 171 operations (27 of CArrangeBase, 144 of its own) is the one list of names every area
// calls; the base bodies here are what a plain character does, and the player, monster and
// field-object classes override the ones they answer differently.
#pragma once
#include <atomic>
#include <cstdint>

#include "chara/anim_slot.h"
#include "chara/arrange_base.h"
#include "chara/char_bind_types.h"
#include "chara/char_flags.h"
#include "chara/char_script.h"
#include "chara/char_work.h"
#include "chara/color_envelope.h"
#include "chara/cross_field.h"
#include "chara/char_hit_state.h"
#include "chara/char_chant_hover.h"
#include "chara/char_route_trail.h"
#include "chara/map_query.h"
#include "chara/route_search.h"
#include "game/save_members.h"
#include "game/script_run_sets.h"
#include "libmisc/maths.h"
#include "libmisc/scriptvalue.h"

class CNode;
struct CharAtariShape;
struct RouteNode;
struct RoutePointNode;
struct AttackParams;

// One cell code of a character with its level; a level below 0 leaves the pair out.
struct CharCellCode {
  uint32_t code;
  int32_t level;
};

// A (code, value) pair of a character's attribute list.
struct CharAttrPair {
  int32_t code;
  float value;
};

// The maths mixin: no data of its own.
class CCalc {};

// Parameters and working state of the head and neck look-at.
struct HeadLook {
  float pitchLimit;        // -0.34907
  float yawLimitPos;       // 0.87266
  float yawLimitNeg;       // -0.87266
  float thirdLimit;        // 0.87266
  float turnRate[3];       // 0.2 each
  float factor[6];         // 1, 1, 1, 0.5, 1, 1
  CNode* nodes[3];
  int32_t word;
  // working state
  float pitch, yaw, blend;
  Vec4 lookPoint;
  CArrangeBase* lookTarget;
  int32_t lookTargetWord;  // the word before the target, cleared with it
};

// The eased value records the update steps with m_effectFactor.
struct EasedValue {
  float current, target, rate;
};

// A timed value: Update advances elapsed while duration >= 0.001 and active is set.
struct TimedValue {
  float duration, elapsed;
  int32_t active;
};

struct CharEventMarker {
  int32_t required[16];
  int32_t forbidden[16];
  int32_t requiredCount;
  int32_t forbiddenCount;
  int32_t kind;  // 1..4; 0 free
};

struct CharConditions {
  float condTime[15];
  float condBuild[15];
  float condFxTime[15];
  uint64_t condFx[15];
};


// A constraint link to a model node (the horizontal step's carrier links).
struct ConstrainLink {
  CNode* node;
  int32_t followPos, followRot, mode;
  Vec4 lastPos;
  float lastYaw;
};

class CCharMgr : public CArrangeBase, public CCalc {
 public:
  CCharMgr();
  ~CCharMgr() override;

  // ---- CArrangeBase's 27 ----
  int32_t Reset() override;
  bool IsExemptFromSlowdown() override;
  void ComputeCorners() override {}
  int32_t ReleaseModel() override;
  int32_t StepMatrix(int32_t arg) override;
  int32_t ReleaseData() override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t DrawModel(void* drawContext, int32_t passArg, int32_t pass) override;
  bool IsDrawable() override;
  void DrawShadow() override;
  void ClearFrameFlags() override;
  void GetBodyPoint(Vec4* out) override;
  void GetUpperBodyPoint(Vec4* out) override;
  void GetAimPoint(Vec4* out) override;
  // The same slot as GetTopPoint: the row's node (else the model root) plus its offset.
  void GetRowNodePoint(Vec4* out) override { GetTopPoint(out); }
  Vec4* GetPos() override { return &m_pos; }
  float GetYaw() override { return m_useAltYaw ? m_yawTarget : m_yaw; }
  // A walking command stopped early leaves the character at its standard move speed.
  void RestoreMoveSpeed() override { m_speedMul = m_speedMulDefault; }
  void SetPos(float x, float y, float z) override;
  void SetPosV(const Vec4* v) override { SetPos(v->x, v->y, v->z); }
  void GetLight(CharLight* out) override;
  bool IsMotionLocked() override { return m_anim[0].changeLocked != 0; }
  bool IsParked() override;

  // ---- What the game asks of a character (SceneObject's) ----
  int32_t TypeId() const override { return m_typeId; }
  uint32_t ChrFlags() const override { return m_flags; }
  float ModelAlpha() const override { return m_drawAlpha; }
  float ChrSpeed() const override { return m_moveSpeed; }  // the footsteps' speed query
  const float* Position() const override { return &m_pos.x; }
  float GetHP() const override;
  bool HpValues(float* hp, float* bonus, float* maxHp) const override;
  void SetStatusValueF(int32_t kind, float value) override { SetStatusFloat(kind, value); }
  float StatusValue(int32_t kind) override;
  LevelStatus* LevelRecord() override { return &m_status; }
  LevelStatus* LevelBonusRecord() override { return &m_statusBonus; }
  void AddHp(float amount, int32_t revive, int32_t b, int32_t c) override;
  void RecoverHPMax() override;
  // Nonzero from the first death step until the character is up again: the defeat test counts
  // a down member only while it runs.
  int32_t RevivalCountdown() const override { return m_reviveTimer; }
  bool StartMotion(const char* motion) override { return SetMainMotionByName(motion, 0, 1) != 0; }

  // ---- CCharMgr's 144, in table order (IsPlayerClass, StateWordNotTwo, IsTBox and
  // IsDoor among them answer SceneObject's questions) ----
  virtual int32_t IsMonsterClass() { return 0; }
  int32_t IsPlayerClass() override { return 0; }
  virtual int32_t IsTargetObject() { return 0; }  // a field object that takes hits and shows a gauge
  virtual int32_t IsSoldier() { return 0; }
  virtual int32_t OnModelReleased(int32_t arg) { (void)arg; return 0; }
  virtual int32_t ClassFrameStep() { return 1; }
  virtual int32_t Behave();
  virtual bool RouteMoveTo(const Vec4* goal, CCharMgr* target);
  virtual bool OnMoveResult(int32_t result) { (void)result; return false; }
  virtual void SetRouteGoal(CCharMgr* target);
  virtual bool IsScriptSuspended();
  virtual bool RunCharScripts(float step);
  virtual void StopScriptSlot(CharScriptSlot* slot);
  virtual void VerticalMove();
  virtual int32_t ClassQueryB() { return 0; }
  virtual uint32_t GetHitMaskByKind(int32_t kind) { (void)kind; return 0; }
  virtual bool StopMoveUnlessLocomotion();
  virtual bool IsTargetable();
  virtual void WakeUp();
  virtual void PreStep();
  virtual void BuildWorldMatrix(Matrix44* out, const Vec4* pos, float yaw);
  // A party character starts afresh at party position 0-2 (-1: outside the list).
  virtual void ResetPartyState(int32_t position) { (void)position; }
  virtual void ClearConditions();
  virtual float ComputeEyeOffset(float pitch, float yaw, float blend);
  virtual void UpdateEyeJitter();
  virtual void SteerJumpToTarget();
  virtual void RestoreJumpSpeed();
  virtual void HorizontalStep(int32_t allowBump, int32_t arg);
  virtual void GetConstrainDelta(Vec4* displacement, float* yawDelta);
  virtual void StepConstrainLink(ConstrainLink* link, Vec4* displacement, float* yawDelta);
  virtual void SetConstrainLink(int32_t link, CNode* node, int32_t followPos, int32_t followRot, int32_t mode);
  // One dead tick; non-zero once the body may be released (the base: its fade has ended).
  virtual int32_t Die();
  virtual void PostStep();
  virtual void ClassHookA() {}
  virtual void ClassHookB() {}
  virtual uint8_t* GetStatusBlock() { return reinterpret_cast<uint8_t*>(&m_status); }
  virtual void SetStatusValue(int32_t kind, const ScriptValue* value);
  virtual void SetStatusInt(int32_t kind, int32_t value);
  virtual void SetStatusFloat(int32_t kind, float value);
  virtual void SavePoseBackup();
  virtual void RestorePoseBackup();
  virtual int32_t ReleasePoseBackup();
  virtual void OnDrawPassBegin(int32_t pass);
  virtual void OnDrawPassSetup(int32_t pass);
  virtual void OnDrawPassEnd(int32_t pass);
  virtual int32_t GetDrawPassCount(int32_t pass) { return pass == 1 ? 3 : -1; }
  // motion-script operations (chara/motion_exec.cpp, chara/motion_slots.cpp)
  virtual int32_t AdvanceSlotMotion(float frameTime, float frameTime2, int32_t which);
  virtual void ApplySlotSpeed(int32_t slot) { (void)slot; }
  virtual int32_t RunMotionScript(AnimSlot* slots, int32_t slotCount, int32_t slotIndex, int32_t pairedSlot,
                                  int32_t frameRangeStart, int32_t frameRangeEnd, float frameTime, float frameTime2);
  virtual void StepMotionScripts(float step) { (void)step; }
  virtual bool HasSlotTag(int32_t slot, int32_t tag) { (void)slot, (void)tag; return false; }
  // The text-form twin of ReadMotionStatement (chara/motion_decode.cpp): the statement at the
  // slot's position in a motion text, as its opcode with its words in argBuffers (16 buffers
  // of bufferSize bytes; a word not given reads "$"). 0 for no command; *next is where
  // decoding goes on, left alone at the end of the text.
  virtual uint16_t DecodeMotionStatement(int32_t textMode, AnimSlot* slot, const uint8_t** next, char* argBuffers,
                                         int32_t bufferSize);
  virtual uint16_t ReadMotionStatement(int32_t textMode, AnimSlot* slot, const uint8_t** next, ScriptArg* args);
  virtual int32_t RequestSlotMotion(AnimSlot* slots, int32_t count, int32_t motion, int32_t index,
                                    int32_t checkPriority);
  virtual int32_t RequestSlotMotionByName(AnimSlot* slots, int32_t count, const char* name, int32_t index,
                                          int32_t checkPriority);
  virtual int32_t RequestMainMotion(int32_t motion, int32_t index, int32_t checkPriority);
  virtual int32_t RequestMainMotionByName(const char* name, int32_t index, int32_t checkPriority);
  virtual int32_t SetSlotMotion(AnimSlot* slots, int32_t count, int32_t motion, int32_t index, int32_t reset);
  virtual int32_t SetSlotMotionByName(AnimSlot* slots, int32_t count, const char* name, int32_t index,
                                      int32_t reset);
  virtual int32_t SetMainMotion(int32_t motion, int32_t index, int32_t reset);
  virtual int32_t SetMainMotionByName(const char* name, int32_t index, int32_t reset);
  virtual void AttachSlotModels() {}
  virtual void RefreshModel() {}
  // movement vectors
  virtual void SetMoveVec(float x, float y, float z) { m_moveInput = Vec4{x, y, z, 0.0f}; }
  virtual void SetPushVec(float x, float y, float z) { m_motionPush = Vec4{x, y, z, 0.0f}; }
  virtual void SetExtraVec(float x, float y, float z) { m_knockBack = Vec4{x, y, z, 0.0f}; }
  virtual void AddMoveVec(float x, float y, float z);
  virtual void AddPushVec(float x, float y, float z);
  virtual void AddExtraVec(float x, float y, float z);
  virtual void ClearMovement(int32_t arg);
  bool StateWordNotTwo() override { return m_defeatClass != 2; }
  virtual int32_t GetMotionPriority();
  virtual int32_t GetMotionValueB();
  virtual int32_t GetMotionValueA();
  virtual uint32_t GetMotionAttrA() {
    return m_anim[0].actFlags.load(std::memory_order_relaxed) | m_anim[1].actFlags.load(std::memory_order_relaxed);
  }
  virtual uint32_t GetMotionAttrB() {
    return m_anim[0].actFlags2.load(std::memory_order_relaxed) | m_anim[1].actFlags2.load(std::memory_order_relaxed);
  }
  virtual bool TestFlagsA() { return (m_flags & kCharFlagsPinned) != 0 || (m_flags3 & kCharFlag3Pinned) != 0; }
  virtual bool TestFlagsB() { return (m_flags & kCharFlagKnockImmune) != 0 || (m_flags3 & kCharFlag3KnockImmune) != 0; }
  virtual float GetMotionSpeed();
  virtual float GetMotionLimitA();
  virtual float GetMotionLimitB();
  virtual void SetMotionSpeedMul(float x);
  virtual float GetFadeAlpha();
  virtual void GetConditionIconPoint(Vec4* out);
  // Where the emotion markers sit: the emotion node, the condition icon's point when the model
  // has the dizzy node, the head raised by 0.2, else above (or, option D, before) the position.
  void GetEmotionPoint(Vec4* out);
  virtual const Matrix44* GetUpperBodyMatrix();
  // The perception parameters of the monster AI (work codes 143-148 change them).
  virtual float GetNoticeRange() { return m_tuning[0]; }
  virtual float GetNoticeAngle() { return m_tuning[1]; }  // degrees
  virtual float GetPerceptionParam3() { return m_tuning[2]; }
  virtual float GetPerceptionParam4() { return m_tuning[3]; }
  virtual float GetTerritoryRadius() { return m_tuning[4]; }
  virtual int32_t DodgeStep(int32_t kind, int32_t mode, const Vec4* move, int32_t steps, int32_t a, int32_t b,
                            void* out) {
    (void)kind, (void)mode, (void)move, (void)steps, (void)a, (void)b, (void)out;
    return 0;
  }
  virtual CCharMgr* GetTarget();
  virtual void ClassHookC() {}
  virtual int32_t ChooseHitReaction() { return 0; }
  virtual void ApplyKnockback() {}
  virtual int32_t GetOwnerFlags2(int32_t arg, CCharMgr* object, uint32_t* out, int32_t* out2);
  virtual void ClassHookD() {}
  virtual Vec4* GetPosAlias() { return GetPos(); }
  virtual void UpdateModelLight();
  virtual bool NeedsMapMarker() { return false; }
  virtual void RegisterMapMarker() {}
  virtual int32_t IsMonster() { return (m_kind & 4) != 0; }
  virtual void SubPartHook() {}
  // type tests: one class each answers 1
  virtual int32_t IsHagitoriObj() { return 0; }
  virtual int32_t IsSubPart() { return 0; }
  virtual int32_t IsWarpPoint() { return 0; }
  int32_t IsTBox() override { return 0; }
  int32_t IsDoor() override { return 0; }
  virtual int32_t IsSpareKindA() { return 0; }
  virtual int32_t IsPoisonNonLethal() { return 0; }
  virtual int32_t IsItcDecoy() { return 0; }
  virtual int32_t IsItcPentacle() { return 0; }
  virtual int32_t IsItcMusket() { return 0; }
  virtual int32_t IsItcGong() { return 0; }
  virtual int32_t IsSpareKindC() { return 0; }
  virtual int32_t IsFishSign() { return 0; }
  virtual int32_t IsTrap() { return 0; }
  virtual int32_t IsItcCarryBomb() { return 0; }
  virtual int32_t IsItcCrystal() { return 0; }
  virtual int32_t MonsterHookA() { return 0; }
  virtual int32_t MonsterHookB() { return 0; }
  virtual int32_t MonsterHookC() { return 0; }
  virtual int32_t MonsterHookD() { return 0; }
  virtual int32_t MonsterHookE() { return 0; }
  virtual int32_t MonsterHookF() { return 0; }
  virtual int32_t ClassQueryC() { return 0; }
  virtual int32_t ClassQueryD() { return 0; }
  virtual void ClassHookE() {}
  virtual const Matrix44* GetNodeMatrix(const char* name);
  virtual void OnObjectRemoved(CArrangeBase* object);
  virtual void OnUpdateHook() {}
  virtual int32_t CheckFallZone(const Vec4* heightRecord, int32_t tries, bool followSlides);
  virtual int32_t AddHP(float amount, int32_t arg);
  // An HP change with its attacker (null for none): what hits call, so that a class's own HP
  // rules see who struck. The base is AddHPFrom.
  virtual int32_t AddHPWith(float amount, int32_t flags, CCharMgr* attacker);
  virtual void SetYaw(float x);
  virtual float GetLastYaw() { return m_lastYaw; }
  virtual void UpdateBalanceFx() {}
  virtual int32_t GetClassCode() { return m_classCode; }
  virtual bool IsLockOnTarget();
  virtual void SetWeaponDrawn(int32_t drawn) { (void)drawn; }
  virtual bool ExceedsDepth(float depth);
  virtual float GetMotionMax();
  // Work variables by code (0-291): 1 when the code is known, else 0 and nothing is touched.
  virtual int32_t GetChrWork(ScriptValue* out, int32_t code);
  virtual int32_t SetChrWork(const ScriptValue* value, int32_t code);
  virtual int32_t GetModeBits() { return 0; }

  // ---- Operations other areas name that the table above does not; base bodies ----
  virtual float GetInvincibleTime() { return m_work.immunity; }
  virtual int32_t GetColorClass() { return 0; }
  virtual void ApplyColorClass(int32_t colourClass) { (void)colourClass; }
  virtual void SetupSubAtariPart(CCharMgr* part, const void* row) { (void)part, (void)row; }
  virtual bool PushOutOfWalls();
  // The locomotion step of the behaviour step (the free ChooseMoveMotion); classes may wrap it.
  virtual void ChooseMoveMotion();
  virtual int32_t ReuseCharModel();
  virtual int32_t CharacterList() { return 0; }
  // Reference points, pose and tint (chara/char_pose_ops.cpp).
  virtual void GetTopPoint(Vec4* out);
  virtual void ChangeBattleStance(int32_t mode, uint8_t keep, int32_t third);
  virtual void StepTintColour();
  virtual bool IsBossOrBossPart();
  // Family C boss B030: told of every HP change once it has been applied, damage included.
  virtual void OnHPAdded(float amount, int32_t revive, CCharMgr* source) { (void)amount, (void)revive, (void)source; }
  // A class that takes HP changes its own way (hit switches, traps): true when it has; it makes
  // the plain change through AddHPDirect.
  virtual bool OwnHPChange(float amount, int32_t revive, CCharMgr* attacker) {
    (void)amount, (void)revive, (void)attacker;
    return false;
  }

  // ---- Fields, in the record's order ----
  // The base and bonus HP words are those of the level records (m_status, m_statusBonus): the
  // names stay for the many readers. They come before the range the constructor zeroes.
  float& m_baseMaxHp = m_status.maxHp;  // 1.0
  float& m_baseHp = m_status.hp;        // 1.0
  float& m_bonusHp = m_statusBonus.hp;  // the LevelBonus HP
  HeadLook m_look;
  Matrix44 m_world;
  Vec4 m_pos;
  Matrix44 m_modelMatrix;
  Matrix44 m_rotMatrix;
  Vec4 m_prevPos;
  Vec4 m_frameMove;        // this step's movement: m_pos - m_prevPos after the move step
  // movement block
  Vec4 m_moveInput;
  Vec4 m_prevMoveInput;
  Vec4 m_velocity;
  Vec4 m_motionPush;
  CrossVec4 m_knockBack;  // also zeroed by other characters' contacts
  Vec4 m_pushVecs[6];      // further pushes and shifts of the horizontal step
  Vec4 m_impulse;          // added into the velocity by the impulse job under m_impulseLock
  Vec4 m_homePos;
  Vec4 m_placedPos;
  Vec4 m_groundPoint;
  Vec4 m_shadowPoint;
  Vec4 m_shadowOffset;
  Vec4 m_scaleXyzw;        // m_scaleX..m_scaleW of the placement, 1.0 each
  Vec4 m_scaleAfter;       // the four floats after them, 0
  float m_groundHeight;
  float m_airTime;
  float m_sizeFactor;      // body contact size, 1.0
  CharCellCode m_cellCodes[3];
  ConstrainLink m_constrain[2];
  // timers block
  EasedValue m_eased[4];
  TimedValue m_timed;
  float m_glowFrom, m_glowTo;
  float m_glowTime, m_glowElapsed;
  int32_t m_glowActive;
  // model
  CNode* m_model;
  CNode* m_boundsNode;
  void* m_attach[5];       // attached model data, kept across Reset
  int16_t m_attachCount;
  int32_t m_objSetIndex;
  int32_t m_objSetSub;     // -1
  CharEventMarker m_eventMarkers[16];
  int32_t m_mapCell;       // -1
  CCharMgr* m_owner;       // the character this one is a part of or is carried by
  CCharMgr* m_ownerWord;   // cleared with m_owner
  CCharMgr* m_target;
  CCharMgr* m_target2;
  CArrangeBase* m_refPointer;
  CArrangeBase* m_grabbed;
  int32_t m_grabbedCount;
  // collision dimensions
  float m_vSpeed;          // 0
  float m_radius;          // 0.5
  float m_footHeight;      // 0.5
  float m_height;          // 2.0
  float m_stepDown;        // 4.0
  float m_jumpSpeed;       // 0.85
  float m_shadowSize;      // 0.65
  float m_yaw, m_yawTarget, m_yawGoal;
  float m_lastYaw;
  float m_motionSpeedMul;  // 1.0
  float m_motionSpeed;
  float m_dyingTime, m_deathFade;
  int32_t m_reviveTimer;
  float m_corpseTime;
  // The flag words; their bits are named in chara/char_flags.h.
  uint32_t m_moveFlags;    // CharMoveFlag
  // The reaction and status words are read by other characters' jobs (contacts, hits, searches).
  CrossValue<uint32_t> m_flags2;  // CharFlag2: the reaction word
  uint32_t m_flags3;              // CharFlag3
  CrossValue<uint32_t> m_flags;   // CharFlag: the status word (the option letters)
  EasedValue m_easedValue;
  CharConditions m_conditions;
  CCharMgr** m_subParts;
  void* m_motionTable;
  void* m_hitData;
  void* m_hitTables;
  int32_t m_motionDataId;  // -1
  void* m_bandTable;
  int32_t m_band;          // -1
  float m_stunTime;
  float m_stunWord;
  float m_fadeAlpha;
  float m_scale, m_scaleZ;
  float m_minScale, m_maxScale;
  int32_t m_stunAccum, m_stunLimit;
  int32_t m_killerTypeId;  // -1
  std::atomic<int32_t> m_impulseLock;
  // 10 after reset; contacts and searches leave characters at 0 or less alone. Other
  // characters' jobs read it (contacts, hits, searches, targets) while this one's step writes it.
  CrossFloat m_unseenTime;
  float m_hideTime;
  uint32_t m_scriptThreadMarks[3];  // kScriptThreadFree
  int32_t m_scriptThreadWord;       // -1
  int16_t m_subPartCount;
  uint8_t m_onGround;
  uint8_t m_falling;
  uint8_t m_matrixReady;
  int8_t m_lightSlot;      // -1: no ambient light slot of the scene
  uint8_t m_useAltYaw;
  uint8_t m_airHits;
  uint8_t m_visibleCount;
  uint8_t m_hidden;
  uint8_t m_frameByte;     // cleared with m_matrixReady by ClearFrameFlags
  uint8_t m_scriptHold;
  uint8_t m_prevScriptHold;
  int32_t m_initialMotion; // -1
  uint8_t m_inMap;
  int32_t m_classCode;
  uint8_t m_exempt;
  int32_t m_defeatClass;   // the monster's defeat class word
  float m_depthLimit;
  Vec4 m_upperBodyOffset;
  Vec4 m_lightColour;
  float m_tuning[5];
  // status blocks
  // The level records the party, the save image and the script values read and write in place.
  LevelStatus m_status{};
  LevelStatus m_statusBonus{};
  float m_statusMul[6];
  // behaviour block
  int32_t m_aiState;
  int32_t m_action;
  int32_t m_prevAiState;
  int32_t m_defaultAction;
  int32_t m_wanderMode;
  int32_t m_lookKind, m_lookOverride, m_lookStarted;
  float m_aiClock, m_aiTimer, m_lookTimer;
  Vec4 m_trail[4];
  Vec4 m_actionPoint;
  Vec4 m_home;
  int32_t m_specialAction;
  AnimSlot m_anim[kAnimSlotCount];
  RouteSearch m_route;
  CharScriptSlot m_scriptA;
  CharScriptSlot m_scriptB;
  Vec4 m_routeGoal;
  Vec4 m_routePoint;
  RoutePointNode* m_routeNodes;
  ScriptRunSet m_scriptRunSet;
  int32_t m_typeId;        // -1
  // The collision pool's list of the character's own shapes (MemAlloc), in pool order.
  CharAtariShape** m_ownShapes;
  int32_t m_ownShapeCount;

  // ---- What the map queries, target searches and lock-on read ----
  // The model's collision meshes (filled when the model is set up) and their world-space box
  // and capsule (point A with the radius in w, point B).
  CollisionMeshList m_mapMeshes{};
  Vec4 m_mapBoxMin{}, m_mapBoxMax{};
  Vec4 m_mapCapsuleA{}, m_mapCapsuleB{};
  float m_visibility = 1.0f;       // below 0.01: not seen by searches
  float m_eyeHeight = 0.0f;
  CNode* m_aimNode = nullptr;
  int8_t m_sightLevel = 0;         // above 0: the lock-on checks walls
  int16_t m_lockPriority = 0;
  uint8_t m_downTarget = 0;
  int8_t m_engagement = 0;         // the monster's engagement work value
  int32_t m_displayFlag = -1;      // game flag that shows a breakable object; negative: m_displayByte
  uint8_t m_displayByte = 0;
  int32_t m_partState = 0;         // a sub-part's state; 1 shown
  CharAttrPair m_attrPairs[6]{};   // (code, value): codes 24, 25, 26 and 67 weigh attack kinds
  float m_leaderDistSq = 0.0f;     // squared distance to the leader, as the behaviour step measured it

  // ---- Status, HP changes, conditions (char_status.h) ----
  CCharMgr* m_provoker = nullptr;  // the character a monster is forced to target
  float m_provokeTime = 0.0f;
  CCharMgr* m_lastAttacker = nullptr;
  float m_stunTransfer = 1.0f;     // a sub-part's share of the stun passed to its owner; < 0 none
  float m_tensionIdle = 0.0f;      // the leader's time since the last tension gain
  float m_recoveryTimer = 0.0f;
  int32_t m_grade = 0;             // a monster's grade word: 1 and 2 shake conditions off faster
  // What the boss gauge shows of a boss: its size class (0, 1, other: 450, 900, 1350 wide) and
  // its break gauge (value and maximum, and the time a break lasts while above 0).
  int32_t m_gaugeSizeClass = 0;
  int32_t m_breakValue = 0, m_breakMax = 0;
  float m_breakTime = 0.0f;
  // ---- What the movement steps (tilt, gravity, vertical, horizontal, wall slide, ground point,
  // world matrix) read and keep ----
  float m_pitch = 0.0f, m_roll = 0.0f;  // body lean set by event commands, decays to 0
  uint32_t m_objFlags = 0;              // CharObjFlag: the object-set letters
  float m_maxTilt = 99999.0f;           // the object-set row's largest tilt angle; above 2 pi: none
  Vec4 m_upVector{0.0f, 0.0f, 1.0f, 0.0f};
  Vec4 m_upCached{0.0f, 0.0f, 1.0f, 0.0f};
  CNode** m_groundNodes = nullptr;      // ground-contact nodes of the model; entries may be null
  int32_t m_groundNodeCount = 0;
  uint32_t m_followEffect = 0;          // effect handle the character follows; 0 none
  uint8_t m_swimState = 0;              // 0 none, 1 at the surface, 2 diving
  uint8_t m_hoverActive = 0;
  float m_waterHeight = 0.0f;
  float m_hoverHeight = 0.0f;
  CNode* m_headNode = nullptr;
  // The hit push, external push and external shift are also written by other characters'
  // body contacts (the shift is where their push-outs accumulate).
  CrossVec4 m_hitPush{}, m_extPush{};
  Vec4 m_stepShift{};
  CrossVec4 m_extShift{};
  Vec4 m_lastStep{};
  float m_moveSpeed = 0.0f;
  float m_accel = 0.1f, m_decel = 0.1f;
  float m_speedMul = 1.0f, m_speedMulDefault = 1.0f;
  float m_walkSpeed = 1.0f, m_runSpeed = 1.0f;
  uint8_t m_runByte = 0;
  uint8_t m_noTurn = 0;
  uint8_t m_wasOnGround = 0;
  int8_t m_ledgeLock = 0;               // the ledge check runs only at 0 or below
  float m_stopTime = 0.0f;               // the stop timer: while above 0 the step is almost 0
  // The timers the per-update status step counts (chara/status_tick.h); the swoon timer is
  // m_stunTime, in stun units.
  struct StatusTimers {
    float slow;                // while above 0 the step and the effect step are x 0.3
    int32_t updateCountdown;
    int8_t byteTimer;
    float overhead;            // frames the overhead HP bar stays
    float guard[3];
    int32_t swoonRecovery, swoonDivisor;  // recovery / max(divisor, 1) wears off per frame
    float swoonEffect;         // the swoon effect is spawned again at 0 or less
    int32_t swoonDisplay;
    int32_t pendingSwoon;      // nonzero: a swoon of minus this value is asked for
    int32_t timeStop;          // a party character's: other characters and monsters stand still
    // Party characters.
    float protection;
    float actionHold;          // runs down while the current motion is neither hold motion
    uint32_t actionHoldWord;
    int32_t actionHoldMotions[2] = {-1, -1};  // motion ids; -1 none
    float afterMove;
    float fieldTime;
  } m_timers{};
  float m_yawDelta = 0.0f;
  float m_turnSpeed = 0.2f, m_turnRate = 1.0f;
  float m_blockedTime = 0.0f;           // time spent sliding along walls, held at 120
  struct TimedPush {
    float strength, angle, elapsed;
    int32_t duration, rampIn, rampOut;
  } m_timedPush[2]{};
  Vec4 m_jumpTarget{}, m_jumpVel{};
  float m_jumpSavedSpeedMul = 1.0f, m_jumpSpeedFloor = 0.0f;
  uint8_t m_jumpActive = 0, m_jumpSteered = 0;
  int8_t m_statusGrade = 0;             // the monster status block's push grade: -1, 0 or 1
  uint8_t m_fadeOutReq = 0, m_fadeInReq = 0;
  float m_fadeRadius = 1.0f;            // 0 or less: no fade near the camera
  CNode* m_ownerNode = nullptr;         // node of m_owner the character is fixed to
  float m_drawAlpha = 1.0f;
  Vec4 m_color{1.0f, 1.0f, 1.0f, 1.0f};

  // Poses m_model at the frame of the matrix step: colours reset, the animation evaluated,
  // captured and blended, the scene blends, then the node matrices from the world matrix.
  void AnimateModel(const Matrix44* world, const Matrix44* camera, float frame);

  // ---- Model set-up, placement, turning, look-at and drawing (char_model.h) ----
  CNode* m_eyeNode = nullptr;
  CNode* m_stunNode = nullptr;
  CNode* m_conditionNode = nullptr;
  Vec4 m_conditionOffset{};
  CNode* m_emotionNode = nullptr;
  CNode* m_extraNodeA = nullptr;
  CNode* m_upperBodyNode = nullptr;
  int32_t m_upperBodyValue = 0;
  CNode* m_extraNodeB = nullptr;
  CNode* m_extraNodeC = nullptr;
  Vec4 m_extraOffset{};
  int32_t m_extraValue = 0;
  CNode* m_nameNode = nullptr;
  char m_nodeNameText[64] = {};    // names m_nameNode; empty: none
  uint32_t m_objFlags2 = 0;        // CharObjFlag2
  uint8_t m_objSetMode = 0;        // option letter L: rows are built in mode 1
  CNode** m_systemNodes = nullptr; // MemAlloc
  int32_t m_systemNodeCount = 0;
  // Per animation slot: what its node binding is (type 1 slot link, 2 and 4 blend link, 3 an
  // empty sub-motion), the five words after the type, its depth and the node it links.
  struct SlotBinding {
    int32_t type;
    int32_t words[5];
    int32_t depth;
    CNode* linked;
    int32_t link;                  // 1 first slot link, 2 second
  } m_slotBind[kAnimSlotCount]{};
  // A party member's hand and shield attach points and their visibility mode (-1 shown).
  CNode* m_attachNodes[3] = {};
  int32_t m_attachVisibility = 0;
  // Turning and the model light.
  Vec4 m_lightDirA{}, m_lightDirB{}, m_lightColor{};
  // Look-at.
  Matrix44 m_headMatrix = IdentityMatrix;
  Vec4 m_headQuat{0.0f, 0.0f, 0.0f, 1.0f};
  const Vec4* m_lookTarget = nullptr;
  CNode* m_lookNode = nullptr;
  float m_lookPitchOut = 0.0f, m_lookRollOut = 0.0f, m_lookYawOut = 0.0f, m_lookRollIn = 0.0f;
  float m_lookPitchMin = -0.34907f, m_lookPitchMax = 0.87266f;
  float m_lookYawMin = -0.87266f, m_lookYawMax = 0.87266f;
  float m_lookRatePitch = 0.2f, m_lookRateRoll = 0.2f, m_lookRateYaw = 0.2f;
  float m_lookAmount = 1.0f, m_lookAmountGoal = 1.0f;
  float m_nodTime = 0.0f;
  int32_t m_nodLength = 0, m_nodCount = 0, m_nodShake = 0;
  float m_lookSmooth = 1.0f;
  float m_lookWeight = 0.5f;
  float m_lookBlend = 1.0f, m_lookBlendRate = 1.0f;
  float m_eyeJitterScaleX = 0.0f, m_eyeJitterScaleY = 0.0f;
  int32_t m_eyeJitterX = 0, m_eyeJitterY = 0, m_eyeJitterPeriod = 0;
  // The eye tremble an event script sets: amplitudes, time and whether it runs.
  float m_vevaShakeH = 0.0f, m_vevaShakeV = 0.0f;
  int32_t m_vevaShakeTime = 0;
  uint8_t m_vevaShakeActive = 0;
  uint8_t m_lookRestart = 0;
  float m_eyeLimitR = 0.0f, m_eyeLimitL = 0.0f, m_eyeLimitT = 0.0f, m_eyeLimitU = 0.0f;
  float m_eyeOffsetX = 0.0f, m_eyeOffsetY = 0.0f;
  // Drawing.
  Vec4 m_baseColor{1.0f, 1.0f, 1.0f, 1.0f};
  Vec4 m_tint{1.0f, 1.0f, 1.0f, 1.0f};
  Vec4 m_addColor{}, m_addColor2{}, m_addColor3{};
  int8_t m_occludedCount = 0;
  float m_shaderRangeStart = 0.0f, m_shaderRangeLength = 0.0f;
  struct PartSet {
    struct Entry {
      CNode* node;
      uint8_t enabled;
    } entries[4];
    int32_t count;
    int32_t current;
  } m_partSet{};
  uint8_t* m_nodeBackup = nullptr;
  int32_t m_nodeBackupSize = 0;
  uint8_t m_nodeBackupTaken = 0;
  // ---- The per-frame steps (char_update.h) ----
  uint8_t m_hasPostStep = 0;            // the step job runs PostStep after the matrix step
  uint8_t m_seenCountdown = 0;          // lowered each update; 1 when a query or the screen sees it
  float m_frameCounter = 0.0f, m_prevFrameCounter = 0.0f;
  float m_age = 0.0f;
  float m_fadeFactor = 1.0f;            // the camera-distance fade of never-culled kind-2 characters
  Vec4 m_lastGroundPos{};
  float m_heightAboveGround = 0.0f;
  bool IsActiveThisFrame() const { return m_hideTime <= 0.0f; }
  // ---- Motion playback (chara/motion_slots.cpp) ----
  virtual int32_t AdvanceSlotFrames(AnimSlot* slot, AnimSlot* paired, float timeStep, int32_t* rangeStart,
                                    int32_t* rangeEnd);
  virtual void TickTimedEntries();
  virtual void MarkBlendSources(CNode* node);
  virtual void EndBlendMark();
  // Motion starts serialise on this word; the owner may start motions while it holds it.
  std::atomic<int32_t> m_motionLock{0};
  std::atomic<uint32_t> m_motionLockOwner{0xFFFFFFFFu};  // hal thread id; none while free
  AnimSlot* m_conditionSlots = nullptr;  // the slot array whose script runs
  int32_t m_elsePending = 0;
  int32_t m_textMode = -1;  // the motion-text token mode the reader is given
  uint8_t m_motionSetLoaded = 0;
  uint8_t m_playWithoutSet = 0;
  uint8_t m_changeTrigger = 0;  // set by hit resolution, cleared by every change check (each frame)
  // Cached aggregates of the main slots.
  std::atomic<uint32_t> m_actFlagsAll{0};   // ActFlag
  std::atomic<uint32_t> m_actFlags2All{0};  // ActFlag2
  int32_t m_attackLevel = 0;
  int32_t m_turnLockedAll = 0;
  float m_turnRateAll = 1.0f;

 private:
  uint32_t m_timedEntriesFrame = 0;
  uint8_t m_timedEntriesLive = 0;  // set while some entry may be above 0
  uint8_t m_subModesSet = 0;       // bit k: sub slot k's mode may be non-zero

 public:
  // What a motion start writes lies here, beside the fields read every frame.
  uint8_t m_chainCount = 0;  // a party member's attack chain
  float m_chainTimer = 0.0f;
  float m_stunMulSlot[kAnimMainSlots] = {1.0f, 1.0f};
  Vec4 m_motionVector{-1.0f, -1.0f, -1.0f, 1.0f};
  int32_t m_carryMotion = -1;       // replaces main motions while condition 13 lasts and an object is carried
  CArrangeBase* m_carried = nullptr;
  // The hit id every attack effect of the character shares while it is not 0 (written by the
  // character's own script, read by the effect spawner on other workers).
  std::atomic<uint64_t> m_sameEfxUid{0};
  // Nodes whose hidden state a script changed, with the former hidden bit; the next motion
  // start restores them.
  struct NodeHideEntry {
    CNode* node;
    int32_t wasHidden;
  } m_nodeHides[8]{};
  int32_t m_slotDepthLimit[kAnimSlotCount] = {};  // blend marks reach nodes above this depth
  int32_t m_subSlotHold[kAnimSubSlots] = {};
  // Timed entries count down by the scene's frame time once a game frame. Writes go through
  // these so that the per-frame pass knows when none runs. They are the recent-hit table of
  // effect attacks too (attack key and remaining time): effect workers write entries while the
  // character's own step counts them down, so every access is one atomic word operation.
  static constexpr int32_t kTimedEntries = 320;
  float TimedEntryTime(int32_t index) const {
    return index >= 0 && index < kTimedEntries ? std::atomic_ref<const float>(m_timedEntries[index].time).load(std::memory_order_relaxed) : 0.0f;
  }
  uint64_t TimedEntryKey(int32_t index) const {
    return index >= 0 && index < kTimedEntries ? std::atomic_ref<const uint64_t>(m_timedEntries[index].key).load(std::memory_order_relaxed) : 0;
  }
  void SetTimedEntryTime(int32_t index, float time) { SetTimedEntry(index, TimedEntryKey(index), time); }
  void SetTimedEntry(int32_t index, uint64_t key, float time) {
    if (index < 0 || index >= kTimedEntries) return;
    std::atomic_ref<uint64_t>(m_timedEntries[index].key).store(key, std::memory_order_relaxed);
    std::atomic_ref<float>(m_timedEntries[index].time).store(time, std::memory_order_relaxed);
    if (time > 0.0f) std::atomic_ref<uint8_t>(m_timedEntriesLive).store(1, std::memory_order_relaxed);
  }
  // An entry with this key still runs. The live flag is not asked: the countdown lowers it
  // while it passes over entries that still run.
  bool RecentHitActive(uint64_t key) const {
    for (int32_t k = 0; k < kTimedEntries; ++k)
      if (TimedEntryKey(k) == key && TimedEntryTime(k) > 0.0f) return true;
    return false;
  }
  void ClearTimedEntries() {
    for (TimedEntry& e : m_timedEntries) std::atomic_ref<float>(e.time).store(0.0f, std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(m_timedEntriesLive).store(0, std::memory_order_relaxed);
  }
  // Sub-slot modes are set through this so that the per-frame pass reads one byte instead of
  // eight slot records to learn that no sub slot runs.
  void SetSubSlotMode(int32_t k, int32_t mode) {
    if (k < 0 || k >= kAnimSubSlots) return;
    m_anim[kAnimMainSlots + k].subMode = mode;
    if (mode != 0) m_subModesSet = static_cast<uint8_t>(m_subModesSet | (1u << k));
  }

 private:
  struct TimedEntry {
    float time;
    uint64_t key;
  } m_timedEntries[kTimedEntries]{};

 public:
  // ---- Behaviour, sight, route planning and interaction ----
  // The derived classes' four special actions (base: 0, nothing to do).
  virtual int32_t SpecialAction(int32_t number) { (void)number; return 0; }
  // Field-monster action table: the class tests its conditions 27-30 ask (base: false).
  virtual int32_t SpecialCondition1() { return 0; }
  virtual int32_t SpecialCondition2() { return 0; }
  virtual int32_t SpecialCondition3() { return 0; }
  virtual int32_t SpecialCondition4() { return 0; }
  // Family Z route followers: scripted moves always walk, whatever their speed.
  virtual bool WalksScriptedMoves() { return false; }
  // The class tests the interaction reads (base: none).
  virtual bool HasSpecialTalk() { return false; }
  virtual bool IsSpecialExamine() { return false; }
  struct MotionIds {
    int32_t wait = -1, sleep = -1, jump = -1, jumpStart = -1, rotateR = -1, rotateL = -1;
    int32_t run = -1, runR = -1, runL = -1, runB = -1, walk = -1, walkR = -1, walkL = -1, walkB = -1;
    int32_t hagihagi = -1, land = -1, climbStart = -1, climb = -1, special = -1;
  } m_ani;
  Vec4 m_toRef{};
  float m_refDist2 = 0.0f, m_refDistXY2 = 0.0f, m_refBearing = 0.0f;
  float m_turnRateDefault = 1.0f;
  uint32_t m_loseSightTime = 0;
  float m_gaugeMax = 0.0f, m_gaugeValue = 0.0f, m_gaugeDelay = 0.0f;
  float m_gaugeRate = 1.0f;         // what one counted point of battle mode adds to the gauge
  // A monster's behaviour word and the one battle mode gives it; a pending return puts the
  // return word back into the two words it had replaced.
  struct BattleWords {
    int32_t behaviour, battle;
    uint8_t returnPending;
    int32_t restored[2];
    int32_t returnWord;
  } m_battleWords{};
  float m_alertTime = 0.0f;
  uint8_t m_homeRule = 0;
  uint8_t m_homeSet = 0;            // m_home holds a position the character returns to
  uint8_t m_markerKind = 0;
  uint8_t m_brainByte = 0;
  float m_prevAiClock = 0.0f, m_prevAiTimer = 0.0f, m_prevLookTimer = 0.0f, m_prevLostTime = 0.0f;
  float m_lostTime = 0.0f;
  int32_t m_hitCount = 0;
  int32_t m_walk = 0;
  int32_t m_actionArg = 0;
  int32_t m_orbitStep = 0;
  float m_actionRange = 0.0f, m_orbitAngle = 0.0f, m_actionParam = 0.0f, m_actionTurn = 0.0f;
  int32_t m_trailCount = 0;
  float m_lookDir[2] = {0.0f, 0.0f};
  float m_actionYaw = 0.0f;
  float m_detourYaw = 0.0f, m_detourTime = 0.0f;
  uint8_t m_specialActionArg = 0;
  Vec4 m_noticePos{};
  uint8_t m_noticeFalling = 0, m_noticeSeen = 0, m_noticeBusy = 0, m_noticeSuppress = 0;
  float m_noticeRange2 = 0.0f, m_noticeHalfAngle = 0.0f;
  uint8_t m_idle = 1;               // a party character's idle state, as the notice scan reads it
  uint8_t m_runByte2 = 0;           // the movement byte after m_runByte
  int32_t m_climbMode = 0;
  int32_t m_monsterHold[2] = {0, 0};  // the monster's two action-hold words
  float m_warpFade = 1.0f, m_warpFadeTarget = 1.0f, m_warpFadeRate = 0.0f;
  int32_t m_shortcutA = 0, m_shortcutB = 0;
  CCharMgr* m_interactTarget = nullptr;
  // An event's talk partner: its mark while the talk holds it, and the heading it had before
  // it turned to the leader.
  uint8_t m_talkMark = 0;
  float m_talkHeading = 0.0f;
  float m_interactCooldown = 0.0f;
  int32_t m_contactDamageWait = 0;  // frames before a harmful prop may hurt it again
  float m_interactRange2 = 7.5625f;
  uint8_t m_noInteract = 0, m_needsLight = 0, m_promptHeld = 0;
  Vec4 m_lastFreePos{};
  int8_t m_areaCount = -1;
  int16_t m_areaIds[4] = {0, 0, 0, 0};
  int16_t m_gateFlag = -1;
  int32_t m_gateValue = 0, m_gateKind = 3;
  // ---- Motion change conditions and the slot and node commands (chara/slot_changes.cpp,
  // motion/) ----
  // Tests the armed change entries of slot index of slots (the main pair with count 2, or one
  // sub slot with count 1 and index 0) and starts the first one taken; always 1.
  virtual int32_t CheckSlotChanges(AnimSlot* slots, int32_t index, int32_t count);
  virtual bool HasSlotChangeKind(const AnimSlot* slots, int32_t count, int32_t kind);
  int32_t m_conditionSlot = 0;      // the slot whose script evaluates a condition
  int8_t m_stepByte = 0;            // the dodge step's count
  float m_changeFloat = 0.0f;       // above 0.2: change kind 13 is taken
  int32_t m_partyIndex = -1;        // the party member's index; -1 none
  int32_t m_aiMoveMode = 0;         // 1 and 2: a kind-4 character in the air changes at once
  uint8_t m_changeSettling = 0;     // a taken change is settling the main slots
  struct NodeAnimEntry {
    CNode* node;
    char name[32];
  } m_nodeAnims[8]{};
  // ---- Object-set binding, node lists, standard motions, drops and pose (chara/char_bind.h) ----
  MotionSlotIndex m_motionIndex{};
  CharNodeLists m_nodeLists{};
  float m_clip[3] = {0.0f, 0.0f, 0.0f};
  float m_globalTime = 0.0f;            // the clock global-timer nodes and clocked add-ons read
  uint8_t m_hasModel = 0;
  uint8_t m_loadPending = 0;       // the release request: set by an event, cleared by a load
  uint8_t m_temporary = 0;         // deleted when the map's automatic characters are rebuilt
  uint8_t m_active = 1;
  uint8_t m_battleMode = 0;        // weapon out; work code 1 reads and writes it
  uint8_t m_jumpLock = 0;
  uint8_t m_knockImmune = 0;
  char m_aimNodeName[64] = {};
  CNode* m_fireNodes[4] = {};
  int16_t m_statusEquip[3] = {-1, -1, -1};  // a non-member's first, second and shield ids
  CharDropTable m_drops{};
  CharOpacityInputs m_opacity{};
  int32_t m_deathState = 0;             // 2 ends the dying
  Vec4 m_bodyOffset{}, m_aimOffset{}, m_topOffset{};
  CNode* m_bodyNode = nullptr;
  CNode* m_topNode = nullptr;
  Vec4Tween m_glowEase[2]{};            // x of start and end: the two eased glow values
  int32_t m_faceLock = 0;
  uint8_t m_optionL = 0;
  uint8_t m_refreshByte = 0;
  uint8_t m_subPartByte = 0;
  float m_subPartFactor = 0.0f;
  int32_t m_hpAbsolute = 0;
  float m_moveSpeedPending = 0.0f, m_turnPending = 0.0f;
  // A sub-hitbox part's owner link, the owner's node it follows and its offset from it.
  CNode* m_partNode = nullptr;
  Vec4 m_partOffset{};
  float m_partScale = 1.0f;
  int32_t m_partHpMode = 1;
  CCharMgr* m_partOwner = nullptr;     // the owner whose part array lists this part; kept across resets
  // ---- Work variables, body contacts, motion-command movement and fire bullets ----
  CharWork m_work;
  // Pushes this character and the others it touches apart; or, test only, reports whom it
  // would touch. 1 when any contact was found.
  virtual int32_t BodyContactStep(uint32_t groupFlags, int32_t testOnly, const Vec4* offset, uint32_t targetMask,
                                  int32_t useVelocity, CCharMgr** out, int32_t outCapacity);
  // Clears the distance cache and the other per-frame values.
  virtual void ResetFrameCache();
  // ---- Hit resolution and damage (chara/char_hit.h) ----
  // The grade of this character's hit on a target: 3 critical, 1 vulnerable target, 2 by the
  // attack's flag, 0 plain. `resource` is the attack effect's resource.
  virtual int32_t RollHitResult(CCharMgr* target, const AttackParams* params, const void* resource);
  // The light reaction: a knock-back impulse and a small hop.
  virtual void OnHitImpulse(const AttackParams* params, int32_t unused, Vec4* knock, int32_t reactionType,
                            CCharMgr* attacker);
  // The full damage reaction; params and attacker may be null.
  virtual void OnDamaged(const AttackParams* params, int32_t damageMotion, int32_t knockdownMotion,
                         int32_t reactionFlags, Vec4* knock, int32_t reactionType, int32_t launchMode,
                         int32_t staggerLevel, int32_t keepMotion, CCharMgr* attacker);
  // A defender's filter of an incoming hit: 1 lets the guard test succeed.
  virtual int32_t FilterHit(CCharMgr* attacker, CCharMgr* hitChr, uint8_t* outByte, uint32_t* ioFlags);
  virtual bool IsUnkillable() { return false; }
  virtual void OnHitStart() {}
  virtual void OnPartHit(CCharMgr* part, float damage) { (void)part, (void)damage; }
  virtual bool IsDeathUnfinished() { return true; }
  virtual int32_t GetAttackTypeBits() { return 0; }
  CharHitState m_hit;

  // ---- Placement (the map's object list) ----
  int32_t m_placeSerial = 0;     // the loader's placement serial
  float m_lightRadiusSq = 0.0f;  // a light object's radius, squared
  int32_t m_paramWord = 0;       // a warp point's parameter
  uint8_t* m_warpEfxFlag = nullptr;  // the effect flag a warp point refers to; null none
  int32_t m_level = 0;
  int32_t m_levelCounter = 0;
  float m_statusScale = 1.0f;
  uint8_t m_readyByte = 0;       // set once a loader job has finished the set-up
  // The status row's identity a parameter spawn gives: the lower-cased row name and the model
  // folder.
  char m_chrIdText[32] = {};
  char m_modelFolder[64] = {};
  // ---- The follow trail and the camera's height point ----
  RouteTrailNode m_trailHead{};
  Vec4 m_cameraHeight{};     // z the follow height, w its airborne lead
  float m_followPrevZ = 0.0f;
  // ---- Effect, sound and presentation commands (motion/) ----
  float m_savedShadowScale = 0.0f;
  struct SpecularRecord {
    Vec4 colorB, colorA;
    int32_t word;
    float params[3];
    int32_t full;                  // 0: colours are taken at 0.75
  } m_specular{};
  // The colour tint (an envelope); runs while `running` is set, and `current` is what the last
  // step showed: added to the model's colour, or its multiplier at full range.
  struct ColorTint : ColorEnvelope {
    uint8_t running = 0;
  } m_colorTint{};
  int16_t m_blastWeight = 0;       // blasts of a lower level pass it by
  uint32_t m_reactFlags = 0;       // CharReactFlag: knock level and reaction B of blasts
  int32_t m_damageMotion = -1, m_heavyDamageMotion = -1;  // first entries of the damage motions
  float m_highlightBase[3] = {0.0f, 0.0f, 0.0f};
  int32_t m_highlightSwitch = 0;
  float m_highlight[12] = {};
  int32_t m_highlightWord = 0;
  uint8_t m_eventTriggerSwitch = 0;  // the leader's: event-surface triggers that need it fire
  // ---- Set-up operations: the own script call, sub-part marks, the light's shadow test ----
  // Prepares the second script slot to run "file:function" with up to eight values of the
  // list (ended by its first null entry); nothing is started without ':'.
  void CallOwnScript(const char* text, const ScriptValue* const* args);
  // Releases the slot's script, function context and threads before a new call.
  void ReleaseScriptCall(CharScriptSlot* slot) { StopScriptSlot(slot); }
  // Monsters, members of the party list and characters with script flag I.
  bool IsPartyOrMonster();
  float m_markValues[3] = {0.0f, 0.0f, 0.0f};  // a sub-part's mark values
  float m_markTimers[2] = {0.0f, 0.0f};        // its first and second mark timers
  // ---- Appearance event scripts set (field's appearance commands) ----
  // The script alpha: the character's step moves current toward target by step per frame.
  struct ScriptAlpha {
    float current = 1.0f, target = 1.0f, step = 0.0f;
  } m_scriptAlpha{};
  SpecularRecord m_colourRecord{};  // the script colour tint; same layout as the specular one
  // The grey-scale fade: eased from current to target over time (EaseValue kind).
  struct Monochrome {
    float current, target, time, elapsed;
    int32_t ease;  // 0: no fade runs
  } m_monochrome{};
  float m_scriptShadowOffset = 0.0f;
  // Hidden for now: by a script's temporary hide, or by the automatic characters' upkeep.
  uint8_t m_tempHide = 0;
  uint8_t m_disguiseChange = 0;  // a script changed this player character's disguise
  uint8_t m_talking = 0;         // its mouth moves: its voice line or talk window speaks
  // ---- Chant, hover height and water settling ----
  CharChantHover m_chantHover{};
  // ---- Family Y bosses: the motion signal word their motion scripts write (10, 20, 50, 55, 100) ----
  int32_t m_motionSignal = 0;
  // ---- Soldier NPC: the party leader's detection meter, 0 to 100; guards raise it on a catch ----
  float m_detectionMeter = 0.0f;
  // ---- Family M: the placement group the map placed the character in (reserves: 100, 1030) ----
  int32_t m_charGroup = 0;
  // ---- The character's own effect data set (0 none): "THIS" effects come from it ----
  uint64_t m_effectSet = 0;
};

// Re-initialises the script slots, the working regions and every default of the record.
void ResetCharFields(CCharMgr* character);
void ResetLookParams(CCharMgr* character);
// Removes every reference other areas hold to a character going away.
void CharacterDetach(CCharMgr* character);
// OnObjectRemoved on every placed object of nonzero kind.
void NotifyObjectRemoved(CArrangeBase* object);
float RandomScaleBetween(float min, float max);
void PrepareModelNodes(CCharMgr* character, CNode* node);

// The placed object as a character; null for event areas, event nodes and the other classes.
// Reads the class byte, so it costs nothing in the per-tick walks.
inline CCharMgr* AsCharMgr(CArrangeBase* object) {
  return object && object->m_class == ArrangeClass::kCharacter ? static_cast<CCharMgr*>(object) : nullptr;
}
inline const CCharMgr* AsCharMgr(const CArrangeBase* object) {
  return object && object->m_class == ArrangeClass::kCharacter ? static_cast<const CCharMgr*>(object) : nullptr;
}
// A character that the game holds by its base, where the game's record or hook holds only
// characters (no class check: AsCharMgr(ArrangeOf(object)) checks).
inline CCharMgr* ChrOf(SceneObject* object) { return static_cast<CCharMgr*>(object); }
inline const CCharMgr* ChrOf(const SceneObject* object) { return static_cast<const CCharMgr*>(object); }
