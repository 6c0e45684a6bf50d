// The party members' AI decisions and actions: choosing an enemy, going for an item, chasing
// the chosen target, striking a field object and walking into range for a chosen skill.
#include <algorithm>
#include <cmath>

#include "chara/char_model.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "chara/target_search.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_services.h"
#include "game/scene_state.h"
#include "hal/crt_rand.h"
#include "party/party_voice.h"
#include "player/camera.h"
#include "player/companion.h"
#include "player/companion_internal.h"
#include "player/player_internal.h"

using namespace player;
using namespace companion_detail;

namespace companion_ai {
namespace {

float BattleTimer() {
  auto f = Services().battleTimer;
  return f ? f(Scene()) : 0.0f;
}

uint32_t FrameCounter() {
  GameContext* game = GetCharaArea().game;
  return game ? game->frameCounter : 0u;
}

// Sight is measured only every 4th frame; other frames count as seeing.
bool SightTick() { return FrameCounter() % 4 == 0; }

// A ray from `lift` above the member to the other character at that same height.
bool SightBlocked(CPlayer* m, CCharMgr* other, float lift) {
  const Vec4 from{m->m_pos.x, m->m_pos.y, m->m_pos.z + lift, 0.0f};
  const Vec4 move{other->m_pos.x - m->m_pos.x, other->m_pos.y - m->m_pos.y, 0.0f, 0.0f};
  return MapRayTest(Scene(), m, &from, &move, nullptr, nullptr, 3, nullptr) != 0;
}

int32_t PartyMode() { return ContextOption(GetCharaArea().game, 1); }

Vec4 Forward(float yaw) { return Vec4{-std::sin(yaw), -std::cos(yaw), 0.0f, 0.0f}; }

void FaceExactly(CPlayer* m, float yaw) {
  m->m_yaw = m->m_yawTarget = yaw;
  const Vec4 f = Forward(yaw);
  m->m_moveInput = f;
  const float len = std::sqrt(m->PushVelocity.x * m->PushVelocity.x + m->PushVelocity.y * m->PushVelocity.y);
  m->PushVelocity.x = f.x * len;
  m->PushVelocity.y = f.y * len;
}

void MoveToward(CPlayer* m, const Vec4& at) {
  const float dx = at.x - m->m_pos.x, dy = at.y - m->m_pos.y;
  const float l = std::sqrt(dx * dx + dy * dy);
  m->m_moveInput = l > 0.0f ? Vec4{dx / l, dy / l, 0.0f, at.w - m->m_pos.w} : Vec4{0.0f, 0.0f, 0.0f, at.w - m->m_pos.w};
  TurnToMoveDir(m);
}

void DropTarget(CPlayer* m) {
  m->AiTimer = 0.0f;
  m->m_target = nullptr;
  m->AiAction = kAiFollow;
  m->m_moveSpeed = NormalSpeed(m);
}

CCharMgr* LeaderTarget() {
  CCharMgr* leader = SceneLeader(Scene());
  return leader ? leader->m_target : nullptr;
}

// The battle voice for a fresh target at nearly full HP.
void TargetVoice(CPlayer* m, CCharMgr* t) {
  if (t->m_grade == 2) {
    PartyVoicePlay(Scene(), ActivePlace(m), 3);
    return;
  }
  for (const CharAttrPair& a : t->m_attrPairs) {
    const int32_t situation = a.code == 24 ? 14 : a.code == 26 ? 15 : a.code == 25 ? 16 : 0;
    if (situation) {
      PartyVoicePlay(Scene(), -1, situation);
      return;
    }
  }
}

}  // namespace
}  // namespace companion_ai

using namespace companion_ai;

