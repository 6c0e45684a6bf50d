#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "chara/char_move.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "model/mesh_draw_list.h"
#include "model/node.h"
#include "motion/effect_commands.h"
#include "player/player_internal.h"

namespace player {

GameScene* Scene() { return CurrentScene(); }
PlayerSceneState* SceneWords() {
  GameScene* s = Scene();
  return s ? &s->player : nullptr;
}
CCharMgr* Leader() { return SceneLeader(Scene()); }
float FrameStep() {
  GameScene* s = Scene();
  return s ? s->frameStep : 1.0f;
}
float Hp(CCharMgr* c) { return ShownHp(c); }
bool Alive(CCharMgr* c) { return Hp(c) >= 1.0f; }
void CheckNan(const Vec4& v) {
  for (float f : {v.x, v.y, v.z, v.w})
    if (std::isnan(f)) ErrorLog("nan");
}

}  // namespace player

using namespace player;

const char* const kPlayerMotionNames[kPlayerMotionCount] = {
    "ANI_BOM1", "ANI_BOM2", "ANI_BOM3", "ANI_FEAR_S", "ANI_FEAR", "ANI_STEP_F", "ANI_STEP_B", "ANI_STAGGER",
    "ANI_GUARD", "ANI_DASH_S", "ANI_DASH_L", "ANI_DASH_ATK", "ANI_SLIDE", "ANI_SLIDE_L", "ANI_SLIDE_R",
    "ANI_AIR_LANDING", "ANI_CLIMB_GRIP", "ANI_CLIMB_GRIPDOWN", "ANI_CLIMB_PART", "ANI_CLIMB_REACH",
    "ANI_CLIMB_WAIT", "ANI_CLIMB_UP", "ANI_CLIMB_DOWN", "ANI_CLIMB_RIGHT", "ANI_CLIMB_LEFT", "ANI_CLIMB_RIGHTUP",
    "ANI_CLIMB_RIGHTDOWN", "ANI_CLIMB_LEFTUP", "ANI_CLIMB_LEFTDOWN", "ANI_TALENT1_START", "ANI_TALENT1_CANCEL",
    "ANI_TALENT1_LOOP", "ANI_TALENT1_END", "ANI_TALENT2_START", "ANI_TALENT2_LOOP", "ANI_TALENT2_END",
    "ANI_TALENT2_END2", "ANI_TALENT2_END_NG", "ANI_TALENT3_START", "ANI_TALENT3_LOOP", "ANI_TALENT3_END",
    "ANI_TALENT4_START", "ANI_TALENT4_LOOP", "ANI_TALENT4_END", "ANI_TALENT5_START", "ANI_TALENT6_START",
    "ANI_TALENT6_LOOP", "ANI_TALENT6_END", "ANI_TALENT6_END2"};

namespace {

bool InMotions(CPlayer* p, int32_t first, int32_t count) {
  const int32_t m = p->m_anim[0].currentMotion;
  if (m < 0) return false;
  for (int32_t i = first; i < first + count; ++i)
    if (p->MotionIds()[i] == m) return true;
  return false;
}

}  // namespace

// One counter with the motion scripts' shared hit ids, so no two owners ever share an id.
uint64_t NextEffectOwnerId() { return NextSameEfxUid(); }

static_assert(offsetof(MotionSlotIndex, bom1) == kMotionSlotGroup1 * sizeof(int32_t) &&
                  kMotionSlotGroup2 == kPlayerMotionCount,
              "the player motion ids are the motion index's second group");

CPlayer::CPlayer() {
  for (int32_t i = 0; i < kPlayerMotionCount; ++i) MotionIds()[i] = -1;
  WanderYaw = RandomUnitFloat() * kPi * 2.0f;
  DiveEffectOwnerId = NextEffectOwnerId();
  CheckNan(SmoothedPosition);
  m_moveSpeed = 0.0f;
  m_accel = 0.01f;
  m_decel = 0.01f;
  m_turnRate = 0.75f;
}

