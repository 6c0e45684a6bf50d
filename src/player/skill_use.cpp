// Skill use: paying a skill's cost, counting its uses toward the mastery levels, the attack
// values of the skill, the leader's facing, and the class's skill motion; the followers' skill
// choice and the skill learned on a kill.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "chara/target_search.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_achievements.h"
#include "game/side_modes.h"
#include "game/time_scale.h"
#include "party/party_skills.h"
#include "party/party_voice.h"
#include "player/camera.h"
#include "player/player_internal.h"
#include "sound/sound.h"
#include "table/skill_equip.h"

using namespace player;

namespace skill_use {
namespace {

constexpr int32_t kUsesCap = 99999;

GameContext* Context(GameScene* scene) { return scene ? scene->context : nullptr; }

int32_t Member(const CPlayer* p) { return PartyTypeIndex(p->m_typeId); }

bool Voice(GameScene* scene, int32_t member, int32_t situation) {
  const CharStatusHooks& h = GetCharaArea().statusHooks;
  return h.voice ? h.voice(scene, member, situation) : PartyVoicePlay(scene, member, situation);
}

void Popup(int32_t member, int32_t slot, int32_t level) {
  if (member < 0 || member > 19) return;
  if (auto add = GetPlayerArea().services.addPopupWindow) add(1, member, slot, level);
}

void SoundAt(CPlayer* p, int32_t id) { PlaySE3D(id, &p->m_pos.x, 100.0f, -1, 0.0f, 0); }

bool IsEnemy(const CCharMgr* c) { return c && (c->m_kind & 0xE) != 0; }

int32_t Level(const MemberSkillSlot& s) { return std::clamp(static_cast<int32_t>(s.rank), 0, 3); }

// The facing toward a unit direction (x, y): the yaw convention of the characters.
float YawToward(float x, float y) { return SafeAtan2(x, y) + kPi; }

int32_t RoundHalfAway(float v) { return static_cast<int32_t>(v < 0.0f ? v - 0.5f : v + 0.5f); }

void Face(CPlayer* p, float yaw) { p->m_yaw = p->m_yawTarget = yaw; }

// Counts the use toward the slot's next level and sets the attack multiplier.
void CountUse(CPlayer* p, GameScene* scene, int32_t skill, bool leader) {
  const int32_t member = Member(p);
  MemberSkillSlot* slot = member >= 0 ? FindMemberSkillSlotEntry(scene, member, skill) : nullptr;
  if (!slot) {
    p->AttackPowerScale = 1.0f;
    return;
  }
  const SkillEntry* e = SkillTableFind(scene, slot->skillId);
  int32_t level = Level(*slot);
  const bool threshold = e && level < 3;
  const int64_t bonus = 0;  // the record's use bonus is not kept by the member record
  slot->shortcutWord = static_cast<int32_t>(std::min<int64_t>(int64_t{slot->shortcutWord} + 1 + bonus, kUsesCap));
  if (threshold && slot->shortcutWord >= e->levelUp[level]) {
    ++level;
    slot->rank = static_cast<float>(level);
    const int32_t index = static_cast<int32_t>(slot - scene->save.members[member].skillSlots);
    Popup(member, index, level);
    if (level == 1) {
      Voice(scene, member, 5);
    } else {
      Voice(scene, member, 7);
      CheckSkillMasteryAchievement();
    }
    SoundAt(p, 1055);
  }
  p->AttackPowerScale = 1.0f + static_cast<float>(std::max(level - 1, 0)) * (e ? e->damageMultiplier : 0.0f);
  if (leader) CheckSkillMasteryAchievement();
}

// The leader pays: a cost takes from the pool (never below 0), a gain fills it up to the
// maximum and flashes the gauge.
void Pay(GameScene* scene, int32_t cost) {
  GameContext* context = Context(scene);
  if (!context) return;
  if (context->gameFlags[575] != 0 && cost <= 0) return;
  std::atomic_ref<int32_t> pool(scene->save.skillPoints);
  if (cost > 0) {
    int32_t v = pool.load(std::memory_order_relaxed);
    while (!pool.compare_exchange_weak(v, std::max(v - cost, 0), std::memory_order_relaxed)) {
    }
    return;
  }
  // The maximum is the context's SP limit, repaired into 100..200 as every gain does.
  const int64_t cap = int64_t{ReadSpMax(context)} * 100;
  int32_t v = pool.load(std::memory_order_relaxed);
  while (!pool.compare_exchange_weak(v, static_cast<int32_t>(std::min<int64_t>(int64_t{v} - cost, cap)),
                                     std::memory_order_relaxed)) {
  }
  scene->spGaugeTimer.store(10.0f, std::memory_order_relaxed);
}

// The other active members wait before their own skills.
void DelayOthers(CPlayer* p, GameScene* scene, int32_t cost) {
  const int32_t delay = ((cost + 500) / 1000) * 1000 + 500;
  GameContext* context = Context(scene);
  bool userActive = false;
  for (int32_t i = 0; i < 4; ++i)
    if (ScenePartyMember(scene, i) == p) userActive = true;
  const int32_t tactics = context ? context->gameOptions[1] : 0;
  if (userActive && (tactics == 1 || tactics == 3)) return;
  for (int32_t i = 0; i < 4; ++i) {
    CPlayer* m = AsCPlayer(ScenePartyMember(scene, i));
    if (!m || m == p || (m->AiAction != 0 && m->AiAction != 1) || (m->GetMotionAttrA() & 0x20)) continue;
    m->AiSkillDelay = delay;
  }
}

// The leader turns to the way the player asks for: the stick turned by the camera, the boss
// with the boss-aim option, or the target when the stick rests.
void FaceForSkill(CPlayer* p, GameScene* scene) {
  GameContext* context = Context(scene);
  int32_t ix = 0, iy = 0;
  if (auto stick = GetPlayerArea().services.leftStick) stick(&ix, &iy);
  float x = static_cast<float>(ix), y = static_cast<float>(iy);
  if (player::ConditionLevel(p, 1) > 0) x = -x, y = -y;
  CCharMgr* boss = context ? static_cast<CCharMgr*>(context->registeredBoss) : nullptr;
  const float cameraYaw = CameraYaw(&scene->sceneCamera);
  if (boss && context->gameOptions[21] != 0) {
    float ux = boss->m_pos.x - p->m_pos.x, uy = boss->m_pos.y - p->m_pos.y;
    const float d = std::sqrt(ux * ux + uy * uy);
    ux = d > 0.0f ? ux / d : 0.0f, uy = d > 0.0f ? uy / d : 0.0f;
    Face(p, YawToward(ux, uy));
    const float len = std::sqrt(x * x + y * y), t = -cameraYaw;
    x = static_cast<float>(RoundHalfAway((std::cos(t) * ux - std::sin(t) * uy) * len));
    y = static_cast<float>(RoundHalfAway((std::cos(t) * uy + std::sin(t) * ux) * len));
  }
  if (std::fabs(x) + std::fabs(y) > 32.0f) {
    float sx = x / 127.0f, sy = y / 127.0f;
    if (CameraDirectionHold(&scene->sceneCamera, &sx, &sy)) {
      Face(p, YawToward(sx, sy));
    } else {
      const float c = std::cos(cameraYaw), s = std::sin(cameraYaw);
      Face(p, SafeAtan2(sx * c - sy * s, sy * c + sx * s) + kPi);
    }
  }
  if (x == 0.0f && y == 0.0f && IsEnemy(p->m_target)) {
    float ux = p->m_target->m_pos.x - p->m_pos.x, uy = p->m_target->m_pos.y - p->m_pos.y;
    const float d = std::sqrt(ux * ux + uy * uy);
    if (d > 0.0f) Face(p, YawToward(ux / d, uy / d));
  }
}

}  // namespace
}  // namespace skill_use

