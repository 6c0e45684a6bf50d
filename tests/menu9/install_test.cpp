// The Menu9 system in the game's hooks: the layer steps of the scene update, the frame's layer
// passes, the script commands' screen look-up and close, the scene menu's release and the
// teardown's close, each passing what it does not handle on to the hook installed before.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "field/field_area.h"
#include "field/field_map.h"
#include "game/menu_commands.h"
#include "game/scene_hooks.h"
#include "game/scene_tick_hooks.h"
#include "menu9/menu9_bases.h"
#include "menu9/menu9_install.h"
#include "support/menu9_harness.h"
#include "support/text_cat.h"

namespace {

std::vector<std::string>& Forwarded() {
  static std::vector<std::string> calls;  // test-only: what reached the hooks installed before
  return calls;
}

// The game's hook records as the test found them, put back when it ends; the previous hooks
// note what reaches them.
class InstalledMenu9 {
 public:
  InstalledMenu9()
      : tick_(GetSceneTickHooks()), scene_(GetSceneHooks()), frame_(GetFieldArea().frameHooks),
        commands_(GetMenuCommandHooks()) {
    Forwarded().clear();
    GetFieldArea().frameHooks.pass = [](GameScene*, FramePass pass, int32_t arg) {
      Forwarded().push_back(Cat("pass ", FramePassName(pass), " ", arg));
    };
    // Entries of types the menu system does not own, which it must leave as they are.
    GetSceneTickHooks().menuSteps[3] = [](GameScene*, int32_t type, int32_t, float) {
      Forwarded().push_back(Cat("step ", type));
      return true;
    };
    GetSceneHooks().releaseMenus[1] = [](GameScene*, int32_t type, void*) {
      Forwarded().push_back(Cat("release ", type));
    };
    InstallMenu9Hooks();
  }
  ~InstalledMenu9() {
    GetSceneTickHooks() = tick_;
    GetSceneHooks() = scene_;
    GetFieldArea().frameHooks = frame_;
    GetMenuCommandHooks() = commands_;
  }

 private:
  SceneTickHooks tick_;
  SceneHooks scene_;
  FrameDrawHooks frame_;
  MenuCommandHooks commands_;
};

Menu9ProbeNode* ShownIn(CMenu9BaseNode* parent, const char* name) {
  auto* node = new Menu9ProbeNode(name);
  Menu9AppendChild(parent, node);
  node->slideDuration = 0.0f;
  node->OpenTree(true, false, true, 0);
  return node;
}

// A shop entry root with the fields the script commands read.
struct FieldsRoot : CMenu9NullBase {
  FieldsRoot() { classId = kMenu9ClassShopEnter; }
  MenuScreenFields fields{};
};

}  // namespace

TEST(Menu9Install, LayerStepsAndPasses) {
  Menu9Harness h;
  InstalledMenu9 installed;
  Menu9System* s = h.system();
  Menu9ProbeNode* probes[3];
  for (int32_t layer = 0; layer < 3; ++layer) probes[layer] = ShownIn(s->layers[layer], Cat("layer", layer).c_str());
  // Every tick: layers 0 and 1.
  SceneTickCall(kTickMenu9UpdateLayers, h.scene(), 1.0f);
  EXPECT_EQ(probes[0]->updates, 2);
  EXPECT_EQ(probes[1]->updates, 2);
  EXPECT_EQ(probes[2]->updates, 1);
  // The full-screen menus step layer 2 and never report finished themselves; other menu types
  // keep the steps their own areas installed.
  for (int32_t type : {15, 16, 17}) EXPECT_FALSE(GetSceneTickHooks().menuSteps[type](h.scene(), type, 0, 1.0f));
  EXPECT_EQ(probes[2]->updates, 4);
  EXPECT_TRUE(GetSceneTickHooks().menuSteps[3](h.scene(), 3, 0, 1.0f));
  // The passes: layers 1 and 2 at full strength, layer 0 with the HUD's fade.
  auto field = std::make_unique<FieldScene>();
  field->frame.hudAlpha = 0.25f;
  h.scene()->field = field.get();
  h.canvas().recordStates = false;
  FrameDrawHooks& frame = GetFieldArea().frameHooks;
  for (FramePass pass : {FramePass::kMenuLayer0, FramePass::kMenuLayer1, FramePass::kMenuLayer2, FramePass::kHud})
    frame.pass(h.scene(), pass, 7);
  h.scene()->field = nullptr;
  EXPECT_EQ(h.canvas().Log(), "draw layer0 f=0.25\ndraw layer1 f=1\ndraw layer2 f=1\n");
  EXPECT_EQ(Forwarded(), (std::vector<std::string>{"step 3", "pass Hud 7"}));
}

