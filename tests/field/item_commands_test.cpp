// The item, equipment and skill commands run directly on the party world's scene records: the
// bag, the shortcut slots, the equipment and costume slots, the skill slots and shortcuts, with
// the talk window, the message log and the traced sound engine watching.
#include "field/item_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "chara/player_stub.h"
#include "game/backlog.h"
#include "game/dialog_services.h"
#include "game/scene_requests.h"
#include "party/party_equip.h"
#include "render/kernel/atode.h"
#include "party/party_skills.h"
#include "support/capture.h"
#include "support/fake_item_sounds.h"
#include "support/literal_text_files.h"
#include "support/party_fixture.h"
#include "support/script_command_args.h"

namespace item_commands_test {
namespace {

using script_args::Arg;

constexpr uint16_t kOpGetItem = 0x807B, kOpDeleteItem = 0x807A, kOpUseItem = 0x8125, kOpChangeItemSlot = 0x8079,
                   kOpGetItemMessage = 0x807C, kOpGetItemMessageEx = 0x80C0, kOpGetItemMessageExPlus = 0x80C9,
                   kOpAddItemLog = 0x807D, kOpSetCantUseItem = 0x8123, kOpItemCue = 0x8170, kOpItemBackup = 0x8165,
                   kOpEquipWeapon = 0x8090, kOpEquipArmor = 0x8091, kOpEquipAccessory = 0x8093, kOpEquipCostume = 0x814D,
                   kOpRemovePartyEquip = 0x80CF, kOpRemoveEquipAll = 0x811E, kOpGetSkill = 0x809C,
                   kOpSetSkillShortCut = 0x809D, kOpDelSkillNewMark = 0x8181;

class ItemCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(literals_.loaded);
    SetSceneRequestContext(w_.context);
    GetDialogServices().log = &w_.scene->messageLog;
    InstallInventoryCommands(table_);
    ResetSoundCalls();
  }
  void TearDown() override {
    GetDialogServices().log = nullptr;
    SetSceneRequestContext(nullptr);
  }

  // Runs the command; it always finishes at once and lets the thread go on.
  void Run(uint16_t opcode, const std::vector<Arg>& given, ScriptTarget* owner = nullptr) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    ScriptFuncContext context{};
    ScriptRunState run{};
    int32_t done = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, &context, &run, nullptr, args, owner), next);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(run.cont, 1);
  }

  int16_t& Bag(int32_t item) { return w_.scene->save.bag.count[item]; }
  PartyMemberRecord& Member(int32_t m) { return w_.scene->save.members[m]; }
  TalkWindow& Window() { return w_.scene->talkWindows[0]; }
  static std::vector<int32_t> Played() { return SoundTraceEngine::Numbers(kSoundCallPlayRequest); }

  // True when a message-log entry holds the text.
  bool Logged(const std::string& text) {
    for (const MessageLogEntry& e : w_.scene->messageLog.entries)
      if (std::strstr(e.text, text.c_str())) return true;
    return false;
  }

  PartyWorld w_;
  LiteralTextFiles literals_{{{9, "Gold %d%s"}, {16, "!"}, {17, "#%dI %s x%d%s"}, {18, "#%dI %s%s"}}};
  FakeItemSounds sounds_{1};
  ScriptHandler table_[kScriptCommandCount] = {};
};

// ---- Items ------------------------------------------------------------------------------------

TEST_F(ItemCommandTest, ItemMessageTextsForMoneyCountsAndUnknownItems) {
  w_.Item(5, 10).name = "Herb";
  w_.Entry(5).value7 = 7;
  w_.Item(6, 10);  // no name
  const struct {
    uint16_t opcode;
    std::vector<Arg> args;
    const char* text;
  } cases[] = {
      {kOpGetItemMessage, {663, 3}, "Gold 150!"},
      {kOpGetItemMessage, {660, 1}, "Gold 1!"},
      {kOpGetItemMessage, {667, 2}, "Gold 10000!"},
      {kOpGetItemMessage, {5, 1}, "#7I Herb!"},
      {kOpGetItemMessage, {5, 4}, "#7I Herb x4!"},
      {kOpGetItemMessage, {5, 0}, "!"},
      {kOpGetItemMessage, {5, -3}, "!"},
      {kOpGetItemMessage, {6, 2}, "!"},
      {kOpGetItemMessage, {1116, 2}, "!"},
      {kOpGetItemMessage, {-1, 2}, "!"},
      {kOpGetItemMessageExPlus, {5, 2, 0, " (kept)"}, "#7I Herb x2 (kept)"},
  };
  for (const auto& c : cases) {
    ResetSoundCalls();
    Run(c.opcode, c.args);
    EXPECT_STREQ(Window().text, c.text);
    EXPECT_TRUE(Logged(std::string("#874c") + c.text)) << c.text;
    EXPECT_EQ(Window().active, 1);
    EXPECT_EQ(Window().style, 2);
    // Every message here has the jingle, and the wait for input after it.
    EXPECT_EQ(Played(), std::vector<int32_t>{1089}) << c.text;
    EXPECT_EQ(Window().inputBlockTimer, 90.0f);
  }
}