void CompanionChooseAttackTarget(CPlayer* m, int32_t force) {
  GameContext* game = GetCharaArea().game;
  GameScene* scene = Scene();
  CPlayer* leader = AsCPlayer(SceneLeader(scene));
  auto frozen = Services().sceneFrozen;
  const bool free = game && IsPlayerControlFree(game) && !(leader && (leader->Climbing || leader->ClimbingMove)) &&
                    !(frozen && frozen(scene));
  const float hp = Hp(m);
  if (!free || hp < 2.0f) {
    m->m_target = nullptr;
    m->AiAction = kAiFollow;
    return;
  }
  const bool active = ActivePlace(m) >= 0;
  // Party mode 1: members hold back from enemies (items still count).
  if (active && PartyMode() == 1 && m->AiAction != kAiIssue) {
    m->m_target = nullptr;
    m->AiAction = kAiFollow;
    return;
  }
  if (m->AiHold) return;
  CCharMgr* target = m->m_target;
  if (active && PartyMode() == 3 && target && !(target->m_kind & 0xE)) return;
  if (target && (target->m_kind & 0x4) && m->AiTimer > 0.0f) {
    m->AiAction = kAiFight;
    return;
  }
  if (m->AiAction == kAiFight) return;
  if (!force) {
    if (m->AiFrames < 5 || m->AiFrames % 5 != 0) return;
    if (m->AiAction == kAiFollow && !m->AiEnabled) return;
  }
  const bool out = SlotState(m) == 5;
  const bool fight = BattleTimer() > 0.0f;
  if (m->AiAction == kAiFollow) {
    const float chance = !fight && !out ? 10.0f : 10000.0f;
    const float maxHp = ShownMaxHp(m);
    const float ratio = maxHp > 0.0f ? std::min(hp, maxHp) / maxHp : 1.0f;
    const int32_t p = static_cast<int32_t>(std::lround(std::pow(ratio, 0.25f) * chance));
    if (p < hal::CrtRand() % 10000) return;
  }
  const bool boss = IsBossBattleActive(scene, 255);
  if (!out && m->m_refDist2 >= (boss ? 999999.0f : 400.0f)) return;
  const uint32_t mask = ConditionLevel(m, 1) > 0 ? 15u : 14u;
  auto pick = Services().pickTarget;
  CCharMgr* found = pick ? pick(m, out || boss ? 9999.0f : 20.0f, mask) : nullptr;
  if (!found || !(found->m_kind & 0x4)) return;
  if (found != m->AiLockTarget && (found->m_kind & mask)) {
    const float maxHp = ShownMaxHp(found);
    if (maxHp > 0.0f && Hp(found) / maxHp >= 0.95f) TargetVoice(m, found);
  }
  m->m_target = found;
  m->AiAction = kAiFight;
  m->AiTimer = 1.0f;
  m->EngageKeep = 1;  // the engagement holds while the target lasts
}

void CompanionSeekItem(CPlayer* m) {
  if (m->AiHold || SlotState(m) == 5) return;
  if (m->m_target && m->AiTimer > 0.0f) {
    if (ActivePlace(m) < 0 || PartyMode() != 3) {
      m->AiAction = kAiFight;
      return;
    }
  }
  const uint32_t frame = FrameCounter();
  if (frame % 4 != 0 || m->AiAction == kAiIssue || m->AiAction == kAiOperate) return;
  if (m->m_refDistXY2 > 256.0f) return;
  auto count = Services().itemCount;
  auto at = Services().itemAt;
  CCharMgr* leader = SceneLeader(Scene());
  if (!count || !at || !leader) return;
  GameScene* scene = Scene();
  const int32_t n = count(scene);
  const Vec4 l = leader->m_pos;
  float best2 = 256.0f;
  CCharMgr* best = nullptr;
  const int32_t first = static_cast<int32_t>((frame + static_cast<uint32_t>(std::max(m->PartySlot, 0))) % 5u);
  for (int32_t i = first; i < n; i += 5) {
    CCharMgr* item = at(scene, i);
    if (!item || !(item->m_kind & 0x10000) || item->m_age < 120.0f) continue;
    if (std::fabs(item->m_pos.z - l.z) > 4.0f) continue;
    const float dx = item->m_pos.x - l.x, dy = item->m_pos.y - l.y;
    const float d2 = dx * dx + dy * dy;
    if (d2 >= best2) continue;
    best2 = d2;
    best = item;
    if (hal::CrtRand() & 1) break;
  }
  if (best && !SightBlocked(m, best, 5.0f)) {
    m->AiTimer = 0.0f;
    m->m_target = best;
    m->AiAction = kAiIssue;
  }
}

void CPlayer::ChaseTarget() {
  CCharMgr* t = m_target;
  if (!t || !(t->m_kind & 0xF0000) || (AiAction == kAiIssue && m_refDistXY2 > 2304.0f)) {
    DropTarget(this);
    return;
  }
  if (SightTick() && (std::fabs(t->m_pos.z - m_pos.z) > 16.0f || SightBlocked(this, t, 5.0f))) {
    DropTarget(this);
    return;
  }
  MoveToward(this, t->m_pos);
  m_moveSpeed = NormalSpeed(this);
}