namespace {

// The hook records outlive a run: a later run installs again, as does an area that chains its
// own pass in front of the head (the front end's way). The chain stays open, one visit each.
void (*&FrontNext())(GameScene*, FramePass, int32_t) {
  static void (*next)(GameScene*, FramePass, int32_t) = nullptr;  // test-only: the front's link
  return next;
}
void FrontPass(GameScene* scene, FramePass pass, int32_t arg) {
  static int32_t depth = 0;  // test-only: a loop in the chain shows as a deep call
  if (depth > 4) {
    Forwarded().push_back("loop");
    return;
  }
  ++depth;
  Forwarded().push_back("front");
  FrontNext()(scene, pass, arg);
  --depth;
}

}  // namespace

TEST(Menu9Install, InstallingInALaterRunKeepsTheChainOpen) {
  Menu9Harness h;
  InstalledMenu9 installed;
  for (int32_t run = 0; run < 2; ++run) {
    FrameDrawHooks& frame = GetFieldArea().frameHooks;
    if (run > 0) InstallMenu9Hooks();
    if (frame.pass != FrontPass) {
      FrontNext() = frame.pass;
      frame.pass = FrontPass;
    }
  }
  Forwarded().clear();
  GetFieldArea().frameHooks.pass(h.scene(), FramePass::kHud, 3);
  EXPECT_EQ(Forwarded(), (std::vector<std::string>{"front", "pass Hud 3"}));
}

TEST(Menu9Install, SceneMenusAndTeardown) {
  Menu9Harness h;
  InstalledMenu9 installed;
  Menu9System* s = h.system();
  const Menu9ScreenHandle camp = Menu9OpenScreen(s, 2, 0, false);
  const Menu9ScreenHandle tips = Menu9OpenScreen(s, 0, 0, false);
  // A full-screen menu the scene lets go of while its screen is up takes the screen with it.
  GetSceneHooks().releaseMenus[16](h.scene(), 16, Menu9HandleToSlot(camp));
  EXPECT_EQ(Menu9ScreenByHandle(s, camp)->node, nullptr);
  GetSceneHooks().releaseMenus[15](h.scene(), 15, Menu9HandleToSlot(camp));  // gone already: nothing
  GetSceneHooks().releaseMenus[1](h.scene(), 1, nullptr);
  EXPECT_EQ(Forwarded(), (std::vector<std::string>{"release 1"}));
  EXPECT_NE(Menu9ScreenByHandle(s, tips)->node, nullptr);
  SceneServiceCall(kSvcCloseUiLayers, h.scene());
  EXPECT_EQ(Menu9ScreenByHandle(s, tips)->node, nullptr);
  for (CMenu9BaseNode* layer : s->layers) EXPECT_EQ(layer->firstChild, nullptr);
}

// The commands see a layer-1 root through the fields its class registered, with its class id and
// state; their close starts the screen's closing animation.
TEST(Menu9Install, CommandsFindAndCloseLayerOneScreens) {
  Menu9Harness h;
  InstalledMenu9 installed;
  Menu9ScreenClass shopEnter;
  shopEnter.create = []() -> CMenu9BaseNode* { return new FieldsRoot; };
  shopEnter.fields = [](CMenu9BaseNode* root) { return &static_cast<FieldsRoot*>(root)->fields; };
  Menu9RegisterScreen(3, shopEnter);
  MenuCommandHooks& commands = GetMenuCommandHooks();
  EXPECT_EQ(commands.findScreen(h.scene(), kShopEnterClassId), nullptr);
  const Menu9ScreenHandle handle = Menu9OpenScreen(h.system(), 1, 3, false);
  CMenu9BaseNode* root = Menu9ScreenByHandle(h.system(), handle)->node;
  root->OpenTree(true, true, true, 0);
  MenuScreenFields* fields = commands.findScreen(h.scene(), kShopEnterClassId);
  ASSERT_EQ(fields, &static_cast<FieldsRoot*>(root)->fields);
  EXPECT_EQ(fields->classId, kShopEnterClassId);
  EXPECT_EQ(fields->state, kMenu9Opening);
  commands.closeScreen(h.scene(), fields);
  EXPECT_EQ(root->state, kMenu9Closing);
  EXPECT_EQ(root->closeMode, 1);
  EXPECT_EQ(commands.findScreen(h.scene(), kShopEnterClassId)->state, kMenu9Closing);
  // A root without registered fields is not something the commands can read.
  EXPECT_EQ(commands.findScreen(h.scene(), kShopClassId), nullptr);
}
