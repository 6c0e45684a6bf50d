#include "monster/monster_respawn.h"

#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/monster_groups.h"
#include "game/scene_tick_hooks.h"
#include "game/script_run_sets.h"

namespace {

constexpr int32_t kOutOfSightUpdates = 150;
constexpr float kRemovedX = -999999.0f;

bool SceneBusy(GameScene* scene) {
  GameContext* c = scene->context;
  return (c->sceneState.load(std::memory_order_relaxed) & 0x200401u) || EventInProgress(c) ||
         (scene->sceneState & 0x68u) || scene->eventLock[0] || scene->eventLock[1];
}

}  // namespace

void UpdateMonsterRespawn(GameScene* scene) {
  if (!scene || !scene->context) return;
  MonsterGroupTable& t = scene->monsterGroups;
  // 1.
  if (SceneBusy(scene)) return;
  // 2.
  for (int32_t g = 0; t.groups && g < t.groupCount; ++g) {
    MonsterGroup& group = t.groups[g];
    for (int32_t i = 0; group.monsters && i < group.count; ++i) {
      CCharMgr* m = ChrOf(group.monsters[i]);
      if (!m) continue;
      const float hp = BaseStatus(m).hp;
      if (!m->IsParked() && hp >= 1.0f && m->m_visibleHold <= 0.0f && ++group.outOfSight[i] > kOutOfSightUpdates) {
        m->SetPos(kRemovedX, 0.0f, 0.0f);
        m->m_visibleHold = 0.0f;
        group.countdowns[i] = 0;
      }
      if (hp < 1.0f && m->m_dyingTime < 20.0f && group.countdowns[i] == -1) {
        group.countdowns[i] = group.respawnDelay;
        ++t.armedCount;
      }
    }
  }
  // 3.
  ++t.frameCounter;
  for (int32_t g = 0; t.groups && g < t.groupCount; ++g)
    for (int32_t i = 0; t.groups[g].countdowns && i < t.groups[g].count; ++i)
      if (t.groups[g].countdowns[i] > 0) --t.groups[g].countdowns[i];
  if (t.holdCountdown > 0) {
    --t.holdCountdown;
    t.armedCount = 0;
  }
}

void MonsterRespawnInstall() {
  GetSceneTickHooks().steps[kTickUpdateMonsterRespawn] = [](GameScene* scene, float) { UpdateMonsterRespawn(scene); };
}
