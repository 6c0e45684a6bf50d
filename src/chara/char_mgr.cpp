#include "chara/char_mgr.h"
#include "chara/char_status.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "chara/chara_area.h"
#include "chara/route_plan.h"
#include "chara/scene_access.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/object_detach.h"
#include "game/object_refs.h"
#include "game/game_scene.h"
#include "game/side_modes.h"
#include "effect/effect_api.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "render/kernel/atode.h"
#include "script/script_commands.h"

namespace {

constexpr uint32_t kAtodeArrangeObject = 10;
constexpr uint32_t kContextStateShowAll = 0x1u;
constexpr uint32_t kContextStateShowParty = 0x400u;
constexpr uint32_t kContextStateScriptsHeld = 0x40000u;

GameContext* Game() { return GetCharaArea().game; }

bool InPartySlot(const CArrangeBase* object) {
  const GameContext* game = Game();
  if (!game || !object) return false;
  for (const PartySlotRef& slot : game->objects->partySlots)
    if (slot.character == object) return true;
  return false;
}

void ResetAnimSlot(AnimSlot* a) {
  CNode* node = a->subMotionNode;
  AnimSlotClear(a);
  a->subMotionNode = node;
}

// The object is gone from the deferred-release table's point of view: its kind-10 entries.
void PurgeDeferred(CArrangeBase* object) {
  if (AtodeRecord* record = GetAtodeRecord()) AtodeCancel(record, kAtodeArrangeObject, object);
}

}  // namespace

// ---- Construction and release ----------------------------------------------------------------

CCharMgr::CCharMgr() {
  m_class = ArrangeClass::kCharacter;
  // Every field of the record starts zero; ResetCharFields then sets the defaults.
  std::memset(static_cast<void*>(&m_look), 0,
              static_cast<size_t>(reinterpret_cast<char*>(&m_ownShapeCount + 1) - reinterpret_cast<char*>(&m_look)));
  m_impulseLock.store(0);
  m_objSetSub = -1;
  ScriptRunSetInit(&m_scriptRunSet, kCharRunSetThreads, nullptr);
  ScriptSlotInit(&m_scriptA, &m_scriptRunSet);
  ScriptSlotInit(&m_scriptB, &m_scriptRunSet);
  InitScriptThreads(&m_scriptA.threads, kCharScriptThreads);
  InitScriptThreads(&m_scriptB.threads, kCharScriptThreads);
  // The release steps of a character without a model set the defaults (the model and attach
  // slots are still zero here, so nothing is freed).
  CCharMgr::ReleaseModel();
  m_route.scene = Game() ? Game()->scene : nullptr;
  RouteSearchInit(&m_route, m_serial);  // the route search takes its arena when it first plans
}

CCharMgr::~CCharMgr() {
  CharacterDetach(this);
  const CharDetachHooks& hooks = GetCharaArea().detach;
  if (m_lightSlot >= 0 && m_lightSlot < 64 && hooks.lightSlotUsed && hooks.lightSlotUsed(m_lightSlot) &&
      hooks.clearLightSlot)
    hooks.clearLightSlot(m_lightSlot);
  m_lightSlot = -1;
  CCharMgr::ReleaseData();
  FreeRoutePoints(this);
  FreeRouteList(&m_trailHead);
  CharRouteRelease(&m_route);
  ScriptRunSetDestroy(&m_scriptRunSet);
  FreeScriptThreads(&m_scriptA.threads);
  FreeScriptThreads(&m_scriptB.threads);
}

int32_t CCharMgr::Reset() {
  // Reuse keeps the model, the object-set row and the sub-parts; the scripts go.
  BaseReset();
  StopScriptSlot(&m_scriptA);
  StopScriptSlot(&m_scriptB);
  ResetCharFields(this);
  m_route.lock = m_serial >= 0 ? m_serial % 8 : 0;
  return 1;
}

