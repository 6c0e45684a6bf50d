#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "game/game_area.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/side_modes.h"
#include "support/capture.h"
#include "support/fake_objects.h"
#include "support/watchdog.h"
#include "support/text_cat.h"

namespace {

// A party of three (slot 0, slot 2 and its alternate form in slot 12) and named objects.
struct RefScene {
  FakeObjectWorld w;
  FakeObject *aria, *bran, *branAlt, *self;
  RefScene() {
    ObjectChannel& ch = *w.game->objects;
    aria = w.Add("Aria", 1);
    bran = w.Add("Bran", 2);
    branAlt = w.Add("BranAlt", 3);
    for (FakeObject* p : {aria, bran, branAlt}) p->player = 1;
    const std::pair<int32_t, FakeObject*> slots[] = {{0, aria}, {2, bran}, {12, branAlt}};
    for (const auto& [slot, o] : slots) {
      std::strcpy(ch.partySlots[slot].name, o->name);
      ch.partySlots[slot].character = Handle(o);
    }
    ch.partyOrder[0] = 0;
    ch.partyOrder[1] = -1;
    ch.partyOrder[2] = 2;
    ch.partyOrder[3] = -1;
    ch.altFlags[2] = 1;
    self = w.Add("self", 50);
  }
};

}  // namespace

TEST(ObjectRefs, ParseObjectRefAndFindPartyRef) {
  RefScene s;
  FakeObjectWorld& w = s.w;
  FakeObject* player5 = w.Add("PLAYER5");
  FakeObject* player0 = w.Add("PLAYER0");
  FakeObject* playerX = w.Add("PLAYERx");
  w.Add("this", 7);
  FakeObject* secondThis = w.Add("this", 8);
  FakeObject* four = w.Add("four", 4);
  FakeObject* minusThree = w.Add("minus", -3);
  FakeObject* ghost = w.Add("ghost", 90);
  FakeObject* ghost10 = w.Add("ghost10", 91);
  FakeObject* asleep = w.Add("asleep", 92);
  asleep->registered = 0;
  w.MarkGone(ghost, 27);
  w.MarkGone(ghost10, 10);
  w.game->objects->leader = Handle(s.aria);
  struct Case {
    const char* text;
    int32_t n;
    FakeObject* expect;
  };
  const Case cases[] = {
      {"PLAYER5", 0, player5},  // not a keyword: a name
      {"PLAYER0", 0, player0},
      {"PLAYERx", 0, playerX},
      {"PLAYER1", 0, s.aria},
      {"PLAYER2", 0, nullptr},  // empty position
      {"PLAYER3", 0, s.branAlt},  // slot 2 with its alternate flag
      {"Bran", 0, s.branAlt},
      {"LEADER", 0, s.aria},
      {"UID=3.5", 0, four},
      {"UID=-2.5", 0, minusThree},
      {"UID=4", 0, four},
      {"UID=12345", 0, nullptr},
      {"this", 0, s.self},
      {"this", 1, secondThis},  // the second object of that name
      {"Aria", 1, nullptr},
      {"ghost", 0, nullptr},   // queued for release (27)
      {"ghost10", 0, nullptr}, // queued for release (10)
      {"UID=91", 0, nullptr},
      {"asleep", 0, nullptr},
      {"nobody", 0, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseObjectRef(w.game, c.text, Handle(s.self), c.n), Handle(c.expect)) << c.text << " n=" << c.n;

  const std::pair<const char*, int32_t> party[] = {
      {"Bran", 12}, {"BranAlt", 12}, {"Aria", 0}, {"PLAYER1", 0}, {"PLAYER3", 12},
      {"PLAYER2", -1}, {"LEADER", 0}, {"nobody", -1},
  };
  for (const auto& [text, slot] : party) EXPECT_EQ(FindPartyRef(w.game, text), slot) << text;
  w.game->objects->altFlags[2] = 0;
  EXPECT_EQ(FindPartyRef(w.game, "BranAlt"), 2);
  EXPECT_EQ(ParseObjectRef(w.game, "BranAlt", nullptr, 0), Handle(s.bran));
}

TEST(ObjectEvents, ModeWordAndObjectsThatActAtOnce) {
  FakeObjectWorld w;
  ObjectChannel& ch = *w.game->objects;
  FakeObject* box = w.Add("box");
  box->treasureBox = 1;
  FakeObject* door = w.Add("door");
  door->door = 1;
  door->doorMode = 1;
  door->doorIds[0] = 10;
  door->doorState = 10;
  FakeObject* fish = w.Add("fish");
  fish->flagByte = 0x4;

  for (int32_t mode : {1, 101}) {
    SetFlag(w.game, kGameModeFlag, mode);
    EXPECT_EQ(PostObjectEvent(w.game, "f:l", nullptr), 0);
    EXPECT_EQ(PostObjectEvent(w.game, "TBOX", Handle(box)), 0);
  }
  EXPECT_EQ(ch.ring.count, 0);
  EXPECT_TRUE(w.events.empty());
  SetFlag(w.game, kGameModeFlag, 0);

  EXPECT_EQ(PostObjectEvent(w.game, "TBOX", Handle(box)), 1);
  EXPECT_EQ(PostObjectEvent(w.game, "TBOX", Handle(door)), 0);
  EXPECT_EQ(PostObjectEvent(w.game, "TBOX", nullptr), 0);
  EXPECT_EQ(PostObjectEvent(w.game, "DOOR", Handle(door)), 1);
  door->doorMode = 3;
  door->doorIds[2] = 12;
  door->doorState = 12;
  EXPECT_EQ(PostObjectEvent(w.game, "DOOR", Handle(door)), 1);
  door->doorState = 99;
  EXPECT_EQ(PostObjectEvent(w.game, "DOOR", Handle(door)), 1);  // handled, nothing to do
  EXPECT_EQ(w.events, (std::vector<std::string>{"open box", "keycheck door", "close door"}));

  // A live fish-type object's catch goes to the fishing mode (which caps the count); a dead one's
  // does not.
  struct Fishing final : FishingSideMode {
    int32_t caught = 0;
    void CountMonsterCatch(GameContext*) override { ++caught; }
  } fishing;
  GetGameArea().fishingMode = &fishing;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PostObjectEvent(w.game, "MONSFISH", Handle(fish)), 0);
  EXPECT_EQ(fishing.caught, 3);
  fish->dead = 1;
  PostObjectEvent(w.game, "MONSFISH", Handle(fish));
  EXPECT_EQ(fishing.caught, 3);
  GetGameArea().fishingMode = nullptr;
  EXPECT_EQ(ch.ring.count, 0);  // none of these queue anything

  EXPECT_EQ(PostObjectEvent(w.game, "system:tear_lost", nullptr), 1);
  EXPECT_TRUE(FindPostedEvent(w.game, "system:tear_lost", nullptr));
  EXPECT_FALSE(FindPostedEvent(w.game, "system:other", nullptr));
}

