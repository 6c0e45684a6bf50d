// The save image: its layout, the packings, the write -> read -> write round trip, the upgrade
// of older images, the load's repairs and placements, and the refusal of damaged images.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/context_services.h"
#include "game/game_area.h"
#include "game/save_files.h"
#include "game/save_image.h"
#include "game/scene_object.h"
#include "libmisc/heap.h"
#include "scene_fixture.h"
#include "table/skill_equip.h"
#include "support/capture.h"

namespace {

namespace si = save_image;

uint32_t SaveImageLe32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void PutLe32(uint8_t* p, uint32_t v) {
  for (int32_t k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}
int16_t Le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// Fills a record's bytes with a pattern that tells every byte apart.
template <typename T>
void Pattern(T* record, int32_t seed) {
  auto* b = reinterpret_cast<uint8_t*>(record);
  for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<uint8_t>((i * 7 + seed) % 251 + 1);
}

TEST(SaveImageLayout, BlocksFollowEachOtherAndFillTheImage) {
  int32_t count = 0;
  const SaveImageBlock* blocks = SaveImageLayout(&count);
  int32_t at = 0;
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_EQ(blocks[i].offset, at) << blocks[i].name;
    at += blocks[i].size;
  }
  EXPECT_EQ(at, kSaveImageBytes);
  // The camera block ends where the play time starts; the log ends at the last values.
  EXPECT_EQ(si::kCamera + kCameraBlockBytes, si::kPlayTime);
  EXPECT_EQ(si::kMessageLog + kMessageLogBlockBytes, si::kMarkerValues17);
}

TEST(SaveImagePacking, StatusRecordKeepsItsSavedBytes) {
  LevelStatus s;
  Pattern(&s, 3);
  uint8_t out[76] = {};
  PackLevelStatus(out, s);
  const auto* rec = reinterpret_cast<const uint8_t*>(&s);
  struct Span {
    int32_t from, to, size;
  };
  for (const Span& span : {Span{0, 0, 20}, Span{40, 20, 8}, Span{48, 28, 48}})
    EXPECT_EQ(std::memcmp(out + span.to, rec + span.from, span.size), 0) << span.from;
  LevelStatus back;
  Pattern(&back, 99);
  UnpackLevelStatus(&back, out);
  const auto* b = reinterpret_cast<const uint8_t*>(&back);
  EXPECT_EQ(std::memcmp(b, rec, 20), 0);
  EXPECT_EQ(std::memcmp(b + 40, rec + 40, 56), 0);
  EXPECT_NE(std::memcmp(b + 20, rec + 20, 20), 0);  // bytes 20-39 are not saved
}

TEST(SaveImagePacking, MemberRecordGoesToItsThreeParts) {
  std::vector<PartyMemberRecord> members(kPartyMembers);
  for (int32_t m = 0; m < kPartyMembers; ++m) Pattern(&members[m], m);
  std::vector<uint8_t> image(kSaveImageBytes, 0);
  PackMemberRecords(image.data(), members.data());
  struct Span {
    int32_t from, size, to;  // to: main part offset, or -1 the 4-byte part, -2 the 60-byte part
  };
  const Span spans[] = {{0, 240, 0}, {240, 16, 240}, {256, 4, -1}, {260, 290, 256},
                        {552, 60, 548}, {612, 60, -2}, {672, 8, 608}};
  for (int32_t m : {0, 7, 19}) {
    const auto* rec = reinterpret_cast<const uint8_t*>(&members[m]);
    for (const Span& s : spans) {
      const uint8_t* at = s.to == -1   ? &image[si::kMemberWord + 4 * m]
                          : s.to == -2 ? &image[si::kPlacements + 60 * m]
                                       : &image[si::kMemberMain + 616 * m + s.to];
      EXPECT_EQ(std::memcmp(at, rec + s.from, s.size), 0) << "member " << m << " bytes " << s.from;
    }
    EXPECT_EQ(image[si::kMemberMain + 616 * m + 546], 0);
    EXPECT_EQ(image[si::kMemberMain + 616 * m + 547], 0);
  }
  std::vector<PartyMemberRecord> back(kPartyMembers);
  for (auto& r : back) std::memset(static_cast<void*>(&r), 0, sizeof r);
  UnpackMemberRecords(back.data(), image.data());
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    back[m].unsaved550 = members[m].unsaved550;
    EXPECT_EQ(std::memcmp(&back[m], &members[m], sizeof back[m]), 0) << m;
  }
}

