#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/motion_present.h"
#include "fieldobj/continuous.h"
#include "fieldobj/fieldobj_area.h"
#include "game/context_services.h"
#include "hal/crt_rand.h"
#include "model/node.h"
#include "motion/motion_install.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/sound_trace.h"
#include "support/watchdog.h"

namespace {

struct Arg {
  ScriptValue v;
};
Arg F(float f) { return Arg{ScriptValue{f, 0, 1}}; }
Arg I(int32_t i) { return Arg{ScriptValue{0.0f, i, 0}}; }

int32_t RunCommand(CCharMgr* c, uint32_t op, const std::vector<Arg>& args) {
  ScriptArg a[kScriptArgSlots]{};
  for (size_t i = 0; i < args.size(); ++i) a[i].value = args[i].v;
  const uint8_t* next = nullptr;
  MotionCommandContext ctx{a, c->m_anim, 2, 0, 1, 0, 0, 1.0f, 1.0f, 0, &next};
  return GetCharaArea().motion.handlers[op - 0xC000](c, ctx);
}

constexpr uint32_t kEffectContinue = 0xC05B;

void Place(CNode* n, float x, float y, float z) {
  n->m_worldmatrix = IdentityMatrix;
  n->m_worldmatrix.m[12] = x, n->m_worldmatrix.m[13] = y, n->m_worldmatrix.m[14] = z;
}

struct Emission {
  int32_t effect;
  std::string node;
  float remaining;
  bool attached;
};
struct Played {
  int32_t id, positioned, volume;
  Vec4 at;
};

// A character whose model is root(0,0,0) -> A(10,0,0) -> a1, a2 and root -> B(0,0,5) -> b1, in a
// world with both pools, the continuous hooks and the motion commands installed; spawns and
// plays are recorded, rand answers 0.
struct Pools : testing::Test {
  CharaWorld world;
  CNode* model = new CNode();
  CNode *a = nullptr, *b = nullptr;
  CCharMgr* chr = nullptr;

  static Pools*& Current() {
    static Pools* current = nullptr;  // test-only: where the recording hooks write
    return current;
  }
  std::vector<Emission> emissions;
  std::vector<Played> played;
  SoundTraceEngine sound;
  int32_t playsSeen = 0;

  // The sound plays that reached the engine since the last look.
  void TakePlayed() {
    const std::vector<SoundCall> calls = SoundTraceEngine::Calls(kSoundCallPlayRequest);
    for (size_t i = static_cast<size_t>(playsSeen); i < calls.size(); ++i) {
      const SePlayRequest& r = calls[i].request;
      played.push_back({r.id, r.positioned, r.volume, Vec4{r.x, r.y, r.z, 0.0f}});
    }
    playsSeen = static_cast<int32_t>(calls.size());
  }

  Pools() {
    Current() = this;
    CreateGamePool(kPoolEfxCont);
    CreateGamePool(kPoolPSECont);
    MotionInstall();
    ContinuousInstall();
    ContinuousHooks& h = GetFieldObjArea().continuous.hooks;
    h.spawnEffect = [](const EfxCont* e, CNode* attachTo, const Vec4* at, float) -> EffectHandle {
      (void)at;
      Current()->emissions.push_back({e->effectId, "", e->remaining, attachTo != nullptr});
      return 1;
    };
    a = model->AddChild("A");
    a->AddChild("a1");
    a->AddChild("a2");
    b = model->AddChild("B");
    b->AddChild("b1");
    Place(model, 0, 0, 0);
    Place(a, 10, 0, 0);
    Place(b, 0, 0, 5);
    chr = static_cast<CCharMgr*>(AddArrangeObject(new CCharMgr()));
    chr->m_kind = 2;
    chr->m_model = model;
    chr->m_frameFactor = 1.0f;
    chr->m_pos = Vec4{};
    chr->m_anim[0].currentMotion = 3;
    hal::CrtRandOverride([](void*) { return 0; }, nullptr);
  }
  ~Pools() override {
    hal::CrtRandOverride(nullptr, nullptr);
    ReleaseEffectContinues();
    ReleaseSEContinues();
    if (chr) chr->m_model = nullptr;
    model->Release(0);
    delete model;
    GetFieldObjArea().continuous.hooks = ContinuousHooks{};
    TCMemMgr::Release(&GamePool(kPoolEfxCont));
    TCMemMgr::Release(&GamePool(kPoolPSECont));
    Current() = nullptr;
  }
  void Steps(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      UpdateEffectContinues(nullptr);
      UpdateSEContinues(nullptr, 1.0f);
      TakePlayed();
    }
  }
  // Effect id, duration, interval, time source 0, node mode, spacing, scales.
  void StartEffect(int32_t id, int32_t duration, int32_t interval, float spacing = 0.0f, int32_t attach = 0) {
    RunCommand(chr, kEffectContinue, {I(id), I(duration), I(interval), I(0), I(attach), F(spacing), F(0), F(0)});
  }
  // Sound id at offset (1, 0, 0) with volume, duration, interval, follow, bind and the fades.
  void StartSound(int32_t id, int32_t volume, int32_t duration, int32_t interval, int32_t follow, int32_t bind,
                  int32_t fadeIn = -1, int32_t fadeOut = -1) {
    MotionSeContinue e{};
    e.id = id;
    e.x = 1.0f;
    e.ints[0] = volume, e.ints[1] = 0, e.ints[2] = duration, e.ints[3] = interval, e.ints[4] = follow, e.ints[5] = bind;
    e.slotSelector = -1;
    e.extraA = static_cast<float>(fadeIn), e.extraB = static_cast<float>(fadeOut);
    GetCharaArea().motion.present.addSEContinue(chr, &e);
  }
  std::vector<float> Remainings() const {
    std::vector<float> r;
    for (const Emission& e : emissions) r.push_back(e.remaining);
    return r;
  }
};

}  // namespace

