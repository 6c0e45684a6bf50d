#include "monster/family_m_hooks.h"

#include <cmath>

#include "chara/arrange_base.h"
#include "chara/char_atari.h"
#include "chara/char_status.h"
#include "chara/char_work.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "game/save_members.h"
#include "game/context_services.h"
#include "libmisc/tcmemmgr.h"
#include "model/node.h"
#include "monster/m3001.h"
#include "monster/m4601_m4602.h"
#include "monster/m4705_m4804_m4916.h"

namespace family_m_hooks {

constexpr uint32_t kNodeHiddenFlag = 0x20;
constexpr int32_t kNodeDepthLimit = 64;
constexpr int32_t kTypeM3106 = 0x100032;
constexpr int32_t kTypeM3202 = 0x100035;
constexpr int32_t kMonsterKind = 4;
constexpr int32_t kWork46 = kChrWorkIntRegs;
constexpr int32_t kWork52 = kChrWorkIntRegs + 6;
constexpr int32_t kProcessSilent = 10;
constexpr int32_t kProcessAlarm = 100;
constexpr float kAlarmRange2 = 900.0f;
constexpr uint32_t kGroundMask = 11;
constexpr int32_t kGroundRays = 12;
constexpr float kGroundRadius = 6.0f;
constexpr float kGroundDrop = 2.0f;
constexpr uint32_t kArmFlag = kAtariBody;  // 0x100
constexpr int32_t kCondShell = 6;

void SetHidden(CNode* n, bool hidden, int32_t depth) {
  if (!n || depth > kNodeDepthLimit) return;
  if (hidden) n->m_flags |= kNodeHiddenFlag;
  else n->m_flags &= ~kNodeHiddenFlag;
  for (int32_t i = 0; i < n->m_childcount; ++i) SetHidden(n->m_children[i], hidden, depth + 1);
}

bool Shown(const CNode* n) { return n && !(n->m_flags & kNodeHiddenFlag); }

bool NoScript(const char* s) { return s[0] == 0 || s[0] == '-'; }

// The experience reward (status kind 25) as the death hands it to the party.
float ExpReward(const CCharMgr* c) { return BaseStatus(c).exp; }

void SetExpReward(CCharMgr* c, float exp) {
  LevelStatus s = BaseStatus(c);
  s.exp = exp;
  StoreBaseStatus(c, s);
}

void SetArm(CCharMgr* self, CNode* hitNode, bool on, uint8_t& stored) {
  if (static_cast<uint8_t>(on) == stored) return;
  if (hitNode) {
    if (on) CharAtariSetPartFlags(self, hitNode, kArmFlag);
    else CharAtariClearPartFlags(self, hitNode, kArmFlag);
  }
  stored = on ? 1 : 0;
}

template <class T>
CArrangeBase* Create() {
  return new T();
}

}  // namespace family_m_hooks

int32_t MMotionProcess(const CCharMgr* c) {
  const AnimSlot& slot = c->m_anim[1].subMotionNode ? c->m_anim[1] : c->m_anim[0];
  return slot.script.processNo;
}

void MSetNodeShown(CNode* node, bool shown) { family_m_hooks::SetHidden(node, !shown, 0); }

bool MDefeatedAndFaded(CCharMgr* c) { return ShownHp(c) < 1.0f && c->m_dyingTime > 0.0f && c->m_deathFade <= 0.0f; }

bool MNoAttachedScripts(const CCharMgr* c) {
  using family_m_hooks::NoScript;
  return NoScript(c->m_scriptLabel) && NoScript(c->m_placeText1) && NoScript(c->m_placeText2);
}

// ---- M3106 and M4600: the silent death ----

int32_t CMonsM3106::Die() {
  using namespace family_m_hooks;
  const bool silent = m_silentDeath != 0;
  if (silent) {
    m_savedExpReward = ExpReward(this);
    SetExpReward(this, 0.0f);
  }
  const int32_t result = CMonsSAI_M::Die();
  if (silent) {
    // A later revival keeps its reward.
    SetExpReward(this, m_savedExpReward);
    m_silentDeath = 0;
  }
  return result;
}

void CMonsM3106::OnDamaged(const AttackParams* params, int32_t damageMotion, int32_t knockdownMotion,
                           int32_t reactionFlags, Vec4* knock, int32_t reactionType, int32_t launchMode,
                           int32_t staggerLevel, int32_t keepMotion, CCharMgr* attacker) {
  using namespace family_m_hooks;
  MSetWorkInt(this, kWork52, 0);
  if (MGetWorkInt(this, kChrWorkLastAttackerType) == kTypeM3106) {
    CMonsSAI_M::OnDamaged(params, damageMotion, knockdownMotion, 0, knock, 0, 1, 2, keepMotion, attacker);
    MSetWorkInt(this, kWork52, 1);
    m_silentDeath = 1;
    MPlayMotion(this, "ANI_DEAD");
    return;
  }
  CMonsSAI_M::OnDamaged(params, damageMotion, knockdownMotion, reactionFlags, knock, reactionType, launchMode,
                        staggerLevel, keepMotion, attacker);
}

int32_t CMonsM3106::AITick() {
  if (MMotionProcess(this) == family_m_hooks::kProcessSilent) m_silentDeath = 1;
  return 1;
}

// ---- M3202: asleep until engaged; the alarm ----

CMonsM3202::CMonsM3202() { MSetWorkInt(this, family_m_hooks::kWork46, 0); }

