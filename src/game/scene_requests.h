// The game's handler of deferred requests: what must wait until the frames that still use an
// object are done, or until the ticks of a frame are over (map changes, party changes, object
// and record releases, screen captures). Queued with SetAtode (kinds 10 to 54, one argument);
// the release pass hands every kind it does not handle itself to SceneRequestProcess.
#pragma once
#include <atomic>
#include <cstdint>

class CNode;
struct GameContext;
struct GameScene;

constexpr int32_t kSceneRequestFirst = 10;
constexpr int32_t kSceneRequestLast = 54;
constexpr int32_t kSceneRequestKinds = kSceneRequestLast + 1;
constexpr int32_t kSceneRequestSwitchChr = 33;
// The release of a CAsyncMgr request record: removed from the pool and freed.
constexpr int32_t kSceneRequestAsyncRelease = 11;
constexpr int32_t kScenePathBuffers = 32;

// What the controlled-character switch reads of one party slot.
struct SwitchMember {
  bool exists = false;
  bool alive = false;
  bool locked = false;        // its stored party record is locked
  bool carried = false;       // it has a carrier object
  float stateTimer = 0.0f;    // its first state timer
  float holdTimer = 0.0f;
};

// Kind 40's record: a model tree released with the flag, then freed (the record is the caller's).
struct SceneNodeRelease {
  CNode* node = nullptr;
  int32_t flag = 0;
};

struct SceneRequestHooks {
  // One entry per kind for the plain effects of later areas (object deletes, pool removals,
  // releases, captures, spawns): called with the scene (null when none) and the argument.
  // Kinds 14, 27, 36, 37 and 40 have the game's own release when their entry is empty.
  void (*kinds[kSceneRequestKinds])(GameScene* scene, void* argument) = {};
  // Every handled kind reports here first (tests).
  void (*trace)(int32_t kind, void* argument) = nullptr;
  // The area change to a full path; `interceptReturn` for a return from the wave-defence battle.
  void (*areaChange)(GameScene* scene, const char* path, bool interceptReturn) = nullptr;
  // Party model refresh of one slot, and the party effect files (slot -1: all of them).
  void (*refreshPartyModel)(GameScene* scene, int32_t slot) = nullptr;
  void (*loadPartyEffectFiles)(GameScene* scene, int32_t slot) = nullptr;
  // The switch of the controlled character.
  bool (*member)(GameScene* scene, int32_t slot, SwitchMember* out) = nullptr;
  bool (*leaderDown)(GameScene* scene) = nullptr;     // the leader's HP (with bonus) is below 1
  int32_t (*leaderSlot)(GameScene* scene) = nullptr;  // -1 none
  bool (*leaderRideActive)(GameScene* scene) = nullptr;
  void (*selectControlChr)(GameScene* scene, int32_t slot, bool force) = nullptr;
  void (*transferControlChr)(GameScene* scene, int32_t fromSlot, int32_t toSlot, bool third, bool force,
                             bool leaderOnly) = nullptr;
};

// The handler's own record: the context it works on (set when the game context is created) and
// the rotating path buffers of the map changes.
struct SceneRequestState {
  GameContext* context = nullptr;
  char paths[kScenePathBuffers][260] = {};
  std::atomic<uint32_t> nextPath{0};
  // The texts of queued requests, kept until the release pass reads them.
  char texts[kScenePathBuffers][260] = {};
  std::atomic<uint32_t> nextText{0};
};

// The handler: always 0. Kinds outside 10-54, and 13, 19, 20 and 44, do nothing.
int32_t SceneRequestProcess(int32_t kind, void* argument);
// The same on an explicit context (tests; the handler takes the published one).
int32_t SceneRequestProcessOn(GameContext* context, int32_t kind, void* argument);
// The context the handler works on, and the release pass's handler installed for it.
void SetSceneRequestContext(GameContext* context);
void SceneRequestHandler(uint32_t kind, void* argument);
// Queues a request whose argument is a text (an area change's file, relative to the data
// root) with a copy that outlives the caller's. False when the text does not fit (logged) or
// no release pass runs.
bool QueueSceneRequestText(int32_t kind, const char* text);
// The party place the switch chooses (-1: none qualifies); `previous` for kind argument 1.
int32_t ChooseSwitchPlace(const int32_t slots[3], int32_t count, int32_t leaderIndex, bool previous,
                          const bool qualifies[3]);

// The scene requests' reach into later areas, and the requests' state.
SceneRequestHooks& GetSceneRequestHooks();
SceneRequestState& GetSceneRequestState();