// The node list holds inner nodes once per child, children walked first.
TEST_F(Pools, NodeListHoldsInnerNodesPerChild) {
  CNode* nodes[8] = {};
  ASSERT_EQ(CollectEffectNodes(model, nodes, 8), 5);
  EXPECT_EQ(nodes[0], a);
  EXPECT_EQ(nodes[1], a);
  EXPECT_EQ(nodes[2], model);
  EXPECT_EQ(nodes[3], b);
  EXPECT_EQ(nodes[4], model);
  // A node parked off the map adds nothing for its leaves.
  Place(b, 0, 0, -30000);
  EXPECT_EQ(CollectEffectNodes(model, nodes, 8), 4);
}

// The command starts a record that emits every interval across frames until its time runs out,
// then leaves the pool.
TEST_F(Pools, EffectEmitsAtIntervalsUntilItsTimeRunsOut) {
  StartEffect(7, 30, 10);
  ASSERT_EQ(EffectContinueCount(), 1);
  const EfxCont* e = EffectContinueAt(0);
  EXPECT_EQ(e->owner, chr);
  EXPECT_EQ(e->nodeCount, 5);
  EXPECT_FLOAT_EQ(e->sizeA, 1.0f);  // scales below 0.01 count as 1
  Steps(30);
  EXPECT_EQ(Remainings(), (std::vector<float>{29, 20, 10, 0}));
  EXPECT_EQ(EffectContinueCount(), 1);
  Steps(1);
  EXPECT_EQ(EffectContinueCount(), 0);
  EXPECT_EQ(emissions.size(), 4u);
  EXPECT_EQ(emissions[0].effect, 7);
  EXPECT_FALSE(emissions[0].attached);
}

// With a spacing larger than the model every emission after the first goes to the node farthest
// from the previous one (rand keeps naming the first node).
TEST_F(Pools, WideSpacingPicksTheFarthestNode) {
  std::vector<const CNode*> picked;
  StartEffect(1, 100, 1, 1000.0f);
  const EfxCont* e = EffectContinueAt(0);
  for (int i = 0; i < 4; ++i) {
    Steps(1);
    picked.push_back(e->nodes[e->lastNode]);
  }
  EXPECT_EQ(picked, (std::vector<const CNode*>{a, b, a, b}));
  // Spacing 0: only a node exactly at the previous point is moved away from.
  ReleaseEffectContinues();
  StartEffect(1, 100, 1, 0.0f);
  e = EffectContinueAt(0);
  Steps(2);
  EXPECT_EQ(e->nodes[e->lastNode], model);  // A again is at distance 0: the first farther node is the root
}

TEST_F(Pools, EffectWithoutNodesOrWithAFullPoolAddsNothing) {
  CNode* bare = new CNode();
  chr->m_model = bare;
  StartEffect(1, 30, 10);
  EXPECT_EQ(EffectContinueCount(), 0);
  chr->m_model = model;
  bare->Release(0);
  delete bare;
  for (int i = 0; i < kContinuousCapacity; ++i) StartEffect(i, 30, 10);
  ASSERT_EQ(EffectContinueCount(), kContinuousCapacity);
  const std::string out = CaptureStdout([&] { StartEffect(999, 30, 10); });
  EXPECT_NE(out.find("tarin EffectContinue\n"), std::string::npos);
  EXPECT_EQ(EffectContinueCount(), kContinuousCapacity);
}

// A time-source kind other than the owner's two steps and the scene's step is refused with a log:
// such a record would never count down.
TEST_F(Pools, EffectWithoutATimeSourceIsRefused) {
  struct Case {
    int32_t kind;
    bool added;
  } cases[] = {{0, true}, {1, true}, {3, false}, {-1, false}, {0x7FFFFFFF, false}};
  for (const Case& c : cases) {
    ReleaseEffectContinues();
    const std::string out = CaptureStdout([&] { AddEffectContinue(chr, 0, 5, 30, 10, c.kind, 0, 0.0f, 1.0f, 1.0f); });
    EXPECT_EQ(EffectContinueCount(), c.added ? 1 : 0) << c.kind;
    EXPECT_EQ(out.find("no time source") != std::string::npos, !c.added) << c.kind;
  }
}

