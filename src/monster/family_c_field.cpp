#include "monster/family_c_field.h"

#include <cmath>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_model.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/map_rules.h"
#include "hal/crt_rand.h"
#include "model/node.h"
#include "monster/monster_internal.h"
#include "table/object_set.h"

namespace family_c_field {
namespace {

constexpr float k30Degrees = 0.5235990f;
constexpr float k60Degrees = 1.0471979f;
constexpr uint32_t kNodeHidden = 0x20;
constexpr uint32_t kArmAtari = 0x100;
constexpr uint32_t kStateFlag80 = 0x80;
constexpr int32_t kExGaugeFull = 10000000;
constexpr float kHoldFrames = 900.0f;
constexpr int32_t kSummonWork = 47;
constexpr int32_t kSummonsInUseWork = 48;
constexpr int32_t kMeshWork = 46;
constexpr int32_t kStunWork = 47;
constexpr int32_t kStunCondition = 6;
constexpr uint32_t kAppearRayMask = 11;

int32_t MotionIdOf(CCharMgr* c, const char* name) {
  const auto f = GetCharaArea().statusHooks.motionId;
  return f ? f(c, name) : -1;
}

int32_t DifficultyBits() {
  GameContext* context = SceneContext(CurrentScene());
  return context && context->scene ? context->gameFlags[504] : -1;
}

CNode* ModelNode(CCharMgr* c, const char* name) { return c->m_model ? c->m_model->FindNode(name, nullptr) : nullptr; }

// Runs one act kind directly, with P1-P5 = 0.
void RunActKind(CMonster* m, int32_t actKind) {
  MonsterActEntry record{};
  record.actKind = actKind;
  ChooseMonsterAttack(m, &record, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

// Attack 1 or 2 by the side the target stands on; either at random when it stands ahead.
int32_t SideAttack(float bearing, int32_t left, int32_t right) {
  if (std::fabs(bearing) < k30Degrees) return (hal::CrtRand() & 1) ? right : left;
  return bearing >= 0.0f ? left : right;
}

// The target's position under its lock; false without a target.
bool TargetPosition(CCharMgr* self, Vec4* out) {
  CCharMgr* t = self->m_target;
  if (!t) return false;
  ArrangeLockGuard lock(t);
  *out = t->m_pos;
  return true;
}

float BearingToTarget(CMonster* m) { return m->m_target ? CMonsCommon_C::BearingTo(m, m->m_target) : 0.0f; }

int32_t StatusTwoLevel(CCharMgr* c) { return StatusValueToLevel(2, c->m_conditions.condTime[2]); }

void SetFlagTree(CNode* n, uint32_t bits) {
  n->m_flags |= bits;
  for (int32_t i = 0; i < n->m_childcount; ++i)
    if (n->m_children[i]) SetFlagTree(n->m_children[i], bits);
}

// Hides or shows a mesh node with its children's subtrees.
void HideTree(CNode* n) {
  if (!n || (n->m_flags & kNodeHidden)) return;
  SetFlagTree(n, kNodeHidden);
}

void ShowTree(CNode* n) {
  if (!n || !(n->m_flags & kNodeHidden)) return;
  n->ClearFlags(kNodeHidden);
}

void SwitchArm(CMonster* m, CNode* node, uint8_t& stored, bool on) {
  if (stored == static_cast<uint8_t>(on)) return;
  if (on) CMonsCommon_C::SetNodeAtariFlags(m, node, kArmAtari);
  else CMonsCommon_C::ClearNodeAtariFlags(m, node, kArmAtari);
  stored = on ? 1 : 0;
}

template <class T>
CArrangeBase* Create() {
  return new T();
}

}  // namespace
}  // namespace family_c_field

// ---- M1002: the summoner ----

CMonsM1002::CMonsM1002() {
  summons.slots = nullptr;
  summons.capacity = 0;
  summons.count = 0;
  setUpDone = onceFlag = exGaugeFull = 0;
}

CMonsM1002::~CMonsM1002() { summons.FreeSlots(); }

int32_t CMonsM1002::Behave() { return FieldBehave(this); }

void CMonsM1002::SetupAfterLoad() {
  headAim.Bind(this, "Bone_head");
  AngleChannel& z = headAim.zAngle();
  z.minAngle = -family_c_field::k30Degrees;
  z.maxAngle = family_c_field::k30Degrees;
  z.speed = 0.1047198f;
  summons.FreeSlots();
  summons.count = 0;
  summons.bossOwner = nullptr;
  summons.monsterOwner = this;
  summons.effectId = -1;
  summons.seId = -1;
  summons.appearDelay = 0.0f;
  std::strcpy(summons.name, "@m1002_zako");
  summons.AllocateSlots(kSummonSlots);
  summons.CollectMinions();
  hpStageCount = 0;
  holdStart = 0.0f;
  setUpDone = 1;
  onceFlag = 0;
}

void CMonsM1002::RequestMinions() {
  using namespace family_c_field;
  const int32_t n = WorkInt(this, kSummonWork);
  for (int32_t i = 0; i < n; ++i) {
    const Vec4 from{m_pos.x, m_pos.y, m_pos.z + m_footHeight, m_pos.w};
    const Vec4 move{0.0f, 0.0f, 15.0f, 0.0f};
    Vec4 hit{};
    const uint32_t r = MapRayTest(CurrentScene(), this, &from, &move, &hit, nullptr, kAppearRayMask, nullptr);
    const Vec4 point = r != 0 ? Vec4{hit.x, hit.y, hit.z - 1.0f, from.w} : Vec4{from.x, from.y, from.z + 14.0f, from.w};
    summons.Request(point);
  }
  if (n > 0) SetWorkInt(this, kSummonWork, -1);
}

int32_t CMonsM1002::Update(int32_t a, int32_t jobArg, int32_t forced) {
  using namespace family_c_field;
  if (m_mon.aiStarted && setUpDone) {
    int32_t mode = GetHeadAimMode(this);
    if (StatusTwoLevel(this) > 1) mode = 2;
    AngleChannel& z = headAim.zAngle();
    Vec4 t{};
    if (mode == 1 && TargetPosition(this, &t)) {
      const Vec4 v{t.x - m_pos.x, t.y - m_pos.y, t.z - m_pos.z, 0.0f};
      z.targetAngle = HeadAimYaw(v, 2.0f, Facing(this));
    } else if (mode == 2) {
      z.targetAngle = z.angle;
    } else {
      z.targetAngle = 0.0f;
    }
    headAim.Update();
    RequestMinions();
    summons.Update();
    SetWorkInt(this, kSummonsInUseWork, summons.count - summons.CountFree());
  }
  return CMonster::Update(a, jobArg, forced);
}

int32_t CMonsM1002::AITick() {
  GameContext* context = SceneContext(CurrentScene());
  if (context && context->tensionGaugeValue() >= family_c_field::kExGaugeFull) exGaugeFull = 1;
  return 1;
}

void CMonsM1002::PostStep() {
  if (m_aiState < 5 || !m_mon.aiStarted) CCharMgr::PostStep();
  else headAim.Attach();
}

int32_t CMonsM1002::StageLimit() {
  const int32_t bits = family_c_field::DifficultyBits();
  if (bits < 0) return 6;
  if (bits & 0x4) return 8;
  if (bits & 0x2) return 2;
  if (bits & 0x1) return 4;
  return 6;
}

int32_t CMonsM1002::SpecialCondition1() {
  const float maxHp = GetStatusValue(this, 30) + GetStatusValue(this, 33);
  if (ShownHp(this) > maxHp) SetCurrentHp(this, maxHp);
  const float q = ShownHp(this) / std::max(maxHp, 1.0f);
  if (q <= 0.65f) {
    if (hpStageCount == 0) {
      hpStageCount = 1;
      return 0;
    }
    if (q >= 0.35f && hpStageCount < StageLimit()) {
      ++hpStageCount;
      return 0;
    }
  }
  if (monster_shared::IsRegisteredBoss(this) && !exGaugeFull && q <= 0.95f) {
    const float now = ZRunningTime(this);
    if (holdStart <= 0.0f) {
      holdStart = now;
      return 0;
    }
    return now - holdStart >= family_c_field::kHoldFrames ? 1 : 0;
  }
  return 1;
}

int32_t CMonsM1002::SpecialCondition2() {
  return !(m_flags & family_c_field::kStateFlag80) && summons.CountFree() > 0 ? 1 : 0;
}

int32_t CMonsM1002::SpecialCondition3() { return !(m_flags & family_c_field::kStateFlag80) ? 1 : 0; }

int32_t CMonsM1002::SpecialCondition4() {
  if (onceFlag || !monster_shared::IsRegisteredBoss(this)) return 0;
  onceFlag = 1;
  return 1;
}

int32_t CMonsM1002::SpecialAction(int32_t number) {
  using namespace family_c_field;
  if (number != 1) return CMonsSAI::SpecialAction(number);
  if (!m_target) return 0;
  const float b = BearingTo(this, m_target);
  RunActKind(this, SideAttack(b, 4, 5));
  return 0;
}

// ---- M4100: the shell hides while stunned, the arms lose their hits during attack 1 ----

CMonsM4100::~CMonsM4100() = default;

int32_t CMonsM4100::Behave() { return FieldBehave(this); }

void CMonsM4100::SetupAfterLoad() {
  using namespace family_c_field;
  shellMesh = ModelNode(this, "mesh_m4100_shell");
  armMesh = ModelNode(this, "mesh_m4100_arm2");
  leftArmNode = ModelNode(this, "atari_Larm");
  rightArmNode = ModelNode(this, "atari_Rarm");
  attack1Motion = MotionIdOf(this, "ANI_ATK1");
}

int32_t CMonsM4100::Update(int32_t a, int32_t jobArg, int32_t forced) {
  using namespace family_c_field;
  if (m_mon.aiStarted && m_conditions.condTime[kStunCondition] > 0.0f) {
    HideTree(shellMesh);
    HideTree(armMesh);
    if (WorkInt(this, kMeshWork) <= 0) SetWorkInt(this, kMeshWork, 1);
  }
  return CMonster::Update(a, jobArg, forced);
}

int32_t CMonsM4100::AITick() {
  using namespace family_c_field;
  if (m_conditions.condTime[kStunCondition] == 0.0f) {
    ShowTree(shellMesh);
    ShowTree(armMesh);
    SetWorkInt(this, kMeshWork, 0);
  }
  bool left = true, right = true;
  if (attack1Motion >= 0 && GetMainMotionIndex(this, 0) == attack1Motion) {
    const int32_t phase = m_anim[0].script.processNo;
    if (phase == 1) right = false;
    if (phase == 2) left = right = false;
  }
  SwitchArm(this, leftArmNode, leftArmOn, left);
  SwitchArm(this, rightArmNode, rightArmOn, right);
  return 1;
}

// ---- M4702: attacks by side; leaves its stunned state through the wait motion ----

CMonsM4702::~CMonsM4702() = default;

int32_t CMonsM4702::Behave() { return FieldBehave(this); }

int32_t CMonsM4702::Update(int32_t a, int32_t jobArg, int32_t forced) {
  using namespace family_c_field;
  if (m_mon.aiStarted && m_conditions.condTime[kStunCondition] > 0.0f && WorkInt(this, kStunWork) <= 0)
    SetWorkInt(this, kStunWork, 1);
  return CMonster::Update(a, jobArg, forced);
}

int32_t CMonsM4702::AITick() {
  using namespace family_c_field;
  if (m_conditions.condTime[kStunCondition] == 0.0f && WorkInt(this, kStunWork) != 0) {
    SetWorkInt(this, kStunWork, 0);
    SetMainMotion(m_ani.wait, -1, 1);
  }
  return 1;
}

int32_t CMonsM4702::SpecialCondition1() { return WorkInt(this, family_c_field::kStunWork) == 0 ? 1 : 0; }

int32_t CMonsM4702::SpecialAction(int32_t number) {
  using namespace family_c_field;
  if (number != 1) return CMonsSAI::SpecialAction(number);
  RunActKind(this, SideAttack(BearingToTarget(this), 1, 2));
  return 0;
}

// ---- M4921: a neck that follows the target; steps back or aside ----

CMonsM4921::~CMonsM4921() = default;

int32_t CMonsM4921::Behave() { return FieldBehave(this); }

void CMonsM4921::SetupAfterLoad() {
  using namespace family_c_field;
  headAim.Bind(this, "Bone_Neck");
  AngleChannel& x = headAim.xAngle();
  x.minAngle = -k60Degrees;
  x.maxAngle = k60Degrees;
  x.speed = 0.0523599f;
  stepRightMotion = MotionIdOf(this, "ANI_STEP_R");
  stepLeftMotion = MotionIdOf(this, "ANI_STEP_L");
  stepBackMotion = MotionIdOf(this, "ANI_STEP_B");
}

void CMonsM4921::NeckAim() {
  using namespace family_c_field;
  int32_t mode = GetHeadAimMode(this);
  if (StatusTwoLevel(this) >= 2) mode = 2;
  AngleChannel& x = headAim.xAngle();
  Vec4 t{};
  if (mode == 1 && m_aiState == 6 && TargetPosition(this, &t)) {
    const Vec4 v{t.x - m_pos.x, t.y - m_pos.y, t.z - m_pos.z, 0.0f};
    x.targetAngle = 0.5f * HeadAimYaw(v, 2.0f, Facing(this));
  } else if (mode == 2) {
    // Holding reads the z channel, which this class keeps at 0: the neck returns ahead.
    x.targetAngle = headAim.zAngle().angle;
  } else {
    x.targetAngle = 0.0f;
  }
  headAim.Update();
}

int32_t CMonsM4921::Update(int32_t a, int32_t jobArg, int32_t forced) {
  if (m_mon.aiStarted) NeckAim();
  return CMonster::Update(a, jobArg, forced);
}

bool CMonsM4921::StopMoveUnlessLocomotion() {
  if (m_mon.aiStarted) {
    const int32_t steps[] = {stepBackMotion, stepRightMotion, stepLeftMotion};
    if (PlayingMotion(this, steps, 3)) return false;
  }
  return CMonsSAI::StopMoveUnlessLocomotion();
}

void CMonsM4921::PostStep() {
  if (m_aiState < 5 || !m_mon.aiStarted) CCharMgr::PostStep();
  else headAim.Attach();
}

int32_t CMonsM4921::SpecialAction(int32_t number) {
  using namespace family_c_field;
  if (number == 1) {
    RunActKind(this, SideAttack(BearingToTarget(this), 1, 2));
    return 0;
  }
  if (number == 2) {
    const float b = BearingToTarget(this);
    RunActKind(this, std::fabs(b) < k60Degrees ? 128 : (b >= 0.0f ? 131 : 130));
    return 0;
  }
  return CMonsSAI::SpecialAction(number);
}

void InstallFamilyCFieldMonsters(MonsterClassRegistrar registrar) {
  using namespace family_c_field;
  if (!registrar) return;
  registrar("CMonsM1002", Create<CMonsM1002>);
  registrar("CMonsM4100", Create<CMonsM4100>);
  registrar("CMonsM4702", Create<CMonsM4702>);
  registrar("CMonsM4921", Create<CMonsM4921>);
}
