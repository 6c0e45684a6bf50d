#include "game/scene_services.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/context_services.h"
#include "game/key_animes.h"
#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_object.h"
#include "game/object_refs.h"
#include "game/scene_state.h"
#include "game/select_menu.h"
#include "game/talk_window.h"
#include "platform/action_bindings.h"
#include "platform/input.h"
#include "support/capture.h"
#include "support/sound_trace.h"

namespace {

// A moving character with the answers a test sets (only x, y, z of its position are read).
struct FakeChr : SceneObject {
  float hp = 100.0f, bonus = 0.0f, maxHp = 100.0f;
  int32_t kind = 1;
  float pos[3] = {};

  int32_t Kind() const override { return kind; }
  float ChrSpeed() const override { return 1.0f; }
  const float* Position() const override { return pos; }
  bool HpValues(float* h, float* b, float* m) const override {
    *h = hp;
    *b = bonus;
    *m = maxHp;
    return true;
  }
};
SceneObject* AsChr(FakeChr* c) { return c; }

class ServicesTest : public testing::Test {
 protected:
  ServicesTest() {
    ResetGameArea();
    Current() = this;
    ObjectChannelInit(context->objects.get());
    scene->context = context.get();
    context->scene = scene.get();
    SceneServicesInit(scene.get());
    BalanceRowHook() = [](const char* name, float* values, int32_t capacity) {
      auto it = Current()->rows.find(name);
      if (it == Current()->rows.end()) return -1;
      const int32_t n = static_cast<int32_t>(it->second.size());
      for (int32_t i = 0; i < n && i < capacity; ++i) values[i] = it->second[i];
      return n;
    };
    SceneServiceHooks& h = GetSceneServiceHooks();
    h.trace = [](const char* name) { Current()->log.push_back(name); };
    h.groundKindAt = [](GameScene*, const float*) { return Current()->ground; };
    for (int32_t& m : scene->save.partyOrder.member) m = -1;
  }
  ~ServicesTest() override {
    ObjectChannelDestroy(context->objects.get());
    ResetGameArea();
    Current() = nullptr;
  }
  static ServicesTest*& Current() {
    static ServicesTest* current = nullptr;  // test-only: the running fixture
    return current;
  }

  std::unique_ptr<GameContext> context = std::make_unique<GameContext>();
  std::unique_ptr<GameScene> scene = std::make_unique<GameScene>();
  std::map<std::string, std::vector<float>> rows;
  std::vector<std::string> log;
  SoundTraceEngine sound_;
  // The plays that reached the sound engine: "SE id", "VOICE number", each with " at x y z" when
  // it is placed.
  static std::vector<std::string> Heard() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < SoundCallCount(); ++i) {
      SoundCall call;
      if (!SoundCallAt(i, &call)) continue;
      const bool placed = (call.kind == kSoundCallPlaySE && call.args[1] != 0) ||
                          (call.kind == kSoundCallPlayRanged && call.args[3] != 0);
      char at[64] = "";
      if (placed) std::snprintf(at, sizeof at, " at %g %g %g", call.request.x, call.request.y, call.request.z);
      if (call.kind == kSoundCallPlaySE3D || call.kind == kSoundCallPlaySE)
        out.push_back("SE " + std::to_string(call.args[0]) + at);
      if (call.kind == kSoundCallPlayVoice || call.kind == kSoundCallPlayRanged)
        out.push_back("VOICE " + std::to_string(call.args[0]) + at);
    }
    return out;
  }
  FakeChr chr;
  int32_t ground = -1;
};

TEST(FormatPlayTime, Texts) {
  struct Case {
    int32_t ms;
    bool padded, slash, plain;
    const char* text;
  };
  const Case cases[] = {
      {61234, false, false, false, "001:01:234"}, {61234, false, false, true, "1:01:234"},
      {61234, true, false, false, "  1:01:234"},  {61234, false, true, false, "/001:01:234"},
      {-1, false, false, false, "---:--:---"},    {-1, false, true, false, "/---:--:---"},
      {59999999, false, false, false, "999:99:999"}, {99999999, false, false, true, "999:99:999"},
      {59999998, false, false, false, "999:59:998"}, {0, false, false, false, "000:00:000"},
  };
  for (const Case& c : cases) {
    char out[64];
    FormatPlayTime(0, out, c.ms, c.padded, c.slash, c.plain);
    EXPECT_STREQ(out, c.text) << c.ms;
  }
}

