#include "monster/monster.h"

CMonster::CMonster() { ResetMonsterAI(this); }
CMonster::~CMonster() = default;

int32_t CMonster::Reset() {
  CCharMgr::Reset();
  ResetMonsterAI(this);
  return 1;
}

int32_t CMonster::Update(int32_t a, int32_t jobArg, int32_t forced) { return CCharMgr::Update(a, jobArg, forced); }

void CMonster::Die() { DieStepMonster(); }

int32_t CMonster::DieStepMonster() { return 0; }

bool CMonster::UsesTurnMode(int32_t mode) {
  return mode == 1 || mode == 4 || mode == 6 || mode == 7 || (mode >= 10 && mode <= 14);
}

int32_t CMonster::GetAIMode() { return m_ms.aiModeWord != 0 ? m_ms.aiModeWord : 1; }

void CMonster::SelectTarget() {}
void CMonster::UpdateInactiveTime() {}

int32_t CMonster::OnDeathAttack(int32_t number) {
  switch (number) {
    case 1: return OnDeathAttack1();
    case 2: return OnDeathAttack2();
    case 3: return OnDeathAttack3();
    case 4: return OnDeathAttack4();
    case 5: return OnDeathAttack5();
    case 6: return OnDeathAttack6();
    case 7: return OnDeathAttack7();
    case 8: return OnDeathAttack8();
    default: return 0;
  }
}

CMonster* AsMonster(CCharMgr* c) { return c && c->IsMonsterClass() ? static_cast<CMonster*>(c) : nullptr; }

void ResetMonsterAI(CMonster* m) { (void)m; }
int32_t MonsterThink(CMonster* m) { (void)m; return 0; }
int32_t BeginMonsterAI(CMonster* m, int32_t enterBattle) { (void)m, (void)enterBattle; return 0; }
uint64_t SpawnMonsterAttackAt(CMonster* m, float x, float y, float z, float facing) {
  (void)m, (void)x, (void)y, (void)z, (void)facing;
  return 0;
}
uint64_t SpawnMonsterAttackOnNode(CMonster* m, int32_t effectId, const char* nodeName, uint32_t flags1, uint32_t flags2,
                                  float size) {
  (void)m, (void)effectId, (void)nodeName, (void)flags1, (void)flags2, (void)size;
  return 0;
}
uint64_t SpawnMonsterAttackMoving(CMonster* m, int32_t effectId, float x, float y, float z, uint32_t flags1,
                                  float size) {
  (void)m, (void)effectId, (void)x, (void)y, (void)z, (void)flags1, (void)size;
  return 0;
}
void ChooseMonsterAttack(CMonster* m, const MonsterActEntry* r, int32_t direct, float p1, float p2, float p3, float p4,
                         float p5) {
  (void)m, (void)r, (void)direct, (void)p1, (void)p2, (void)p3, (void)p4, (void)p5;
}
void RunActCommand(CMonster* m, int32_t kind, float duration, float p1, float p2, float p3, float p4, float p5) {
  (void)m, (void)kind, (void)duration, (void)p1, (void)p2, (void)p3, (void)p4, (void)p5;
}
void SetupMonsterMove(CMonster* m, int32_t mode, float p1, float p2, float p3, float p4, float p5) {
  (void)m, (void)mode, (void)p1, (void)p2, (void)p3, (void)p4, (void)p5;
}
int32_t AddComboStep(CMonster* m, int32_t kind, float duration, float p1, float p2, float p3, float p4, float p5,
                     int32_t idleOverride, int32_t facingOverride) {
  (void)m, (void)kind, (void)duration, (void)p1, (void)p2, (void)p3, (void)p4, (void)p5, (void)idleOverride,
      (void)facingOverride;
  return -1;
}
int32_t BossActionStep(CMonster* m) { (void)m; return 1; }
int32_t UpdateDeathAttacks(CMonster* m) { (void)m; return 0; }
float EvalActExpression(CMonster* m, const uint8_t* expr) { (void)m, (void)expr; return 0.0f; }
void InstallMonsterCore() {}
