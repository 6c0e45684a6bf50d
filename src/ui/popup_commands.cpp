#include "ui/popup_commands.h"

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "field/script_command_chr.h"
#include "game/object_refs.h"
#include "game/scene_object.h"
#include "game/scene_requests.h"
#include "game/script_command_context.h"
#include "ui/popups/battle_popup.h"
#include "ui/popups/minimap_popups.h"

namespace popup_cmds {
namespace {

constexpr int32_t kSpeechPopupTime = 90;

// A speech popup over the character for 90 frames; a reference that names no character adds
// nothing.
const uint8_t* BtlPopup(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* chr = ScriptCommandChr(ScriptGameContext(), args[0].text, owner))
    BattlePopupAdd(0, chr, args[1].text, nullptr, nullptr, kSpeechPopupTime, nullptr);
  return ScriptFinish(done, run, nextPc);
}

// Every map popup with the id is shown (argument 1 non-zero) or hidden.
const uint8_t* ShowMinipopCommand(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                  ScriptThread*, ScriptArg* args, ScriptTarget*) {
  ShowMinipop(ScriptArgInt(args[0]), ScriptArgInt(args[1]) != 0);
  return ScriptFinish(done, run, nextPc);
}

}  // namespace
}  // namespace popup_cmds

void InstallPopupCommands(ScriptHandler* table) {
  table[0x8074 - kScriptOpBase] = popup_cmds::ShowMinipopCommand;
  table[0x80A0 - kScriptOpBase] = popup_cmds::BtlPopup;
}
