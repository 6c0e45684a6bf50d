// Debris and item drops on a flat floor: the flight, bounces and rest, the item drop's pickup by
// the party, the vanishing kind, the forced collection and the one deferred release per piece.
#include "fieldobj/debris.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "field/chr_load_commands.h"
#include "fieldobj/fieldobj_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "hal/crt_rand.h"
#include "support/balance_rows.h"
#include "support/deferred_releases.h"
#include "support/map_world.h"
#include "support/player_world.h"
#include "support/sound_trace.h"
#include "table/item_table.h"

namespace debris_test {
namespace {

Vec4 P(float x, float y, float z) { return {x, y, z, 1.0f}; }

constexpr int32_t kItem = 7;

struct Rig {
  playerworld::World w;
  mapworld::World map;
  ScopedBalanceRows rows;
  DeferredReleases releases;
  SoundTraceEngine sound;
  std::vector<ItemEntry> items = std::vector<ItemEntry>(kItemCount);

  Rig() {
    ResetFieldObjArea();
    map.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 200, 0));
    rows.Set(105, {1.0f});
    for (int32_t i = 0; i < kItemCount; ++i) items[i].id = i, items[i].type = 1, items[i].value7 = 40 + i;
    w.context()->items->entries = items.data();
    w.context()->frameCounter = 0;
    hal::CrtSrand(5);
  }
  ~Rig() {
    for (int32_t i = ArrangeCount() - 1; i >= 0; --i) delete ArrangeAt(i);
    ResetFieldObjArea();
  }
  CDebris2D* Make(int32_t kind, Vec4 at, bool model = false, int32_t item = kItem) {
    return CreateDebris(w.scene(), item, &at, -20.0f, kind, 1.0f, false, model);
  }
  // Entries of the placed-object release naming the piece.
  int32_t Queued(const void* object) const {
    int32_t n = 0;
    for (int32_t g = 0; g < kAtodeGroups; ++g)
      for (int32_t i = 0; i < kAtodeEntries; ++i)
        n += releases.record->types[g][i] == kDebrisRelease && releases.record->objects[g][i] == object;
    return n;
  }
  int32_t Bag(int32_t item) { return w.scene()->save.bag.count[item]; }
  static int32_t Plays(int32_t id) {
    int32_t n = 0;
    for (const SoundCall& number : SoundTraceEngine::Calls(kSoundCallPlayRequest)) n += number.request.id == id;
    return n;
  }
};

// Launched 2 above the floor the piece falls, lands, bounces at least once, rests on the floor
// and never sinks through it; the resting check keeps it there.
TEST(Debris, BouncesAndRestsOnAFlatFloor) {
  Rig r;
  CDebris2D* d = r.Make(kDebrisPlain, P(0, 0, 2));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(DebrisLiveCount(), 1);
  std::vector<int32_t> states;
  bool roseAfterLanding = false;
  float lowest = 100.0f, landedZ = -1.0f;
  for (int32_t step = 0; step < 200 && d->BounceState() != kDebrisResting; ++step) {
    const float before = d->m_position.z;
    d->Step(r.w.scene(), 1.0f);
    ++r.w.context()->frameCounter;
    lowest = std::min(lowest, d->m_position.z);
    if (landedZ >= 0.0f && d->m_position.z > before) roseAfterLanding = true;
    if (landedZ < 0.0f && d->Age() >= 60.0f) landedZ = d->m_position.z;  // the first contact ages it to 60
    if (states.empty() || states.back() != d->BounceState()) states.push_back(d->BounceState());
  }
  EXPECT_EQ(d->BounceState(), kDebrisResting);
  EXPECT_NEAR(landedZ, 0.0f, 1e-4f);
  EXPECT_TRUE(roseAfterLanding);
  EXPECT_GE(lowest, -1e-4f);
  EXPECT_NEAR(d->m_position.z, 0.0f, 1e-4f);
  EXPECT_EQ(states.front(), kDebrisAirborne);
  EXPECT_NE(std::find(states.begin(), states.end(), kDebrisBouncing), states.end());
  const Vec4 rest = d->m_position;
  for (int32_t step = 0; step < 40; ++step, ++r.w.context()->frameCounter) d->Step(r.w.scene(), 1.0f);
  EXPECT_EQ(d->BounceState(), kDebrisResting);
  EXPECT_EQ(d->m_position.x, rest.x);
  // The ground point sits just above the floor; with no floor at all it is 2000 below.
  ComputeDebrisGround(d);
  EXPECT_NEAR(d->m_ground.z, 0.05f, 1e-4f);
  d->m_position = P(500, 500, 3);
  d->m_bounce = kDebrisAirborne;
  ComputeDebrisGround(d);
  EXPECT_NEAR(d->m_ground.z, 3.25f - 2000.0f, 1e-3f);
}