using namespace skill_use;

int32_t UseSkill(CPlayer* p, int32_t skill, const MemberSkillSlot* slot) {
  (void)slot;
  GameScene* scene = Scene();
  const SkillEntry* e = p && scene ? SkillTableFind(scene, skill) : nullptr;
  if (!e || p->m_kind != 1) return 0;
  int32_t cost = 0, available = 0;
  GetSkillCost(p, &cost, &available, e->spCost);
  if (cost > available) return 0;
  const bool leader = Leader() == p;
  CountUse(p, scene, skill, leader);

  GetSkillCost(p, &cost, &available, e->spCost);
  PlayerSceneState* w = SceneWords();
  if (leader) {
    if (p->SkillMode == 3) {
      p->SkillMode = 0;
      if (w) w->extraSkill = 0;
    }
    Pay(scene, cost);
  }
  p->SkillHitValue = static_cast<int16_t>(cost);
  p->SkillBreakValue = static_cast<int16_t>(cost);
  p->SkillSpRefund = cost >> 1;
  p->SkillWaitFrames = cost / 15 + 30;
  if (IsEnemy(p->m_target)) {
    if (cost == 0 && skill < kCommonSkill) {
      cost = 10000;
      p->AttackPowerScale = 1.65f;
    }
    DelayOthers(p, scene, cost);
  }
  if (leader) {
    FaceForSkill(p, scene);
    if (w) {
      w->lastSkill.userType = p->m_typeId;
      w->lastSkill.skillId = skill;
      w->lastSkill.display = std::max(w->lastSkill.display, 90);
      w->lastSkill.timer = 300.0f;
    }
    p->FlashGuardTime = 0.0f;
  }
  return p->m_kind == 1 && p->StartSkillMotion(skill) != 0 ? 1 : 0;
}

