// The demo field's monster, played headless with the greeting closed from a scripted pad: it is
// spawned from its status row and action table as a field monster, stands on screen in its own
// colours, walks about, notices the leader and turns to face it; its swings hurt the leader, and
// the leader's swings hurt it until it dies.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/char_status.h"
#include "fieldobj/status_records.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/title_screen.h"
#include "hal/image.h"
#include "monster/field_monsters.h"
#include "monster/monster.h"
#include "player/player_area.h"
#include "table/object_set.h"

namespace demo_monster_test {
namespace {

constexpr int32_t kMonsterType = 0x1000F0;  // the demo symbol file's mons_demo
constexpr int32_t kFrames = 240;

// What the frame hook saw of the monster on one frame.
struct Look {
  bool found = false;
  bool monsterClass = false;
  int32_t kind = 0, typeId = 0, aiState = 0;
  bool hasTable = false, hasRecord = false;
  Vec4 pos{};
  float facingError = 0;  // from the monster's facing to the leader, radians
  float hp = 0, leaderHp = 0;
  float deathFade = 1, drawAlpha = 1;
  float distance = 0;  // horizontal, to the leader
  std::string motion, leaderMotion;
  bool onScreen = false;
  float sx = 0, sy = 0;  // in the 480 x 272 viewport
};

struct Seen {
  std::vector<Look> looks;  // one per frame of the game scene
  bool battleSeen = false, walkSeen = false;
};

Seen& S() {
  static Seen seen;  // test-only: what the frame hook saw
  return seen;
}

std::string MotionName(CCharMgr* chr) {
  const ObjectSetRow* row = CharObjectSetRow(chr);
  const int32_t m = chr->m_anim[0].currentMotion;
  if (!row || m < 0 || m >= row->animationCount) return "-";
  return row->animations[m].name;
}

CCharMgr* Monster() {
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    auto* c = dynamic_cast<CCharMgr*>(ArrangeAt(i));
    if (c && std::strcmp(c->m_name, "mons_demo") == 0) return c;
  }
  return nullptr;
}

float WrapAngle(float a) {
  while (a > 3.14159265f) a -= 6.2831853f;
  while (a < -3.14159265f) a += 6.2831853f;
  return a;
}

void OnFrame(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (!game || !game->scene || game->titleState != kTitleStateGame) return;
  Look l;
  auto* leader = dynamic_cast<CCharMgr*>(game->objects->leader);
  CCharMgr* m = Monster();
  if (m && leader) {
    l.found = true;
    CMonster* mons = AsMonster(m);
    l.monsterClass = dynamic_cast<CMonsSAI*>(m) != nullptr;
    l.kind = m->m_kind;
    l.typeId = m->m_typeId;
    l.aiState = m->m_aiState;
    l.hasTable = mons && mons->m_ms.actionTable != nullptr;
    l.hasRecord = FindStatusRecord("mons_demo") != nullptr;
    l.pos = *m->GetPos();
    // A character at yaw 0 faces -y.
    const Vec4 to{leader->m_pos.x - l.pos.x, leader->m_pos.y - l.pos.y, 0, 0};
    const float facing = std::atan2(-std::cos(m->m_yaw), -std::sin(m->m_yaw));
    l.facingError = std::fabs(WrapAngle(std::atan2(to.y, to.x) - facing));
    l.hp = m->GetHP();
    l.leaderHp = leader->GetHP();
    l.deathFade = m->m_deathFade;
    l.drawAlpha = m->m_drawAlpha;
    l.distance = std::sqrt(to.x * to.x + to.y * to.y);
    l.motion = MotionName(m);
    l.leaderMotion = MotionName(leader);
    Vec4 middle = l.pos;
    middle.z += 0.9f;
    SceneCameraLink camera;
    l.onScreen = camera.WorldToScreen(&middle, &l.sx, &l.sy) && l.sx > 0 && l.sx < 480 && l.sy > 0 && l.sy < 272;
    S().battleSeen = S().battleSeen || l.aiState == 6;
    S().walkSeen = S().walkSeen || l.motion == "ANI_WALK";
  }
  S().looks.push_back(l);
}

// The share of the pixels in a box around the point (in picture pixels) whose green channel
// leads red and blue by 25 levels: the monster's hide (the figure, the villager and the ground
// are not green).
double GreenShare(const hal::image::Picture& p, int32_t cx, int32_t cy, int32_t half) {
  int32_t green = 0, total = 0;
  for (int32_t y = cy - half; y <= cy + half; ++y)
    for (int32_t x = cx - half; x <= cx + half; ++x) {
      if (x < 0 || y < 0 || x >= p.width || y >= p.height) continue;
      const uint32_t c = p.argb[static_cast<size_t>(y) * p.width + x];
      const int32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      green += g > r + 25 && g > b + 25 ? 1 : 0;
      ++total;
    }
  return total ? static_cast<double>(green) / total : 0.0;
}

TEST_F(BootRun, DemoMonsterSpawnsFromItsTablesStandsOnScreenAndTurnsToTheLeader) {
  S() = Seen{};
  UseSmallPicture();
  PixelsFrom(kFrames - 2);
  // Two presses of the decide button close the greeting.
  const std::string script = Path("input.txt"), shot = Path("monster.png");
  std::ofstream(script) << "37 b 1\n38 b 0\n40 b 1\n41 b 0\n";
  SetBootFrameHook(OnFrame);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames),
                            "--input-script", script, "--screenshot", shot}),
              0);
  });
  SetBootFrameHook(nullptr);
  ASSERT_GT(S().looks.size(), 100u) << out;
  // The party joins a frame before the map (and its monster) loads.
  const auto seen = std::find_if(S().looks.begin(), S().looks.end(), [](const Look& l) { return l.found; });
  ASSERT_NE(seen, S().looks.end()) << out;
  ASSERT_LE(seen - S().looks.begin(), 2) << out;
  const Look& first = *seen;
  // Placed by the map's argument file as a monster (kind 4), built by the factory as the plain
  // field monster for its own type id, with its status row's record and its action table.
  EXPECT_TRUE(first.monsterClass);
  EXPECT_EQ(first.kind, 4);
  EXPECT_EQ(first.typeId, kMonsterType);
  EXPECT_TRUE(first.hasTable);
  EXPECT_TRUE(first.hasRecord);
  EXPECT_NEAR(first.pos.x, 0.0f, 0.01f);
  EXPECT_NEAR(first.pos.y, -14.0f, 0.01f);
  EXPECT_FLOAT_EQ(first.hp, 100.0f);
  // It walks about in its own walk motion, notices the leader 14 units away (its search range
  // is 30), and ends facing it.
  EXPECT_TRUE(S().walkSeen);
  EXPECT_TRUE(S().battleSeen);
  const Look& last = S().looks.back();
  ASSERT_TRUE(last.found);
  EXPECT_EQ(last.aiState, 6);
  EXPECT_LT(last.facingError, 0.35f) << last.facingError;
  // On screen on the last frame, where the picture shows its green hide.
  ASSERT_TRUE(last.onScreen) << last.sx << " " << last.sy;
  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, &picture), hal::image::Status::kOk);
  const int32_t px = static_cast<int32_t>(last.sx * static_cast<float>(picture.width) / 480.0f);
  const int32_t py = static_cast<int32_t>(last.sy * static_cast<float>(picture.height) / 272.0f);
  EXPECT_GT(GreenShare(picture, px, py, 12), 0.05) << px << " " << py;
  // Away from it the picture holds no such green.
  EXPECT_LT(GreenShare(picture, 40, py, 12), 0.01);
}