// Heading -20 picks any direction; heading 1 stays within 45 degrees of 1 radian.
TEST(Debris, LaunchDirection) {
  Rig r;
  float lo = 10.0f, hi = -10.0f;
  for (int32_t seed = 1; seed <= 40; ++seed) {
    hal::CrtSrand(static_cast<uint32_t>(seed));
    const Vec4 at = P(0, 0, 1);
    for (float heading : {-20.0f, 1.0f}) {
      CDebris2D d;
      d.Launch(kItem, &at, heading, kDebrisPlain, 1.0f, false);
      const float dir = std::atan2(-d.m_velocity.x, d.m_velocity.y);
      if (heading > 0.0f) {
        EXPECT_LE(std::fabs(dir - 1.0f), kPi / 4.0f + 1e-3f) << seed;
      } else {
        lo = std::min(lo, dir), hi = std::max(hi, dir);
      }
      EXPECT_GE(d.m_vz, 0.45f);
      EXPECT_EQ(d.m_lifetime, 300.0f);
    }
  }
  EXPECT_LT(lo, -2.0f);
  EXPECT_GT(hi, 2.0f);
  // Item drops live 1800 frames and take the item's icon; an item outside the table has none.
  CDebris2D drop, plain;
  const Vec4 at = P(0, 0, 1);
  drop.Launch(kItem, &at, 0.0f, kDebrisItemDrop, 1.0f, false);
  plain.Launch(2000, &at, 0.0f, kDebrisItemDrop, 1.0f, false);
  EXPECT_EQ(drop.m_lifetime, 1800.0f);
  EXPECT_EQ(drop.m_iconId, 40 + kItem);
  EXPECT_EQ(plain.m_lifetime, 300.0f);
  EXPECT_FALSE(plain.HasIcon());
}

// Younger than 60 frames an item drop stays; at 61 with the leader 2 away it flies to the
// leader, is collected in the pickup box with the message and sound 1054, and is queued once.
TEST(Debris, ItemDropFliesToTheLeaderAndIsCollected) {
  Rig r;
  r.w.AddLeader(P(2, 0, 0));
  CDebris2D* d = r.Make(kDebrisItemDrop, P(0, 0, 0));
  d->m_age = 30.0f;
  UpdateDebrisLife(d, false);
  EXPECT_EQ(d->m_targetSlot, -1);
  EXPECT_EQ(d->m_position.x, 0.0f);
  d->m_age = 61.0f;
  int32_t steps = 0;
  for (; steps < 20 && !d->m_collected; ++steps) UpdateDebrisLife(d, false);
  EXPECT_EQ(d->m_targetSlot, 0);
  EXPECT_TRUE(d->m_collected);
  EXPECT_GE(steps, 2);  // 0.85 per axis and step: two steps to cover 2 units
  EXPECT_EQ(r.Bag(kItem), 1);
  EXPECT_EQ(r.w.scene()->party.itemLog.write, 1);
  EXPECT_EQ(Rig::Plays(kDebrisSound), 1);
  // Later steps and view checks leave the collected piece alone.
  for (int32_t i = 0; i < 5; ++i) {
    UpdateDebrisLife(d, false);
    d->Step(r.w.scene(), 1.0f);
    d->IsDrawable();
  }
  EXPECT_EQ(r.Bag(kItem), 1);
  EXPECT_EQ(r.Queued(d), 1);
}

// A drop lying 7 below its spawn point and the leader goes straight to the leader; out of reach
// at the same height it stays.
TEST(Debris, FarBelowGoesStraightToTheLeader) {
  Rig r;
  r.w.AddLeader(P(20, 0, 10));
  CDebris2D* level = r.Make(kDebrisItemDrop, P(0, 0, 10));
  CDebris2D* fallen = r.Make(kDebrisItemDrop, P(0, 0, 10));
  fallen->m_position.z = 3.0f;
  level->m_age = fallen->m_age = 61.0f;
  UpdateDebrisLife(level, false);
  UpdateDebrisLife(fallen, false);
  EXPECT_FALSE(level->m_collected);
  EXPECT_EQ(level->m_targetSlot, -1);
  EXPECT_TRUE(fallen->m_collected);
  EXPECT_EQ(r.Bag(kItem), 1);
}