TEST(SaveImagePacking, PlayTimeIsRoundedAndClamped) {
  struct Case {
    double in;
    int32_t out;
  };
  for (const Case& c : {Case{0.0, 1}, Case{-40.0, 1}, Case{1.4, 1}, Case{2.5, 3}, Case{107999970.0, 107999970},
                        Case{200000000.0, 107999970}})
    EXPECT_EQ(SavePlayTime(c.in), c.out) << c.in;
}

TEST(SaveImagePacking, ItemInstanceRecordsOf136Bytes) {
  uint8_t instance[kItemInstanceBytes];
  for (int32_t i = 0; i < kItemInstanceBytes; ++i) instance[i] = static_cast<uint8_t>(i + 1);
  uint8_t out[136];
  std::memset(out, 0xEE, sizeof out);
  PackItemInstance(out, 417, instance);
  EXPECT_EQ(SaveImageLe32(out), 417u);
  struct Span {
    int32_t to, from, size;
  };
  for (const Span& s : {Span{4, 0, 4}, Span{8, 4, 16}, Span{24, 20, 8}, Span{32, 28, 4}, Span{40, 32, 32},
                        Span{80, 64, 32}, Span{120, 96, 16}})
    EXPECT_EQ(std::memcmp(out + s.to, instance + s.from, s.size), 0) << s.to;
  int32_t base = 0;
  uint8_t back[kItemInstanceBytes] = {};
  UnpackItemInstance(&base, back, out);
  EXPECT_EQ(base, 417);
  EXPECT_EQ(std::memcmp(back, instance, sizeof back), 0);
}

// A running scene with fakes for the characters of the party.
struct FakeMember : SceneObject {
  LevelStatus level{};
  LevelStatus bonus{};
  float position[4] = {};
  MemberPlacement placement{};
  int16_t value = 0;
  std::vector<std::string> motions;

  int32_t Kind() const override { return 1; }
  LevelStatus* LevelRecord() override { return &level; }
  LevelStatus* LevelBonusRecord() override { return &bonus; }
  const float* Position() const override { return position; }
  void PlaceAt(float x, float y, float z) override {
    position[0] = x;
    position[1] = y;
    position[2] = z;
  }
  bool StartMotion(const char* name) override {
    motions.push_back(name);
    return true;
  }
  MemberPlacement* Placement(int32_t) override { return &placement; }
  int16_t* Value16() override { return &value; }
};

struct LoadWorld {
  FakeMember members[kPartyMembers];
  bool present[kPartyMembers] = {};
  std::vector<std::pair<int32_t, int32_t>> intercepts;
  std::vector<std::string> areaChanges;
};
LoadWorld* g_world = nullptr;  // the fakes' world, set by the fixture for the hooks

class SaveImageTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    g_world = &world_;
    scene_ = Start(kStartNewGame, 0);
    ASSERT_NE(scene_, nullptr);
    MemberChrHooks& chr = GetGameArea().memberChrHooks;
    chr.memberChr = [](GameContext*, int32_t m) -> SceneObject* {
      return m >= 0 && m < kPartyMembers && g_world->present[m] ? static_cast<SceneObject*>(&g_world->members[m])
                                                                : nullptr;
    };
    SaveImageHooks& hooks = GetGameArea().saveImageHooks;
    hooks.startIntercept = [](GameScene*, int32_t stage, int32_t wave) { g_world->intercepts.push_back({stage, wave}); };
    hooks.areaChange = [](GameScene*, const char* path) { g_world->areaChanges.push_back(path); };
  }
  void TearDown() override {
    GetGameArea().memberChrHooks = MemberChrHooks{};
    GetSaveImageHooks() = SaveImageHooks{};
    g_world = nullptr;
    SceneFixture::TearDown();
  }

  // Every block of the scene given values of its own.
  void Populate() {
    SceneSaveArea& s = scene_->save;
    std::strcpy(s.areaFileName, "map/m0102/m0102.arg");
    std::strcpy(s.supportReturnKey, "m0102");
    for (int32_t m = 0; m < kPartyMembers; ++m) {
      s.levelStatus[m].level = static_cast<int16_t>(m + 3);
      s.levelStatus[m].hp = 100.0f + m;
      s.levelStatusExtra[m].maxHp = 5.0f * m;
      PartyMemberRecord& r = s.members[m];
      for (int32_t j = 0; j < kMemberSkillSlots; ++j) {
        r.skillSlots[j].skillId = static_cast<int16_t>(m * 62 + j + 1);
        r.skillSlots[j].shortcutWord = j;
        r.skillSlots[j].rank = 0.5f * j;
      }
      r.scriptWord = 1000 + m;
      r.equipment[1] = static_cast<int16_t>(200 + m);
      r.placement.value = m * 3;
      r.partyTimer = static_cast<int16_t>(m);
      s.memberState[m] = m % 4;
      s.costumes.slot[m][2] = static_cast<int16_t>(m);
    }
    // An alternative form (10-15) in a place is stored as its base member, so the round trip
    // uses base members.
    s.partyOrder = PartyOrder{{1, 2, -1, 4}};
    s.secondSlotIndex[0] = 3;
    s.secondSlotIndex[1] = 16;
    s.money = 123456;
    s.moneyNext = 77;
    s.totalPlayTime = 54321;
    s.bag.count[17] = 5;
    s.bag.count[1115] = 2;
    s.obtainedA.bits[3] = 0x21;
    s.obtainedC.bits[250] = 0x3;
    s.markers[4] = SceneMapMarker{7, 2, 10, 20, 102, 5, {1.5f, 2.5f, 3.5f}, 44, 55, {0, 0}};
    for (int32_t i = 0; i < 19; ++i) s.markerValues[i] = 900 + i;
    s.exploration[204799] = 0x80;
    s.breadcrumbIndex = 63;
    s.breadcrumbs[63][1] = -4.0f;
    s.breadcrumbLayers[5] = 2;
    s.sealBits[127] = 9;
    s.itemBackup[10879] = 1;
    s.itemBackupState[0] = 2;
    SceneSaveBlocks& b = scene_->saveBlocks;
    b.value16024 = 16024;
    b.stateA[0] = 1;
    b.stateB[255] = 2;
    b.safeVectors[3][2] = 8.0f;
    b.cameraYaw = -45;
    b.faceTable[3199] = 3;
    b.bonusItems[0] = 4;
    b.secondItems[23] = 5;
    b.threeValues[2] = 6;
    b.jumpBlock[1000] = 7;
    b.itemTables[1][1099] = -3;
    b.sceneVectors[2][3] = 9.0f;
    b.stateC[175] = 10;
    b.worldTime = 0.25f;
    b.stateD[1251] = 11;
    b.warpValue = 12;
    b.interceptReturn[287] = 13;
    b.value533748 = 14;
    std::strcpy(reinterpret_cast<char*>(b.camera + 72), "cam_node_a");
    b.camera[0] = 15;
    scene_->ui.gauge.points = 333.0f;
    scene_->ui.gauge.stockMax = 2;
    context()->saveState->itemBaseIds[3] = 51;
    context()->saveState->itemInstances[3][111] = 16;
    context()->gameFlags[600] = 600;
    context()->gameFlags[19999] = -1;
    AddBacklogMessage(&scene_->messageLog, "Rina", "First line.", 0);
    BacklogPushEntry(&scene_->messageLog);
    for (int32_t m : {1, 2, 4}) world_.present[m] = true;
    world_.members[1].position[0] = 11.0f;
    world_.members[2].position[1] = 22.0f;
    world_.members[4].position[2] = 33.0f;
    for (int32_t m = 0; m < kPartyMembers; ++m) {
      world_.members[m].level = s.levelStatus[m];
      world_.members[m].bonus = s.levelStatusExtra[m];
    }
  }

  std::vector<uint8_t> WriteFull() {
    SaveImageWrite(scene_, 0);
    EXPECT_NE(context()->savePending, nullptr);
    return std::vector<uint8_t>(context()->savePending, context()->savePending + kSavePayloadBytes);
  }

  // A payload of a given version whose fields are valid, in a fresh pending buffer.
  uint8_t* Pending(char version) {
    MemFree(context()->savePending);
    context()->savePending = static_cast<uint8_t*>(MemCalloc(1, kSavePayloadBytes));
    context()->savePending[1] = static_cast<uint8_t>(version);
    context()->savePending[kSaveImageBytes + 1] = static_cast<uint8_t>(version);
    return context()->savePending;
  }
  static void Flag(uint8_t* image, int32_t n, int32_t v) { PutLe32(image + si::kFlags + 4 * n, static_cast<uint32_t>(v)); }

  int32_t Read(int32_t mode, int32_t keep = 0) {
    int32_t r = 0;
    CaptureStdout([&] { r = SaveImageRead(scene_, mode, keep); });
    return r;
  }

  GameScene* scene_ = nullptr;
  LoadWorld world_;
};

