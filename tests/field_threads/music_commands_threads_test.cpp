// Sound scripts started, waited for and stopped from character jobs on several threads while
// the main thread steps the game context's run set: the context's set is shared under its lock,
// each character's set is its own job's, and the front end's tables are shared by all.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "field/music_commands.h"
#include "game/scene_requests.h"
#include "game/script_run_sets.h"
#include "script/script_area.h"
#include "sound/sound.h"
#include "support/fake_objects.h"
#include "support/sound_trace.h"

namespace music_commands_threads_test {
namespace {

constexpr uint16_t kSoundScript = 0x820D, kWaitSoundScript = 0x820E, kStopSoundScript = 0x8210,
                   kStopSoundScriptAll = 0x8211, kFadeSELabel = 0x8111, kPlaySE = 0x803D;
constexpr int32_t kJobs = 4;
constexpr int32_t kFrames = 300;

// A machine whose threads live three runs; it keeps nothing outside the thread records, so it
// is as safe as the run set that holds them.
void InstallCountingMachine() {
  ScriptMachine& m = GetScriptArea().machine;
  m = ScriptMachine{};
  m.startThread = [](ScriptThreadMgr* threads, const char*, uint32_t id, int32_t, const void*, ScriptTarget*,
                     const ScriptRunState*) -> int32_t {
    for (int32_t i = 0; i < threads->count; ++i) {
      ScriptThread& t = threads->threads[i];
      if (t.state >= 0) continue;
      t.id = id;
      t.state = 0;
      return i;
    }
    return -1;
  };
  m.runThread = [](ScriptThreadMgr* threads, int32_t index, int32_t, float) {
    ScriptThread& t = threads->threads[index];
    if (++t.state >= 3) t.state = -1;
  };
}

const uint8_t* Command(ScriptHandler* table, uint16_t opcode, ScriptRunSet* set, int32_t key, const char* text = "",
                   int32_t a = 0) {
  ScriptArg args[kScriptArgCount] = {};
  args[0].value.i = key;
  std::snprintf(args[1].text, sizeof args[1].text, "%s", text);
  args[1].value.i = a;
  args[2].value.i = 1;
  args[3].value.i = key;
  ScriptFuncContext context{};
  ScriptRunState run{};
  run.runSet = set;
  int32_t done = 0;
  static const uint8_t next[2] = {};
  return table[opcode - kScriptOpBase](next, &done, &context, &run, nullptr, args, nullptr);
}

TEST(MusicCommandThreads, SoundScriptsOnCharacterJobsAndTheContext) {
  FakeObjectWorld world;
  SoundTraceEngine engine;
  InstallCountingMachine();
  SetSceneRequestContext(world.game);
  ScriptHandler table[kScriptCommandCount] = {};
  InstallMusicCommands(table);
  ScriptRunSet* shared = &world.game->objects->runSet;

  std::atomic<bool> go{false};
  std::vector<std::thread> jobs;
  for (int32_t j = 0; j < kJobs; ++j) {
    jobs.emplace_back([&, j] {
      ScriptRunSet own{};
      ScriptRunSetInit(&own, kCharRunSetThreads, nullptr);  // a character's set has no lock
      while (!go.load()) std::this_thread::yield();
      for (int32_t frame = 0; frame < kFrames; ++frame) {
        const int32_t key = j * 1000 + frame % 7;
        Command(table, kSoundScript, &own, key, "snd:loop");
        Command(table, kSoundScript, shared, key, "snd:loop");
        Command(table, kWaitSoundScript, &own, key);
        Command(table, kWaitSoundScript, shared, key);
        Command(table, kFadeSELabel, &own, 1, "", key);
        Command(table, kPlaySE, &own, 10);
        if (frame % 5 == 0) Command(table, kStopSoundScript, shared, key);
        ScriptRunSetStep(&own, 0, 1.0f);
      }
      ScriptRunSetStopAll(&own);
      ScriptRunSetDestroy(&own);
    });
  }
  go = true;
  // The scene's event pass: the context's set runs on the main thread.
  for (int32_t frame = 0; frame < kFrames; ++frame) {
    ScriptRunSetStep(shared, 0, 1.0f);
    Command(table, kStopSoundScript, shared, frame % kJobs * 1000 + frame % 7);
    UpdateSEFades(1.0f);
  }
  for (std::thread& t : jobs) t.join();
  Command(table, kStopSoundScriptAll, shared, 0);
  EXPECT_FALSE(ScriptRunSetAnyRunning(shared));
  EXPECT_GT(SoundCallCount(), kJobs * kFrames);
  SetSceneRequestContext(nullptr);
  GetScriptArea().machine = ScriptMachine{};
}

}  // namespace
}  // namespace music_commands_threads_test
