#include "boot/wire_game.h"

#include <cstring>

#include "boot/boot_area.h"
#include "boot/main_loop.h"
#include "boot/movie.h"
#include "boot/root_record.h"
#include "boot/wire_calc.h"
#include "camp/camp_key_table.h"
#include "camp/camp_wiring.h"
#include "chara/chara_area.h"
#include "chara/chara_wiring.h"
#include "defence/defence_wiring.h"
#include "effect/effect_api.h"
#include "effect/effect_bridge.h"
#include "effect/effect_wiring.h"
#include "field/chr_load_commands.h"
#include "field/field_area.h"
#include "field/field_wiring.h"
#include "field/map_list.h"
#include "field/render_targets.h"
#include "fieldobj/fieldobj_wiring.h"
#include "fishing/fishing_wiring.h"
#include "game/blur_overlay.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/game_wiring.h"
#include "game/map_services.h"
#include "game/object_refs.h"
#include "game/progress_commands.h"
#include "game/scene_hooks.h"
#include "game/scene_object.h"
#include "libmisc/asset.h"
#include "menu9/menu9_wiring.h"
#include "menus/menus_wiring.h"
#include "model/model_wiring.h"
#include "monster/monster_wiring.h"
#include "motion/motion_wiring.h"
#include "party/party_members.h"
#include "party/party_wiring.h"
#include "platform/input_hooks.h"
#include "platform/system_service.h"
#include "player/player_wiring.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/render_wiring.h"
#include "script/script_area.h"
#include "script/script_install.h"
#include "script/script_names.h"
#include "ui/ui_wiring.h"
#include "ui/voice_commands.h"

namespace {

GameContext* Game() {
  RootRecord* root = GetRootRecord();
  return root ? root->game : nullptr;
}

// The game while a scene runs: the party names of script expressions read it.
GameContext* SceneGame() {
  RootRecord* root = GetRootRecord();
  return root && root->game && root->game->scene && root->game->objects.get() ? root->game : nullptr;
}

// What only the boot can answer: the slots that read the root record, the main loop or the
// movie player.
void InstallBootWiring(WireStep step) {
  switch (step) {
    case WireStep::kPlatform: {
      GetInputHooks().ticksThisFrame = [] {
        RootRecord* root = GetRootRecord();
        return root && root->ticksThisFrame > 0 ? root->ticksThisFrame : 1;
      };
      FrameHooks& hooks = GetBootArea().frameHooks;
      if (const FrameHooks* current = GetFrameHooks(); current && current != &hooks) hooks = *current;
      hooks.beginFrame = KernelBeginFrame;
      // The display reset remakes the game's frame targets at the new render size.
      hooks.releaseFrameTargets = [](RenderContext*) {
        if (RootRecord* root = GetRootRecord(); root && root->game) ReleaseRenderTargets(root->game);
      };
      hooks.createFrameTargets = [](RenderContext*) {
        if (RootRecord* root = GetRootRecord(); root && root->game) CreateRenderTargets(root->game);
      };
      // The blur overlay's kept image follows the render size.
      hooks.recreateGameCaptures = [](RenderContext* kernel) {
        RootRecord* root = GetRootRecord();
        if (!root || !root->game) return;
        ReleaseBlurBuffer(&root->game->blurOverlay, kernel);
        CreateBlurBuffer(&root->game->blurOverlay, kernel);
      };
      SetFrameHooks(&hooks);
      break;
    }
    case WireStep::kScriptMachine: {
      // The machine itself is installed by the game context's start-up; its expressions read the
      // game through these.
      WireCalcQueries();
      // Inside a begun frame a character's model loads without a loading screen of its own.
      GetChrLoadArea().hooks.framesBusy = [] {
        const RootRecord* root = GetRootRecord();
        return root && root->frameBegun != 0;
      };
      GetMovieCommandHooks().playMovie = [](const char* name, int32_t flags, int32_t kind, int32_t bgm, int32_t sound) {
        PlayMovie(GetRootRecord(), name, 0, flags, kind, bgm, sound);
      };
      GetMovieCommandHooks().movieOpen = [] { return GetRootRecord() && GetRootRecord()->movie; };
      ScriptPartyView& party = GetScriptArea().party;
      party.sceneRunning = [] { return SceneGame() != nullptr; };
      party.partyMember = [](int32_t place) {
        GameContext* g = SceneGame();
        const int32_t member = g && place >= 1 && place <= 4 ? g->scene->save.partyOrder.member[place - 1] : -1;
        return member < 0 ? -1 : member;
      };
      party.recoverHpMax = [] {
        GameContext* g = SceneGame();
        for (int32_t s = 0; g && s < kPartySlotCount; ++s)
          if (SceneObject* c = g->objects->partySlots[s].character) c->RecoverHPMax();
      };
      // The leader's party slot from 0, as the object references number it; -1 without a leader.
      party.leaderValue = [] {
        GameContext* g = SceneGame();
        if (!g || !g->objects->leader) return -1;
        for (int32_t s = 0; s < kPartySlotCount; ++s)
          if (g->objects->partySlots[s].character == g->objects->leader) return s;
        return -1;
      };
      break;
    }
    case WireStep::kCharacters: {
      // The loader leaves and retakes the frame step's own locks.
      GetFieldArea().async.frameLock = AsyncLoadLockA();
      GetFieldArea().async.arrangeLock = AsyncLoadLockB();
      break;
    }
    case WireStep::kMenus: {
      // The key configuration's commit: button codes in texts draw the newly bound buttons.
      GetCampKeyServices().publishGlyphTable = [](const int32_t* table, int32_t count) {
        RootRecord* root = GetRootRecord();
        if (!root || count != kButtonGlyphCount) return;
        std::memcpy(root->buttonGlyphs, table, sizeof root->buttonGlyphs);
      };
      // The modal yes/no question runs the main loop's frames over the live scene.
      InstallModalDialogFrames();
      // The map menu's floor list and the exploration grid find a map's floors in the map list.
      GetMapServices().mapList = [](int32_t mapId, MapListInfo* out) {
        const RootRecord* root = GetRootRecord();
        return root && MapListFloors(root->game, mapId, &out->floorCount, &out->floorStride);
      };
      break;
    }
    case WireStep::kFieldParty: {
      // The scene's own system saves (after a save, on a return to the title, when idle).
      GetSceneHooks().saveSystemData = [](GameScene* scene) { SaveContextSystemData(scene ? scene->context : Game()); };
      break;
    }
    default:
      break;
  }
}

WireTargets TargetsOf(RootRecord* root) {
  WireTargets objects;
  if (!root) return objects;
  objects.game = root->game;
  objects.textures = &root->textures;
  objects.text = &root->text;
  objects.arenas = &root->arenas;
  objects.frameSerial = &root->kernel.frame.frameSerial;
  return objects;
}

// Every area from the game up, in layer order, then the boot's own answers.
void WireAreas(WireStep step, RootRecord* root) {
  const WireTargets objects = TargetsOf(root);
  InstallGameWiring(step, objects);
  InstallPartyWiring(step, objects);
  InstallCharaWiring(step, objects);
  InstallMotionWiring(step, objects);
  InstallFieldWiring(step, objects);
  InstallPlayerWiring(step, objects);
  InstallMonsterWiring(step, objects);
  InstallFieldObjWiring(step, objects);
  InstallFishingWiring(step, objects);
  InstallDefenceWiring(step, objects);
  InstallUiWiring(step, objects);
  InstallMenu9Wiring(step, objects);
  InstallCampWiring(step, objects);
  InstallMenusWiring(step, objects);
  InstallBootWiring(step);
}

}  // namespace