// The greeting closed by two presses of the decide button, which also swing far from the monster.
constexpr const char* kCloseGreeting = "37 b 1\n38 b 0\n40 b 1\n41 b 0\n";

// Runs the game headless for that many frames on the pad script (with a picture of the last
// frame when a path is given); the looks of every frame.
std::vector<Look> RunLooks(const std::string& script, int32_t frames, std::string* out,
                           const std::string& shot = "") {
  S() = Seen{};
  SetBootFrameHook(OnFrame);
  std::vector<std::string> args{"velmarch", "--headless", "--new-game", "--frames", std::to_string(frames),
                                "--input-script", script};
  if (!shot.empty()) args.insert(args.end(), {"--screenshot", shot});
  *out = CaptureStdout([&] { EXPECT_EQ(bootfix::Run(args), 0); });
  SetBootFrameHook(nullptr);
  return S().looks;
}

// The leader's attack motions: ANI_ATK0, ANI_ATK1, ANI_DASH_ATK, ANI_TAMEATK1.
bool LeaderSwinging(const Look& l) { return l.leaderMotion.find("ATK") != std::string::npos; }

// Left alone, the monster walks up to the standing leader and swings at it from close by; each
// swing that lands takes a share of the leader's HP, never the whole of it.
TEST_F(BootRun, DemoMonsterClosesInOnTheLeaderAndSwings) {
  StateOnly();
  const std::string path = Path("input.txt");
  std::ofstream(path) << kCloseGreeting;
  std::string out;
  const std::vector<Look> looks = RunLooks(path, 300, &out);
  ASSERT_GT(looks.size(), 200u) << out;
  float nearest = 1e9f;
  bool swung = false;
  std::vector<float> leaderHp;  // each value the leader's HP took, in order
  const Look* previous = nullptr;
  for (const Look& l : looks) {
    if (!l.found) continue;
    nearest = std::fmin(nearest, l.distance);
    swung = swung || (l.motion == "ANI_ATK1" && l.distance < 2.5f);
    if (leaderHp.empty() || l.leaderHp != leaderHp.back()) {
      // The leader loses HP only to the swing it is in (the strike starts part-way through).
      if (!leaderHp.empty()) { EXPECT_TRUE(previous && previous->motion == "ANI_ATK1") << previous->motion; }
      leaderHp.push_back(l.leaderHp);
    }
    previous = &l;
  }
  // From 14 units away it comes within its swing's reach (2.2) and swings there.
  EXPECT_LT(nearest, 2.2f);
  EXPECT_TRUE(swung);
  // It starts at full HP; a swing lands and the leader is hurt, not felled.
  ASSERT_GE(leaderHp.size(), 2u) << out;
  EXPECT_FLOAT_EQ(leaderHp.front(), 100.0f);
  EXPECT_LT(leaderHp[1], 100.0f);
  EXPECT_GT(leaderHp[1], 50.0f);
  EXPECT_GT(leaderHp.back(), 0.0f);
}

