// Arbitrary bytes as an --input-script file: read and parsed as the command line's option reads
// it, then played onto pad 0 tick by tick.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "hal/input_script.h"
#include "hal/pad.h"
#include "hal/window.h"

namespace {

struct World {
  fuzz::Scratch scratch{"velmarch_input_script_fuzz"};
  std::string path = scratch.Join("input.txt");
  World() {
    fuzz::Quiet();
    hal::UseBackend(hal::Backend::kHeadless);
  }
};

World& GetWorld() {
  static World world;
  return world;
}

fuzz::Seeds MakeSeeds() {
  return {
      {"walk", fuzz::FromText("34 b 1\n35 b 0\n# run\n90 ly 127\n135 ly 0\n")},
      {"all", fuzz::FromText("0 lx -127\n0 rt 255\n1 start 1\n2 right 1 # held\n\n3 rs 0\r\n")},
      {"bad", fuzz::FromText("5 a 1\n4 a 0\n")},
  };
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  std::vector<hal::headless::InputScriptEvent> events;
  std::string error;
  hal::headless::ParseInputScript(std::string(reinterpret_cast<const char*>(data), size), &events, &error);
  fuzz::WriteFile(world.path, data, size);
  if (hal::headless::LoadInputScript(world.path.c_str(), &error)) {
    // Every line applied: the last tick any line names, and a few past it.
    const int32_t last = events.empty() ? 0 : events.back().tick;
    for (int32_t tick = 0; tick <= 3; ++tick) hal::headless::StepInputScript(tick);
    hal::headless::StepInputScript(last);
    hal::headless::StepInputScript(last + 1);
  }
  hal::headless::ClearInputScript();
  return 0;
}
