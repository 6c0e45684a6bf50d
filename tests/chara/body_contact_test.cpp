#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "hal/crt_rand.h"
#include "libmisc/jobs.h"
#include "libmisc/heap.h"
#include "support/contact_world.h"
#include "support/map_world.h"
#include "support/watchdog.h"
#include "game/object_refs.h"

namespace body_contact_test {
namespace {

using contact::Body;
using contact::World;

int32_t Push(CCharMgr* c) { return c->BodyContactStep(0x30u, 0, nullptr, 15u, 0, nullptr, 0); }

// Frames of contacts and movement until the two stand apart.
void Settle(World& w, const std::vector<CCharMgr*>& all, int frames = 80) {
  for (int f = 0; f < frames; ++f) {
    for (CCharMgr* c : all) Push(c);
    w.Move();
    for (CCharMgr* c : all) c->m_extPush = Vec4{};
  }
}

float Dist(CCharMgr* a, CCharMgr* b) {
  const float dx = a->GetPos()->x - b->GetPos()->x, dy = a->GetPos()->y - b->GetPos()->y;
  return std::sqrt(dx * dx + dy * dy);
}

ScriptValue Read(CCharMgr* c, int32_t code) {
  ScriptValue v{0.0f, -12345, 0};
  c->GetChrWork(&v, code);
  return v;
}

}  // namespace

// Two yielding characters overlap by 0.4: weights decide who gives way; a pinned character
// and the leader of two party characters hold their place whatever the weights.
TEST(BodyContact, WeightsPinsAndTheLeaderDecideWhoMoves) {
  struct Case {
    const char* what;
    float weightA, weightB;
    bool pinA, leaderA, party;
    bool aMoves, bMoves;
  } cases[] = {
      {"equal weights share", 0, 0, false, false, false, true, true},
      {"weight 0 against 10 takes it all", 0, 10, false, false, false, true, false},
      {"weight 500 stands", 500, 0, false, false, false, false, true},
      {"pinned stands against any weight", 0, 500, true, false, false, false, true},
      {"the leader of two party characters stands", 0, 0, false, true, true, false, true},
  };
  for (const Case& k : cases) {
    World w;
    const int32_t kind = k.party ? 1 : 2;
    CCharMgr* a = w.Add(kind, 0.0f, 0.0f);
    CCharMgr* b = w.Add(kind, 0.6f, 0.0f);
    a->m_work.weight = k.weightA;
    b->m_work.weight = k.weightB;
    if (k.pinA) a->m_flags |= kCharFlagsPinned;
    if (k.leaderA) w.chara.game->objects->leader = a;
    Settle(w, {a, b});
    EXPECT_GE(Dist(a, b), 0.95f) << k.what;
    EXPECT_EQ(a->GetPos()->x < -0.01f, k.aMoves) << k.what << " a at " << a->GetPos()->x;
    EXPECT_EQ(b->GetPos()->x > 0.61f, k.bMoves) << k.what << " b at " << b->GetPos()->x;
  }
}

// A solid shape moves the other through its push accumulator and clears the other's vectors
// that point into it.
TEST(BodyContact, SolidShapePushesTheOther) {
  World w;
  CCharMgr* wall = w.Add(2, 0.0f, 0.0f, 0.5f, true, true);
  CCharMgr* other = w.Add(2, 0.8f, 0.0f, 0.5f, true);
  other->m_knockBack = Vec4{-1.0f, 0.0f, 0.0f, 0.0f};   // into the wall
  other->m_hitPush = Vec4{0.0f, 1.0f, 0.0f, 0.0f};      // across: kept
  EXPECT_EQ(Push(wall), 1);
  const Vec4 shift = other->m_extShift;
  EXPECT_GT(shift.x, 0.0f);
  EXPECT_EQ(Vec4(other->m_knockBack).x, 0.0f);
  EXPECT_EQ(Vec4(other->m_hitPush).y, 1.0f);
  // The map: a floor under both does not stop the push (the trial sphere rides above it)...
  mapworld::World map;
  map.AddMapMesh("CA_floor", mapworld::Floor(0.0f, 0.0f, 5.0f, 0.0f));
  other->m_extShift = Vec4{};
  Push(wall);
  EXPECT_GT(Vec4(other->m_extShift).x, 0.0f);
  // ...but a wall just behind the other keeps it where it is.
  map.AddMapMesh("CT_wall", mapworld::WallX(1.2f, -2.0f, 2.0f, -1.0f, 3.0f));
  other->m_extShift = Vec4{};
  Push(wall);
  EXPECT_EQ(Vec4(other->m_extShift).x, 0.0f);
}

TEST(BodyContact, ContactTimeAndLeaderContact) {
  World w;
  CCharMgr* a = w.Add(2, 0.0f, 0.0f);
  CCharMgr* leader = w.Add(1, 0.6f, 0.0f);
  w.chara.game->objects->leader = leader;
  a->m_frameFactor = 2.0f;
  EXPECT_EQ(Push(a), 1);
  EXPECT_EQ(a->m_work.contactTime.Load(), 2.0f);
  EXPECT_EQ(leader->m_work.contactTime.Load(), 1.0f) << "the other grows by its own step";
  EXPECT_EQ(a->m_work.leaderContact.Load(), 2);
  a->m_unseenTime = 0.0f;
  EXPECT_EQ(Push(a), 0) << "out of play: no contacts";
}

// A non-player character touched by a party character records who pushed whom.
TEST(BodyContact, PushRecordOfANonPlayerCharacter) {
  struct Case {
    const char* what;
    float otherY;        // the party character's position (x 0.4)
    float otherMove;     // how far it came since the last frame, along x
    bool ignore;         // ignore-player-push set
    int32_t pushed, side, closeVertical;
  } cases[] = {
      {"walked into from the side", 0.0f, 0.3f, false, 1, 3, 1},
      {"standing party character", 0.3f, 0.0f, false, 0, 0, 0},
      {"ignore flag", 0.0f, 0.3f, true, 0, 0, 0},
  };
  for (const Case& k : cases) {
    World w;
    CCharMgr* npc = w.Add(2, 0.0f, 0.0f);
    CCharMgr* pc = w.Add(1, 0.4f, k.otherY);
    pc->m_prevPos = Vec4{0.4f - k.otherMove, k.otherY, -0.5f, 0.0f};
    npc->m_prevPos = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
    if (!k.otherMove) npc->m_prevPos.x = -0.2f;  // the NPC came instead
    pc->m_objectId = 77;
    ScriptValue one{0.0f, 1, 0};
    if (k.ignore) npc->SetChrWork(&one, kChrWorkIgnorePlayerPush);
    EXPECT_EQ(Push(npc), 1) << k.what;
    EXPECT_EQ(Read(npc, kChrWorkPushed).i, k.pushed) << k.what;
    if (k.ignore) {
      EXPECT_EQ(Read(npc, kChrWorkPusherObject).i, 0) << "no record, " << k.what;
      EXPECT_LT(Vec4(npc->m_extPush).x, 0.0f) << "still separated, " << k.what;
      continue;
    }
    EXPECT_EQ(Read(npc, kChrWorkPusherObject).i, 77) << k.what;
    EXPECT_EQ(Read(npc, kChrWorkPushSlowDown).f, 0.7f) << k.what;
    EXPECT_EQ(pc->m_work.push.pushed.Load(), k.pushed ? 0 : 1) << k.what;
    if (k.pushed) EXPECT_EQ(Read(npc, kChrWorkPushSide).i, k.side) << k.what;
    else EXPECT_EQ(pc->m_work.push.side.Load(), k.otherY > 0.0f ? 3 : 0) << k.what;
    EXPECT_EQ(Read(npc, kChrWorkPusherSpeed).f, k.otherMove) << k.what;
    EXPECT_EQ(Read(npc, kChrWorkPusherPrevX).f, 0.4f - k.otherMove) << k.what;
  }
}

// A party character walking into a door opens it; other characters do not.
TEST(BodyContact, DoorOpensOnContact) {
  struct Count {
    int init = 0, key = 0;
  };
  static Count count;
  for (int32_t kind : {1, 2}) {
    count = Count{};
    World w;
    CharWorkHooks& h = GetCharaArea().workHooks;
    h.doorCanOpen = [](CCharMgr*) { return true; };
    h.initDoorAnimations = [](CCharMgr*) { ++count.init; };
    h.doorKeyCheck = [](CCharMgr*) { ++count.key; };
    CCharMgr* door = w.Add<contact::DoorBody>(8, 0.0f, 0.0f, 0.5f, true, true);
    CCharMgr* walker = w.Add(kind, 0.7f, 0.0f);
    Push(walker);
    EXPECT_EQ(count.init, kind == 1 ? 1 : 0) << kind;
    EXPECT_EQ(count.key, kind == 1 ? 1 : 0) << kind;
    (void)door;
  }
}

// An AI party member pressing a monster: the counter grows by 5 per contact, passing 65 starts
// the back step and drops it to 32.5, so seven more contacts start the next one.
TEST(BodyContact, AllyStepsBackAfterPressingAMonster) {
  World w;
  auto* ally = w.Add<Body>(1, 0.0f, 0.0f);
  CCharMgr* monster = w.Add(4, 0.6f, 0.0f);
  CCharMgr* leader = w.Add(1, 50.0f, 0.0f);
  w.chara.game->objects->leader = leader;
  ally->m_baseHp = 100.0f;
  ally->m_yaw = 0.5f;
  (void)monster;
  hal::CrtSrand(7);
  const int r = hal::CrtRand() % 4;
  const float u1 = RandomUnitFloat();
  const float expected = r == 0 ? u1 * 0.8f + 2.741593f : u1 * 0.3f + 4.041593f;
  hal::CrtSrand(7);
  int contacts = 0;
  while (ally->motions.empty() && contacts < 40) Push(ally), ++contacts;
  EXPECT_EQ(contacts, 14);
  EXPECT_EQ(std::string(ally->motions[0]), "ANI_STEP_B");
  EXPECT_EQ(ally->m_work.backStep.stuck, 32.5f);
  EXPECT_EQ(ally->m_work.backStep.stuckFlag, 1);
  EXPECT_FLOAT_EQ(ally->m_work.backStep.direction, 0.5f + expected);
  EXPECT_TRUE(ally->m_actFlagsAll.load() & kActDodgedOrBumped);
  contacts = 0;
  while (ally->motions.size() < 2 && contacts < 40) Push(ally), ++contacts;
  EXPECT_EQ(contacts, 7);
}

// Test-only mode reports whom the character would touch: each neighbour once, and it ends.
TEST(BodyContact, TestOnlyQueryReportsEachNeighbourOnce) {
  Watchdog dog(20, "test-only contact query");
  World w;
  CCharMgr* me = w.Add(2, 0.0f, 0.0f);
  CCharMgr* left = w.Add(2, -0.7f, 0.0f);
  CCharMgr* right = w.Add(2, 0.7f, 0.0f);
  w.Add(2, 5.0f, 0.0f);
  CCharMgr* out[4] = {};
  const Vec4 before = *left->GetPos();
  EXPECT_EQ(me->BodyContactStep(0x30u, 1, nullptr, 15u, 0, out, 4), 1);
  EXPECT_EQ(out[0], left);
  EXPECT_EQ(out[1], right);
  EXPECT_EQ(out[2], nullptr);
  EXPECT_EQ(Vec4(left->m_extShift).x, 0.0f);
  EXPECT_EQ(left->GetPos()->x, before.x);
  EXPECT_EQ(me->m_work.contactTime.Load(), 2.0f) << "contact times still grow";
  // Capacity 1 ends at the first contact; an offset moves the test.
  CCharMgr* one[1] = {};
  EXPECT_EQ(me->BodyContactStep(0x30u, 1, nullptr, 15u, 0, one, 1), 1);
  EXPECT_EQ(me->m_work.contactTime.Load(), 3.0f);
  const Vec4 away{0.0f, 3.0f, 0.0f, 0.0f};
  EXPECT_EQ(me->BodyContactStep(0x30u, 1, &away, 15u, 0, nullptr, 0), 0);
}

namespace {

struct CrowdJob {
  std::vector<CCharMgr*> members;
};

bool StepCrowd(void* data, std::atomic<int32_t>*) {
  for (CCharMgr* c : static_cast<CrowdJob*>(data)->members) Push(c);
  return true;
}

}  // namespace

// Sixty-four characters in a tight crowd push each other on four job workers every frame; the
// fields they write into each other are atomics, so the run is clean under ThreadSanitizer.
TEST(BodyContact, CrowdStepsInParallel) {
  Watchdog dog(120, "parallel body contacts");
  World w;
  std::vector<CCharMgr*> all;
  for (int i = 0; i < 64; ++i) {
    const float x = static_cast<float>(i % 8) * 0.8f, y = static_cast<float>(i / 8) * 0.8f;
    all.push_back(w.Add(i % 3 == 0 ? 1 : 2, x, y, 0.5f, i % 2 == 0));
    all.back()->m_work.weight = static_cast<float>(i % 4) * 5.0f;
  }
  w.chara.game->objects->leader = all[0];
  CLib2JobMgr mgr{};
  CLib2JobMgr::Init(&mgr, 4, 0);
  CrowdJob jobs[4];
  for (int i = 0; i < 64; ++i) jobs[i % 4].members.push_back(all[static_cast<size_t>(i)]);
  int32_t contactFrames = 0;
  for (int frame = 0; frame < 300; ++frame) {
    // Squeeze the crowd back together so that contacts go on every frame.
    if (frame % 20 == 0)
      for (int i = 0; i < 64; ++i)
        all[static_cast<size_t>(i)]->SetPos(static_cast<float>(i % 8) * 0.8f, static_cast<float>(i / 8) * 0.8f, 0.0f);
    w.Sync();
    const float before = all[27]->m_work.contactTime.Load();
    CLib2Job* running[4];
    for (int j = 0; j < 4; ++j) running[j] = CLib2JobMgr::Add(&mgr, StepCrowd, &jobs[j], true);
    for (CLib2Job* job : running) {
      while (job->state.load() < kJobDone) std::this_thread::yield();
      MemFree(job);
    }
    if (all[27]->m_work.contactTime.Load() > before) ++contactFrames;
    w.Move();
  }
  CLib2JobMgr::Shutdown(&mgr);
  EXPECT_EQ(contactFrames, 300);
  for (CCharMgr* c : all) EXPECT_TRUE(std::isfinite(c->GetPos()->x));
}
}  // namespace body_contact_test