TEST_F(SaveImageTest, WriteReadWriteGivesTheSameImage) {
  Populate();
  const std::vector<uint8_t> first = WriteFull();
  ASSERT_EQ(Read(0), 1);
  const std::vector<uint8_t> second = WriteFull();
  for (int32_t i = 0; i < kSaveImageBytes; ++i)
    ASSERT_EQ(first[i], second[i]) << "byte " << i;
  // A few blocks at their places.
  EXPECT_EQ(SaveImageLe32(&first[si::kVersion]), kSaveVersionWord);
  EXPECT_STREQ(reinterpret_cast<const char*>(&first[si::kAreaFile]), "map/m0102/m0102.arg");
  EXPECT_EQ(SaveImageLe32(&first[si::kMoney]), 123456u);
  EXPECT_EQ(SaveImageLe32(&first[si::kPlayTime]), 54321u);
  EXPECT_EQ(SaveImageLe32(&first[si::kFlags + 4 * 600]), 600u);
  EXPECT_EQ(Le16(&first[si::kMarkers + 40 * 4]), 7);
  EXPECT_EQ(SaveImageLe32(&first[si::kMarkers + 40 * 4 + 36]), 55u);
  EXPECT_EQ(SaveImageLe32(&first[si::kMarkerValue19]), 918u);
  EXPECT_EQ(SaveImageLe32(&first[si::kMarkerValues17 + 4]), 917u);
  EXPECT_EQ(SaveImageLe32(&first[si::kMessageLog]), 0x1000u);
  EXPECT_EQ(SaveImageLe32(&first[si::kMessageLog + 4]), 1u);
  EXPECT_EQ(SaveImageLe32(&first[si::kValue533748]), 14u);
  EXPECT_EQ(SaveImageLe32(&first[si::kOrderPositions]), 0x41300000u);  // 11.0
  EXPECT_EQ(SaveImageLe32(&first[si::kOrderPositions + 32]), 0xC8435000u);  // -200000.0: an empty place
  // The load placed the party where the image held it and went to the saved area.
  ASSERT_EQ(world_.areaChanges.size(), 1u);
  EXPECT_NE(world_.areaChanges[0].find("/map/m0102/m0102.arg"), std::string::npos);
}