namespace skill_use {
namespace {

// Whether the member may take a listed skill: with the AI option 1 only its shortcut skills,
// otherwise any enabled slot it has learned.
bool Qualifies(GameScene* scene, int32_t member, int32_t skill, int32_t option) {
  const PartyMemberRecord& r = scene->save.members[member];
  if (option == 1) {
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t s = r.shortcuts[k];
      if (s == kCommonSkill && skill == kCommonSkill && SkillTableFind(scene, kCommonSkill)) return true;
      if (s >= 0 && s < kMemberSkillSlots && SkillSlotValue(scene, &r.skillSlots[s]) == skill) return true;
    }
    return false;
  }
  for (const MemberSkillSlot& s : r.skillSlots)
    if (s.skillId >= 0 && s.skillId == skill && s.flag3 == 0 && s.rank > 0.0f) return true;
  return false;
}

}  // namespace
}  // namespace skill_use

int32_t ChooseAllySkill(CPlayer* p, int32_t flags, int32_t spBudget) {
  GameScene* scene = Scene();
  GameContext* context = Context(scene);
  PlayerSceneState* w = SceneWords();
  if (!p || !context || !w) return 0;
  const int32_t option = context->gameOptions[24];
  if (option == 2 || Hp(p) < 2.0f) return 0;
  for (int32_t i = 0; i < 4; ++i)
    if (CCharMgr* m = ScenePartyMember(scene, i)) {
      const float max = GetStatusValue(m, 30) + GetStatusValue(m, 33);
      if (Hp(m) > max) SetCurrentHp(m, max);
    }
  CPlayer* leader = AsCPlayer(Leader());
  int32_t mode = -1;
  if (flags & 0x2) mode = 2;
  else if (leader && ((leader->GetMotionAttrA() & 0x80000) || leader->SkillMode != 0) && IsEnemy(leader->m_target))
    mode = 1;
  else if (rand() % 10000 >= 9950)
    mode = 0;
  if (mode < 0) return 0;

  const int32_t member = Member(p);
  if (member < 0 || member >= kPartyMembers) return 0;
  int32_t candidates[20];
  int32_t count = 0;
  const int32_t listed = std::clamp(w->aiSkillCount, 0, 64);
  for (int32_t i = 0; i < listed && count < 20; ++i) {
    const int32_t skill = w->aiSkills[i][0], base = w->aiSkills[i][1];
    if (!Qualifies(scene, member, skill, option) || base < 2) continue;
    int32_t cost = 0, available = 0;
    GetSkillCost(p, &cost, &available, base);
    if (cost <= spBudget) candidates[count++] = skill;
  }
  if (count == 0) return 0;
  const int32_t picked = candidates[rand() % count];
  const SkillEntry* e = SkillTableFind(scene, picked);
  if (!e) return 0;
  // The id the member's slot gives at its level; a candidate no slot resolves (skill 373 from
  // a shortcut) is not chosen.
  const int32_t resolved = SkillSlotValue(scene, FindMemberSkillSlotEntry(scene, member, picked));
  if (resolved <= 0 || !SkillTableFind(scene, resolved)) return 0;

  CCharMgr* target = p->m_target;
  if (!target) {
    if (mode != 0 && leader && leader->m_target && leader->m_target->m_kind != 0) target = leader->m_target;
    else target = PickAttackTarget(p, BossBattle() ? 999999.0f : 400.0f, 4, 0);
    if (!target) return 0;
    p->m_target = target;
  }
  // The request the approach step reads: the skill, how long it may take to reach the target.
  p->PendingSkillId = resolved;
  p->PendingSkillWait = 100.0f;
  p->PendingSkillElapsed = 0.0f;
  p->AiAction = kAiSkill;
  p->AiWeight += 2.0f;
  return 1;
}

