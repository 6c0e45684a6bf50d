// The leader hanging on a climbable wall: the stick picks one of eight climbing moves, the jump
// or step button pushes off the wall, pulling down at the wall's foot steps down and pushing up
// where the wall ends climbs over the top. The climbing motions move the character; this only
// chooses them.
#include <cmath>
#include <cstdlib>

#include "chara/action_input.h"
#include "chara/char_ai.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "game/game_context.h"
#include "platform/action_bindings.h"
#include "platform/frame_timer.h"
#include "player/player_internal.h"

using namespace player;

namespace player_climb {
namespace {

constexpr int32_t kActionJump = 104;
constexpr int32_t kActionStep = 133;
constexpr float kClimbRate = 72.0f;     // climbing asks the limiter for this rate every tick
constexpr float kCos67 = 0.38268343f;   // cos 67.5 degrees: below it the move has no vertical part
constexpr float kCos22 = 0.9238795f;    // cos 22.5 degrees: from it on no horizontal part
constexpr int32_t kVoiceClimb = 23;
constexpr uint32_t kMapMask = 3;

void RawStick(int32_t* x, int32_t* y) {
  GameContext* context = GetCharaArea().game;
  const PadBindings* pad = context ? context->padBindings.get() : nullptr;
  *x = pad ? GetLeftStickX(*pad) : 0;
  *y = pad ? -GetLeftStickY(*pad) : 0;
}

// The move for the stick, by its angle: eight sectors, wait at rest.
int32_t ClimbMotion(const MotionSlotIndex& m, float x, float y) {
  if (x == 0.0f && y == 0.0f) return m.climbWait;
  const float s = std::fabs(y) / std::sqrt(x * x + y * y);
  const int32_t vertical = s >= kCos67 ? (y > 0.0f ? 1 : -1) : 0;
  const int32_t horizontal = s < kCos22 ? (x >= 0.0f ? 1 : -1) : 0;
  if (horizontal == 0) return vertical > 0 ? m.climbUp : m.climbDown;
  if (horizontal > 0) return vertical > 0 ? m.climbRightUp : vertical < 0 ? m.climbRightDown : m.climbRight;
  return vertical > 0 ? m.climbLeftUp : vertical < 0 ? m.climbLeftDown : m.climbLeft;
}

}  // namespace
}  // namespace player_climb

using namespace player_climb;

void CPlayer::ClimbStep(float x, float y) {
  const int32_t before = m_anim[0].currentMotion;
  SetMoveVec(0.0f, 0.0f, 0.0f);
  if (!ClimbJumpCheck(x, y)) {
    if (ClimbBlockSign * static_cast<int32_t>(y) > 0) y = 0.0f;
    const int32_t motion = ClimbMotion(m_motionIndex, x, y);
    if (motion != before && before == m_motionIndex.climbWait)
      if (auto voice = GetPlayerArea().move.voice) voice(Scene(), m_typeId - 1, kVoiceClimb);
    RequestMainMotion(motion, -1, 1);
    SettleMotionSlots(this, 0.0f);
  }
  if (auto ready = GetPlayerArea().steps.chargeReadyStep) ready(this, before);
}

bool CPlayer::ClimbJumpCheck(float x, float y) {
  GetFrameTimer()->nextRateOverride = kClimbRate;
  const uint32_t flags = GetMotionAttrA();
  const bool jump = (CheckAction(GetActionBindings(), kActionJump, kCheckPressed) && !(flags & 0x10000u)) ||
                    (IsActionInput(Scene(), kActionStep, kCheckPressed) && !(flags & 0x40u));
  int32_t sx, sy;
  RawStick(&sx, &sy);
  const int32_t h = sx > 64 ? 1 : sx < -64 ? -1 : 0;
  if (ClimbBlockSign * static_cast<int32_t>(y) < 1) ClimbBlockSign = 0;
  else y = 0.0f;
  if (jump) {
    const char* name = h > 0                      ? "ANI_CLIMB_JUMPR_START"
                       : h < 0                    ? "ANI_CLIMB_JUMPL_START"
                       : std::abs(sy) <= 64       ? "ANI_CLIMB_STEP_START"
                       : sy >= 0                  ? "ANI_CLIMB_JUMP_START"
                                                  : "ANI_CLIMB_JUMPB_START";
    SetMainMotionByName(name, -1, 1);
    return true;
  }
  if ((flags & 0x10u) || (x == 0.0f && y == 0.0f)) return false;
  GameScene* scene = Scene();
  const Vec4 pos = m_pos;
  if (y < -64.0f) {
    // Ground under the feet: step down off the wall's foot.
    const Vec4 centre{pos.x, pos.y, pos.z + m_radius * 0.5f, pos.w};
    if (MapSphereTest(scene, this, &centre, m_radius, nullptr, kMapMask, nullptr)) {
      RequestMainMotion(m_motionIndex.climbPart, -1, 1);
      return true;
    }
  }
  if (y > 64.0f) {
    // A ray toward the wall above the head: nothing there means the wall has ended.
    const float t = ClimbYaw, psi = m_yaw;
    const float l = m_radius + m_height + 1.2f;
    const float back = 0.3f * std::cos(t) + l * std::sin(t), up = l * std::cos(t) - 0.3f * std::sin(t);
    const float hx = std::sin(psi), hy = std::cos(psi);
    const Vec4 start{pos.x + back * hx, pos.y + back * hy, pos.z + up, pos.w};
    const Vec4 move{-1.3f * hx, -1.3f * hy, 0.0f, 0.0f};
    if (!MapRayTest(scene, this, &start, &move, nullptr, nullptr, kMapMask, nullptr)) {
      SetMainMotion(m_motionIndex.climbReach, -1, 1);
      return true;
    }
  }
  return false;
}
