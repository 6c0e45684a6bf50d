// A party member's character from its party-table entry: built by its class name or reused,
// then named, linked to its member records and set active; entries that cannot give one give
// null.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "field/field_area.h"
#include "field/spawn_party.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "support/capture.h"
#include "support/chara_world.h"

namespace {

struct SpawnTest : testing::Test {
  CharaWorld world;
  std::unique_ptr<GameScene> scene = std::make_unique<GameScene>();
  std::vector<std::string> calls;

  SpawnTest() {
    ResetFieldArea();
    scene->context = world.game;
    static SpawnTest* current;  // test-only: the hooks' way back to the fixture
    current = this;
    PlaceHooks& place = GetFieldArea().place;
    place.spawnCharacterFromParam = [](const char* name) -> CArrangeBase* {
      current->calls.push_back(std::string("param ") + name);
      return std::string(name) == "hero" ? AddArrangeObject(new CCharMgr()) : nullptr;
    };
    SpawnPartyHooks& h = GetFieldArea().spawnParty;
    h.bindMember = [](CCharMgr*, int32_t index, PartyMemberRecord* record, bool paired) {
      current->calls.push_back("member " + std::to_string(index) + (paired ? " paired" : "") +
                               (record == &current->scene->save.members[index] ? " record" : " other"));
    };
    h.collectMarkedNodes = [](CCharMgr*) { current->calls.push_back("collect"); };
    h.updateMarkedNodes = [](CCharMgr*) { current->calls.push_back("update"); };
  }
  ~SpawnTest() override { ResetFieldArea(); }

  PartySlotRef& Entry(int32_t i, const char* name, const char* cls) {
    PartySlotRef& e = world.game->objects->partySlots[i];
    std::snprintf(e.name, sizeof e.name, "%s", name);
    std::snprintf(e.display, sizeof e.display, "%s of the party", name);
    std::snprintf(e.className, sizeof e.className, "%s", cls);
    return e;
  }
};

TEST_F(SpawnTest, BuildsTheClassAndLinksTheMember) {
  PartySlotRef& e = Entry(12, "A_NAME_OF_THIRTY_ONE_CHARACTERS", "HERO");
  scene->save.partyOrder = PartyOrder{{12, -1, -1, -1}};
  world.game->gameFlags[513 + 2] = 1;  // member 2 has joined
  CCharMgr* chr = nullptr;
  CaptureStdout([&] { chr = SpawnPartyMember(scene.get(), &e); });
  ASSERT_NE(chr, nullptr);
  EXPECT_EQ(e.character, chr);
  EXPECT_STREQ(e.className, "HERO");  // the creation lower-cases a copy
  EXPECT_EQ(chr->m_kind, 1);
  EXPECT_STREQ(chr->m_name, "A_NAME_OF_THIRTY_ONE_CHARACTER");  // 30 characters kept
  EXPECT_STREQ(chr->m_text, "A_NAME_OF_THIRTY_ONE_CHARACTERS of the party");
  EXPECT_EQ(chr->m_partyIndex, 12);
  EXPECT_STREQ(chr->m_scriptLabel, "--------");
  EXPECT_STREQ(chr->m_placeText2, "--------");
  EXPECT_EQ(chr->m_active, 1);
  EXPECT_EQ(chr->m_registered, 1);  // taken by the character passes and the draw pass
  EXPECT_EQ(calls, (std::vector<std::string>{"param hero", "member 12 paired record", "collect", "update"}));
  // The formation follows the party: position 0's disguise form 12 stands for member 2 (id 3).
  EXPECT_EQ(scene->roster.formation[0], 3);

  // Spawned again, the entry's character is reused.
  calls.clear();
  CCharMgr* again = nullptr;
  CaptureStdout([&] { again = SpawnPartyMember(scene.get(), &e); });
  EXPECT_EQ(again, chr);
  EXPECT_EQ(calls.front(), "member 12 paired record");
}

TEST_F(SpawnTest, EntriesWithoutACharacterGiveNull) {
  PartySlotRef outside{};
  std::snprintf(outside.className, sizeof outside.className, "hero");
  const struct {
    const char* what;
    PartySlotRef* entry;
  } cases[] = {
      {"empty class", &Entry(0, "a", "")},
      {"unknown class", &Entry(1, "b", "nobody")},
      {"not an entry of the table", &outside},
      {"no entry", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CCharMgr* chr = reinterpret_cast<CCharMgr*>(1);
    CaptureStdout([&] { chr = SpawnPartyMember(scene.get(), c.entry); });
    EXPECT_EQ(chr, nullptr);
  }
  EXPECT_EQ(ArrangeCount(), 0);
}

}  // namespace