// The leader stands its ground and swings every half second once the monster is near: each
// swing that lands takes a share of the monster's HP, until it falls; its first death motion
// hands over to the second, in which the body fades out until it is no longer drawn. With the two
// followers beside the leader the monster presses in among them, and some swings pass it by.
TEST_F(BootRun, DemoMonsterTakesTheLeadersSwingsDiesAndFadesAway) {
  constexpr int32_t kDeathFrames = 1000;
  UseSmallPicture();
  PixelsFrom(kDeathFrames - 2);
  const std::string path = Path("input.txt"), shot = Path("gone.png");
  {
    std::ofstream script(path);
    script << kCloseGreeting;
    for (int32_t f = 200; f < kDeathFrames; f += 15) script << f << " b 1\n" << f + 1 << " b 0\n";
  }
  std::string out;
  const std::vector<Look> looks = RunLooks(path, kDeathFrames, &out, shot);
  ASSERT_GT(looks.size(), 600u) << out;
  std::vector<float> hp;  // each value the monster's HP took, in order
  std::vector<std::string> deathMotions;  // each motion played after the killing hit, in order
  int32_t deadFrames = 0;
  float fade = 1.0f;
  const Look* previous = nullptr;
  for (const Look& l : looks) {
    if (!l.found) continue;
    if (hp.empty() || l.hp != hp.back()) {
      if (!hp.empty()) { EXPECT_TRUE(previous && LeaderSwinging(*previous)) << previous->leaderMotion; }
      hp.push_back(l.hp);
    }
    // From the frame after the killing hit on: the body only ever fades, from whole.
    if (l.hp <= 0.0f && deadFrames++ > 0) {
      if (deathMotions.empty() || deathMotions.back() != l.motion) deathMotions.push_back(l.motion);
      EXPECT_LE(l.deathFade, fade);
      if (deathMotions.size() == 1) { EXPECT_FLOAT_EQ(l.deathFade, 1.0f); }
      fade = l.deathFade;
    }
    previous = &l;
  }
  ASSERT_FALSE(hp.empty()) << out;
  EXPECT_FLOAT_EQ(hp.front(), 100.0f);
  // Several hits, each smaller than the last HP left, the last one to 0; dead it stays down.
  ASSERT_GE(hp.size(), 4u) << out;
  for (size_t i = 1; i < hp.size(); ++i) EXPECT_LT(hp[i], hp[i - 1]);
  EXPECT_GT(hp[1], 50.0f);
  EXPECT_FLOAT_EQ(hp.back(), 0.0f);
  EXPECT_GT(deadFrames, 30);
  // The first death motion ends and hands over to the second, which the body lies in.
  EXPECT_EQ(deathMotions, (std::vector<std::string>{"ANI_DEAD", "ANI_DEAD2"}));
  // Faded out and no longer drawn (a draw needs an alpha of 1/16).
  const Look& last = looks.back();
  ASSERT_TRUE(last.found);
  EXPECT_FLOAT_EQ(last.deathFade, 0.0f);
  EXPECT_LT(last.drawAlpha, 0.0625f);
  // Where it lies, on screen, the picture no longer shows its green hide.
  ASSERT_TRUE(last.onScreen) << last.sx << " " << last.sy;
  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, &picture), hal::image::Status::kOk);
  const int32_t px = static_cast<int32_t>(last.sx * static_cast<float>(picture.width) / 480.0f);
  const int32_t py = static_cast<int32_t>(last.sy * static_cast<float>(picture.height) / 272.0f);
  EXPECT_LT(GreenShare(picture, px, py, 12), 0.01) << px << " " << py;
}

