#include "fishing/fishing_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fieldobj/fish_sign.h"
#include "fishing/fishing_area.h"
#include "fishing/fishing_present.h"
#include "fishing/fishing_progress.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_object.h"
#include "hal/crt_rand.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "platform/frame_timer.h"
#include "table/status_table.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "writers/fishing_writers.h"

namespace ff = fishing_files;

namespace fishing_field_test {
namespace {

// A character the field layer sees only through its view.
class FakeChar : public SceneObject {
 public:
  FishingActorView view{};
};

// The fake map: water (0x200000) at z = 0 over |x|, |y| <= 50, ground (0x1) at z = -1 everywhere.
struct FakeWorld {
  bool sphereTouches = false;
  std::vector<FakeChar*> characters;
  std::vector<CFishSignObj*> signs;
  std::vector<std::string> signNames;
  std::vector<FishingMonsterRequest> monsterRequests;
  std::vector<int32_t> voices;
  std::vector<std::string> effects;  // "start id" / "stop id"
  CNode* model = nullptr;
  std::string loadedFrom;
  std::string mapName = "fishmap";
};
FakeWorld* g_fake = nullptr;

bool FakeRay(GameScene*, const Vec4* start, const Vec4* move, uint32_t mask, Vec4* hit, Vec4* normal) {
  const float z0 = start->z, z1 = start->z + move->z;
  auto crosses = [&](float z) { return std::min(z0, z1) <= z && z <= std::max(z0, z1); };
  const bool onWater = std::fabs(start->x) <= 50.0f && std::fabs(start->y) <= 50.0f;
  float best = -1e9f;
  bool found = false;
  if ((mask & 0x200000u) && onWater && crosses(0.0f)) best = 0.0f, found = true;
  if ((mask & 1u) && crosses(-1.0f) && (!found || -1.0f > best)) best = -1.0f, found = true;
  if (!found) return false;
  *hit = Vec4{start->x, start->y, best, 0.0f};
  *normal = Vec4{0.0f, 0.0f, 1.0f, 0.0f};
  return true;
}

void InstallFakes(FakeWorld* fake) {
  g_fake = fake;
  FishingWorldHooks& h = GetFishingWorldHooks();
  h = FishingWorldHooks{};
  h.nowMs = [] { return 0.0; };
  h.rayTest = FakeRay;
  h.verticalRay = [](GameScene*, const Vec4*, float, uint32_t, Vec4*) { return false; };
  h.sphereTest = [](GameScene*, const Vec4*, float, uint32_t, Vec4*) { return g_fake->sphereTouches; };
  h.mapName = [](GameScene*) { return g_fake->mapName.empty() ? nullptr : g_fake->mapName.c_str(); };
  h.actor = [](SceneObject* object, FishingActorView* out) {
    *out = static_cast<FakeChar*>(object)->view;
    return true;
  };
  h.characterCount = [](GameScene*) { return static_cast<int32_t>(g_fake->characters.size()); };
  h.characterAt = [](GameScene*, int32_t i) -> SceneObject* { return g_fake->characters[i]; };
  h.createSign = [](GameScene*, const FishingSignRequest& r) {
    auto* sign = new CFishSignObj();
    g_fake->signs.push_back(sign);
    g_fake->signNames.push_back(std::string(r.name) + " " + r.look);
    return sign;
  };
  h.playVoice = [](GameScene*, SceneObject*, int32_t key) { g_fake->voices.push_back(key); };
  h.requestMonster = [](GameScene*, const FishingMonsterRequest& r) {
    g_fake->monsterRequests.push_back(r);
    return true;
  };
  h.parkMonster = [](SceneObject* m) { static_cast<FakeChar*>(m)->view.position.x = kFishParked; };
  h.loadModel = [](const char* file) {
    g_fake->loadedFrom = std::string(CurrentPath(GetPathState(), "")) + file;
    return g_fake->model;
  };
  h.releaseModel = [](GameContext*, CNode*) {};
  h.effectStart = [](GameContext*, int32_t id, const Matrix44*) {
    g_fake->effects.push_back("start " + std::to_string(id));
  };
  h.effectStop = [](GameContext*, int32_t id) { g_fake->effects.push_back("stop " + std::to_string(id)); };
  h.balanceValue = [](const char* row) { return std::strcmp(row, "FISH_EFX_LANDING_ITEM") == 0 ? 77 : 88; };
  h.partyIndex = [](SceneObject*) { return 1; };
}

constexpr int32_t kCarp = 5;       // group 1
constexpr int32_t kMaster = 6;     // group 1, kind 3
constexpr int32_t kChest = 100;    // group 2, treasure (flag bit 1)
constexpr int32_t kMonster = 170;  // group 3

class FishingField : public testing::Test {
 protected:
  FishingField() : dir_("FishingField") {
    MemInit();
    if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
    ResetGameArea();
    PathStateSetAllFolders(GetPathState(), dir_.path().c_str());
    hal::CrtSrand(1234);
    InstallFakes(&fake_);
    context_ = std::make_unique<GameContext>();
    scene_ = std::make_unique<GameScene>();
    context_->scene = scene_.get();
    scene_->context = context_.get();
    scene_->save.bag.count[999] = 5;
  }
  ~FishingField() override {
    if (started_) FishingSystemRelease(&system_);
    for (CFishSignObj* s : fake_.signs) delete s;
    GetFishingWorldHooks() = FishingWorldHooks{};
    g_fake = nullptr;
    ResetGameArea();
  }

