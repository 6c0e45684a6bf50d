#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "chara/char_ai.h"
#include "game/object_refs.h"
#include "game/screen_fade.h"
#include "libmisc/entrytable.h"
#include "libmisc/libmisc_area.h"
#include "support/ai_world.h"

namespace char_interact_test {
namespace {

using aiworld::AiChr;
using aiworld::BoxArea;
using aiworld::P;
using aiworld::World;

void PutI32(uint8_t* rec, int offset, int32_t v) { std::memcpy(rec + offset, &v, 4); }
void PutF32(uint8_t* rec, int offset, float v) { std::memcpy(rec + offset, &v, 4); }

// One active record each: exits (box at x, y of half size h, tall) and camera boxes (named).
struct Tables {
  std::vector<uint8_t> exitBytes, boxBytes;
  EntryTable exits{};
  EventBoxTable boxes{};
  std::vector<std::string> names;
  std::vector<int32_t> kinds;
  std::vector<uint8_t> active;

  void AddExit(float x, float y, float h) {
    std::vector<uint8_t> rec(kEntryRecordSize, 0);
    PutI32(rec.data(), 128, 1);
    PutF32(rec.data(), 132, x);
    PutF32(rec.data(), 136, y);
    PutF32(rec.data(), 140, -10);
    PutF32(rec.data(), 144, h);
    PutF32(rec.data(), 148, h);
    PutF32(rec.data(), 152, 40);
    exitBytes.insert(exitBytes.end(), rec.begin(), rec.end());
    exits = EntryTable{exits.count + 1, exitBytes.data()};
  }
  void AddBox(const char* name, int32_t kind, float x, float y, float h) {
    std::vector<uint8_t> rec(kEventBoxRecordSize, 0);
    std::memcpy(rec.data(), name, std::strlen(name));
    PutI32(rec.data(), 132, 1);
    PutI32(rec.data(), 136, 0);  // a box volume
    PutF32(rec.data(), 144, x);
    PutF32(rec.data(), 148, y);
    PutF32(rec.data(), 152, -10);
    PutF32(rec.data(), 156, h);
    PutF32(rec.data(), 160, h);
    PutF32(rec.data(), 164, 40);
    boxBytes.insert(boxBytes.end(), rec.begin(), rec.end());
    boxes = EventBoxTable{boxes.count + 1, boxBytes.data()};
    names.emplace_back(name);
    kinds.push_back(kind);
    active.push_back(1);
  }
  static Tables*& Current() {
    static Tables* current = nullptr;  // test-only: the tables the hooks answer from
    return current;
  }
  void Install() {
    Current() = this;
    CharAiHooks& h = GetCharaArea().aiHooks;
    h.exitTable = []() -> const EntryTable* { return &Current()->exits; };
    h.exitDestination = [](int32_t) { return 3; };
    h.cameraBoxes = []() { return &Current()->boxes; };
    h.cameraBoxKind = [](int32_t b) { return Current()->kinds[static_cast<size_t>(b)]; };
    h.cameraBoxName = [](int32_t b) { return Current()->names[static_cast<size_t>(b)].c_str(); };
    h.cameraBoxActive = [](int32_t b) { return &Current()->active[static_cast<size_t>(b)]; };
    h.defaultCamera = [](float out[4]) {
      const float cam[4] = {20, 45, -15, 2};  // L, F, D, H
      std::memcpy(out, cam, sizeof cam);
      return true;
    };
  }
  ~Tables() { Current() = nullptr; }
};

AiChr* Talker(World& w, Vec4 pos, const char* label = "npc:talk") {
  AiChr* c = w.Add(2, pos);
  std::snprintf(c->m_placeText1, sizeof c->m_placeText1, "%s", label);
  std::snprintf(c->m_text, sizeof c->m_text, "Orla");
  std::snprintf(c->m_name, sizeof c->m_name, "npc01");
  return c;
}

TEST(InteractTarget, NearestWithTheCorpseRule) {
  struct Case {
    float nearCorpse, farCorpse;
    int expected;  // 0 near, 1 far, -1 none
  };
  for (const Case& c : {Case{0, 0, 0}, Case{5, 0, 1}, Case{5, 5, -1}}) {
    World w;
    w.Record();
    AiChr* leader = w.AddLeader(P(0, 0, 0));
    AiChr* nearNpc = Talker(w, P(std::sqrt(3.0f), 0, 0));  // squared distance 3
    AiChr* farNpc = Talker(w, P(0, 2, 0));                 // 4
    Talker(w, P(0, -1, 0), "-");                           // no talk label
    AiChr* dead = Talker(w, P(-1, 0, 0));
    dead->m_baseHp = 0.0f;
    nearNpc->m_corpseTime = c.nearCorpse;
    farNpc->m_corpseTime = c.farCorpse;
    leader->m_interactTarget = dead;
    FindInteractTarget(leader);
    CCharMgr* want = c.expected == 0 ? nearNpc : c.expected == 1 ? farNpc : nullptr;
    EXPECT_EQ(leader->m_interactTarget, want) << c.nearCorpse << " " << c.farCorpse;
  }
}

// A member of the party standing next to the leader is passed over for the villager beyond it:
// the members spawn with the empty text "--------" as their talk label and a party index.
TEST(InteractTarget, PartyMembersAreNotTalkedTo) {
  World w;
  w.Record();
  AiChr* leader = w.AddLeader(P(0, 0, 0));
  AiChr* member = Talker(w, P(0.5f, 0, 0), "--------");
  member->m_kind = 1;
  member->m_partyIndex = 1;
  AiChr* villager = Talker(w, P(2, 0, 0));
  FindInteractTarget(leader);
  EXPECT_EQ(leader->m_interactTarget, villager);
  villager->m_pos.x = 10.0f;  // out of reach: nobody is left to talk to
  FindInteractTarget(leader);
  EXPECT_EQ(leader->m_interactTarget, nullptr);
}

TEST(InteractTarget, PromptTexts) {
  LibmiscArea& lib = GetLibmiscArea();
  const char* saved[3] = {lib.literalTexts[0], lib.literalTexts[1], lib.literalTexts[487]};
  lib.literalTexts[0] = "Talk to %s %d%%";
  lib.literalTexts[1] = "Examine";
  lib.literalTexts[487] = "Look:";
  struct Case {
    int32_t kind;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {2, "Orla", "Talk to Orla %d%"},  // the text is data: only its %s and %% are read
      {16, "npc01", "Examine"},          // text equal to the name
      {16, "-", "Examine"},
      {16, "Old well", "#76BLook:Old well"},
  };
  for (const Case& c : cases) {
    World w;
    w.Record();
    AiChr* leader = w.AddLeader(P(0, 0, 0));
    AiChr* t = Talker(w, P(1, 0, 0));
    t->m_kind = c.kind;
    std::snprintf(t->m_text, sizeof t->m_text, "%s", c.text);
    FindInteractTarget(leader);
    ASSERT_EQ(w.rec.popups.size(), 1u) << c.text;
    EXPECT_EQ(w.rec.popups[0], c.expected);
    EXPECT_EQ(leader->m_promptHeld, 1) << "confirm not held, leader idle";
  }
  lib.literalTexts[0] = saved[0];
  lib.literalTexts[1] = saved[1];
  lib.literalTexts[487] = saved[2];
}

TEST(EventAreas, FollowerMayStayInsideButNotEnterASecondArea) {
  World w;
  w.AddLeader(P(100, 100, 0));
  w.AddArea(0x100, P(-5, -5, 0), P(5, 5, 0));
  w.AddArea(0x100, P(4, -5, 0), P(12, 5, 0));
  AiChr* f = w.Add(1, P(0, 0, 0));
  f->m_areaCount = -1;  // placed inside while an event held the party
  const float inside[3] = {1, 0, 0}, inside2[3] = {2, 1, 0}, overlap[3] = {4.5f, 0, 0};
  EXPECT_EQ(GateEventAreaMove(f, inside), 0);
  EXPECT_EQ(f->m_areaCount, 1);
  EXPECT_EQ(f->GetPos()->x, 0.0f) << "the move itself is left to the caller";
  EXPECT_EQ(GateEventAreaMove(f, inside2), 0);
  EXPECT_EQ(GateEventAreaMove(f, overlap), 4);
  // A character that is not a party member is always sent back.
  AiChr* npc = w.Add(2 | 1, P(20, 20, 0));
  npc->m_lastFreePos = P(20, 20, 0);
  EXPECT_EQ(GateEventAreaMove(npc, inside), 1);
  EXPECT_EQ(npc->GetPos()->x, 20.0f);
}

TEST(EventAreas, PostsTheAreaEventOnEntryOnly) {
  World w;
  AiChr* leader = w.AddLeader(P(0, 0, 0));
  BoxArea* area = w.AddArea(0x200, P(-2, -2, 0), P(2, 2, 0));
  std::snprintf(area->m_placeText1, sizeof area->m_placeText1, "ev:enter");
  EXPECT_EQ(CheckEventAreas(leader, false, false, nullptr, 0), 1);
  EXPECT_TRUE(FindPostedEvent(w.context(), "ev:enter", nullptr));
  EXPECT_EQ(area->m_inside, 1);
  int32_t list[4] = {};
  EXPECT_EQ(CheckEventAreas(leader, true, false, list, 4), 1);
  area->m_queryExclusion = 1;
  EXPECT_EQ(CheckEventAreas(leader, true, false, list, 4), 0);
}

TEST(EventAreas, ExitWithTheEscortLeftBehind) {
  struct Case {
    float escortAt;
    bool lost;
  };
  for (const Case& c : {Case{25, true}, Case{10, false}}) {
    World w;
    w.Record();
    ScreenFade fade{};
    BindScreenFade(&fade);
    Tables t;
    t.AddExit(0, 0, 3);
    t.Install();
    static CCharMgr* escort = nullptr;
    AiChr* leader = w.AddLeader(P(0, 0, 0));
    escort = w.Add(2, P(c.escortAt, 0, 0));
    GetCharaArea().aiHooks.escortChr = []() { return escort; };
    CheckEventAreas(leader, false, false, nullptr, 0);
    EXPECT_EQ(FindPostedEvent(w.context(), "system:tear_lost", leader), c.lost);
    // The exit starts an 11-frame covering fade; a lost escort starts none.
    EXPECT_EQ(fade.kind, c.lost ? 0 : 2);
    EXPECT_EQ(fade.frames, c.lost ? 0 : 12);
    BindScreenFade(nullptr);
    EXPECT_EQ(GetCharaArea().interact.exitInProgress, c.lost ? -1 : 0);
    EXPECT_EQ(GetFlag(w.context(), 506), c.lost ? 0 : 1);
  }
}

TEST(EventAreas, DefaultCameraBoxReadsItsName) {
  World w;
  w.Record();
  Tables t;
  t.AddBox("T30I2L8", 0, 0, 0, 3);
  t.AddBox("T5", 2, 0, 0, 3);  // other kinds are skipped
  t.Install();
  AiChr* leader = w.AddLeader(P(0, 0, 0));
  CheckEventAreas(leader, false, false, nullptr, 0);
  ASSERT_EQ(w.rec.cameraMoves.size(), 1u);
  EXPECT_EQ(w.rec.cameraMoves[0], (std::vector<float>{30, 2, 8, 45, -15, 2}));
  EXPECT_EQ(GetCharaArea().interact.currentBox, 0);
  // The box switched off: the current box is dropped and nothing is searched that frame.
  t.active[0] = 0;
  CheckEventAreas(leader, false, false, nullptr, 0);
  EXPECT_EQ(GetCharaArea().interact.currentBox, -1);
  EXPECT_EQ(w.rec.cameraMoves.size(), 1u);
}

}  // namespace
}  // namespace char_interact_test
