#include <algorithm>
#include <cmath>

#include "chara/action_input.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "party/party_items.h"
#include "table/balance.h"
#include "chara/char_status.h"
#include "player/player_internal.h"
#include "sound/sound.h"

using namespace player;

namespace {

// Counts a timer toward 0 from above by the step.
void CountDown(float* t, float step) { *t = std::max(*t - step, 0.0f); }

void GuardFireTimer(CPlayer* p, float step) {
  PlayerSceneState* w = SceneWords();
  if (!(p->GuardFireTime > 0.0f) || (w && w->extraSkillPhase != 0)) return;
  p->GuardFireTime -= step;
  if (p->GuardFireCount < 5 && p->GuardFireTime < 7.0f) {
    p->GuardFireTime = 7.0f;
    if (p->m_scriptHold == 0) ++p->GuardFireCount;
  } else if (p->GuardFireTime < 0.0f) {
    p->GuardFireTime = 0.0f;
  }
}

// Moves a stuck timer: it grows while the character pushes without moving and decays otherwise.
void StuckStep(CPlayer* p, float* timer, bool pushing, bool countDownWhenMoved) {
  const float f = p->m_frameFactor;
  auto decay = [&] {
    if (*timer > 0.0f) *timer *= 1.0f - f * 0.5f;
  };
  if (pushing) {
    const float dx = p->m_pos.x - p->SmoothedPosition.x, dy = p->m_pos.y - p->SmoothedPosition.y,
                dz = p->m_pos.z - p->SmoothedPosition.z;
    if (dx * dx + dy * dy + dz * dz >= 0.001f) {
      decay();
      if (countDownWhenMoved) *timer = std::max(*timer - f, 0.0f);
    } else {
      *timer = std::min(*timer + f, 127.0f);
    }
    const Vec4& q = p->m_pos;
    Vec4& s = p->SmoothedPosition;
    s = Vec4{0.2f * q.x + 0.8f * s.x, 0.2f * q.y + 0.8f * s.y, 0.2f * q.z + 0.8f * s.z, 0.2f * q.w + 0.8f * s.w};
  } else {
    decay();
  }
}

// While a talent runs the regain timer is held (at the full wait while the boost runs, so regain
// resumes at once afterwards); otherwise it counts up and, once the wait is over, the gauge
// refills.
void TalentPowerRegain(CPlayer* p) {
  GameScene* scene = Scene();
  GameContext* context = GetCharaArea().game;
  PlayerSceneState* w = SceneWords();
  if (!scene || !context || !w) return;
  const float wait = GetBalanceValue(BalanceRowId::TALENTPOWER_REGAIN_TIME, 0);
  const bool boost = scene->boostActive != 0;
  const bool busy = p->HookShotState > 1 || p->WallRunState != 0 || p->GlideState != 0 || p->InsightState != 0 ||
                    p->DiveState != 0;
  if (busy && context->percentGauge.load(std::memory_order_relaxed) >= 0) {
    w->talentRegainTimer = boost ? wait : 0.0f;
    return;
  }
  w->talentRegainTimer += p->m_frameFactor;
  if (w->talentRegainTimer < wait * 30.0f) return;
  float x = GetBalanceValue(BalanceRowId::TALENTPOWER_REGAIN_SPEED, 0) * (1.0f / 30.0f) * p->m_frameFactor;
  if (boost) x *= 2.0f;
  x += x * static_cast<float>(GetEquipBonus(scene, 3)) * 0.01f;
  AddPercentGauge(scene, x);
}

}  // namespace

namespace player {
void StuckTest(CPlayer* p, float* timer, bool countDownWhenMoved) {
  const bool input = std::fabs(p->m_moveInput.x) + std::fabs(p->m_moveInput.y) > 0.1f;
  const bool moving = std::fabs(p->m_velocity.x) + std::fabs(p->m_velocity.y) > 0.1f;
  StuckStep(p, timer, input && moving, countDownWhenMoved);
}
void QueuedMotionRequest(CPlayer* p) {
  const AnimSlot& s = p->m_anim[0];
  const bool hold = p->m_scriptHold > 1 || (p->m_scriptHold != 0 && s.currentMotion == s.startedMotion);
  if (s.elapsed > 1.0f && hold && s.pendingMotion >= 0) p->RequestMainMotion(s.pendingMotion, 0, 1);
}
}  // namespace player

