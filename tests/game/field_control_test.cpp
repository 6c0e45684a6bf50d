#include "game/field_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_object.h"
#include "game/object_refs.h"
#include "platform/action_bindings.h"
#include "platform/input.h"
#include "support/pressed_actions.h"
#include "support/capture.h"

namespace {

// A character with the answers a test sets; a heal brings it to 1 HP once a test allows it.
struct FakeChr : SceneObject {
  float hp = 100.0f;
  int32_t kind = 1;
  std::string motion;
  float pos[3] = {};
  bool healable = false;

  float GetHP() const override { return hp; }
  int32_t Kind() const override { return kind; }
  void Heal() override {
    if (healable) hp = 1.0f;
  }
  bool StartMotion(const char* m) override {
    motion = m;
    return true;
  }
  void PlaceAt(float x, float y, float z) override {
    pos[0] = x;
    pos[1] = y;
    pos[2] = z;
  }
};
SceneObject* AsChr(FakeChr* c) { return c; }

class FieldControlTest : public testing::Test {
 protected:
  FieldControlTest() {
    ResetGameArea();
    Current() = this;
    GameContext* c = context.get();
    ObjectChannelInit(c->objects.get());
    scene->context = c;
    c->scene = scene.get();
    scene->baseStep = scene->gameStep = scene->worldStep = 1.0f;
    scene->partyLeaderLock = -1;
    scene->fieldControl.warpEntry = -1;
    // Party places 0-3 hold slots 0-3, whose characters are chrs[0..3].
    for (int32_t p = 0; p < 4; ++p) {
      scene->save.partyOrder.member[p] = p;
      c->objects->partySlots[p].character = AsChr(&chrs[p]);
    }
    c->objects->leader = AsChr(&chrs[0]);
    FieldControlHooks& h = GetFieldControlHooks();
    h.trace = [](const char* name) { Current()->log.push_back(name); };
    h.padActionInput = [](int32_t a) { return Current()->pressed.count(a) > 0; };
    h.sceneChrCount = [](GameScene*) { return 4; };
    h.sceneChr = [](GameScene*, int32_t i) { return AsChr(&Current()->chrs[i]); };
    h.openCampMenu = [](GameScene*, int32_t) { return static_cast<void*>(Current()); };
    h.entryAt = [](int32_t index, MapEntry* out) {
      if (index != 5 && index != 9) return false;
      *out = Current()->entry;
      return true;
    };
    entry = MapEntry{{1, 2, 3}, {0, 1}, "town", 9};
  }
  ~FieldControlTest() override {
    ObjectChannelDestroy(context->objects.get());
    ResetGameArea();
    Current() = nullptr;
  }
  static FieldControlTest*& Current() {
    static FieldControlTest* current = nullptr;  // test-only: the running fixture
    return current;
  }
  // Actions newly pressed this tick: their keys go down (support/pressed_actions.h), and the pad's
  // action input (a character's answer) reports them too.
  void Press(const std::set<int32_t>& actions) {
    keys.Press(actions);
    pressed = actions;
  }
  int32_t& Flag(int32_t n) { return context->gameFlags[n]; }
  bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
  int32_t Posted(const char* text) const {
    const ObjectEventRing& ring = context->objects->ring;
    int32_t n = 0;
    for (int32_t i = 0, r = ring.read; i < ring.count; ++i, r = (r + 1) % kObjectEventRingSize)
      n += std::string(ring.texts[r]) == text;
    return n;
  }
  int32_t Tick() { return PlayerFieldTick(context.get(), scene.get()); }