CPlayer::~CPlayer() {
  if (ExtraTextureSlot != -1) {
    if (GameContext* game = GetCharaArea().game) ReleaseHeldTexture(game, &ExtraTextureSlot);
    ExtraTextureSlot = -1;
  }
  for (MeshDrawList*& list : AddonDrawLists) {
    if (!list) continue;
    FreeMeshDrawList(list);
    MemFree(list);
    list = nullptr;
  }
  MemFree(MarkedNodeNames);
  MarkedNodeNames = nullptr;
  MarkedNodeCount = 0;
}

int32_t CPlayer::Reset() {
  const Vec4& p = m_pos;
  ErrorLog("Set Player at %f %f %f\n", static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z));
  return 1;
}

CCharMgr* CPlayer::GetFollowTarget() { return FollowTarget ? FollowTarget : Leader(); }

const Matrix44* CPlayer::GetNamedPoint(const char* name) {
  if (name && std::strcmp(name, "HSTARGET") == 0) return &HookShotTargetMatrix;
  if (name && std::strcmp(name, "HSMOVETARGET") == 0) return &HookShotMoveMatrix;
  return CCharMgr::GetNodeMatrix(name);
}

bool CPlayer::IsBusy() {
  if ((m_flags & kCharFlagsPinned) != 0 || (m_flags3 & kCharFlag3Pinned) != 0) return true;
  PlayerSceneState* w = SceneWords();
  return SkillMode != 0 && w && w->extraSkill;
}

float CPlayer::GetInvincibleTime() {
  PlayerSceneState* w = SceneWords();
  if ((w && w->flashGuardTime > 0.0f) || GuardFlashTime > 0.0f) return 5.0f;
  return CCharMgr::GetInvincibleTime();
}

int32_t CPlayer::AttackAttr() const {
  switch (PartyRecord ? PartyRecord->attackType : 0) {
    case 24: return 1;
    case 25: return 2;
    case 26: return 4;
    case 67: return 7;
    default: return 0;
  }
}

void CPlayer::ResetPartyState(int32_t) {
  StickMove[0] = StickMove[1] = 0.0f;
  StickHeld[0] = StickHeld[1] = 0.0f;
  StickHoldStrength = 0.0f;
  AttackRequest = StepRequest = 0;
  AiAction = kAiFollow;
  AiHold = 0;
  AiLockTarget = nullptr;
  AiLockTime = 0;
  FollowTarget = nullptr;
  FollowerWaiting = 0;
  JustPlaced = 0;
  StuckTime = 0.0f;
  SmoothedPosition = m_pos;
}

int32_t CPlayer::GetAttributeMask() {
  if (AttributeOverride != 0) {
    if (AttributeOverride == 7) return 7;
    for (int32_t bit : {1, 2, 4})
      if (AttributeOverride & bit) return bit;
  }
  int32_t kind = 0;
  float timers[3] = {0, 0, 0};
  float all = 0;
  auto read = GetPlayerArea().services.memberAttributes;
  if (!read || !read(this, &kind, timers, &all)) return 0;
  int32_t k = kind == 24 ? 1 : kind == 25 ? 2 : kind == 26 ? 4 : kind == 67 ? 7 : 0;
  if (timers[0] > 0.0f || timers[1] > 0.0f || timers[2] > 0.0f) k = 0;
  if (timers[0] > 0.0f) k |= 1;
  if (timers[1] > 0.0f) k |= 2;
  if (timers[2] > 0.0f) k |= 4;
  if (all > 0.0f) k = 7;
  return k;
}

float CPlayer::GetModelAlpha() {
  const float base = CCharMgr::GetFadeAlpha();
  return WarpTimer < 0.0f ? base * WarpFade : base;
}

