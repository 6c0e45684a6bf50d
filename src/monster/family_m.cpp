// Family M bases: difficulty, the weighted picker, cooldowns, the boss death step, the head
// look-at of both forms, the attack-effect spawners, the camera preset and the shared routines.
#include "monster/family_m.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_hit.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_services.h"
#include "libmisc/jobs.h"
#include "model/clip_sequence.h"
#include "model/node.h"
#include "monster/family_z.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"
#include "player/camera.h"
#include "table/balance.h"

namespace family_m {
namespace {

constexpr float kMPi = 3.1415927f;

int32_t LevelShift(const CBossSAI_M* boss) {
  const int32_t s = boss ? boss->m_bossLevel + 1 : 0;
  return s > 0 ? s : 0;
}

// The buff factor when the base is exactly 1, the base when the buff is exactly 1, else the
// larger of the two.
// Other workers read the base HP word: relaxed atomic stores.
void StoreHp(CCharMgr* c, float hp) { std::atomic_ref<float>(c->m_baseHp).store(hp, std::memory_order_relaxed); }

float StrengthFactor(float base, float buff) {
  if (base == 1.0f) return buff;
  if (buff == 1.0f) return base;
  return std::max(base, buff);
}

// The strength factors come from the owner's two main slots, the two 16-bit attack words
// (hit stop and hit slow) from the caller's.
void AttackWords(CCharMgr* caller, CCharMgr* owner, AttackEffectDesc* d) {
  if (caller) {
    d->subIds[0] = static_cast<int16_t>(std::max(caller->m_anim[0].set.hitStopTime, caller->m_anim[1].set.hitStopTime));
    d->subIds[1] = static_cast<int16_t>(std::max(caller->m_anim[0].set.hitSlowTime, caller->m_anim[1].set.hitSlowTime));
  }
  d->copied4 = std::bit_cast<uint32_t>(StrengthFactor(owner->m_anim[0].set.floatPower, owner->m_anim[1].set.floatPower));
  d->copied5 = StrengthFactor(owner->m_anim[0].set.smashPower, owner->m_anim[1].set.smashPower);
}

uint64_t Spawn(const AttackEffectDesc& d) {
  const MonsterServices& s = GetMonsterArea().services;
  return s.spawnAttackEffect ? s.spawnAttackEffect(&d) : 0;
}

CNode* FindNodeByName(CNode* model, const char* name) {
  if (!model || !name || !name[0]) return nullptr;
  int32_t counter = 0;
  return name[0] == '@' ? model->FindNodePrefix(name + 1, &counter) : model->FindNode(name, &counter);
}

bool HeadLookAt(CMonster* m, LookAtJoint* root, const Vec4* target, float yawOffset, float pitchOffset, bool track,
                bool hold, float* lastYaw, bool pitchOnly, float blend, bool flipFacing, float angleRate,
                float applyRate) {
  // The target is measured from the head, the far end of a chain linked from its root.
  CNode* end = MLookAtEndNode(root);
  if (!end) return false;
  HeadLookAtDrive drive;
  drive.measureFrom = end;
  drive.angleEase = angleRate;
  drive.applyEase = applyRate;
  drive.flipFacing = flipFacing;
  return DriveHeadLookAt(m, root, target, yawOffset, pitchOffset, track, hold, lastYaw, pitchOnly, blend, drive);
}

}  // namespace
}  // namespace family_m

// ---- Difficulty ----

int32_t MBossDifficulty() {
  GameScene* scene = CurrentScene();
  GameContext* context = scene ? SceneContext(scene) : nullptr;
  if (!context) return 0;
  const int32_t bits = context->gameFlags[504];
  return (bits & 4) ? -1 : (bits & 2) ? 2 : (bits & 1) ? 1 : 0;
}

MBossLevel MBossLevelCopies(int32_t level) {
  MBossLevel l;
  l.level = level;
  l.nonNeg = std::max(level, 0);
  l.clamped = std::clamp(level, 0, 2);
  l.isSigned = std::clamp(level, -1, 2);
  return l;
}

// ---- CBossSAI_M ----

CBossSAI_M::CBossSAI_M() {
  ResetMonsterAI(this);
  ComputeLevel();
  m_forcedAction = -1;
}

