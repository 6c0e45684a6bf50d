// The script machine's wiring step puts the later areas' command handlers into the table that
// the game context's start-up filled with placeholders.
#include <gtest/gtest.h>

#include "boot/wire_game.h"
#include "script/script_area.h"
#include "script/script_commands.h"

namespace {

TEST(ScriptCommandWiring, TheFlagAndWorkCommandsReplaceThePlaceholders) {
  ResetScriptArea();
  ScriptHandler* table = GetScriptArea().handlers;
  FillScriptHandlers(table);
  WireScriptMachine(nullptr);
  for (int32_t op : {0x802A, 0x802B, 0x802C, 0x802D, 0x802E, 0x8175, 0x817C, 0x817E, 0x8190, 0x8191, 0x8220}) {
    EXPECT_NE(table[op - kScriptOpBase], nullptr) << std::hex << op;
    EXPECT_NE(table[op - kScriptOpBase], &ScriptFinishAtOnce) << std::hex << op;
  }
  ResetScriptArea();
}

}  // namespace