  // Area 1 a circle and area 2 a rotated rectangle on "fishmap", area 3 on another map.
  void WriteTables(const std::vector<ff::AreaRow>& extra = {}) {
    ff::Pool fishPool;
    ff::FishRow carp;
    carp.id = kCarp;
    carp.kind = 1;
    carp.strength = 40;
    carp.texts[0] = fishPool.Add("CARP");
    carp.sizeMin = 30;
    carp.sizeMax = 30;
    ff::FishRow master = carp;
    master.id = kMaster;
    master.kind = 3;
    master.strength = 80;
    ff::FishRow chest = carp;
    chest.id = kChest;
    chest.flags = 2;
    ff::FishRow monster = carp;
    monster.id = kMonster;
    monster.texts[0] = fishPool.Add("Kraken");
    dir_.Write("text/fish.tbb", ff::FishTable({carp, master, chest, monster}, fishPool));
    ff::Pool pool;
    const uint16_t map = pool.Add("FishMap"), other = pool.Add("elsewhere");
    ff::AreaRow circle;
    circle.id = 1;
    circle.texts[0] = pool.Add("Pond");
    circle.texts[3] = map;
    circle.shape = 0;
    circle.size[0] = 6.0f;
    circle.spotsMin = circle.spotsMax = 3;
    circle.spacingMin = circle.spacingMax = 1.0f;
    circle.slotsMin = circle.slotsMax = 2;
    circle.fishMin = circle.fishMax = 3;
    circle.noticeDistance = 5.0f;
    circle.slotFish[0] = kCarp;
    circle.slotChance[0] = 50;
    circle.slotFish[1] = kChest;
    circle.slotChance[1] = 50;
    ff::AreaRow rect = circle;
    rect.id = 2;
    rect.shape = 1;
    rect.centre[0] = 30.0f;
    rect.size[0] = 10.0f;
    rect.size[1] = 4.0f;
    rect.rotation = 0.5f;
    ff::AreaRow away = circle;
    away.id = 3;
    away.texts[3] = other;
    std::vector<ff::AreaRow> areas{circle, rect, away};
    areas.insert(areas.end(), extra.begin(), extra.end());
    dir_.Write("text/fisharea.tbb", ff::AreaTable(areas, pool));
    ff::CharaRow one, two;
    one.kind = 1;
    one.skill = 0;
    one.curveParam = 100;
    one.curveExponent = 1.0f;
    two = one;
    two.kind = 2;
    two.skill = 3;
    // Kind 2's weights shrink through its bonus columns to far below 0.01.
    two.bonusFlagged = two.bonusGroup2 = -99;
    dir_.Write("text/fishchar.tbb", ff::CharaTable({one, two}));
    ff::Chara2Row r1, r2;
    r1.kind = 1;
    r2.kind = 2;
    dir_.Write("text/fishchr2.tbb", ff::Chara2Table({r1, r2}));
    ff::HazuRow open, gated;
    open.group = gated.group = 0x7F01;
    open.item = 12;
    gated.item = 13;
    gated.gate = 700;
    dir_.Write("text/fishhazu.tbb", ff::HazuTable({open, gated}));
  }

  void Start(const std::vector<ff::AreaRow>& extra = {}) {
    WriteTables(extra);
    CaptureStdout([&] { ASSERT_TRUE(FishingSystemInit(&system_, context_.get())); });
    started_ = true;
    system_.areaKind = 1;
  }

  AreaInfo Area(int32_t id) {
    AreaInfo a;
    EXPECT_TRUE(AreaLookup(&system_, &a, id));
    return a;
  }

  // A place of one slot holding the fish, all of it left.
  PlaceInfo Place(int32_t fishId, int32_t spotId = 1, uint32_t slotFlags = 0) {
    PlaceInfo p;
    PlaceInfoClear(&p);
    p.spotId = spotId;
    p.areaId = 1;
    p.radius = 3.0f;
    p.fishCount = p.fishLeft = 3;
    p.slots[0].fishId = fishId;
    p.slots[0].chance = 50;
    p.slots[0].flags = slotFlags;
    return p;
  }

  FakeChar* Leader() {
    leader_.view = FishingActorView{};
    leader_.view.life = 100.0f;
    leader_.view.grounded = 1;
    leader_.view.fishingMotion = true;
    leader_.view.radius = 0.5f;
    return &leader_;
  }

