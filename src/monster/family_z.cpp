// Family Z's mixin, bone controllers and boss base.
#include "monster/family_z.h"

#include <cstring>

void StepBoneAxis(BoneAxis* axis, float step) { (void)axis, (void)step; }

bool BoneAngleController::Init(CMonster* monster, const char* name) {
  (void)name;
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  owner = monster;
  return true;
}

void BoneAngleController::Update() {}

void MakeZActionSlot(ZActionSlot* slot, CMonster* owner, const char* motionName, int32_t actKind) {
  (void)motionName;
  *slot = ZActionSlot{owner, -1, actKind};
}

int32_t ZCurrentMotionId(const CCharMgr* c) { (void)c; return -1; }

float ZRunningTime(const CCharMgr* c) { (void)c; return 0.0f; }

void CMonsCommon_Z::ClearZWork() {
  std::memset(m_zWork, 0, sizeof m_zWork);
  m_zLastClock = 0.0f;
  m_zFrameElapsed = 0.0f;
  std::memset(m_zWorkArea, 0, sizeof m_zWorkArea);
  std::memset(m_zSpare, 0, sizeof m_zSpare);
}

void CMonsCommon_Z::StartZClock(const CCharMgr* self) { (void)self; }
void CMonsCommon_Z::StepZClock(const CCharMgr* self) { (void)self; }
void CMonsCommon_Z::PlayActVoiceOnce(int32_t id) { (void)id; }
void CMonsCommon_Z::TickActionTimers(const CCharMgr* self, int32_t current, float* timers, int32_t count) {
  (void)self, (void)current, (void)timers, (void)count;
}

int32_t ZBossBehave(CMonster* boss, int32_t isAreaBoss) {
  (void)isAreaBoss;
  return boss->CCharMgr::Behave();
}
int32_t ZBossDie(CMonster* boss) { return boss->DieStepMonster(); }
int32_t ZDifficulty() { return 0; }
void ZRegisterBoss(CMonster* boss) { (void)boss; }

CBossSAI_Z::CBossSAI_Z() = default;
int32_t CBossSAI_Z::Behave() { return ZBossBehave(this, m_isAreaBoss); }
void CBossSAI_Z::Die() { DieStepZ(); }
int32_t CBossSAI_Z::DieStepZ() { return ZBossDie(this); }
void CBossSAI_Z::SetupAfterLoad() {}
void CBossSAI_Z::TurnToTarget(float turnSpeed) { (void)turnSpeed; }

void InstallFamilyZBosses(ZMonsterClassRegistrar registrar) { (void)registrar; }