void CBossSAI_M::ComputeLevel() {
  const MBossLevel l = MBossLevelCopies(MBossDifficulty());
  m_bossLevel = l.level;
  m_bossLevelNonNeg = l.nonNeg;
  m_bossLevelClamped = l.clamped;
  m_bossLevelSigned = l.isSigned;
}

int32_t CBossSAI_M::Behave() { return ZBossBehave(this, m_isAreaBoss); }

void CBossSAI_M::SetupAfterLoad() {
  m_mon.waitTime = 90.0f;
  m_scale = 1.0f;
  m_scaleZ = 1.0f;
  m_flags2 = 0xFFFFFFFFu;
  if (m_isAreaBoss) ZRegisterBoss(this);
  ComputeLevel();
  m_forcedAction = -1;
  std::fill(std::begin(m_actionQueue), std::end(m_actionQueue), 0);
  m_actionQueueCount = 0;
}

int32_t CBossSAI_M::Die() { return DieStepBossM(); }

int32_t CBossSAI_M::DieStepBossM() {
  ReleaseBossAtFadeRest(this);
  const int32_t result = DieStep(this);
  return monster_shared::BossBattle(0xFF) ? 0 : result;
}

// ---- CMonsSAI_M ----

int32_t CMonsSAI_M::Behave() {
  if (!BeginMonsterAI(this, 0)) return 0;
  if (!MonsterThink(this)) return 0;
  return CMonsSAI::Behave();
}

void CMonsSAI_M::SetupAfterLoad() {
  m_gameScene = CurrentScene();
  m_gameContext = m_gameScene ? SceneContext(m_gameScene) : nullptr;
}

// ---- Action tables ----

void MActionTable::ClearChoice() {
  std::fill(std::begin(gain), std::end(gain), 0);
  std::fill(std::begin(enabled), std::end(enabled), uint8_t{0});
}

int32_t PickWeightedAction(CBossSAI_M* boss, int32_t* outIndex, int32_t* cumulative, int32_t* desire,
                           const int32_t* gain, const uint8_t* enabled, float* cooldowns, const int32_t* waitTable,
                           const int32_t* cooldownTable, int32_t count) {
  using namespace family_m;
  if (count <= 0 || !desire || !gain || !enabled || !cooldowns || !waitTable || !cooldownTable || !cumulative) {
    if (outIndex) *outIndex = 0;
    return 0;
  }
  int64_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    desire[i] = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(desire[i]) + gain[i], kMDesireCap));
    const bool ready = enabled[i] && cooldowns[i] <= 0.0f && desire[i] > 0;
    total += ready ? desire[i] : 0;
    cumulative[i] = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
  }
  const int64_t r = total > 0 ? RandomInt() % total : kMDesireCap;
  int32_t drawn = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (cumulative[i] > r) {
      drawn = i;
      break;
    }
  }
  int32_t wait = waitTable[drawn];
  int32_t chosen = drawn;
  if (boss && boss->m_forcedAction >= 0) {
    chosen = boss->m_forcedAction;
  } else if (boss && boss->m_actionQueueCount > 0) {
    const int32_t n = std::min(boss->m_actionQueueCount, kMActionQueueSize);
    chosen = boss->m_actionQueue[0];
    std::copy(boss->m_actionQueue + 1, boss->m_actionQueue + n, boss->m_actionQueue);
    boss->m_actionQueue[n - 1] = 0;
    boss->m_actionQueueCount = n - 1;
    if (boss->m_actionQueueCount > 0) wait = 0;
  }
  if (boss) boss->m_forcedAction = -1;
  if (chosen < 0 || chosen >= count) chosen = 0;
  desire[chosen] >>= 2;
  const int32_t shift = LevelShift(boss);
  if (boss) boss->m_mon.waitTime = static_cast<float>(std::max(wait, 0) >> shift);
  cooldowns[chosen] = static_cast<float>(cooldownTable[chosen] >> shift);
  if (outIndex) *outIndex = chosen;
  return chosen;
}

int32_t PickWeightedAction(CBossSAI_M* boss, MActionTable* t, int32_t* outIndex) {
  if (!t) return 0;
  const int32_t n = std::clamp(t->count, 0, kMMaxActions);
  return PickWeightedAction(boss, outIndex, t->sums, t->desire, t->gain, t->enabled, t->cooldown, t->waitTable,
                            t->cooldownTable, n);
}