void WirePlatform() {
  InstallInputSettingsHooks();
  InstallRenderWiring();
  WireAreas(WireStep::kPlatform, nullptr);
}

void WireAssets() { AssetManagerInstall(); }

void WireSceneSteps() { WireAreas(WireStep::kSceneSteps, GetRootRecord()); }

void WireEffects(RootRecord*) { EffectInstall(); }

void WireScriptMachine(RootRecord* root) { WireAreas(WireStep::kScriptMachine, root); }

void UnwireScriptMachine() {
  UnwireCalcQueries();
  ScriptMachineUninstall();
}

void WireCharacters(RootRecord* root) {
  InstallModelWiring();
  WireAreas(WireStep::kCharacters, root);
}

void WireMenu9(RootRecord* root) { WireAreas(WireStep::kMenus, root); }

void WireFrontEnd(RootRecord* root) { WireAreas(WireStep::kFrontEnd, root); }

void WireAreaChange(RootRecord* root) { WireAreas(WireStep::kAreaChange, root); }

void WireFieldParty(RootRecord*) { WireAreas(WireStep::kFieldParty, GetRootRecord()); }

std::vector<const char*> SlotsNotWiredYet() {
  struct List {
    const char* const* names;
    int32_t count;
  };
  const List lists[] = {
      {kRenderSlotsNotWiredYet, kRenderSlotsNotWiredYetCount},
      {kModelSlotsNotWiredYet, kModelSlotsNotWiredYetCount},
      {kEffectSlotsNotWiredYet, kEffectSlotsNotWiredYetCount},
      {kGameSlotsNotWiredYet, kGameSlotsNotWiredYetCount},
      {kPartySlotsNotWiredYet, kPartySlotsNotWiredYetCount},
      {kCharaSlotsNotWiredYet, kCharaSlotsNotWiredYetCount},
      {kFieldSlotsNotWiredYet, kFieldSlotsNotWiredYetCount},
      {kPlayerSlotsNotWiredYet, kPlayerSlotsNotWiredYetCount},
      {kMonsterSlotsNotWiredYet, kMonsterSlotsNotWiredYetCount},
      {kFieldObjSlotsNotWiredYet, kFieldObjSlotsNotWiredYetCount},
      {kFishingSlotsNotWiredYet, kFishingSlotsNotWiredYetCount},
      {kDefenceSlotsNotWiredYet, kDefenceSlotsNotWiredYetCount},
      {kUiSlotsNotWiredYet, kUiSlotsNotWiredYetCount},
      {kMenusSlotsNotWiredYet, kMenusSlotsNotWiredYetCount},
  };
  std::vector<const char*> all;
  for (const List& list : lists) all.insert(all.end(), list.names, list.names + list.count);
  return all;
}
