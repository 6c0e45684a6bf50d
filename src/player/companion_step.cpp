// A party member's per-tick movement step, its engagement with a target and the catch-up warp
// that brings a member left behind back beside the leader.
#include <algorithm>
#include <cmath>

#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "chara/char_model.h"
#include "chara/char_route_trail.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "chara/target_search.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_services.h"
#include "hal/crt_rand.h"
#include "player/camera.h"
#include "player/companion.h"
#include "player/companion_internal.h"
#include "player/player_internal.h"
// Wall run.
#include "player/wall_run.h"

using namespace player;
using namespace companion_detail;

namespace companion_step {
namespace {

// The three field-mode switches; the first one also stops members from spreading out.
bool FieldSwitchA() { return CurrentGameFlag(629) != 0; }
bool AnyFieldSwitch() { return CurrentGameFlag(629) || CurrentGameFlag(615) || CurrentGameFlag(585); }

float Ground2(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

void Stop(CPlayer* m) {
  m->m_moveInput = Vec4{};
  m->m_moveSpeed = 0.0f;
}

void Face(CPlayer* m, CCharMgr* t) {
  if (!t) return;
  m->m_yaw = m->m_yawTarget = YawToward(t->m_pos.x - m->m_pos.x, t->m_pos.y - m->m_pos.y);
}

void EndEngagement(CPlayer* m) {
  m->EngageTimer = 0.0f;
  m->m_target = nullptr;
  m->AiAction = kAiFollow;
  m->m_moveSpeed = NormalSpeed(m);
  if (auto f = Services().changeMode) f(m, 1);
}

// Ground below a point within `depth`: the point raised `lift` above it.
bool DropToGround(CPlayer* m, Vec4* p, float depth, float lift, uint32_t mask) {
  const Vec4 down{0.0f, 0.0f, -depth, 0.0f};
  Vec4 hit{};
  if (!MapRayTest(Scene(), m, p, &down, &hit, nullptr, mask, nullptr)) return false;
  p->z = hit.z + lift;
  return true;
}

bool CandidateBlocked(CPlayer* m, const Vec4& start, const Vec4& c, uint32_t mask) {
  for (int32_t i = 0; i < 4; ++i) {
    CCharMgr* o = ScenePartyMember(Scene(), i);
    if (!o || o == m) continue;
    const Vec4 at = CompanionLoadPosition(o);
    if (std::fabs(at.x - c.x) < 0.8f && std::fabs(at.y - c.y) < 0.8f) return true;
  }
  const Vec4 move{c.x - start.x, c.y - start.y, c.z - start.z, 0.0f};
  if (MapRayTest(Scene(), m, &start, &move, nullptr, nullptr, mask, nullptr)) return true;
  if (MapSphereTest(Scene(), m, &c, m->m_radius, nullptr, mask, nullptr)) return true;
  CompanionServices& s = Services();
  if (s.bodyAt && s.bodyAt(m, &c)) return true;
  if (s.canStandAt && s.canStandAt(m, &c)) return true;
  return s.groupObjectsAt && s.groupObjectsAt(m, &c);
}

void WarpNow(CPlayer* m, CCharMgr* leader) {
  m->EngageCount = 0;
  const uint32_t mask = CompanionRouteMask(m);
  const Vec4 at = CompanionLoadPosition(leader);
  const Vec4 start{at.x, at.y, at.z + 1.5f, at.w};
  const float a = RandomUnitFloat() * kPi - leader->GetYaw();
  const float turns[4] = {0.7854f, -0.7854f, 1.5708f, -1.5708f};
  Vec4 dirs[4];
  for (int32_t i = 0; i < 4; ++i) dirs[i] = Vec4{-std::sin(a + turns[i]), std::cos(a + turns[i]), 0.0f, 0.0f};
  Vec4 place{};
  bool found = false;
  for (float t = 2.0f; t >= 0.25f && !found; t *= 0.5f) {
    for (const Vec4& d : dirs) {
      Vec4 c{start.x + d.x * t, start.y + d.y * t, start.z, start.w};
      if (CandidateBlocked(m, start, c, mask)) continue;
      if (!DropToGround(m, &c, 5.0f, 0.2f, mask)) continue;
      place = c;
      found = true;
      break;
    }
  }
  if (!found) {
    place = Vec4{at.x, at.y, at.z + 0.2f, at.w};
    if (!DropToGround(m, &place, 5.0f, 0.2f, mask))
      place = Vec4{at.x + dirs[0].x * 0.01f, at.y + dirs[0].y * 0.01f, at.z, at.w};
  }
  {
    CharAtariWriteHold hold;
    m->SetPos(place.x, place.y, place.z);
  }
  m->JustPlaced = 1;
  m->m_vSpeed = 0.0f;
  m->m_velocity.z = 0.0f;
  m->WarpTimer = -100.0f;
  m->WarpFade = 0.0f;
  m->SetMainMotionByName("ANI_WAIT", -1, 1);
}

// The waypoint of the trail: the first node after the head, else the stored goal. A node the
// member stands on is dropped; one it can see past is skipped.
Vec4 Waypoint(CPlayer* m, uint32_t mask, bool* hasPath, bool* secondNode) {
  RouteTrailNode* head = &m->m_trailHead;
  RouteTrailNode* n = head->next;
  if (n && std::fabs(n->point.x - m->m_pos.x) < 1.0f && std::fabs(n->point.y - m->m_pos.y) < 1.0f &&
      std::fabs(n->point.z - m->m_pos.z) < 1.0f) {
    head->point = n->point;
    // The cut frees n: what followed it is read first.
    RouteTrailNode* const after = n->next;
    TrailCutTo(head, after);
    if (!after) FreeRouteList(head);
    n = head->next;
  }
  if (n && n->next && Ground2(n->point, m->m_pos) < 1.0f && Ground2(n->point, m->m_pos) >= 0.25f) {
    const Vec4 move{n->next->point.x - m->m_pos.x, n->next->point.y - m->m_pos.y, n->next->point.z - m->m_pos.z,
                    0.0f};
    auto body = Services().bodyAt;
    if (!MapRayTest(Scene(), m, &m->m_pos, &move, nullptr, nullptr, mask, nullptr) &&
        !(body && body(m, &n->next->point))) {
      head->point = n->point;
      TrailCutTo(head, n->next);
      n = head->next;
    }
  }
  *hasPath = n != nullptr;
  *secondNode = n && n->next;
  return n ? n->point : m->m_routeGoal;
}

bool LeaderInSpecialMotion(CPlayer* leader) {
  if (!leader) return false;
  const int32_t cur = leader->m_anim[0].currentMotion;
  return cur >= 0 && (cur == leader->MotionIds()[kMotTalent6Loop] || cur == leader->MotionIds()[kMotTalent6End2]);
}

bool IsLocomotion(const CCharMgr* m, int32_t motion) {
  const auto& a = m->m_ani;
  for (int32_t id : {a.wait, a.run, a.runR, a.runL, a.runB, a.walk, a.walkR, a.walkL, a.walkB})
    if (motion == id) return true;
  return motion < 0;
}

void ChooseLocomotion(CPlayer* m) {
  // An action that plays or waits to start (an attack, a jump) keeps its motion.
  if (!IsLocomotion(m, m->m_anim[0].currentMotion) || !IsLocomotion(m, m->m_anim[0].pendingMotion)) return;
  if (m->Sliding) {
    m->RequestMainMotionByName("ANI_SLIDE_END", -1, 1);
    return;
  }
  const float x = m->m_moveInput.x, y = m->m_moveInput.y;
  if (m->m_moveSpeed < 0.01f || std::fabs(x) + std::fabs(y) < 0.0001f) {
    if (m->m_ani.wait >= 0) m->RequestMainMotion(m->m_ani.wait, -1, 1);
    return;
  }
  m->JustPlaced = 0;
  const float d = std::fabs(WrapTurn(YawToward(x, y) - m->m_yaw));
  const bool run = m->m_moveSpeed >= NormalSpeed(m) * 0.5f;
  const auto& a = m->m_ani;
  const float side = WrapTurn(YawToward(x, y) - m->m_yaw);
  int32_t motion = d <= 0.7854f ? (run ? a.run : a.walk)
                   : d <= 2.3562f ? (side > 0.0f ? (run ? a.runR : a.walkR) : (run ? a.runL : a.walkL))
                                  : (run ? a.runB : a.walkB);
  if (motion < 0) motion = run ? a.run : a.walk;
  if (motion >= 0) m->RequestMainMotion(motion, -1, 1);
}

}  // namespace
}  // namespace companion_step

using namespace companion_step;

void CPlayer::CatchUpWarp(uint8_t immediate) {
  if (SlotState(this) == 6) return;
  CCharMgr* leader = SceneLeader(Scene());
  if (!Alive(this) || leader == this || !leader) {
    WarpFade = 1.0f;
    return;
  }
  float& t = WarpTimer;
  if (t >= 0.0f) {
    if (immediate) {
      t = -145.0f;
      WarpNow(this, leader);
      return;
    }
    t = -200.0f;
  } else if (immediate) {
    WarpNow(this, leader);
    return;
  }
  if (t < -190.0f) {
    WarpFade = std::clamp((t + 190.0f) / (-200.0f + 190.0f), 0.0f, 1.0f);
  } else if (t >= -100.0f) {
    WarpFade = std::clamp((t + 100.0f) / 10.0f, 0.0f, 1.0f);
    if (t >= -90.0f) {
      WarpFade = 1.0f;
      t = 0.0f;
    }
  } else {
    WarpNow(this, leader);
  }
}

int32_t CPlayer::PartyAttackStep() {
  CCharMgr* t = m_target;
  const float f = m_frameFactor;
  GameScene* scene = Scene();
  if (Hp(this) < 2.0f || (EngageTimer <= 0.0f && !EngageKeep) || !t || !(t->m_kind & 0x4) || Hp(t) < 1.0f ||
      !t->m_active) {
    StrafeTime = 0.0f;
    StrafeFlag = 0;
    EndEngagement(this);
    return 0;
  }
  // A target whose shapes are not all plain hurtboxes asks for the member's mode change.
  bool plain = true;
  {
    CharAtariReadHold hold;
    for (int32_t i = 0; i < t->m_ownShapeCount && t->m_ownShapes; ++i)
      if (t->m_ownShapes[i] && (t->m_ownShapes[i]->flags & 0x1201u) != 0x201u) plain = false;
  }
  if (!plain) {
    const uint8_t mode = AiAction;
    AiAction = kAiFollow;
    if (auto change = Services().changeMode) change(this, 0);
    AiAction = mode;
    if (AiAction == kAiFollow || !m_target) return 0;
  }
  Vec4 centre{};
  float radius = 0.0f;
  CCharMgr* leaderTarget = SceneLeader(scene) ? SceneLeader(scene)->m_target : nullptr;
  if (!CompanionBodyVolume(t, &centre, &radius)) {
    if (t == leaderTarget) {
      centre = t->m_pos;
    } else if (leaderTarget && leaderTarget->m_kind) {
      m_target = t = leaderTarget;
      if (!CompanionBodyVolume(t, &centre, &radius)) centre = t->m_pos, radius = 0.0f;
    } else {
      EndEngagement(this);
      return 0;
    }
  }
  const float normal = NormalSpeed(this);
  float g;
  if (AttackDelay <= 0.0f) {
    g = Ground2(centre, m_pos) - radius * radius;
    float dx = centre.x - m_pos.x, dy = centre.y - m_pos.y;
    const float l = std::sqrt(dx * dx + dy * dy);
    dx = l > 0.0f ? dx / l : 0.0f, dy = l > 0.0f ? dy / l : 0.0f;
    if (WeaveTimer > 0.0f) {
      const float c = std::cos(WeaveAngle), s = std::sin(WeaveAngle);
      const float rx = dx * c - dy * s, ry = dx * s + dy * c;
      dx = rx, dy = ry;
    }
    if (g < AiNearRange2) dx = -dx, dy = -dy;
    m_moveInput = Vec4{dx, dy, 0.0f, 0.0f};
    m_moveSpeed = normal;
  } else {
    // Wait on the far side of the target as the camera sees it.
    const int32_t place = ActivePlace(this);
    float yaw = (scene ? CameraYaw(&scene->sceneCamera) : 0.0f) + kPi;
    if (place == 1) yaw -= 0.5236f;
    if (place == 2) yaw += 0.5236f;
    const Vec4 spot{centre.x - std::sin(yaw) * (radius + 4.5f), centre.y - std::cos(yaw) * (radius + 4.5f), centre.z,
                    0.0f};
    g = 999.0f;
    const float dx = spot.x - m_pos.x, dy = spot.y - m_pos.y;
    const float l = std::sqrt(dx * dx + dy * dy);
    m_moveInput = l > 0.0f ? Vec4{dx / l, dy / l, 0.0f, 0.0f} : Vec4{};
    float speed = normal;
    if (std::fabs(WrapTurn(YawToward(dx, dy) - m_yaw)) > 0.5236f) speed = 0.45f * normal;
    if (l < 0.5f) speed = 0.25f * normal;
    if (l < 0.1f) speed = 0.0f;
    m_moveSpeed = speed;
  }
  // Facing.
  if (std::fabs(m_moveInput.x) + std::fabs(m_moveInput.y) > 0.0f) {
    const float goal = YawToward(m_moveInput.x, m_moveInput.y);
    const float d = WrapTurn(goal - m_yaw);
    const float mid = (AiNearRange2 + AiAttackRange2) * 0.5f;
    const float limit = m_turnSpeed * m_turnRate * f;
    float step = std::clamp(d, -limit, limit) * (g >= mid ? 0.5f : 0.1f);
    if (g >= mid && g < AiAttackRange2) step = d * 0.5f;
    m_yaw = WrapTurn(m_yaw + step);
  }
  // Action retry.
  CompanionServices& s = Services();
  if (ActionRetry >= 1.0f && !CompanionRequest) {
    ActionRetry -= f;
  } else {
    const int32_t kind = CompanionRequest ? 3 : 1;
    const int32_t value = CompanionRequest ? CompanionRequest : 100;
    CompanionRequest = 0;
    if (s.startAction && s.startAction(this, kind, value)) {
      Face(this, t);
      Stop(this);
      EngageTimer -= 1.0f;
      return 1;
    }
  }
  // Attack delay.
  if (AttackDelay < 0.0f) AttackDelay = 30.0f;
  else if (AttackDelay > 0.0f) AttackDelay = std::max(AttackDelay - f, 0.0f);
  if (AttackDelay <= 0.0f && g < AiAttackRange2) {
    if (s.prepareAttack) s.prepareAttack(this);
    ResetNormalAttack(true);
    Face(this, t);
    Stop(this);
    AttackDelay = (1.0f + RandomUnitFloat()) * 15.0f;
    return 1;
  }
  if (!AnyFieldSwitch()) {
    // The members' line of sight: level, 5 above the member; a ray down to the target's feet
    // would end on the floor it stands on and count as blocked on open ground.
    const Vec4 from{m_pos.x, m_pos.y, m_pos.z + 5.0f, 0.0f};
    const Vec4 move{t->m_pos.x - from.x, t->m_pos.y - from.y, 0.0f, 0.0f};
    if (MapRayTest(scene, this, &from, &move, nullptr, nullptr, 3, nullptr) && t != leaderTarget) {
      EndEngagement(this);
      return 1;
    }
  }
  auto hitStop = s.hitStopTimer;
  if (!hitStop || hitStop(scene) <= 0.0f) EngageTimer = 0.0f;
  return 1;
}

void CPlayer::CompanionStep(bool restricted) {
  GameScene* scene = Scene();
  CCharMgr* leader = SceneLeader(scene);
  if (!leader) leader = ScenePartyMember(scene, 0);
  const float f = m_frameFactor;
  CompanionServices& s = Services();
  // The catch-up timer counts the time apart from the member's place; it rests at 0 in state 5.
  if (!(WarpTimer == 0.0f && SlotState(this) == 5)) WarpTimer += FrameStep();
  if (m_reviveTimer > 0) {
    m_target = nullptr;
    EngageTimer = 0.0f;
    Stop(this);
    return;
  }
  // Hook shot: a member far behind hooks toward its trail; while the shot runs it moves the member.
  HookShotFollow(this);
  if (HookShotStep(this)) return;
  // Wall run: while a run up a wall moves the member, the run alone steers it.
  if (WallRunStep(this)) return;
  const float k = s.playerSizeFactor ? s.playerSizeFactor(scene) : 1.0f;
  float spacing = std::pow(1.0f - (1.0f - k) * (1.0f - k), 3.0f);
  const int32_t place = ActivePlace(this);
  float speedScale = 2.0f;
  if (FieldSwitchA()) {
    const float i = static_cast<float>(std::max(place, 0));
    spacing *= i * i * 0.2f;
    speedScale = 1.0f;
  }
  const uint32_t mask = CompanionRouteMask(this);
  if (AiAction != kAiFight) AttackDelay = -1.0f;
  if (s.fallOut && s.fallOut(this)) CatchUpWarp(0);

  const uint8_t mode = AiAction;
  bool toTail = false;
  bool placing = false;
  if (leader && leader != this && AnyFieldSwitch() && !IsBossBattleActive(scene, 0xFF) && WarpFade <= 0.0f) {
    m_target = nullptr;
    Stop(this);
    FreeRouteList(&m_trailHead);
    const Vec4 at = CompanionLoadPosition(leader);
    SetPos(at.x, at.y, at.z);
    toTail = placing = true;
  }
  if (!toTail) {
    switch (mode) {
      case kAiFight: PartyAttackStep(); toTail = true; break;
      case kAiIssue: ChaseTarget(); toTail = true; break;
      case kAiOperate: OperateObject(); toTail = true; break;
      case kAiSkill: ApproachForSkill(); toTail = true; break;
      default: break;
    }
  }
  const bool closeMode = mode != kAiFollow;  // close follow and the modes above the table
  if (!toTail && leader) {
    bool hasPath = false, second = false;
    Vec4 w = Waypoint(this, mask, &hasPath, &second);
    const bool boss = IsBossBattleActive(scene, 0xFF);
    if (CompanionRequest) {
      const int32_t value = CompanionRequest;
      CompanionRequest = 0;
      if (CCharMgr* found = s.pickTarget ? s.pickTarget(this, boss ? 9999.0f : 20.0f, 14) : nullptr) {
        if (s.startAction && s.startAction(this, 3, value)) {
          m_target = found;
          EngageTimer = std::max(EngageTimer, 3.0f);
        }
      }
    }
    const bool follows = closeMode || !ClassQuery();
    const int32_t state = SlotState(this);
    if (follows) {
      const Vec4 fp = FollowPoint();
      if (place >= 0 && state == 5 && !hasPath) w = m_pos;
      float q;
      bool arrived, settled = false;
      float e = 10.0f;
      if (closeMode) {
        e = 1.0f;
        q = std::max(Ground2(m_pos, w), Ground2(fp, w));
        const Vec4 x = leader->m_pos;
        if (std::fabs(fp.x - x.x) + std::fabs(fp.y - x.y) + 0.25f * std::fabs(fp.z - x.z) >= 0.1f) {
          arrived = q < 0.1f * spacing;
        } else {
          arrived = q < (mode == kAiCloseFollow ? 0.75f : 2.0f) * spacing;
          settled = true;
        }
      } else {
        q = std::max({Ground2(fp, w), Ground2(m_pos, fp), Ground2(m_pos, w)});
        settled = Ground2(fp, w) < 0.1f;
        if (std::fabs(m_pos.z - fp.z) >= 3.0f) {
          arrived = false;
          if (second) q = 25.0f * spacing;
        } else {
          arrived = q < 12.0f * spacing;
        }
      }
      bool backing = false;
      bool moving = true;
      if (arrived) {
        if (mode == kAiFollow) Arrived = 1;
        if (q > 2.1025f) {
          m_moveSpeed *= std::pow(0.9f, f);
          if (m_moveSpeed < 0.01f) {
            m_moveSpeed = 0.0f;
            if (m_pos.z <= leader->m_pos.z - 5.0f) CatchUpWarp(0);
          }
          if (closeMode && !m_noTurn) m_yaw = WrapTurn(m_yaw + WrapTurn(leader->GetYaw() - m_yaw) * 0.1f * f);
          moving = false;
        } else {
          backing = true;
        }
      }
      if (moving) {
        float dx = w.x - m_pos.x, dy = w.y - m_pos.y;
        const float l = std::sqrt(dx * dx + dy * dy);
        dx = l > 0.0f ? dx / l : 0.0f, dy = l > 0.0f ? dy / l : 0.0f;
        if (backing) dx = -dx, dy = -dy;
        if (WeaveTimer > 0.0f) {
          const float c = std::cos(WeaveAngle), sn = std::sin(WeaveAngle);
          const float rx = dx * c - dy * sn, ry = dx * sn + dy * c;
          dx = rx, dy = ry;
        }
        m_moveInput = Vec4{dx, dy, 0.0f, 0.0f};
        if (restricted) {
          const float rate = m_turnRate;
          m_turnRate = rate * 0.2f;
          TurnToMoveDir(this);
          m_turnRate = rate;
        } else {
          if (settled) {
            // Step a little to the member's side so that settled members do not stack.
            const float c = 0.9396912f, sn = SideFlag ? 0.34202406f : -0.34202406f;
            const Vec4 turned{dx * c - dy * sn, dx * sn + dy * c, 0.0f, 0.0f};
            const float ahead = 2.0f * m_radius + 1.0f;
            const Vec4 probe{m_pos.x + turned.x * ahead, m_pos.y + turned.y * ahead, m_pos.z + m_radius, 0.0f};
            if (!MapSphereTest(scene, this, &probe, m_radius + 0.01f, nullptr, mask, nullptr)) m_moveInput = turned;
          }
          TurnToMoveDir(this);
        }
        const float normal = NormalSpeed(this);
        float speed;
        if (WeaveTimer > 0.0f) {
          speed = normal;
        } else if (backing) {
          speed = 0.05f * normal + 0.9f * m_moveSpeed;
          if (PeakSpeed > speed) PeakSpeed = (PeakSpeed + speed) * 0.5f;
        } else {
          float wgt = e * speedScale * (mode == kAiCloseFollow ? 2.0f : 1.0f);
          if (q >= 2.5f * wgt * spacing) {
            if (mode == kAiCloseFollow) wgt *= 0.5f;
            const float boost = std::max(3.0f * leader->m_walkSpeed - m_walkSpeed, 0.0f) *
                                    std::min((q - wgt) * 10.0f / wgt, 10.0f) * 0.025f +
                                normal;
            speed = (mode == kAiCloseFollow ? 0.3f : 0.1f) * boost + 0.9f * m_moveSpeed;
          } else {
            if (mode == kAiCloseFollow) wgt *= 0.5f;
            speed = normal * q * 0.1f / wgt + 0.9f * m_moveSpeed;
            if (PeakSpeed > speed) PeakSpeed = (PeakSpeed + speed) * 0.5f;
          }
        }
        if (restricted) {
          speed = std::min(speed, 1.3f * normal);
          if (m_leaderDistSq > 400.0f) speed = 0.0f;
        }
        m_moveSpeed = speed;
        PeakSpeed = std::max(PeakSpeed, speed);
      }
      if (place >= 0 && state == 5 && !restricted) {
        CPlayer* lp = AsCPlayer(leader);
        if (WarpTimer > 60.0f && (boss || m_leaderDistSq > 400.0f) && AttackRequest == 0 &&
            !LeaderInSpecialMotion(lp)) {
          CatchUpWarp(0);
        } else if (!JustPlaced && leader->m_pos.z >= m_pos.z - 0.1f && !(s.inNoJumpBox && s.inNoJumpBox(this)) &&
                   !(m_flags & 0x80000u) && m_vSpeed > -0.5f && m_anim[0].currentMotion >= 0 &&
                   (m_anim[0].currentMotion == m_ani.walk || m_anim[0].currentMotion == m_ani.run)) {
          if (StartJump(this, 0.05f)) {
            SetMainMotionByName("ANI_JUMP_START", -1, 1);
            m_yaw = m_yawTarget;
          }
        }
      }
    }
  }
  // Tail, every mode.
  if (WarpTimer < 0.0f && !placing) CatchUpWarp(0);
  if (AiAction != kAiFight) {
    ActionRetry = std::max(ActionRetry - f, 0.0f);
    if (AiAction != kAiSkill) EngageTimer = 0.0f;
  }
  if (!m_target) EngageKeep = 0;
  if (ReplanTimer > 0.0f) {
    ReplanTimer = std::max(ReplanTimer - f, 0.0f);
  } else {
    SideFlag = place == 1 ? 0 : place == 2 ? 1 : static_cast<uint8_t>(hal::CrtRand() & 1);
    ReplanTimer = 60.0f * (1.0f + RandomUnitFloat());
  }
  const float fall = StrafeTime > 48.0f ? 4.0f : StrafeTime > 42.0f ? 3.0f : StrafeTime > 35.0f ? 2.0f : 1.0f;
  StrafeTime -= f * fall;
  if (leader == this || Hp(this) < 1.0f || SlotState(this) == 3 || StrafeTime <= 0.0f) {
    StrafeTime = 0.0f;
    StrafeFlag = 0;
  }
  if (!restricted && !AnyFieldSwitch() && StrafeFlag) {
    const float i = std::max(std::min(StrafeTime, 55.0f) - 15.0f, 15.0f);
    float a = i * 0.011635334f;
    if (i >= 30.0f) a += 0.00029088667f * (i - 30.0f);
    if (!SideFlag) a = -a;
    const float c = std::cos(a), sn = std::sin(a);
    const float x = m_moveInput.x, y = m_moveInput.y;
    m_moveInput.x = x * c - y * sn;
    m_moveInput.y = x * sn + y * c;
  }
  if (WeaveTimer > 0.0f) WeaveTimer = std::max(WeaveTimer - f, 0.0f);
  ChooseLocomotion(this);
}

void CompanionInstall() {
  PlayerSteps& st = GetPlayerArea().steps;
  st.followRouteStep = [](CPlayer* p) { p->FollowRouteStep(); };
  st.chooseAttackTarget = CompanionChooseAttackTarget;
  st.seekItem = CompanionSeekItem;
  st.partyMoveStep = [](CPlayer* p, bool flee) { p->CompanionStep(flee); };
  st.updateIdle = [](CPlayer* p, int32_t immediate) { p->CatchUpWarp(static_cast<uint8_t>(immediate)); };
  CompanionServices& s = GetPlayerArea().companion;
  s.pickTarget = [](CCharMgr* member, float range, uint32_t mask) { return PickAttackTarget(member, range, mask, 0); };
  s.lockable = IsLockOnTargetChr;
  s.routeSearch = RouteProfileSearch;
  s.routeFind = RouteFind;
}