void TickActionTimers(CMonster* boss, int32_t currentAction, float* cooldowns, int32_t count) {
  if (!boss || !cooldowns) return;
  for (int32_t i = 0; i < count; ++i)
    if (i != currentAction && cooldowns[i] > 0.0f) cooldowns[i] -= boss->m_frameFactor;
}

void ResetMoveRequest(CMonster* boss, int32_t moveMode, bool keepSpeed) {
  if (!boss) return;
  if (!keepSpeed) {
    boss->m_speedMul = boss->m_speedMulDefault;
    boss->m_turnRate = 1.0f;
  }
  boss->m_action = 0;
  boss->m_aiTimer = 0.0f;
  boss->m_walk = 0;
  boss->m_defaultAction = moveMode;
}

// ---- Head look-at ----

bool UpdateHeadLookAt(CMonster* monster, LookAtJoint* root, const Vec4* target, float yawOffset, float pitchOffset,
                      bool track, bool hold, float* lastYaw, bool pitchOnly, float blend, bool flipFacing) {
  return family_m::HeadLookAt(monster, root, target, yawOffset, pitchOffset, track, hold, lastYaw, pitchOnly, blend,
                              flipFacing, 0.1f, 0.05f);
}

bool UpdateHeadLookAt(CMonster* monster, LookAtJoint* root, const Vec4* target, float yawOffset, float pitchOffset,
                      bool track, bool hold, float* lastYaw, bool pitchOnly, float blend) {
  return family_m::HeadLookAt(monster, root, target, yawOffset, pitchOffset, track, hold, lastYaw, pitchOnly, blend,
                              false, 0.5f, 0.25f);
}

void InitMLookAtChain(LookAtJoint* joints, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    joints[i] = LookAtJoint{};
    joints[i].link = LookAtLink::kTowardHead;
    joints[i].blend = 0.0f;
    joints[i].weight = 1.0f;
  }
}

void SetupMLookAtChain(CCharMgr* c, LookAtJoint* joints, const MJointSetup* setup, int32_t count) {
  using namespace family_m;
  if (!c || !c->m_model || !joints || !setup) return;
  constexpr float kDeg = 0.017453292f;
  for (int32_t i = 0; i < count; ++i) {
    LookAtJoint& j = joints[i];
    j.link = LookAtLink::kTowardHead;
    if (CNode* n = FindNodeByName(c->m_model, setup[i].node)) {
      j.node = n;
      j.tiltMin = setup[i].pitchMin * kDeg;
      j.tiltMax = setup[i].pitchMax * kDeg;
      j.turnMin = setup[i].yawMin * kDeg;
      j.turnMax = setup[i].yawMax * kDeg;
      j.weight = 1.0f;
      n->m_overridematrix = &j.matrix;
      n->m_state |= kStateOverrideInner;
    }
    if (i > 0) joints[i - 1].next = &j;
  }
}

CNode* MLookAtEndNode(LookAtJoint* root) {
  if (!root) return nullptr;
  LookAtJoint* chain[kLookAtChainMax];
  const int32_t n = CollectLookAtChain(root, chain, kLookAtChainMax);
  if (n > 1 && chain[n - 1]->node) return chain[n - 1]->node;
  return root->node;
}

bool BossLookAtPostStep(CMonster* boss, LookAtJoint* root, int32_t lookModeCode, CNode* referenceNode,
                        float correction, const Vec4* fallback, float* lastYaw, float blend, bool flipFacing) {
  using namespace family_m;
  if (!boss || !boss->m_mon.aiStarted || !root) return false;
  const int32_t mode = MGetWorkInt(boss, lookModeCode);
  CNode* end = MLookAtEndNode(root);
  CCharMgr* target = boss->m_target;
  Vec4 t{};
  if (mode == 0 && target && (target->m_kind & 1)) {
    t = MLockedBodyPoint(target);
  } else if (end) {
    const float yaw = boss->GetYaw();
    const Matrix44& w = end->m_worldmatrix;
    t = Vec4{w.m[12] - std::sin(yaw), w.m[13] - std::cos(yaw), w.m[14], w.m[15]};
  }
  float pitch = -correction;
  if (mode == 3) {
    Vec4 r{};
    if (referenceNode) {
      const Matrix44& w = referenceNode->m_worldmatrix;
      r = Vec4{w.m[12], w.m[13], w.m[14], w.m[15]};
    } else {
      boss->GetBodyPoint(&r);
      r.z += 3.0f;
    }
    CCharMgr* other = target ? target : monster_shared::Leader();
    Vec4 v = fallback ? *fallback : Vec4{};
    if (other) {
      const Vec4 p = MLockedPosition(other);
      v = Vec4{p.x - r.x, p.y - r.y, p.z - r.z, 0.0f};
    }
    pitch = -(SafeAtan2(v.z, -std::sqrt(v.x * v.x + v.y * v.y)) - kMPi - correction);
    if (end) t.z = end->m_worldmatrix.m[14];
  }
  return UpdateHeadLookAt(boss, root, &t, 0.0f, pitch, mode != 2, mode == 1, lastYaw, mode == 3, blend, flipFacing);
}