TEST_F(ItemCommandTest, SoundChoicesAndTheWindowFlags) {
  const struct {
    int32_t choice;
    std::vector<int32_t> played;
    float delay;
  } cases[] = {{0, {1089}, 90.0f}, {1, {1087}, 0.0f}, {2, {1088}, 0.0f},
               {3, {1054}, 0.0f},  {4, {}, 0.0f},       {-1, {}, 0.0f}};
  for (const auto& c : cases) {
    ResetSoundCalls();
    Window().inputBlockTimer = 33.0f;
    Run(kOpGetItemMessageEx, {663, 1, c.choice});
    EXPECT_EQ(Played(), c.played) << c.choice;
    EXPECT_EQ(Window().inputBlockTimer, c.delay) << c.choice;
    EXPECT_STREQ(Window().text, "Gold 50!");
  }
  // Flag 4 keeps the delay the window had; flag 5 keeps the music ducked when it closes.
  Window().inputBlockTimer = 33.0f;
  Run(kOpGetItemMessageExPlus, {663, 1, 0, "", 1, 0});
  EXPECT_EQ(Window().inputBlockTimer, 33.0f);
  EXPECT_EQ(Window().keepMusicDuck, 0);
  Run(kOpGetItemMessageExPlus, {663, 1, 2, "", 0, 1});
  EXPECT_EQ(Window().keepMusicDuck, 1);
}

TEST_F(ItemCommandTest, TheJingleWaitGivesUpAfter500TriesAndStopsAtTheFirstLoadedAnswer) {
  const struct {
    int32_t answer;
    int32_t asked;
  } cases[] = {{1, 1}, {0, 500}, {-1, 500}, {2, 500}};
  for (const auto& c : cases) {
    FakeItemSounds loader(c.answer);
    ResetSoundCalls();
    Run(kOpGetItemMessage, {663, 1});
    EXPECT_EQ(loader.asked, c.asked) << c.answer;
    EXPECT_EQ(loader.lastId, 1089);
    EXPECT_EQ(loader.slept, 2 * (c.asked - (c.answer == 1 ? 1 : 0))) << c.answer;
    // The jingle plays anyway.
    EXPECT_EQ(Played(), std::vector<int32_t>{1089}) << c.answer;
  }
}

// A party member's own script that is not the leader's plays nothing while the event flags hold.
TEST_F(ItemCommandTest, AnInactivePartyMembersMessageIsSilent) {
  FakePartyChr& follower = w_.Member(1);
  follower.alpha = 0.0f;
  w_.context->gameFlags[615] = 1;
  Run(kOpGetItemMessageEx, {663, 1, 2}, &follower);
  EXPECT_EQ(Played(), std::vector<int32_t>{});
  EXPECT_STREQ(Window().text, "Gold 50!");
  w_.context->objects->leader = &follower;
  Run(kOpGetItemMessageEx, {663, 1, 2}, &follower);
  EXPECT_EQ(Played(), std::vector<int32_t>{1088});
  w_.context->objects->leader = nullptr;
}

TEST_F(ItemCommandTest, TheJingleDucksTheMusicUnlessItsStateIsHeld) {
  const struct {
    int8_t before, after;
  } cases[] = {{0, 1}, {1, 1}, {3, 1}, {-1, -1}, {2, 2}};
  for (const auto& c : cases) {
    w_.scene->musicDuck = c.before;
    Run(kOpGetItemMessage, {663, 1});
    EXPECT_EQ(w_.scene->musicDuck, c.after) << int{c.before};
  }
  w_.scene->musicDuck = 0;
  Run(kOpGetItemMessageEx, {663, 1, 1});
  EXPECT_EQ(w_.scene->musicDuck, 0);
}

