// The scene menus played as UI scenes, with a name table and scene files in a folder of their
// own: unplayable types and names, the fade fixture to its end, a second menu, a missing file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/progress_commands.h"
#include "game/scene_start.h"
#include "libmisc/filesystem.h"
#include "menu9/menu9_area.h"
#include "menu9/rsf_menu.h"
#include "support/capture.h"
#include "support/recording_menu9_canvas.h"
#include "support/temp_dir.h"
#include "writers/rsb_writer.h"

namespace {

// One image fading from alpha 0 to 1 over 30 frames of a 60-frame timeline that ends its instance.
std::vector<uint8_t> FadeScene() {
  RsbWriter w;
  RsbWriter::Element e;
  e.kind = 1;
  e.Float(15, 0.0f).Int(46, 0).Int(47, 0);
  w.elements.push_back(e);
  w.timelines[0].keep = 0;
  w.timelines[0].length = 60;
  RsbWriter::Track t;
  t.flags = 15;
  RsbWriter::Key k0, k1;
  k0.frame = 0, k0.value = 0.0f;
  k1.frame = 30, k1.value = 1.0f;
  t.keys = {k0, k1};
  w.timelines[0].tracks.push_back(t);
  return w.Build();
}

class RsfMenuTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallRsfMenuHooks();
    dir_.Write("menu/fade.rsb", FadeScene());
    const RsfNameEntry rows[] = {{"FLA/MENU/MGALLERY", "menu/fade.rsb"}, {"FLA/MENU/MAIN", "menu/missing.rsb"}};
    RsfRuntime* runtime = RsfRuntimeCreate(rows, 2);
    std::snprintf(runtime->dataFolder, sizeof runtime->dataFolder, "%s", dir_.path().c_str());
    RsfSetRuntime(runtime);
  }
  void TearDown() override {
    CloseSceneMenu(scene_.get());
    RsfSetRuntime(nullptr);
  }
  int32_t Open(int32_t type) {
    scene_->menuType = type;
    return RsfOpenMenu(scene_.get(), nullptr);
  }
  RsfMenu* Menu() const { return static_cast<RsfMenu*>(scene_->menuHandle); }

  TempDir dir_{"rsfmenu"};
  std::unique_ptr<GameScene> scene_ = std::make_unique<GameScene>();
};

TEST_F(RsfMenuTest, UnplayableTypesAndNamesAreInvalidMenus) {
  for (const int32_t type : {9, 13, 2, 3}) {  // 3 is playable but has no row
    int32_t result = 0;
    const std::string log = CaptureStdout([&] { result = Open(type); });
    EXPECT_EQ(result, 1) << type;
    EXPECT_NE(log.find("!!! invalid menu"), std::string::npos) << type;
    EXPECT_EQ(scene_->menuHandle, nullptr) << type;
    EXPECT_EQ(scene_->screenMode, 0) << type;
  }
}

TEST_F(RsfMenuTest, TheFadeScenePlaysAndEndsItsMenu) {
  ASSERT_EQ(Open(14), 0);
  ASSERT_NE(Menu(), nullptr);
  ASSERT_NE(Menu()->player, nullptr);
  RsfCurrentRuntime()->context.step = 1.0f;
  for (int f = 0; f < 15; ++f) ASSERT_EQ(RsfMenuUpdate(Menu()), 0);
  EXPECT_FLOAT_EQ(Menu()->player->top->nodes[0].channels[15].f, 0.5f);
  EXPECT_EQ(Menu()->running, 1);
  for (int f = 15; f < 59; ++f) ASSERT_EQ(RsfMenuUpdate(Menu()), 0);
  EXPECT_EQ(RsfMenuUpdate(Menu()), 1);  // frame 60: the timeline ends without its keep flag
  EXPECT_EQ(RsfMenuUpdate(Menu()), 1);
  CloseSceneMenu(scene_.get());
  EXPECT_EQ(scene_->menuHandle, nullptr);
  EXPECT_EQ(RsfCurrentRuntime()->resources, nullptr);  // the scene went with its menu
}

TEST_F(RsfMenuTest, ASecondMenuClosesTheFirst) {
  ASSERT_EQ(Open(14), 0);
  RsfMenu* first = Menu();
  RsfResource* scene = first->record->resource;
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->references, 1);
  ASSERT_EQ(Open(14), 0);
  EXPECT_NE(Menu(), nullptr);
  // The first menu's scene was released before the second acquired its own.
  int32_t resources = 0;
  for (RsfResource* r = RsfCurrentRuntime()->resources; r; r = r->next) ++resources;
  EXPECT_EQ(resources, 1);
  EXPECT_EQ(Menu()->record->resource->references, 1);
}

