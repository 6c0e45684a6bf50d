// The script machine's wiring step puts the command areas' handlers into the table the running
// game reads, in place of the placeholders that finish at once.
#include <gtest/gtest.h>

#include "boot/wire_game.h"
#include "script/script_area.h"
#include "script/script_commands.h"

namespace {

TEST(ScriptCommandWiring, TheCommandAreasReplaceThePlaceholders) {
  ResetScriptArea();
  ScriptHandler* table = GetScriptArea().handlers;
  FillScriptHandlers(table);
  WireScriptMachine(nullptr);
  // Talk and popups; flags and work values; event participants.
  for (int32_t opcode : {0x8007, 0x803F, 0x8040, 0x8041, 0x8042, 0x8043, 0x8074, 0x80A0, 0x80D1, 0x8115, 0x8126,
                         0x8133, 0x8139, 0x813A, 0x813B, 0x813C, 0x8168, 0x8185, 0x81D0, 0x81D1, 0x802A, 0x802B,
                         0x802C, 0x802D, 0x802E, 0x8175, 0x817C, 0x817E, 0x8190, 0x8191, 0x8220,
                         // Event participants and battle state.
                         0x8094, 0x8095, 0x8096, 0x80D8, 0x80EC, 0x80ED, 0x8149, 0x8150, 0x8169, 0x81AE,
                         0x81B9, 0x81BA, 0x822A,
                         // Turning and placing characters.
                         0x800B, 0x8013, 0x8014, 0x8015, 0x8016, 0x8017, 0x801D, 0x808B, 0x808C, 0x80CD,
                         0x80D3, 0x816F, 0x822B,
                         // Walking, height, impulse and tilt; the asynchronous moves and turns.
                         0x800C, 0x800D, 0x800E, 0x800F, 0x8010, 0x8011, 0x8012, 0x80EF, 0x81D8, 0x821D, 0x801C,
                         0x801B, 0x8018, 0x8019, 0x801A, 0x8160, 0x8161, 0x81EA, 0x81EB, 0x81EC, 0x821E, 0x81ED,
                         0x81E3, 0x81E4, 0x81E5, 0x81E6, 0x81E7, 0x81EE, 0x81E8, 0x81F0, 0x81F1,
                         // The event camera: channels, state, character cameras; key animations.
                         0x801F, 0x8020, 0x8022, 0x8023, 0x8024, 0x8025, 0x80FD, 0x81D9, 0x81E0, 0x81E1, 0x81E2,
                         0x8137, 0x8021, 0x8026, 0x8027, 0x805B, 0x805C, 0x805D, 0x805E, 0x80FC, 0x808E, 0x816C,
                         0x80CA, 0x8188, 0x8153, 0x8154, 0x80AA, 0x81F2, 0x81F3, 0x81F4, 0x81F5, 0x8201, 0x8202,
                         0x8203, 0x8204, 0x813F, 0x8140, 0x8141, 0x8142, 0x8143,
                         // Textures, screen fades and the flow of time.
                         0x8002, 0x8003, 0x8004, 0x8005, 0x8009, 0x8032, 0x8033, 0x8034, 0x80A8, 0x80E4,
                         0x8157}) {
    const ScriptHandler h = table[opcode - kScriptOpBase];
    EXPECT_TRUE(h != nullptr && h != &ScriptFinishAtOnce) << std::hex << opcode;
  }
  // The task sets' turn and move steps run in the machine's advance.
  EXPECT_NE(GetScriptArea().machine.stepTurnTask, nullptr);
  EXPECT_NE(GetScriptArea().machine.stepMoveTask, nullptr);
  ResetScriptArea();
}

}  // namespace
