// The leader's ground movement from the left stick: the stick read (walk key, aim assist, held
// stick, panic, camera turn), the held dash with its ramping speed and effect, the body lean of
// a dashing turn, and the choice of the walk, run, strafe, slide or wait motion.
#include <algorithm>
#include <cmath>

#include "chara/char_ai.h"
#include "chara/char_flags.h"
#include "chara/chara_area.h"
#include "chara/motion_play.h"
#include "effect/effect_api.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_object.h"
#include "game/scene_state.h"
#include "party/party_items.h"
#include "party/party_voice.h"
#include "platform/action_bindings.h"
#include "player/camera.h"
#include "player/player_internal.h"
#include "table/balance.h"

using namespace player;

namespace player_move {
namespace {

constexpr int32_t kActionWalk = 114;
constexpr int32_t kActionDash = 134;
constexpr float kStickScale = 1.0f / 127.0f;
// Full tilt squared is 127 squared; at 0.45 of it (0.671 of full tilt) the leader runs.
constexpr float kStickSquareScale = 6.200012e-5f;
constexpr float kRunShare = 0.45f;
constexpr float kDashStart = 45.0f, kDashFull = 60.0f, kDashCap = 120.0f;
constexpr float kLeanMax = 0.34907f;  // 20 degrees

bool Held(int32_t action) { return CheckAction(GetActionBindings(), action, kCheckHeld) != 0; }

GameContext* Context() { return GetCharaArea().game; }

// The left stick, y up; 0 without a game.
void LeftStick(float* x, float* y) {
  GameContext* context = Context();
  const PadBindings* pad = context ? context->padBindings.get() : nullptr;
  *x = pad ? static_cast<float>(GetLeftStickX(*pad)) : 0.0f;
  *y = pad ? -static_cast<float>(GetLeftStickY(*pad)) : 0.0f;
}

float CameraYawOf(GameScene* scene) {
  SceneCamera* cam = SceneCameraOf(scene);
  return cam ? CameraYaw(cam) : 0.0f;
}

bool Is(int32_t motion, int32_t id) { return id >= 0 && motion == id; }

float DashTime() {
  PlayerSceneState* w = SceneWords();
  return w ? w->dashTime : 0.0f;
}

// A side or back motion the set lacks falls back to the forward one.
int32_t Or(int32_t id, int32_t fallback) { return id >= 0 ? id : fallback; }

// The walk or run motion for a strafing leader, by the move direction against the facing.
int32_t StrafeMotion(const CPlayer* p, bool running) {
  const MotionSlotIndex& m = p->m_motionIndex;
  float h = SafeAtan2(p->m_velocity.x, p->m_velocity.y) + kPi - p->StrafeFacing;
  while (h > kPi) h -= kTwoPi;
  while (h <= -kPi) h += kTwoPi;
  const int32_t forward = running ? m.run : m.walk;
  if (h >= -0.7854f && h <= 0.7854f) return forward;
  if (h <= -2.35619f || h >= 2.35619f) return Or(running ? m.runB : m.walkB, forward);
  if (h > 0.0f) return Or(running ? m.runR : m.walkR, forward);
  return Or(running ? m.runL : m.walkL, forward);
}

// Play is stopped for the lean: an event holds the player or fishing runs.
bool PlayStopped() {
  GameContext* context = Context();
  if (context && (context->sceneState.load(std::memory_order_relaxed) & 0x200401u)) return true;
  auto fishing = FishingActiveHook();
  return fishing && fishing();
}

}  // namespace
}  // namespace player_move

using namespace player_move;

