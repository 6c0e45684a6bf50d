#include "fishing/fishing_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "fieldobj/fish_sign.h"
#include "fishing/fishing_area.h"
#include "fishing/fishing_companion.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_line.h"
#include "fishing/fishing_present.h"
#include "fishing/fishing_result.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_object.h"
#include "hal/crt_rand.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "writers/fishing_writers.h"

namespace ff = fishing_files;

namespace fishing_driver_test {
namespace {

// The fishing character and its party: what the driver sees of them and what it changes.
class FakeChar : public SceneObject {
 public:
  FishingActorView view{};
  std::string motion = "ANI_WAIT";
  bool ended = false;
  int32_t signal = 0;
  uint8_t keepVisible = 0;
  uint32_t control = 0x10;
  uint8_t fadeOut = 0;
};

// The map: a pond of water (z = 0) over |x|, |y| <= 50 on ground at z = -1; a shallow strip
// (ground at z = -0.05 under the water) for x in 20..50; no ground at all beyond x = -100.
struct World {
  std::set<int32_t> pressed;  // newly pressed this tick
  std::set<int32_t> held;
  int32_t stickX = 0, stickY = 0;
  float cameraYaw = 0.0f;
  bool talk = false;
  std::vector<int32_t> sounds, voices, icons;
  std::vector<std::string> motions, effects, talkTexts, popups;
  std::vector<FakeChar*> party;
  uint32_t blocking = 0;
  std::vector<CFishSignObj*> signs;
  std::map<int32_t, std::string> literals{{416, "cast failed"}, {418, "it got away"}, {419, "nothing bit"},
                                          {421, "no %s left"}, {453, "%s jumped out"}};
  bool voiceOverride = false;
};
World* g_world = nullptr;

float GroundZ(float x, float y) {
  if (x < -100.0f) return -1e9f;
  if (x >= 20.0f && x <= 50.0f && std::fabs(y) <= 50.0f) return -0.05f;
  return -1.0f;
}
bool OnWater(float x, float y) { return std::fabs(x) <= 50.0f && std::fabs(y) <= 50.0f; }

bool FakeRay(GameScene*, const Vec4* start, const Vec4* move, uint32_t mask, Vec4* hit, Vec4* normal) {
  // The first face along the segment of the masked kinds, at the segment's height crossing.
  const float z0 = start->z, z1 = start->z + move->z;
  float bestT = 2.0f;
  auto test = [&](float z, bool present) {
    if (!present || z0 == z1) return;
    const float t = (z - z0) / (z1 - z0);
    if (t >= 0.0f && t <= 1.0f && t < bestT) bestT = t;
  };
  const float mx = start->x + move->x * 0.5f, my = start->y + move->y * 0.5f;
  if (mask & 0x200000u) test(0.0f, OnWater(mx, my));
  if (mask & 1u) test(GroundZ(mx, my), GroundZ(mx, my) > -1e8f);
  if (bestT > 1.0f) return false;
  *hit = Vec4{start->x + move->x * bestT, start->y + move->y * bestT, start->z + move->z * bestT, 0.0f};
  *normal = Vec4{0.0f, 0.0f, 1.0f, 0.0f};
  return true;
}

void InstallWorldHooks() {
  FishingWorldHooks& h = GetFishingWorldHooks();
  h = FishingWorldHooks{};
  h.nowMs = [] { return 0.0; };
  h.rayTest = FakeRay;
  h.verticalRay = [](GameScene*, const Vec4*, float, uint32_t, Vec4*) { return false; };
  h.sphereTest = [](GameScene*, const Vec4*, float, uint32_t, Vec4*) { return false; };
  h.mapName = [](GameScene*) -> const char* { return "fishmap"; };
  h.actor = [](SceneObject* object, FishingActorView* out) {
    *out = static_cast<FakeChar*>(object)->view;
    return true;
  };
  h.characterCount = [](GameScene*) { return 0; };
  h.characterAt = [](GameScene*, int32_t) -> SceneObject* { return nullptr; };
  h.createSign = [](GameScene*, const FishingSignRequest&) {
    auto* sign = new CFishSignObj();
    g_world->signs.push_back(sign);
    return sign;
  };
  h.playVoice = [](GameScene*, SceneObject*, int32_t) {};
  h.balanceValue = [](const char* row) { return std::strcmp(row, "FISH_NUSHI_SPOT_ESCAPE_RATE") == 0 ? 0 : 7; };
  h.partyIndex = [](SceneObject*) { return 1; };
  h.effectStart = [](GameContext*, int32_t, const Matrix44*) {};
  h.effectStop = [](GameContext*, int32_t) {};
  h.loadModel = [](const char*) -> CNode* { return nullptr; };
  h.releaseModel = [](GameContext*, CNode*) {};
}

void InstallDriverFakes() {
  FishingDriverServices& s = GetFishingDriverServices();
  s = FishingDriverServices{};
  s.triggered = [](int32_t a) { return g_world->pressed.count(a) != 0; };
  s.held = [](int32_t a) { return g_world->held.count(a) != 0; };
  s.stickX = [] { return g_world->stickX; };
  s.stickY = [] { return g_world->stickY; };
  s.motionName = [](SceneObject* c) { return static_cast<FakeChar*>(c)->motion.c_str(); };
  s.motionEnded = [](SceneObject* c) { return static_cast<FakeChar*>(c)->ended; };
  s.setMotion = [](SceneObject* c, const char* name) {
    auto* f = static_cast<FakeChar*>(c);
    f->motion = name;
    f->ended = false;
    if (g_world->motions.empty() || g_world->motions.back() != name) g_world->motions.push_back(name);
  };
  s.motionSignal = [](SceneObject* c) { return static_cast<FakeChar*>(c)->signal; };
  s.setMotionSignal = [](SceneObject* c, int32_t v) { static_cast<FakeChar*>(c)->signal = v; };
  s.setYaw = [](SceneObject* c, float yaw) { static_cast<FakeChar*>(c)->view.yaw = yaw; };
  s.keepVisible = [](SceneObject* c) { return static_cast<FakeChar*>(c)->keepVisible; };
  s.setKeepVisible = [](SceneObject* c, uint8_t v) { static_cast<FakeChar*>(c)->keepVisible = v; };
  s.controlWord = [](SceneObject* c) { return static_cast<FakeChar*>(c)->control; };
  s.setControlWord = [](SceneObject* c, uint32_t v) { static_cast<FakeChar*>(c)->control = v; };
  s.charaId = [](SceneObject*) { return 1; };
  s.blockingState = [](FishingSystem*) { return g_world->blocking; };
  s.partyMember = [](FishingSystem*, int32_t i, SceneObject*) -> SceneObject* {
    return i < static_cast<int32_t>(g_world->party.size()) ? g_world->party[i] : nullptr;
  };
  s.playSe = [](FishingSystem*, int32_t id, const Vec4*) { g_world->sounds.push_back(id); };
  s.playVoice = [](FishingSystem*, SceneObject*, int32_t key) { g_world->voices.push_back(key); };
  s.effect = [](FishingSystem*, const char* row, const Matrix44*, float) { g_world->effects.push_back(row); };
  s.iconAdd = [](FishingSystem*, SceneObject*, int32_t kind) { g_world->icons.push_back(kind); };
  s.talkShown = [](FishingSystem*) { return g_world->talk; };
  s.talkText = [](FishingSystem*, const char* text) { g_world->talkTexts.push_back(text); };
  s.popup = [](FishingSystem*, const char* text) { g_world->popups.push_back(text); };
  s.literalText = [](FishingSystem*, int32_t n) -> const char* {
    auto it = g_world->literals.find(n);
    return it == g_world->literals.end() ? nullptr : it->second.c_str();
  };
  s.itemName = [](FishingSystem*, int32_t) -> const char* { return "Worm"; };
  s.bagCount = [](FishingSystem* system, int32_t item) -> int32_t { return FishingScene(system)->save.bag.count[item]; };
  s.bagTakeOne = [](FishingSystem* system, int32_t item) {
    auto& n = FishingScene(system)->save.bag.count[item];
    if (n > 0) n = n - 1;
  };
  s.cameraYaw = [](FishingSystem*) { return g_world->cameraYaw; };
  s.mapNumber = [](FishingSystem*) { return 3; };
  FishingCompanionServices& c = GetFishingCompanionServices();
  c.fadeOut = [](SceneObject* m) { return static_cast<FakeChar*>(m)->fadeOut; };
  c.setFadeOut = [](SceneObject* m, uint8_t v) { static_cast<FakeChar*>(m)->fadeOut = v; };
  FishingPresentServices& p = GetFishingPresentServices();
  p = FishingPresentServices{};
  p.confirmPressed = [](FishingSystem*) { return g_world->pressed.count(12) != 0; };
  p.hasScene = [](FishingSystem*) { return true; };
  p.baitCount = [](FishingSystem* system) -> int32_t { return FishingScene(system)->save.bag.count[kFishingBaitItem]; };
  GetFishingLineServices() = FishingLineServices{};
}

constexpr int32_t kCarp = 5;    // group 1, kind 0
constexpr int32_t kMaster = 6;  // group 1, kind 3

class FishingDriver : public testing::Test {
 protected:
  FishingDriver() : dir_("FishingDriver") {
    MemInit();
    if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
    ResetGameArea();
    PathStateSetAllFolders(GetPathState(), dir_.path().c_str());
    hal::CrtSrand(99);
    g_world = &world_;
    InstallWorldHooks();
    InstallDriverFakes();
    context_ = std::make_unique<GameContext>();
    scene_ = std::make_unique<GameScene>();
    context_->scene = scene_.get();
    scene_->context = context_.get();
    scene_->frameStep = 1.0f;
    scene_->save.bag.count[kFishingBaitItem] = 2;
    leader_.view.life = 100.0f;
    leader_.view.grounded = 1;
    leader_.view.fishingMotion = true;
    leader_.view.radius = 0.5f;
    leader_.view.position = Vec4{0.0f, -10.0f, 0.0f, 0.0f};
    // Facing +y: the character's facing is the offset's angle plus pi.
    leader_.view.yaw = SafeAtan2(0.0f, 1.0f) + kPi;
    world_.party = {&friend_};
  }
  ~FishingDriver() override {
    if (started_) {
      FishingModeEnd(&system_, &leader_);
      FishingSystemRelease(&system_);
    }
    for (CFishSignObj* s : world_.signs) delete s;
    GetFishingWorldHooks() = FishingWorldHooks{};
    ResetFishingDriverServices();
    ResetFishingCompanionServices();
    ResetFishingPresentServices();
    ResetFishingLineServices();
    g_world = nullptr;
    ResetGameArea();
  }

