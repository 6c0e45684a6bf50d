// Every connection of the running game between an area and the areas above it, in one place:
// each function fills the interfaces a lower area declares with what a higher area implements.
// The boot calls them at the start-up step where what they connect exists.
#pragma once
#include <cstdint>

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

// The hook slots the running game leaves unset, as "Record.slot"; the wiring test fails on any
// other unset slot.
extern const char* const kSlotsNotWiredYet[];
extern const int32_t kSlotsNotWiredYetCount;
// The same for the tables filled by index: the scene tick's steps by name ("CameraZoom"), the
// scene start's and teardown's services by name ("CameraSetup") and the scene request kinds
// that reach a hook, by number ("32"), and the scene menu types whose step and release are
// unset, by number ("13").
extern const char* const kTickStepsNotWiredYet[];
extern const int32_t kTickStepsNotWiredYetCount;
extern const char* const kSceneServicesNotWiredYet[];
extern const int32_t kSceneServicesNotWiredYetCount;
extern const char* const kRequestKindsNotWiredYet[];
extern const int32_t kRequestKindsNotWiredYetCount;
extern const char* const kSceneMenuTypesNotWiredYet[];
extern const int32_t kSceneMenuTypesNotWiredYetCount;