void CPlayer::ReadMoveStick(float* x, float* y, Vec4* move) {
  GameScene* scene = Scene();
  float sx, sy;
  LeftStick(&sx, &sy);
  if (Held(kActionWalk)) {
    const float k = sx != 0.0f && sy != 0.0f ? 1.0f / 3.0f : 0.5f;
    sx *= k, sy *= k;
  }
  GameContext* context = Context();
  PlayerSceneState* w = SceneWords();
  SceneObject* aim = w ? w->aimAssistTarget : nullptr;
  if (aim && context && context->gameOptions[21] != 0 && (GetMotionAttrA() & 0xA0000u)) {
    const float* at = aim->Position();
    float dx = at ? at[0] - m_pos.x : 0.0f, dy = at ? at[1] - m_pos.y : 0.0f;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d > 0.0f) dx /= d, dy /= d;
    else dx = dy = 0.0f;
    const float m = std::sqrt(sx * sx + sy * sy), psi = CameraYawOf(scene);
    const float c = std::cos(psi), s = std::sin(psi);
    sx = (c * dx + s * dy) * m;
    sy = (c * dy - s * dx) * m;
  }
  if (StickHoldStrength > 0.0f) {
    float hx = StickHeld[0], hy = StickHeld[1];
    const float l = std::sqrt(hx * hx + hy * hy);
    if (l > 0.0f) hx /= l, hy /= l;
    const float k = std::min(StickHoldStrength, 1.0f) * 127.0f;
    sx = hx * k, sy = hy * k;
  } else {
    StickHeld[0] = sx, StickHeld[1] = sy;
  }
  if (m_conditions.condTime[1] > 0.0f) sx = -sx, sy = -sy;  // panic reverses the stick
  float mx = sx * kStickScale, my = sy * kStickScale;
  SceneCamera* cam = SceneCameraOf(scene);
  if (!cam || !CameraDirectionHold(cam, &mx, &my)) {
    const float psi = cam ? CameraYaw(cam) : 0.0f;
    const float c = std::cos(psi), s = std::sin(psi);
    const float rx = mx * c - my * s, ry = my * c + mx * s;
    mx = rx, my = ry;
  }
  const float l = std::sqrt(mx * mx + my * my);
  if (l > 1.0f) mx /= l, my /= l;
  *x = sx, *y = sy;
  *move = Vec4{mx, my, 0.0f, 0.0f};
}

bool CPlayer::DashStep(float x, float y) {
  GameScene* scene = Scene();
  GameContext* context = Context();
  PlayerSceneState* w = SceneWords();
  const MotionSlotIndex& m = m_motionIndex;
  const int32_t cur = m_anim[0].currentMotion;
  const bool dashing = (m_flags & kCharFlagDashing) != 0;
  bool allowed = context && context->dashUnlocked && !Climbing && !ClimbingMove && Held(kActionDash);
  if (allowed) {
    const bool motion = Is(cur, m.run) || Is(cur, m.wait) || Is(cur, m.dashS) || Is(cur, m.dashL) ||
                        Is(cur, m.airLanding) || Is(cur, m.stepF) || Is(cur, m.stepB);
    allowed = motion || (w && w->aimAssistTarget) || GlideState == 1 || (dashing && !m_onGround);
  }
  bool result = false;
  float time = DashTime();
  if (allowed && (x != 0.0f || y != 0.0f)) {
    if (m_onGround) DashFromGround = 1;
    if (WaterSurfaceHeight - m_pos.z >= 1.0f) DashFromGround = 0;
    m_flags |= kCharFlagDashing;
    time = std::max(time, kDashStart) + FrameStep();
    if (time >= kDashFull) {
      time = std::min(time, kDashCap);
      if (m_onGround && (Is(cur, m.dashS) || Is(cur, m.dashL)) && context && context->frameCounter % 4 == 0)
        if (auto spawn = GetPlayerArea().move.spawnDashEffect)
          spawn(this, GetBalanceInt(BalanceRowId::SYSEFX_DASH, 0));
    }
    if (!Is(cur, m.dashS) && !Is(cur, m.dashL)) RequestMainMotion(m.dashS, -1, 1);
    result = true;
  } else {
    time = 0.0f;
    m_flags &= ~kCharFlagDashing;
    DashFromGround = 0;
  }
  // The speed factors, every tick.
  const float e = std::min(time / kDashFull, 1.0f) * 0.7f;
  float g = e;
  const int32_t bonus = scene ? GetEquipBonus(scene, 1) : 0;
  if (bonus > 0) {
    float k = static_cast<float>(bonus) * 0.02f;
    const int32_t i = m_typeId >= 10 ? m_typeId - 10 : m_typeId;
    if (i >= 0 && i < BalanceColumnCount(BalanceRowId::ACC_CHARASPD_MUL))
      k *= GetBalanceValue(BalanceRowId::ACC_CHARASPD_MUL, i);
    g = e * (1.0f + k);
  }
  const float motionFactor = 1.0f + 0.3375f * e, moveFactor = 1.0f + 0.5625f * g * g;
  if (w) {
    w->dashTime = time;
    w->dashMotionSpeed = motionFactor;
    w->dashMoveSpeed = moveFactor;
  }
  // The movement steps read the factor and the time from the chara area's values.
  CharMoveHooks& hooks = GetCharaArea().moveHooks;
  hooks.dashMul = moveFactor;
  hooks.dashTimer = time;
  return result;
}