TEST_F(SaveImageTest, AlternativeFormInAPlaceIsFoldedWithItsValue) {
  Populate();
  scene_->save.partyOrder = PartyOrder{{12, -1, -1, -1}};
  scene_->save.memberState[2] = 222;
  scene_->save.memberState[12] = 1212;
  const std::vector<uint8_t> image = WriteFull();
  EXPECT_EQ(SaveImageLe32(&image[si::kPartyOrder]), 2u);
  EXPECT_EQ(SaveImageLe32(&image[si::kMemberValues + 4 * 2]), 1212u);
  EXPECT_EQ(SaveImageLe32(&image[si::kMemberValues + 4 * 12]), 222u);
  EXPECT_EQ(SaveImageLe32(&image[si::kSecondIndices + 4]), 6u);  // 16 stored as 6
}

TEST_F(SaveImageTest, KeptImageRefreshRequestsQuickAutosaveUnlessOneRuns) {
  SaveImageWrite(scene_, 1);
  ASSERT_NE(scene_->keptImage, nullptr);
  EXPECT_EQ(context()->saveState->quickAutosaveRequest, 1);
  context()->saveState->quickAutosaveRequest = 0;
  SetFlag(context(), 593, 1);
  SaveImageWrite(scene_, 1);
  EXPECT_EQ(context()->saveState->quickAutosaveRequest, 0);
}

TEST_F(SaveImageTest, RetryKeepsTheKeptImageAndFileLoadReloadsPlayTimes) {
  Populate();
  SaveImageWrite(scene_, 1);
  const std::vector<uint8_t> kept(scene_->keptImage, scene_->keptImage + kSaveImageBytes);
  ASSERT_EQ(Read(1), 1);
  EXPECT_EQ(std::memcmp(scene_->keptImage, kept.data(), kSaveImageBytes), 0);
  EXPECT_EQ(GetFlag(context(), 651), 1);

  uint8_t* p = Pending('4');
  Flag(p, 9910, 4321);
  p[kSaveImageBytes + 7] = 0x5A;  // the file's checkpoint becomes the kept image
  ASSERT_EQ(Read(0), 1);
  EXPECT_EQ(scene_->save.playTimes[2], 4321.0);
  EXPECT_EQ(scene_->keptImage[7], 0x5A);
}

TEST_F(SaveImageTest, LoadRepairsSkillSlotsAndRestartsTheBattle) {
  context()->skills->entries[0].id = 314;
  uint8_t* p = Pending('4');
  // Member 8, slot 3: id 0.
  PutLe32(p + si::kMemberMain + 616 * 8 + 12 * 3 + 8, 5);
  Flag(p, 9606, 7);
  Flag(p, 9607, -2);
  ASSERT_EQ(Read(0), 1);
  const MemberSkillSlot& slot = scene_->save.members[8].skillSlots[3];
  EXPECT_EQ(slot.skillId, 314);
  EXPECT_EQ(slot.shortcutWord, -1);
  ASSERT_EQ(world_.intercepts.size(), 1u);
  EXPECT_EQ(world_.intercepts[0], std::make_pair(7, 0));
  EXPECT_EQ(GetFlag(context(), 9606), -1);
  EXPECT_EQ(GetFlag(context(), 9607), 0);
}

