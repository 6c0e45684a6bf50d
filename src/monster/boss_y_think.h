// The decision pattern the family Y bosses share: each think step fills a table of candidate
// actions from the geometry, the weighted picker chooses one, and the boss starts it as an act
// command or a named motion. Also the ground-plane directions the bosses aim with.
#pragma once
#include <cstdint>

#include "monster/boss_y.h"

inline constexpr int32_t kBossMaxActions = 22;

// What a boss keeps between think steps.
struct BossActState {
  int32_t desire[kBossMaxActions] = {};  // BossActDesire
  float timer[kBossMaxActions] = {};     // BossActTimer
  int32_t actNo = 0;                     // BossActNo: the action chosen last
  int32_t moveOverride = 0;              // BossActMoveOverride: set by the motion scripts; 0 none
};

// The candidate table one think step builds.
struct BossActionTable {
  int32_t count = 0;
  uint8_t eligible[kBossMaxActions] = {};
  int32_t increment[kBossMaxActions] = {};
  int32_t wait[kBossMaxActions] = {};
  int32_t cooldown[kBossMaxActions] = {};
  int32_t sums[kBossMaxActions] = {};

  void Set(int32_t i, bool canDraw, int32_t inc, int32_t waitTime, int32_t cool) {
    if (i < 0 || i >= kBossMaxActions) return;
    eligible[i] = canDraw ? 1 : 0;
    increment[i] = inc;
    wait[i] = waitTime;
    cooldown[i] = cool;
  }
};

// Ground-plane unit vector for an angle offset x: (sin(x - yaw), -cos(x - yaw)); dir(0) is
// straight ahead.
Vec4 BossDirFromYaw(float yaw, float x);
Vec4 BossDir(const CCharMgr* boss, float x);
// A local offset (u, v) of the boss as a world offset: (0, -u) is ahead, (0, u) behind.
Vec4 BossLocalOffsetFromYaw(float yaw, float u, float v);
Vec4 BossLocalOffset(const CCharMgr* boss, float u, float v);

// Think steps 1-3: false while the AI has not started; else clamps the HP to the maximum and
// answers the low-HP flag (HP + bonus at most ratio x maximum HP) in *lowHp.
bool BossThinkBegin(CBossSAI_Y* boss, float lowHpRatio, bool* lowHp);
// Think steps 5-6: picks with the table and the low-HP flag (writes actNo), then resets the
// movement words before the chosen action starts. Returns the chosen action.
int32_t BossThinkPick(CBossSAI_Y* boss, int32_t defaultAction, BossActionTable* table, BossActState* state,
                      bool lowHp);
// The movement reset of think step 6 alone.
void BossResetBeforeAction(CBossSAI_Y* boss, BossActState* state);
// Starts a named motion the way the bosses do (loop -1, flag 1); false when the boss has none.
bool BossStartNamedMotion(CBossSAI_Y* boss, const char* name);
// Think step 8: a pending move override becomes the action mode, the duration at least 5.
void BossApplyMoveOverride(CBossSAI_Y* boss, const BossActState* state);
// The shared start of the AI tick: false while the AI has not started; else ticks the
// timers (the current action excluded) and sets the idle mode while idle and waiting.
bool BossAITickBegin(CBossSAI_Y* boss, BossActState* state, int32_t count, int32_t idleMode);
// The camera fade of the pre-step: alpha toward 0 by 0.2 a frame while the camera is inside
// the boss's hit spheres, toward 1 otherwise.
void BossPreStepFade(CBossSAI_Y* boss, bool ownShapes, bool partShapes);
// The gameplay camera a boss steers: a motion script's request (frames, pitch and two look
// heights), the request being played, and the camera values saved at set-up to ease back to.
struct BossCameraRequest {
  float time, pitch, height1, height2;
};
struct BossCameraValues {
  float pitch, lookMax, lookMin;  // base pitch (degrees), look heights at the pitch maximum and minimum
};
struct BossCameraSteer {
  BossCameraRequest request{};  // written by the motion scripts
  BossCameraRequest playing{};
  BossCameraValues saved{};
};
// Set-up: nothing playing, and the scene camera's values saved (none without a camera).
void SaveBossCamera(BossCameraSteer* steer);
// One frame, for the registered boss once its AI runs: a new request starts playing; the
// camera eases toward it while it lasts, then back to the saved values.
void SteerBossCamera(CMonster* boss, BossCameraSteer* steer);
// A node of the boss's model: a leading '@' searches by prefix; null when missing.
CNode* BossFindNode(CCharMgr* boss, const char* name);
// A motion id of the boss's object set; -1 when missing.
int32_t BossFindMotion(CCharMgr* boss, const char* name);
