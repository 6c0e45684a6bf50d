#include "fieldobj/fieldobj_wiring.h"

#include "chara/arrange_base.h"
#include "fieldobj/char_factory.h"
#include "fieldobj/effect_game_hooks.h"
#include "fieldobj/effect_hit_route.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/hook_targets.h"
#include "fieldobj/hud_objects.h"
#include "fieldobj/inst_objects.h"
#include "fieldobj/map_obj_set.h"
#include "fieldobj/map_object_commands.h"
#include "fieldobj/state_driven.h"
#include "fieldobj/warp_commands.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_services.h"
#include "monster/b101.h"
#include "monster/boss_b003.h"  // boss B003
#include "monster/boss_b004.h"  // boss B004
#include "monster/boss_b005.h"  // boss B005, three bodies
#include "monster/boss_b006.h"  // boss B006
#include "monster/boss_b010.h"
#include "monster/boss_b011.h"  // boss B011 and its minions
#include "monster/boss_b020.h"  // boss B020
#include "monster/boss_b100.h"
#include "monster/boss_b103.h"  // boss B103
#include "monster/boss_b104.h"  // boss B104, three linked bodies
#include "monster/boss_b105.h"
#include "monster/boss_b110.h"
#include "monster/boss_b111.h"       // bosses B105 and B111
#include "monster/boss_b112.h"       // boss B112
#include "monster/boss_b150.h"       // boss B150
#include "monster/family_c.h"        // family C
#include "monster/family_c_field.h"  // family C field monsters, riders and mounts
#include "monster/family_m_field.h"
#include "monster/family_m_hooks.h"
#include "monster/family_z.h"
#include "monster/family_z_field.h"
#include "monster/field_monsters.h"
#include "monster/m4401.h"
#include "monster/m4500.h"  // field monster M4500 and its carried pair
#include "monster/m4503.h"  // family M: the patrolling M4503 and the summoner M4910
#include "monster/m4910.h"
#include "monster/mons_b000.h"
#include "monster/mons_b002.h"
#include "monster/mons_b102.h"
#include "monster/monster_area.h"
#include "monster/riders.h"
#include "monster/soldier.h"
#include "player/camera.h"
#include "player/player_classes.h"
#include "script/script_area.h"

