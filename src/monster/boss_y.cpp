#include "monster/boss_y.h"

CBossSAI_Y::CBossSAI_Y() { ComputeDifficulty(); }
int32_t CBossSAI_Y::Behave() { return CMonster::Behave(); }
void CBossSAI_Y::Die() { DieStepBossY(); }
void CBossSAI_Y::SetupAfterLoad() {}
bool CBossSAI_Y::UpdateHeadLookAt(LookAtJoint*, const Vec4*, float, float, bool, bool, float*, bool, float) {
  return false;
}
int32_t CBossSAI_Y::DieStepBossY() { return 0; }
void CBossSAI_Y::ComputeDifficulty() {}

int32_t PickWeightedAction(CBossSAI_Y*, int32_t defaultAction, int32_t* result, int32_t*, int32_t*, const int32_t*,
                           const uint8_t*, float*, const int32_t*, const int32_t*, int32_t, bool) {
  if (result) *result = defaultAction;
  return defaultAction;
}
void TickActionTimers(CBossSAI_Y*, int32_t, float*, int32_t) {}
bool IsCameraInHitSphere(CBossSAI_Y*, bool, bool) { return false; }
