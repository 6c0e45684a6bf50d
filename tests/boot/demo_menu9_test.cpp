// The menu system in a headless new game on the demo data: the context builds the root and the
// five layer roots, the scene update runs the layers (the menu clock advances a step a frame)
// and the field frame calls the three layer passes every frame; the one screen is the idle tips
// panel the area change opened in layer 0.
#include <cstdint>
#include <cstdio>
#include <string>

#include "boot_fixture.h"
#include "field/field_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/title_screen.h"
#include "menu9/menu9_system.h"

namespace demo_menu9_test {
namespace {

constexpr int32_t kFrames = 60;

struct Seen {
  bool rootsBuilt = false;
  int32_t fieldFrames = 0;
  int32_t passes[3] = {};     // layer passes 0, 1 and 2 seen in field frames
  int32_t clockSteps = 0;     // field frames in which the menu clock moved on
  int32_t screens = 0;        // screens hung under the layers at the last frame
  bool tipsInLayer0 = false;  // the last frame's layer 0 held the tips root
  double clock = -1.0;
  void (*installed)(GameScene*, FramePass, int32_t) = nullptr;
};
Seen& S() {
  static Seen seen;  // test-only: what the frame hooks saw
  return seen;
}

void CountingPass(GameScene* scene, FramePass pass, int32_t arg) {
  if (pass == FramePass::kMenuLayer0) ++S().passes[0];
  if (pass == FramePass::kMenuLayer1) ++S().passes[1];
  if (pass == FramePass::kMenuLayer2) ++S().passes[2];
  S().installed(scene, pass, arg);
}

bool RootsBuilt(const Menu9System* system) {
  if (!system || !system->root || std::string(system->root->name) != "RootNull") return false;
  const CMenu9BaseNode* child = system->root->firstChild;
  for (int32_t j = 0; j < kMenu9Layers; ++j, child = child->next) {
    char name[32];
    std::snprintf(name, sizeof name, "GroupRootNull_%d", j);
    if (!system->layers[j] || system->layers[j] != child || std::string(child->name) != name) return false;
    if (system->layers[j]->IsIdle()) return false;
  }
  return child == nullptr;
}

void OnFrame(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (!game) return;
  auto* system = static_cast<Menu9System*>(game->menu);
  Seen& s = S();
  s.rootsBuilt = RootsBuilt(system);
  // The counter goes in front of the passes once the game has wired them.
  FrameDrawHooks& hooks = GetFieldArea().frameHooks;
  if (hooks.pass && hooks.pass != CountingPass) {
    s.installed = hooks.pass;
    hooks.pass = CountingPass;
  }
  if (!game->scene || game->titleState != kTitleStateGame || !system) return;
  ++s.fieldFrames;
  if (s.clock >= 0.0 && Menu9Clock() > s.clock) ++s.clockSteps;
  s.clock = Menu9Clock();
  s.screens = 0;
  for (const CMenu9BaseNode* layer : system->layers)
    for (const CMenu9BaseNode* n = layer ? layer->firstChild : nullptr; n; n = n->next) ++s.screens;
  const CMenu9BaseNode* tips = system->layers[0] ? system->layers[0]->firstChild : nullptr;
  s.tipsInLayer0 = tips && tips->classId == kMenu9ClassTips && std::string(tips->name) == "TipsRootNull";
}

TEST_F(BootRun, DemoNewGameBuildsTheMenuLayersAndDrawsThemEveryFrame) {
  S() = Seen{};
  StateOnly();
  SetBootFrameHook(OnFrame);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames)}), 0);
  });
  SetBootFrameHook(nullptr);
  if (S().installed) GetFieldArea().frameHooks.pass = S().installed;
  const Seen& s = S();
  EXPECT_TRUE(s.rootsBuilt) << out;
  ASSERT_GT(s.fieldFrames, 20) << out;
  // Each field frame draws layers 1 and 2, and layer 0 under the HUD's fade; the first two field
  // frames (the game start script's, before the map has loaded) may come before the counter went
  // in.
  EXPECT_GE(s.passes[1], s.fieldFrames - 2);
  EXPECT_GE(s.passes[2], s.fieldFrames - 2);
  EXPECT_LE(s.passes[0], s.passes[1]);
  EXPECT_GE(s.clockSteps, s.fieldFrames - 2);
  EXPECT_EQ(s.screens, 1);
  EXPECT_TRUE(s.tipsInLayer0);
}

}  // namespace
}  // namespace demo_menu9_test
