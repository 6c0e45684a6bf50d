#include "fishing/fishing_commands.h"

#include "fishing/fishing_area.h"
#include "fishing/fishing_progress.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "game/script_command_context.h"
#include "party/party_skills.h"

namespace fishing_commands {
namespace {

const uint8_t* SetFishingRank(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  GameContext* c = ScriptGameContext();
  SceneObject* chr = c ? ParseObjectRef(c, args[0].text, static_cast<SceneObject*>(owner), 0) : nullptr;
  FishingSystem* fishing = c ? FishingSystemOf(c) : nullptr;
  if (chr && fishing) {
    // Characters outside the party share the first record.
    const int32_t index = PartyTypeIndex(chr->TypeId());
    FishRankEntry& e = fishing->saved.rankEntries[ScriptInRange(index, 0, kFishRankEntries - 1) ? index : 0];
    e.catchCount = 0;
    e.rankProgress = 1;
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* CheckFishingSpotCount(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                     ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (GameContext* c = ScriptGameContext())
    SetFlag(c, ScriptArgInt(args[0]), FishingVisitedSpotCount(FishingSystemOf(c)));
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SetFishingAreaState(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                   ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (GameContext* c = ScriptGameContext())
    FishingSetTableValue(FishingSystemOf(c), ScriptArgInt(args[0]), ScriptArgInt(args[1]));
  return ScriptFinish(done, run, nextPc);
}

}  // namespace
}  // namespace fishing_commands

void InstallFishingCommands(ScriptHandler* table) {
  using namespace fishing_commands;
  table[0x814A - kScriptOpBase] = SetFishingRank;
  table[0x814B - kScriptOpBase] = CheckFishingSpotCount;
  table[0x8159 - kScriptOpBase] = SetFishingAreaState;
}
