// The scripts a map names: its start call goes into the object event ring with the party leader,
// and the script files it keeps stay loaded, once each, until the scene lets them go.
#include "field/map_scripts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "field/field_area.h"
#include "field/field_map.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_services.h"
#include "libmisc/filesystem.h"
#include "script/script_area.h"
#include "script/script_install.h"
#include "script/script_machine.h"
#include "support/capture.h"
#include "support/fake_objects.h"
#include "support/script_assembler.h"
#include "support/temp_dir.h"

namespace {

class MapScriptsTest : public testing::Test {
 protected:
  void SetUp() override {
    game_ = world_.game;
    game_->scene = scene_.get();
    scene_->context = game_;
    for (int32_t& id : scene_->scriptIds) id = -1;
    FieldSceneInit(field_.get(), game_);
    if (!FileSystemStarted()) FileSystemStart();
    ResetScriptArea();
    ScriptMachineInstall(root_.path().c_str(), nullptr, -1, -1);
    for (const char* name : {"town", "inn"}) {
      script_asm::File file;
      file.Add("EV").code = script_asm::Code().Op(0x8000);
      file.Write(root_, name);
    }
  }
  void TearDown() override {
    ReleaseAreaScripts(scene_.get());
    ScriptMachineUninstall();
    ResetScriptArea();
    game_->scene = nullptr;
  }
  int32_t Kept() const {
    int32_t n = 0;
    for (int32_t id : scene_->scriptIds) n += id >= 0 ? 1 : 0;
    return n;
  }

  FakeObjectWorld world_;
  GameContext* game_ = nullptr;
  std::unique_ptr<GameScene> scene_ = std::make_unique<GameScene>();
  std::unique_ptr<FieldScene> field_ = std::make_unique<FieldScene>();
  TempDir root_{"map_scripts"};
};

}  // namespace

TEST_F(MapScriptsTest, TheStartCallIsQueuedWithThePartyLeader) {
  FakeObject* leader = world_.Add("PC_DEMO", 1);
  game_->objects->leader = leader;
  QueueMapScript(field_.get(), "town:EV");
  const ObjectEventRing& ring = game_->objects->ring;
  ASSERT_EQ(ring.count, 1);
  EXPECT_STREQ(ring.texts[ring.read], "town:EV");
  EXPECT_EQ(ring.objects[ring.read], leader);
}

TEST_F(MapScriptsTest, KeptFilesLoadOnceAndGoWithTheScene) {
  KeepMapScript(field_.get(), "town");
  KeepMapScript(field_.get(), "town");
  KeepMapScript(field_.get(), "inn");
  KeepMapScript(field_.get(), "");
  EXPECT_EQ(Kept(), 2);
  EXPECT_TRUE(IsScriptLoaded("town"));
  EXPECT_TRUE(IsScriptLoaded("inn"));
  // A file that is not there takes no slot.
  const std::string out = CaptureStdout([&] { KeepMapScript(field_.get(), "nowhere"); });
  EXPECT_EQ(Kept(), 2) << out;
  ReleaseAreaScripts(scene_.get());
  EXPECT_EQ(Kept(), 0);
  EXPECT_FALSE(IsScriptLoaded("town"));
  EXPECT_FALSE(IsScriptLoaded("inn"));
}

// The hooks the map loader calls are the field's own once installed.
TEST_F(MapScriptsTest, TheLoaderHooksKeepAndQueue) {
  const FieldHooks saved = GetFieldArea().hooks;
  InstallMapScriptHooks();
  const FieldHooks& hooks = GetFieldArea().hooks;
  ASSERT_NE(hooks.keepMapScript, nullptr);
  ASSERT_NE(hooks.objectKindByName, nullptr);
  ASSERT_NE(hooks.mapEventText, nullptr);
  hooks.mapEventText(field_.get(), "inn", "inn:EV");
  EXPECT_EQ(Kept(), 1);
  EXPECT_TRUE(IsScriptLoaded("inn"));
  EXPECT_EQ(game_->objects->ring.count, 1);
  GetFieldArea().hooks = saved;
}