// ---- Attack effects ----

uint64_t SpawnOwnAttackEffect(CMonster* boss, int32_t effectIndex, uint32_t hitFlags, int32_t attackAttribute,
                              float power, CNode* node1, CNode* node2) {
  return SpawnOwnAttackEffectOnMatrices(boss, effectIndex, hitFlags, attackAttribute, power,
                                        node1 ? &node1->m_worldmatrix : nullptr,
                                        node2 ? &node2->m_worldmatrix : nullptr);
}

uint64_t SpawnOwnAttackEffectOnMatrices(CMonster* boss, int32_t effectIndex, uint32_t hitFlags,
                                        int32_t attackAttribute, float power, const Matrix44* node1,
                                        const Matrix44* node2) {
  using namespace family_m;
  if (!boss) return 0;
  AttackEffectDesc d{};
  d.owner = boss;
  d.dataHandle = ResolveEffectSet("THIS", effectIndex, boss);
  d.effectId = effectIndex;
  d.side = (boss->m_kind & 0x3) ? 12 : 3;
  d.reactionBits = hitFlags;
  d.reactionExtra = static_cast<uint32_t>(attackAttribute);
  d.copied[2] = power;
  d.followMatrix = node1;
  d.secondMatrix = node2;
  d.targets[0] = node1 ? boss : nullptr;
  d.targets[1] = node2 ? boss : nullptr;
  d.orientationMode = 2;
  d.yaw = 0.0f;
  d.sizeOverride = -1.0f;
  AttackWords(boss, boss, &d);
  return Spawn(d);
}

uint64_t SpawnNodeAttackEffect(CCharMgr* caller, CCharMgr* owner, int32_t effectIndex, int32_t attackAttribute,
                               float power, const char* nodeName, float scale) {
  using namespace family_m;
  if (!owner) return 0;
  AttackEffectDesc d{};
  d.owner = owner;
  d.dataHandle = ResolveEffectSet("THIS", effectIndex, owner);
  d.effectId = effectIndex;
  d.side = (owner->m_kind & 0x3) ? 14 : 3;
  d.reactionExtra = static_cast<uint32_t>(attackAttribute);
  d.copied[2] = power;
  d.followMatrix = nodeName ? owner->GetNodeMatrix(nodeName) : nullptr;
  d.secondMatrix = owner->GetNodeMatrix("");
  d.targets[0] = d.targets[1] = owner;
  d.orientationMode = 1;
  d.sizeOverride = -1.0f;
  (void)scale;  // the spawn service draws at scale 1
  AttackWords(caller, owner, &d);
  return Spawn(d);
}

uint64_t SpawnNodeAttackEffectAt(CCharMgr* caller, CCharMgr* owner, int32_t effectIndex, uint32_t hitFlags,
                                 int32_t attackAttribute, float power, const char* nodeName, float x, float y,
                                 float z, float angle, CCharMgr* follow) {
  using namespace family_m;
  if (!owner) return 0;
  AttackEffectDesc d{};
  d.owner = owner;
  d.dataHandle = ResolveEffectSet("THIS", effectIndex, owner);
  d.effectId = effectIndex;
  d.side = (owner->m_kind & 0x3) ? 14 : 3;
  d.reactionBits = hitFlags;
  d.reactionExtra = static_cast<uint32_t>(attackAttribute);
  d.copied[2] = power;
  const float at[4] = {x, y, z, 0.0f};
  d.absolutePosition = at;
  d.followMatrix = nodeName ? owner->GetNodeMatrix(nodeName) : nullptr;
  d.secondMatrix = owner->GetNodeMatrix("");
  d.targets[0] = owner;
  d.targets[1] = follow;
  d.yaw = angle;
  d.orientationMode = 1;
  d.sizeOverride = -1.0f;
  AttackWords(caller, owner, &d);
  return Spawn(d);
}