// A literal text is data: one that asks for other arguments than the message gives is refused
// rather than handed to the formatter.
TEST(ItemCommandTexts, AMismatchedLiteralTextGivesTheSuffixAlone) {
  PartyWorld w;
  LiteralTextFiles literals({{9, "%s gold %d"}, {16, "!"}, {17, "%n%s%s%s"}, {18, "#%ldI %s%s"}});
  FakeItemSounds sounds(1);
  SetSceneRequestContext(w.context);
  w.Item(5, 10).name = "Herb";
  ScriptHandler table[kScriptCommandCount] = {};
  InstallInventoryCommands(table);
  for (const auto& [item, count] : std::vector<std::pair<int32_t, int32_t>>{{663, 3}, {5, 2}, {5, 1}}) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill({item, count}, args);
    ScriptRunState run{};
    int32_t done = 0;
    const std::string log = CaptureStdout([&] { table[kOpGetItemMessage - kScriptOpBase](nullptr, &done, nullptr, &run, nullptr, args, nullptr); });
    EXPECT_STREQ(w.scene->talkWindows[0].text, "!") << item << " " << count;
    EXPECT_NE(log.find("hen"), std::string::npos);
  }
  SetSceneRequestContext(nullptr);
}

TEST_F(ItemCommandTest, GetDeleteAndUseChangeTheBag) {
  w_.Item(5, 10);
  Run(kOpGetItem, {5, 3});
  EXPECT_EQ(Bag(5), 3);
  Run(kOpUseItem, {5, 1});
  EXPECT_EQ(Bag(5), 2);
  Run(kOpDeleteItem, {5, -1});
  EXPECT_EQ(Bag(5), 0);
  Run(kOpGetItem, {5, 2});
  Run(kOpUseItem, {5, -1});
  EXPECT_EQ(Bag(5), 0);
  // Out of range: nothing, and a huge count ends.
  Run(kOpGetItem, {1116, 2});
  Run(kOpGetItem, {5, 2000000000});
  EXPECT_GE(Bag(5), 1);
}

TEST_F(ItemCommandTest, ChangeItemSlotStoresHeldItemsOnly) {
  w_.Item(5, 10);
  Bag(5) = 1;
  Bag(7) = 0;
  const struct {
    int32_t slot, item, stored;
  } cases[] = {{2, 5, 5}, {2, 7, -1}, {0, 1116, -1}, {5, -1, -1}, {5, -2000000000, -1}, {1, 5, 5}};
  for (const auto& c : cases) {
    w_.scene->party.bonusItems[c.slot] = 99;
    Run(kOpChangeItemSlot, {c.slot, c.item});
    EXPECT_EQ(w_.scene->party.bonusItems[c.slot], c.stored) << c.slot << " " << c.item;
  }
  // Slots outside 0-5 change nothing.
  for (int32_t& s : w_.scene->party.bonusItems) s = 42;
  Run(kOpChangeItemSlot, {6, 5});
  Run(kOpChangeItemSlot, {-1, 5});
  for (int32_t s : w_.scene->party.bonusItems) EXPECT_EQ(s, 42);
}

TEST_F(ItemCommandTest, AddItemLogPutsTheLeaderNameIntoBothTextsAndCutsLongOnes) {
  w_.Item(5, 10).name = "Herb";
  CCharMgr leader;
  std::snprintf(leader.m_text, sizeof leader.m_text, "Aldo");
  w_.context->objects->leader = &leader;
  Run(kOpAddItemLog, {5, "#NAME finds ", " for #NAME and #NAME"});
  const ItemLog& log = w_.scene->party.itemLog;
  const std::string line = log.lines[(log.write + kItemLogLines - 1) % kItemLogLines].text;
  EXPECT_EQ(line.rfind("Aldo finds ", 0), 0u) << line;
  EXPECT_NE(line.find("Herb"), std::string::npos);
  EXPECT_NE(line.find(" for Aldo and #NAME"), std::string::npos) << line;

  // A text near the argument's size with a long name put in stays within the buffers.
  std::snprintf(leader.m_text, sizeof leader.m_text, "%s", std::string(sizeof leader.m_text - 1, 'n').c_str());
  const std::string big = "#NAME" + std::string(250, 'x');
  Run(kOpAddItemLog, {5, big.c_str(), big.c_str()});
  const std::string cut = log.lines[(log.write + kItemLogLines - 1) % kItemLogLines].text;
  EXPECT_EQ(cut.rfind(std::string(10, 'n'), 0), 0u);
  EXPECT_LT(cut.size(), static_cast<size_t>(kItemLogText));
  w_.context->objects->leader = nullptr;
}