  void Start(int32_t fishId) {
    ff::Pool fishPool;
    ff::FishRow carp;
    carp.id = kCarp;
    carp.kind = 0;
    carp.strength = 40;
    carp.texts[0] = fishPool.Add("CARP");
    carp.texts[3] = fishPool.Add("carp");
    carp.sizeMin = carp.sizeMax = 30;
    carp.fight[1] = 10;
    carp.fight[3] = 30;
    ff::FishRow master = carp;
    master.id = kMaster;
    master.kind = 3;
    master.strength = 80;
    master.fight[4] = 0;
    master.fight[5] = 20;
    dir_.Write("text/fish.tbb", ff::FishTable({carp, master}, fishPool));
    ff::Pool pool;
    ff::AreaRow circle;
    circle.id = 1;
    circle.texts[0] = pool.Add("Pond");
    circle.texts[3] = pool.Add("FishMap");
    circle.size[0] = 0.5f;
    circle.spotsMin = circle.spotsMax = 1;
    circle.spacingMin = circle.spacingMax = 1.0f;
    circle.slotsMin = circle.slotsMax = 1;
    circle.fishMin = circle.fishMax = 3;
    circle.noticeDistance = 5.0f;
    circle.slotFish[0] = static_cast<uint16_t>(fishId);
    circle.slotChance[0] = 50;
    dir_.Write("text/fisharea.tbb", ff::AreaTable({circle}, pool));
    ff::CharaRow one;
    one.kind = 1;
    one.skill = 20;  // an accurate cast: the scatter shrinks by (20 + 2) squared
    one.curveParam = 100;
    one.curveExponent = 1.0f;
    one.floatValue = 16;
    one.lastValue = 100;
    dir_.Write("text/fishchar.tbb", ff::CharaTable({one}));
    ff::Chara2Row r1;
    r1.kind = 1;
    r1.landing[1] = 1.0f;
    dir_.Write("text/fishchr2.tbb", ff::Chara2Table({r1}));
    dir_.Write("text/fishhazu.tbb", ff::HazuTable({}));
    CaptureStdout([&] { ASSERT_TRUE(FishingSystemInit(&system_, context_.get())); });
    started_ = true;
    system_.areaKind = 1;
    FishingAreaChanged(&system_, 0);
    ASSERT_EQ(system_.spotTable.count, 1);
    system_.mode = kFishingModeReady;
  }

