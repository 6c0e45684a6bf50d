// Character scripts run on job workers: two characters walking a key path towards each other
// negotiate who gives way by reading each other's statement while both step at the same time.
#include <gtest/gtest.h>

#include <barrier>
#include <cmath>
#include <new>
#include <thread>
#include <vector>

#include "field/avoid_commands.h"
#include "field/command_scene.h"
#include "field/field_map.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "model/node_anim.h"
#include "script/script_area.h"
#include "support/chara_world.h"
#include "support/script_command_args.h"
#include "support/script_walker.h"

namespace avoid_commands_threads_test {
namespace {

using script_args::Arg;

ScriptWalker* Walker(const char* name, float x, float y, float yaw) {
  ScriptWalker* w = ScriptWalker::Place(name, x, y, 0.0f);
  w->m_radius = 0.5f;
  w->m_yaw = w->m_yawGoal = yaw;
  return w;
}

TEST(AvoidCommandThreads, WalkersNegotiatingOnParallelJobsShareTheirStatementsSafely) {
  CharaWorld world;
  CommandScene scene;
  ResetScriptArea();
  ScriptHandler table[kScriptCommandCount] = {};
  InstallAvoidCommands(table);
  ASSERT_TRUE(scene.Open(world.game));
  FieldMap& map = SceneField(scene.scene)->map;
  map.mainModel = new (MemAlloc(sizeof(CNode))) CNode();
  CNode* key = map.mainModel->AddChild("KEY_A");
  key->m_flags = 0x100000;
  key->CreateAnim();
  for (int32_t i = 0; i < 3; ++i) {
    KeyBuild b;
    KeyBuildInit(&b);
    KeyBuildSetValue(&b, 0.0f, -20.0f * static_cast<float>(i), 0.0f, 0.0f);
    KeyBuildSetMode(&b, 4);
    ASSERT_TRUE(key->m_animat->tracks[kTrackPos].InsertKey(20 * i, &b));
  }

  constexpr int32_t kFrames = 200;
  ScriptWalker* walkers[2] = {Walker("A", 0.0f, 0.0f, 0.0f), Walker("B", 0.3f, -3.0f, 3.1415927f)};
  ScriptArg args[2][kScriptArgCount] = {};
  for (int32_t k = 0; k < 2; ++k) {
    script_args::Fill({"this", "KEY_A", 0.5, 0.1, 1, 0, k, 0, 0.0, 0.0, 1}, args[k]);
    // The statements have started before the jobs run: the interpreter's start is not shared.
    walkers[k]->m_scriptA.run = ScriptRunState{};
    walkers[k]->m_scriptA.run.opcode = kScriptOpMoveToKeyCharaAvoid;
    walkers[k]->m_scriptA.run.step = 1.0f;
  }
  int32_t done[2] = {0, 0};
  bool halved = false;
  std::barrier frame(3);
  std::vector<std::thread> jobs;
  for (int32_t k = 0; k < 2; ++k) {
    jobs.emplace_back([&, k] {
      ScriptWalker* w = walkers[k];
      ScriptRunState* run = &w->m_scriptA.run;
      const uint8_t next[2] = {};
      for (int32_t f = 0; f < kFrames; ++f) {
        frame.arrive_and_wait();  // the frame's jobs start together
        if (!done[k]) {
          ScriptFuncContext context{};
          table[kScriptOpMoveToKeyCharaAvoid - kScriptOpBase](next, &done[k], &context, run, nullptr, args[k], w);
          if (!done[k]) run->timer += 1.0f;
        }
        frame.arrive_and_wait();  // and end before the characters move
      }
    });
  }
  for (int32_t f = 0; f < kFrames; ++f) {
    frame.arrive_and_wait();
    frame.arrive_and_wait();
    for (ScriptWalker* w : walkers) {
      if (AvoidScratchOf(&w->m_scriptA.run)->slowed == 1) halved = true;
      w->Locomote();
    }
  }
  for (std::thread& t : jobs) t.join();
  EXPECT_TRUE(halved) << "neither walker gave way";
  for (ScriptWalker* w : walkers) EXPECT_TRUE(std::isfinite(w->m_pos.x) && std::isfinite(w->m_pos.y));

  DeleteMapRootNode(map.mainModel);
  scene.Close();
  ResetScriptArea();
}

}  // namespace
}  // namespace avoid_commands_threads_test
