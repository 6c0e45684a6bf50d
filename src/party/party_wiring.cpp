#include "party/party_wiring.h"

#include <cstring>

#include "game/field_control.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_object.h"
#include "game/scene_services.h"
#include "game/scene_tick_hooks.h"
#include "game/script_run_sets.h"
#include "party/canvas2d.h"
#include "party/party_area.h"
#include "party/party_hooks.h"
#include "party/party_members.h"
#include "party/party_voice.h"

void InstallPartyWiring(WireStep step, const WireTargets& objects) {
  switch (step) {
    case WireStep::kSceneSteps: {
      SceneTickHooks& tick = GetSceneTickHooks();
      // A wiped party (or a fallen base in a wave-defence battle) starts the game over; its events
      // and stages show in the run's trace.
      tick.partyWiped = IsPartyDefeated;
      // Auto-heal mode: a member away from the field is kept at its full HP, free of conditions.
      GetFieldControlHooks().healStored = [](GameScene* scene, int32_t slot) {
        if (!scene || slot < 0 || slot >= kPartyMembers) return;
        scene->save.levelStatus[slot].hp = GetPartyStatusValue(scene, slot, 1);
        PartyMemberRecord& record = scene->save.members[slot];
        std::memset(record.conditionTimes, 0, sizeof record.conditionTimes);
        std::memset(record.conditionWords, 0, sizeof record.conditionWords);
        std::memset(record.conditionRest, 0, sizeof record.conditionRest);
      };
      break;
    }
    case WireStep::kCharacters: {
      // The shared 2D drawers (icons, glyphs, digits, plates, the minimap) on the same targets.
      GetCanvas2D() = RendererCanvas2D(objects.textures, objects.text);
      break;
    }
    case WireStep::kFieldParty: {
      // An item with an event label queues its script with the user; the script takes the item.
      PartyServiceHooks& party = GetPartyArea().partyHooks.services;
      party.resolveScriptLabel = ResolveScriptLabel;
      party.queueScriptCall = [](GameScene* scene, const char* text, SceneObject* target) {
        return scene && scene->context && ScriptCallQueuePush(&scene->context->objects->callQueue, text, target) != 0;
      };
      // A monster's flinch draws a line from a random member.
      GetSceneServiceHooks().partyVoice = [](GameScene* scene, int32_t situation) {
        PartyVoicePlay(scene, -1, situation);
      };
      break;
    }
    default:
      break;
  }
}

// The slots of the party's records that the running game leaves unset. The comment over a
// group says why: the work it waits for is not built ("Waits for"), or the slot is a test seam
// whose null has a working answer. Each line goes when its slot is wired or removed; the wiring
// test fails on an unset slot listed nowhere and on a listed slot that is set or gone.
const char* const kPartySlotsNotWiredYet[] = {
    // Waits for the party's scene characters (party rebuilding).
    "PartyChrHooks.sceneChr",
    "PartyChrHooks.sceneChrCount",
    // Waits for equipment changes and level-up effects; the scene voice is a test seam (null: the
    // scene-voice table played without game access).
    "PartyServiceHooks.equipmentChanged",
    "PartyServiceHooks.levelUpEffect",
    "PartyServiceHooks.playSceneVoice",
};
const int32_t kPartySlotsNotWiredYetCount =
    static_cast<int32_t>(sizeof kPartySlotsNotWiredYet / sizeof kPartySlotsNotWiredYet[0]);