void CPlayer::OnObjectRemoved(CArrangeBase* object) {
  if (object && object == PendingSkillTarget) {
    PendingSkillTarget = nullptr;
    PendingSkillId = 0;
  }
  if (object && object == AiLockTarget) {
    AiLockTarget = nullptr;
    AiLockTime = 0;
  }
  if (object && object == PlatformObject) {
    PlatformMatrix = IdentityMatrix;
    PlatformLocalPoint = Vec4{};
    PlatformNode = nullptr;
    PlatformObject = nullptr;
    PlatformFlag = 0;
  }
  CCharMgr::OnObjectRemoved(object);
}

void CPlayer::ClearMovement(int32_t full) {
  CheckNan(PushVelocity);
  CheckNan(ExtraVelocity);
  PushVelocity = ExtraVelocity = Vec4{};
  Sliding = 0;
  if (full != 0) {
    if (PlayerSceneState* w = SceneWords()) {
      w->extraSkill = 0;
      w->extraSkillPhase = 0;
    }
    SkillMode = 0;
    CurrentSkillId = -1;
    GuardFlashTime = 0.0f;
  }
  CCharMgr::ClearMovement(full);
}

int32_t CPlayer::DodgeStep(int32_t kind, int32_t mode, const Vec4* move, int32_t steps, int32_t a, int32_t b,
                           void* out) {
  CPlayer* leader = AsCPlayer(Leader());
  if ((leader && (leader->Climbing || leader->ClimbingMove)) || Climbing || ClimbingMove) a &= ~1;
  return CCharMgr::DodgeStep(kind, mode, move, steps, a, b, out);
}

int32_t CPlayer::AdvanceSlotMotion(float frameTime, float frameTime2, int32_t which) {
  ScriptValue discard{};
  GetChrWork(&discard, kChrWorkBattleMode);
  CCharMgr* leader = Leader();
  GameContext* game = GetCharaArea().game;
  const uint32_t stop = game ? game->stopFlags : 0;
  CPlayer* lp = AsCPlayer(leader);
  const bool keep = leader == this && !(stop & 1u) && (CurrentGameFlag(509) == 0 || (lp && !lp->Disguised)) &&
                    !(stop & 0x200400u);
  if (!keep) ClearChargeReady();
  return CCharMgr::AdvanceSlotMotion(frameTime, frameTime2, which);
}