// Fades of 0 are off: full volume to the last play, also the one at a negative remaining time.
TEST_F(Pools, ZeroFadesPlayAtFullVolume) {
  StartSound(42, 70, 3, 1, 1, 0, 0, 0);
  Steps(5);
  std::vector<int32_t> volumes;
  for (const Played& p : played) volumes.push_back(p.volume);
  EXPECT_EQ(volumes, (std::vector<int32_t>{70, 70, 70, 70}));
  EXPECT_EQ(SEContinueCount(), 0);
}

// The sound fades in by elapsed time, is placed once at the start when it does not follow, and
// stops as soon as the owner's motion changes when it is bound.
TEST_F(Pools, SoundFadesInAndStopsWithTheBoundMotion) {
  chr->m_pos = Vec4{5, 6, 7, 0};
  StartSound(40, 100, 60, 1, 0, 1, 10);
  ASSERT_EQ(SEContinueCount(), 1);
  EXPECT_EQ(SEContinueAt(0)->boundMotion, 3);
  Steps(3);
  ASSERT_EQ(played.size(), 3u);
  EXPECT_EQ(played[0].volume, 10);
  EXPECT_EQ(played[1].volume, 20);
  EXPECT_EQ(played[2].volume, 30);
  EXPECT_EQ(played[0].positioned, 1);
  EXPECT_FLOAT_EQ(played[0].at.x, 6.0f);  // offset (1, 0) at facing 0, then the owner's point
  EXPECT_FLOAT_EQ(played[0].at.z, 7.0f);
  chr->m_pos = Vec4{50, 6, 7, 0};
  Steps(1);
  EXPECT_FLOAT_EQ(played.back().at.x, 6.0f);  // fixed at the start
  chr->m_anim[0].currentMotion = 4;
  Steps(1);
  EXPECT_EQ(SEContinueCount(), 0);
  EXPECT_EQ(played.size(), 5u);
}

TEST_F(Pools, SoundFollowsItsOwnerAndFadesOut) {
  StartSound(41, 80, 10, 2, 1, 0, -1, 4);
  std::vector<int32_t> volumes;
  for (int i = 0; i < 11; ++i) {
    chr->m_pos = Vec4{static_cast<float>(i), 0, 0, 0};
    Steps(1);
  }
  for (const Played& p : played) volumes.push_back(p.volume);
  // Plays at remaining 9, 8, 6, 4, 2 and 0; the last two inside the 4-frame fade-out.
  EXPECT_EQ(volumes, (std::vector<int32_t>{80, 80, 80, 80, 40, 0}));
  EXPECT_FLOAT_EQ(played[1].at.x, 2.0f);  // owner at x 1 plus the offset
  EXPECT_EQ(SEContinueCount(), 0);
}

// The owner's removal takes its records out of both pools; another owner's stay.
TEST_F(Pools, OwnerRemovalReleasesItsRecords) {
  CCharMgr* other = static_cast<CCharMgr*>(AddArrangeObject(new CCharMgr()));
  other->m_kind = 2;
  other->m_model = model;
  other->m_pos = Vec4{};
  other->m_frameFactor = 1.0f;
  StartEffect(1, 300, 10);
  StartSound(2, 100, 300, 10, 1, 0);
  std::swap(chr, other);
  StartEffect(3, 300, 10);
  std::swap(chr, other);
  Steps(5);
  chr->m_model = nullptr;
  DeleteArrangeObject(chr);
  chr = nullptr;
  EXPECT_EQ(SEContinueCount(), 0);
  ASSERT_EQ(EffectContinueCount(), 1);
  EXPECT_EQ(EffectContinueAt(0)->effectId, 3);
  Steps(20);
  for (size_t i = 5; i < emissions.size(); ++i) EXPECT_EQ(emissions[i].effect, 3);
  other->m_model = nullptr;
}

// Character jobs append to both pools while the scene thread steps them: every append lands once.
TEST_F(Pools, AppendsFromSeveralThreadsWhileTheSceneSteps) {
  Watchdog dog(60, "continuous pools");
  std::atomic<int32_t> running{4};
  std::vector<std::thread> jobs;
  for (int t = 0; t < 4; ++t)
    jobs.emplace_back([this, &running] {
      for (int i = 0; i < 40; ++i) {
        AddEffectContinue(chr, 0, i, 1000, 10, 0, 0, 0.0f, 1.0f, 1.0f);
        StartSound(i, 50, 1000, 10, 1, 0);
      }
      running.fetch_sub(1);
    });
  // Fewer steps than the records' duration, however slowly the jobs start: none may expire.
  int32_t steps = 0;
  while (running.load() > 0) {
    if (steps < 500) {
      Steps(1);
      ++steps;
    } else {
      std::this_thread::yield();
    }
  }
  for (std::thread& j : jobs) j.join();
  EXPECT_EQ(EffectContinueCount(), 160);
  EXPECT_EQ(SEContinueCount(), 160);
}
