#include "table/system_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "support/capture.h"
#include "support/game_table_fakes.h"
#include "support/game_table_writers.h"
#include "table/skill_equip.h"

namespace system_data_test {
namespace {

using game_tables::SystemSave;
namespace sd = sysdata;

int32_t Le32(const uint8_t* d, int32_t at) {
  int32_t v;
  std::memcpy(&v, d + at, 4);
  return v;
}
int16_t Le16(const uint8_t* d, int32_t at) {
  int16_t v;
  std::memcpy(&v, d + at, 2);
  return v;
}

struct System {
  System() : state(std::make_unique<SystemDataState>()) { SystemDataStateInit(state.get()); }
  std::string Load(int32_t buttonMode = 0) {
    return CaptureStdout([&] { LoadSystemData(state.get(), store.Store(), buttonMode, nullptr, nullptr); });
  }
  FakeSaveStore store;
  std::unique_ptr<SystemDataState> state;
};

// A scene of the carry-over's size with the party's accessories equipped through a log.
struct Scene {
  Scene() {
    view = SystemDataScene{flags.data(), carried, list,     order,     accessories, values,
                           carriedValues, words,  states,  this,      nullptr};
    view.equipAccessory = [](void* user, int32_t member, int32_t item, int32_t slot) {
      static_cast<Scene*>(user)->equipped.push_back({member, item, slot});
    };
  }
  std::vector<int32_t> flags = std::vector<int32_t>(20000, 0);
  uint8_t carried[256] = {};
  int32_t list[6] = {};
  int32_t order[4] = {};
  int16_t accessories[20][2] = {};
  int16_t values[20][7] = {};
  int32_t carriedValues[6] = {};
  int32_t words[20] = {};
  int32_t states[21] = {};
  std::vector<std::vector<int32_t>> equipped;
  SystemDataScene view{};
};

}  // namespace

// The line about a record of a layout this game cannot use names the store's file.
TEST(SystemData, AnUnknownLayoutIsToldWithItsFile) {
  System s;
  s.store.slot = SystemSave(0x120000, {});
  SystemSaveStore named = *s.store.Store();
  named.path = [](void*, char* out, int32_t size) {
    std::snprintf(out, static_cast<size_t>(size), "%s", "saves/sdmem1/memory.dat");
    return true;
  };
  const std::string log =
      CaptureStdout([&] { LoadSystemData(s.state.get(), &named, 0, nullptr, nullptr); });
  EXPECT_NE(log.find("Unknown System SaveData (saves/sdmem1/memory.dat; optional: fresh defaults in use)"),
            std::string::npos)
      << log;
}

TEST(SystemData, EachStoredVersionLoadsAsItShould) {
  struct Case {
    const char* what;
    bool stored;
    uint32_t version;
    bool logged;
    uint32_t version_after;
    size_t writes;
  } const cases[] = {
      {"no slot: fresh, written", false, 0, false, 0x110000, 1},
      {"current", true, 0x110000, false, 0x110000, 0},
      {"old layout: converted", true, 0x100000, false, 0x110000, 0},
      {"older than any: fresh, written", true, 0x50, true, 0x110000, 1},
      {"newer: fresh in memory, slot kept", true, 0x120000, true, 0x110000, 0},
  };
  for (const Case& c : cases) {
    System s;
    if (c.stored) s.store.slot = SystemSave(c.version, {{5160, 45}, {5150, 9}, {5300, 77}});
    const std::vector<uint8_t> before = s.store.slot;
    const std::string log = s.Load();
    const uint8_t* d = s.state->data;
    EXPECT_EQ(static_cast<uint32_t>(Le32(d, 0)), c.version_after) << c.what;
    EXPECT_EQ(log.find("Unknown System SaveData") != std::string::npos, c.logged) << c.what;
    EXPECT_EQ(s.store.writes.size(), c.writes) << c.what;
    EXPECT_EQ(d[sd::kClearedAtLoad], 0) << c.what;
    EXPECT_EQ(std::memcmp(d, s.state->lastWritten, kSystemDataSize), 0) << c.what;
    if (c.version == 0x110000) {
      EXPECT_EQ(d[5300], 77) << c.what;
    }
    if (c.version == 0x100000) {
      EXPECT_EQ(d[5160], 255);
      EXPECT_EQ(static_cast<uint16_t>(Le16(d, 5249)), 0xFF2Bu);
      EXPECT_EQ(static_cast<uint16_t>(Le16(d, 5252)), 0xFF2Du);
      EXPECT_EQ(d[5300], 77);
    }
    if (c.version == 0x120000) {
      EXPECT_EQ(s.store.slot, before) << c.what;
    }
    if (!c.stored || c.version == 0x50 || c.version == 0x120000) {
      // Fresh: options, the party order 0, 1, 2, -1, no accessories.
      EXPECT_EQ(d[5153], 0x06);
      EXPECT_EQ(d[5256], 0x00);
      EXPECT_EQ(d[5257], 0x2E);
      EXPECT_EQ(Le32(d, sd::kPartyOrder + 12), -1);
      EXPECT_EQ(Le32(d, sd::kPartyOrder + 8), 2);
      EXPECT_EQ(Le16(d, sd::kAccessories + 78), -1);
      EXPECT_EQ(d[5300], 0);
    }
  }
}

TEST(SystemData, ButtonAssignmentFollowsTheSystemService) {
  struct Case {
    int32_t mode;
    uint8_t a, b;
    bool logged;
  } const cases[] = {{1, 3, 0, false}, {0, 0, 3, false}, {kNoSystemService, 0, 3, true}};
  for (const Case& c : cases) {
    System s;
    s.store.slot = SystemSave(0x110000, {{sd::kButtonA, 9}, {sd::kButtonB, 9}});
    const std::string log = s.Load(c.mode);
    EXPECT_EQ(s.state->data[sd::kButtonA], c.a) << c.mode;
    EXPECT_EQ(s.state->data[sd::kButtonB], c.b) << c.mode;
    EXPECT_EQ(log.find("SystemServiceCore is unavailable!!\n") != std::string::npos, c.logged) << c.mode;
  }
}

// Saves write only on change; what is written loads back byte for byte.
TEST(SystemData, SavesWhenChangedAndRoundTrips) {
  System s;
  s.store.slot = SystemSave(0x110000);
  s.Load();
  Scene scene;
  EXPECT_FALSE(SaveSystemData(s.state.get(), s.store.Store(), &scene.view));
  EXPECT_FALSE(SaveSystemData(s.state.get(), s.store.Store(), nullptr));
  scene.flags[589] = 1;
  scene.flags[10000] = 40;
  scene.carried[3] = 9;
  EXPECT_TRUE(SaveSystemData(s.state.get(), s.store.Store(), &scene.view));
  EXPECT_FALSE(SaveSystemData(s.state.get(), s.store.Store(), &scene.view));
  ASSERT_EQ(s.store.writes.size(), 1u);

  System again;
  again.store.slot = s.store.slot;
  again.Load();
  EXPECT_EQ(std::memcmp(again.state->data, s.state->data, kSystemDataSize), 0);
  EXPECT_EQ(std::vector<uint8_t>(again.state->data, again.state->data + kSystemDataSize), s.store.slot);
}

// A newer save than this program knows stays on disk through automatic saves; only the
// player's own save replaces it.
TEST(SystemData, ANewerSaveIsReplacedOnlyByThePlayer) {
  System s;
  s.store.slot = SystemSave(0x120000, {{100, 1}});
  const std::vector<uint8_t> newer = s.store.slot;
  s.Load();
  Scene scene;
  scene.flags[590] = 1;
  EXPECT_FALSE(SaveSystemData(s.state.get(), s.store.Store(), &scene.view));
  EXPECT_EQ(s.store.slot, newer);
  EXPECT_TRUE(SaveSystemData(s.state.get(), s.store.Store(), &scene.view, true));
  EXPECT_EQ(static_cast<uint32_t>(Le32(s.store.slot.data(), 0)), 0x110000u);
  EXPECT_EQ(s.store.slot[sd::kFlag590], 1);
}

TEST(SystemData, CollectAndApplyCarryThePartyAndRecords) {
  System s;
  s.store.slot = SystemSave(0x110000);
  s.Load();
  Scene from;
  from.flags[592] = 1;
  from.flags[657] = 1;
  from.flags[599] = 0x1234;
  from.flags[10001] = 12;
  from.flags[10500] = 5;
  from.flags[11221] = 6;
  from.list[0] = 3;
  from.list[1] = 4;
  from.order[0] = -1;
  from.order[1] = 1;
  from.order[2] = 0;
  from.accessories[2][1] = 77;
  from.values[19][6] = -8;
  from.carriedValues[0] = 0;
  from.carriedValues[1] = 15;
  CollectSystemData(s.state.get(), &from.view);
  const uint8_t* d = s.state->data;
  EXPECT_EQ(d[sd::kFlag657], 1);
  EXPECT_EQ(d[sd::kFlag599], 0x34);
  EXPECT_EQ(Le32(d, sd::kFlag10001Max), 12);
  EXPECT_EQ(Le32(d, sd::kFlagPairs), 5);
  EXPECT_EQ(Le32(d, sd::kFlagPairs + 4 * 721), 6);
  EXPECT_EQ(Le32(d, sd::kCarriedValues), -1);
  EXPECT_EQ(Le32(d, sd::kCarriedValues + 4), 15);
  // Maxima never fall.
  from.flags[10001] = 3;
  CollectSystemData(s.state.get(), &from.view);
  EXPECT_EQ(Le32(d, sd::kFlag10001Max), 12);

  Scene to;
  to.flags[591] = 1;
  to.flags[592] = 1;
  to.words[5] = 99;
  ApplySystemData(s.state.get(), &to.view);
  EXPECT_EQ(to.flags[599], 0x34);
  EXPECT_EQ(to.flags[10001], 12);
  EXPECT_EQ(to.flags[10500], 5);
  EXPECT_EQ(to.flags[11221], 6);
  EXPECT_EQ(to.list[0], 3);
  EXPECT_EQ(to.values[19][6], -8);
  EXPECT_EQ(to.words[5], 0);
  EXPECT_EQ(to.carriedValues[0], -1);
  EXPECT_EQ(to.equipped, (std::vector<std::vector<int32_t>>{{2, 77, 1}}));
  // Listed members 5; the first valid order entry (slot 1: member 4) leads with 2, then 1.
  EXPECT_EQ(to.states[4], 2);
  EXPECT_EQ(to.states[3], 1);
  EXPECT_EQ(to.states[1], 0);

  // An empty stored party becomes members 1-6 in order 0, 1, 2.
  System blank;
  blank.store.slot = SystemSave(0x110000);
  blank.Load();
  Scene empty;
  empty.flags[592] = 1;
  empty.values[0][0] = 42;
  ApplySystemData(blank.state.get(), &empty.view);
  EXPECT_EQ(empty.list[5], 6);
  EXPECT_EQ(empty.order[2], 2);
  EXPECT_EQ(empty.states[1], 2);
  EXPECT_EQ(empty.states[2], 1);
  EXPECT_EQ(empty.states[6], 5);
  EXPECT_EQ(empty.values[0][0], 42);  // refreshed from the scene before it was applied
  // No scene: nothing happens.
  ApplySystemData(blank.state.get(), nullptr);
  CollectSystemData(blank.state.get(), nullptr);
}

// Face icons follow the member's costume entry, else its default, and load once per change;
// effect files likewise.
TEST(SystemData, FaceIconsAndEffectFilesLoadOncePerChange) {
  System s;
  std::vector<int32_t> offsets;
  const std::string texts = game_tables::TextBlock({"efx/hero.eff", "efx/hero2.eff"}, &offsets);
  std::vector<EquipEntry> entries(4);
  entries[0] = EquipEntry{-1, 1, kEquipUiBtlFace, 0, 0, {}, 0, 7};
  entries[1] = EquipEntry{50, 1, kEquipUiBtlFace, 0, 0, {}, 0, 12};
  entries[2] = EquipEntry{-1, 1, kEquipUiBtlEfx, 0, 0, {}, 0, offsets[0]};
  entries[3] = EquipEntry{50, 1, kEquipUiBtlEfx, 0, 0, {}, 0, offsets[1]};
  EquipTable equip{entries.data(), const_cast<char*>(texts.data()), 4, static_cast<int32_t>(texts.size())};
  FakeCharaResources res;
  res.costumes[0] = 49;  // a costume without entries: the default serves

  LoadFaceIcons(s.state.get(), &equip, res.Access(), "/data");
  LoadFaceIcons(s.state.get(), &equip, res.Access(), "/data");
  EXPECT_EQ(res.textureLoads, std::vector<std::string>{"/data/system/if_fc07.itp"});
  EXPECT_EQ(s.state->faceIcons[1], -1);
  res.costumes[0] = 50;
  LoadFaceIcons(s.state.get(), &equip, res.Access(), "/data");
  EXPECT_EQ(res.textureLoads.back(), "/data/system/if_fc12.itp");
  EXPECT_EQ(res.textureReleases, std::vector<int32_t>{0});
  equip.count = 0;  // no entry any more: the icon goes
  LoadFaceIcons(s.state.get(), &equip, res.Access(), "/data");
  EXPECT_EQ(s.state->faceIcons[0], -1);
  EXPECT_EQ(res.textureReleases.size(), 2u);
  equip.count = 4;

  res.costumes[0] = -1;
  LoadCharaEffectFile(s.state.get(), &equip, res.Access(), "/data", 0);
  LoadCharaEffectFile(s.state.get(), &equip, res.Access(), "/data", 0);
  EXPECT_EQ(res.effectLoads, std::vector<std::string>{"/data/efx/hero.eff"});
  EXPECT_STREQ(s.state->effectNames[0], "hero");
  res.costumes[0] = 50;
  LoadCharaEffectFile(s.state.get(), &equip, res.Access(), "/data", 0);
  EXPECT_EQ(res.effectLoads.back(), "/data/efx/hero2.eff");
  EXPECT_EQ(res.effectStops, std::vector<int32_t>{0});
  EXPECT_EQ(res.effectReleases, std::vector<int64_t>{100});
  ReleaseCharaEffectFile(s.state.get(), res.Access(), 0);
  EXPECT_EQ(s.state->effects[0], 0);
  EXPECT_STREQ(s.state->effectNames[0], "");
  LoadCharaEffectFile(s.state.get(), &equip, res.Access(), "/data", 20);  // no such member
  EXPECT_EQ(res.effectLoads.size(), 2u);
}
}  // namespace system_data_test
