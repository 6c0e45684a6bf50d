// The running game's wiring: at each start-up step where what they connect exists, the boot
// calls every area's install in layer order (each fills the hook records its code answers, in
// its own folder), then fills the slots only the boot can answer.
#pragma once
#include <cstdint>
#include <vector>

#include "game/game_wiring.h"

struct RootRecord;

// Before the root record: the input's questions to the game and the kernel's frame hooks.
void WirePlatform();
void WireAssets();
// Before the game context is made: frame drawing and the tick steps.
void WireSceneSteps();
// Once the boot textures exist: the effect system may start with the context.
void WireEffects(RootRecord* root);
// Once the context has its script texts: the compiled-script machine (files and statements);
// unwired when the context is destroyed.
void WireScriptMachine(RootRecord* root);
void UnwireScriptMachine();
// Once the context runs: the characters, motions, camera, field objects and player classes.
void WireCharacters(RootRecord* root);
// The front end's pop-ups and their canvas.
void WireFrontEnd(RootRecord* root);
// Area changes from a loaded save and a wave-defence return; deferred deletes.
void WireAreaChange(RootRecord* root);
// The menu system's layers in the scene update, the frame's 2D passes, the script commands'
// screen look-ups and the teardown; its renderer is the root's.
void WireMenu9(RootRecord* root);
// The party roster, the scene's script calls, the member spawns and the field's table look-ups.
void WireFieldParty(RootRecord* root);

// The hook slots the running game leaves unset, as "Record.slot": every area's list, which
// stands beside its install; the wiring test fails on any other unset slot. The lists of the
// tables filled by index are the game's (game/game_wiring.h).
std::vector<const char*> SlotsNotWiredYet();