  int32_t State() const { return system_.fishingState.load(); }

  // One logic tick with these newly pressed actions; the state after it joins the trace when it
  // changed.
  void Tick(std::set<int32_t> pressed = {}) {
    world_.pressed = std::move(pressed);
    FishingUpdate(&system_, &leader_);
    world_.pressed.clear();
    if (trace_.empty() || trace_.back() != State()) trace_.push_back(State());
  }
  // Ticks until the state is reached (false after limit ticks).
  bool RunTo(int32_t state, int32_t limit = 600) {
    for (int32_t i = 0; i < limit && State() != state; ++i) {
      // The catch's files load on the read thread; the nibble waits for them.
      for (int32_t k = 0; k < 2000 && State() == kFishNibble && SlotsReading(); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (FileSlot& slot : system_.fileSlots) FileSlotPoll(&slot);
      }
      Tick();
    }
    return State() == state;
  }
  bool SlotsReading() {
    return system_.fileSlots[0].state == kFileSlotReading || system_.fileSlots[1].state == kFileSlotReading;
  }
  Vec4 SpotCentre() const {
    if (system_.spotTable.count < 1) return Vec4{};
    const FishSpotRecord& s = system_.spotTable.block[0];
    return Vec4{s.position[0], s.position[1], s.position[2], 0.0f};
  }
  // From the start request to the lure floating at the spot and the wait.
  void StartAndCastAtSpot() {
    ASSERT_TRUE(FishingRequestStart(&system_, &leader_));
    trace_.push_back(State());
    Tick();  // Begin
    ASSERT_EQ(State(), kFishAim);
    ASSERT_TRUE(RunTo(kFishAim));
    system_.aimPoint = SpotCentre();
    Tick({12});
    ASSERT_EQ(State(), kFishFaceCast);
    ASSERT_TRUE(RunTo(kFishCast));
    leader_.signal = 2;  // the shout, then the release
    Tick();
    Tick();
    leader_.signal = 1;
    ASSERT_TRUE(RunTo(kFishSpotCheck));
  }
  // Taps confirm every other tick, bracing through rushes, until the fight ends.
  void FightByTaps() {
    for (int32_t i = 0; i < 3000 && State() >= kFishHooked && State() <= kFishFightRush; ++i) {
      world_.held.clear();
      if (system_.fishDemand == 7) world_.held = {4, 5};
      else if (i % 2 == 0) world_.held = {12};
      Tick();
    }
    world_.held.clear();
  }

