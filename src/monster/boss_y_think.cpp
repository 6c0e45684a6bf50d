// The decision pattern the family Y bosses share.
#include "monster/boss_y_think.h"

#include <algorithm>
#include <cmath>

#include "chara/char_move.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "model/node.h"
#include "player/camera.h"
#include "table/object_set.h"

namespace boss_y_think {
namespace {

constexpr float kPartyCap = 9999.0f;

}  // namespace
}  // namespace boss_y_think

Vec4 BossDirFromYaw(float yaw, float x) { return Vec4{std::sin(x - yaw), -std::cos(x - yaw), 0.0f, 0.0f}; }

Vec4 BossDir(const CCharMgr* boss, float x) {
  return BossDirFromYaw(boss ? const_cast<CCharMgr*>(boss)->GetYaw() : 0.0f, x);
}

Vec4 BossLocalOffsetFromYaw(float yaw, float u, float v) {
  const float y = -yaw;
  return Vec4{u * std::cos(y) - v * std::sin(y), u * std::sin(y) + v * std::cos(y), 0.0f, 0.0f};
}

Vec4 BossLocalOffset(const CCharMgr* boss, float u, float v) {
  return BossLocalOffsetFromYaw(boss ? const_cast<CCharMgr*>(boss)->GetYaw() : 0.0f, u, v);
}

bool BossThinkBegin(CBossSAI_Y* boss, float lowHpRatio, bool* lowHp) {
  using namespace boss_y_think;
  if (lowHp) *lowHp = false;
  if (!boss || !boss->m_mon.aiStarted) return false;
  const float maxHp = GetStatusValue(boss, 30) + GetStatusValue(boss, 33);
  if (GetStatusValue(boss, 2) > maxHp) {
    LevelStatus base = BaseStatus(boss);
    base.hp = maxHp;
    StoreBaseStatus(boss, base);
  }
  float hp = GetStatusValue(boss, 2) + boss->m_bonusHp;
  float limit = lowHpRatio * maxHp;
  if (boss->m_kind == 1) hp = std::min(hp, kPartyCap), limit = std::min(limit, kPartyCap);
  if (lowHp) *lowHp = hp <= limit;
  return true;
}

int32_t BossThinkPick(CBossSAI_Y* boss, int32_t defaultAction, BossActionTable* table, BossActState* state,
                      bool lowHp) {
  const int32_t n = std::clamp(table->count, 0, kBossMaxActions);
  PickWeightedAction(boss, defaultAction, &state->actNo, table->sums, state->desire, table->increment,
                     table->eligible, state->timer, table->wait, table->cooldown, n, lowHp);
  BossResetBeforeAction(boss, state);
  return state->actNo;
}

void BossResetBeforeAction(CBossSAI_Y* boss, BossActState* state) {
  boss->m_speedMul = boss->m_speedMulDefault;
  boss->m_turnRate = 1.0f;
  boss->m_walk = 0;
  boss->m_action = 0;
  boss->m_aiTimer = 0.0f;
  boss->m_defaultAction = 2;
  if (state) state->moveOverride = 0;
}

bool BossStartNamedMotion(CBossSAI_Y* boss, const char* name) {
  return boss && name && boss->RequestMainMotionByName(name, -1, 1) != 0;
}

void BossApplyMoveOverride(CBossSAI_Y* boss, const BossActState* state) {
  if (!boss || !state || state->moveOverride == 0) return;
  boss->m_action = state->moveOverride;
  boss->m_aiTimer = std::max(boss->m_aiTimer, 5.0f);
}

bool BossAITickBegin(CBossSAI_Y* boss, BossActState* state, int32_t count, int32_t idleMode) {
  if (!boss || !boss->m_mon.aiStarted) return false;
  TickActionTimers(boss, state->actNo, state->timer, std::clamp(count, 0, kBossMaxActions));
  if (boss->m_action == 0 && boss->m_ms.busy == 0 && boss->m_mon.waitTime > 0.0f) boss->m_defaultAction = idleMode;
  return true;
}

void BossPreStepFade(CBossSAI_Y* boss, bool ownShapes, bool partShapes) {
  if (StepCameraFade(boss)) return;
  const bool inside = IsCameraInHitSphere(boss, ownShapes, partShapes);
  boss->m_fadeAlpha = std::clamp(boss->m_fadeAlpha + (inside ? -0.2f : 0.2f), 0.0f, 1.0f);
}

CNode* BossFindNode(CCharMgr* boss, const char* name) {
  if (!boss || !boss->m_model || !name || !name[0]) return nullptr;
  int32_t n = 0;
  return name[0] == '@' ? boss->m_model->FindNodePrefix(name + 1, &n) : boss->m_model->FindNode(name, &n);
}

int32_t BossFindMotion(CCharMgr* boss, const char* name) {
  if (!boss || !name) return -1;
  if (const auto hook = GetCharaArea().statusHooks.motionId) return hook(boss, name);
  GameContext* game = GetCharaArea().game;
  return game ? ObjectSetFindMotion(game->objectSets.get(), boss->m_objSetIndex, name) : -1;
}

void SaveBossCamera(BossCameraSteer* steer) {
  steer->playing = BossCameraRequest{};
  steer->saved = BossCameraValues{};
  if (SceneCamera* cam = SceneCameraOf(CurrentScene()))
    steer->saved = BossCameraValues{cam->play.basePitch, cam->play.lookHeightMax, cam->play.lookHeightMin};
}

void SteerBossCamera(CMonster* boss, BossCameraSteer* steer) {
  constexpr uint32_t kCameraStopBits = 0x400005u;
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  SceneCamera* cam = SceneCameraOf(scene);
  if (!context || !cam || context->registeredBoss != boss || !boss->m_mon.aiStarted) return;
  if (context->sceneState.load(std::memory_order_relaxed) & kCameraStopBits) return;
  // A camera never set leaves nothing to steer back to.
  if (!(steer->saved.pitch > 0.0f)) return;
  BossCameraValues goal = steer->saved;
  if (steer->request.time > 0.0f) {
    steer->playing = steer->request;
    steer->request.time = 0.0f;
  }
  const float step = scene->frameStep;
  BossCameraRequest& playing = steer->playing;
  if (playing.time > 0.0f) {
    goal = BossCameraValues{playing.pitch, playing.height1 + 2.5f, playing.height2 + 2.2f};
    playing.time -= step;
  }
  auto ease = [step](float& value, float to, float rate) {
    if (std::fabs(to - value) > 0.001f) value += (to - value) * step * rate;
  };
  ease(cam->play.basePitch, goal.pitch, 0.15f);
  ease(cam->play.lookHeightMax, goal.lookMax, 0.03f);
  ease(cam->play.lookHeightMin, goal.lookMin, 0.03f);
  cam->play.zoomOutDelay = -1.0f;
  CameraSnapToIdeal(cam, 1);
}