int32_t CPlayer::ActionStep() {
  PlayerArea& area = GetPlayerArea();
  PlayerSteps& st = area.steps;
  PlayerSceneState* w = SceneWords();
  const float step = FrameStep();
  const bool alive = Alive(this);
  if (m_target && m_target->m_kind == 0) m_target = nullptr;
  AiLockTarget = nullptr;
  AiLockTime = 0;

  CountDown(&FlashGuardTime, step);
  CountDown(&GuardFinishTime, step);
  GuardFireTimer(this, step);
  if (FlashTimer > 0.0f) FlashTimer = std::max(FlashTimer - step, 0.0f);
  else if (FlashTimer < 0.0f) FlashTimer = std::min(FlashTimer + step, 0.0f);
  if (FlashSlowTime > 0.0f) {
    FlashSlowTime = std::max(FlashSlowTime - step, 0.0f);
    if (FlashSlowTime == 0.0f)
      ClearTimedEntries();
  }

  if (alive) {
    float x = 0.0f, y = 0.0f;
    Vec4 move{};
    // While the leader fishes the stick aims and confirm casts: the leader neither walks nor
    // attacks, and its motions are the fishing mode's.
    auto fishingHook = FishingActiveHook();
    const bool fishing = fishingHook && fishingHook();
    if (!fishing) {
      Reached(this, PlayerStep::ReadMoveStick);
      if (st.readMoveStick) st.readMoveStick(this, &x, &y, &move);
    }
    StickMove[0] = x, StickMove[1] = y;
    const float s = std::fabs(move.x) + std::fabs(move.y);
    if (s > 0.1f)
      if (float* damping = area.camera->StickDamping()) {
        *damping *= 1.0f - 0.1f * std::min(s, 1.0f) * step;
        if (*damping < 0.01f) *damping = 0.0f;
      }
    if (!(GetMotionAttrA() & kActGuarding) && w) w->lockOnCandidate = -1;
    Reached(this, PlayerStep::WallRunSwayStep);
    if (st.wallRunSwayStep) st.wallRunSwayStep(this);
    Reached(this, PlayerStep::DashStep);
    if (st.dashStep) st.dashStep(this, x, y);
    Reached(this, PlayerStep::StaminaRegenStep);
    if (st.staminaRegenStep) st.staminaRegenStep(this);
    Reached(this, PlayerStep::BoostGaugeStep);
    if (st.boostGaugeStep) st.boostGaugeStep(this);
    TalentPowerRegain(this);
    Reached(this, PlayerStep::ChooseAutoTarget);
    if (st.chooseAutoTarget) st.chooseAutoTarget(this);
    if (Climbing) {
      Reached(this, PlayerStep::ClimbStep);
      if (st.climbStep) st.climbStep(this, x, y);
    } else {
      if (m_flags & kCharFlagGuarding) {
        if (!m_noTurn && s > 0.0001f) m_yawTarget = std::atan2(move.x, move.y) + kPi;
        x = y = 0.0f;
      } else {
        SetMoveVec(move.x, move.y, 0.0f);
      }
      if (!fishing) {
        Reached(this, PlayerStep::ChooseMoveMotion);
        if (st.chooseMoveMotion) st.chooseMoveMotion(this, x, y);
        Reached(this, PlayerStep::ProcessActionInput);
        if (st.processActionInput) st.processActionInput(this, m_anim[0].currentMotion);
      }
      Reached(this, PlayerStep::StruggleStep);
      if (st.struggleStep) st.struggleStep(this);
      Reached(this, PlayerStep::AssistJumpMarkerStep);
      if (st.assistJumpMarkerStep) st.assistJumpMarkerStep(this);
    }
    QueuedMotionRequest(this);
    GameScene* scene = Scene();
    for (int32_t i = 0; i < 4; ++i) {
      CPlayer* m = AsCPlayer(ScenePartyMember(scene, i));
      if (m && m->m_kind == 1 && m->AiAction != 1 && m->AiAction != 3 && m->AiAction != 4 && m->AiAction != 5)
        m->AiAction = kAiFollow;
    }
    AiAction = kAiFollow;
    Reached(this, PlayerStep::RestingRecovery);
    if (st.restingRecovery) st.restingRecovery(this);
    StuckTest(this, &StuckTime, false);
    Reached(this, PlayerStep::GuardFireStep);
    if (st.guardFireStep) st.guardFireStep(this);
    Reached(this, PlayerStep::QuickCureInput);
    if (st.quickCureInput) st.quickCureInput(this);
    Reached(this, PlayerStep::PlatformRideStep);
    if (st.platformRideStep) st.platformRideStep(this);
  } else {
    m_target = nullptr;
    const int32_t m = m_anim[0].currentMotion;
    if (m != m_motionIndex.dead2 && (m == m_motionIndex.dead || m_reviveTimer > 0)) player::QueueRequest(33, 0);
  }

  // The menu key.
  const bool key = IsActionInput(CurrentScene(), 107, 1) != 0;
  const bool pad = !key && IsPadActionInput(CurrentScene(), 25);
  if (key || pad) {
    if ((CurrentGameFlag(631) == 0 && CurrentGameFlag(632) == 0) || CurrentGameFlag(556)) {
      const int32_t stone = player::ConditionLevel(this, 2);
      const bool climbing = Climbing || ClimbingMove;
      const bool free = !climbing && (!w || w->pauseValue == 0) &&
                        (GetMotionAttrA() & (kActNoJump | kActNoStep)) != (kActNoJump | kActNoStep);
      if (stone >= 3 || free) {
        if (w) w->menuRequest = key ? 2 : 1;
      } else {
        PlaySE3D(1005, 100);  // the refusal is a menu sound: unplaced
      }
    }
  }

  if (Leader() == this) {
    PlayerCameraLink* cam = area.camera;
    if (cam->EventMode() != 5) cam->SetFollowed(this, &m_cameraHeight);
    if (cam->GameplayFollowed() != this) cam->SetSnapBlendCounter(10);
    cam->SetGameplayFollowed(this);
  }
  UpdateFollowHeight(this, 0);
  if (w) {
    CountDown(&w->coolDown[0], step);
    CountDown(&w->coolDown[1], step);
  }
  GameScene* scene = CurrentScene();
  const float bonus = scene ? static_cast<float>(GetEquipBonus(scene, 9)) : 0.0f;
  const float radius = bonus >= 1.0f ? (bonus + 1.0f) * 25.0f : 25.0f;
  player::RevealAround(&m_pos, radius);
  return 1;
}
