// The event commands that bring characters into a map and take them out again (load, create,
// delete, release), load extra motion definitions, give characters other scripts, and look
// after the map's automatic characters (rebuild, wait for their models, keep, floating lines).
#pragma once
#include <cstdint>

#include "libmisc/maths.h"
#include "script/script_commands.h"

class CCharMgr;
class SceneObject;
struct GameContext;
struct GameScene;
namespace hal {
class Clock;
}

constexpr int32_t kAutoChrCapacity = 128;

// One automatic character of the map's object set: the character (null while its model loads),
// the id scripts name it by, keep (not released for now) and hide.
struct AutoChrRecord {
  CCharMgr* chr;
  int32_t id;
  uint8_t keep;
  uint8_t hide;
};

// A character made from its definition file.
struct ChrDefinitionRequest {
  const char* definition;
  const char* folder;
  const char* options;
  Vec4 position;
  const char* name;
  const char* display;
  CCharMgr* parent;
  int32_t index;
  float scale;
  const char* file;
  int32_t kind;
};

// What these commands reach in areas that come later; an empty entry does nothing (or answers
// "no").
struct ChrLoadHooks {
  // Loads the model and motion set of a placed character; when it has them, only its release
  // request is cleared.
  int32_t (*loadModel)(CCharMgr* chr) = nullptr;
  // The loading screen of the given kind.
  void (*loadingScreen)(GameContext* context, int32_t kind) = nullptr;
  // True while frames are being drawn, when a load needs no loading screen of its own.
  bool (*framesBusy)() = nullptr;
  // Releases the characters that carry a release request.
  void (*releaseRequested)(GameScene* scene) = nullptr;
  CCharMgr* (*createFromDefinition)(const ChrDefinitionRequest& request) = nullptr;
  // The motion-definition readers: is one of that lower-cased base name loaded; has the pool
  // room for another; load a path below the data root.
  bool (*motionSetLoaded)(const char* baseName) = nullptr;
  bool (*motionPoolHasRoom)() = nullptr;
  void (*loadMotionSet)(GameContext* context, const char* path) = nullptr;
  // Ends a piece of debris at once.
  void (*endDebrisLife)(SceneObject* debris) = nullptr;
  void (*destroyGroupObjsNear)(GameScene* scene, const Vec4& point, float radius, int32_t switch1, int32_t switch2,
                               int32_t switch3, bool state) = nullptr;
  // A floating speech line over the character: up to three lines (null: none), its life in
  // frames and the squared radius it is seen within.
  void (*speechPopup)(CCharMgr* chr, const char* line1, const char* line2, const char* line3, int32_t frames,
                      float radiusSq) = nullptr;
};

// The commands' record: their hooks, the clock the loading wait reads (null: the system's), and
// the map's automatic characters.
struct ChrLoadArea {
  ChrLoadHooks hooks{};
  const hal::Clock* clock = nullptr;
  AutoChrRecord autoChrs[kAutoChrCapacity] = {};
  int32_t autoChrCount = 0;
};

ChrLoadArea& GetChrLoadArea();

// Releases every character that carries a release request: its model goes and it is no longer
// loaded.
void ApplyChrReleases(GameScene* scene);
// Scene request 53: with mode != 0 the automatic characters are rebuilt; then every placed
// character marked temporary is deleted.
void RebuildAutoChrRequest(GameScene* scene, int32_t mode);

// Puts the handlers into the command table and points the hooks the field reaches at their
// implementations; they act on the context the scene requests work on.
void InstallChrLoadCommands(ScriptHandler* table);