// Kind 0x40000 lands, comes to rest, fades at 0.1 a frame and vanishes with sound 1054 once.
TEST(Debris, VanishingKindFadesAfterRestWithItsSound) {
  Rig r;
  CDebris2D* d = r.Make(kDebrisVanish, P(0, 0, 1));
  int32_t restAt = -1, goneAt = -1;
  for (int32_t step = 0; step < 300 && goneAt < 0; ++step, ++r.w.context()->frameCounter) {
    d->Step(r.w.scene(), 1.0f);
    if (restAt < 0 && d->BounceState() == kDebrisResting) {
      restAt = step;
      EXPECT_FLOAT_EQ(d->m_lifetime, d->Age() + 30.0f);
    }
    if (d->m_collected) goneAt = step;
  }
  ASSERT_GE(restAt, 0);
  EXPECT_EQ(goneAt - restAt, 11);  // faded past 10 frames
  EXPECT_NEAR(d->m_fadeFactor, 0.0f, 1e-5f);
  for (int32_t step = 0; step < 20; ++step) d->Step(r.w.scene(), 1.0f);
  EXPECT_EQ(Rig::Plays(kDebrisSound), 1);
  EXPECT_EQ(r.Queued(d), 1);
}

// ClearDebris: every drop's item goes into the bag without message or sound; the command then
// queues each piece once, also one that had already queued itself.
TEST(Debris, ClearDebrisFillsTheBagQuietlyAndReleasesOnce) {
  Rig r;
  r.w.AddLeader(P(50, 50, 0));
  DebrisInstall();
  CDebris2D* a = r.Make(kDebrisItemDrop, P(0, 0, 0), false, 3);
  CDebris2D* b = r.Make(kDebrisItemDrop, P(5, 0, 0), false, 4);
  CDebris2D* gone = r.Make(kDebrisPlain, P(0, 0, 0), false, 5000);  // no icon: released at the view check
  gone->IsDrawable();
  gone->IsDrawable();
  EXPECT_EQ(r.Queued(gone), 1);
  for (CDebris2D* d : {a, b, gone}) GetChrLoadArea().hooks.endDebrisLife(d);
  EXPECT_EQ(r.Bag(3), 1);
  EXPECT_EQ(r.Bag(4), 1);
  EXPECT_EQ(r.w.scene()->party.itemLog.write, 0);
  EXPECT_EQ(Rig::Plays(kDebrisSound), 0);
  EXPECT_EQ(r.Queued(a), 0);  // forced collection leaves the release to the command
  // What the command asks before queuing.
  EXPECT_TRUE(ObjectIsGone(gone));
  EXPECT_FALSE(ObjectIsGone(a));
}

// The 3D piece's animation: young, old (looping) and flying ranges, and missing rows that neither
// loop nor hang.
TEST(Debris, ModelAnimationRanges) {
  struct Case {
    std::vector<float> row165;
    float age;
    float frame;
    float expect;
  } cases[] = {
      {{10.0f, 20.0f}, 61.0f, 24.0f, 15.0f},  // past the end: back by the overshoot
      {{10.0f, 20.0f}, 61.0f, 15.0f, 16.0f},
      {{}, 61.0f, 5.0f, 0.0f},                // no row: an empty range holds at 0
      {{10.0f}, 61.0f, 5.0f, 0.0f},           // one value: end 0
      {{10.0f, 20.0f}, 30.0f, 5.0f, 0.0f},    // young: row 163 (missing) holds
  };
  for (const Case& c : cases) {
    ScopedBalanceRows rows;
    if (!c.row165.empty()) rows.Set(165, c.row165);
    CDebris3D d;
    d.m_age = c.age;
    d.m_frame = c.frame;
    d.Animate(1.0f);
    EXPECT_FLOAT_EQ(d.m_frame, c.expect) << c.frame << " age " << c.age;
  }
  // Flying, the frame jumps to the start of row 166 and holds there five frames.
  ScopedBalanceRows rows;
  rows.Set(166, {30.0f, 40.0f});
  CDebris3D d;
  d.m_targetSlot = 0;
  d.Animate(1.0f);
  EXPECT_FLOAT_EQ(d.m_frame, 30.0f);
  for (int32_t i = 0; i < 5; ++i) d.Animate(1.0f);
  EXPECT_FLOAT_EQ(d.m_frame, 30.0f);
  d.Animate(1.0f);
  EXPECT_FLOAT_EQ(d.m_frame, 31.0f);
}

}  // namespace
}  // namespace debris_test