// The 65th pending event drops only the oldest; the ring does not look empty afterwards.
TEST(ObjectEvents, AFullRingDropsOnlyTheOldest) {
  FakeObjectWorld w;
  ObjectChannel& ch = *w.game->objects;
  const std::string out = CaptureStdout([&] {
    for (int i = 0; i < kObjectEventRingSize + 1; ++i)
      EXPECT_EQ(PostObjectEvent(w.game, ("f:e" + std::to_string(i)).c_str(), nullptr), 1);
  });
  EXPECT_NE(out.find("!Err! "), std::string::npos);
  EXPECT_EQ(ch.ring.count, kObjectEventRingSize);
  EXPECT_EQ(std::string(ch.ring.texts[ch.ring.read]), "f:e1");
  EXPECT_FALSE(FindPostedEvent(w.game, "f:e0", nullptr));
  EXPECT_TRUE(FindPostedEvent(w.game, "f:e64", nullptr));
  const std::string longText(100, 'x');
  PostObjectEvent(w.game, longText.c_str(), nullptr);
  const int32_t last = (ch.ring.write + kObjectEventRingSize - 1) % kObjectEventRingSize;
  EXPECT_EQ(std::string(ch.ring.texts[last]), longText.substr(0, 63));
}

// Four threads post at once below the ring's capacity: every event arrives.
TEST(ObjectEvents, PostsFromFourThreadsLoseNothing) {
  FakeObjectWorld w;
  Watchdog dog(30, "object event posts");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kObjectEventRingSize / 4; ++i)
        PostObjectEvent(w.game, Cat("t", t, ":", i).c_str(), nullptr);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(w.game->objects->ring.count, kObjectEventRingSize);
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < kObjectEventRingSize / 4; ++i)
      EXPECT_TRUE(FindPostedEvent(w.game, Cat("t", t, ":", i).c_str(), nullptr));
}

// In a wave-defence battle its events go to the battle and nothing is queued.
TEST(ObjectEvents, BattleEventsGoToTheBattle) {
  FakeObjectWorld w;
  static std::vector<std::string>* reports = nullptr;  // test-only: what the battle heard
  std::vector<std::string> heard;
  reports = &heard;
  ObjectEventHooks& e = GetObjectEventHooks();
  e.battleRunning = [](GameContext*) { return true; };
  e.battleReport = [](GameContext*, int32_t event, SceneObject* o) {
    reports->push_back(std::to_string(event) + " " + Fake(o)->name);
  };
  GameScene* scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
  w.game->scene = scene;
  FakeObject* crystal = w.Add("crystal");
  FakeObject* dead = w.Add("dead");
  dead->dead = 1;
  EXPECT_EQ(PostObjectEvent(w.game, "INTBTL_HIT", Handle(crystal)), 0);
  EXPECT_EQ(PostObjectEvent(w.game, "INTBTL_HIT", Handle(dead)), 0);
  EXPECT_EQ(PostObjectEvent(w.game, "ITC_GENERATOR", Handle(crystal)), 0);
  EXPECT_EQ(PostObjectEvent(w.game, "ITC_CRYSTAL", Handle(crystal)), 0);
  EXPECT_EQ(PostObjectEvent(w.game, "ITC_OTHER", Handle(crystal)), 1);  // an ordinary event
  EXPECT_EQ(heard, (std::vector<std::string>{"0 crystal", "2 crystal", "3 crystal"}));
  EXPECT_EQ(w.game->objects->ring.count, 1);
  w.game->scene = nullptr;
  MemFree(scene);
  reports = nullptr;
}