// ---- Camera preset ----

void RefreshMapRef(MapRefRecord* record) {
  if (!record) return;
  GameContext* context = record->context;
  GameScene* scene = context ? context->scene : nullptr;
  if (scene) record->mapBlock = scene;
  if (!record->mapBlock) return;
  // The current map's camera values: distance, pitch, field of view, then the base height.
  float pose[6] = {};
  if (!CameraMapPose(SceneCameraOf(static_cast<GameScene*>(const_cast<void*>(record->mapBlock))), pose)) return;
  record->distance = pose[0];
  record->pitch = pose[1];
  record->fov = pose[2];
  record->height = pose[3] - GetBalanceValue(129, 3);
}

void MStartCameraPreset(MapRefRecord* preset, float duration, int32_t ease, float distance, float fovDegrees,
                        float pitchDegrees, float height) {
  if (preset) {
    preset->distance = distance;
    preset->pitch = pitchDegrees;
    preset->fov = fovDegrees;
    preset->height = height;
  }
  GameScene* scene = CurrentScene();
  SceneCamera* cam = scene ? SceneCameraOf(scene) : nullptr;
  if (cam) CameraStartMove(cam, duration, ease, distance, fovDegrees, pitchDegrees, height);
}

// ---- Shared small routines ----

bool MCapsuleProbeFree(CCharMgr* self, const Vec4* a, const Vec4* b, float radius) {
  GameScene* scene = CurrentScene();
  if (!scene || !a || !b) return true;
  return MapCapsuleTest(scene, self, a, b, radius, nullptr, 11u, nullptr, nullptr, 0, 0) == 0;
}

bool MHurtVoice(CCharMgr* self, const int32_t* voiceIds, int32_t count, float* timer, float minGap, int32_t* last) {
  if (!self || !voiceIds || count <= 0 || !timer || *timer < minGap) return false;
  int32_t pick = count > 1 ? static_cast<int32_t>(RandomInt() % static_cast<uint32_t>(count - 1)) : 0;
  // Never the same line twice in a row: skip over the last one.
  if (last && count > 1 && pick >= *last && *last >= 0) ++pick;
  const MonsterServices& s = GetMonsterArea().services;
  if (s.playSE3D) s.playSE3D(voiceIds[pick], &self->GetPos()->x);
  if (last) *last = pick;
  *timer = 0.0f;
  return true;
}

namespace family_m {
namespace {
float NodeTime(const CNode* n) { return n->m_timesrc ? *n->m_timesrc : n->m_frame; }
}  // namespace
}  // namespace family_m

void MPlayNodeClip(CNode* node, const char* clip, const char* then) {
  if (!node || !clip) return;
  const int32_t now = static_cast<int32_t>(family_m::NodeTime(node));
  MotionListSetClip(node, clip, now, 0);
  if (then) MotionListSetClip(node, then, now, -1);
}

const char* MNodeClipNow(const CNode* node) {
  if (!node) return nullptr;
  const char* clip = nullptr;
  if (MotionListClipAt(node, family_m::NodeTime(node), &clip) < 0) return nullptr;
  return clip;
}

bool MNodeClipIs(const CNode* node, const char* clip) {
  const char* now = MNodeClipNow(node);
  return now && clip && std::strncmp(now, clip, 32) == 0;
}

CNode* MFindNode(CCharMgr* c, const char* name) { return c ? family_m::FindNodeByName(c->m_model, name) : nullptr; }

int32_t MFindArrange(int32_t from, int32_t kindBits, int32_t typeId, int32_t group, const char* namePrefix,
                     CArrangeBase** out) {
  const int32_t n = ArrangeCount();
  const size_t prefixLen = namePrefix ? std::strlen(namePrefix) : 0;
  for (int32_t i = std::max(from, 0); i < n; ++i) {
    CArrangeBase* a = ArrangeAt(i);
    if (!a) continue;
    if (kindBits && !(a->m_kind & kindBits)) continue;
    if (typeId != -1 || group != -1) {
      if (a->m_class != ArrangeClass::kCharacter) continue;
      CCharMgr* c = static_cast<CCharMgr*>(a);
      if (typeId != -1 && c->m_typeId != typeId) continue;
      if (group != -1 && c->m_charGroup != group) continue;
    }
    if (prefixLen && std::strncmp(a->m_name, namePrefix, prefixLen) != 0) continue;
    if (out) *out = a;
    return i;
  }
  if (out) *out = nullptr;
  return -1;
}