  // Open to the table cases' set-up functions.
 public:
  TempDir dir_;
  FakeWorld fake_;
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameScene> scene_;
  FishingSystem system_{};
  FakeChar leader_;
  bool started_ = false;
};

// ---- Random numbers -----------------------------------------------------------------------------

double g_nowMs = 0.0;

TEST_F(FishingField, RandomNumbersFollowTheSeedAndTheClock) {
  GetFishingWorldHooks().nowMs = [] { return g_nowMs; };
  auto draw = [](uint32_t seed, double ms) {
    hal::CrtSrand(seed);
    g_nowMs = ms;
    std::vector<int32_t> out;
    for (int32_t i = 0; i < 4; ++i) out.push_back(FishingRandom());
    return out;
  };
  const std::vector<int32_t> first = draw(7, 1000.25);
  EXPECT_EQ(draw(7, 1000.25), first);
  EXPECT_NE(draw(8, 1000.25), first);
  EXPECT_NE(draw(7, 2000.5), first);
  for (int32_t v : first) EXPECT_GE(v, 0);
  // The low half comes from the first draw plus the milliseconds, the high half from the second
  // plus the microseconds.
  hal::CrtSrand(7);
  const uint32_t a = static_cast<uint32_t>(hal::CrtRand()) + 1000u;
  const uint32_t b = static_cast<uint32_t>(hal::CrtRand()) + 1000250u;
  EXPECT_EQ(static_cast<uint32_t>(first[0]), ((b << 16) & 0x7fff0000u) | (a & 0xffffu));
  hal::CrtSrand(3);
  for (int32_t i = 0; i < 200; ++i) {
    const float u = FishingRandomFraction();
    EXPECT_GE(u, 0.0f);
    EXPECT_LE(u, 1.0f);
  }
  // Without a clock of its own a fixed-step run mixes in no time: a replay draws the same.
  GetFishingWorldHooks().nowMs = nullptr;
  FrameTimerSetPace(GetFrameTimer(), true, -1.0);
  hal::CrtSrand(7);
  const int32_t stepped = FishingRandom();
  hal::CrtSrand(7);
  const uint32_t a0 = static_cast<uint32_t>(hal::CrtRand()), b0 = static_cast<uint32_t>(hal::CrtRand());
  FrameTimerSetPace(GetFrameTimer(), false, 0.0);
  EXPECT_EQ(static_cast<uint32_t>(stepped), ((b0 << 16) & 0x7fff0000u) | (a0 & 0xffffu));
}

// ---- Spots ------------------------------------------------------------------------------------

TEST_F(FishingField, SamplePointsCoverTheShapeOnTheWaterOnly) {
  Start();
  struct Case {
    const char* what;
    int32_t shape;
    float cx, w, d;
    int32_t capacity, accepted;
  } cases[] = {
      // Rings at 0, 1 and 2 give 1 + 7 + 13 points; the count stops at ceil(2 x 2 x 3.93) + 4.
      {"circle r 2", 0, 0.0f, 2.0f, 0.0f, 20, 20},
      {"rectangle 4 x 2", 1, 0.0f, 4.0f, 2.0f, 19, 15},
      // x from 48 to 52: the columns past 50 lie over ground only.
      {"rectangle half off the water", 1, 50.0f, 4.0f, 2.0f, 19, 9},
      // 40 x 40 cells at step 1 are far above 400: the step doubles to 2, then 4.
      {"big rectangle", 1, 0.0f, 40.0f, 40.0f, 125, 121},
      {"unknown shape", 5, 0.0f, 4.0f, 4.0f, 0, 0},
      // Sizes from a damaged table give nothing, without an overflow or an endless step growth.
      {"huge circle", 0, 0.0f, 1e30f, 0.0f, 0, 0},
      {"infinite rectangle", 1, 0.0f, INFINITY, 2.0f, 0, 0},
      {"not-a-number circle", 0, 0.0f, NAN, 0.0f, 0, 0},
      {"negative depth", 1, 0.0f, 1e30f, -0.5f, 0, 0},
  };
  for (const Case& c : cases) {
    AreaInfo a;
    AreaInfoClear(&a);
    a.shape = c.shape;
    a.centre[0] = c.cx;
    a.size[0] = c.w;
    a.size[1] = c.d;
    int32_t accepted = -1, capacity = -1;
    float* points = AreaSamplePoints(&system_, a, &accepted, &capacity);
    EXPECT_EQ(capacity, c.capacity) << c.what;
    EXPECT_EQ(accepted, c.accepted) << c.what;
    for (int32_t i = 0; i < accepted; ++i) EXPECT_EQ(points[3 * i + 2], 0.0f) << c.what;
    MemFree(points);
  }
}

TEST_F(FishingField, NewSpotsKeepTheirSpacingAndStopAtThirtyOne) {
  Start();
  const AreaInfo circle = Area(1);
  EXPECT_EQ(FishingSpawnArea(&system_, 1), 3);
  const FishSpotTable& t = system_.spotTable;
  ASSERT_EQ(t.count, 3);
  for (int32_t i = 0; i < t.count; ++i) {
    EXPECT_EQ(t.ids[i], i + 1);
    EXPECT_FLOAT_EQ(t.block[i].radius, 1.0f);
    EXPECT_LE(std::hypot(t.block[i].position[0], t.block[i].position[1]), 6.0f);
    for (int32_t j = 0; j < i; ++j)
      EXPECT_GE(std::hypot(t.block[i].position[0] - t.block[j].position[0],
                           t.block[i].position[1] - t.block[j].position[1]),
                2.0f);
    // The spot's state holds where it is and which area slots it took.
    const FishSpotState& s = system_.saved.spotStates[t.ids[i]];
    EXPECT_EQ(s.areaId, 1);
    EXPECT_EQ(s.fishCount, 3);
    EXPECT_NE(s.slotMap[0], kFishSlotNone);
    EXPECT_EQ(s.slotMap[2], kFishSlotNone);
  }
  // The cap: whatever the spacing, the 32nd spot is refused.
  const float p[3] = {0.0f, 0.0f, 0.0f};
  int32_t added = 0;
  for (int32_t i = 0; i < 40; ++i) added += FishingAddSpot(&system_, p, 0.0f, 1, circle) ? 1 : 0;
  EXPECT_EQ(added, 28);
  EXPECT_EQ(t.count, kFishSpotMax);
  EXPECT_FALSE(FishingAddSpot(&system_, p, 0.0f, 1, circle));
}

TEST_F(FishingField, AMasterSlotDecidesWhetherASpotIsMade) {
  Start();
  AreaInfo a = Area(1);
  a.slots[3].fishId = kMaster;
  const float p[3] = {1.0f, 2.0f, 0.0f};
  a.slots[3].chance = 0;  // the roll always fails
  for (int32_t i = 0; i < 5; ++i) EXPECT_FALSE(FishingAddSpot(&system_, p, 1.0f, 1, a));
  EXPECT_EQ(system_.spotTable.count, 0);
  a.slots[3].chance = 100;
  ASSERT_TRUE(FishingAddSpot(&system_, p, 1.0f, 1, a));
  const FishSpotRecord& s = system_.spotTable.block[0];
  EXPECT_EQ(s.flags & 1u, 1u);
  EXPECT_EQ(s.fishIds[0], kMaster);
  EXPECT_EQ(s.fishIds[1], 0);
  EXPECT_EQ(s.fishCount, 1);
  EXPECT_EQ(system_.saved.spotStates[1].slotMap[0], 3);
  // A special master slot with its gate flag set makes no spot either.
  a.slots[3].flags = 8;
  a.gateFlag = 700;
  context_->gameFlags[700] = 1;
  EXPECT_FALSE(FishingAddSpot(&system_, p, 1.0f, 1, a));
}

TEST_F(FishingField, AreaShapeDistanceAndTheAreaAtAPoint) {
  Start();
  const AreaInfo circle = Area(1), rect = Area(2);
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  // A point of the rectangle's frame turned into the world.
  auto onRect = [&](float x, float y) { return Vec4{x * c - y * s + 30.0f, x * s + y * c, 0.0f, 0.0f}; };
  struct Case {
    const char* what;
    const AreaInfo* area;
    Vec4 point;
    float distance;
  } cases[] = {
      {"circle centre", &circle, {0, 0, 0, 0}, 0.0f},
      {"circle edge", &circle, {6, 0, 0, 0}, 0.0f},
      {"circle outside", &circle, {0, 9, 0, 0}, 3.0f},
      {"rectangle edge", &rect, onRect(5.0f, 1.0f), 0.0f},
      {"rectangle corner", &rect, onRect(-5.0f, -2.0f), 0.0f},
      {"past the long side", &rect, onRect(1.0f, 3.5f), 1.5f},
      {"past a corner", &rect, onRect(8.0f, 6.0f), 5.0f},
  };
  for (const Case& k : cases) EXPECT_NEAR(AreaShapeDistance(*k.area, k.point), k.distance, 1e-4f) << k.what;
  AreaInfo odd = circle;
  odd.shape = 7;
  EXPECT_EQ(AreaShapeDistance(odd, Vec4{99, 99, 0, 0}), 0.0f);

  EXPECT_EQ(FishingFindArea(&system_, Vec4{1, 1, 0, 0}), 1);
  EXPECT_EQ(FishingFindArea(&system_, onRect(0, 0)), 2);
  // Outside both: the nearer one; an area switched off does not count.
  EXPECT_EQ(FishingFindArea(&system_, Vec4{0, 10, 0, 0}), 1);
  system_.areaStates[1] = 0;
  EXPECT_EQ(FishingFindArea(&system_, Vec4{0, 1, 0, 0}), 2);
  fake_.mapName.clear();
  EXPECT_EQ(FishingFindArea(&system_, Vec4{0, 1, 0, 0}), 0);
}

TEST_F(FishingField, TheNearestPlaceKeepsTheEarlierOnATieAndCanSkipEmptyOnes) {
  PlaceInfo list[3] = {Place(kCarp, 1), Place(kCarp, 2), Place(kCarp, 3)};
  list[0].position[0] = -5.0f;
  list[1].position[0] = 5.0f;
  list[2].position[0] = 1.0f;
  list[2].fishLeft = 0;
  list[2].areaId = 2;
  EXPECT_EQ(FindNearestPlace(list, 3, Vec4{0, 0, 0, 0}, 1, false), &list[0]);
  EXPECT_EQ(FindNearestPlace(list, 3, Vec4{0, 0, 0, 0}, 0, false), &list[2]);
  EXPECT_EQ(FindNearestPlace(list, 3, Vec4{0, 0, 0, 0}, 0, true), &list[0]);
  // Height counts in full, inside the radius too.
  EXPECT_EQ(FindNearestPlace(list, 3, Vec4{-5, 0, 2, 0}, 0, true), &list[0]);
  EXPECT_EQ(FindNearestPlace(list, 3, Vec4{0, 0, 0, 0}, 9, false), nullptr);
  EXPECT_EQ(FindNearestPlace(nullptr, 0, Vec4{0, 0, 0, 0}, 0, false), nullptr);
}

TEST_F(FishingField, AnAreaChangePlacesSignsAndASaveGivesTheSameSpotsBack) {
  Start();
  FishingAreaChanged(&system_, 0);
  ASSERT_EQ(system_.spotTable.count, 6);  // three in each area of the map, none of the other map
  ASSERT_EQ(fake_.signs.size(), 6u);
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(system_.spotTable.block[i].sign, fake_.signs[i]);
    EXPECT_EQ(fake_.signs[i]->GetSpotNumber(), i + 1);
  }
  EXPECT_EQ(fake_.signNames[0].rfind("fishsign_001_01 Sakana", 0), 0u) << fake_.signNames[0];
  EXPECT_EQ(fake_.signNames[3].rfind("fishsign_002_04 Sakana", 0), 0u) << fake_.signNames[3];
  std::vector<FishSpotRecord> before(system_.spotTable.block, system_.spotTable.block + 6);

