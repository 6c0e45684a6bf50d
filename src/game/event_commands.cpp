#include "game/event_commands.h"

#include "game/context_services.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "game/posted_events.h"
#include "game/scene_object.h"
#include "game/scene_requests.h"
#include "game/stop_flags.h"
#include "game/script_command_context.h"
#include "libmisc/format.h"

namespace {


// The next arrangement file ("map/<name>/<name>.arb" and the like, relative to the data root):
// a normal map, loaded once the frames that still draw the old one are done.
const uint8_t* LoadArg(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget*) {
  if (GameContext* c = ScriptGameContext()) c->randomDungeonNumber = 0;
  QueueSceneRequestText(kSceneRequestLast, args[0].text);
  // The script goes on next frame.
  *done = 1;
  run->cont = 0;
  return nextPc;
}

// The next event function, started once the current one has ended.
const uint8_t* EventCue(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg* args, ScriptTarget*) {
  if (GameContext* c = ScriptGameContext()) PostObjectEvent(c, args[0].text, nullptr);
  return ScriptFinish(done, run, nextPc);
}

// What the scene runs when the player skips the event; an empty text means nothing is run.
const uint8_t* SetSkipScript(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (GameContext* c = ScriptGameContext()) {
    char* label = c->objects->pendingEventLabel;
    if (args[0].text[0]) {
      SetFlag(c, 31, 0);
      SafeFormat(label, sizeof c->objects->pendingEventLabel, "%s", args[0].text);
    } else {
      label[0] = '\0';
    }
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* PostEvent(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                         ScriptArg* args, ScriptTarget*) {
  if (GameContext* c = ScriptGameContext()) c->postedEvents->Post(ScriptArgInt(args[0]));
  return ScriptFinish(done, run, nextPc);
}

// The game's objects are the scripts' objects.
SceneObject* AsObject(ScriptTarget* owner) { return static_cast<SceneObject*>(owner); }

const uint8_t* SetStopFlagCommand(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                  ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  SetStopFlag(ScriptGameContext(), static_cast<uint32_t>(ScriptArgInt(args[0])), AsObject(owner));
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ResetStopFlagCommand(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                    ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  ResetStopFlag(ScriptGameContext(), static_cast<uint32_t>(ScriptArgInt(args[0])), AsObject(owner));
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SaveStopFlagCommand(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                   ScriptThread*, ScriptArg* args, ScriptTarget*) {
  SaveStopFlag(ScriptGameContext(), ScriptArgInt(args[0]));
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* RestoreStopFlagCommand(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                      ScriptThread*, ScriptArg* args, ScriptTarget*) {
  RestoreStopFlag(ScriptGameContext(), ScriptArgInt(args[0]));
  return ScriptFinish(done, run, nextPc);
}

}  // namespace

void InstallEventCommands(ScriptHandler* table) {
  table[0x8028 - kScriptOpBase] = SetStopFlagCommand;
  table[0x8029 - kScriptOpBase] = ResetStopFlagCommand;
  table[0x81A0 - kScriptOpBase] = SaveStopFlagCommand;
  table[0x81A1 - kScriptOpBase] = RestoreStopFlagCommand;
  table[0x8001 - kScriptOpBase] = LoadArg;
  table[0x8054 - kScriptOpBase] = EventCue;
  table[0x8156 - kScriptOpBase] = SetSkipScript;
  table[0x81A5 - kScriptOpBase] = PostEvent;
}
