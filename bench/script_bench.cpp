// Statements per second of the compiled-script machine: a thread runs one function of 1,000
// statements in one frame, each statement calling a handler that reads its arguments and lets
// the next statement follow. Beside it, Lua 5.4 calls a registered C function 1,000 times from
// a loop with the same arguments. Items processed are statements (calls), so the table shows
// the time of one statement next to the time of one Lua call.
//
// The timed part is the thread's start and its frame: the start (the file stays loaded, so it
// only copies the function's context), the 1,000 statements, the end statement and the release
// of the ended thread. Pausing the timer around the start would cost more than the start.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "script/script_area.h"
#include "script/script_commands.h"
#include "script/script_install.h"
#include "script/script_machine.h"
#include "support/script_assembler.h"
#include "support/temp_dir.h"
#include "table/calc_text.h"
#include "table/script_text.h"

namespace {

constexpr int32_t kStatements = 1000;
constexpr const char* kText = "hello";
constexpr const char* kExpression = "(7 + 3) * 2 - 1";

// What the handlers and the Lua function read; checked after each frame.
struct Sink {
  int64_t calls = 0;
  int64_t ints = 0;
  double floats = 0.0;
  int64_t textFirst = 0;  // first byte of each text: both sides read the text's start
};

// The handler's only way to its sink: handlers get no user pointer.
Sink& TheSink() {
  static Sink sink;
  return sink;
}

const uint8_t* ReadThree(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                         ScriptArg* args, ScriptTarget*) {
  Sink& s = TheSink();
  s.calls += 1;
  s.ints += ScriptArgInt(args[0]);
  s.floats += ScriptArgFloat(args[1]);
  s.textFirst += static_cast<unsigned char>(args[2].text[0]);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ReadOne(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget*) {
  Sink& s = TheSink();
  s.calls += 1;
  s.ints += ScriptArgInt(args[0]);
  return ScriptFinish(done, run, nextPc);
}

struct Machine {
  TempDir root{"scriptbench"};
  std::unique_ptr<ScrOperatorBase> texts = std::make_unique<ScrOperatorBase>();
  CalcText calc;
  ScriptThreadMgr threads{};
  int32_t fileId = -1;
  uint16_t threeOp = 0;  // opcodes of the two bench commands, in slots no command uses yet
  uint16_t oneOp = 0;

  Machine() {
    MemInit();
    if (!FileSystemStarted()) FileSystemStart();
    texts->Init();
    calc.manager = texts.get();
    calc.mode = texts->LoadModeFile(VELMARCH_OPEPUNC, "OPEPUNC");
    ResetScriptArea();
    ScriptMachineInstall(root.path().c_str(), texts.get(), calc.mode);
    ScriptArea& area = GetScriptArea();
    // Slots that still hold the placeholder command, those without a name first.
    for (const bool named : {false, true}) {
      for (int32_t slot = 1; slot < kScriptCommandCount && (!threeOp || !oneOp); ++slot) {
        const auto op = static_cast<uint16_t>(kScriptOpBase + slot);
        if ((ScriptCommandNameOf(slot).name != nullptr) != named || area.handlers[slot] != ScriptFinishAtOnce ||
            op == kScriptOpTalkPopup)
          continue;
        area.handlers[slot] = threeOp ? ReadOne : ReadThree;
        (threeOp ? oneOp : threeOp) = op;
      }
    }
    script_asm::File file;
    file.Add("three");
    file.Add("one");
    script_asm::Code& three = file[0].code;  // Add may move the earlier functions
    script_asm::Code& one = file[1].code;
    const std::vector<uint8_t> program = script_asm::Compile(calc, kExpression);
    for (int32_t k = 0; k < kStatements; ++k) {
      three.Op(threeOp).Int(7).Float(2.5f).Text(kText);
      one.Op(oneOp).Expr(program);
    }
    three.Op(static_cast<uint16_t>(kScriptOpEnd));
    one.Op(static_cast<uint16_t>(kScriptOpEnd));
    file.Write(root, "bench");
    // Held for the whole run, so a thread's start finds the file loaded.
    fileId = LoadScript("bench");
    InitScriptThreads(&threads, 8);
  }
  ~Machine() {
    FreeScriptThreads(&threads);
    ReleaseScript(fileId);
    ScriptMachineUninstall();
    ResetScriptArea();
    texts->Shutdown();
  }
};

Machine& GetMachine() {
  static Machine machine;
  return machine;
}

// One frame of a thread running "bench:<function>"; each handler call must have read the
// expected integer.
void BM_Script(benchmark::State& state, const char* source, int64_t intEach) {
  Machine& m = GetMachine();
  if (m.fileId < 0 || !m.threeOp || !m.oneOp) {
    state.SkipWithError("the bench script did not load");
    return;
  }
  Sink& s = TheSink();
  for (auto _ : state) {
    s = Sink{};
    const int32_t index = StartScriptThread(&m.threads, source, 1, 0, nullptr, nullptr, nullptr);
    RunScriptThread(&m.threads, index, 0, 1.0f);
    if (index < 0 || AnyScriptThreadRunning(&m.threads) || s.calls != kStatements || s.ints != intEach * kStatements) {
      state.SkipWithError("the function did not run through in one frame");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kStatements);
}

int LuaReadThree(lua_State* L) {
  Sink& s = TheSink();
  s.calls += 1;
  s.ints += lua_tointeger(L, 1);
  s.floats += lua_tonumber(L, 2);
  const char* text = lua_tostring(L, 3);
  s.textFirst += text ? static_cast<unsigned char>(text[0]) : 0;
  return 0;
}

int LuaReadOne(lua_State* L) {
  Sink& s = TheSink();
  s.calls += 1;
  s.ints += lua_tointeger(L, 1);
  return 0;
}

// The loop as one chunk called per iteration; the function is a local of the chunk, as a
// script's commands are fixed. The expression reads a local so that Lua cannot fold it.
constexpr const char* kLuaThree = "local f = ReadThree for i = 1, 1000 do f(7, 2.5, 'hello') end";
constexpr const char* kLuaOne = "local f, a = ReadOne, 7 for i = 1, 1000 do f((a + 3) * 2 - 1) end";

void BM_Lua(benchmark::State& state, const char* chunkText, int64_t intEach) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_register(L, "ReadThree", LuaReadThree);
  lua_register(L, "ReadOne", LuaReadOne);
  if (luaL_loadstring(L, chunkText) != LUA_OK) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  Sink& s = TheSink();
  for (auto _ : state) {
    s = Sink{};
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    lua_call(L, 0, 0);
    if (s.calls != kStatements || s.ints != intEach * kStatements) {
      state.SkipWithError("the loop did not make its calls");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kStatements);
  lua_close(L);
}

}  // namespace

int main(int argc, char** argv) {
  GetMachine();  // its start-up lines come before the table
  benchmark::RegisterBenchmark("Script/statements", BM_Script, "bench:three", int64_t{7});
  benchmark::RegisterBenchmark("Lua/statements", BM_Lua, kLuaThree, int64_t{7});
  benchmark::RegisterBenchmark("Script/expression", BM_Script, "bench:one", int64_t{19});
  benchmark::RegisterBenchmark("Lua/expression", BM_Lua, kLuaOne, int64_t{19});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
