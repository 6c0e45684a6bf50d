// The fishing commands of the event scripts, run directly on a game context with placed test
// characters and the context's fishing manager.
#include "fishing/fishing_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "chara/char_mgr.h"
#include "field/command_scene.h"
#include "fishing/fishing_area.h"
#include "support/chara_world.h"
#include "support/script_command_args.h"

namespace fishing_commands_test {
namespace {

using script_args::Arg;

constexpr uint16_t kSetFishingRank = 0x814A, kCheckFishingSpotCount = 0x814B, kSetFishingAreaState = 0x8159;

class FishingCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(commandScene_.Open(world_.game));
    InstallFishingCommands(table_);
  }
  void TearDown() override {
    GetFishingArea().contextOwner = nullptr;
    commandScene_.Close();
  }

  // Runs the command on a fresh statement; the done flag.
  int32_t Run(uint16_t opcode, const std::vector<Arg>& given = {}) {
    ScriptRunState run{};
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    int32_t done = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, nullptr, &run, nullptr, args, nullptr), next);
    return done;
  }

  CCharMgr* Place(const char* name, int32_t kind, int32_t serial) {
    auto* chr = new CCharMgr();
    AddArrangeObject(chr);
    std::snprintf(chr->m_name, sizeof chr->m_name, "%s", name);
    chr->m_kind = kind;
    chr->m_registered = 1;
    chr->m_placeSerial = serial;
    return chr;
  }

  CharaWorld world_;
  CommandScene commandScene_;
  ScriptHandler table_[kScriptCommandCount] = {};
};

TEST_F(FishingCommandTest, RankRecordsFoundSpotsAndAreaValues) {
  GetFishingArea().contextOwner = world_.game;
  FishingSystem& fishing = GetFishingArea().contextSystem;
  for (FishRankEntry& e : fishing.saved.rankEntries) e = FishRankEntry{9, 9, 4};
  Place("PC_A", 1, 1)->m_typeId = 3;     // party index 2
  Place("PC_B", 1, 2)->m_typeId = 16;    // party index 15
  Place("NPC_A", 2, 3)->m_typeId = 40;   // not in the party: record 0
  for (const char* name : {"PC_A", "PC_B", "NPC_A", "NOBODY"}) EXPECT_EQ(Run(kSetFishingRank, {name}), 1);
  for (int32_t i = 0; i < kFishRankEntries; ++i) {
    const bool written = i == 0 || i == 2 || i == 15;
    EXPECT_EQ(fishing.saved.rankEntries[i].catchCount, written ? 0 : 9) << i;
    EXPECT_EQ(fishing.saved.rankEntries[i].rankProgress, written ? 1 : 9) << i;
    EXPECT_EQ(fishing.saved.rankEntries[i].rank, 4) << i;
  }

  for (int32_t k : {0, 5, 29, 30, 31}) fishing.saved.spotStates[k].visited = 1;
  Run(kCheckFishingSpotCount, {600});
  EXPECT_EQ(world_.game->gameFlags[600], 3);

  Run(kSetFishingAreaState, {-1, 2});
  Run(kSetFishingAreaState, {511, 5});
  Run(kSetFishingAreaState, {600, 9});
  EXPECT_EQ(fishing.areaStates[0], 2u);
  EXPECT_EQ(fishing.areaStates[510], 2u);
  EXPECT_EQ(fishing.areaStates[511], 5u);
}

}  // namespace
}  // namespace fishing_commands_test