// The 2D pass draws the scene menus but the equipment, skill and ability ones (types 6-8): here
// the manager's fade, one full-screen quad.
TEST_F(RsfMenuTest, TheTwoDPassDrawsAllButTypesSixToEight) {
  const RsfNameEntry rows[] = {{"FLA/MENU/MGALLERY", "menu/fade.rsb"}, {"FLA/MENU/MEQUIP", "menu/fade.rsb"},
                               {"FLA/MENU/MSYS", "menu/fade.rsb"}};
  RsfRuntime* runtime = RsfRuntimeCreate(rows, 3);
  std::snprintf(runtime->dataFolder, sizeof runtime->dataFolder, "%s", dir_.path().c_str());
  RsfSetRuntime(runtime);
  for (const auto& [type, drawn] : {std::pair{14, true}, std::pair{6, false}, std::pair{12, true}}) {
    ASSERT_EQ(Open(type), 0) << type;
    ASSERT_NE(Menu()->player, nullptr) << type;
    RsfDrawRecord& fade = GetRsfMenuArea().manager.draw;
    fade.steps = 4;
    fade.fadeIn = 1;
    fade.maxAlpha = 1.0f;
    RecordingMenu9Canvas canvas;
    canvas.defaultTexture = 3;
    RsfDrawMenu(scene_.get());
    EXPECT_EQ(canvas.quads.size(), drawn ? 1u : 0u) << type;
    CloseSceneMenu(scene_.get());
  }
}

// The manager's fade over four steps: each call moves one step and draws black at the step's
// share of the maximum alpha, truncated to 1/255; at 0 nothing shows.
TEST(RsfFade, StepsInAndOutByItsCount) {
  RsfDrawRecord& fade = GetRsfMenuArea().manager.draw;
  fade = RsfDrawRecord{};
  RecordingMenu9Canvas canvas;
  canvas.defaultTexture = 3;
  RsfDrawFade();  // no step count: nothing
  EXPECT_TRUE(canvas.quads.empty());
  fade.steps = 4;
  fade.maxAlpha = 0.5f;
  fade.fadeIn = 1;
  for (int i = 0; i < 5; ++i) RsfDrawFade();
  fade.fadeIn = 0;
  for (int i = 0; i < 5; ++i) RsfDrawFade();
  std::vector<int32_t> alphas;
  for (const auto& q : canvas.quads) alphas.push_back(static_cast<int32_t>(q.multiply[3] * 255.0f + 0.5f));
  EXPECT_EQ(alphas, (std::vector<int32_t>{31, 63, 95, 127, 127, 95, 63, 31}));
  ASSERT_FALSE(canvas.quads.empty());
  float right = 0, bottom = 0;  // over the whole base screen
  for (const auto& v : canvas.quads[0].vertices) right = std::max(right, v.x), bottom = std::max(bottom, v.y);
  EXPECT_FLOAT_EQ(right, 1920);
  EXPECT_FLOAT_EQ(bottom, 1080);
  fade = RsfDrawRecord{};
}

TEST_F(RsfMenuTest, AMissingSceneFileEndsItsMenuAtOnce) {
  int32_t result = -1;
  std::string log = CaptureStdout([&] { result = Open(4); });
  EXPECT_EQ(result, 0);
  EXPECT_NE(log.find("notfound rsb-file"), std::string::npos);
  ASSERT_NE(Menu(), nullptr);
  EXPECT_EQ(Menu()->player, nullptr);
  CaptureStdout([&] { EXPECT_EQ(RsfMenuUpdate(Menu()), 1); });
}