 public:
  TempDir dir_;
  World world_;
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameScene> scene_;
  FishingSystem system_{};
  FakeChar leader_, friend_;
  std::vector<int32_t> trace_;
  bool started_ = false;
};

bool Contains(const std::vector<int32_t>& v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }
bool Contains(const std::vector<std::string>& v, const std::string& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}
// The trace holds these states in this order (others may lie between).
template <typename T>
bool InOrder(const std::vector<T>& trace, std::vector<T> wanted) {
  size_t k = 0;
  for (const T& s : trace)
    if (k < wanted.size() && s == wanted[k]) ++k;
  return k == wanted.size();
}

// ---- The scripted bout ----------------------------------------------------------------------

TEST_F(FishingDriver, ABoutFromTheStartToTheResultAndTheLastBaitEndsFishing) {
  Start(kCarp);
  StartAndCastAtSpot();
  EXPECT_EQ(system_.lureState, kLureFloating);
  EXPECT_EQ(system_.lureHitFlags, 0x200000);
  EXPECT_EQ(leader_.keepVisible, 1);
  EXPECT_EQ(leader_.control & 1u, 1u);
  EXPECT_TRUE(Contains(world_.sounds, 999));   // the cast
  EXPECT_TRUE(Contains(world_.sounds, 1787));  // into the water
  EXPECT_TRUE(Contains(world_.voices, 36));
  EXPECT_TRUE(Contains(world_.voices, 37) || Contains(world_.voices, 51));
  // The party faded out 15 ticks into the mode.
  EXPECT_EQ(friend_.fadeOut, 1);
  Tick();
  EXPECT_EQ(State(), kFishSpotFound);  // the spot's first visit
  EXPECT_TRUE(Contains(world_.sounds, 1788));
  EXPECT_EQ(system_.saved.spotStates[system_.spotTable.ids[0]].visited, 1);
  ASSERT_TRUE(RunTo(kFishNibble));
  EXPECT_TRUE(Contains(world_.icons, 24));
  ASSERT_TRUE(RunTo(kFishStrike));
  EXPECT_EQ(system_.bout.bitten, 1);
  Tick();
  Tick({12});
  ASSERT_EQ(State(), kFishHooked);
  ASSERT_TRUE(RunTo(kFishFightCalm));
  EXPECT_TRUE(Contains(world_.sounds, 1792));
  EXPECT_TRUE(Contains(world_.voices, 39));
  FightByTaps();
  // The landing runs in the tick the fight was won.
  ASSERT_EQ(State(), kFishLanding);
  EXPECT_EQ(scene_->save.bag.count[kFishingBaitItem], 2);
  leader_.ended = true;
  ASSERT_TRUE(RunTo(kFishResult));
  EXPECT_EQ(scene_->save.bag.count[kFishingBaitItem], 1);  // consumed on landing
  EXPECT_EQ(system_.saved.rankEntries[1].catchCount, 1);
  EXPECT_EQ(system_.landedFishId, kCarp);
  // The board opens after 45 ticks and closes on presses; with bait left the player aims again.
  for (int32_t i = 0; i < 2000 && State() == kFishResult; ++i) Tick(i % 10 == 0 ? std::set<int32_t>{12} : std::set<int32_t>{});
  ASSERT_EQ(State(), kFishAim);
  EXPECT_EQ(system_.lureState, kLureNone);
  EXPECT_TRUE(InOrder<int32_t>(trace_, {kFishBegin, kFishAim, kFishFaceCast, kFishCast, kFishSpotCheck, kFishSpotFound,
                               kFishWait, kFishNibble, kFishStrike, kFishHooked, kFishFightCalm, kFishLanding,
                               kFishResult, kFishAim}))
      << ::testing::PrintToString(trace_);
  EXPECT_TRUE(InOrder<std::string>(world_.motions, {"ANI_FISH_CAST", "ANI_FISH_STRIKE", "ANI_FISH_HIT", "ANI_FISH_LAND",
                                       "ANI_FISH_RESULT", "ANI_FISH_WAIT"}));
  EXPECT_TRUE(Contains(world_.voices, 43));  // size class 1 of a fish

  // The second cast is the last bait: its result ends fishing with message kind 3.
  system_.aimPoint = SpotCentre();
  Tick({12});
  ASSERT_TRUE(RunTo(kFishCast));
  leader_.ended = true;
  ASSERT_TRUE(RunTo(kFishWait));
  EXPECT_TRUE(Contains(world_.sounds, 1789));  // a known spot
  ASSERT_TRUE(RunTo(kFishStrike));
  Tick();
  Tick({12});
  ASSERT_TRUE(RunTo(kFishFightCalm)) << ::testing::PrintToString(trace_);
  FightByTaps();
  leader_.ended = true;
  ASSERT_TRUE(RunTo(kFishResult)) << ::testing::PrintToString(trace_);
  EXPECT_EQ(scene_->save.bag.count[kFishingBaitItem], 0);
  for (int32_t i = 0; i < 2000 && State() == kFishResult; ++i) Tick(i % 10 == 0 ? std::set<int32_t>{12} : std::set<int32_t>{});
  EXPECT_EQ(State(), kFishFinish);
  Tick();
  EXPECT_EQ(State(), kFishIdle);  // Finish goes on to End in the same step
  ASSERT_FALSE(world_.popups.empty());
  EXPECT_EQ(world_.popups.back(), "no Worm left");
  EXPECT_EQ(leader_.keepVisible, 0);
  EXPECT_EQ(leader_.control, 0x10u);
  EXPECT_EQ(friend_.fadeOut, 0);
  EXPECT_EQ(world_.motions.back(), "ANI_FISH_END");
}

// A read thread still busy with other work when the nibble's timer ends holds the main thread
// until the catch's files are in: the strike comes on that very tick, never some ticks later.
TEST_F(FishingDriver, TheStrikeComesWhenTheNibbleEndsHoweverLateTheReadIs) {
  Start(kCarp);
  StartAndCastAtSpot();
  ASSERT_TRUE(RunTo(kFishWait));
  // The worker sleeps before it reaches the catch's reads queued behind.
  ASSERT_GE(AsyncReadCall("stall", [](void*) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }, nullptr),
            0);
  for (int32_t i = 0; i < 600 && State() != kFishNibble; ++i) Tick();
  ASSERT_EQ(State(), kFishNibble);
  ASSERT_TRUE(SlotsReading());
  Tick();  // the nibble's step 0 draws its timer
  const int32_t ticks = static_cast<int32_t>(system_.waitTimer);
  ASSERT_GE(ticks, 45);
  int32_t taken = 0;
  while (taken < ticks + 5 && State() == kFishNibble) {
    Tick();
    ++taken;
  }
  EXPECT_EQ(State(), kFishStrike);
  EXPECT_LE(taken, ticks + 1);
  EXPECT_FALSE(SlotsReading());
}

TEST_F(FishingDriver, AMasterFishRushesAndIsLandedByTapsAndBracing) {
  Start(kMaster);
  StartAndCastAtSpot();
  ASSERT_TRUE(RunTo(kFishStrike));
  Tick();
  Tick({12});
  ASSERT_TRUE(RunTo(kFishFightCalm));
  bool rushed = false;
  for (int32_t i = 0; i < 3000 && State() >= kFishHooked && State() <= kFishFightRush; ++i) {
    world_.held.clear();
    // Sparse taps: the first calm phase ends with the ratio past one half.
    if (system_.fishDemand == 7) world_.held = {4, 5}, rushed = true;
    else if (i % 6 == 0) world_.held = {12};
    Tick();
  }
  EXPECT_TRUE(rushed);
  EXPECT_EQ(State(), kFishLanding);
  EXPECT_TRUE(Contains(world_.motions, "ANI_FISH_PULL_BRACE"));
}

TEST_F(FishingDriver, WhereTheLureComesDownDecidesTheCast) {
  Start(kCarp);
  struct Case {
    const char* what;
    Vec4 aim;
    int32_t lureState;
    int32_t sound;
  } cases[] = {
      {"deep water", Vec4{0.0f, 4.0f, 0.0f, 0.0f}, kLureFloating, 1787},
      {"shallows", Vec4{30.0f, 0.0f, 0.0f, 0.0f}, kLureShallows, 1786},
      {"far below the aim", Vec4{-105.0f, 0.0f, 0.0f, 0.0f}, kLureFellBelow, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world_.sounds.clear();
    system_.lureState = kLureNone;
    system_.lureOut = 0;
    system_.frameDelta = 1.0f;
    leader_.view.position = Vec4{c.aim.x, c.aim.y - 8.0f, 0.0f, 0.0f};
    system_.aimPoint = c.aim;
    FishingLaunchLure(&system_, &leader_, 0.0f);
    for (int32_t i = 0; i < 2000 && system_.lureState == kLureFlying; ++i) FishingLureFlightStep(&system_);
    EXPECT_EQ(system_.lureState, c.lureState);
    if (c.sound) {
      EXPECT_TRUE(Contains(world_.sounds, c.sound));
    }
  }
  // Ground hit fast bounces (1785) before it comes to rest on the ground (1786).
  world_.sounds.clear();
  system_.lureState = kLureNone;
  leader_.view.position = Vec4{60.0f, 0.0f, 0.0f, 0.0f};
  system_.aimPoint = Vec4{75.0f, 0.0f, -1.0f, 0.0f};
  FishingLaunchLure(&system_, &leader_, 0.0f);
  for (int32_t i = 0; i < 5000 && system_.lureState == kLureFlying; ++i) FishingLureFlightStep(&system_);
  EXPECT_EQ(system_.lureState, kLureOnGround);
  ASSERT_FALSE(world_.sounds.empty());
  EXPECT_EQ(world_.sounds.front(), 1785);
  EXPECT_EQ(world_.sounds.back(), 1786);
}

// ---- Aborts, the forced end and the state words ---------------------------------------------

TEST_F(FishingDriver, EveryAbortTearsDownInTheSameTickAndRestoresTheFlags) {
  Start(kCarp);
  struct Case {
    const char* what;
    void (*cause)(FishingDriver* t);
  } cases[] = {
      {"moved away", [](FishingDriver* t) { t->leader_.view.position.x += 1.0f; }},
      {"no hit points", [](FishingDriver* t) { t->leader_.view.life = 0.5f; }},
      {"airborne", [](FishingDriver* t) { t->leader_.view.grounded = 0; }},
      {"blocking bits", [](FishingDriver* t) { t->world_.blocking = 0x400; }},
      {"status bit", [](FishingDriver* t) { t->leader_.view.statusBits = 0x4; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    leader_.view = FishingActorView{};
    leader_.view.life = 100.0f;
    leader_.view.grounded = 1;
    leader_.view.position = Vec4{0.0f, -10.0f, 0.0f, 0.0f};
    world_.blocking = 0;
    system_.mode = kFishingModeReady;
    ASSERT_TRUE(FishingRequestStart(&system_, &leader_));
    for (int32_t i = 0; i < 20; ++i) Tick();  // the party fades out at 15
    ASSERT_EQ(State(), kFishAim);
    ASSERT_EQ(friend_.fadeOut, 1);
    c.cause(this);
    Tick();
    EXPECT_EQ(State(), kFishIdle);
    EXPECT_EQ(leader_.keepVisible, 0);
    EXPECT_EQ(leader_.control, 0x10u);
    EXPECT_EQ(friend_.fadeOut, 0);
    EXPECT_EQ(system_.hiddenPartyCount.load(), 0);
    EXPECT_EQ(system_.lineBuffer, nullptr);
    EXPECT_EQ(system_.speedLines, nullptr);
  }
}

TEST_F(FishingDriver, EndingFromEveryStateLeavesNothingBehind) {
  Start(kCarp);
  for (int32_t state = kFishBegin; state <= kFishEnd + 2; ++state) {
    SCOPED_TRACE(state);
    ASSERT_EQ(State(), kFishIdle);
    system_.mode = kFishingModeReady;
    ASSERT_TRUE(FishingRequestStart(&system_, &leader_));
    Tick();
    FishingSetState(&system_, state);
    if (state >= kFishAim && state <= kFishFinish) {
      // One step with ending set goes through End back to Idle.
      FishingDriverStep(&system_, &leader_, true);
      EXPECT_EQ(State(), kFishIdle);
    } else if (state == kFishBegin) {
      FishingDriverStep(&system_, &leader_, true);
      EXPECT_EQ(State(), kFishAim);  // the set-up ran; the next call ends it
      FishingDriverStep(&system_, &leader_, true);
      EXPECT_EQ(State(), kFishIdle);
    } else if (state > kFishEnd) {
      // A state above End is Finish: this tick, then End in the next.
      Tick();
      EXPECT_EQ(State(), kFishFinish);
      Tick();
      EXPECT_EQ(State(), kFishIdle);
    }
    FishingModeEnd(&system_, &leader_);
    EXPECT_EQ(State(), kFishIdle);
    EXPECT_EQ(system_.mode, 0);
    EXPECT_EQ(system_.lureState, kLureNone);
    EXPECT_EQ(system_.placeList, nullptr);
    EXPECT_EQ(leader_.keepVisible, 0);
    EXPECT_EQ(leader_.control, 0x10u);
    for (CFishingGUIBase* screen : system_.screens) EXPECT_EQ(screen, nullptr);
    // The end dropped the spots; they come back with the next area change.
    system_.areaKind = 1;
    FishingAreaChanged(&system_, 0);
  }
}

TEST_F(FishingDriver, TheStartNeedsModeThirteenAndAnIdleDriver) {
  Start(kCarp);
  system_.mode = 12;
  EXPECT_FALSE(FishingRequestStart(&system_, &leader_));
  EXPECT_EQ(State(), kFishIdle);
  system_.mode = kFishingModeReady;
  leader_.view.position = Vec4{1.0f, 2.0f, 3.0f, 0.0f};
  EXPECT_TRUE(FishingRequestStart(&system_, &leader_));
  EXPECT_EQ(State(), kFishBegin);
  EXPECT_FLOAT_EQ(system_.startPos.x, 1.0f);
  EXPECT_FLOAT_EQ(system_.startPos.z, 3.0f);
  EXPECT_FALSE(FishingRequestStart(&system_, &leader_));  // already running
  // At state 0 the tail does nothing: no timer moves.
  FishingModeEnd(&system_, &leader_);
  const float before = system_.modeTime;
  Tick();
  EXPECT_EQ(system_.modeTime, before);
}

TEST_F(FishingDriver, EarlyConfirmFailsTheCastWithTheMessageOfWhatBit) {
  Start(kCarp);
  struct Case {
    uint8_t bitten;
    const char* text;
  } cases[] = {{0, "nothing bit"}, {1, "it got away"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    system_.mode = kFishingModeReady;
    world_.talkTexts.clear();
    StartAndCastAtSpot();
    ASSERT_TRUE(RunTo(kFishWait));
    system_.bout.bitten = c.bitten;
    Tick({12});
    ASSERT_EQ(State(), kFishFailed);
    leader_.ended = true;
    leader_.signal = 1;
    ASSERT_TRUE(RunTo(kFishAim));
    ASSERT_FALSE(world_.talkTexts.empty());
    EXPECT_EQ(world_.talkTexts.back(), c.text);
    EXPECT_TRUE(Contains(world_.sounds, 1790));
    EXPECT_TRUE(Contains(world_.voices, 40));
    FishingModeEnd(&system_, &leader_);
    system_.areaKind = 1;
    FishingAreaChanged(&system_, 0);
    leader_.signal = 0;
  }
}

// ---- Tables ----------------------------------------------------------------------------------

TEST_F(FishingDriver, TheAimStaysBetweenFourAndTheLongestDistance) {
  Start(kCarp);
  system_.frameDelta = 1.0f;
  struct Case {
    Vec4 aim;
    int32_t stickX, stickY;
    float expected;  // horizontal distance after the step
  } cases[] = {
      {Vec4{0.0f, -9.0f, 0.0f, 0.0f}, 0, -127, 4.0f},    // too near: pushed out
      {Vec4{0.0f, 6.0f, 0.0f, 0.0f}, 0, -127, 16.0f},    // too far: pulled in
      {Vec4{0.0f, -2.0f, 0.0f, 0.0f}, 0, 0, 8.0f},       // no stick: no change
  };
  for (const Case& c : cases) {
    system_.aimPoint = c.aim;
    world_.stickX = c.stickX;
    world_.stickY = c.stickY;
    FishingAimUpdate(&system_, &leader_);
    const float d = std::hypot(system_.aimPoint.x - leader_.view.position.x, system_.aimPoint.y - leader_.view.position.y);
    EXPECT_NEAR(d, c.expected, 1e-3f) << c.aim.y;
  }
}

TEST_F(FishingDriver, TurningTakesQuarterStepsNearTheTargetAndNeverDuringTwoMotions) {
  Start(kCarp);
  system_.frameDelta = 1.0f;
  const Vec4 ahead{0.0f, 0.0f, 0.0f, 0.0f};  // +y of the character
  const float facing = leader_.view.yaw;
  struct Case {
    float offset;  // from facing the point
    float turned;  // expected change of facing
    bool done;
    const char* motion;
  } cases[] = {
      {0.0f, 0.0f, true, "ANI_FISH_WAIT"},
      {0.1f, -0.025f, false, "ANI_FISH_WAIT"},
      {1.0f, -0.2f, false, "ANI_FISH_ROT_L"},
      {-1.0f, 0.2f, false, "ANI_FISH_ROT_R"},
  };
  for (const Case& c : cases) {
    leader_.view.yaw = facing + c.offset;
    leader_.motion = "ANI_FISH_WAIT";
    EXPECT_EQ(FishingTurnTo(&system_, &leader_, &ahead), c.done) << c.offset;
    EXPECT_NEAR(std::remainder(leader_.view.yaw - facing - c.offset, kTwoPi), c.turned, 1e-4f) << c.offset;
    EXPECT_EQ(leader_.motion, c.motion) << c.offset;
  }
  for (const char* motion : {"ANI_DISARM", "ANI_FISH_FAILED"}) {
    leader_.view.yaw = facing;
    leader_.motion = motion;
    EXPECT_FALSE(FishingTurnTo(&system_, &leader_, &ahead)) << motion;
    EXPECT_EQ(leader_.motion, motion);
  }
}

TEST_F(FishingDriver, FightInputFollowsItsPriority) {
  Start(kCarp);
  struct Case {
    int32_t kind;
    int32_t demand;
    std::set<int32_t> held;
    int32_t stickX, stickY;
    int32_t expected;
  } cases[] = {
      {0, 0, {}, 0, 0, 0},
      {0, 0, {8}, 0, 0, 1},          // d-pad left
      {0, 0, {9}, 0, 0, 2},          // d-pad right
      {0, 0, {11}, 0, 0, 3},         // d-pad down
      {0, 0, {}, 100, 100, 3},       // diagonal: only the pull away
      {0, 0, {4, 5}, 0, 0, 0},       // bracing is the master fish's
      {3, 0, {4, 5}, -127, 0, 7},    // brace first
      {3, 7, {}, 0, 0, 6},           // slack while it rushes
      {3, 1, {}, -127, 0, 1},        // what it demands
      {3, 7, {8}, 0, 0, 6},          // a rush takes slack before a direction
  };
  for (const Case& c : cases) {
    system_.bout.fish.kind = c.kind;
    system_.prevStickAngle = -100000.0f;
    system_.stickTurn = 0.0f;
    world_.held = c.held;
    world_.stickX = c.stickX;
    world_.stickY = c.stickY;
    EXPECT_EQ(FishingReadFightInput(&system_, c.demand), c.expected) << c.kind << " " << c.demand;
  }
  // A quarter turn of the stick reads as a turn for the master fish.
  system_.bout.fish.kind = 3;
  system_.frameDelta = 0.0f;
  world_.held.clear();
  system_.prevStickAngle = -100000.0f;
  system_.stickTurn = 0.0f;
  int32_t got = 0;
  for (float a = 0.0f; a <= 2.0f; a += 0.25f) {
    world_.stickX = static_cast<int32_t>(100.0f * std::cos(a));
    world_.stickY = static_cast<int32_t>(100.0f * std::sin(a));
    got = FishingReadFightInput(&system_, 0);
  }
  EXPECT_EQ(got, 5);
  world_.stickX = world_.stickY = 0;
}

TEST(FishingFight, FatigueRushCostPhaseLengthsAndSplash) {
  FishingSystem system{};
  system.bout.fish.values[0] = 100.0f;
  system.bout.fish.values[1] = 200.0f;
  system.bout.fish.values[2] = 0.5f;
  for (auto [c, t] : std::vector<std::pair<float, float>>{{0, 0}, {99, 0}, {150, 0.25f}, {200, 0.5f}, {900, 0.5f}}) {
    system.fightTime = c;
    EXPECT_FLOAT_EQ(FishingFatigue(&system), t) << c;
  }
  system.bout.fish.values[1] = 100.0f;  // end not after start
  system.fightTime = 100.0f;
  EXPECT_FLOAT_EQ(FishingFatigue(&system), 0.5f);
  for (auto [e, v] : std::vector<std::pair<float, float>>{{0, 0}, {9.9f, 0}, {10, 0}, {35, 0.25f}, {59, 0.9604f}, {60, 1}, {500, 1}})
    EXPECT_NEAR(FishingRushCost(e), v, 1e-4f) << e;
  for (auto [kind, k] : std::vector<std::pair<int32_t, float>>{{0, 0.75f}, {1, 1.0f}, {2, 1.5f}, {3, 3.0f}})
    EXPECT_FLOAT_EQ(FishingSplashScale(kind), k) << kind;
}

TEST_F(FishingDriver, PhaseLengthsByStrength) {
  Start(kCarp);
  system_.frameDelta = 1.0f;
  // A calm phase ending picks a pull: at strength 255 it lasts 2 to 22 ticks, below 30 more.
  struct Case {
    int32_t strength;
    float low, high;
  } cases[] = {{255, 2.0f, 22.0f}, {254, 32.0f, 52.0f}};
  for (const Case& c : cases) {
    for (int32_t n = 0; n < 20; ++n) {
      system_.bout.fish.kind = 1;
      system_.bout.fish.strength = c.strength;
      system_.gaugeTotal = 1.0f;
      system_.reelProgress = 0.5f;
      system_.fishPull = 0.0f;
      system_.phaseTimer = 0.0f;
      system_.fishDemand = 0;
      FishingSetState(&system_, kFishFightCalm);
      ASSERT_EQ(FishingFightStep(&system_, &leader_), kFightToPull);
      EXPECT_GE(system_.phaseLength, c.low);
      EXPECT_LE(system_.phaseLength, c.high);
      // And the rest after it: 2 to 32 at full strength, else 15 more.
      FishingSetState(&system_, kFishFightPull);
      system_.phaseTimer = 0.0f;
      ASSERT_EQ(FishingFightStep(&system_, &leader_), kFightToCalm);
      EXPECT_GE(system_.phaseLength, c.strength == 255 ? 2.0f : 17.0f);
      EXPECT_LE(system_.phaseLength, c.strength == 255 ? 32.0f : 47.0f);
    }
  }
  FishingSetState(&system_, kFishIdle);
}

TEST_F(FishingDriver, HoldingConfirmGainsOnlyOnTheFirstTickAndKindZeroNeverChangesPhase) {
  Start(kCarp);
  system_.frameDelta = 1.0f;
  system_.bout.fish.kind = 0;
  system_.bout.gaugeRise = 0.1f;
  system_.gaugeTotal = 10.0f;
  system_.reelProgress = 1.0f;
  system_.fishPull = 0.0f;
  system_.reelHeld = 0;
  FishingSetState(&system_, kFishFightCalm);
  world_.held = {12};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(FishingFightStep(&system_, &leader_), kFightStay);
  EXPECT_FLOAT_EQ(system_.reelProgress, 1.1f);
  EXPECT_EQ(system_.fishDemand, 0);
  world_.held.clear();
  FishingSetState(&system_, kFishIdle);
}

TEST_F(FishingDriver, CountersSaturateAndAnInvalidSpotSkipsItsBytes) {
  Start(kCarp);
  leader_.signal = 1;  // the landing motion's release
  FishRankEntry rank{kFishCountMax, 0, 1};
  FishSpotState spot{};
  spot.fishTaken = 255;
  struct Case {
    FishSpotState* spotState;
    int32_t group;
  } cases[] = {{&spot, 1}, {nullptr, 3}};
  for (const Case& c : cases) {
    leader_.signal = 1;
    FishingBoutReset(&system_.bout, &system_);
    system_.bout.noFish = 0;
    system_.bout.onLure = 1;
    system_.bout.fish.group = c.group;
    system_.bout.spotState = c.spotState;
    system_.bout.rankEntry = &rank;
    system_.bout.hitSlot = 2;
    system_.bout.place.spotId = c.spotState ? 1 : 40;
    FishingSetState(&system_, kFishLanding);
    std::string log = CaptureStdout([&] {
      FishingLandingStateStep(&system_, &leader_, kFishLanding);
      FishingLandingStateStep(&system_, &leader_, kFishLanding);
    });
    EXPECT_EQ(system_.stateStep.load(), 2) << c.group;
    EXPECT_EQ(rank.catchCount, kFishCountMax);
    if (c.spotState) {
      EXPECT_EQ(spot.fishTaken, 255);
    } else {
      EXPECT_NE(log.find("invalid fish spot id: 40"), std::string::npos) << log;
    }
  }
  FishingSetState(&system_, kFishIdle);
}

TEST_F(FishingDriver, MessagesAreBoundedAndAFormatThatDoesNotFitIsNotFilled) {
  Start(kCarp);
  world_.literals[421] = "%d %s";
  world_.popups.clear();
  CaptureStdout([&] { FishingShowMessage(&system_, 3, false); });
  ASSERT_EQ(world_.popups.size(), 1u);
  EXPECT_EQ(world_.popups[0], "%d %s");
  world_.literals[419] = std::string(400, 'a');
  FishingShowMessage(&system_, 1, false);
  ASSERT_EQ(world_.popups.size(), 2u);
  EXPECT_EQ(world_.popups[1].size(), 127u);
  world_.literals.erase(416);
  FishingShowMessage(&system_, 0, false);
  EXPECT_EQ(world_.popups.size(), 2u);
  // Kind 4 names the monster only while the bout has one.
  FishingShowMessage(&system_, 4, false);
  EXPECT_EQ(world_.popups.size(), 2u);
}

TEST_F(FishingDriver, TheLandingSplashByCatchAndSurface) {
  Start(kCarp);
  struct Case {
    bool landed;
    int32_t flags, group, kind;
    const char* row;  // null: no splash
    float scale;
  } cases[] = {
      {false, 0x200000, 1, 0, "FISH_EFX_LANDING_WATER", 0.75f},
      {false, 0x204000, 1, 0, "FISH_EFX_LANDING_MUD", 0.75f},
      {false, 0, 1, 0, nullptr, 0.0f},
      {true, 0x200000, 1, 3, "FISH_EFX_LANDING_NUSHI_WATER", 1.0f},
      {true, 0x4000, 1, 3, "FISH_EFX_LANDING_NUSHI_MUD", 1.0f},
      {true, 0x200000, 1, 2, "FISH_EFX_LANDING_WATER", 2.0f},
      {true, 0x200000, 2, 1, "FISH_EFX_LANDING_WATER", 1.5f},
      {true, 0x200000, 1, 0, "FISH_EFX_LANDING_WATER", 1.0f},
      {true, 0x200000, 3, 0, "FISH_EFX_LANDING_MONS_WATER", 1.0f},  // no monster: 1
  };
  static float scale = 0.0f;
  GetFishingDriverServices().effect = [](FishingSystem*, const char* row, const Matrix44*, float k) {
    g_world->effects.push_back(row);
    scale = k;
  };
  for (const Case& c : cases) {
    world_.effects.clear();
    world_.sounds.clear();
    FishingBoutReset(&system_.bout, &system_);
    system_.bout.noFish = c.landed ? 0 : 1;
    system_.lureHitFlags = c.landed ? 0 : c.flags;
    system_.bout.hitFlags = c.landed ? c.flags : 0;
    system_.bout.fish.group = c.group;
    system_.bout.fish.kind = c.kind;
    FishingLandingSplash(&system_, c.landed);
    if (!c.row) {
      EXPECT_TRUE(world_.effects.empty());
      EXPECT_TRUE(world_.sounds.empty());
      continue;
    }
    ASSERT_EQ(world_.effects.size(), 1u) << c.row;
    EXPECT_EQ(world_.effects[0], c.row);
    EXPECT_FLOAT_EQ(scale, c.scale) << c.row;
    EXPECT_EQ(world_.sounds, std::vector<int32_t>{1794}) << c.row;
  }
}

TEST(FishingPose, TheCharacterWorkCodeReadsTheFightAndTheCatch) {
  FishingSystem system{};
  struct Case {
    int32_t state, action, group, kind, sizeClass, flags;
    int32_t code;
  } cases[] = {
      {0, 7, 1, 0, 0, 0, 0},     {14, 0, 1, 0, 0, 0, 1},   {15, 3, 1, 0, 0, 0, 2},  {16, 7, 1, 3, 0, 0, 16},
      {16, 6, 1, 3, 0, 0, 15},   {17, 0, 1, 3, 2, 0, 12},  {19, 0, 1, 0, 0, 0, 5},  {19, 0, 1, 1, 1, 0, 6},
      {17, 0, 1, 2, 2, 0, 7},    {19, 0, 2, 0, 0, 2, 18},  {19, 0, 2, 0, 0, 0, 9},  {17, 0, 3, 0, 0, 0, 11},
      {12, 0, 1, 0, 0, 0, 0},    {16, 99, 1, 3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    system.fishingState.store(c.state);
    system.playerAction = c.action;
    system.bout.fish.group = c.group;
    system.bout.fish.kind = c.kind;
    system.bout.sizeClass = c.sizeClass;
    system.bout.fish.flags = c.flags;
    EXPECT_EQ(FishingPoseCode(&system), c.code) << c.state << " " << c.action << " " << c.group;
  }
}

TEST_F(FishingDriver, SpeedLinesFillWhileFadingInAndStopWithinTheirBuffer) {
  Start(kCarp);
  ASSERT_TRUE(FishingRequestStart(&system_, &leader_));
  Tick();
  ASSERT_NE(system_.speedLines, nullptr);
  system_.speedLineRate = 1.0f / 15.0f;
  FishingSpeedLinesStep(&system_, 1.0f);
  EXPECT_GT(system_.speedLineVertexCount, 0);
  EXPECT_LE(system_.speedLineVertexCount, kFishSpeedLineVertices);
  EXPECT_EQ(system_.speedLineVertexCount % 3, 0);
  system_.speedLineRate = -1.0f;
  FishingSpeedLinesStep(&system_, 1.0f);
  EXPECT_EQ(system_.speedLineVertexCount, 0);
}

}  // namespace
}  // namespace fishing_driver_test