  uint8_t block[kFishingBlockSize] = {};
  FishingRecordsSave(&system_.saved, block);
  std::memset(static_cast<void*>(&system_.saved), 0, sizeof system_.saved);
  FishingRecordsLoad(&system_.saved, block);
  FishingAreaChanged(&system_, 1);
  ASSERT_EQ(system_.spotTable.count, 6);
  for (int32_t i = 0; i < 6; ++i) {
    const FishSpotRecord& a = before[i];
    const FishSpotRecord& b = system_.spotTable.block[i];
    EXPECT_EQ(b.areaId, a.areaId) << i;
    EXPECT_NEAR(b.position[0], a.position[0], 1e-3f) << i;
    EXPECT_NEAR(b.position[1], a.position[1], 1e-3f) << i;
    EXPECT_FLOAT_EQ(b.radius, a.radius) << i;
    EXPECT_EQ(b.fishCount, a.fishCount) << i;
    EXPECT_EQ(b.flags, a.flags) << i;
    EXPECT_EQ(std::memcmp(b.fishIds, a.fishIds, sizeof a.fishIds), 0) << i;
    EXPECT_EQ(std::memcmp(b.slotFlags, a.slotFlags, sizeof a.slotFlags), 0) << i;
  }
}

TEST_F(FishingField, RestoreReadsSpotIdsZeroToThirtyAndSkipsDamagedSlotMaps) {
  Start();
  for (int32_t k = 0; k < kFishSpots; ++k) {
    FishSpotState& s = system_.saved.spotStates[k];
    s.areaId = 1;
    s.fishCount = 2;
    s.radius = 2.0f;
    for (int32_t& m : s.slotMap) m = kFishSlotNone;
    s.slotMap[0] = 0;
    s.slotMap[1] = 20;  // names no area slot
    s.slotMap[2] = -3;
  }
  system_.saved.spotStates[4].areaId = 99;  // an area the table does not have
  FishingAreaChanged(&system_, 1);
  EXPECT_EQ(system_.spotTable.count, 30);
  const FishSpotRecord& s = system_.spotTable.block[0];
  EXPECT_EQ(s.fishIds[0], kCarp);
  EXPECT_EQ(s.fishIds[1], 0);
  EXPECT_EQ(s.fishIds[2], 0);
  // A map without fishing gets nothing.
  system_.areaKind = 0;
  FishingAreaChanged(&system_, 1);
  EXPECT_EQ(system_.spotTable.count, 0);
  FishingAreaChanged(&system_, 0);
  EXPECT_EQ(system_.spotTable.count, 0);
}

TEST_F(FishingField, SpotStatesShowAndHideTheSigns) {
  Start();
  FishingAreaChanged(&system_, 0);
  ASSERT_EQ(system_.spotTable.count, 6);
  auto sign = [&](int32_t i) { return system_.spotTable.block[i].sign; };
  // Shown, not yet visited: faded in, not active.
  EXPECT_EQ(sign(0)->m_fade.to, 1.0f);
  EXPECT_EQ(sign(0)->GetSpotActive(), 0);
  system_.saved.spotStates[1].visited = 1;
  FishingSetSpotState(&system_, 1, 0, 0.0f);
  EXPECT_EQ(sign(0)->GetSpotActive(), 1);
  // A visited treasure spot with fish left: faded out, still active.
  system_.spotTable.block[1].flags |= 2u;
  system_.saved.spotStates[2].visited = 1;
  FishingSetSpotState(&system_, 2, 0, 0.0f);
  EXPECT_EQ(sign(1)->m_fade.to, 0.0f);
  EXPECT_EQ(sign(1)->GetSpotActive(), 1);
  // No fish left: faded out and inactive.
  system_.saved.spotStates[1].fishTaken = 3;
  FishingSetSpotState(&system_, 1, 0, 0.0f);
  EXPECT_EQ(sign(0)->m_fade.to, 0.0f);
  EXPECT_EQ(sign(0)->GetSpotActive(), 0);
  // Every area off: every sign hidden at once and inactive.
  FishingSetTableValue(&system_, -1, 0);
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(sign(i)->m_fade.to, 0.0f) << i;
    EXPECT_EQ(sign(i)->m_fade.duration, 0.0f) << i;
    EXPECT_EQ(sign(i)->GetSpotActive(), 0) << i;
  }
  FishingSetTableValue(&system_, 2, 1);
  EXPECT_EQ(sign(3)->m_fade.to, 1.0f);
  EXPECT_EQ(sign(0)->m_fade.to, 0.0f);
  // An id past the table changes nothing.
  FishingSetTableValue(&system_, 512, 1);
  EXPECT_EQ(system_.areaStates[1], 0u);
  // Action 1 hides a shown spot.
  FishingSetSpotState(&system_, 4, 1, 30.0f);
  EXPECT_EQ(sign(3)->m_fade.to, 0.0f);
}

