#include "monster/monster_wiring.h"

#include "chara/char_mgr.h"
#include "monster/desperado.h"    // roaming strong enemies
#include "monster/fire_bullet.h"  // fired bullets
#include "monster/monster.h"
#include "monster/monster_area.h"

void InstallMonsterWiring(WireStep step, const WireTargets&) {
  switch (step) {
    case WireStep::kSceneSteps: {
      // No base answers the wave query, so the base keeps its plain preference.
      GetMonsterArea().services.waveBaseDecoy = [](CCharMgr*, float*) { return false; };
      break;
    }
    case WireStep::kCharacters: {
      // Monster core: the idle move of the behaviour step and the monster services.
      InstallMonsterCore();
      // Fired bullets: the motion scripts' bullet service, the removal hook and the tick step.
      FireBulletInstall();
      // Roaming strong enemies: their table, the field tick, the area change, the teardown and the
      // event commands (after the player's and the camera's steps, which they chain in front of).
      InstallDesperados();
      break;
    }
    default:
      break;
  }
}

// The slots of the monsters's records that the running game leaves unset. The comment over a
// group says why: the work it waits for is not built ("Waits for"), or the slot is a test seam
// whose null has a working answer. Each line goes when its slot is wired or removed; the wiring
// test fails on an unset slot listed nowhere and on a listed slot that is set or gone.
const char* const kMonsterSlotsNotWiredYet[] = {
    // Test seams: null takes the effect system and the map tests; no built shooter adjusts its bullets.
    "FireBulletHooks.adjustParam",
    "FireBulletHooks.detachObject",
    "FireBulletHooks.effectState",
    "FireBulletHooks.rayTest",
    "FireBulletHooks.spawnEffect",
    "FireBulletHooks.sphereTest",
    "FireBulletHooks.stopEffect",
    // Waits for the leader's down-motion query, the sub-parts' death-attack gauges and the wave-defence
    // bases' decoys.
    "MonsterServices.leaderDown",
    "MonsterServices.partGauge",
};
const int32_t kMonsterSlotsNotWiredYetCount =
    static_cast<int32_t>(sizeof kMonsterSlotsNotWiredYet / sizeof kMonsterSlotsNotWiredYet[0]);