TEST_F(ItemCommandTest, RecentItemAndItemCue) {
  Run(kOpSetCantUseItem, {44});
  bool marked = false;
  for (int32_t i = 0; i < kRecentItems; ++i)
    marked |= w_.scene->services.recent.ids[i] == 44 && w_.scene->services.recent.times[i] > 0.0f;
  EXPECT_TRUE(marked);
  FakePartyChr& owner = w_.Member(0);
  Run(kOpItemCue, {"item:use_herb"}, &owner);
  const ScriptCallQueue& q = w_.context->objects->callQueue;
  ASSERT_EQ(q.count, 1);
  EXPECT_STREQ(q.texts[q.read], "item:use_herb");
  EXPECT_EQ(q.targets[q.read], &owner);
}

// ---- Inventory backup -------------------------------------------------------------------------

class ItemBackupTest : public ItemCommandTest {
 protected:
  void SetUp() override {
    ItemCommandTest::SetUp();
    w_.Item(5, 137);   // a backup item type
    w_.Item(6, 10);
    w_.Item(1099, 10);
    Bag(5) = 3;
    Bag(6) = 2;
    Bag(1099) = 4;
    Bag(1100) = 5;
    Bag(1115) = 1;
    w_.scene->save.obtainedA.bits[0] = 0x11;
    w_.scene->save.obtainedA.bits[250] = 0x40;
    w_.scene->party.bonusItems[0] = 5;
    Member(3).equipment[0] = 8;
    Member(3).attackType = 25;
  }
};

TEST_F(ItemBackupTest, SaveThenRestoreRoundTripsItems0To1099AndTheEquipment) {
  Run(kOpItemBackup, {0, 0});
  EXPECT_EQ(Bag(5), 0);
  EXPECT_EQ(Bag(1099), 0);
  EXPECT_EQ(w_.scene->save.obtainedA.bits[0], 0);
  EXPECT_EQ(w_.scene->save.obtainedA.bits[250], 0);
  // Unique items from 1100 on are neither saved nor cleared; shortcuts and equipment stay.
  EXPECT_EQ(Bag(1100), 5);
  EXPECT_EQ(Bag(1115), 1);
  EXPECT_EQ(w_.scene->party.bonusItems[0], 5);
  EXPECT_EQ(Member(3).equipment[0], 8);

  Bag(1100) = 9;
  Bag(6) = 1;
  w_.scene->party.bonusItems[0] = -1;
  Member(3).equipment[0] = 9;
  Member(3).attackType = 24;
  Run(kOpItemBackup, {1, 0});
  EXPECT_EQ(Bag(5), 3);
  EXPECT_EQ(Bag(6), 2);
  EXPECT_EQ(Bag(1099), 4);
  EXPECT_EQ(Bag(1100), 9);
  EXPECT_EQ(w_.scene->save.obtainedA.bits[0], 0x11);
  EXPECT_EQ(w_.scene->save.obtainedA.bits[250], 0x40);
  EXPECT_EQ(w_.scene->party.bonusItems[0], 5);
  EXPECT_EQ(Member(3).equipment[0], 8);
  EXPECT_EQ(Member(3).attackType, 25);
}

// Restoring queues the member refresh after the frame for members on the field (role 1) whose
// equipment the bank changes.
TEST_F(ItemBackupTest, RestoreQueuesTheRefreshOfChangedMembersOnTheField) {
  static std::vector<std::pair<uint32_t, intptr_t>> queued;  // test-only: what the pass carried out
  queued.clear();
  auto record = std::make_unique<AtodeRecord>();
  AtodeInit(record.get(), nullptr, nullptr);
  record->handler = [](uint32_t type, void* object) { queued.emplace_back(type, reinterpret_cast<intptr_t>(object)); };
  SetAtodeRecord(record.get());
  w_.Member(3);
  w_.Member(4).kind = 2;
  w_.Member(5);
  Member(4).equipment[0] = 8;
  Run(kOpItemBackup, {0, 0});
  Member(3).equipment[0] = 9;
  Member(4).equipment[0] = 9;
  Run(kOpItemBackup, {1, 0});
  CalcAtode(record.get(), 0, 1);
  EXPECT_EQ(queued, (std::vector<std::pair<uint32_t, intptr_t>>{{31u, 3}}));
  SetAtodeRecord(nullptr);
  AtodeDestroy(record.get());
}