  std::unique_ptr<GameContext> context = std::make_unique<GameContext>();
  std::unique_ptr<GameScene> scene = std::make_unique<GameScene>();
  FakeChr chrs[4];
  std::vector<std::string> log;
  std::set<int32_t> pressed;
  PressedActions keys;
  MapEntry entry{};
};

TEST_F(FieldControlTest, MenuPrecedence) {
  struct Case {
    const char* what;
    std::set<int32_t> pressed;
    std::set<int32_t> items;
    int32_t flag, request;   // a flag set to 1, a request word set
    float fourthHp;
    const char* opened;      // the camp page opened, or null
    int32_t se;
    int32_t result;
  };
  const Case cases[] = {
      {"camp", {103}, {}, 0, -1, 100.0f, "OpenCampMenu 0", 1006, kFieldEndsBranch | kFieldEndsFrame},
      {"camp on request", {}, {}, 0, kRequestCamp, 100.0f, "OpenCampMenu 0", 1006, kFieldEndsBranch | kFieldEndsFrame},
      {"fourth place down stops the list", {103, 44}, {580}, 0, -1, 0.0f, nullptr, -1, 0},
      {"page 1", {35}, {}, 0, -1, 100.0f, "OpenCampMenu 1", 1008, kFieldEndsBranch},
      {"page 1 blocked", {35}, {}, 537, -1, 100.0f, nullptr, -1, 0},
      {"page 6", {44}, {580}, 0, -1, 100.0f, "OpenCampMenu 6", 2555, kFieldEndsBranch},
      {"page 6 refused", {44}, {580}, 666, -1, 100.0f, nullptr, 1005, 0},
      {"page 4", {43}, {}, 0, -1, 100.0f, "OpenCampMenu 4", 1008, kFieldEndsBranch},
      {"page 4 refused", {43}, {}, 582, -1, 100.0f, nullptr, 1005, 0},
      {"action pictures", {40}, {}, 0, -1, 100.0f, nullptr, 1006, kFieldEndsBranch | kFieldEndsFrame},
      {"warp menu", {}, {581}, 0, kRequestWarp, 100.0f, nullptr, 1024, kFieldEndsBranch},
  };
  for (const Case& c : cases) {
    log.clear();
    Press(c.pressed);
    // The items owned: one of each in the bag.
    std::fill(std::begin(scene->save.bag.count), std::end(scene->save.bag.count), int16_t{0});
    for (int32_t item : c.items) scene->save.bag.count[item] = 1;
    chrs[3].hp = c.fourthHp;
    Flag(c.flag) = 1;
    Flag(0) = 0;
    scene->menuHandle = nullptr;
    scene->screenMode = 0;
    for (int32_t& r : scene->menuRequests) r = 0;
    scene->menuRequests[4] = 1;  // the spare word goes too
    if (c.request >= 0) scene->menuRequests[c.request] = 1;
    EXPECT_EQ(Tick(), c.result) << c.what;
    for (int32_t r : scene->menuRequests) EXPECT_EQ(r, 0) << c.what;
    const bool anyOpened = std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("OpenCamp", 0) == 0; });
    EXPECT_EQ(anyOpened, c.opened != nullptr) << c.what;
    if (c.opened) {
      EXPECT_TRUE(Logged(c.opened)) << c.what;
    }
    if (c.se >= 0) {
      EXPECT_TRUE(Logged("PlaySE " + std::to_string(c.se))) << c.what;
    }
    Flag(c.flag) = 0;
  }
  EXPECT_EQ(Posted("system:sys_warpmenu"), 1);
}

TEST_F(FieldControlTest, BattleClocksStopAtTheirLimits) {
  FakeChr boss;
  context->registeredBoss = AsChr(&boss);
  scene->battleMode = 1;
  scene->bossTimer = 1799999.5;
  Flag(654) = 1;
  Tick();
  Tick();
  EXPECT_DOUBLE_EQ(scene->bossTimer, 1800000.0);
  EXPECT_EQ(Flag(557), 59999999);
  EXPECT_EQ(Flag(655), 67);
  // A down boss stops the clocks.
  boss.hp = 0.0f;
  scene->bossTimer = 10.0;
  Tick();
  EXPECT_DOUBLE_EQ(scene->bossTimer, 10.0);
  context->registeredBoss = nullptr;
}