float CPlayer::DashLean(float turn, float maxTurn) {
  float r = maxTurn < 0.001f ? 1.0f : (turn / maxTurn) * (turn / maxTurn);
  float wanted = 0.0f, c = 0.75f;
  if (Leader() == this) {
    const MotionSlotIndex& m = m_motionIndex;
    const int32_t cur = m_anim[0].currentMotion;
    if (!m_onGround || !(Is(cur, m.dashS) || Is(cur, m.dashL))) r = 0.0f;
    r *= std::min(DashTime() / kDashFull, 1.0f);
    wanted = turn > 0.01f ? kLeanMax * r : turn < 0.01f ? -kLeanMax * r : 0.0f;
    if (PlayStopped() || Hp(this) < 1.0f)
      c = 0.75f;
    else if (IsMovingIntent(this) ||
             ((std::fabs(m_velocity.x) > 0.1f || std::fabs(m_velocity.y) > 0.1f) && m_moveSpeed > 0.1f))
      c = 0.15f;
  }
  const float before = m_turnLean;
  m_turnLean += (wanted - m_turnLean) * c;
  return before;
}

void CPlayer::ChooseMoveMotion(float x, float y) {
  const MotionSlotIndex& m = m_motionIndex;
  const bool running = (x * x + y * y) * kStickSquareScale >= kRunShare;
  m_runByte = running ? 1 : 0;
  if (!running) m_velocity = Vec4{m_velocity.x * 0.35f, m_velocity.y * 0.35f, m_velocity.z * 0.35f, m_velocity.w * 0.35f};
  const int32_t cur = m_anim[0].currentMotion;
  if (!(m_flags & kCharFlagDashing)) {
    if (Sliding && m_onGround) {
      RequestMainMotion(m.slide, -1, 1);
    } else {
      if (!Is(cur, m.wait) && (Is(cur, m.slide) || Is(cur, m.slideL) || Is(cur, m.slideR))) {
        m_yawTarget = m_yaw;
        SetMainMotionByName("ANI_SLIDE_END", -1, 1);
      }
      int32_t motion = m.wait;
      if ((std::fabs(x) + std::fabs(y)) * kStickScale >= 1e-5f)
        motion = Strafing ? StrafeMotion(this, running) : running ? m.run : m.walk;
      if (!m_jumpActive) {
        for (int32_t part : {1, 0}) {
          int32_t asked = 0;
          if (!m_onGround) asked = RequestMainMotion(m.jump, part, 1);
          if (m_onGround || (asked == 0 && m_anim[part].currentMotion != m.jump))
            RequestMainMotion(motion, part, 1);
        }
      }
    }
  }
  SettleMotionSlots(this, 0.0f);
}

void PlayerMoveInstall() {
  PlayerArea& area = GetPlayerArea();
  PlayerSteps& st = area.steps;
  st.readMoveStick = [](CPlayer* p, float* x, float* y, Vec4* move) { p->ReadMoveStick(x, y, move); };
  st.dashStep = [](CPlayer* p, float x, float y) { p->DashStep(x, y); };
  st.chooseMoveMotion = [](CPlayer* p, float x, float y) { p->ChooseMoveMotion(x, y); };
  st.climbStep = [](CPlayer* p, float x, float y) { p->ClimbStep(x, y); };
  area.move.spawnDashEffect = [](CPlayer* p, int32_t effectId) {
    SpawnEffectAt(0, ResolveEffectSet("THIS", effectId, p), effectId, p->GetPos(), nullptr, nullptr, nullptr, p,
                  nullptr, nullptr, p, nullptr, p, 1.0f, 1.0f);
  };
  area.move.voice = [](GameScene* scene, int32_t member, int32_t situation) {
    PartyVoicePlay(scene, member, situation);
  };
  GetCharaArea().moveHooks.updateTurnLean = [](CCharMgr* c, float turn, float limit) {
    if (CPlayer* p = AsCPlayer(c)) p->DashLean(turn, limit);
  };
}