TEST_F(ItemBackupTest, BanksOutside0And1AreBank0AndTheBanksAreApart) {
  Run(kOpItemBackup, {0, 7});
  Bag(5) = 1;
  Run(kOpItemBackup, {0, 1});  // bank 1 keeps 1 copy
  Run(kOpItemBackup, {1, 0});
  EXPECT_EQ(Bag(5), 3);
  Run(kOpItemBackup, {1, 1});
  EXPECT_EQ(Bag(5), 1);
  Run(kOpItemBackup, {1, -3});
  EXPECT_EQ(Bag(5), 3);
}

TEST_F(ItemBackupTest, Flag592LeavesTheEquipmentOutOfTheBank) {
  w_.context->gameFlags[592] = 1;
  Run(kOpItemBackup, {0, 0});
  Member(3).equipment[0] = 9;
  Run(kOpItemBackup, {1, 0});
  EXPECT_EQ(Member(3).equipment[0], 9);
  EXPECT_EQ(Bag(5), 3);
}

TEST_F(ItemBackupTest, AddBackClearTypesAndWipe) {
  Run(kOpItemBackup, {0, 0});
  // Mode 2 gives back only the backup types, and keeps the bank.
  Run(kOpItemBackup, {2, 0});
  EXPECT_EQ(Bag(5), 3);
  EXPECT_EQ(Bag(6), 0);
  // Mode 3 empties the backup types in the bank only.
  Bag(5) = 0;
  Run(kOpItemBackup, {3, 0});
  Run(kOpItemBackup, {1, 0});
  EXPECT_EQ(Bag(5), 0);
  EXPECT_EQ(Bag(6), 2);
  // Mode 4 wipes the bank: nothing held, empty shortcuts, nothing worn.
  Run(kOpItemBackup, {4, 0});
  Run(kOpItemBackup, {1, 0});
  EXPECT_EQ(Bag(6), 0);
  EXPECT_EQ(w_.scene->party.bonusItems[0], -1);
  EXPECT_EQ(Member(3).equipment[0], -1);
  EXPECT_EQ(w_.scene->save.obtainedA.bits[0], 0);
}

// ---- Equipment --------------------------------------------------------------------------------

class EquipCommandTest : public ItemCommandTest {
 protected:
  void SetUp() override {
    ItemCommandTest::SetUp();
    w_.Equip(100, 1, 1, {});   // member 0's weapon type
    w_.Equip(101, 32, 2, {});  // armour every member wears
    w_.Equip(102, 56, 3, {});  // an accessory
    w_.Equip(103, 78, 3, {});  // a costume
  }
  // Member m's player character.
  CPlayerBody& Player(int32_t m) {
    players_.emplace_back();
    players_.back().m_partyIndex = m;
    return players_.back();
  }
  std::deque<CPlayerBody> players_;
};

TEST_F(EquipCommandTest, EquipTakesFromTheBagAndDressesTheOtherFormFree) {
  Bag(100) = 2;
  Run(kOpEquipWeapon, {"this", 100}, &Player(0));
  EXPECT_EQ(Member(0).equipment[kEquipWeapon], 100);
  EXPECT_EQ(Member(10).equipment[kEquipWeapon], 100);
  EXPECT_EQ(Bag(100), 1);
  // A character that is not a player character, or no member: nothing.
  CCharMgr npc;
  npc.m_partyIndex = 1;
  Run(kOpEquipArmor, {"this", 101}, &npc);
  Run(kOpEquipArmor, {"this", 101}, &Player(-1));
  Run(kOpEquipArmor, {"nobody", 101}, &Player(1));
  EXPECT_EQ(Member(1).equipment[kEquipArmour], -1);
}

TEST_F(EquipCommandTest, SharedEquipmentFansOutToTheOtherOrderSlotsFree) {
  w_.context->gameFlags[558] = 1;
  w_.Order(0, 1, 2, 3);
  Bag(101) = 1;
  Run(kOpEquipArmor, {"this", 101}, &Player(2));
  for (int32_t m : {0, 1, 2, 3, 10, 11, 12, 13}) EXPECT_EQ(Member(m).equipment[kEquipArmour], 101) << m;
  EXPECT_EQ(Bag(101), 0);
  // A member outside the order dresses only itself (and its other form).
  Bag(101) = 1;
  Run(kOpEquipArmor, {"this", 101}, &Player(4));
  EXPECT_EQ(Member(4).equipment[kEquipArmour], 101);
  EXPECT_EQ(Member(14).equipment[kEquipArmour], 101);
  EXPECT_EQ(Member(5).equipment[kEquipArmour], -1);
  // Empty order slots are skipped.
  w_.Order(6, -1, 7, -1);
  Run(kOpEquipArmor, {"this", 101}, &Player(7));
  EXPECT_EQ(Member(6).equipment[kEquipArmour], 101);
}