TEST_F(FieldControlTest, TimedEventQueuesItsLabelOnce) {
  scene->battleMode = 2;
  Flag(557) = 2;
  std::snprintf(scene->timedEventLabel, sizeof scene->timedEventLabel, "%s", "ev:timeup");
  for (int32_t i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(Flag(557), 0);
  EXPECT_EQ(Posted("ev:timeup"), 1);
  EXPECT_EQ(scene->timedEventLabel[0], '\0');
  Flag(557) = 1;
  Tick();
  EXPECT_EQ(context->objects->ring.count, 1) << "an empty label queues nothing";
}

TEST_F(FieldControlTest, MapJumpRunsOneTwoThreeZero) {
  Flag(506) = 1;
  scene->fieldControl.warpEntry = 5;
  scene->fieldControl.warpTimer = -1.0f;
  std::vector<int32_t> states{1};
  for (int32_t i = 0; i < 40 && Flag(506) != 0; ++i) {
    MapJumpStep(context.get(), scene.get());
    if (states.empty() || states.back() != Flag(506)) states.push_back(Flag(506));
  }
  EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 3, 0}));
  EXPECT_STREQ(scene->fieldControl.warpMapText, "map/town/town.arg");
  EXPECT_EQ(scene->fieldControl.warpEntry, -1);
  EXPECT_TRUE(Logged("SetAtode 12"));
}

TEST_F(FieldControlTest, MapJumpEnds) {
  struct Case {
    const char* what;
    const char* name;
    uint32_t state;
    int32_t ticksInState3;
  };
  // A move-only entry ends at warpTimer 5 (7 steps down from 12); an event taking the player
  // ends the jump in the tick it happens.
  for (const Case c : {Case{"move only", "town#M", 0u, 7}, Case{"event", "town", 1u, 1}}) {
    std::snprintf(entry.mapName, sizeof entry.mapName, "%s", c.name);
    Flag(506) = 3;
    scene->fieldControl.warpEntry = 5;
    scene->fieldControl.warpTimer = 12.0f;
    context->sceneState = c.state;
    int32_t ticks = 0;
    while (Flag(506) != 0 && ticks < 40) {
      MapJumpStep(context.get(), scene.get());
      ++ticks;
    }
    EXPECT_EQ(ticks, c.ticksInState3) << c.what;
    EXPECT_FLOAT_EQ(scene->fieldControl.warpTimer, 0.0f) << c.what;
  }
  context->sceneState = 0;
  // A missing entry.
  Flag(506) = 2;
  scene->fieldControl.warpEntry = 77;
  const std::string out = CaptureStdout([&] { MapJumpStep(context.get(), scene.get()); });
  EXPECT_EQ(Flag(506), 0);
  EXPECT_NE(out.find("Not Found Entry No\n"), std::string::npos) << out;
}

TEST_F(FieldControlTest, ArrivalHealsOrHidesDownMembers) {
  for (int32_t autoHeal : {1, 0}) {
    log.clear();
    chrs[2].hp = 0.0f;
    chrs[2].motion.clear();
    chrs[2].pos[2] = 0.0f;
    Flag(509) = autoHeal;
    Flag(506) = 2;
    scene->fieldControl.warpEntry = 5;
    chrs[2].healable = true;
    MapJumpStep(context.get(), scene.get());
    EXPECT_EQ(Flag(506), 3);
    if (autoHeal) {
      EXPECT_TRUE(Logged("AddHP"));
      EXPECT_FLOAT_EQ(chrs[2].hp, 1.0f);
      EXPECT_EQ(chrs[2].motion.substr(0, 4), "ANI_");
    } else {
      EXPECT_FALSE(Logged("AddHP"));
      EXPECT_FLOAT_EQ(chrs[2].pos[2], -10000.0f);
    }
  }
}

}  // namespace

// A key held on the field lifts the achievement hold and the held confirm; with nothing held
// both stay.
TEST_F(FieldControlTest, AnyKeyHeldLiftsTheHolds) {
  for (const bool held : {false, true}) {
    context->unlockBlocked = 1;
    context->confirmHeld = 1;
    Press({});
    if (held) GetKeyboardInput()->held['Q'] = 5;
    Tick();
    EXPECT_EQ(context->unlockBlocked, held ? 0 : 1) << held;
    EXPECT_EQ(context->confirmHeld, held ? 0 : 1) << held;
  }
}
