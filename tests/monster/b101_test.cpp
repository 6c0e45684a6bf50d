#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chara/char_flags.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "player/camera.h"
#include "support/b101_world.h"

namespace b101_test {
namespace {

using b101world::P;
using b101world::World;
using BOSS_B101::CMonsB101;

// Where a ray from (sx, sy) along (vx, vy) (length 50) leaves the square |x - cx|, |y - cy| <= h.
Vec4 ExpectedEnd(float sx, float sy, float vx, float vy, float cx, float cy, float h) {
  float t = 1.0f;
  if (vx > 1e-6f) t = std::fmin(t, (cx + h - sx) / vx);
  if (vx < -1e-6f) t = std::fmin(t, (cx - h - sx) / vx);
  if (vy > 1e-6f) t = std::fmin(t, (cy + h - sy) / vy);
  if (vy < -1e-6f) t = std::fmin(t, (cy - h - sy) / vy);
  return P(sx + vx * t, sy + vy * t, 0.0f);
}

TEST(B101, ArenaCentreIsTheMeanOfThe36RayEnds) {
  struct Case {
    const char* name;
    bool room;
    float bx, by;
  };
  const Case cases[] = {
      {"no walls: the rays end in a circle round the boss", false, 4.0f, -3.0f},
      {"centred in a square room", true, 0.0f, 0.0f},
      {"off centre in a square room", true, 6.0f, -4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    if (c.room) w.AddRoom(0.0f, 0.0f, 12.0f);
    CMonsB101* b = w.AddBoss(P(c.bx, c.by, 1.0f));
    b->FindArenaCentre();
    float ex = 0.0f, ey = 0.0f;
    const float step = 10.0f * 0.0174533f;
    for (int32_t i = 1; i <= 36; ++i) {
      const float a = step * static_cast<float>(i);
      const float vx = 50.0f * std::sin(a), vy = -50.0f * std::cos(a);
      const Vec4 e = c.room ? ExpectedEnd(c.bx, c.by, vx, vy, 0.0f, 0.0f, 12.0f) : P(c.bx + vx, c.by + vy, 0.0f);
      ex += e.x / 36.0f, ey += e.y / 36.0f;
    }
    EXPECT_NEAR(b->m_arenaCentre.x, ex, 0.02f);
    EXPECT_NEAR(b->m_arenaCentre.y, ey, 0.02f);
    EXPECT_NEAR(b->m_arenaCentre.z, 3.0f, 1e-4f);  // the ray height: 2 above the boss
    if (!c.room) {
      EXPECT_NEAR(b->m_arenaCentre.x, c.bx, 1e-3f);
      EXPECT_NEAR(b->m_arenaCentre.y, c.by, 1e-3f);
    }
    if (c.room && c.bx != 0.0f) {
      // Pulled from the boss toward the room's middle, but not all the way.
      EXPECT_LT(std::fabs(b->m_arenaCentre.x), std::fabs(c.bx));
      EXPECT_GT(b->m_arenaCentre.x, 0.0f);
    }
  }
}

// One frame of the boss's own work after the monster update.
void Frame(CMonsB101* b) { b->FrameStep(); }

int32_t ActiveShards(const CMonsB101* b) {
  int32_t n = 0;
  for (const B101Shard& s : b->m_shards.shards) n += s.active;
  return n;
}

TEST(B101, SignalsSwitchTheStateAndTheFadeReleasesAndRecallsTheShards) {
  World w;
  CMonsB101* b = w.AddBoss(P(0, 0, 0));
  b->m_actionsSinceChange = 5;
  EXPECT_FLOAT_EQ(b->GetFadeAlpha(), 1.0f);

  b->m_motionSignal = 10;
  Frame(b);
  EXPECT_EQ(b->m_dispersed, 1);
  EXPECT_EQ(b->m_motionSignal, 11);
  EXPECT_EQ(b->m_ms.actWords[3], 1);
  EXPECT_EQ(b->m_actionsSinceChange, 0);
  EXPECT_EQ(b->m_shards.attackMode, 0);
  EXPECT_EQ(ActiveShards(b), 0);  // the fade starts on the next frame

  // Frame 2: opacity 0.9 has passed 0.95, so the shards are out.
  Frame(b);
  EXPECT_NEAR(b->m_formOpacity, 0.9f, 1e-5f);
  // All 150 went out; those whose delay ran out at once attacked (no effect lives here, so
  // they dropped out again).
  EXPECT_EQ(ActiveShards(b) + static_cast<int32_t>(w.rec.effects.size()), kB101ShardCount);
  EXPECT_GT(ActiveShards(b), 100);
  EXPECT_EQ(b->m_flags & 0x10000u, 0u);
  // Frames 3-7: below 0.5 the faded state bit is set.
  for (int32_t i = 0; i < 5; ++i) Frame(b);
  EXPECT_NEAR(b->m_formOpacity, 0.4f, 1e-5f);
  EXPECT_NE(b->m_flags & 0x10000u, 0u);
  EXPECT_NEAR(b->GetFadeAlpha(), 0.4f, 1e-5f);
  for (int32_t i = 0; i < 10; ++i) Frame(b);
  EXPECT_EQ(b->m_formOpacity, 0.0f);  // never below 0

  // Some shards have attacked by now (each spawns effect 100000 once its delay ends).
  const size_t spawnedBefore = w.rec.effects.size();
  EXPECT_GT(spawnedBefore, 0u);
  for (int32_t e : w.rec.effects) EXPECT_EQ(e, 100000);

  b->m_motionSignal = 20;
  b->m_actionsSinceChange = 4;
  Frame(b);
  EXPECT_EQ(b->m_dispersed, 0);
  EXPECT_EQ(b->m_motionSignal, 21);
  EXPECT_EQ(b->m_ms.actWords[3], 0);
  EXPECT_EQ(b->m_actionsSinceChange, 0);
  EXPECT_EQ(b->m_shards.attackMode, 1);
  // Rising again: at 0.2 the remaining shards get fresh delays of up to 30 frames.
  Frame(b);
  Frame(b);
  EXPECT_NEAR(b->m_formOpacity, 0.2f, 1e-5f);
  for (const B101Shard& s : b->m_shards.shards) {
    if (!s.active) continue;
    EXPECT_GT(s.attackDelay, 0.0f);
    EXPECT_LE(s.attackDelay, 30.1f);
  }
  for (int32_t i = 0; i < 10; ++i) Frame(b);
  EXPECT_EQ(b->m_formOpacity, 1.0f);
  EXPECT_EQ(b->m_flags & 0x10000u, 0u);
  // Other signal values are left alone.
  b->m_motionSignal = 50;
  Frame(b);
  EXPECT_EQ(b->m_motionSignal, 50);
  EXPECT_EQ(b->m_dispersed, 0);
}

TEST(B101, DyingHiddenForcesTheFormedState) {
  World w;
  CMonsB101* b = w.AddBoss(P(0, 0, 0));
  b->m_motionSignal = 10;
  for (int32_t i = 0; i < 4; ++i) Frame(b);
  ASSERT_EQ(b->m_dispersed, 1);
  const float faded = b->m_formOpacity;
  b->m_baseHp = 0.0f;
  Frame(b);
  EXPECT_EQ(b->m_dispersed, 0);
  EXPECT_EQ(b->m_motionSignal, 21);
  EXPECT_EQ(b->m_ms.actWords[3], 0);
  // This frame still faded (the state changed at its end); the next one rises.
  EXPECT_NEAR(b->m_formOpacity, faded - 0.1f, 1e-5f);
  Frame(b);
  EXPECT_NEAR(b->m_formOpacity, faded, 1e-5f);
  // A dead formed boss stays formed.
  Frame(b);
  EXPECT_EQ(b->m_dispersed, 0);
  EXPECT_EQ(b->m_motionSignal, 21);
}

TEST(B101, OpacityShowsOnlyWhileTheAiRuns) {
  World w;
  CMonsB101* b = w.AddBoss(P(0, 0, 0));
  b->m_formOpacity = 0.3f;
  EXPECT_FLOAT_EQ(b->GetFadeAlpha(), 0.3f);
  b->m_mon.aiStarted = 0;
  EXPECT_FLOAT_EQ(b->GetFadeAlpha(), 1.0f);
}

}  // namespace
}  // namespace b101_test

namespace b101_test {
namespace {

using b101world::RecordingB101;

// The target's geometry as the behaviour step keeps it: vector, squared horizontal distance
// and the signed angle (0 straight ahead, +pi/2 at the local offset (-u, 0)).
void Aim(CMonsB101* b, CCharMgr* t) {
  b->m_target = t;
  const Vec4* p = b->GetPos();
  const Vec4* q = t->GetPos();
  b->m_toRef = P(q->x - p->x, q->y - p->y, q->z - p->z);
  b->m_refDistXY2 = b->m_toRef.x * b->m_toRef.x + b->m_toRef.y * b->m_toRef.y;
  const Vec4 ahead = BossDir(b, 0.0f), side = BossLocalOffset(b, -1.0f, 0.0f);
  b->m_refBearing = SafeAtan2(b->m_toRef.x * side.x + b->m_toRef.y * side.y,
                              b->m_toRef.x * ahead.x + b->m_toRef.y * ahead.y);
}

struct Think {
  int32_t frame;
  int32_t action;
  std::string motion;  // empty: none requested
  float wait;
  int32_t idle;
};

// Runs frames 0..frames-1: the target walks the path, signals are set at their frames, and the
// boss thinks whenever its wait has run out and no action runs.
std::vector<Think> Fight(RecordingB101* b, CCharMgr* target, int32_t frames,
                         const std::vector<std::pair<int32_t, int32_t>>& signals, Vec4 (*path)(int32_t)) {
  std::vector<Think> trace;
  for (int32_t f = 0; f < frames; ++f) {
    const Vec4 at = path(f);
    target->SetPosV(&at);
    for (const auto& [frame, signal] : signals)
      if (frame == f) b->m_motionSignal = signal;
    Aim(b, target);
    b->m_mon.waitTime -= 1.0f;
    b->m_aiTimer -= 1.0f;
    if (b->m_aiTimer <= 0.0f) b->m_action = 0;
    if (b->m_mon.waitTime <= 0.0f && b->m_action == 0) {
      const size_t before = b->requested.size();
      b->Think();
      trace.push_back({f, b->m_act.actNo, b->requested.size() > before ? b->requested.back() : std::string(),
                       b->m_mon.waitTime, b->m_defaultAction});
    }
    b->AITick();
    b->FrameStep();
  }
  return trace;
}

TEST(B101Fight, FormedThenHiddenThenFormedAgain) {
  World w;
  w.AddRoom(0.0f, 0.0f, 30.0f);
  RecordingB101* b = w.AddBoss(P(0, 0, 0));
  CCharMgr* hero = w.AddMember(0, 0, P(0, -7, 0));
  b->SetupAfterLoad();
  EXPECT_EQ(b->m_act.desire[12], 9999);
  b->m_mon.waitTime = 0.0f;
  // The hero circles the boss at 7 units.
  auto path = [](int32_t f) {
    const float a = 0.02f * static_cast<float>(f);
    return P(7.0f * std::sin(a), -7.0f * std::cos(a), 0.0f);
  };
  const std::vector<Think> trace = Fight(b, hero, 240, {{60, 10}, {160, 20}}, path);
  ASSERT_GE(trace.size(), 4u);
  // The first think draws the unique motion that set-up weighted with 9999.
  EXPECT_EQ(trace[0].frame, 0);
  EXPECT_EQ(trace[0].action, 12);
  EXPECT_EQ(trace[0].motion, "ANI_UNI1");
  EXPECT_EQ(trace[0].idle, 3);
  bool sawHidden = false, sawFormedAfter = false;
  for (const Think& t : trace) {
    SCOPED_TRACE(t.frame);
    if (t.frame > 61 && t.frame < 161) {
      sawHidden = true;
      // Hidden and not low on HP: only the hidden moves and the default are drawn early on.
      EXPECT_TRUE(t.action == 1 || t.action == 8 || t.action == 16 || t.action == 17 || t.action == 18 ||
                  t.action == 19)
          << t.action;
      if (t.action == 19) {
        EXPECT_EQ(t.idle, 7);
      }
      if (t.action == 18) {
        EXPECT_EQ(t.idle, 1);
      }
    }
    if (t.frame > 161) {
      sawFormedAfter = true;
      EXPECT_TRUE(t.action != 8 && t.action != 16 && t.action != 17 && t.action != 18 && t.action != 19) << t.action;
    }
    // Waits only follow named motions.
    if (t.motion.empty()) {
      EXPECT_LE(t.wait, 0.0f);
    }
  }
  EXPECT_TRUE(sawHidden);
  EXPECT_TRUE(sawFormedAfter);
  EXPECT_EQ(b->m_dispersed, 0);
  EXPECT_EQ(b->m_formOpacity, 1.0f);
}

TEST(B101Fight, HiddenThinkFacesTheTargetAtOnce) {
  World w;
  RecordingB101* b = w.AddBoss(P(0, 0, 0), 1.0f);
  CCharMgr* hero = w.AddMember(0, 0, P(5, 5, 0));
  b->SetupAfterLoad();
  b->m_dispersed = 1;
  Aim(b, hero);
  b->Think();
  const float want = SafeAtan2(5.0f, 5.0f) + kPi;
  EXPECT_FLOAT_EQ(b->m_yaw, want);
  EXPECT_FLOAT_EQ(b->m_yawTarget, want);
  EXPECT_FLOAT_EQ(b->m_yawGoal, want);
}

TEST(B101Fight, LowHpQueuesTheClosingSequence) {
  struct Case {
    const char* name;
    bool hidden;
    std::vector<int32_t> actions;
  };
  const Case cases[] = {
      // #19 with #9 at the queue's head heads for the centre and queues #17, #17, #9, #4.
      {"formed", false, {12, 15, 17, 18, 19, 17, 17, 9, 4}},
      {"hidden", true, {17, 18, 19, 17, 17, 9, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.AddRoom(0.0f, 0.0f, 30.0f);
    RecordingB101* b = w.AddBoss(P(0, 0, 0));
    CCharMgr* hero = w.AddMember(0, 0, P(0, -30, 0));
    b->SetupAfterLoad();
    b->m_dispersed = c.hidden ? 1 : 0;
    b->m_baseHp = 40.0f;  // at most 0.51 of 100
    std::vector<int32_t> picked;
    std::vector<std::string> motions;
    for (size_t i = 0; i < c.actions.size(); ++i) {
      Aim(b, hero);
      const size_t before = b->requested.size();
      b->Think();
      picked.push_back(b->m_act.actNo);
      motions.push_back(b->requested.size() > before ? b->requested.back() : "");
    }
    EXPECT_EQ(picked, c.actions);
    EXPECT_EQ(b->m_lowHpQueued, 1);
    // #9 with actions still queued attacks.
    for (size_t i = 0; i < picked.size(); ++i)
      if (picked[i] == 9) {
        EXPECT_EQ(motions[i], "ANI_ATK8");
      }
    // #9 with an empty queue starts nothing and refills it (#17 second only when formed).
    b->m_queueCount = 0;
    b->m_forcedAction = 9;
    const size_t before = b->requested.size();
    Aim(b, hero);
    b->Think();
    EXPECT_EQ(b->requested.size(), before);
    const std::vector<int32_t> queue(b->m_actionQueue, b->m_actionQueue + b->m_queueCount);
    if (c.hidden) EXPECT_EQ(queue, (std::vector<int32_t>{15, 19, 17, 17, 9, 15}));
    else EXPECT_EQ(queue, (std::vector<int32_t>{15, 17, 19, 17, 17, 9, 15}));
  }
}

}  // namespace
}  // namespace b101_test

namespace b101_test {
namespace {

// While registered, a script's camera request is eased toward for its frames, then the camera
// eases back to the values saved at set-up; a camera never set (pitch 0) is left alone.
TEST(B101Camera, RequestThenBackToTheSavedValues) {
  World w;
  RecordingB101* b = w.AddBoss(P(0, 0, 0));
  SceneCamera* cam = SceneCameraOf(w.scene());
  ASSERT_NE(cam, nullptr);
  cam->scene = w.scene();
  cam->play.basePitch = 0.0f;
  b->SetupAfterLoad();
  w.context()->registeredBoss = b;
  b->m_camera.request = BossCameraRequest{2.0f, 30.0f, 1.0f, 2.0f};
  SteerBossCamera(b, &b->m_camera);
  EXPECT_EQ(cam->play.basePitch, 0.0f);
  EXPECT_EQ(b->m_camera.request.time, 2.0f);

  cam->play.basePitch = 20.0f, cam->play.lookHeightMax = 5.0f, cam->play.lookHeightMin = 4.0f;
  b->SetupAfterLoad();
  SteerBossCamera(b, &b->m_camera);
  EXPECT_EQ(b->m_camera.request.time, 0.0f);
  EXPECT_FLOAT_EQ(cam->play.basePitch, 20.0f + 10.0f * 0.15f);
  EXPECT_FLOAT_EQ(cam->play.lookHeightMin, 4.0f + (4.2f - 4.0f) * 0.03f);
  EXPECT_FLOAT_EQ(cam->play.zoomOutDelay, -1.0f);
  SteerBossCamera(b, &b->m_camera);  // the request's second and last frame
  const float raised = cam->play.basePitch;
  EXPECT_GT(raised, 21.5f);
  SteerBossCamera(b, &b->m_camera);  // over: back toward 20
  EXPECT_FLOAT_EQ(cam->play.basePitch, raised + (20.0f - raised) * 0.15f);

  w.context()->registeredBoss = nullptr;
  const float pitch = cam->play.basePitch;
  SteerBossCamera(b, &b->m_camera);
  EXPECT_EQ(cam->play.basePitch, pitch);
}

}  // namespace
}  // namespace b101_test

namespace b101_test {
namespace {

TEST(B101LookAt, SetupBindsTheHeadChainAndPostStepDrivesIt) {
  World w;
  RecordingB101* b = w.AddBoss(P(0, 0, 0));
  w.GiveModel(b, {});
  // Names are matched without regard to case.
  w.GiveNamedNodes(b, {{"Bone_head", P(0, 0, 4)},
                       {"BONE_FACEROOT", P(0, -0.5f, 4)},
                       {"Bone_Lbrain_top", P(-0.3f, -0.4f, 4.6f)},
                       {"Bone_Rbrain_top", P(0.3f, -0.4f, 4.6f)}});
  CNode* head = b->m_model->m_children[0];
  CNode* face = b->m_model->m_children[1];
  b->SetupAfterLoad();
  const LookAtJoint& j0 = b->m_joints[0];
  const LookAtJoint& j1 = b->m_joints[1];
  ASSERT_EQ(j0.node, head);
  ASSERT_EQ(j1.node, face);
  EXPECT_EQ(j0.next, &b->m_joints[1]);
  EXPECT_EQ(j1.next, nullptr);
  EXPECT_FLOAT_EQ(j0.tiltMin, -0.34907f);
  EXPECT_FLOAT_EQ(j0.tiltMax, 0.5236f);
  EXPECT_FLOAT_EQ(j0.turnMax, 0.7854f);
  EXPECT_FLOAT_EQ(j1.tiltMin, -0.17453f);
  EXPECT_FLOAT_EQ(j1.turnMin, -0.2618f);
  EXPECT_EQ(b->m_faceRoot, face);
  EXPECT_EQ(b->m_brainL, b->m_model->m_children[2]);
  EXPECT_EQ(b->m_brainR, b->m_model->m_children[3]);

  // A party target off to one side: the chain comes in and turns.
  CCharMgr* hero = w.AddMember(0, 0, P(8, -8, 0));
  b->m_target = hero;
  b->m_aiState = 6;
  for (int32_t i = 0; i < 20; ++i) b->PostStep();
  EXPECT_EQ(j0.active, 1);
  EXPECT_GT(j0.blend, 0.5f);
  EXPECT_NE(j0.turn + j1.turn, 0.0f);
  EXPECT_NE(head->m_flags & 0x4000u, 0u);
  // Act word 2 = 2 switches it off: the chain eases out.
  b->m_ms.actWords[1] = 2;
  const float blend = j0.blend;
  b->PostStep();
  EXPECT_EQ(j0.active, 0);
  EXPECT_LT(j0.blend, blend);
}

}  // namespace
}  // namespace b101_test
