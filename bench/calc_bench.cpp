// Evaluations per second of a dozen typical expressions, compiled once: the engine's programs
// against the same expressions precompiled as Lua 5.4 chunks. Flags are a Lua table there and
// the character's move speed a C function, as the fake world serves them here.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "support/fake_calc_queries.h"
#include "table/calc_text.h"
#include "table/script_text.h"

namespace {

struct Case {
  const char* name;
  const char* expression;  // engine form
  const char* lua;         // the same in Lua
};

const Case kCases[] = {
    {"arith", "1 + 2 * 3", "return 1 + 2 * 3"},
    {"group", "(10 - 4) / 2", "return (10 - 4) // 2"},
    {"mod_eq", "7 % 3 == 1", "return 7 % 3 == 1"},
    {"float", "2.5 * 4.0 - 1.5", "return 2.5 * 4.0 - 1.5"},
    {"flag", "FLAG[5] == 1", "return FLAG[5] == 1"},
    {"flags_and", "FLAG[5] == 1 && FLAG[6] != 0", "return FLAG[5] == 1 and FLAG[6] ~= 0"},
    {"flags_or", "FLAG[12] + FLAG[13] > 3 || FLAG[14] < 2", "return FLAG[12] + FLAG[13] > 3 or FLAG[14] < 2"},
    {"shift_or", "(FLAG[5] << 2) | 3", "return (FLAG[5] << 2) | 3"},
    {"abs_int", "abs(-5) + INT(2.5)", "return math.abs(-5) + math.floor(2.5 + 0.5)"},
    {"sqrt", "sqrt(16.0) * 2", "return math.sqrt(16.0) * 2"},
    {"compare", "FLAG[3] * 2 + 1 >= 7", "return FLAG[3] * 2 + 1 >= 7"},
    {"call", "GetMoveSpd() * 2.0 > 1.0", "return GetMoveSpd() * 2.0 > 1.0"},
};

struct Engine {
  std::unique_ptr<ScrOperatorBase> manager = std::make_unique<ScrOperatorBase>();
  CalcText calc;
  FakeCalcWorld world;
  FakeCharacter* hero = world.Add("HERO", true);
  std::vector<std::vector<uint8_t>> programs;

  Engine() {
    MemInit();
    if (!FileSystemStarted()) FileSystemStart();
    manager->Init();
    calc.manager = manager.get();
    calc.mode = manager->LoadModeFile(VELMARCH_OPEPUNC, "OPEPUNC");
    world.flags[3] = 4;
    world.flags[5] = 1;
    world.flags[6] = 2;
    world.flags[12] = 1;
    hero->view.moveSpeed = 1.5f;
    for (const Case& c : kCases) {
      std::vector<uint8_t> program(kCalcBufferSize);
      const int32_t n = calc.Compile(program.data(), c.expression, kCalcBufferSize, 1, nullptr, nullptr, nullptr);
      program.resize(n > 0 ? static_cast<size_t>(n) : 0);
      programs.push_back(std::move(program));
    }
  }
};

Engine& GetEngine() {
  static Engine engine;
  return engine;
}

float g_luaMoveSpeed = 1.5f;

int LuaGetMoveSpd(lua_State* L) {
  lua_pushnumber(L, g_luaMoveSpeed);
  return 1;
}

void BM_Calc(benchmark::State& state, int index) {
  Engine& e = GetEngine();
  const std::vector<uint8_t>& program = e.programs[static_cast<size_t>(index)];
  if (program.empty()) {
    state.SkipWithError("compile failed");
    return;
  }
  CalcSubject* hero = FakeCalcWorld::Handle(e.hero);
  const int32_t length = static_cast<int32_t>(program.size());
  for (auto _ : state) {
    ScriptValue value;
    CalcText::Exec(&value, program.data(), nullptr, nullptr, hero, nullptr, nullptr, length);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Lua(benchmark::State& state, int index) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_createtable(L, 20, 0);
  const int flags[][2] = {{3, 4}, {5, 1}, {6, 2}, {12, 1}, {13, 0}, {14, 0}};
  for (const auto& f : flags) {
    lua_pushinteger(L, f[1]);
    lua_rawseti(L, -2, f[0]);
  }
  lua_setglobal(L, "FLAG");
  lua_pushcfunction(L, LuaGetMoveSpd);
  lua_setglobal(L, "GetMoveSpd");
  if (luaL_loadstring(L, kCases[index].lua) != LUA_OK) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    lua_call(L, 0, 1);
    benchmark::DoNotOptimize(lua_toboolean(L, -1));
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations());
  lua_close(L);
}

}  // namespace

int main(int argc, char** argv) {
  GetEngine();  // its start-up lines come before the table
  for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) {
    benchmark::RegisterBenchmark((std::string("Calc/") + kCases[i].name).c_str(), BM_Calc, i);
    benchmark::RegisterBenchmark((std::string("Lua/") + kCases[i].name).c_str(), BM_Lua, i);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