int32_t CCharMgr::ReleaseModel() {
  if (m_model) {
    m_model->Release(1);
    delete m_model;
    m_model = nullptr;
    for (AnimSlot& a : m_anim) a.subMotionNode = nullptr;
  }
  ReleasePoseBackup();
  FreeCharNodeLists(&m_nodeLists);
  MemFree(m_systemNodes);
  m_systemNodes = nullptr;
  m_systemNodeCount = 0;
  if (m_attachCount > 0) MemFree(m_attach[0]);
  for (void*& p : m_attach) p = nullptr;
  m_attachCount = 0;
  m_status = LevelStatus{};
  m_statusBonus = LevelStatus{};
  m_typeId = -1;
  m_baseMaxHp = m_baseHp = 1.0f;
  ResetCharFields(this);
  OnModelReleased(0);
  return 1;
}

int32_t CCharMgr::ReleaseData() {
  // Parts outlive the array in the object pool; they must not point back at a released owner.
  for (int32_t i = 0; m_subParts && i < m_subPartCount; ++i)
    if (m_subParts[i] && m_subParts[i]->m_partOwner == this) {
      m_subParts[i]->m_partOwner = nullptr;
      m_subParts[i]->m_owner = nullptr;
    }
  MemFree(m_subParts);
  m_subParts = nullptr;
  m_subPartCount = 0;
  MemFree(m_motionTable);
  MemFree(m_hitData);
  MemFree(m_hitTables);
  m_motionTable = m_hitData = m_hitTables = nullptr;
  m_motionDataId = -1;
  CharAtariRemoveOwner(this);
  if (m_scriptA.scriptId >= 0) StopScriptSlot(&m_scriptA);
  if (m_scriptB.scriptId >= 0) StopScriptSlot(&m_scriptB);
  return ReleaseModel();
}

void ResetLookParams(CCharMgr* c) {
  HeadLook& l = c->m_look;
  l.pitchLimit = -0.34907f;
  l.yawLimitPos = 0.87266f;
  l.yawLimitNeg = -0.87266f;
  l.thirdLimit = 0.87266f;
  l.turnRate[0] = l.turnRate[1] = l.turnRate[2] = 0.2f;
  const float factors[6] = {1.0f, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f};
  for (int32_t i = 0; i < 6; ++i) l.factor[i] = factors[i];
  l.nodes[0] = l.nodes[1] = l.nodes[2] = nullptr;
  l.word = 0;
}

void ResetCharFields(CCharMgr* c) {
  ScriptSlotInit(&c->m_scriptA, &c->m_scriptRunSet);
  ScriptSlotInit(&c->m_scriptB, &c->m_scriptRunSet);
  c->m_look = HeadLook{};
  ResetLookParams(c);
  c->m_scriptAlpha = CCharMgr::ScriptAlpha{};
  c->m_colourRecord = CCharMgr::SpecularRecord{};
  c->m_monochrome = CCharMgr::Monochrome{};
  c->m_scriptShadowOffset = 0.0f;
  c->m_tempHide = 0;
  // movement, model and state
  c->m_world = Matrix44{};
  c->m_pos = c->m_prevPos = c->m_frameMove = Vec4{};
  c->m_modelMatrix = Matrix44{};
  MatrixIdentity(&c->m_rotMatrix);
  c->m_moveInput = c->m_prevMoveInput = c->m_velocity = c->m_motionPush = c->m_knockBack = Vec4{};
  for (Vec4& v : c->m_pushVecs) v = Vec4{};
  c->m_impulse = Vec4{};
  c->m_scaleXyzw = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
  c->m_scaleAfter = Vec4{};
  c->m_sizeFactor = 1.0f;
  for (CharCellCode& cc : c->m_cellCodes) cc = CharCellCode{0, -1};
  c->m_mapCell = -1;
  c->m_vSpeed = 0.0f;
  c->m_radius = 0.5f;
  c->m_footHeight = 0.5f;
  c->m_height = 2.0f;
  c->m_stepDown = 4.0f;
  c->m_jumpSpeed = 0.85f;
  c->m_shadowSize = 0.65f;
  c->m_yaw = c->m_yawTarget = c->m_yawGoal = c->m_lastYaw = 0.0f;
  c->m_motionSpeedMul = 1.0f;
  c->m_motionSpeed = 0.0f;
  c->m_moveFlags = c->m_flags2 = c->m_flags3 = c->m_flags = 0;
  c->m_scale = c->m_scaleZ = 1.0f;
  c->m_fadeAlpha = 1.0f;
  c->m_killerTypeId = -1;
  c->m_unseenTime = 10.0f;
  c->m_hideTime = 0.0f;
  for (uint32_t& m : c->m_scriptThreadMarks) m = kScriptThreadFree;
  c->m_scriptThreadWord = -1;
  c->m_lightSlot = -1;
  c->m_useAltYaw = 0;
  c->m_matrixReady = c->m_frameByte = 0;
  c->m_initialMotion = -1;
  c->m_band = -1;
  c->m_motionDataId = -1;
  // conditions and timers
  c->m_conditions = CharConditions{};
  c->m_stunTime = c->m_stunWord = 0.0f;
  c->m_stunAccum = 0;
  for (EasedValue& e : c->m_eased) e = EasedValue{};
  c->m_timed = TimedValue{};
  c->m_glowTime = c->m_glowElapsed = 0.0f;
  c->m_glowActive = 0;
  for (AnimSlot& a : c->m_anim) ResetAnimSlot(&a);
  c->m_work = CharWork{};
}