TEST_F(EquipCommandTest, AccessorySlotsAre0And1Only) {
  Bag(102) = 5;
  const struct {
    int32_t slot;
    int32_t equipSlot;  // -1: nothing worn
  } cases[] = {{0, kEquipAccessory1}, {1, kEquipAccessory2}, {2, -1}, {-1, -1}, {7, -1}};
  for (const auto& c : cases) {
    for (int16_t& e : Member(1).equipment) e = -1;
    Run(kOpEquipAccessory, {"this", 102, c.slot}, &Player(1));
    for (int32_t s = 0; s < kMemberEquipment; ++s)
      EXPECT_EQ(Member(1).equipment[s], s == c.equipSlot ? 102 : -1) << c.slot << " slot " << s;
  }
}

TEST_F(EquipCommandTest, EquipCostumeChoosesTheKindAndTheTarget) {
  std::snprintf(w_.context->objects->partySlots[3].name, 32, "PC04");
  std::snprintf(w_.context->objects->partySlots[7].name, 32, "PC04");  // the last match wins
  const struct {
    int32_t target, choice, kind;
  } cases[] = {{0, 0, 2}, {0, 1, 1}, {0, 5, 0}, {0, -1, 0}, {1, 0, 2}, {2, 5, 0}};
  for (const auto& c : cases) {
    Bag(103) = 1;
    Run(kOpEquipCostume, {"PC04", 103, c.target, c.choice});
    const int16_t got = c.target == 0 ? w_.scene->save.costumes.slot[7][c.kind]
                                      : w_.scene->save.costumeBanks.slot[7][c.target - 1][c.kind];
    EXPECT_EQ(got, 103) << c.target << " " << c.choice;
    EXPECT_EQ(w_.scene->save.costumes.slot[3][c.kind], -1);
    // Only kind 1 takes the costume from the bag.
    EXPECT_EQ(Bag(103), c.kind == 1 ? 0 : 1) << c.target << " " << c.choice;
  }
  // Other targets and unknown names: nothing.
  Run(kOpEquipCostume, {"PC04", 100, 3, 0});
  Run(kOpEquipCostume, {"pc04", 100, 0, 0});
  EXPECT_NE(w_.scene->save.costumes.slot[7][2], 100);
}

TEST_F(EquipCommandTest, RemovePartyEquipTakesCountCopiesInMemberOrder) {
  for (int32_t m : {1, 2, 3, 5}) Member(m).equipment[kEquipArmour] = 101;
  for (int32_t m : {2, 3, 5}) w_.Join(m);  // member 1 has not joined
  Run(kOpRemovePartyEquip, {101, 2});
  EXPECT_EQ(Member(1).equipment[kEquipArmour], 101);
  EXPECT_EQ(Member(2).equipment[kEquipArmour], -1);
  EXPECT_EQ(Member(3).equipment[kEquipArmour], -1);
  EXPECT_EQ(Member(5).equipment[kEquipArmour], 101);
  EXPECT_EQ(Bag(101), 2);
  // A count of 0 or less: nothing.
  Run(kOpRemovePartyEquip, {101, 0});
  Run(kOpRemovePartyEquip, {101, -4});
  EXPECT_EQ(Member(5).equipment[kEquipArmour], 101);
  // Both accessory slots holding it count as two.
  Member(5).equipment[kEquipAccessory1] = 101;
  Member(5).equipment[kEquipAccessory2] = 101;
  Run(kOpRemovePartyEquip, {101, 5});
  for (int32_t s : {kEquipArmour, kEquipAccessory1, kEquipAccessory2}) EXPECT_EQ(Member(5).equipment[s], -1);
  EXPECT_EQ(Bag(101), 5);
}