int32_t CMonsM3202::AITick() {
  using namespace family_m_hooks;
  if (!m_roused) MSetWorkInt(this, kWork46, 0);
  if (m_aiState == 6 && !m_roused) {
    MSetWorkInt(this, kWork46, 1);
    m_roused = 1;
  } else if (!m_roused && !MFirstSlotIs(this, "ANI_UNI1")) {
    MPlayMotion(this, "ANI_UNI1");
  }
  if (MFirstSlotIs(this, "ANI_UNI2")) MSetWorkInt(this, kWork46, 2);
  return 1;
}

int32_t CMonsM3202::SpecialAction(int32_t number) {
  using namespace family_m_hooks;
  if (number != 1) return CMonsSAI_M::SpecialAction(number);
  if (!MFirstSlotIs(this, "ANI_ATK1")) MPlayMotion(this, "ANI_ATK1");
  if (MMotionProcess(this) != kProcessAlarm) return 1;
  const Vec4 me = m_pos;
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  for (int32_t i = 0; pool.items && i < pool.count; ++i) {
    CCharMgr* c = AsCharMgr(static_cast<CArrangeBase*>(pool.items[i]));
    if (!c || !(c->m_kind & kMonsterKind) || c->m_typeId != kTypeM3202 || c->IsSubPart() || !MNoAttachedScripts(c))
      continue;
    // Read without the other's lock: two alarms on one frame must not wait on each other.
    const Vec4 p = c->m_pos;
    const float dx = p.x - me.x, dy = p.y - me.y, dz = p.z - me.z;
    if (dx * dx + dy * dy + dz * dz > kAlarmRange2) continue;
    if (c->IsParked() || MDefeatedAndFaded(c)) continue;
    c->m_aiState = 6;
  }
  return 0;
}

// ---- M3203: the shell and the arms ----

int32_t CMonsM3203::Update(int32_t a, int32_t jobArg, int32_t forced) {
  using namespace family_m_hooks;
  if (m_mon.aiStarted && m_conditions.condTime[kCondShell] > 0.0f) {
    if (Shown(m_shellNode)) MSetNodeShown(m_shellNode, false);
    if (Shown(m_arm2Node)) MSetNodeShown(m_arm2Node, false);
    if (MGetWorkInt(this, kWork46) <= 0) MSetWorkInt(this, kWork46, 1);
  }
  return CMonsSAI_M::Update(a, jobArg, forced);
}

void CMonsM3203::SetupAfterLoad() {
  CNode* model = m_model;
  m_shellNode = model ? model->FindNode("mesh_m3203_shell", nullptr) : nullptr;
  m_arm2Node = model ? model->FindNode("mesh_m3203_arm2", nullptr) : nullptr;
  m_leftArmHitNode = model ? model->FindNode("atari_Larm", nullptr) : nullptr;
  m_rightArmHitNode = model ? model->FindNode("atari_Rarm", nullptr) : nullptr;
  m_attack1Motion = MMotionId(this, "ANI_ATK1");
  CMonsSAI_M::SetupAfterLoad();
}

int32_t CMonsM3203::AITick() {
  using namespace family_m_hooks;
  if (!m_mon.aiStarted) return 1;
  if (m_conditions.condTime[kCondShell] == 0.0f) {
    if (m_shellNode && !Shown(m_shellNode)) MSetNodeShown(m_shellNode, true);
    if (m_arm2Node && !Shown(m_arm2Node)) MSetNodeShown(m_arm2Node, true);
    MSetWorkInt(this, kWork46, 0);
  }
  bool left = true, right = true;
  if (m_attack1Motion >= 0 && GetMainMotionIndex(this, -1) == m_attack1Motion) {
    const int32_t process = MMotionProcess(this);
    left = process != 2;
    right = process != 1 && process != 2;
  }
  SetArm(this, m_leftArmHitNode, left, m_leftArmOn);
  SetArm(this, m_rightArmHitNode, right, m_rightArmOn);
  return 1;
}

// ---- M4603: ground all round ----

int32_t CMonsM4603::SpecialCondition1() {
  using namespace family_m_hooks;
  const Vec4 at = m_pos;
  const Vec4 down{0.0f, 0.0f, -kGroundDrop, 0.0f};
  for (int32_t i = 0; i < kGroundRays; ++i) {
    const float a = static_cast<float>(i) * 30.0f * 0.0174533f;
    const Vec4 from{at.x + kGroundRadius * std::cos(a), at.y + kGroundRadius * std::sin(a), at.z, at.w};
    if (MapRayTest(CurrentScene(), this, &from, &down, nullptr, nullptr, kGroundMask, nullptr) == 0) return 0;
  }
  return 1;
}

void InstallFamilyMHookMonsters(MonsterClassRegistrar registrar) {
  using namespace family_m_hooks;
  if (!registrar) return;
  registrar("CMonsM3106", Create<CMonsM3106>);
  registrar("CMonsM4600", Create<CMonsM4600>);
  registrar("CMonsM3202", Create<CMonsM3202>);
  registrar("CMonsM3203", Create<CMonsM3203>);
  registrar("CMonsM4603", Create<CMonsM4603>);
}

void InstallFamilyMFieldSpecies(MonsterClassRegistrar registrar) {
  InstallFamilyMHookMonsters(registrar);
  InstallM3001(registrar);
  InstallM4601M4602(registrar);
  InstallM4705M4804M4916(registrar);
}
