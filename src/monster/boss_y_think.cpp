#include "monster/boss_y_think.h"

Vec4 BossDirFromYaw(float, float) { return Vec4{}; }
Vec4 BossDir(const CCharMgr*, float) { return Vec4{}; }
Vec4 BossLocalOffsetFromYaw(float, float, float) { return Vec4{}; }
Vec4 BossLocalOffset(const CCharMgr*, float, float) { return Vec4{}; }
bool BossThinkBegin(CBossSAI_Y*, float, bool* lowHp) {
  if (lowHp) *lowHp = false;
  return false;
}
int32_t BossThinkPick(CBossSAI_Y*, int32_t defaultAction, BossActionTable*, BossActState*, bool) {
  return defaultAction;
}
void BossResetBeforeAction(CBossSAI_Y*, BossActState*) {}
bool BossStartNamedMotion(CBossSAI_Y*, const char*) { return false; }
void BossApplyMoveOverride(CBossSAI_Y*, const BossActState*) {}
bool BossAITickBegin(CBossSAI_Y*, BossActState*, int32_t, int32_t) { return false; }
void BossPreStepFade(CBossSAI_Y*, bool, bool) {}
CNode* BossFindNode(CCharMgr*, const char*) { return nullptr; }
int32_t BossFindMotion(CCharMgr*, const char*) { return -1; }
