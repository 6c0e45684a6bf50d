// Objects named by text and the object channel of the game context: references in script
// texts ("this", "PLAYER1".."PLAYER4", "LEADER", "UID=" and an expression, a name), party slots
// named by text, object events posted from any thread into a 64-entry ring, and the scene's
// event call that the runner starts from it. The game reaches placed objects only through
// pointers and the hook records below, which the character area fills at start.
#pragma once
#include <cstdint>

#include "game/script_run_sets.h"
#include "libmisc/scriptvalue.h"
#include "libmisc/syslock.h"
#include "table/calc_text.h"

class SceneObject;
struct GameContext;
struct GameScene;

constexpr int32_t kObjectEventRingSize = 64;
constexpr int32_t kObjectEventText = 64;
constexpr int32_t kPartySlotCount = 20;
constexpr int32_t kGameModeFlag = 506;

// What the game asks of a placed object; every member may be null (the empty answer).
struct ObjectHooks {
  // The expression of a "UID=" reference with self as the context object; null: the channel's
  // expression context without a context object.
  void (*evaluate)(GameContext* context, const char* text, SceneObject* self, ScriptValue* out);
};

struct ObjectEventRing {
  char texts[kObjectEventRingSize][kObjectEventText];
  SceneObject* objects[kObjectEventRingSize];
  int32_t read;
  int32_t write;
  int32_t count;  // pending events; a full ring has read == write too
};

struct PartySlotRef {
  char name[32];
  SceneObject* character;  // null when empty
  // What a member's character is spawned from: its display text, its class (a status-table
  // name) and its motion text ("set:variant").
  char display[64];
  char className[32];
  char motionText[96];
  uint64_t effectSet;  // the slot's effect data set; 0 none
};

// The object channel of the game context: the event ring and the main script under
// contextLock, the context's script threads, and what the references read of the party.
struct ObjectChannel {
  SysLock contextLock;
  ObjectEventRing ring;
  ScriptCall main;               // the scene event call; it runs as the main script
  SceneObject* mainOwner;       // the owner slot of the game's VM thread context
  ScriptRunState mainRun;
  ScriptTaskSet mainTasks;
  ScriptThreadMgr threads;       // background threads of the context
  ScriptRunSet runSet;           // 128 threads for sound scripts
  SysLock runSetLock;
  CalcText expression;           // the expression context of object references
  // The scene's skip script: queued when the player skips the event; cleared by PrepareEventCall.
  char pendingEventLabel[256];
  SceneObject* leader;
  PartySlotRef partySlots[kPartySlotCount];
  // The disguise flags of positions 0-5 (1 while member p + 10 is the active form), the
  // object-id counter used while no scene runs (a running scene counts in its own record), the
  // call queue of item cues and map-menu calls. The party order and the member states are the
  // scene's (GameScene::save).
  uint8_t altFlags[6];
  int32_t objectIdCounter;
  uint32_t itemEventFlags;              // the scene's per-frame item-event flag word
  ScriptCallQueue callQueue;
};

void ObjectChannelInit(ObjectChannel* channel);
void ObjectChannelDestroy(ObjectChannel* channel);

// True when the object is queued for deferred release of type 10 or 27.
bool ObjectIsGone(const SceneObject* object);
// Index in the "CArgBsMgr" pool of the n-th live, not-gone object of that name; -1 none.
int32_t FindArgObjectByName(GameContext* context, const char* name, int32_t n);
SceneObject* ParseObjectRef(GameContext* context, const char* text, SceneObject* self, int32_t n);
int32_t FindPartyRef(GameContext* context, const char* text);
// The character in party slot `slot` (0-19); null when empty, out of range or without a context.
SceneObject* PartySlotChr(GameContext* context, int32_t slot);
// The character at party place `place` (0-3, the scene's party order); null when the place or
// its slot is empty.
SceneObject* PartyPlaceChr(GameScene* scene, int32_t place);
// The running scene's member state of slot 0-19 (0 without a scene or outside the slots).
int32_t PartySlotState(const GameContext* context, int32_t slot);
// 1 when handled or queued.
int32_t PostObjectEvent(GameContext* context, const char* text, SceneObject* object);
// A queued event of that text (and object, when given), under contextLock.
bool FindPostedEvent(GameContext* context, const char* text, SceneObject* object);
int32_t PrepareEventCall(GameContext* context, const char* text, SceneObject* owner);
// 1 when a "file:label" text names an existing function.
int32_t ResolveScriptLabel(const char* text);

// Placed objects as the game asks them.
ObjectHooks& GetObjectHooks();
