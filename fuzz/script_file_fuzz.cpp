// Loads arbitrary bytes as a compiled event-script file and runs every function for a bounded
// number of statements, with and without the hold flag, through the installed command table.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "script/script_area.h"
#include "script/script_exec.h"
#include "script/script_install.h"
#include "support/script_assembler.h"
#include "table/calc_text.h"
#include "table/script_text.h"

namespace {

constexpr int32_t kStatementsPerFunction = 256;

struct World {
  fuzz::FileWorld files{"velmarch_script_file_fuzz"};
  std::unique_ptr<ScrOperatorBase> texts = std::make_unique<ScrOperatorBase>();
  CalcText calc;

  World() {
    texts->Init();
    calc.manager = texts.get();
    calc.mode = texts->LoadModeFile(VELMARCH_OPEPUNC, "OPEPUNC");
    std::filesystem::create_directories(files.scratch.Join("script"));
    ScriptMachineInstall(files.scratch.path().c_str(), texts.get(), calc.mode);
  }
  ~World() {
    ScriptMachineUninstall();
    texts->Shutdown();
  }
};

World& GetWorld() {
  static World world;
  return world;
}

fuzz::Seeds MakeSeeds(World& world) {
  using script_asm::Code;
  script_asm::File file;
  file.Add("main").code.Op(0x8008).Int(2).Op(0x8040).Float(1.5f).Text("hello").Expr(
      script_asm::Compile(world.calc, "1 + 2 * TWORK[1]"));
  file.Add("branch").code.Op(0x8080).Int(0).JumpTo("else").Op(0x8007).Text("a").Label("else").Op(0x8082)
      .JumpTo("end").Op(0x8007).Text("b").Label("end").Op(0x8000);
  file.Add("switch").code.Op(0x8083).Int(2).Int(3).Op(0x8085).TableTo("d").TableTo("a").TableTo("b")
      .Label("a").Op(0x8088).Expr(script_asm::Compile(world.calc, "1")).Label("b").Op(0x8088)
      .Expr(script_asm::Compile(world.calc, "2")).Label("d").Op(0x8000);
  file.Add("popup").code.Op(0x8126).Int(1).TextList({"a", "bc", "d"}).ExecuteCmd(0, Code().Op(0x8008).Int(1));
  return {{"v0", file.Build(0)}, {"v2", file.Build(2)}};
}

void RunFunction(int32_t id, int32_t index, int32_t hold) {
  ScriptFuncContext* fc = GetScriptFunction(id, index);
  if (!fc) return;
  ScriptRunState run{};
  run.opcode = -1;
  const uint8_t* pc = fc->code;
  for (int32_t k = 0; pc && k < kStatementsPerFunction; ++k)
    pc = ExecBinaryStatement(pc, fc, &run, nullptr, 1.0f, nullptr, hold);
  FreeScriptFunction(fc);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::WriteSeeds(*argc, *argv, MakeSeeds(GetWorld()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  world.files.scratch.Write("script/f.bin", data, size);
  const int32_t id = LoadScript("f");
  if (id < 0) return 0;
  // The one loaded file.
  const TCMemMgr& pool = GetScriptArea().files.pool;
  const int32_t count = pool.count > 0 ? static_cast<CScript*>(pool.items[0])->count : 0;
  for (int32_t i = 0; i < count && i < 64; ++i) {
    RunFunction(id, i, 0);
    RunFunction(id, i, 1);
  }
  ReleaseScript(id);
  return 0;
}
