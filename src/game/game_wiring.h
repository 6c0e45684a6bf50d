// The start-up steps at which each area above the core fills the hook records it answers, and
// what the boot lends those installs. Every area from the game up has one install function,
// Install<Area>Wiring(step, targets), that fills at each step the slots its code answers; the
// boot calls them in layer order, so an area's slots are filled after those of the areas below
// it. Beside each install stand the slots of its area's records that the running game leaves
// unset.
#pragma once
#include <atomic>
#include <cstdint>

class CTexMgr;
struct FrameArenas;
struct GameContext;
struct TextRenderer;

enum class WireStep : int32_t {
  kPlatform,       // before the root record: the input's questions, the frame's hooks
  kSceneSteps,     // before the game context is made: the frame drawing and the tick steps
  kScriptMachine,  // once the context has its script texts: the script commands
  kCharacters,     // once the context runs: characters, motions, camera, field objects, classes
  kMenus,          // the menus' layers, screens and commands
  kFrontEnd,       // the dialogs, the pop-ups and their canvas
  kAreaChange,     // area changes from a loaded save and a wave-defence return; deferred deletes
  kFieldParty,     // the party roster, the scene's script calls, the member spawns
};

// The root record's engine objects, null where the step comes before them.
struct WireTargets {
  GameContext* game = nullptr;
  CTexMgr* textures = nullptr;
  TextRenderer* text = nullptr;
  FrameArenas* arenas = nullptr;
  const std::atomic<uint32_t>* frameSerial = nullptr;
};

void InstallGameWiring(WireStep step, const WireTargets& targets);
// The game's records' slots left unset, as "Record.slot".
extern const char* const kGameSlotsNotWiredYet[];
extern const int32_t kGameSlotsNotWiredYetCount;

// The tables filled by index: the scene tick's steps by name ("CameraZoom"), the scene start's
// and teardown's services by name ("CameraSetup") and the scene request kinds that reach a hook,
// by number ("32"), and the scene menu types whose step and release are unset, by number ("13").
extern const char* const kTickStepsNotWiredYet[];
extern const int32_t kTickStepsNotWiredYetCount;
extern const char* const kSceneServicesNotWiredYet[];
extern const int32_t kSceneServicesNotWiredYetCount;
extern const char* const kRequestKindsNotWiredYet[];
extern const int32_t kRequestKindsNotWiredYetCount;
extern const char* const kSceneMenuTypesNotWiredYet[];
extern const int32_t kSceneMenuTypesNotWiredYetCount;