TEST_F(FishingField, VisitedSpotsCountIdsOneToThirty) {
  Start();
  for (int32_t k : {0, 1, 17, 30, 31}) system_.saved.spotStates[k].visited = 1;
  EXPECT_EQ(FishingVisitedSpotCount(&system_), 3);
}

TEST_F(FishingField, ARebuiltPlaceListMovesOrDropsTheHeldPlace) {
  Start();
  FishingAreaChanged(&system_, 0);
  PlaceInfo* list = nullptr;
  ASSERT_EQ(FishingBuildPlaceList(&system_, &list), 6);
  PlaceInfo* held = &list[4];
  EXPECT_EQ(FishingRefreshPlaceList(&system_, &list, &held), 6);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->spotId, 5);
  EXPECT_EQ(held, &list[4]);
  // The held spot's area goes off: the list loses it and the held place is cleared.
  system_.areaStates[2] = 0;
  EXPECT_EQ(FishingRefreshPlaceList(&system_, &list, &held), 3);
  EXPECT_EQ(held, nullptr);
  MemFree(list);
}

// ---- Mode -------------------------------------------------------------------------------------

TEST_F(FishingField, TheModeFollowsItsConditionsInOrder) {
  Start();
  struct Case {
    const char* what;
    void (*set)(FishingField* f, FakeChar* leader);
    int32_t mode;
  } cases[] = {
      {"ready", [](FishingField*, FakeChar*) {}, 13},
      {"no fishing map", [](FishingField* f, FakeChar*) { f->system_.areaKind = 0; }, 1},
      {"no bait, boss battle", [](FishingField* f, FakeChar*) {
         f->scene_->save.bag.count[999] = 0;
         f->context_->gameFlags[512] = 1;
       }, 2},
      {"blocking bit 0x10", [](FishingField* f, FakeChar*) { f->context_->sceneState = 0x10; }, 3},
      {"flag 512", [](FishingField* f, FakeChar*) { f->context_->gameFlags[512] = 1; }, 4},
      {"flag 628", [](FishingField* f, FakeChar*) { f->context_->gameFlags[628] = 1; }, 5},
      {"flag 506", [](FishingField* f, FakeChar*) { f->context_->gameFlags[506] = 1; }, 9},
      {"fishing runs", [](FishingField* f, FakeChar*) { f->system_.fishingState = 3; }, 9},
      {"event lock", [](FishingField* f, FakeChar*) { f->scene_->eventLock[1] = 1; }, 9},
      {"mid-air", [](FishingField*, FakeChar* l) { l->view.airborne = 1; }, 7},
      {"not grounded", [](FishingField*, FakeChar* l) { l->view.grounded = 0; }, 7},
      {"no life", [](FishingField*, FakeChar* l) { l->view.life = 0.5f; }, 7},
      {"another motion", [](FishingField*, FakeChar* l) { l->view.fishingMotion = false; }, 7},
      {"status 0x4000000", [](FishingField*, FakeChar* l) { l->view.statusBits = 0x4000000; }, 8},
      {"status before the third timer", [](FishingField*, FakeChar* l) {
         l->view.statusBits = 0x4000000;
         l->view.timers[2] = 1.0f;
       }, 8},
      {"third timer", [](FishingField*, FakeChar* l) { l->view.timers[2] = 1.0f; }, 7},
      {"sphere touches the fishing mask", [](FishingField* f, FakeChar*) { f->fake_.sphereTouches = true; }, 10},
  };
  for (const Case& c : cases) {
    FakeChar* leader = Leader();
    system_.areaKind = 1;
    system_.fishingState = 0;
    scene_->save.bag.count[999] = 5;
    context_->sceneState = 0;
    context_->gameFlags[512] = context_->gameFlags[628] = context_->gameFlags[506] = 0;
    scene_->eventLock[1] = 0;
    fake_.sphereTouches = false;
    c.set(this, leader);
    EXPECT_EQ(FishingCheckMode(&system_, leader), c.mode) << c.what;
  }
  context_->scene = nullptr;
  EXPECT_EQ(FishingCheckMode(&system_, Leader()), 0);
}

// The game's own answers behind the menu and stop conditions, which the fakes above leave out.
TEST_F(FishingField, TheModeSeesAnOpenMenuAndAStoppedScene) {
  Start();
  GetFishingWorldHooks().menuOpen = FishingSceneMenuOpen;
  GetFishingWorldHooks().sceneStopped = FishingSceneStopped;
  int32_t handle = 0;
  struct Case {
    const char* what;
    int32_t menuType;
    void* menuHandle;
    int32_t timeStop;
    int32_t mode;
  } cases[] = {
      {"nothing open", 0, nullptr, 0, 13},
      {"a scene menu", 2, nullptr, 0, 4},
      {"menu handle only", 0, &handle, 0, 4},
      {"time stopped", 0, nullptr, 30, 7},
      {"menu before the stop", 1, nullptr, 30, 4},
  };
  for (const Case& c : cases) {
    scene_->menuType = c.menuType;
    scene_->menuHandle = c.menuHandle;
    scene_->timeStopFrames = c.timeStop;
    EXPECT_EQ(FishingCheckMode(&system_, Leader()), c.mode) << c.what;
  }
  scene_->menuType = 0;
  scene_->menuHandle = nullptr;
  scene_->timeStopFrames = 0;
  EXPECT_FALSE(FishingSceneMenuOpen(nullptr));
  EXPECT_FALSE(FishingSceneStopped(nullptr));
}

