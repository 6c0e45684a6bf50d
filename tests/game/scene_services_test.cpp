#include "game/scene_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/intercept_battle.h"
#include "game/object_refs.h"
#include "support/capture.h"

namespace {

struct FakeChr {
  float hp = 100.0f, bonus = 0.0f, maxHp = 100.0f;
  int32_t kind = 1;
  float pos[3] = {};
};
SceneObject* AsChr(FakeChr* c) { return reinterpret_cast<SceneObject*>(c); }
FakeChr* Of(const SceneObject* c) { return reinterpret_cast<FakeChr*>(const_cast<SceneObject*>(c)); }

class ServicesTest : public testing::Test {
 protected:
  ServicesTest() {
    ResetGameArea();
    Current() = this;
    ObjectChannelInit(&context->objects);
    scene->context = context.get();
    context->scene = scene.get();
    SceneServicesInit(scene.get());
    GetGameArea().balanceRow = [](const char* name, float* values, int32_t capacity) {
      auto it = Current()->rows.find(name);
      if (it == Current()->rows.end()) return -1;
      const int32_t n = static_cast<int32_t>(it->second.size());
      for (int32_t i = 0; i < n && i < capacity; ++i) values[i] = it->second[i];
      return n;
    };
    SceneServiceHooks& h = GetSceneServiceHooks();
    h.trace = [](const char* name) { Current()->log.push_back(name); };
    h.chrSpeed = [](const SceneObject*) { return 1.0f; };
    h.chrKind = [](const SceneObject* c) { return Of(c)->kind; };
    h.chrPosition = [](const SceneObject* c, float* out) {
      std::memcpy(out, Of(c)->pos, sizeof Of(c)->pos);
      return true;
    };
    h.groundKindAt = [](GameScene*, const float*) { return Current()->ground; };
    h.playSe3D = [](int32_t id, const float*, float) { Current()->log.push_back("SE " + std::to_string(id)); };
    h.playChrSe = [](SceneObject*, int32_t voice, const float*, int32_t, int32_t) {
      Current()->log.push_back("VOICE " + std::to_string(voice));
    };
    h.partyPlace = [](GameScene*, int32_t p) { return Current()->places[p] ? AsChr(Current()->places[p]) : nullptr; };
    h.hpValues = [](const SceneObject* c, float* hp, float* bonus, float* maxHp) {
      *hp = Of(c)->hp;
      *bonus = Of(c)->bonus;
      *maxHp = Of(c)->maxHp;
      return true;
    };
  }
  ~ServicesTest() override {
    ObjectChannelDestroy(&context->objects);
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
  FakeChr chr;
  FakeChr* places[4] = {};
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
  EXPECT_TRUE(log.empty());
  ground = 3;
  PlayFootstep(scene.get(), AsChr(&chr), false);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "SE 100") << "the previous variant (0) is added";
  EXPECT_GE(scene->services.footVariant, 0);
  EXPECT_LE(scene->services.footVariant, 3);
  EXPECT_NE(scene->services.footVariant, 0) << "a new variant never repeats the previous";
  // The mute byte keeps the variant moving but plays nothing; flag 725 plays nothing either.
  scene->services.footMute = 1;
  PlayFootstep(scene.get(), AsChr(&chr), false);
  scene->services.footMute = 0;
  context->gameFlags[725] = 1;
  PlayFootstep(scene.get(), AsChr(&chr), false);
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(ServicesTest, BattleVoices) {
  EXPECT_FALSE(PlayBattleVoice(AsChr(&chr), -1, -1, -1, 0, 0));
  EXPECT_TRUE(log.empty());
  std::string out = CaptureStdout([&] { EXPECT_TRUE(PlayBattleVoice(AsChr(&chr), 20000, -1, -1, 0, 0)); });
  EXPECT_NE(out.find("CheckPlayVoice no over"), std::string::npos);
  EXPECT_TRUE(PlayBattleVoice(AsChr(&chr), -1, 7, -1, 0, 0));
  EXPECT_EQ(log.back(), "VOICE 7");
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
  places[0] = &chr;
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
  h.skipPressed = [] { return true; };
  h.askSkip = [](GameScene*, bool) {
    ++asked;
    return true;
  };
  EventSkipPrompt(scene.get());
  EXPECT_EQ(asked, 0);
  std::strcpy(context->objects.pendingEventLabel, "ev:after");
  context->fade.kind = 1;
  context->fade.frames = 10;
  context->fade.level = 5.0f;
  EventSkipPrompt(scene.get());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(scene->sceneState & 0xC0u, 0x80u);
  EXPECT_EQ(context->fade.kind, 2);
  EXPECT_FLOAT_EQ(context->fade.level, 15.5f);
  // The run waits for the covered fade, then posts the label and ends.
  EventSkipRun(scene.get());
  EXPECT_EQ(context->objects.ring.count, 0);
  context->fade.level = 31.0f;
  EventSkipRun(scene.get());
  EXPECT_EQ(context->objects.ring.count, 1);
  EXPECT_STREQ(context->objects.ring.texts[context->objects.ring.read], "ev:after");
  EXPECT_EQ(scene->sceneState & 0x80u, 0u);
  EXPECT_EQ(context->gameFlags[31], 1);
}

TEST_F(ServicesTest, WaveDefenceQueries) {
  auto battle = std::make_unique<InterceptBattle>();
  std::vector<WaveRecord> waves(3);
  waves[1].kind = 11;
  battle->waveScript.waves = waves.data();
  battle->waveScript.waveCount = 3;
  battle->waveNumber = 0;
  scene->interceptBattle = battle.get();
  struct Case {
    int32_t state, wave;
    bool ending, state9, preparing, state10, waveDone, phase1, phase1After, boss4, kind11;
  };
  const Case cases[] = {
      {0, 2, false, false, true, false, false, false, false, false, false},
      {1, 2, false, false, true, false, false, false, false, false, false},
      {2, 2, false, false, false, false, false, true, true, true, true},
      {4, 4, false, false, false, false, false, true, true, false, true},
      {4, 9, false, false, false, false, true, false, true, true, true},
      {6, 2, true, false, false, false, false, false, false, false, false},
      {7, 2, true, false, false, false, false, true, true, true, true},
      {9, 2, false, true, false, false, false, false, false, false, false},
      {10, 2, false, false, false, true, false, false, false, false, false},
      {11, 9, true, false, false, false, true, false, false, true, false},
  };
  for (const Case& c : cases) {
    battle->state = c.state;
    battle->waveSlotStates[0] = c.wave;
    const std::string at = std::to_string(c.state) + "/" + std::to_string(c.wave);
    EXPECT_EQ(IsInterceptEnding(scene.get()), c.ending) << at;
    EXPECT_EQ(IsInterceptState9(scene.get()), c.state9) << at;
    EXPECT_EQ(IsInterceptPreparing(scene.get()), c.preparing) << at;
    EXPECT_EQ(IsInterceptState10(scene.get()), c.state10) << at;
    EXPECT_EQ(IsInterceptWaveDone(scene.get()), c.waveDone) << at;
    EXPECT_EQ(IsInterceptPhase(scene.get(), 1, false), c.phase1) << at;
    EXPECT_EQ(IsInterceptPhase(scene.get(), 1, true), c.phase1After) << at;
    EXPECT_EQ(IsBossBattleActive(scene.get(), 4), c.boss4) << at;
    EXPECT_EQ(HasInterceptWaveKind11(scene.get()), c.kind11) << at;
  }
  battle->score.store(1234);
  EXPECT_EQ(GetInterceptSummary(scene.get()), 1234);
  // The HUD's values only while the battle is active.
  battle->runFloat = 2.5f;
  battle->runInt = 7;
  battle->waveTimer = 30.0f;
  int32_t wave = -9;
  float time = -1.0f;
  for (int32_t state : {2, 9}) {
    battle->state = state;
    const bool active = state == 2;
    EXPECT_FLOAT_EQ(GetInterceptFloat(scene.get()), active ? 2.5f : 0.0f) << state;
    EXPECT_EQ(GetInterceptInt(scene.get()), active ? 7 : -1) << state;
    EXPECT_EQ(GetInterceptPair(scene.get(), &wave, &time), active) << state;
  }
  EXPECT_EQ(wave, 0);
  EXPECT_FLOAT_EQ(time, 30.0f);
  EXPECT_TRUE(IsInterceptIdle(scene.get(), false));
  EXPECT_FALSE(IsInterceptIdle(scene.get(), true));
  // Targets: the n-th base that has an owner, in states 2-4.
  FakeChr base;
  base.pos[0] = 7.0f;
  battle->objects[3] = AsChr(&base);
  battle->state = 3;
  float pos[4] = {}, radius = -1.0f;
  EXPECT_TRUE(GetInterceptTarget(scene.get(), 0, pos, &radius));
  EXPECT_FLOAT_EQ(pos[0], 7.0f);
  EXPECT_FALSE(GetInterceptTarget(scene.get(), 1, pos, &radius));
  battle->state = 6;
  EXPECT_FALSE(GetInterceptTarget(scene.get(), 0, pos, &radius));
  // Other masks of the boss test.
  EXPECT_FALSE(IsBossBattleActive(scene.get(), 3));
  context->gameFlags[512] = 1;
  EXPECT_TRUE(IsBossBattleActive(scene.get(), 2));
  scene->interceptBattle = nullptr;
  EXPECT_EQ(GetInterceptSummary(scene.get()), 0);
  EXPECT_FALSE(IsInterceptIdle(scene.get(), false));
}

TEST_F(ServicesTest, WaveDefenceLifeCycle) {
  static std::vector<std::unique_ptr<InterceptBattle>> made;
  made.clear();
  SceneServiceHooks& h = GetSceneServiceHooks();
  h.makeBattle = [](GameScene*, int32_t stage, int32_t, int32_t) {
    made.push_back(std::make_unique<InterceptBattle>());
    made.back()->stageId = stage;
    made.back()->waveNumber = -1;
    return made.back().get();
  };
  // Wave -1 only makes sure of the stage record.
  StartInterceptBattle(scene.get(), 4, -1);
  StartInterceptBattle(scene.get(), 4, -1);
  EXPECT_EQ(scene->services.stageRecords[0].stage, 4);
  EXPECT_EQ(scene->services.stageRecords[0].bits, 0x10);
  EXPECT_EQ(scene->services.stageRecords[1].stage, 0);
  EXPECT_EQ(scene->interceptBattle, nullptr);
  StartInterceptBattle(scene.get(), 4, 2);
  ASSERT_NE(scene->interceptBattle, nullptr);
  EXPECT_EQ(SceneInterceptBattle(scene.get())->state, kInterceptPrepared);
  const float point[4] = {1, 2, 3, 0.5f};
  StartInterceptBattleAt(scene.get(), 4, 1, point, 7);
  InterceptBattle* b = SceneInterceptBattle(scene.get());
  EXPECT_EQ(b->state, kInterceptStarted);
  EXPECT_EQ(context->gameFlags[9608], 4);
  EXPECT_FLOAT_EQ(b->returnPoint.position[2], 3.0f);
  // A second start keeps the running battle's return point.
  const float other[4] = {9, 9, 9, 0};
  StartInterceptBattleAt(scene.get(), 5, 0, other, 1);
  EXPECT_FLOAT_EQ(SceneInterceptBattle(scene.get())->returnPoint.position[0], 1.0f);
  context->gameFlags[664] = 1;
  EndInterceptBattle(scene.get(), true);
  EXPECT_EQ(scene->interceptBattle, nullptr);
  EXPECT_EQ(context->gameFlags[664], 0);
}

}  // namespace
