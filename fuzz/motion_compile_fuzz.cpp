// Compiles arbitrary text as the body of an ANIMATION definition, in a work buffer of four
// bytes per character as the animation entries use, and checks that every stream the compiler
// hands out passes the stream validator. The same body is stored through AddAnimationEntry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "table/calc_text.h"
#include "table/motion_stream.h"
#include "table/object_set.h"
#include "table/script_text.h"

namespace {

struct World {
  fuzz::FileWorld files{"velmarch_motion_compile_fuzz"};
  std::unique_ptr<ScrOperatorBase> manager = std::make_unique<ScrOperatorBase>();
  CalcText calc;
  std::unique_ptr<ObjectSetTable> table = std::make_unique<ObjectSetTable>();
  CMotionScr reader{};
  int32_t mtd = -1;

  World() {
    manager->Init();
    calc.manager = manager.get();
    calc.mode = manager->LoadModeFile(VELMARCH_OPEPUNC, "OPEPUNC");
    mtd = manager->LoadModeFile(VELMARCH_MTDPUNC, "MTD_PUNC");
    ObjectSetServices services{};
    services.scriptText = manager.get();
    services.calc = &calc;
    ObjectSetTableInit(table.get(), services);
    reader.manager = manager.get();
    reader.textKey = -1;
  }
  ~World() {
    ObjectSetTableDestroy(table.get());
    manager->Shutdown();
  }
};

World& GetWorld() {
  static World world;
  return world;
}

fuzz::Seeds MakeSeeds() {
  return {
      {"plain", fuzz::FromText("Wait(10);\r\nNext(idle);\r\nAnimation(idle, run, 1.5, 0);\r\n")},
      {"blocks", fuzz::FromText("if (FLAG[1]) { Wait(1); } else if (2) { } else { while (IsKey()) { break; } }")},
      {"switch", fuzz::FromText("switch (CHRWORK[3]) { case 1: Wait(1), break; case 2: default: Wait((2)) }")},
      {"calls", fuzz::FromText("CallScript(1, fn, 1, 2, 3, 4, 5, 6, 7, 8, 9); SoundScript(0, x, $); Color();")},
  };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  GetWorld();
  fuzz::Quiet();
  fuzz::WriteSeeds(*argc, *argv, MakeSeeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  const std::string text = fuzz::BoundedText(data, size);
  const int32_t length = static_cast<int32_t>(text.size()) + 1;
  std::vector<uint8_t> out(static_cast<size_t>(length) * 4 < 2 ? 2 : static_cast<size_t>(length) * 4);
  const int32_t n = MotionScriptCompile(world.table.get(), &world.reader, world.mtd, out.data(),
                                        static_cast<int32_t>(out.size()), text.c_str(), length);
  if (n < 2 || n > static_cast<int32_t>(out.size())) std::abort();
  const std::vector<uint8_t> stream(out.begin(), out.begin() + n);
  if (!MotionStreamValidate(stream.data(), n, nullptr, nullptr)) std::abort();

  int32_t row = -1;
  CreateObjectSet(world.table.get(), "fuzz", "body", &row);
  CreateAnimationSet(world.table.get(), row, 1);
  AddAnimationEntry(world.table.get(), &world.reader, world.mtd, row, "m", 0, text.c_str(), length);
  ObjectSetJoinStreams(world.table.get(), row);
  ObjectSetRowRelease(world.table.get(), row);
  return 0;
}
