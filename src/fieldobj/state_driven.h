// State-driven machines: the named boolean game states ("text/state.csv", some derived from
// others), two machines that turn the changes of the states and of the mini areas holding the
// party leader into events, and the rule table ("text/statedriven.csv") that maps each event,
// per map, to actions: set a state, post an object event, count or set a game flag, change the
// music, the sound environment or the environment preset.
#pragma once
#include <atomic>
#include <cstdint>

struct CsvTextReader;
struct FrameArenas;
struct GameContext;
struct GameScene;
class CalcText;
class ScrOperatorBase;
class SceneObject;
class CMiniArea;

// ---- The state list ----------------------------------------------------------------------
constexpr int32_t kStateNameChars = 127;  // of each dependency name

struct StateRecord {
  const char* name;
  const int32_t* dependencies;  // state indices; -1: a name that is no state
  int32_t dependencyCount;
  uint8_t on;
};

struct StateList {
  StateRecord* records = nullptr;
  int32_t count = 0;
  // Propagation: the states that depend on each state (reverse edges) and every state in an
  // order where a state comes after all it depends on; both built at load, in the same block.
  const int32_t* dependentsStart = nullptr;  // count + 1 offsets into dependents
  const int32_t* dependents = nullptr;
  const int32_t* order = nullptr;
  int32_t* queue = nullptr;   // the states one propagation reaches
  uint32_t* marks = nullptr;  // per state, the stamp of the last propagation that reached it
  uint32_t stamp = 0;
  void* block = nullptr;
};

// Reads "text/state.csv"; false, with an empty list, when the table does not open.
bool LoadStateList(StateList* list);
// The same from a parsed table. A dependency that would close a cycle is logged and dropped.
void LoadStateListFrom(StateList* list, const CsvTextReader& csv);
void FreeStateList(StateList* list);
// The index of the state with exactly this name, -1 if none.
int32_t FindStateIndex(const StateList* list, const char* name);
// Sets the state; every state derived from it, directly or through others, is on exactly when
// all it depends on are on. True.
bool SetState(StateList* list, int32_t index, bool on);

// ---- The machines ------------------------------------------------------------------------
// Where the events live: a frame arena, for the frame whose serial is read.
struct StateDrivenArena {
  FrameArenas* arenas = nullptr;
  const std::atomic<uint32_t>* serial = nullptr;
};

enum StateDrivenPayload : int32_t { kStateEventKey = 0, kStateEventText = 1, kStateEventInt = 2 };
constexpr int32_t kStateEventTextChars = 64;
constexpr int32_t kStateEventGameState = 1;
constexpr int32_t kStateEventMiniArea = 3;
enum StateDrivenValue : int32_t { kStateEntered = 1, kStateLeft = 2, kStateInside = 3 };

struct StateDrivenEvent {
  int32_t kind;
  int32_t value;
  const char* key;
  char text[kStateEventTextChars];
  int32_t number;
  int32_t payloadType;
  StateDrivenEvent* next;
};
// The event's key text for rule matching ("" for an integer event).
const char* StateEventKey(const StateDrivenEvent* event);

// A list of pointers that grows by 16 (by a tenth from 160) and shrinks after a gather.
struct StatePointerList {
  const void** items = nullptr;
  int32_t length = 0;
  int32_t capacity = 0;
};
void PointerListAppend(StatePointerList* list, const void* item);
void PointerListShrink(StatePointerList* list);
void PointerListFree(StatePointerList* list);

class CStateDriven_Data {
 public:
  virtual void Gather(GameScene* scene, int32_t allowEventCalls, int32_t immediate);
  virtual void Diff();
  virtual void Commit();
  virtual void PushEvent(int32_t kind, int32_t value, const char* key);
  virtual void PushEventText(int32_t kind, int32_t value, const char* text);
  virtual void PushEventInt(int32_t kind, int32_t value, int32_t number);
  virtual ~CStateDriven_Data();
  virtual void Setup(const StateDrivenArena& arenaOwner, GameContext* context);
  virtual void Release();
  virtual void Update(GameScene* scene, int32_t allowEventCalls, int32_t immediate);
  virtual void Reset();
  virtual void GetEvents(StateDrivenEvent** head, StateDrivenEvent** tail) const;
  virtual void ClearEvents();

  StateDrivenArena arenaOwner{};
  GameContext* context = nullptr;
  StateDrivenEvent* eventHead = nullptr;
  StateDrivenEvent* eventTail = nullptr;

 protected:
  // A cleared event appended at the tail; null (logged) when the frame arena is exhausted.
  StateDrivenEvent* NewEvent(int32_t kind, int32_t value, int32_t payloadType);
};

// The two machines keep the entries of the last and of this update and emit, per entry, "left"
// for an entry gone, "entered" for a new one and "inside" for every current one.
class CStateDriven_Lists : public CStateDriven_Data {
 public:
  explicit CStateDriven_Lists(int32_t kind) : kind_(kind) {}
  void Diff() override;
  void Commit() override;
  void Setup(const StateDrivenArena& arenaOwner, GameContext* context) override;
  void Release() override;
  void Reset() override;
  ~CStateDriven_Lists() override;

  StatePointerList previousList{};
  StatePointerList currentList{};

 private:
  int32_t kind_;
};