// Members as a new game leaves them on data whose skill table lacks their skills (every slot
// empty, -1) come back from a load field by field, the empty slots empty: the load's repair
// gives a slot only a skill the table has.
TEST_F(SaveImageTest, MembersComeBackFromALoadFieldByField) {
  context()->skills->entries[0].id = 65;  // member 1's third skill
  SceneSaveArea& s = scene_->save;
  s.partyOrder = PartyOrder{{0, 1, 2, -1}};
  for (int32_t m = 0; m < 3; ++m) {
    world_.present[m] = true;
    LevelStatus& l = world_.members[m].level;
    l.level = static_cast<int16_t>(1 + m);
    l.hp = 80.0f + static_cast<float>(m);
    l.maxHp = 100.0f + static_cast<float>(m);
    l.attack = 6.0f + static_cast<float>(m);
    l.defence = 5.0f + static_cast<float>(m);
    l.exp = 40.0f * static_cast<float>(m);
    world_.members[m].bonus.maxHp = 3.0f;
    PartyMemberRecord& r = s.members[m];
    for (MemberSkillSlot& slot : r.skillSlots) slot = MemberSkillSlot{-1, 0, 0, 0.0f, -1};
    r.skillSlots[4] = MemberSkillSlot{static_cast<int16_t>(62 * m + 5), 2, 0, 1.5f, 3};
    for (int32_t k = 0; k < kMemberEquipment; ++k) r.equipment[k] = static_cast<int16_t>(k == m ? 300 + m : -1);
    r.shortcuts[0] = 4;
    r.shortcuts[4] = static_cast<int16_t>(61 + 62 * m);
    r.conditionTimes[1] = 2.5f;
    r.conditionWords[1] = m;
  }
  const std::vector<LevelStatus> levels = {world_.members[0].level, world_.members[1].level, world_.members[2].level};
  std::vector<PartyMemberRecord> records(s.members, s.members + 3);
  WriteFull();
  // The running game moves on before the load.
  for (int32_t m = 0; m < 3; ++m) {
    world_.members[m].level = LevelStatus{};
    world_.members[m].level.level = 99;
    s.members[m].equipment[0] = 7;
    s.members[m].skillSlots[0].skillId = 9;
    s.members[m].conditionTimes[1] = 0.0f;
  }
  ASSERT_EQ(Read(0), 1);
  for (int32_t m = 0; m < 3; ++m) {
    const LevelStatus& l = world_.members[m].level;
    EXPECT_EQ(l.level, levels[m].level) << m;
    EXPECT_EQ(l.hp, levels[m].hp) << m;
    EXPECT_EQ(l.maxHp, levels[m].maxHp) << m;
    EXPECT_EQ(l.attack, levels[m].attack) << m;
    EXPECT_EQ(l.defence, levels[m].defence) << m;
    EXPECT_EQ(l.exp, levels[m].exp) << m;
    EXPECT_EQ(world_.members[m].bonus.maxHp, 3.0f) << m;
    const PartyMemberRecord& r = s.members[m];
    for (int32_t k = 0; k < kMemberEquipment; ++k) EXPECT_EQ(r.equipment[k], records[m].equipment[k]) << m << " " << k;
    for (int32_t j = 0; j < kMemberSkillSlots; ++j) {
      // The slot left empty whose default skill the table has is the one the repair fills.
      const int16_t id = m == 1 && j == 2 ? 65 : records[m].skillSlots[j].skillId;
      EXPECT_EQ(r.skillSlots[j].skillId, id) << m << " " << j;
      EXPECT_EQ(r.skillSlots[j].rank, records[m].skillSlots[j].rank) << m << " " << j;
      EXPECT_EQ(r.skillSlots[j].shortcutWord, records[m].skillSlots[j].shortcutWord) << m << " " << j;
    }
    EXPECT_EQ(std::memcmp(r.shortcuts, records[m].shortcuts, sizeof r.shortcuts), 0) << m;
    EXPECT_EQ(r.conditionTimes[1], 2.5f) << m;
    EXPECT_EQ(r.conditionWords[1], m) << m;
  }
}

TEST_F(SaveImageTest, FlagParksMembersAndAFallenPartyGetsOneHp) {
  Populate();
  scene_->save.partyOrder = PartyOrder{{1, 4, -1, -1}};
  world_.present[2] = false;
  world_.members[1].position[0] = 5.0f;
  world_.members[1].level.hp = world_.members[4].level.hp = 0.0f;
  world_.members[1].bonus.hp = world_.members[4].bonus.hp = 0.0f;
  SaveImageWrite(scene_, 0);
  PutLe32(context()->savePending + si::kFlags + 4 * 558, 1);
  ASSERT_EQ(Read(0), 1);
  EXPECT_EQ(world_.members[1].position[0], 5.0f);
  EXPECT_EQ(world_.members[4].position[0], -100000.0f);
  ASSERT_FALSE(world_.members[1].motions.empty());
  EXPECT_EQ(world_.members[1].motions.back(), "ANI_WAIT");
  EXPECT_EQ(world_.members[1].level.hp, 1.0f);
}