// ---- CArrangeBase's operations ---------------------------------------------------------------

bool CCharMgr::IsExemptFromSlowdown() {
  if (m_kind & 4) return true;
  if (InPartySlot(this) && IsPlayerClass()) return true;
  return m_exempt != 0;
}

bool CCharMgr::IsDrawable() {
  if (m_hideTime > 0.0f) {
    const GameContext* game = Game();
    const uint32_t state = game ? game->sceneState.load(std::memory_order_relaxed) : 0;
    const bool shown = (state & kContextStateShowAll) || (m_flags & kCharFlagNeverCulled) ||
                       (m_kind == 1 && (state & kContextStateShowParty));
    if (!shown) return false;
  }
  return m_matrixReady && !(m_flags & kCharFlagHidden);
}

void CCharMgr::ClearFrameFlags() {
  m_matrixReady = 0;
  m_frameByte = 0;
  CArrangeBase::ClearFrameFlags();
}

void CCharMgr::SetPos(float x, float y, float z) {
  if (std::isnan(x) || std::isnan(y) || std::isnan(z)) ErrorLog("nan_setpos\n");
  // Other characters' jobs read the position while this one moves (relaxed: each word alone).
  std::atomic_ref<float>(m_pos.x).store(x, std::memory_order_relaxed);
  std::atomic_ref<float>(m_pos.y).store(y, std::memory_order_relaxed);
  std::atomic_ref<float>(m_pos.z).store(z, std::memory_order_relaxed);
}

void CCharMgr::GetLight(CharLight* out) {
  CArrangeBase::GetLight(out);
  out->colour = m_lightColour;
}

bool CCharMgr::IsParked() {
  if (m_owner) return m_owner->IsParked();
  return (m_flags & kCharFlagParked) || m_hidden ||
         std::atomic_ref<const float>(GetPos()->x).load(std::memory_order_relaxed) < kArrangeParkedX;
}

namespace {
CNode* UpperBodyNode(CNode* model) {
  if (!model) return nullptr;
  int32_t counter = 0;
  if (CNode* n = model->FindNode("Bone_upperbody", &counter)) return n;
  counter = 0;
  return model->FindNode("Null_all", &counter);
}
}  // namespace

void CCharMgr::GetUpperBodyPoint(Vec4* out) {
  if (const CNode* n = UpperBodyNode(m_model)) {
    const float* m = n->m_worldmatrix.m;
    *out = Vec4{m[12], m[13], m[14], 1.0f};
    return;
  }
  const Vec4 p = *GetPos();
  *out = Vec4{p.x + m_upperBodyOffset.x, p.y + m_upperBodyOffset.y, p.z + m_upperBodyOffset.z, p.w};
}

const Matrix44* CCharMgr::GetUpperBodyMatrix() {
  const CNode* n = UpperBodyNode(m_model);
  return n ? &n->m_worldmatrix : &m_world;
}

// ---- Own operations with bodies here ---------------------------------------------------------

bool CCharMgr::IsScriptSuspended() {
  const GameContext* game = Game();
  return (m_wanderMode == 6 && m_aiState != 3) || m_scriptHold ||
         (game && (game->sceneState & kContextStateScriptsHeld));
}

