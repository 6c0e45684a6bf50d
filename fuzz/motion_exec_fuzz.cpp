// Arbitrary bytes as the compiled script of a character's main slot, run by the executor for a
// few frames with every handler call recorded: nothing is read outside the bytes, and no frame
// runs more statements than the cap.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "support/motion_player.h"
#include "support/temp_dir.h"

namespace {

fuzz::Seeds MakeSeeds() {
  return {
      {"animation", fuzz::Bytes{0x00, 0xC0, 0xFF, 0xFF, 4, 0, 0, 0, 'w', 'a', 'l', 'k', 0, 0xFF, 0xFF, 1, 0, 0, 0, 'x',
                                0, 0xFD, 0xFF, 0, 0, 0x80, 0x3F, 0xFE, 0xFF, 2, 0, 0, 0, 0x02, 0xC0, 0x0B, 0xC0,
                                0xFF, 0xFF, 1, 0, 0, 0, 'a', 0, 0xF9, 0xFF}},
      {"waits", fuzz::Bytes{0x01, 0xC0, 0xFE, 0xFF, 2, 0, 0, 0, 0x03, 0xC0, 0xFE, 0xFF, 3, 0, 0, 0, 0x07, 0xC0, 0xFE,
                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0D, 0xC0, 0x0E, 0xC0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0xF9,
                            0xFF}},
  };
}

struct World {
  TempDir dir{"motion_fuzz"};
  MotionPlayer player{VELMARCH_DEMO_SOURCE};
  World() {
    const std::string text =
        "[MOTIONSET]\r\nNAME \"f\"\r\nSET (walk, 0, 10)\r\nSET (pose, 3, 3)\r\n"
        "ANIMATION a 1 { Animation(walk, x, 1, 2); Wait(2); }\r\nANIMATION b 2 { Next(a); }\r\n"
        // Control flow, compiled as seeds: chains, switches with labels in both orders and
        // expression arguments in their bodies, loops, breaks and motion calls.
        "ANIMATION c1 1 { if (0) { Wait(1); } else if (1 - 1) { Wait(2); } else if (1) { Process(3); } "
        "else { Wait(4); } Wait(1); }\r\n"
        "ANIMATION c2 1 { switch (2.4) { default: Wait(0); break; case 1: Wait(0 - 1); Wait(-3.34375 * 1); "
        "case 2: switch (1) { case 1: Process(1); break; } while (0) { Wait(1); } break; } Wait(1); }\r\n"
        "ANIMATION c3 1 { while (1) { if (1) { if (1) { CallAnimation(c4); break; } } } Wait(1); }\r\n"
        "ANIMATION c4 1 { Process(2); CallAnimation(c1); break; }\r\n[MOTIONSET_END]\r\n";
    player.Load(dir.Write("f.mtd", text), "f");
  }
  // The compiled control-flow scripts.
  fuzz::Seeds CompiledSeeds() {
    fuzz::Seeds seeds;
    const ObjectSetRow* row = player.Row();
    for (int32_t i = 0; row && i < row->animationCount; ++i) {
      const AnimationEntry& e = row->animations[i];
      if (e.stream && e.name[0] == 'c') seeds.push_back({e.name, fuzz::Bytes(e.stream, e.stream + e.streamLength)});
    }
    return seeds;
  }
};

World& TheWorld() {
  static World world;  // one world for the whole run, torn down at exit
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Quiet();
  fuzz::WriteSeeds(*argc, *argv, MakeSeeds());
  fuzz::WriteSeeds(*argc, *argv, TheWorld().CompiledSeeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  World& w = TheWorld();
  CCharMgr* c = w.player.Character();
  const std::vector<uint8_t> stream(data, data + size);  // exactly its size
  for (AnimSlot& s : c->m_anim) {
    CNode* node = s.subMotionNode;
    AnimSlotClear(&s);
    s.subMotionNode = node;
  }
  AnimSlot& s = c->m_anim[0];
  s.currentMotion = s.resetMotion = 0;
  s.script.scriptBase = s.script.position = stream.data();
  s.script.scriptLength = static_cast<int32_t>(size);
  MotionRecorder recorder(&GetCharaArea().motion);
  for (int frame = 0; frame < 4; ++frame) {
    w.player.Step(1.0f);
    if (recorder.calls.size() > static_cast<size_t>(kMotionStatementCap)) __builtin_trap();
    recorder.calls.clear();
  }
  // Nothing may keep pointing into the bytes once they go.
  for (AnimSlot& slot : c->m_anim) {
    CNode* node = slot.subMotionNode;
    AnimSlotClear(&slot);
    slot.subMotionNode = node;
  }
  return 0;
}