// Entries are mini-area names: the areas holding the party leader (or the camera's look-at point).
class CStateDriven_MiniArea : public CStateDriven_Lists {
 public:
  CStateDriven_MiniArea() : CStateDriven_Lists(kStateEventMiniArea) {}
  void Gather(GameScene* scene, int32_t allowEventCalls, int32_t immediate) override;
  // Drops an area going away from both lists, so no event names it later.
  void Forget(const CMiniArea* area);
};

// Entries are the names of the states that are on; the list is the one it was set up with.
class CStateDriven_GameState : public CStateDriven_Lists {
 public:
  CStateDriven_GameState() : CStateDriven_Lists(kStateEventGameState) {}
  void Gather(GameScene* scene, int32_t allowEventCalls, int32_t immediate) override;
  const StateList* states = nullptr;
};

// ---- The rules ---------------------------------------------------------------------------
constexpr int32_t kStateFlagChars = 31;

struct StateDrivenRule {
  int32_t kind;
  int32_t value;
  int32_t action;
  const char* key;      // kinds 0 to 3 only ("" for an empty cell); null otherwise
  const char* argText;  // actions 0, 1, 2 and 7
  int32_t argInt;       // actions 3 to 6
  int32_t actionValue;
  const char* mapText;  // "" for every map
  const int32_t* requiredFlags;
  const int32_t* forbiddenFlags;
  int32_t requiredCount;
  int32_t forbiddenCount;
  int32_t kindSkip, valueSkip, keySkip, mapSkip;
  uint8_t rejected;  // a flag number out of range: the rule never runs
};

struct StateDrivenRules {
  StateDrivenRule* rules = nullptr;
  int32_t count = 0;
  GameContext* context = nullptr;
  StateList* states = nullptr;  // the states action 1 sets
  void* block = nullptr;
};

// Reads, sorts and indexes the rules of the table; no rules when it does not open.
void LoadStateDrivenRules(StateDrivenRules* rules, const char* path, GameContext* context);
// The same from a parsed table; symbols resolve through scripts ("script/inccc.scp"), action 4's
// expressions through calc (either may be null).
void LoadStateDrivenRulesFrom(StateDrivenRules* rules, const CsvTextReader& csv, ScrOperatorBase* scripts,
                              CalcText* calc);
void FreeStateDrivenRules(StateDrivenRules* rules);
// The first rule of the group that matches the event on that map, -1 if none.
int32_t FindStateDrivenRule(const StateDrivenRules* rules, const StateDrivenEvent* event, const char* mapText);
// Runs rules first .. end - 1 whose flag conditions hold.
void RunStateDrivenRules(StateDrivenRules* rules, int32_t first, int32_t end, bool allowEventCalls);
// Finds the event's group on that map and runs it.
void RunStateDrivenMatches(StateDrivenRules* rules, const StateDrivenEvent* event, const char* mapText,
                           bool allowEventCalls);

// What the actions reach of the game; the install fills every entry.
struct StateDrivenHooks {
  // Action 2: the object keywords, or an event call for the leader; 1 when handled or queued.
  int32_t (*objectEvent)(GameContext* context, const char* text, SceneObject* leader) = nullptr;
  // Action 5: number >= 0 plays that music out of the automatic selection, a negative one
  // hands the music back to it.
  void (*playMusic)(GameContext* context, int32_t number, int32_t fadeFrames) = nullptr;
  // Action 6: the current map's sound-environment number (0-30).
  void (*soundEnvironment)(GameScene* scene, int32_t number) = nullptr;
  // Action 7 and the mini areas' presets.
  void (*envPreset)(GameScene* scene, const char* name, int32_t frames) = nullptr;
};

// ---- The system and its per-frame update ------------------------------------------------
struct StateDrivenSystem {
  StateDrivenSystem() = default;
  StateDrivenSystem(const StateDrivenSystem&) = delete;
  StateDrivenSystem& operator=(const StateDrivenSystem&) = delete;
  ~StateDrivenSystem();  // released with it
  StateList states;
  StateDrivenRules rules;
  CStateDriven_MiniArea miniAreas;
  CStateDriven_GameState gameStates;
  uint8_t busy = 0;
};

// Reads the state list, sets both machines up and reads the rules (the context's start-up).
void StateDrivenInit(StateDrivenSystem* system, const StateDrivenArena& arena, GameContext* context);
// Both machines released, the tables freed.
void StateDrivenRelease(StateDrivenSystem* system);

// Unless forced, nothing while the context's state word has any of 0x2609. Clears game flag
// 586, updates the mini-area and then the game-state machine, applies the presets of the mini
// areas entered that carry the preset flag (at once with immediate, else over 30 frames), runs
// every event's rules for the current map's area name and then for every map, and clears the
// events.
void StateDrivenUpdate(GameScene* scene, bool force, bool allowEventCalls, bool immediate);

// The running game's system (the field-object area's), made by the install.
StateDrivenSystem* GetStateDriven();
// Loads the tables for the context and installs the map loader's mini areas, the per-frame
// update, the script command's evaluation and the actions' hooks.
void StateDrivenInstall(GameContext* context, const StateDrivenArena& arena);
// The context's shutdown: the mini areas deleted, the machines and tables released.
void StateDrivenShutdown();