void CCharMgr::ClearConditions() {
  std::memset(m_conditions.condTime, 0, sizeof m_conditions.condTime);
  std::memset(m_conditions.condBuild, 0, sizeof m_conditions.condBuild);
  std::memset(m_conditions.condFxTime, 0, sizeof m_conditions.condFxTime);
  m_stunAccum = 0;
  m_stunTime = 0.0f;
  ClearSwoonAndProvoker(this);
}

void CCharMgr::GetConstrainDelta(Vec4* displacement, float* yawDelta) {
  *displacement = Vec4{};
  *yawDelta = 0.0f;
  for (ConstrainLink& link : m_constrain) {
    Vec4 d{};
    float y = 0.0f;
    StepConstrainLink(&link, &d, &y);
    displacement->x += d.x;
    displacement->y += d.y;
    displacement->z += d.z;
    *yawDelta += y;
  }
}

void CCharMgr::StepConstrainLink(ConstrainLink* link, Vec4* displacement, float* yawDelta) {
  (void)link;
  *displacement = Vec4{};
  *yawDelta = 0.0f;
}

void CCharMgr::SetConstrainLink(int32_t link, CNode* node, int32_t followPos, int32_t followRot, int32_t mode) {
  if (link < 0 || link > 1) return;
  ConstrainLink& l = m_constrain[link];
  l.node = node;
  l.followPos = followPos;
  l.followRot = followRot;
  l.mode = mode;
}

void CCharMgr::SetStatusInt(int32_t kind, int32_t value) {
  const ScriptValue v{static_cast<float>(value), value, 0};
  SetStatusValue(kind, &v);
}

void CCharMgr::SetStatusFloat(int32_t kind, float value) {
  const ScriptValue v{value, static_cast<int32_t>(value), 1};
  SetStatusValue(kind, &v);
}

void CCharMgr::AddMoveVec(float x, float y, float z) {
  m_moveInput.x += x;
  m_moveInput.y += y;
  m_moveInput.z += z;
}

void CCharMgr::AddPushVec(float x, float y, float z) {
  m_motionPush.x += x;
  m_motionPush.y += y;
  m_motionPush.z += z;
}

void CCharMgr::AddExtraVec(float x, float y, float z) {
  m_knockBack.x += x;
  m_knockBack.y += y;
  m_knockBack.z += z;
}

int32_t CCharMgr::GetMotionPriority() {
  return m_anim[0].priority > m_anim[1].priority ? m_anim[0].priority : m_anim[1].priority;
}
int32_t CCharMgr::GetMotionValueB() {
  return m_anim[0].set.turnLocked > m_anim[1].set.turnLocked ? m_anim[0].set.turnLocked : m_anim[1].set.turnLocked;
}
int32_t CCharMgr::GetMotionValueA() {
  return m_anim[0].set.attackFlag > m_anim[1].set.attackFlag ? m_anim[0].set.attackFlag : m_anim[1].set.attackFlag;
}

float CCharMgr::GetMotionSpeed() {
  return m_anim[0].speed * m_motionSpeedMul * (m_anim[1].subMotionNode ? m_anim[1].speed : 1.0f);
}

float CCharMgr::GetMotionLimitA() {
  return m_anim[0].set.speedMul < m_anim[1].set.speedMul ? m_anim[0].set.speedMul : m_anim[1].set.speedMul;
}
float CCharMgr::GetMotionLimitB() {
  return m_anim[0].set.speedGain < m_anim[1].set.speedGain ? m_anim[0].set.speedGain : m_anim[1].set.speedGain;
}

void CCharMgr::SetMotionSpeedMul(float x) {
  m_motionSpeedMul = x;
  m_motionSpeed = GetMotionSpeed();
}

int32_t CCharMgr::GetOwnerFlags2(int32_t arg, CCharMgr* object, uint32_t* out, int32_t* out2) {
  (void)arg, (void)out2;
  if (object && out) *out = (object->IsSubPart() && object->m_owner) ? object->m_owner->m_flags2 : object->m_flags2;
  return 1;
}