void CPlayer::OperateObject() {
  if (m_ani.hagihagi >= 0 && m_anim[0].currentMotion == m_ani.hagihagi) return;
  CCharMgr* t = m_target;
  GameScene* scene = Scene();
  if (!t || t->m_kind != 8) {
    DropTarget(this);
    return;
  }
  if (AiAction == kAiOperate) {
    const float c = scene ? CameraDistance(&scene->sceneCamera) : 0.0f;
    if (m_refDistXY2 > c * c * 0.5102041f) {
      DropTarget(this);
      return;
    }
  }
  int32_t enabled = t->m_displayByte;
  if (t->m_displayFlag >= 0) {
    GameContext* game = GetCharaArea().game;
    enabled = game ? (GetFlag(game, t->m_displayFlag) & 0xFF) : 0;
  }
  if (enabled <= 0) {
    DropTarget(this);
    return;
  }
  if (SightTick() && SightBlocked(this, t, 0.5f)) {
    DropTarget(this);
    return;
  }
  MoveToward(this, t->m_pos);
  Vec4 centre{};
  float size = 2.0f;
  if (CompanionBodyVolume(t, &centre, &size)) size = std::max(size, 0.0f);
  const float reach = std::max(2.0f + size, 2.0f);
  const float dx = t->m_pos.x - m_pos.x, dy = t->m_pos.y - m_pos.y;
  if (dx * dx + dy * dy > reach * reach) {
    m_moveSpeed = NormalSpeed(this);
    return;
  }
  ResetNormalAttack(true);
  FaceExactly(this, YawToward(dx, dy));
  AttackRequest = 1;
  if (BattleTimer() <= 0.0f) AiTimer = 0.0f;
  m_moveSpeed = 0.0f;
}

void CPlayer::ApproachForSkill() {
  const float step = FrameStep();
  if (PendingSkillId >= 1) {
    CCharMgr* t = m_target;
    auto lockable = Services().lockable;
    if ((!(m_kind & 0x1) || Hp(this) >= 2.0f) && t && lockable && lockable(t)) {
      m_moveSpeed = NormalSpeed(this);
      if (SkillMode == 1) return;
      Vec4 aim{};
      float radius = 0.0f;
      CCharMgr* leaderTarget = LeaderTarget();
      if (!CompanionBodyVolume(t, &aim, &radius)) {
        if (t == leaderTarget) {
          aim = t->m_pos;
          radius = 0.0f;
        } else if (leaderTarget && leaderTarget->m_kind) {
          m_target = t = leaderTarget;
          if (!CompanionBodyVolume(t, &aim, &radius)) aim = t->m_pos, radius = 0.0f;
        } else {
          PendingSkillId = 0;
          m_target = nullptr;
          AiAction = kAiFollow;
          return;
        }
      }
      const float dx = aim.x - m_pos.x, dy = aim.y - m_pos.y;
      const float l = std::sqrt(dx * dx + dy * dy);
      m_moveInput = l > 0.0f ? Vec4{dx / l, dy / l, 0.0f, 0.0f} : Vec4{};
      const float goal = YawToward(dx, dy);
      m_yawTarget = goal;
      const float allowed = m_turnSpeed * m_turnRate * step * 0.5f;
      float d = WrapTurn(goal - m_yaw);
      m_yaw = WrapTurn(m_yaw + std::clamp(d, -allowed, allowed));
      TurnToMoveDir(this);
      if (dx * dx + dy * dy - radius * radius < AiAttackRange2) {
        d = WrapTurn(goal - m_yaw);
        m_yaw = WrapTurn(m_yaw + d * 0.5f);
        if (std::fabs(d * 0.5f) < 0.5236f) {
          FaceExactly(this, goal);
          if (auto use = GetPlayerArea().steps.useSkill) use(this, PendingSkillId);
          PendingSkillId = 0;
        }
        m_moveInput = Vec4{};
        m_moveSpeed = 0.0f;
      } else if (SightTick() && t != leaderTarget && SightBlocked(this, t, 5.0f)) {
        PendingSkillId = 0;
        m_target = nullptr;
      }
      if (SkillMode != 1) {
        PendingSkillElapsed += step;
        if (PendingSkillElapsed > PendingSkillWait) PendingSkillId = 0;
      }
      return;
    }
    PendingSkillId = 0;
    PendingSkillWait = 0.0f;
    m_target = nullptr;
    AiAction = kAiFollow;
    return;
  }
  if (BattleTimer() > 0.0f) {
    AiAction = kAiFight;
    PendingSkillElapsed = 0.0f;
    return;
  }
  PendingSkillId = 0;
  m_target = nullptr;
  AiAction = kAiFollow;
  PendingSkillElapsed = 0.0f;
}