void CPlayer::PreStep() {
  // A fade asked for (the fishing game hiding the party, a script) comes first.
  if (StepCameraFade(this)) return;
  // The model's fade alpha: the draw alpha is worked out from it anew at every draw.
  auto clampAlpha = [this](float d) { m_fadeAlpha = std::clamp(m_fadeAlpha + d, 0.0f, 1.0f); };
  PlayerSceneState* w = SceneWords();
  if (w && w->partyShowTimer > 0.0f) {
    clampAlpha(0.2f);
    return;
  }
  CCharMgr* leader = Leader();
  if (leader && leader != this) {
    const bool hiding = CurrentGameFlag(585) || CurrentGameFlag(615) || CurrentGameFlag(629);
    if (hiding && !player::BossBattle()) {
      clampAlpha(-0.2f);
      return;
    }
    Vec4 c{};
    if (ContextOption(GetCharaArea().game, 25) == 0 && GetPlayerArea().camera->DepthReference(&c)) {
      const Vec4& a = *leader->GetPos();
      const Vec4& b = m_pos;
      float u[3] = {a.x - c.x, a.y - c.y, (a.z - c.z) * 0.5f};
      float v[3] = {a.x - b.x, a.y - b.y, (a.z - b.z) * 0.5f};
      const float lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
      const float lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      const float dot = lu > 0.0f && lv > 0.0f ? (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (lu * lv) : 0.0f;
      clampAlpha(dot > 0.5f ? -0.2f : 0.2f);
      return;
    }
  }
  CCharMgr::PreStep();
}

void CPlayer::MoveUpdate() {
  if (!Submerged && std::fabs(SinkOffset) <= 0.01f && SinkVelocity == 0.0f) {
    SinkOffset = SinkVelocity = 0.0f;
    return;
  }
  const float f = m_frameFactor;
  SinkOffset += SinkVelocity * f;
  if (SinkVelocity > 0.0f) SinkVelocity = std::max(SinkVelocity - 0.05625f * f, 0.0f);
  else if (SinkVelocity < 0.0f) SinkVelocity = std::min(SinkVelocity + 0.085f * f, 0.0f);
  if (Submerged) {
    if (SinkOffset >= -0.1f) {
      SinkOffset = -0.1f;
      SinkVelocity = 0.0f;
    } else {
      SinkOffset -= 0.875f * SinkOffset * f * 0.5f;
    }
  } else {
    SinkOffset -= 0.875f * SinkOffset * f * 0.5f;
    if (std::fabs(SinkOffset) < 0.01f) SinkOffset = SinkVelocity = 0.0f;
  }
}

void CPlayer::UpdateSkillMode(int32_t arg) {
  (void)arg;
  if (SkillMode == 3 && m_scriptHold == 0) {
    CurrentSkillId = -1;
    SkillMode = 0;
    if (PlayerSceneState* w = SceneWords()) w->extraSkill = 0;
  }
}

void CPlayer::ChooseAttackTarget(int32_t arg) {
  Reached(this, PlayerStep::ChooseAttackTarget);
  if (auto f = GetPlayerArea().steps.chooseAttackTarget) f(this, arg);
}
void CPlayer::SeekItem() {
  Reached(this, PlayerStep::SeekItem);
  if (auto f = GetPlayerArea().steps.seekItem) f(this);
}
void CPlayer::PartyMoveStep(bool flee) {
  Reached(this, PlayerStep::PartyMoveStep);
  if (auto f = GetPlayerArea().steps.partyMoveStep) f(this, flee);
}

void CPlayer::ResetNormalAttack(bool play) {
  if (play) RequestMainMotionByName("ANI_ATK0", -1, 1);
  AttackPowerScale = 1.0f;
}

int32_t CPlayer::ResetActionState() {
  m_speedMul = m_speedMulDefault;
  FlashGuardTime = FlashTimer = GuardFinishTime = FlashSlowTime = GuardFireTime = 0.0f;
  GuardFireCount = 0;
  AiSkillDelay = 0;
  AiTurnFrames = 0;
  AiTimer = -1.0f;
  WarpFade = 1.0f;
  const int32_t wait = m_ani.wait;
  auto backToWait = [this, wait](int32_t first, int32_t count) {
    if (InMotions(this, first, count)) SetMainMotion(wait, 0, 1);
  };
  // Hook shot: start and loop only.
  if (m_anim[0].currentMotion >= 0 &&
      (m_anim[0].currentMotion == MotionIds()[29] || m_anim[0].currentMotion == MotionIds()[31]))
    SetMainMotion(wait, 0, 1);
  HookShotState = 0;
  HookShotTargetId = 0;
  HookAimTime = 0.0f;
  backToWait(38, 3);
  GlideState = 0;
  if (InMotions(this, 33, 3) || InMotions(this, 37, 1)) SetMainMotion(wait, 0, 1);
  WallOrientation = WallContactPoint = WallNormal = Vec4{};
  WallGripTime = WallRunTime = WallEndTime = WallCooldown = 0.0f;
  WallRunState = 0;
  backToWait(41, 3);
  InsightState = 0;
  ChargeTime = 0.0f;
  InsightLooping = 0;
  RestoreNormalMotion(this, 1);
  return 1;
}

void CPlayer::ClearChargeReady() {
  if (Leader() != this) return;
  if (PlayerSceneState* w = SceneWords()) {
    w->chargeReadyCount = 0;
    w->chargeReady = 0;
  }
}

int32_t CPlayer::ResetLowerBodyLink() {
  LowerBodyMatrix = IdentityMatrix;
  LowerBodyOffset = Vec4{};
  LowerBodyNode = nullptr;
  return 0;
}