TEST_F(EquipCommandTest, RemoveEquipAllEmptiesWornWeaponsAndArmourAndTakesNineCopies) {
  w_.Member(0);
  Member(0).equipment[kEquipWeapon] = 100;
  Member(0).equipment[kEquipArmour] = 101;
  Member(0).equipment[kEquipAccessory1] = 102;
  Member(4).equipment[kEquipWeapon] = 100;  // no character
  Bag(100) = 12;
  Bag(101) = 4;
  Bag(102) = 12;
  Run(kOpRemoveEquipAll, {});
  EXPECT_EQ(Member(0).equipment[kEquipWeapon], -1);
  EXPECT_EQ(Member(0).equipment[kEquipArmour], -1);
  EXPECT_EQ(Member(0).equipment[kEquipAccessory1], 102);
  EXPECT_EQ(Member(4).equipment[kEquipWeapon], 100);
  EXPECT_EQ(Bag(100), 3);
  EXPECT_EQ(Bag(101), 0);
  EXPECT_EQ(Bag(102), 12);
}

// ---- Skills -----------------------------------------------------------------------------------

class SkillCommandTest : public ItemCommandTest {
 protected:
  void SetUp() override {
    ItemCommandTest::SetUp();
    // A generated table: level values id * 10 + level, learn levels rising by 2 in each range.
    for (int32_t id = 0; id < 374; ++id) {
      SkillEntry& e = w_.context->skills->entries[id];
      e.id2 = -1;
      e.id3 = -1;
      for (int32_t l = 0; l < 3; ++l) e.levelUp[l] = id * 10 + l;
      e.learnLevel = ((id - 1) % 62) * 2;
    }
    for (PartyMemberRecord& r : w_.scene->save.members) {
      for (MemberSkillSlot& s : r.skillSlots) s = MemberSkillSlot{-1, 0, 0, -1.0f, -1};
      for (int16_t& s : r.shortcuts) s = -1;
    }
    // Member 2's range starts at 125: slots 0-19 hold 125-144, not learned.
    for (int32_t i = 0; i < kMemberSkillSlots; ++i) Member(2).skillSlots[i].skillId = static_cast<int16_t>(125 + i);
    w_.scene->save.levelStatus[2].level = 5;
  }
  MemberSkillSlot& Slot(int32_t m, int32_t i) { return Member(m).skillSlots[i]; }
  // The member records as bytes, to show that nothing changed.
  using PartySaveBytes = std::vector<uint8_t>;
  PartySaveBytes Snapshot() {
    const auto* p = reinterpret_cast<const uint8_t*>(w_.scene->save.members);
    return PartySaveBytes(p, p + sizeof w_.scene->save.members);
  }
  bool SameSkills(int32_t a, int32_t b) {
    return std::memcmp(Member(a).skillSlots, Member(b).skillSlots, sizeof Member(a).skillSlots) == 0;
  }
};

TEST_F(SkillCommandTest, GetSkillRaisesForgetsAndCopiesToTheOtherForm) {
  const struct {
    int32_t member, skill, level;
    float rank;
    int32_t value;
  } cases[] = {
      {12, 127, 2, 2.0f, 1271},   // member 12 works on member 2
      {2, 127, 25, 10.0f, -1},    // capped at 10; no level value beyond level 2
      {2, 127, 1, 1.0f, 1270},
      {2, 127, 0, -1.0f, 0},      // forgotten
  };
  for (const auto& c : cases) {
    Slot(2, 2) = MemberSkillSlot{127, 0, 0, -1.0f, -1};
    Run(kOpGetSkill, {c.member, c.skill, c.level});
    EXPECT_EQ(Slot(2, 2).rank, c.rank) << c.member << " " << c.level;
    EXPECT_EQ(Slot(2, 2).shortcutWord, c.value) << c.member << " " << c.level;
    EXPECT_TRUE(SameSkills(2, 12));
  }
  // Flag 592 sets the new mark while raising.
  w_.context->gameFlags[592] = 1;
  Run(kOpGetSkill, {2, 128, 1});
  EXPECT_EQ(Slot(2, 3).flag2, 1);
}

TEST_F(SkillCommandTest, GetSkillChangesNothingForSkill373MissingSlotsOrMembersOutside) {
  Slot(12, 0).skillId = 300;  // the other form differs: a copy would show
  Member(19).skillSlots[0].skillId = 125;
  const PartySaveBytes before = Snapshot();
  for (const std::vector<Arg>& args : std::vector<std::vector<Arg>>{
           {2, 373, 3}, {2, 50, 3}, {2, 127, -1}, {20, 125, 3}, {-1, 125, 3}, {-11, 125, 3}, {1000, -1, 3}}) {
    Run(kOpGetSkill, args);
    EXPECT_TRUE(Snapshot() == before) << args[0].i << " " << args[1].i;
  }
  Run(kOpGetSkill, {19, 125, 3});
  EXPECT_EQ(Member(19).skillSlots[0].rank, 3.0f);
}