TEST_F(ServicesTest, FootstepsFollowTheGroundRows) {
  rows["FOOTATARI_TYPE_00"] = {3, -1, 100};
  rows["FOOTATARI_TYPE_01"] = {14, 55, 200};
  ground = 5;  // no row names it
  PlayFootstep(scene.get(), AsChr(&chr), false);
  PlayFootstep(scene.get(), AsChr(&chr), true);
  EXPECT_TRUE(Heard().empty());
  ground = 3;
  chr.pos[0] = 2.0f, chr.pos[1] = -3.0f, chr.pos[2] = 0.5f;
  PlayFootstep(scene.get(), AsChr(&chr), false);
  ASSERT_EQ(Heard().size(), 1u);
  EXPECT_EQ(Heard()[0], "SE 100 at 2 -3 0.5") << "the previous variant (0) is added, at the character";
  EXPECT_GE(scene->services.footVariant, 0);
  EXPECT_LE(scene->services.footVariant, 3);
  EXPECT_NE(scene->services.footVariant, 0) << "a new variant never repeats the previous";
  // The mute byte keeps the variant moving but plays nothing; flag 725 plays nothing either.
  scene->services.footMute = 1;
  PlayFootstep(scene.get(), AsChr(&chr), false);
  scene->services.footMute = 0;
  context->gameFlags[725] = 1;
  PlayFootstep(scene.get(), AsChr(&chr), false);
  EXPECT_EQ(Heard().size(), 1u);
}

TEST_F(ServicesTest, BattleVoices) {
  EXPECT_FALSE(PlayBattleVoice(AsChr(&chr), -1, -1, -1, 0, 0));
  EXPECT_TRUE(Heard().empty());
  std::string out = CaptureStdout([&] { EXPECT_TRUE(PlayBattleVoice(AsChr(&chr), 20000, -1, -1, 0, 0)); });
  EXPECT_NE(out.find("CheckPlayVoice no over"), std::string::npos);
  chr.pos[0] = 1.0f, chr.pos[1] = 4.0f, chr.pos[2] = -2.0f;
  EXPECT_TRUE(PlayBattleVoice(AsChr(&chr), -1, 7, -1, 80, 0));
  EXPECT_EQ(Heard().back(), "VOICE 7 at 1 4 -2") << "the line plays at the character";
}

TEST_F(ServicesTest, MoodFactorsRiseAndFallWithTheirRows) {
  rows["BGM_AV_FACTOR_HP"] = {0.5f, 0.25f};
  rows["BGM_AV_FACTOR_ATTACK"] = {0.1f, 0.5f};
  // No member: the HP target is 0, so the factor falls at the fall rate.
  scene->services.moods[3] = 1.0f;
  scene->services.hitCounter = 10;
  UpdateMoodFactors(scene.get(), 1.0f);
  EXPECT_FLOAT_EQ(scene->services.moods[3], 0.75f);
  EXPECT_FLOAT_EQ(scene->services.moods[5], 1.0f) << "rises toward 10 at 0.1";
  EXPECT_EQ(scene->services.hitCounter, 0);
  // A member at half health: the target is 0.5, reached at the rise rate from 0.
  scene->services.moods[3] = 0.0f;
  chr.hp = 50.0f;
  scene->save.partyOrder.member[0] = 0;
  context->objects->partySlots[0].character = AsChr(&chr);
  UpdateMoodFactors(scene.get(), 1.0f);
  EXPECT_FLOAT_EQ(scene->services.moods[3], 0.25f);
  // A row that is missing leaves its factor where it is.
  scene->services.moods[6] = 3.0f;
  UpdateMoodFactors(scene.get(), 1.0f);
  EXPECT_FLOAT_EQ(scene->services.moods[6], 3.0f);
}