const Matrix44* CCharMgr::GetNodeMatrix(const char* name) {
  if (!m_model) return &m_world;
  int32_t counter = 0;
  CNode* n = nullptr;
  if (name && name[0] == '@')
    n = m_model->FindNodePrefix(name + 1, &counter);
  else if (name)
    n = m_model->FindNode(name, &counter);
  return n ? &n->m_worldmatrix : &m_model->m_worldmatrix;
}

void CCharMgr::OnObjectRemoved(CArrangeBase* object) {
  if (!object) return;
  if (m_target == object) m_target = nullptr;
  if (m_target2 == object) m_target2 = nullptr;
  if (m_refPointer == object) m_refPointer = nullptr;
  if (m_owner == object) m_owner = m_ownerWord = nullptr;
  if (m_grabbed == object) {
    m_grabbed = nullptr;
    m_grabbedCount = 0;
  }
  if (m_look.lookTarget == object) {
    m_look.lookTarget = nullptr;
    m_look.lookTargetWord = 0;
  }
  ForgetThreadObject(&m_scriptA.threads, object);
  // The own scripts' statements run outside the thread managers; an avoiding walk there must
  // not keep a removed character either.
  for (CharScriptSlot* slot : {&m_scriptA, &m_scriptB})
    if (slot->run.opcode == kScriptOpAvoidWalk && ScratchTarget(slot->run, kScratchAvoidedChr) == object)
      SetScratchTarget(&slot->run, kScratchAvoidedChr, nullptr);
}

void CCharMgr::SetYaw(float x) {
  if (m_useAltYaw)
    m_yawTarget = x;
  else
    m_yaw = x;
}

bool CCharMgr::IsLockOnTarget() { return false; }

bool CCharMgr::ExceedsDepth(float depth) {
  if ((m_kind & 2) && depth > 0.305f) return true;
  if ((m_kind & 1) && depth >= 0.305f) return true;
  return m_depthLimit > 0.0f && depth > m_depthLimit;
}

float CCharMgr::GetMotionMax() {
  return m_anim[0].move.pushSpeed > m_anim[1].move.pushSpeed ? m_anim[0].move.pushSpeed : m_anim[1].move.pushSpeed;
}

// ---- Detach and the pool walks ---------------------------------------------------------------

void NotifyObjectRemoved(CArrangeBase* object) {
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CArrangeBase* o = ArrangeAt(i);
    CCharMgr* c = AsCharMgr(o);
    if (c && o != object && o->m_kind != 0) c->OnObjectRemoved(object);
  }
}

void CharacterDetach(CCharMgr* c) {
  const CharDetachHooks& h = GetCharaArea().detach;
  auto run = [c](void (*step)(CCharMgr*)) {
    if (step) step(c);
  };
  GameContext* game = Game();
  GameScene* scene = CurrentScene();
  if (scene) DetachCharMarkers(&scene->markers, c);
  run(h.pairRecords);
  run(h.camera);
  ClearCharHooks(c);
  // The effect instances that follow it, take its time or are owned by it.
  EffectBridge::DetachObject(game ? game->effects : nullptr, c);
  run(h.followers);
  if (scene) CharIconReleaseByOwner(&scene->charIcons, c);
  SceneForgetLockOn(scene, c);
  SideDefence().ForgetCharacter(scene, c);
  CharAtariRemoveOwner(c);
  NotifyObjectRemoved(c);
  run(h.trails);
  run(h.bullets);
  run(h.mapLights);
  run(h.groupRepels);
  ContextForgetBoss(game, c);
  run(h.sceneReturns);
  TalkWindowsForgetSpeaker(scene, c);
  run(h.instanced);
  run(h.popups);
  run(h.continuous);
  run(h.damageNumbers);
  if (game) {
    if (game->objects->leader == c) game->objects->leader = nullptr;
    if (game->objects->mainOwner == c) game->objects->mainOwner = nullptr;
  }
}

float RandomScaleBetween(float min, float max) {
  if (min <= 0.01f) min = 0.9f;
  if (max <= 0.01f) max = 1.1f;
  const float band = static_cast<float>(hal::CrtRand() & 3);
  return (RandomUnitFloat() * 0.25f + band) * 0.30769232f * (max - min) + min;
}

