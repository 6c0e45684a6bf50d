// Compiles arbitrary text as an expression in the expression token mode and evaluates the
// program against a small fake game world; the bytes after the first zero byte are run as a
// ready program as well, as script files carry them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "support/fake_calc_queries.h"
#include "table/calc_text.h"
#include "table/script_text.h"

namespace {

int32_t Symbols(const char* name, ScriptValue* out, void*, int32_t) {
  if (std::strcmp(name, "HALF") == 0) *out = ScriptValue{0.5f, 0, 1};
  else if (std::strcmp(name, "TEN") == 0) *out = ScriptValue{0.0f, 10, 0};
  else return 0;
  return 1;
}

struct World {
  fuzz::FileWorld files{"velmarch_calc_fuzz"};
  std::unique_ptr<ScrOperatorBase> manager = std::make_unique<ScrOperatorBase>();
  CalcText calc;
  FakeCalcWorld game;
  FakeCharacter* hero = game.Add("HERO", true);
  FakeCharacter* npc = game.Add("NPC");
  CalcThreadRecord thread{3, {}};

  World() {
    manager->Init();
    calc.manager = manager.get();
    calc.mode = manager->LoadModeFile(VELMARCH_OPEPUNC, "OPEPUNC");
    hero->view.moveSpeed = 1.5f;
    hero->view.speedScale = 0.0f;  // a division by zero inside GetSpdRatio must stay defined
    hero->work[1] = ScriptValue{2.5f, 0, 1};
    npc->work[1] = ScriptValue{0.0f, 7, 0};
    hero->motions = {"run"};
    game.flags[5] = 1;
    game.objects[0] = npc;
    game.game.guestIndex = 0;
    game.mapNames[0] = "town";
  }
  // The world is a function-local static: freeing here runs before the leak check at exit.
  ~World() { manager->Shutdown(); }
  World(const World&) = delete;
  World& operator=(const World&) = delete;
};

World& GetWorld() {
  static World world;
  return world;
}

fuzz::Seeds MakeSeeds() {
  return {
      {"arith", fuzz::FromText("1 + 2 * 3 - (4 / 2) % 3 << 1 >> 1 & 7 | 8 ^ 9 && 1 || !0 ~ -5")},
      {"queries", fuzz::FromText("FLAG[5] == 1 && NPC.CHRWORK[1] > CHRWORK[1] * HALF || IsExistAnime(\"run\")")},
      {"calls", fuzz::FromText("CalcMotSpdMul(TEN, 2) + GetSpdRatio() + CheckCeil(1.0) + TWORK[0] + INT(2.5)")},
      {"program", fuzz::Join(fuzz::FromText("IsMapName(town)"),
                             fuzz::Bytes{0, 26, 0, 1, 0, 0, 0, 28, 0, 3, 0, 0, 0, 'T', 'E', 'N', 6, 0, 29, 0})},
  };
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  const std::string text = fuzz::BoundedText(data, size);
  uint8_t program[kCalcBufferSize];
  const int32_t n = world.calc.Compile(program, text.c_str(), kCalcBufferSize, 1, nullptr, Symbols, nullptr);
  ScriptValue value{};
  if (n > 0) {
    CalcText::Exec(&value, program, &world.thread, nullptr, FakeCalcWorld::Handle(world.hero), Symbols, nullptr, n);
    CalcText::Exec(&value, program, nullptr, nullptr, nullptr, Symbols, nullptr, n);
  }
  if (text.size() < size) {
    // The rest as a ready program, in a buffer of exactly its size.
    const size_t rest = size - text.size() - 1;
    std::unique_ptr<uint8_t[]> raw(new uint8_t[rest + 1]);
    std::memcpy(raw.get(), data + text.size() + 1, rest);
    if (rest > 0) {
      CalcText::Exec(&value, raw.get(), &world.thread, nullptr, FakeCalcWorld::Handle(world.hero), Symbols, nullptr,
                     static_cast<int32_t>(rest));
    }
  }
  return 0;
}