void MParkOutOfPlay(CCharMgr* c) {
  if (!c) return;
  c->m_flags |= kCharFlagHidden;
  const Vec4 park{kMParkX, 0.0f, 0.0f, 0.0f};
  c->SetPos(park.x, park.y, park.z);
  c->m_actionPoint = park;
  c->m_home = park;
  c->m_placedPos = park;
}

void MKillSummon(CCharMgr* summon) {
  if (!summon || summon->IsParked()) return;
  ArrangeLockGuard hold(summon);
  if (summon->GetHP() < 1.0f) return;
  const float maxHp = GetStatusValue(summon, 30) + GetStatusValue(summon, 33);
  if (summon->GetHP() > maxHp) family_m::StoreHp(summon, maxHp);
  const float amount = (summon->m_kind & 1) ? std::min(maxHp, 9999.0f) : maxHp;
  const Vec4 at = *summon->GetPos();
  ApplyDamage(summon, &at, &at, amount, 1, 3, nullptr);
  family_m::StoreHp(summon, 0.0f);
}

bool MParkDeadSummon(CCharMgr* summon) {
  if (!summon || summon->GetHP() != 0.0f || !MFirstSlotIs(summon, "ANI_DEAD2")) return false;
  summon->m_flags |= kCharFlagHidden | kCharFlagParked;
  MParkOutOfPlay(summon);
  return true;
}

CCharMgr* MReviveFromReserve(CCharMgr* reserve, const Vec4* position, float yaw, bool bossBattle) {
  if (!reserve || !position) return nullptr;
  reserve->m_yaw = yaw;
  reserve->m_yawTarget = yaw;
  return ReviveMonster(reserve->m_typeId, position, reserve, bossBattle ? 1 : 0);
}

int32_t MGetWorkInt(CCharMgr* c, int32_t code) {
  ScriptValue v{};
  if (!c || !c->GetChrWork(&v, code)) return 0;
  return v.isFloat ? static_cast<int32_t>(std::lround(v.f)) : v.i;
}

float MGetWorkFloat(CCharMgr* c, int32_t code) {
  ScriptValue v{};
  if (!c || !c->GetChrWork(&v, code)) return 0.0f;
  return v.isFloat ? v.f : static_cast<float>(v.i);
}

void MSetWorkInt(CCharMgr* c, int32_t code, int32_t value) {
  if (!c) return;
  ScriptValue v{};
  v.i = value;
  v.f = static_cast<float>(value);
  c->SetChrWork(&v, code);
}

void MSetWorkFloat(CCharMgr* c, int32_t code, float value) {
  if (!c) return;
  ScriptValue v{};
  v.f = value;
  v.i = static_cast<int32_t>(value);
  v.isFloat = 1;
  c->SetChrWork(&v, code);
}

int32_t MMotionId(CCharMgr* c, const char* name) {
  const auto motionId = GetCharaArea().statusHooks.motionId;
  return c && name && motionId ? motionId(c, name) : -1;
}

int32_t MFirstSlotMotion(const CCharMgr* c) { return c ? c->m_anim[0].currentMotion : -1; }

bool MFirstSlotIs(CCharMgr* c, const char* name) {
  const int32_t id = MMotionId(c, name);
  return id >= 0 && MFirstSlotMotion(c) == id;
}

bool MPlayMotion(CCharMgr* c, const char* name) { return c && name && c->SetMainMotionByName(name, 0, 1) != 0; }

Vec4 MLockedPosition(CCharMgr* other) {
  if (!other) return Vec4{};
  ArrangeLockGuard hold(other);
  return *other->GetPos();
}

Vec4 MLockedBodyPoint(CCharMgr* other) {
  Vec4 p{};
  if (!other) return p;
  ArrangeLockGuard hold(other);
  other->GetBodyPoint(&p);
  return p;
}

void InstallFamilyMBases(MonsterClassRegistrar registrar) { (void)registrar; }