// Left standing by the monster after the greeting, the leader is struck again and again: the
// monster keeps choosing its swing, each swing lands where it faces, and standing still it does
// not walk on into the leader, so the leader is knocked back a little by each strike but is not
// shoved across the field.
TEST_F(BootRun, DemoMonsterKeepsSwingingAtALeaderLeftStandingWithoutShovingIt) {
  StateOnly();
  const std::string path = Path("input.txt"), trace = Path("trace.txt");
  std::ofstream(path) << kCloseGreeting;
  std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "1500", "--input-script", path,
                            "--trace", trace}),
              0);
  });
  std::ifstream in(trace);
  std::string line;
  int32_t strikes = 0, lastStrike = -1, leaderLines = 0;
  float x0 = 0, y0 = 0, farthest = 0;
  while (std::getline(in, line)) {
    int32_t frame = 0;
    char what[32] = {0};
    int32_t attacker = 0, target = 0;
    if (std::sscanf(line.c_str(), "E %d %31s %d %d", &frame, what, &attacker, &target) == 4 &&
        std::strcmp(what, "damage") == 0 && target == -99999) {
      ++strikes;
      lastStrike = frame;
      continue;
    }
    float x = 0, y = 0, z = 0;
    char motion[64] = {0};
    if (line[0] != 'E' && line[0] != 'S' && std::sscanf(line.c_str(), "%d %f %f %f %63s", &frame, &x, &y, &z, motion) == 5) {
      if (leaderLines++ == 0) x0 = x, y0 = y;
      farthest = std::fmax(farthest, std::hypot(x - x0, y - y0));
    }
  }
  ASSERT_GT(leaderLines, 1000) << out;
  // A swing about every 95 frames from frame 270 on, the late ones landing as the early ones.
  EXPECT_GT(strikes, 8);
  EXPECT_GT(lastStrike, 1200);
  // Knocked back a little by each strike; before, the monster walked on in its wait motion and
  // pushed the leader some 24 units to the field's edge.
  EXPECT_LT(farthest, 6.0f);
}

}  // namespace
}  // namespace demo_monster_test