void CPlayer::TrySkillOnKill(int32_t power, bool force, int32_t victimValue) {
  ++KillCounter;
  GameScene* scene = Scene();
  GameContext* context = Context(scene);
  if (!context) return;
  if (const DefenceView b = SideDefence().View(scene); b.active && b.stageKind != 9) return;
  if (context->gameFlags[662] != 0 || (m_flags2 & 0x80000) || (KillCounter % 32 != 0 && !force)) return;
  KillCounter = 0;
  const int32_t member = Member(this);
  if (member < 0 || member >= kPartyMembers) return;
  const bool leader = Leader() == this;
  PartyMemberRecord& record = scene->save.members[member];
  const float v = static_cast<float>(std::max(victimValue, 0));
  MemberSkillSlot* chosen = nullptr;
  for (MemberSkillSlot& s : record.skillSlots) {
    if (s.skillId < 0 || Level(s) != 0) continue;
    const SkillEntry* e = SkillTableFind(scene, s.skillId);
    if (!e || e->learnLevel > power) continue;
    const float reach = static_cast<float>((force ? 1 : 0) + 1 + power - e->learnLevel);
    const float threshold = (leader ? 10.0f : 3.0f) * std::max(10.0f * v * v, 1.0f) * reach * reach;
    if (static_cast<float>(rand() % 1000) < threshold || (force && context->gameFlags[661] != 0)) {
      chosen = &s;
      break;
    }
  }
  if (!chosen) return;
  const SkillEntry* learned = SkillTableFind(scene, chosen->skillId);
  context->gameFlags[661] = 0;
  chosen->shortcutWord = learned->levelUp[0];
  chosen->rank = 1.0f;
  Voice(scene, member, 5);
  Popup(member, static_cast<int32_t>(chosen - record.skillSlots), 1);

  // The new skill runs at once, free: only the leader pays, so only the leader's pool is topped
  // up by the cost (a follower's "available" is not the pool).
  const int32_t skill = SkillSlotValue(scene, chosen);
  if (const SkillEntry* e = SkillTableFind(scene, skill)) {
    if (leader) {
      int32_t cost = 0, available = 0;
      GetSkillCost(this, &cost, &available, e->spCost);
      std::atomic_ref<int32_t>(scene->save.skillPoints).store(available + cost, std::memory_order_relaxed);
    }
    CurrentSkillId = skill;
    UseSkill(this, skill, chosen);
    AdvanceSlotMotion(0.0f, 0.0f, -1);
  }
  if (auto show = GetPlayerArea().services.learnedSkillShow) show(this);
  PlayerSceneState* w = SceneWords();
  if (leader) {
    CameraZoomFOV(&scene->sceneCamera, this, 60.0f, 0.6f, 0.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    AddTimeScaleRequest(scene, 0.075f, 30);
    scene->sceneCamera.shakeValueV = scene->sceneCamera.shakeValueH = 0.0f;
    SkillMode = 3;
  }
  if (w) w->extraSkill = 1;
  m_anim[0].actFlags.fetch_or(0x20, std::memory_order_relaxed);
  m_anim[1].actFlags.fetch_or(0x20, std::memory_order_relaxed);
  SoundAt(this, 1056);
}