// A group-3 fish bites only when its status row is found; the row's body radius places the
// monster beside the leader, and a hostile row falls back to a character's own body.
TEST_F(FishingField, AGroupThreeFishBitesOnceItsStatusRowGivesItsBody) {
  Start();
  StatusEntry rows[2]{};
  std::strcpy(rows[0].name, "kraken");  // the fish's key name "Kraken", matched without case
  rows[0].stats46[1] = 1.5f;
  rows[0].stats46[3] = std::nanf("");
  std::strcpy(rows[1].name, "other");
  static StatusTable table;
  table = StatusTable{rows, 2};
  GetFishingWorldHooks().findStatus = [](const char* name, float* radius, float* height) {
    return FishingStatusBody(&table, name, radius, height);
  };
  FakeChar* leader = Leader();
  system_.missHistoryCount = 4;
  PlaceInfo place = Place(kMonster);
  system_.currentPlace = &place;
  ASSERT_TRUE(FishingChooseFish(&system_, leader));
  EXPECT_EQ(system_.bout.monsterStatus, &rows[0]);
  // The first try stands behind the leader at the monster's radius plus the leader's.
  EXPECT_NEAR(std::hypot(system_.bout.monsterPoint.x, system_.bout.monsterPoint.y), 1.5f + 0.5f, 1e-4f);

  // Without its row the fish cannot bite.
  std::strcpy(rows[0].name, "squid");
  EXPECT_FALSE(FishingChooseFish(&system_, leader));
  system_.currentPlace = nullptr;

  struct Body {
    float radius, height;
    float wantRadius, wantHeight;
  } bodies[] = {{1.5f, 3.0f, 1.5f, 3.0f},
                {0.0f, -1.0f, 0.5f, 2.0f},
                {std::numeric_limits<float>::infinity(), std::nanf(""), 0.5f, 2.0f},
                {1e30f, 250.0f, 100.0f, 100.0f}};
  for (const Body& b : bodies) {
    rows[1].stats46[1] = b.radius;
    rows[1].stats46[3] = b.height;
    float radius = -1.0f, height = -1.0f;
    EXPECT_EQ(FishingStatusBody(&table, "OTHER", &radius, &height), &rows[1]);
    EXPECT_EQ(radius, b.wantRadius) << b.radius;
    EXPECT_EQ(height, b.wantHeight) << b.height;
  }
  EXPECT_EQ(FishingStatusBody(nullptr, "other", nullptr, nullptr), nullptr);
  EXPECT_EQ(FishingStatusBody(&table, nullptr, nullptr, nullptr), nullptr);
}

// The screens' defaults that reach the field layer and the context: the water surface below a
// point through the spots' probe, and a character record's display name.
TEST_F(FishingField, TheScreensReadTheWaterSurfaceAndTheCharacterNames) {
  Start();
  ResetFishingPresentServices();
  const FishingPresentServices& s = GetFishingPresentServices();
  struct Probe {
    Vec4 point;
    float height;
  } probes[] = {{{0.0f, 0.0f, 3.0f, 0.0f}, 0.0f}, {{80.0f, 0.0f, 3.0f, 0.0f}, -1.0f}};
  for (const Probe& p : probes) {
    float height = 99.0f;
    ASSERT_TRUE(s.surfaceHeight(&system_, p.point, &height));
    EXPECT_EQ(height, p.height) << p.point.x;
  }
  std::strcpy(context_->objects->partySlots[3].display, "Ada");
  EXPECT_STREQ(s.charaName(&system_, 3), "Ada");
  EXPECT_STREQ(s.charaName(&system_, 20), "");
  EXPECT_STREQ(s.charaName(&system_, -1), "");
  context_->scene = nullptr;
  float height = 99.0f;
  EXPECT_FALSE(s.surfaceHeight(&system_, probes[0].point, &height));
  context_->scene = scene_.get();
  ResetFishingPresentServices();
}

TEST_F(FishingField, ANewSpotNearTheLeaderIsCalledOutOnceWithACooldown) {
  Start();
  FishingAreaChanged(&system_, 0);
  FakeChar* leader = Leader();
  const FishSpotRecord& first = system_.spotTable.block[0];
  leader->view.position = Vec4{first.position[0], first.position[1], first.position[2], 0.0f};
  for (int32_t tick = 0; tick < 12; ++tick) FishingSetMode(&system_, leader);
  EXPECT_EQ(system_.mode, 13);
  EXPECT_EQ(system_.saved.spotStates[1].voiced, 1);
  ASSERT_GE(fake_.voices.size(), 1u);
  EXPECT_EQ(fake_.voices[0], 52);
  // The other spots in reach were marked silently while the cooldown ran.
  EXPECT_EQ(fake_.voices.size(), 1u);
}

// Confirm starts fishing only near a spot: within its notice distance (5 here) past its radius,
// at most 32 above and 4 below it, of an active area.
TEST_F(FishingField, ASpotIsInReachOnlyWithinItsNoticeDistanceOfAnActiveArea) {
  Start();
  FishingAreaChanged(&system_, 0);
  FakeChar* leader = Leader();
  ASSERT_GE(system_.spotTable.count, 1);
  // The spot farthest from the first, so that the others do not answer for it.
  const FishSpotRecord& first = system_.spotTable.block[0];
  PlaceInfo place;
  SpotExpand(&system_, &place, &first, system_.spotTable.ids[0]);
  struct Case {
    float dx, dz;
    bool reach;
  };
  const float edge = place.radius + place.noticeDistance;
  const Case cases[] = {
      {0.0f, 0.0f, true}, {edge - 0.01f, 0.0f, true}, {edge + 40.0f, 0.0f, false},
      {0.0f, 32.0f, true}, {0.0f, 33.0f, false}, {0.0f, -4.0f, true}, {0.0f, -5.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dz);
    leader->view.position = Vec4{place.position[0] + c.dx, place.position[1], place.position[2] + c.dz, 0.0f};
    EXPECT_EQ(FishingSpotInReach(&system_, leader), c.reach);
  }
  leader->view.position = Vec4{place.position[0], place.position[1], place.position[2], 0.0f};
  system_.areaStates[place.areaId] = 0;
  EXPECT_FALSE(FishingSpotInReach(&system_, leader));
  EXPECT_FALSE(FishingSpotInReach(&system_, nullptr));
}

// ---- Bouts ------------------------------------------------------------------------------------