TEST_F(ServicesTest, NoPendingLabelNoSkipPrompt) {
  static int32_t asked;
  asked = 0;
  SceneServiceHooks& h = GetSceneServiceHooks();
  h.askSkip = [](GameScene*, bool) {
    ++asked;
    return true;
  };
  // The skip action (101) is newly pressed on the keyboard.
  ResetInputDevices();
  const int32_t key = ActionBindingsKey1(101);
  ASSERT_GT(key, 0);
  ASSERT_LE(key, 255);
  GetKeyboardInput()->held[key] = 1;
  EventSkipPrompt(scene.get());
  EXPECT_EQ(asked, 0);
  std::strcpy(context->objects->pendingEventLabel, "ev:after");
  context->fade.kind = 1;
  context->fade.frames = 10;
  context->fade.level = 5.0f;
  EventSkipPrompt(scene.get());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(scene->sceneState & 0xC0u, 0x80u);
  EXPECT_EQ(context->fade.kind, 2);
  EXPECT_FLOAT_EQ(context->fade.level, 15.5f);
  ResetInputDevices();
  // The run waits for the covered fade, then posts the label and ends.
  EventSkipRun(scene.get());
  EXPECT_EQ(context->objects->ring.count, 0);
  context->fade.level = 31.0f;
  EventSkipRun(scene.get());
  EXPECT_EQ(context->objects->ring.count, 1);
  EXPECT_STREQ(context->objects->ring.texts[context->objects->ring.read], "ev:after");
  EXPECT_EQ(scene->sceneState & 0x80u, 0u);
  EXPECT_EQ(context->gameFlags[31], 1);
}

// A confirmed skip closes every open talk window (they fade out with their text) and the select
// menu without writing its flag; the run closes a window that opened again before it tears the
// event down.
TEST_F(ServicesTest, EventSkipClosesTalkWindowsAndSelectMenu) {
  GetSceneServiceHooks().askSkip = [](GameScene*, bool) { return true; };
  SelectMenu* menu = context->selectMenu.get();
  SelectMenuInit(menu);
  SelectMenuClear(menu);
  SelectMenuAddItem(menu, "Yes", 10, 0, 0);
  SelectMenuAddItem(menu, "No", 20, 0, 0);
  context->gameFlags[400] = 20;
  SelectMenuOpen(menu, 400, -1, -1, -1, -1, 1, -1);
  ASSERT_EQ(menu->state, 1);
  for (int32_t i : {2, 5}) {
    TalkWindow& w = scene->talkWindows[i];
    w.active = 1;
    w.openTimer = 9.0f;
    std::strcpy(w.text, "line");
  }
  std::strcpy(context->objects->pendingEventLabel, "ev:after");
  ResetInputDevices();
  GetKeyboardInput()->held[ActionBindingsKey1(101)] = 1;
  EventSkipPrompt(scene.get());
  ResetInputDevices();
  for (int32_t i : {2, 5}) {
    const TalkWindow& w = scene->talkWindows[i];
    EXPECT_EQ(w.active, 0) << i;
    EXPECT_STREQ(w.text, "line") << "kept so the window fades out";
    EXPECT_FLOAT_EQ(w.openTimer, 9.0f);
  }
  EXPECT_EQ(menu->state, 0);
  EXPECT_EQ(menu->rowCount, 0);
  EXPECT_EQ(context->gameFlags[400], 20) << "the skip stores no answer";

  // A window open again when the fade has covered the screen: closed first, torn down next frame.
  scene->talkWindows[7].active = 1;
  context->fade.level = static_cast<float>(context->fade.frames);
  EventSkipRun(scene.get());
  EXPECT_EQ(scene->talkWindows[7].active, 0);
  EXPECT_EQ(context->objects->ring.count, 0);
  EXPECT_NE(scene->sceneState & 0x80u, 0u);
  // The skipped event's key animations go with it.
  const bool madePool = GamePool(kPoolScrKeyAni).items == nullptr;
  if (madePool) CreateGamePool(kPoolScrKeyAni);
  CreateKeyAnime(4);
  EventSkipRun(scene.get());
  EXPECT_EQ(context->objects->ring.count, 1);
  EXPECT_EQ(scene->sceneState & 0x80u, 0u);
  EXPECT_EQ(KeyAnimeCount(), 0);
  if (madePool) TCMemMgr::Release(&GamePool(kPoolScrKeyAni));
}

}  // namespace
