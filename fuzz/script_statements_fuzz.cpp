// Loads arbitrary text as a script text and runs each of its functions for a bounded number of
// statements, with and without the hold flag, through the text runner and the installed
// command table; the threads its ExecuteCmd and ExecuteFunc statements start run a few frames.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "script/script_area.h"
#include "script/script_files.h"
#include "script/script_install.h"
#include "script/script_machine.h"
#include "script/text_exec.h"
#include "table/calc_text.h"
#include "table/script_text.h"

namespace {

constexpr int32_t kStatementsPerFunction = 256;
constexpr int32_t kThreadFrames = 4;

struct World {
  fuzz::FileWorld files{"velmarch_script_statements_fuzz"};
  std::unique_ptr<ScrOperatorBase> texts = std::make_unique<ScrOperatorBase>();
  CalcText calc;
  int32_t statementMode = -1;
  ScriptThreadMgr threads{};

  World() {
    texts->Init();
    calc.manager = texts.get();
    calc.mode = texts->LoadModeFile(VELMARCH_OPEPUNC, "OPEPUNC");
    statementMode = texts->LoadModeFile(VELMARCH_SCRPUNC, "SCR_PUNC");
    std::filesystem::create_directories(files.scratch.Join("script"));
    ScriptMachineInstall(files.scratch.path().c_str(), texts.get(), calc.mode, statementMode);
    InitScriptThreads(&threads, 8);
  }
  ~World() {
    FreeScriptThreads(&threads);
    ScriptMachineUninstall();
    texts->Shutdown();
  }
};

World& GetWorld() {
  static World world;
  return world;
}

fuzz::Seeds MakeSeeds() {
  auto seed = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
  return {
      {"blocks", seed("main {\r\nif (TWORK[1] == 0) { Message(\"a\") } else if (1) { Message(\"b\") } else {\r\n"
                      "Message(\"c\") }\r\nwhile (TWORK[1] < 2) { SetThreadWork(1, (TWORK[1] + 1)) }\r\n"
                      "switch (2) { case 1: Message(\"1\") case 2: Message(\"2\") break default: Message(\"d\") }\r\n}\r\n")},
      {"threads", seed("main {\r\nExecuteCmd(0, Wait, 2)\r\nExecuteFunc(3, \"f:sub\", 1, (2 + 0.5))\r\n"
                       "CallFunc(\"f:sub\", 4)\r\nWait(1)\r\n}\r\nsub {\r\nWaitThread(3)\r\n}\r\n")},
      {"lists", seed("main {\r\nTalkPopup(\"npc\", 1, 0, 0.5, 0.5, 0)\r\n{ \"Yes\", \"No\" }\r\n"
                     "SoundScript(1, \"f:sub\", 2, 3)\r\nSetFog(1, 2, 3, 4, 5, 6, 7, 8, 9, 10)\r\n}\r\nsub {}\r\n")},
  };
}

void RunFunction(World& world, int32_t id, int32_t index, int32_t hold) {
  ScriptFuncContext* fc = GetScriptFunction(id, index);
  if (!fc) return;
  ScriptRunState run{};
  run.opcode = -1;
  run.threadMgr = &world.threads;
  const char* pc = reinterpret_cast<const char*>(fc->code);
  for (int32_t k = 0; pc && k < kStatementsPerFunction; ++k)
    pc = ExecTextStatement(pc, fc, &run, nullptr, 1.0f, nullptr, hold);
  FreeScriptFunction(fc);
  for (int32_t frame = 0; frame < kThreadFrames; ++frame) {
    for (int32_t i = 0; i < world.threads.count; ++i) RunScriptThread(&world.threads, i, hold, 1.0f);
    for (int32_t i = 0; i < world.threads.count; ++i) world.threads.threads[i].ran = 0;
  }
  StopAllScriptThreads(&world.threads);
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  const std::string path = world.files.scratch.Write("script/f.txt", data, size);
  const int32_t id = ScriptFilesLoadText(&GetScriptArea().files, "f", path.c_str(), world.statementMode);
  if (id < 0) return 0;
  const TCMemMgr& pool = GetScriptArea().files.pool;
  const int32_t count = pool.count > 0 ? static_cast<CScript*>(pool.items[0])->count : 0;
  for (int32_t i = 0; i < count && i < 64; ++i) {
    RunFunction(world, id, i, 0);
    RunFunction(world, id, i, 1);
  }
  ReleaseScript(id);
  return 0;
}