void InstallFieldObjWiring(WireStep step, const WireTargets& objects) {
  switch (step) {
    case WireStep::kSceneSteps: {
      InstallInstObjects();
      break;
    }
    case WireStep::kScriptMachine: {
      InstallWarpCommands(GetScriptArea().handlers);
      InstallMapObjectCommands(GetScriptArea().handlers);
      break;
    }
    case WireStep::kCharacters: {
      FieldObjInstall();
      // The effect system's game side.
      InstallEffectGameHooks();
      // Hit volumes of effects meet characters, group objects, rocks and the map.
      InstallEffectHitHooks();
      // The state list, the state-driven machines and their rules, the map's mini areas.
      StateDrivenInstall(objects.game, StateDrivenArena{objects.arenas, objects.frameSerial});
      // Playable classes: the factory builds them for the player type ids.
      for (const PlayableClassCtor& c : kPlayableClassCtors) RegisterCharClass(c.name, c.create);
      // Field monsters: CMonsSAI for monster ids without a class of their own, and the species.
      InstallFieldMonsters([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Bosses B000 and B001.
      InstallMonsB000B001([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Bosses B002 and B102: the factory builds them for their type ids.
      InstallMonsB002([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      InstallMonsB102([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Boss B101: built for its type id by class name.
      InstallB101([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Family Z: its bosses.
      InstallFamilyZBosses([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      GetMonsterArea().services.enableHookShotTargets = EnableHookShotTargets;
      // Family Z field monsters and route followers: their classes and the services they call.
      InstallFamilyZFieldMonsters(
          [](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Family C field monsters, riders and mounts: their classes.
      InstallFamilyCFieldMonsters(
          [](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      InstallRiders([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Family C: boss B030.
      InstallFamilyC([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Boss B003: built for its type id by class name.
      InstallBossB003([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Bosses B105 and B111: the factory builds them for their type ids by class name.
      InstallBossB105([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      InstallBossB111([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Family M: the field monsters with a head look-at.
      InstallFamilyMFieldMonsters(
          [](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Family M: the field monsters with small hooks, the reviver M3001, the chain aimers M4601 and
      // M4602, and M4705, M4804 and M4916.
      InstallFamilyMFieldSpecies(
          [](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Family M: M4401 and its brood.
      InstallM4401([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Family M: boss B004, the lidded boss of two fights.
      InstallBossB004([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Family M: boss B006.
      InstallBossB006([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Family M: the patrolling M4503 and the summoner M4910.
      InstallM4503([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      InstallM4910([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Family M: boss B112, the burrowing boss.
      InstallBossB112([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Family M: M4500, the leader or partner of a carried-pair formation.
      InstallM4500([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Family M: boss B150, the hopping melee boss.
      InstallBossB150([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Family M: boss B011 and its minions M7010 and M7011.
      InstallBossB011([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Family M: the multi-body bosses B005 (main body and two heads) and B104 (three linked bodies).
      InstallBossB005([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      InstallBossB104([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Family M: the arena bosses B020 (wisp waves, guardians, grabs) and B103 (egg walls, hatchlings).
      InstallBossB020([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      InstallBossB103([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // The guard soldier NPC and boss B100: built for their type ids by class name.
      InstallSoldier([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      InstallMonsB100([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // Boss B010: built for its type id by class name.
      InstallBossB010([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      // The HUD sub-objects: their steps, draws and releases, and the hit, party, player and monster
      // slots that add them; after the installs above, which may reset the records they fill.
      InstallHudObjects(objects.textures, objects.text);
      // Boss B110: built for its type id by class name.
      InstallBossB110([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
      CameraHooks& camera = GetCameraHooks();
      // The battle pitch: a boss battle, or the game state of a fight.
      camera.battleActive = [](GameScene* scene) {
        if (IsBossBattleActive(scene, 255)) return true;
        const StateDrivenSystem* system = GetStateDriven();
        const StateList* states = system ? &system->states : nullptr;
        const int32_t i = states ? FindStateIndex(states, "STATE_GAME_BATTLE") : -1;
        return i >= 0 && states->records[i].on != 0;
      };
      break;
    }
    case WireStep::kFieldParty: {
      // The parameter spawn builds the status table's characters.
      if (GameContext* game = objects.game) GetFieldObjArea().statusTable = game->statusTable.get();
      // The map object set reads its tables once the context has its tables; its steps chain the
      // area change's, the field's and the teardown's installed before it.
      if (GameContext* game = objects.game) MapObjSetInit(&GetFieldObjArea().mapObjSet, game);
      MapObjSetInstall();
      break;
    }
    default:
      break;
  }
}

// The slots of the field objects's records that the running game leaves unset. The comment over a
// group says why: the work it waits for is not built ("Waits for"), or the slot is a test seam
// whose null has a working answer. Each line goes when its slot is wired or removed; the wiring
// test fails on an unset slot listed nowhere and on a listed slot that is set or gone.
const char* const kFieldObjSlotsNotWiredYet[] = {
    // A test seam: null spawns the continuous effects through the game's effect spawn.
    "ContinuousHooks.spawnEffect",
    // Waits for the item models.
    "DebrisHooks.loadItemModel",
    // Waits for the voice groups.
    "EffectGameServices.voiceGroup",
    // Waits for the menus.
    "GameCheckHooks.menuChoice",
    // Waits for the player parameter records (harvest), the dropped item objects and the map item records.
    "HarvestHooks.extraItemPercent",
};
const int32_t kFieldObjSlotsNotWiredYetCount =
    static_cast<int32_t>(sizeof kFieldObjSlotsNotWiredYet / sizeof kFieldObjSlotsNotWiredYet[0]);