TEST_F(SaveImageTest, DamagedImagesAreRefusedBeforeAnythingChanges) {
  struct Case {
    const char* name;
    void (*damage)(uint8_t* image);
  };
  const Case cases[] = {
      {"log count 5000", [](uint8_t* i) {
         PutLe32(i + si::kMessageLog, 0x1000);
         PutLe32(i + si::kMessageLog + 4, 5000);
       }},
      {"log text past the block", [](uint8_t* i) {
         PutLe32(i + si::kMessageLog, 0x1000);
         PutLe32(i + si::kMessageLog + 4, 1);
         PutLe32(i + si::kMessageLog + 8 + 24, 200000);
       }},
      {"order index 40", [](uint8_t* i) { PutLe32(i + si::kPartyOrder + 8, 40); }},
      {"second index -7", [](uint8_t* i) { PutLe32(i + si::kSecondIndices, static_cast<uint32_t>(-7)); }},
      {"breadcrumb index 64", [](uint8_t* i) { PutLe32(i + si::kBreadcrumbIndex, 64); }},
      {"unterminated area name", [](uint8_t* i) { std::memset(i + si::kAreaFile, 'a', 256); }},
      {"area name with ..", [](uint8_t* i) { std::strcpy(reinterpret_cast<char*>(i + si::kAreaFile), "map/../../etc"); }},
      {"absolute area name", [](uint8_t* i) { std::strcpy(reinterpret_cast<char*>(i + si::kAreaFile), "/etc/passwd"); }},
      {"version 7", [](uint8_t* i) { i[1] = '7'; }},
  };
  for (const Case& c : cases) {
    scene_->save.money = 99;
    uint8_t* p = Pending('4');
    c.damage(p);
    EXPECT_FALSE(SavePayloadValid(p, kSavePayloadBytes)) << c.name;
    EXPECT_EQ(Read(0), 0) << c.name;
    EXPECT_EQ(scene_->save.money, 99u) << c.name;
  }
  EXPECT_TRUE(SavePayloadValid(Pending('4'), kSavePayloadBytes));
  EXPECT_TRUE(world_.areaChanges.empty());
}

TEST_F(SaveImageTest, CameraNamesAndAreaKeyAreTerminatedOnLoad) {
  uint8_t* p = Pending('4');
  std::memset(p + si::kCamera + 72, 'c', 128);
  std::memset(p + si::kAreaKey, 'k', 32);
  ASSERT_EQ(Read(0), 1);
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(scene_->saveBlocks.camera + 72)), 63u);
  EXPECT_EQ(std::strlen(scene_->save.supportReturnKey), 31u);
}

// Version "0" payload: markers of 36 bytes, the later blocks 8,000 bytes lower.
TEST_F(SaveImageTest, VersionZeroUpgradesMarkersAndMovesTheBlocks) {
  std::vector<uint8_t> old(kSavePayloadBytes, 0);
  old[1] = '0';
  old[3] = 1;
  uint8_t* marker = &old[si::kMarkers + 36 * 5];
  marker[0] = 3;
  PutLe32(marker + 20, 0x3F800000);  // world x 1.0
  PutLe32(marker + 28, 777);          // value
  PutLe32(marker + 32, 888);          // id
  old[171312] = 0xA1;                 // first byte after the old markers
  old[422987] = 0xA2;                 // last byte of the first moved run
  old[422988] = 0xA3;                 // first byte of the second
  old[525739] = 0xA4;
  old[kSaveImageBytes + 9] = 0xA5;
  for (bool keptOnly : {false, true}) {
    uint8_t* up = UpgradeSaveImageV0(old.data(), keptOnly);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up[1], '1');
    EXPECT_EQ(up[3], 1);
    const uint8_t* m = up + si::kMarkers + 40 * 5;
    EXPECT_EQ(m[0], 3);
    EXPECT_EQ(SaveImageLe32(m + 20), 0x3F800000u);
    EXPECT_EQ(SaveImageLe32(m + 28), 0u);  // world z
    EXPECT_EQ(SaveImageLe32(m + 32), 777u);
    EXPECT_EQ(SaveImageLe32(m + 36), 888u);
    EXPECT_EQ(up[179312], 0xA1);
    EXPECT_EQ(up[430987], 0xA2);
    for (int32_t i = 430988; i < 430996; ++i) EXPECT_EQ(up[i], 0) << i;
    EXPECT_EQ(up[430996], 0xA3);
    EXPECT_EQ(up[533747], 0xA4);
    EXPECT_EQ(up[kSaveImageBytes + 9], keptOnly ? 0 : 0xA5);
    MemFree(up);
  }
}