// Loads through the asynchronous read thread: a sub-scene file and three textures of one group
// that lets two read at once; all arrive, the scene is parsed, and they go once nobody holds them.
TEST(RsfAsync, SceneAndTexturesLoadOnTheReadThread) {
  TempDir dir("rsfasync");
  dir.Write("scene/sub.rsb", FadeScene());
  dir.Write("tex/a.itp", std::string(300, 'x'));
  const RsfNameEntry rows[] = {{"sub", "scene/sub.rsb"}, {"a", "tex/a.itp"}, {"b", "tex/a.itp"}, {"c", "tex/a.itp"}};
  RsfRuntime* runtime = RsfRuntimeCreate(rows, 4);
  std::snprintf(runtime->dataFolder, sizeof runtime->dataFolder, "%s", dir.path().c_str());
  static int loads = 0;
  loads = 0;
  runtime->loadTexture = [](const char*) { return ++loads, 9; };
  CaptureStdout([] { FileSystemStart(); });
  RsfAcquireOptions options;
  options.async = 1;
  options.group = 4;
  options.groupLimit = 2;
  RsfResourceRecord records[4] = {};
  for (uint16_t i = 0; i < 4; ++i) {
    records[i].kind = i == 0 ? kRsfSubScene : kRsfTexture;
    records[i].id = i;
    records[i].resource = RsfAcquire(runtime, nullptr, &records[i], &options);
    ASSERT_NE(records[i].resource, nullptr);
    EXPECT_EQ(records[i].resource->state, 1);
    RsfRecordUse(&records[i]);
  }
  bool ready = false;
  for (int polls = 0; polls < 5000 && !ready; ++polls) {
    RsfService(runtime);
    ready = true;
    for (const RsfResourceRecord& r : records) ready = ready && r.resource->state == 2;
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(ready);
  ASSERT_NE(records[0].resource->scene, nullptr);
  EXPECT_EQ(records[0].resource->scene->scene.elementCount, 1u);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(records[i].resource->texture, 9);
  EXPECT_EQ(loads, 3);
  for (RsfResourceRecord& r : records) RsfRecordUnuse(&r);
  RsfService(runtime);
  EXPECT_EQ(runtime->resources, nullptr);
  RsfRuntimeDestroy(runtime);
  FileSystemEnd();
}

// Gallery rows as the notes table reads them: group, sub-group, unlock byte (-1 open), id.
GalleryEntry Row(int32_t group, int32_t sub, int32_t flag, int32_t id) {
  GalleryEntry e{};
  e.values01[0] = group, e.values01[1] = sub, e.value4 = flag, e.value5 = id;
  return e;
}

TEST(RsfGallery, NextUnlockedEntryOfTheKeysGroup) {
  const GalleryEntry rows[] = {Row(1, 0, -1, 10), Row(1, 0, 3, 11), Row(1, 0, -1, 12), Row(2, 0, -1, 20),
                               Row(2, 1, -1, 21), Row(3, 0, 300, 30), Row(3, 0, -5, 31)};
  uint8_t unlocked[4] = {};
  struct Case {
    int32_t key;
    bool none;
    int32_t next;
  };
  // 11 is locked and skipped; a new sub-group is a new group; a flag outside the bytes or
  // below -1 never opens an entry.
  const Case cases[] = {{10, false, 12}, {11, false, 12}, {12, true, 0}, {20, true, 0},
                        {21, true, 0},   {30, true, 0},   {99, true, 0}};
  for (const Case& c : cases) {
    int32_t out = -7;
    EXPECT_EQ(GalleryFindEntry(rows, 7, unlocked, 4, c.key, &out), c.none) << c.key;
    EXPECT_EQ(out, c.none ? -7 : c.next) << c.key;
  }
  unlocked[3] = 1;
  int32_t out = 0;
  EXPECT_FALSE(GalleryFindEntry(rows, 7, unlocked, 4, 10, &out));
  EXPECT_EQ(out, 11);
}

TEST(RsfGallery, TheReplaysNextEntryComesFromTheGameContextsTable) {
  InstallRsfMenuHooks();
  auto context = std::make_unique<GameContext>();
  GalleryEntry rows[] = {Row(1, 0, -1, 10), Row(1, 0, 2, 11), Row(1, 0, -1, 12)};
  context->notes->galleries = rows;
  context->notes->galleryCount = 3;
  GameContext* saved = GetMenu9Area().game;
  GetMenu9Area().game = context.get();
  auto next = GetProgressCommandHooks().galleryNextEntry;
  ASSERT_NE(next, nullptr);
  int32_t id = 0;
  EXPECT_TRUE(next(10, &id));
  EXPECT_EQ(id, 12);
  context->galleryUnlocked[2] = 1;
  EXPECT_TRUE(next(10, &id));
  EXPECT_EQ(id, 11);
  EXPECT_FALSE(next(12, &id));
  // No game context (or no notes): no next entry.
  GetMenu9Area().game = nullptr;
  EXPECT_FALSE(next(10, &id));
  context->notes->galleries = nullptr;
  context->notes->galleryCount = 0;
  GetMenu9Area().game = saved;
}

}  // namespace