TEST_F(FishingField, TheMissHistoryForcesABiteAfterFourMissesAndKeepsEight) {
  Start();
  PlaceInfo place = Place(kCarp);
  system_.currentPlace = &place;
  FakeChar* leader = Leader();
  system_.missHistoryCount = 4;
  std::memset(system_.missHistory, 0, sizeof system_.missHistory);
  system_.missHistoryPos = 4;
  for (int32_t i = 0; i < 20; ++i) {
    const int32_t before = system_.missHistoryCount;
    int32_t hits = 0;
    for (int32_t k = 0; k < before; ++k) hits += system_.missHistory[k];
    const bool forced = before >= 4 && hits * 100 < before * 45;
    const bool bit = FishingChooseFish(&system_, leader);
    if (forced) {
      EXPECT_TRUE(bit) << i;
    }
  }
  EXPECT_EQ(system_.missHistoryCount, 8);
  EXPECT_EQ(system_.missHistoryPos, (4 + 20) % 8);
  system_.currentPlace = nullptr;
}

TEST_F(FishingField, BoutSlotsSizesStrengthAndGauge) {
  Start();
  FakeChar* leader = Leader();
  system_.missHistoryCount = 4;  // every roll comes
  // A bite on the lure with every slot flagged bit 1 yields no fish.
  PlaceInfo lureOnly = Place(kCarp, 1, 2u);
  system_.currentPlace = &lureOnly;
  system_.lureOut = 1;
  system_.lurePosition = Vec4{0, 0, 0, 0};
  EXPECT_FALSE(FishingChooseFish(&system_, leader));
  EXPECT_EQ(system_.bout.noFish, 1);
  system_.lureOut = 0;

  // Equal sizes: size class 1, no draw; skill 0 and strength 40 give the gauge of the row.
  PlaceInfo place = Place(kCarp);
  system_.currentPlace = &place;
  ASSERT_TRUE(FishingChooseFish(&system_, leader));
  const FishBout& b = system_.bout;
  EXPECT_EQ(b.fishSize, 30);
  EXPECT_EQ(b.sizeClass, 1);
  EXPECT_FLOAT_EQ(b.gaugeScale, 9.0f);
  EXPECT_NEAR(b.gaugeDrain / 1.01f, 0.0218f, 5e-5f);
  EXPECT_FLOAT_EQ(b.gaugeRise, 0.2f);
  EXPECT_EQ(b.noFish, 0);
  EXPECT_EQ(b.fishRecord, &system_.saved.fishRecords[kCarp]);
  EXPECT_EQ(b.spotState, &system_.saved.spotStates[1]);
  EXPECT_EQ(b.rankEntry, &system_.saved.rankEntries[1]);

  // A kind-3 fish caught again in a row is weaker, down to 60.
  struct Decay {
    int32_t repeat;
    int32_t strength;
  } decays[] = {{2, 70}, {4, 60}, {0, 80}};
  PlaceInfo masterPlace = Place(kMaster);
  system_.currentPlace = &masterPlace;
  for (const Decay& d : decays) {
    system_.lastFishId = d.repeat ? kMaster : 0;
    system_.lastFishRepeat = d.repeat;
    ASSERT_TRUE(FishingChooseFish(&system_, leader));
    EXPECT_EQ(system_.bout.repeatCount, d.repeat);
    EXPECT_EQ(system_.bout.fish.strength, d.strength) << d.repeat;
    EXPECT_EQ(system_.bout.sizeClass, 2);
  }
  system_.currentPlace = nullptr;
}

TEST_F(FishingField, ATinyWeightAndANegativeSpotIdDoNotBreakTheBout) {
  Start();
  FakeChar* leader = Leader();
  system_.missHistoryCount = 4;
  // A weight of 1 x 1 % x 1 % per curve sample: the total times 100 is below 1.
  PlaceInfo place = Place(kChest, -1, 4u);
  place.slots[0].chance = 1;
  system_.currentPlace = &place;
  GetFishingWorldHooks().partyIndex = [](SceneObject*) { return 2; };
  std::string log = CaptureStdout([&] { EXPECT_TRUE(FishingChooseFish(&system_, leader)); });
  EXPECT_EQ(system_.bout.spotState, nullptr);
  EXPECT_NE(log.find("invalid fish spot id: -1"), std::string::npos) << log;
  EXPECT_EQ(system_.bout.fish.id, kChest);
  system_.currentPlace = nullptr;
}

// ---- Monsters and models ----------------------------------------------------------------------

TEST_F(FishingField, MonsterSlotsBindParkedMonstersOnceAndReportTheirState) {
  Start();
  MonsFish& mf = system_.monsFish;
  FakeChar kraken, other;
  for (FakeChar* c : {&kraken, &other}) {
    c->view.kindWord = 4;
    c->view.name = "mons_fish_kraken";
    c->view.position.x = kFishParked;
    c->view.grounded = 1;
    c->view.life = 10.0f;
    fake_.characters.push_back(c);
  }
  other.view.name = "mons_fish_other";
  // Upper case in the key name finds the lower-case character; the second request of the same
  // monster does not bind it again and is queued for creation instead.
  MonsFishSlot* a = MonsFishRequest(&mf, "KRAKEN");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->monster, &kraken);
  EXPECT_EQ(a->state, kMonsFishParked);
  EXPECT_STREQ(a->name, "mons_fish_kraken");
  MonsFishSlot* b = MonsFishRequest(&mf, "Kraken");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->monster, nullptr);
  EXPECT_EQ(b->state, kMonsFishRequested);
  ASSERT_EQ(fake_.monsterRequests.size(), 1u);
  EXPECT_STREQ(fake_.monsterRequests[0].displayName, "MonsFish_Kraken");
  EXPECT_STREQ(fake_.monsterRequests[0].motionSet, "Kraken:Kraken");
  EXPECT_EQ(MonsFishFind(&mf, "kRaKeN"), a);

  struct Case {
    const char* what;
    Vec4 position;
    uint8_t grounded;
    float life;
    int32_t deathCounter;
    float deathFade;
    bool deadMotion;
    int32_t state;
  } cases[] = {
      {"parked", {-99990.0f, 0, 0, 0}, 1, 10, 0, 1, false, kMonsFishParked},
      {"just short of parked", {-99989.0f, 0, 0, 0}, 1, 10, 0, 1, false, kMonsFishBusy},
      {"fell out of the map", {0, 0, -2500.0f, 0}, 0, 10, 0, 1, false, kMonsFishDone},
      {"low but on ground", {0, 0, -2500.0f, 0}, 1, 10, 0, 1, false, kMonsFishBusy},
      {"finished dying", {0, 0, 0, 0}, 1, 0, 5, 0.05f, true, kMonsFishDone},
      {"dying, still fading", {0, 0, 0, 0}, 1, 0, 5, 0.5f, true, kMonsFishBusy},
  };
  for (const Case& c : cases) {
    kraken.view.position = c.position;
    kraken.view.grounded = c.grounded;
    kraken.view.life = c.life;
    kraken.view.deathCounter = c.deathCounter;
    kraken.view.deathFade = c.deathFade;
    kraken.view.deadMotion = c.deadMotion;
    EXPECT_EQ(MonsFishCheck(a), c.state) << c.what;
  }
  // The tick resets a finished monster; a requested slot binds a new parked one of its name.
  FakeChar late = kraken;
  late.view.position = Vec4{kFishParked, 0, 0, 0};
  fake_.characters.push_back(&late);
  kraken.view.position = Vec4{0, 0, -2500.0f, 0};
  kraken.view.grounded = 0;
  MonsFishStep(&mf);
  EXPECT_EQ(a->state, kMonsFishParked);
  EXPECT_EQ(kraken.view.position.x, kFishParked);
  EXPECT_EQ(b->monster, &late);
  EXPECT_EQ(b->state, kMonsFishParked);
  // All eight in use: no slot.
  for (int32_t i = 0; i < 6; ++i) EXPECT_NE(MonsFishRequest(&mf, "Other"), nullptr);
  EXPECT_EQ(MonsFishRequest(&mf, "Other"), nullptr);
}