TEST_F(SaveImageTest, OlderVersionsLoadAndDropWithdrawnItems) {
  struct Case {
    char version;
    bool drops885;
    bool drops895;
  };
  for (const Case& c : {Case{'0', true, true}, Case{'1', true, true}, Case{'2', true, true}, Case{'3', false, true},
                        Case{'4', false, false}}) {
    uint8_t* p = Pending(c.version);
    Flag(p, 5145, 1);  // flags lie below the markers: the same place in every version
    PutLe32(p + si::kItemCounts + 2 * 886, 0x00030003);  // items 886 and 887
    PutLe32(p + si::kItemCounts + 2 * 896, 0x00040004);
    p[si::kMarkerBitsA + 886 / 4] = 0xFF;
    ASSERT_EQ(Read(0), 1) << c.version;
    EXPECT_EQ(scene_->save.bag.count[886], c.drops885 ? 0 : 3) << c.version;
    EXPECT_EQ(scene_->save.bag.count[896], c.drops895 ? 0 : 4) << c.version;
    EXPECT_EQ(scene_->save.obtainedA.bits[886 / 4] == 0xFF, !c.drops885) << c.version;
    // The scene's own version word is never changed by a load.
    EXPECT_EQ(scene_->save.versionWord, kSaveVersionWord);
  }
}

}  // namespace

namespace {

// A damaged image whose check words match is refused by the service as damaged (-32).
TEST_F(SaveImageTest, ServiceRefusesADamagedFileWithGoodCheckWords) {
  uint8_t* p = Pending('4');
  PutLe32(p + si::kPartyOrder, 40);
  char folder[16];
  SaveSlotFolderName(folder, sizeof folder, 12);
  char path[kSavePathUnits];
  ASSERT_TRUE(SaveSlotPath(path, sizeof path, folder, "savedata.dat"));
  ASSERT_TRUE(CreatePathFolders(path));
  uint32_t a = 0, b = 0;
  ComputeSaveCheckWords(p, kSavePayloadBytes, &a, &b);
  PutLe32(p + kSavePayloadBytes - 8, a);
  PutLe32(p + kSavePayloadBytes - 4, b);
  FILE* f = std::fopen(path, "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(p, 1, kSavePayloadBytes, f), static_cast<size_t>(kSavePayloadBytes));
  std::fclose(f);
  std::vector<uint8_t> buffer(kSavePayloadBytes);
  RequestSaveLoad(buffer.data(), kSavePayloadBytes, 4, 12);
  int32_t r = 0;
  CaptureStdout([&] { r = SaveServiceStep(1); });
  EXPECT_EQ(r, kSaveCheckFailed);
  // The same file made sound loads.
  PutLe32(p + si::kPartyOrder, 0);
  ComputeSaveCheckWords(p, kSavePayloadBytes, &a, &b);
  PutLe32(p + kSavePayloadBytes - 8, a);
  PutLe32(p + kSavePayloadBytes - 4, b);
  f = std::fopen(path, "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(p, 1, kSavePayloadBytes, f);
  std::fclose(f);
  RequestSaveLoad(buffer.data(), kSavePayloadBytes, 4, 12);
  CaptureStdout([&] { r = SaveServiceStep(1); });
  EXPECT_EQ(r, kSaveDone);
}

}  // namespace
