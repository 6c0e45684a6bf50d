// The horizontal step: walking velocity, pushes, knock-back, constraint links, the collision
// move and turning.
#include <cmath>

#include "chara/char_mgr.h"
#include "chara/char_move.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/player_stub.h"
#include "chara/scene_access.h"
#include "effect/effect_area.h"
#include "game/map_rules.h"
#include "libmisc/errorlog.h"
#include "table/balance.h"

namespace {

void ZeroVec(Vec4* v) {
  if (std::isnan(v->x) || std::isnan(v->y) || std::isnan(v->z) || std::isnan(v->w)) ErrorLog("nan");
  *v = Vec4{};
}
void ZeroVec(CrossVec4* v) {
  Vec4 value = *v;
  ZeroVec(&value);
  *v = value;
}

float Len3(const Vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The monster's share of an external push by the grade of its status block.
float PushGradeShare(int8_t grade) {
  switch (grade) {
    case -1: return 1.75f;
    case 0: return 1.0f;
    case 1: return 0.3f;
    default: return 0.0f;
  }
}

}  // namespace

void CCharMgr::HorizontalStep(int32_t allowBump, int32_t arg) {
  (void)arg;
  CharMoveHooks& hooks = GetCharaArea().moveHooks;
  const float f = m_frameFactor;
  CCharMgr* leader = MoveLeader();
  const bool isLeader = this == leader;
  const bool party = m_kind == 1;
  CPlayerBody* player = AsPlayer(this);
  const float* cond = m_conditions.condTime;

  // 1: status slow factor.
  const int32_t level2 = StatusValueToLevel(2, cond[2]);
  const float l4 = (static_cast<float>(StatusValueToLevel(4, cond[4])) + 1.0f) * 0.5f;
  const float heavy = BalanceColumnCount(BalanceRowId::STATUS_HEAVY) >= 3 ? GetBalanceValue(BalanceRowId::STATUS_HEAVY, 2) : 0.0f;
  float t = 1.0f;
  bool slowed = false;
  if (level2 > 0) t = 1.0f - (1.0f - heavy) * static_cast<float>(level2), slowed = true;
  if (l4 > 0.0f && StatusValueToLevel(4, cond[4]) > 0) t *= 1.0f - (1.0f - heavy) * l4, slowed = true;
  const bool applySlow = slowed && (!player || player->m_slowImmune == 0.0f);

  // 2.
  if (player && party && !(m_flags & kCharFlagStickyLanding)) player->m_stickyLanding = 0;
  SteerJumpToTarget();
  m_wasOnGround = m_onGround;

  // 3: cancellations.
  auto cancelAll = [this](bool shifts) {
    ZeroVec(&m_moveInput), ZeroVec(&m_prevMoveInput), ZeroVec(&m_motionPush), ZeroVec(&m_knockBack);
    ZeroVec(&m_hitPush), ZeroVec(&m_extPush), ZeroVec(&m_stepShift);
    if (shifts) ZeroVec(&m_extShift);
  };
  if (level2 >= 3) {
    ZeroVec(&m_moveInput), ZeroVec(&m_prevMoveInput);
  } else if (cond[12] > 0.0f || cond[13] > 0.0f) {
    cancelAll(cond[12] > 0.0f);
  }
  if (hooks.partyFreeze || (party && m_baseHp < 1.0f)) cancelAll(true);

  // 4: held.
  if (TestFlagsB()) {
    ZeroVec(&m_moveInput), ZeroVec(&m_motionPush), ZeroVec(&m_knockBack);
    ZeroVec(&m_hitPush), ZeroVec(&m_stepShift), ZeroVec(&m_extShift);
  }
  const bool held = TestFlagsB();
  float s = 0.0f, o = 0.0f;
  Vec4 in = m_moveInput;
  Vec4 mainStep{}, q{}, d{};
  bool aiMember = false;
  if (!held) {
    // 5: target speed.
    if (party) {
      o = 1.0f;
      aiMember = !isLeader && m_baseHp >= 1.0f;
    } else {
      o = m_runByte ? m_runSpeed : m_walkSpeed;
    }
    if ((m_flags2 & (kCharFlag2HitHold2 | kCharFlag2HitHold3 | kCharFlag2NoMoveInput)) ||
        ((m_kind & 4) && m_stopTime > 0.0f))
      in = Vec4{};
    if (std::fabs(in.x) + std::fabs(in.y) + std::fabs(in.z) >= 0.0001f) {
      o *= m_speedMul;
    } else {
      if (!(party && (m_flags & kCharFlagDiving))) in = m_prevMoveInput;
      o = 0.0f;
    }
    // 6: speed.
    if (m_moveSpeed < o)
      m_moveSpeed = std::fmin(m_moveSpeed + m_accel, o);
    else
      m_moveSpeed = std::fmax(m_moveSpeed - m_decel, o);
    m_moveSpeed = std::fmin(m_moveSpeed, GetMotionLimitB());
    s = GetMotionLimitA() * m_moveSpeed;
    // 7: the party member's move-speed bonus.
    if (party && player && !(hooks.contextFlags & 0x200401u) && player->m_moveSpeedBonus > 0)
      s *= 1.0f + static_cast<float>(player->m_moveSpeedBonus) * 0.01f;
    // 8: the leader swims slower and dashes along its facing.
    Vec4 dir = in;
    if (isLeader) {
      if (m_flags & kCharFlagSwimming) s *= 0.6f;
      if (m_flags & kCharFlagDashing) {
        s *= hooks.dashMul;
        if (!player || player->m_controlMode != 1) {
          m_yawGoal = m_yaw;
          dir = Vec4{-std::sin(m_yaw), -std::cos(m_yaw), 0.0f, 0.0f};
        }
      }
    }
    // 9.
    if (applySlow) dir.x *= t, dir.y *= t;
    if (hooks.contextFlags & 0x1u) s = o > 0.0f ? m_speedMul : 0.0f;
    // 10: walking velocity.
    const Vec4 target{dir.x * 0.15f * s, dir.y * 0.15f * s, dir.z * 0.15f * s, 0.0f};
    const float vLen = Len3(m_velocity), tLen = Len3(target);
    float k = std::pow(m_onGround ? 0.01f : 0.85f, f);
    if (vLen < 0.01f)
      k = 0.0f;
    else if (vLen < tLen)
      k *= 1.0f - std::fmin(0.5f / vLen * tLen, 1.0f);
    m_velocity = Vec4{(m_velocity.x - target.x) * k + target.x, (m_velocity.y - target.y) * k + target.y,
                      (m_velocity.z - target.z) * k + target.z, 0.0f};
    const float carry = m_onGround ? 0.015f : 0.05f;
    mainStep = Vec4{m_velocity.x + carry * m_lastStep.x, m_velocity.y + carry * m_lastStep.y,
                    m_velocity.z + carry * m_lastStep.z, carry * m_lastStep.w};
    // 11: knock-back, hit push, external push.
    Vec4 kb{0.65f * m_knockBack.x, 0.65f * m_knockBack.y, 0.0f, 0.65f * m_knockBack.w};
    if (applySlow) kb.x *= t, kb.y *= t;
    const float kbSq = kb.x * kb.x + kb.y * kb.y;
    if (kbSq > 0.7225f) {
      const float l = std::sqrt(kbSq);
      kb.x = kb.x / l * 0.85f, kb.y = kb.y / l * 0.85f, kb.w *= 0.85f;
    }
    mainStep.x += kb.x, mainStep.y += kb.y, mainStep.w += kb.w;
    const float decay = std::fmax(1.0f - (m_onGround ? 0.3f : 0.15f) * f, 0.0f);
    if (m_hitPush.x != 0.0f || m_hitPush.y != 0.0f) {
      Vec4 p{m_hitPush.x, m_hitPush.y, 0.0f, m_hitPush.w};
      if (applySlow) p.x *= t, p.y *= t;
      const float pSq = p.x * p.x + p.y * p.y;
      if (pSq > 0.25f) {
        const float l = std::sqrt(pSq);
        p.x = p.x / l * 0.5f, p.y = p.y / l * 0.5f, p.w *= 0.5f;
      }
      mainStep.x += p.x, mainStep.y += p.y, mainStep.w += p.w;
      m_hitPush = Vec4{m_hitPush.x * decay, m_hitPush.y * decay, m_hitPush.z * decay, m_hitPush.w * decay};
      if (std::fabs(m_hitPush.x) + std::fabs(m_hitPush.y) < 0.001f) ZeroVec(&m_hitPush);
    }
    m_knockBack = Vec4{m_knockBack.x * decay, m_knockBack.y * decay, m_knockBack.z * decay, m_knockBack.w * decay};
    if (std::fabs(m_knockBack.x) + std::fabs(m_knockBack.y) < 0.001f) ZeroVec(&m_knockBack);
    auto addExtPush = [&]() {
      float ex = m_extPush.x, ey = m_extPush.y;
      const float l = std::sqrt(ex * ex + ey * ey);
      if (l > 2.0f) ex = ex / l * 2.0f, ey = ey / l * 2.0f;
      if (party) {
        if (!(GetMotionMax() > 0.0f)) mainStep.x += ex, mainStep.y += ey;
      } else if (m_kind & 4) {
        if (f != 0.0f) {
          const float share = PushGradeShare(m_statusGrade);
          mainStep.x += ex * share, mainStep.y += ey * share;
        } else {
          const float k0 = 1.0f - hooks.tickFactor * 0.15f;
          m_extPush.x *= k0, m_extPush.y *= k0;
        }
      } else {
        mainStep.x += ex, mainStep.y += ey;
      }
    };
    const float extDecay = std::fmax(1.0f - 0.15f * f, 0.0f);
    m_extPush.x *= extDecay, m_extPush.y *= extDecay;
    if (std::fabs(m_extPush.x) + std::fabs(m_extPush.y) >= 0.001f)
      addExtPush();
    else
      ZeroVec(&m_extPush);
    // 12: the animation slots' timed pushes.
    for (TimedPush& tp : m_timedPush) {
      if (tp.duration <= 0) continue;
      float strength = tp.strength;
      const float dur = static_cast<float>(tp.duration);
      if (tp.rampIn > 0 && tp.elapsed < static_cast<float>(tp.rampIn))
        strength *= tp.elapsed / static_cast<float>(tp.rampIn);
      else if (tp.rampOut > 0 && tp.elapsed > dur - static_cast<float>(tp.rampOut))
        strength *= std::fmax((dur - tp.elapsed) / static_cast<float>(tp.rampOut), 0.0f);
      const float angle = tp.angle - m_yaw;
      mainStep.x += std::sin(angle) * strength;
      mainStep.y -= std::cos(angle) * strength;
    }
    // 13: motion push and constraint.
    q = Vec4{0.65f * m_motionPush.x, 0.65f * m_motionPush.y, 0.65f * m_motionPush.z, 0.65f * m_motionPush.w};
    if (applySlow) q.x *= t, q.y *= t;
    const float mk = std::fmin(std::fmax(1.0f - 0.9f * f, 0.0f), 1.0f);
    m_motionPush = Vec4{m_motionPush.x * mk, m_motionPush.y * mk, m_motionPush.z * mk, m_motionPush.w * mk};
    if (Len3(m_motionPush) * Len3(m_motionPush) < 0.001f) ZeroVec(&m_motionPush);
    float yawDelta = 0.0f;
    GetConstrainDelta(&d, &yawDelta);
    if (yawDelta != 0.0f) {
      SetYaw(WrapAngle(m_yaw + yawDelta));
      m_yaw = m_yawTarget = m_yawGoal = GetYaw();
    }
    d.x += m_stepShift.x + m_extShift.x, d.y += m_stepShift.y + m_extShift.y;
    d.z += m_stepShift.z + m_extShift.z, d.w += m_stepShift.w + m_extShift.w;
    ZeroVec(&m_stepShift), ZeroVec(&m_extShift);
    // 14.
    m_lastStep = mainStep;
    if (f != 1.0f) {
      mainStep = Vec4{mainStep.x * f, mainStep.y * f, mainStep.z * f, mainStep.w * f};
      q = Vec4{q.x * f, q.y * f, q.z * f, q.w * f};
      if ((m_kind & 4) && f == 0.0f && std::fabs(m_extPush.x) + std::fabs(m_extPush.y) >= 0.001f) addExtPush();
    }
  }
  // 15: following an effect.
  bool allowSlide = true;
  if (m_followEffect) {
    EffectState followed;
    const bool alive = EffectBridge::GetEffectState(GetEffectArea().manager, m_followEffect, &followed) != 0;
    const Vec4 at = followed.position;
    if (!alive || (party && hooks.followRelease)) {
      m_followEffect = 0;
    } else {
      const Vec4 pos = *GetPos();
      q = Vec4{};
      mainStep = Vec4{at.x - pos.x, at.y - pos.y, at.z - pos.z - 1.0f, 0.0f};
      allowSlide = false;
    }
  }
  // 16.
  if (party && hooks.partyActive) {
    const float ps = hooks.partyScale;
    const float k = (1.0f - (1.0f - ps) * (1.0f - ps) + ps) * 0.5f;
    mainStep = Vec4{mainStep.x * k, mainStep.y * k, mainStep.z * k, mainStep.w * k};
    q = Vec4{q.x * k, q.y * k, q.z * k, q.w * k};
  }
  m_yaw = WrapAngle(m_yaw), m_yawTarget = WrapAngle(m_yawTarget), m_yawGoal = WrapAngle(m_yawGoal);
  if (m_flags & kCharFlagSwimming) {
    mainStep = Vec4{mainStep.x * 0.7f, mainStep.y * 0.7f, mainStep.z * 0.7f, mainStep.w * 0.7f};
    q = Vec4{q.x * 0.7f, q.y * 0.7f, q.z * 0.7f, q.w * 0.7f};
  }
  // 17: the collision move.
  if (player && player->m_slideLock) allowSlide = false;
  const Vec4 vectors[3] = {q, mainStep, d};
  MoveRequest request{vectors, static_cast<uint8_t>(allowSlide), static_cast<uint8_t>(allowBump != 0),
                      static_cast<uint8_t>(aiMember), MoveCollisionMask(this)};
  uint32_t extra[4];
  const uint32_t result = MoveWithCollision(this, &request, extra);
  if (OnMoveResult(static_cast<int32_t>(result)) && hooks.startWallRun) hooks.startWallRun(this, &mainStep);
  if (party && player) player->m_landing = static_cast<uint8_t>(player->m_stickyLanding || m_onGround);
  // 18: turn target.
  const float hp = std::fabs(m_hitPush.x) + std::fabs(m_hitPush.y);
  if (!m_noTurn && (m_action != 3 || hp >= 0.05f || o > m_moveSpeed)) {
    const float inSq = in.x * in.x + in.y * in.y;
    if (hp > 0.001f && m_hitPush.x * m_hitPush.x + m_hitPush.y * m_hitPush.y > inSq * 0.5f * s * s)
      m_yawGoal = SafeAtan2(m_hitPush.x, m_hitPush.y) + kPi;
    else if (s > 0.0001f && std::fabs(in.x) + std::fabs(in.y) > 0.001f)
      m_yawGoal = SafeAtan2(in.x, in.y) + kPi;
  }
  // 19: input decay.
  const float keep = std::fmax(1.0f - (m_onGround ? 0.15f : 0.01f) * f, 0.0f);
  m_prevMoveInput = Vec4{m_moveInput.x * keep, m_moveInput.y * keep, m_moveInput.z * keep, m_moveInput.w * keep};
  m_moveInput = Vec4{};
  if (m_flags2 & kCharFlag2HitHolds) m_yawGoal = m_yaw;
  m_yawDelta = WrapAngle(m_yawGoal - m_yaw);
  // 20: turning.
  const bool canTurn = level2 < 3 && !(cond[12] > 0.0f) && !(cond[13] > 0.0f) && !m_noTurn;
  if (canTurn) {
    float limit, delta = m_yawDelta, leanLimit;
    if (hooks.contextFlags & 0x40u) {
      limit = f * 0.17453f * ((hooks.contextFlags & 0x2u) ? 3.0f : 1.0f);
      delta *= std::fmin(f, 1.0f);
      leanLimit = 0.2618f;
      if (m_kind == 2) m_moveFlags &= ~(kCharMoveRun | kCharMoveForward | kCharMoveTurn);
    } else {
      limit = m_turnSpeed * m_turnRate * f;
      if (isLeader && (m_flags & kCharFlagDashing) && hooks.dashTimer >= 60.0f) limit *= 0.25f;
      leanLimit = limit;
    }
    const float h = std::fmin(std::fmax(delta, -limit), limit);
    if (party && hooks.updateTurnLean) hooks.updateTurnLean(this, h, leanLimit);
    if (m_kind == 1 || m_kind == 2) {
      if (std::fabs(h) > 0.01f)
        m_moveFlags |= kCharMoveTurn;
      else
        m_moveFlags &= ~kCharMoveTurn;
    }
    m_yaw = WrapAngle(m_yaw + h);
  } else if (party && hooks.updateTurnLean) {
    hooks.updateTurnLean(this, 0.0f, 0.2618f);
  }
  // 21.
  RestoreJumpSpeed();
  // 22: the moving platform under a player leader.
  if (isLeader && player && m_onGround) {
    const Vec4 pos = *GetPos();
    const Vec4 from{pos.x, pos.y, pos.z + 0.5f, 0.0f}, to{pos.x, pos.y, pos.z - 0.5f, 0.0f};
    MapHitRecord hit{};
    CArrangeBase* object = nullptr;
    if (MapSegmentTest(CurrentScene(), nullptr, 3, &from, &to, &hit, 0, 0) && hit.kind == kMapHitPlaced)
      object = static_cast<CArrangeBase*>(hit.owner);
    CCharMgr* chr = AsCharMgr(object);
    if (chr && chr->m_kind != 0) {
      player->m_platform = chr;
      player->m_platformMatrix = &chr->m_world;
      player->m_platformOffset = Vec4{pos.x - chr->m_world.m[12], pos.y - chr->m_world.m[13],
                                      pos.z - chr->m_world.m[14], 0.0f};
      player->m_platformYaw = chr->GetYaw();
    } else {
      player->m_platform = nullptr;
      player->m_platformMatrix = nullptr;
    }
  }
}

void CCharMgr::SteerJumpToTarget() {
  if (m_onGround) {
    m_jumpVel.x = m_jumpVel.y = 0.0f;
    m_jumpSpeedFloor = 0.0f;
    if (m_jumpActive) m_jumpActive = m_jumpSteered = 0;
    return;
  }
  if (!m_jumpActive) return;
  const CharMoveHooks& hooks = GetCharaArea().moveHooks;
  const bool stick = hooks.stickActive != 0;
  const float st = std::fmin(m_stepTime, 1.0f);
  const Vec4 pos = *GetPos();
  const bool hasInput = std::fabs(m_moveInput.x) + std::fabs(m_moveInput.y) >= 0.001f;
  Vec4 heading{-std::sin(m_yaw), -std::cos(m_yaw), 0.0f, 0.0f};
  if (this == MoveLeader()) {
    const Vec4& src = hasInput ? m_moveInput : m_frameMove;
    const float l = std::sqrt(src.x * src.x + src.y * src.y);
    if (l > 0.0f) heading = Vec4{src.x / l, src.y / l, 0.0f, 0.0f};
  }
  const float dx = m_jumpTarget.x - pos.x, dy = m_jumpTarget.y - pos.y;
  const float dist = std::sqrt(dx * dx + dy * dy);
  const Vec4 u = dist > 0.0f ? Vec4{dx / dist, dy / dist, 0.0f, 0.0f} : Vec4{};
  if (u.x * heading.x + u.y * heading.y >= 0.0f && dist >= 0.01f) {
    const float g = GetBalanceValue(BalanceRowId::GRAVITY_MUL, 0) * -0.098f;
    const float fall = m_jumpTarget.z - pos.z;
    bool steer = false;
    Vec4 want{};
    const float radicand = g != 0.0f ? (m_vSpeed / g) * (m_vSpeed / g) + 2.0f * fall / g : -1.0f;
    if (radicand >= 0.0f) {
      const float time = std::sqrt(radicand) - m_vSpeed / g;
      const float v = time > 0.0f ? std::fmin(m_stepTime / time, 1.0f) : 1.0f;
      want = Vec4{(m_jumpTarget.x - pos.x) * v, (m_jumpTarget.y - pos.y) * v, (m_jumpTarget.z - pos.z) * v,
                  (m_jumpTarget.w - pos.w) * v};
      const float apex = m_vSpeed > 0.0f && g != 0.0f ? pos.z - m_vSpeed * m_vSpeed / (2.0f * g) : pos.z;
      steer = m_jumpTarget.z < apex;
    } else if (m_vSpeed > 0.0f) {
      const float l = std::sqrt(dx * dx + dy * dy + fall * fall);
      want = Vec4{dx / l * st, dy / l * st, fall / l * st, 0.0f};
      steer = true;
    }
    if (!steer) {
      const float k = 1.0f - st * 0.025f;
      m_jumpVel.x *= k, m_jumpVel.y *= k;
      return;
    }
    const float wl = std::sqrt(want.x * want.x + want.y * want.y);
    if (wl > 0.8f) want.x = want.x / wl * 0.8f, want.y = want.y / wl * 0.8f;
    if (hasInput) {
      const float r = st * (stick ? 0.025f : 0.05f);
      m_jumpVel.x += (want.x - m_jumpVel.x) * r, m_jumpVel.y += (want.y - m_jumpVel.y) * r;
    } else if (m_wasOnGround) {
      m_jumpVel.x = stick ? 0.9f * want.x + 0.1f * m_frameMove.x : want.x;
      m_jumpVel.y = stick ? 0.9f * want.y + 0.1f * m_frameMove.y : want.y;
    } else {
      const float aim = stick ? 0.5f : 0.75f, r = st * (stick ? 0.025f : 0.05f);
      m_jumpVel.x += (aim * want.x - m_jumpVel.x) * r, m_jumpVel.y += (aim * want.y - m_jumpVel.y) * r;
    }
    // Speed: the input is bent toward the steering direction.
    m_jumpSpeedFloor = std::fmax(m_jumpSpeedFloor, m_speedMul * (stick ? 1.2f : 1.3f));
    const float p = std::fmax(m_speedMulDefault * 1.2f, m_jumpSpeedFloor);
    float r = 10.0f * std::sqrt(m_jumpVel.x * m_jumpVel.x + m_jumpVel.y * m_jumpVel.y);
    if (p <= r || r >= 0.01f) {
      m_jumpSavedSpeedMul = m_speedMul;
      r = std::fmin(r, p);
      float k = hasInput ? m_jumpSpeedFloor / r * (stick ? 0.55f : 0.05f) : 0.0f;
      k = std::fmax(std::fmin(k, 0.75f), stick ? 0.1f : 0.02f);
      m_speedMul = m_jumpSpeedFloor = r + (m_jumpSpeedFloor - r) * k;
      const float vl = std::sqrt(m_jumpVel.x * m_jumpVel.x + m_jumpVel.y * m_jumpVel.y);
      const Vec4 d = vl > 0.0f ? Vec4{m_jumpVel.x / vl, m_jumpVel.y / vl, 0.0f, 0.0f} : Vec4{};
      m_moveInput.x = d.x + k * (m_moveInput.x - d.x);
      m_moveInput.y = d.y + k * (m_moveInput.y - d.y);
      m_moveInput.z *= k;
      m_jumpSteered = 1;
    }
  } else if (dist <= 2.0f * m_frameFactor) {
    const float k = (stick ? 0.125f : 0.75f) * m_frameFactor;
    m_extShift.x += u.x * k, m_extShift.y += u.y * k;
  }
}

void CCharMgr::RestoreJumpSpeed() {
  if (m_jumpActive && m_jumpSteered) m_speedMul = m_jumpSavedSpeedMul;
}