CArrangeBase* ResetArrangeById(int32_t id) {
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CArrangeBase* o = ArrangeAt(i);
    if (!o || o->m_objectId != id) continue;
    o->Reset();
    CCharMgr* c = AsCharMgr(o);
    if (c && (c->m_kind & 0xFF) != 0) {
      for (int32_t k = 0; c->m_subParts && k < c->m_subPartCount; ++k)
        if (c->m_subParts[k]) c->m_subParts[k]->m_owner = c;
    }
    return o;
  }
  return nullptr;
}

void ReleaseAllArrangeObjects() {
  GameContext* game = Game();
  if (game) game->objects->leader = nullptr;
  for (int32_t i = ArrangeCount() - 1; i >= 0; --i) {
    CArrangeBase* o = ArrangeAt(i);
    if (!o) continue;
    PurgeDeferred(o);
    delete o;
  }
  if (game)
    for (PartySlotRef& slot : game->objects->partySlots) slot.character = nullptr;
}

int32_t ReleaseNonPartyObjects() {
  GameContext* game = Game();
  for (int32_t i = ArrangeCount() - 1; i >= 0; --i) {
    CArrangeBase* o = ArrangeAt(i);
    if (!o) continue;
    int32_t slot = -1;
    if (o->m_kind == 1 && game)
      for (int32_t s = 0; s < kPartySlotCount && slot < 0; ++s)
        if (game->objects->partySlots[s].character == o) slot = s;
    if (slot >= 0) {
      int32_t* state = game->scene ? &game->scene->save.memberState[slot] : nullptr;
      if (CCharMgr* c = AsCharMgr(o); c && state && *state == 4) {
        *state = 5;
        c->SetMainMotionByName(c->m_baseHp < 1.0f ? "ANI_DEAD2" : "ANI_WAIT", -1, 1);
      }
      continue;
    }
    PurgeDeferred(o);
    delete o;
  }
  return 1;
}

void ClearItemEventFlags() {
  if (GameContext* game = Game()) game->objects->itemEventFlags = 0;
}

namespace {

void PrepareNode(CNode* root, CNode* node) {
  for (int32_t i = 0; i < node->m_childcount; ++i)
    if (node->m_children[i]) PrepareNode(root, node->m_children[i]);
  const Vec4 off = node->m_offset;
  const bool offset = off.x != 0.0f || off.y != 0.0f || off.z != 0.0f;
  if ((node->m_flags & 0x400u) && offset) {
    // The offset volume moves to its companion "<name>csp", which sits at the offset.
    char name[64];
    size_t n = 0;
    while (n < 60 && node->m_name[n]) {
      name[n] = node->m_name[n];
      ++n;
    }
    std::memcpy(name + n, "csp", 4);
    int32_t counter = 0;
    if (CNode* companion = root->FindNode(name, &counter); companion && companion != node) {
      companion->m_flags |= node->m_flags & 0x580u;
      node->m_flags = (node->m_flags & ~0x580u) | 0x20u;
      companion->m_collattr = node->m_collattr;
      companion->m_offset = Vec4{0.0f, 0.0f, 0.0f, off.w};
      companion->m_pos.x = off.x;
      companion->m_pos.y = off.y;
      companion->m_pos.z = off.z;
    }
  } else if (node->m_flags & 0x800u) {
    const float cx = (node->m_bboxmin.x + node->m_bboxmax.x) * 0.5f;
    const float cy = (node->m_bboxmin.y + node->m_bboxmax.y) * 0.5f;
    if (std::fabs(cx) + std::fabs(cy) > 0.001f) {
      const float hx = (node->m_bboxmax.x - node->m_bboxmin.x) * 0.5f;
      const float hy = (node->m_bboxmax.y - node->m_bboxmin.y) * 0.5f;
      node->m_bboxmin.x = -hx;
      node->m_bboxmax.x = hx;
      node->m_bboxmin.y = -hy;
      node->m_bboxmax.y = hy;
    }
  }
  if (node->m_flags & 0x800u) {
    node->m_offset.x = node->m_offset.y = node->m_offset.z = 0.0f;
  }
}

}  // namespace

void PrepareModelNodes(CCharMgr* character, CNode* node) {
  if (!node) return;
  PrepareNode(character && character->m_model ? character->m_model : node, node);
}