TEST_F(FishingField, MonsterNamesLowerCaseBytesButKeepDoubleByteCharacters) {
  char text[] = "AB\x82\x41Z\x9F\x7FQ";
  MonsFishLower(text);
  // 0x82 0x41 is a pair and stays; 0x9F before 0x7F is no pair, so the 'Q' after it is lowered.
  EXPECT_STREQ(text, "ab\x82\x41z\x9F\x7Fq");
}

TEST_F(FishingField, LoadObjRestoresTheFolderAndFallsBackToTheItemEffect) {
  Start();
  context_->scene = scene_.get();
  SetCurrentFolder(GetPathState(), "/where/we/were");
  std::string log = CaptureStdout([&] {
    EXPECT_FALSE(FishingLoadObj(&system_, FishingObjRequest{1, "lure01", 0}));
  });
  EXPECT_NE(log.find("cannot loadobj lure01.it3\n"), std::string::npos) << log;
  EXPECT_EQ(fake_.loadedFrom, dir_.path() + "/fishing/obj/lure01.it3");
  EXPECT_STREQ(CurrentPath(GetPathState(), ""), "/where/we/were/");
  EXPECT_EQ(system_.rod.model, nullptr);
  EXPECT_EQ(system_.rod.effectId, 77);
  // A model found is kept by the holder.
  int32_t word = 0;
  fake_.model = reinterpret_cast<CNode*>(&word);
  EXPECT_TRUE(FishingLoadObj(&system_, FishingObjRequest{1, "lure01", 0}));
  EXPECT_EQ(system_.rod.model, fake_.model);
  system_.rod.model = nullptr;
  // An effect only: the chest's when the request says so.
  EXPECT_TRUE(FishingLoadObj(&system_, FishingObjRequest{2, "", 2}));
  EXPECT_EQ(system_.rod.effectId, 88);
  EXPECT_TRUE(FishingLoadObj(&system_, FishingObjRequest{9, "", 0}));
}

// ---- Held catch -------------------------------------------------------------------------------

TEST_F(FishingField, TheHeldCatchPlaysItsRangeWithFadesAndLoops) {
  CatchHolder h{};
  h.gameContext = context_.get();
  h.frameRate = 1.0f;
  h.scale = 1.0f;
  // Range 0..30, no loop, fade 10.
  h.frameEnd = 30.0f;
  h.fadeLength = 10.0f;
  struct Step {
    float step, frame, alpha;
  } single[] = {{0, 0, 0}, {5, 5, 0.5f}, {5, 10, 1}, {10, 20, 1}, {5, 25, 0.5f}, {10, 30, 0}};
  for (const Step& s : single) {
    CatchHolderStep(&h, s.step);
    EXPECT_FLOAT_EQ(h.frame, s.frame);
    EXPECT_NEAR(h.alpha, s.alpha, 1e-6f) << s.frame;
  }
  // Looping: 31 wraps to 1; the fade in comes back on every pass, the fade out never.
  h.loop = 1;
  h.frame = 29.0f;
  CatchHolderStep(&h, 2.0f);
  EXPECT_FLOAT_EQ(h.frame, 1.0f);
  EXPECT_NEAR(h.alpha, 0.1f, 1e-6f);
  h.frame = 25.0f;
  CatchHolderStep(&h, 0.0f);
  EXPECT_FLOAT_EQ(h.alpha, 1.0f);
  // Backwards over 30..0: -1 wraps to 29.
  h.frameStart = 30.0f;
  h.frameEnd = 0.0f;
  h.frame = 1.0f;
  CatchHolderStep(&h, 2.0f);
  EXPECT_FLOAT_EQ(h.frame, 29.0f);
  // An empty range holds its start; without a scene nothing moves.
  h.frameStart = h.frameEnd = 12.0f;
  CatchHolderStep(&h, 3.0f);
  EXPECT_FLOAT_EQ(h.frame, 12.0f);
  context_->scene = nullptr;
  CatchHolderStep(&h, 3.0f);
  EXPECT_FLOAT_EQ(h.frame, 12.0f);
}

TEST_F(FishingField, TheCatchEffectChangesOnlyForANewId) {
  CatchHolder h{};
  h.gameContext = context_.get();
  CatchEffectSet(&h, 5);
  CatchEffectStart(&h, false);
  CatchEffectStart(&h, false);
  CatchEffectSet(&h, 5);
  EXPECT_EQ(fake_.effects, (std::vector<std::string>{"start 5"}));
  CatchEffectSet(&h, 6);
  CatchEffectStop(&h);
  CatchEffectStop(&h);
  EXPECT_EQ(fake_.effects, (std::vector<std::string>{"start 5", "stop 5", "start 6", "stop 6"}));
  EXPECT_EQ(h.effectPlaying, 0);
}

}  // namespace
}  // namespace fishing_field_test
