// The battle's answer to the 2D pass: the result board, every drawn frame while the scene's
// tally bit is set.
#include "defence/defence_area.h"
#include "defence/intercept_hud.h"
#include "field/field_area.h"
#include "game/game_scene.h"

namespace {

constexpr uint32_t kSceneTallyBit = 0x10u;

void InterceptFramePass(GameScene* scene, FramePass pass, int32_t arg) {
  if (pass == FramePass::kInterceptHud) {
    InterceptBattle* battle = scene ? SceneInterceptBattle(scene) : nullptr;
    if (battle && (scene->sceneState & kSceneTallyBit)) DrawInterceptResultBoard(battle);
    return;
  }
  if (auto next = GetDefenceArea().nextFramePass) next(scene, pass, arg);
}

}  // namespace

void InstallInterceptFramePass() {
  DefenceArea& area = GetDefenceArea();
  FrameDrawHooks& frame = GetFieldArea().frameHooks;
  // The hook records outlive a run: chaining again would close a loop.
  if (area.framePassChained || frame.pass == InterceptFramePass) return;
  area.framePassChained = true;
  area.nextFramePass = frame.pass;
  frame.pass = InterceptFramePass;
}