TEST_F(SkillCommandTest, GetSkillOverTheRangeUsesTheLearnLevels) {
  // Learn levels 0, 2, 4, 6 ... for 125, 126 ...: below level 5 are 125-127.
  Run(kOpGetSkill, {2, -1, 1});
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Slot(2, i).rank, i < 3 ? 1.0f : -1.0f) << i;
  // The character's level is read when it exists.
  w_.Member(2).level.level = 9;
  Run(kOpGetSkill, {2, -1, 2});
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(Slot(2, i).rank, i < 5 ? 2.0f : -1.0f) << i;
  EXPECT_TRUE(SameSkills(2, 12));
  // -1 forgets the whole range, whatever the learn level.
  Run(kOpGetSkill, {2, -1, -1});
  for (int32_t i = 0; i < kMemberSkillSlots; ++i) EXPECT_EQ(Slot(2, i).rank, -1.0f) << i;
}

TEST_F(SkillCommandTest, SetSkillShortCutByHand) {
  Slot(2, 2).rank = 1.0f;
  Run(kOpSetSkillShortCut, {2, 1, 127});
  EXPECT_EQ(Member(2).shortcuts[1], 2);
  EXPECT_EQ(Member(12).shortcuts[1], 2);
  EXPECT_EQ(Slot(2, 2).shortcutWord, 0);  // raised to at least 0 for shortcuts 0-3
  Run(kOpSetSkillShortCut, {12, 0, kCommonSkill});
  EXPECT_EQ(Member(2).shortcuts[0], kCommonSkill);
  Member(2).shortcuts[5] = 3;
  Run(kOpSetSkillShortCut, {2, 5, 60});  // a skill the member lacks
  EXPECT_EQ(Member(2).shortcuts[5], -1);
  Run(kOpSetSkillShortCut, {2, -1, -1});
  for (int32_t m : {2, 12})
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Member(m).shortcuts[i], -1) << m << " " << i;
}

TEST_F(SkillCommandTest, AutomaticShortcutsPickTheBestLearnedSkills) {
  const struct {
    std::vector<int32_t> learned;  // slot numbers of member 2 with level 1
    std::vector<int32_t> shortcuts;
  } cases[] = {
      {{0, 2}, {2, 0, -1, -1}},
      {{1}, {1, -1, -1, -1}},
      {{0, 1, 2, 3, 8, 11, 12}, {3, 2, 8, 11}},
      {{4, 9}, {-1, -1, 4, 9}},
      {{}, {-1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    for (MemberSkillSlot& s : Member(2).skillSlots) s.rank = -1.0f;
    for (int32_t i : c.learned) Slot(2, i).rank = 1.0f;
    for (int32_t i = 0; i < 4; ++i) Member(2).shortcuts[i] = 7;
    Run(kOpSetSkillShortCut, {2, -1, 0});
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(Member(2).shortcuts[i], c.shortcuts[static_cast<size_t>(i)]) << c.learned.size() << " " << i;
      EXPECT_EQ(Member(12).shortcuts[i], c.shortcuts[static_cast<size_t>(i)]);
    }
  }
  // A slot already on shortcuts 4-6 is not picked again.
  for (MemberSkillSlot& s : Member(2).skillSlots) s.rank = -1.0f;
  Slot(2, 3).rank = 1.0f;
  Slot(2, 1).rank = 1.0f;
  Member(2).shortcuts[6] = 3;
  Run(kOpSetSkillShortCut, {2, -1, 0});
  EXPECT_EQ(Member(2).shortcuts[0], 1);
  EXPECT_EQ(Member(2).shortcuts[1], -1);
}

TEST_F(SkillCommandTest, DelSkillNewMarkMarksStatesUpTo1) {
  const struct {
    uint8_t before, after;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}};
  for (const auto& c : cases) {
    Slot(2, 4).flag2 = c.before;
    Run(kOpDelSkillNewMark, {12, 129});
    EXPECT_EQ(Slot(2, 4).flag2, c.after) << int{c.before};
    EXPECT_EQ(Slot(12, 4).flag2, c.after);
  }
  const PartyMemberRecord before = Member(2);
  Run(kOpDelSkillNewMark, {2, 60});
  Run(kOpDelSkillNewMark, {20, 129});
  Run(kOpDelSkillNewMark, {-5, 129});
  EXPECT_EQ(std::memcmp(&before, &Member(2), sizeof before), 0);
}

}  // namespace
}  // namespace item_commands_test
