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
        "ANIMATION a 1 { Animation(walk, x, 1, 2); Wait(2); }\r\nANIMATION b 2 { Next(a); }\r\n[MOTIONSET_END]\r\n";
    player.Load(dir.Write("f.mtd", text), "f");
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
  TheWorld();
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
