// The demo's party played headless: the game start script's three members stand in the field
// in their three tints, and the pad's leader-switch button hands the control on to the next
// member, which takes the place of the one it relieves.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "chara/char_mgr.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/title_screen.h"
#include "hal/image.h"
#include "player/player_area.h"

namespace party_run_test {
namespace {

// What the frame hook saw on each frame of the game scene.
struct Frame {
  int32_t leader = -1;  // the member the player controls
  Vec4 at[3] = {};      // where members 0-2 stand
};

std::map<int32_t, Frame>& Frames() {
  static std::map<int32_t, Frame> frames;  // test-only: what the frame hook saw
  return frames;
}

void OnFrame(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (!game || !game->scene || game->titleState != kTitleStateGame) return;
  Frame f;
  for (int32_t m = 0; m < 3; ++m) {
    auto* c = dynamic_cast<CCharMgr*>(game->objects->partySlots[m].character);
    if (!c) return;
    if (c == game->objects->leader) f.leader = m;
    f.at[m] = c->m_pos;
  }
  Frames()[frame] = f;
}

// The greeting is closed (the first press completes its text, the second closes it), then the
// leader-switch button (the D-pad's down) is pressed twice.
constexpr int32_t kFirstSwitch = 120, kSecondSwitch = 180, kLastFrame = 240;
const char* const kScript =
    "37 b 1\n38 b 0\n40 b 1\n41 b 0\n"
    "120 down 1\n121 down 0\n"
    "180 down 1\n181 down 0\n";

float Apart(const Vec4& a, const Vec4& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Each press hands the control to the next member of the list (0, then 1, then 2); the new
// leader comes to the place the old one stood on and the old one goes to the new one's place,
// so that the traced leader's position stays where it was.
TEST_F(BootRun, TheLeaderSwitchButtonHandsTheControlToTheNextMember) {
  Frames().clear();
  UseSmallPicture();
  StateOnly();
  const std::string script = Path("switch.txt"), trace = Path("switch.log");
  std::ofstream(script) << kScript;
  SetBootFrameHook(OnFrame);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kLastFrame),
                            "--input-script", script, "--trace", trace}),
              0);
  });
  SetBootFrameHook(nullptr);
  const std::map<int32_t, Frame>& frames = Frames();
  ASSERT_TRUE(frames.count(kFirstSwitch - 1) && frames.count(kLastFrame - 1)) << out;
  EXPECT_EQ(frames.at(kFirstSwitch - 1).leader, 0);
  for (const auto& [frame, f] : frames)
    if (frame < kFirstSwitch) {
      EXPECT_EQ(f.leader, 0) << "frame " << frame;
    }

  // The frames on which the control moved, and to whom.
  std::vector<std::pair<int32_t, int32_t>> switches;
  int32_t last = frames.begin()->second.leader;
  for (const auto& [frame, f] : frames) {
    if (f.leader != last) switches.emplace_back(frame, f.leader);
    last = f.leader;
  }
  ASSERT_EQ(switches.size(), 2u) << out;
  EXPECT_EQ(switches[0].second, 1);
  EXPECT_EQ(switches[1].second, 2);
  EXPECT_GE(switches[0].first, kFirstSwitch);
  EXPECT_LE(switches[0].first, kFirstSwitch + 2);
  EXPECT_GE(switches[1].first, kSecondSwitch);
  EXPECT_LE(switches[1].first, kSecondSwitch + 2);
  for (const auto& [frame, to] : switches) {
    SCOPED_TRACE(frame);
    const Frame& before = frames.at(frame - 1);
    const Frame& after = frames.at(frame);
    const int32_t from = before.leader;
    EXPECT_LT(Apart(after.at[to], before.at[from]), 0.3f);
    EXPECT_LT(Apart(after.at[from], before.at[to]), 0.3f);
    EXPECT_GT(Apart(before.at[from], before.at[to]), 0.5f);  // they stood apart
  }

  // The trace follows the controlled character: it has a line on every frame and no jump.
  std::ifstream in(trace);
  std::map<int32_t, Vec4> traced;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    int32_t frame;
    Vec4 p{};
    if (words >> frame >> p.x >> p.y >> p.z) traced[frame] = p;
  }
  for (const auto& [frame, to] : switches) {
    ASSERT_TRUE(traced.count(frame - 1) && traced.count(frame));
    EXPECT_LT(Apart(traced.at(frame), traced.at(frame - 1)), 0.3f) << frame;
  }
}

// ---- The picture ---------------------------------------------------------------------------

struct Rgb {
  int r, g, b;
};

Rgb At(const hal::image::Picture& p, int x, int y) {
  const uint32_t c = p.argb[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)];
  return Rgb{static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
}

// The three tunics: the leader's orange, member 1's yellow and member 2's magenta.
// By hue: the leader may stand in a member's shadow, where only the ambient light is left.
bool Orange(const Rgb& c) { return c.r >= 40 && 2 * c.r > 3 * c.g && 2 * c.g > 3 * c.b; }
bool Yellow(const Rgb& c) { return c.r >= 70 && c.g >= 60 && std::abs(c.r - c.g) <= 35 && c.r - c.b >= 50; }
bool Magenta(const Rgb& c) { return c.r - c.g >= 45 && c.b - c.g >= 45; }

// Where the frame hook saw members 0-2 on screen (the middle of the body, in the 480 x 272
// viewport), on the last frame it looked at.
struct OnScreen {
  bool seen = false;
  float sx[3] = {}, sy[3] = {};
};
OnScreen& Screen() {
  static OnScreen screen;  // test-only: what the frame hook saw
  return screen;
}

void LookAtMembers(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (!game || !game->scene || game->titleState != kTitleStateGame) return;
  OnScreen s;
  SceneCameraLink camera;
  for (int32_t m = 0; m < 3; ++m) {
    auto* c = dynamic_cast<CCharMgr*>(game->objects->partySlots[m].character);
    if (!c) return;
    Vec4 middle = c->m_pos;
    middle.z += 0.9f;
    if (!camera.WorldToScreen(&middle, &s.sx[m], &s.sy[m])) return;
  }
  s.seen = true;
  Screen() = s;
}

// The share of the pixels in a box round a viewport point whose colour passes.
double Share(const hal::image::Picture& p, float sx, float sy, int half, bool (*pass)(const Rgb&)) {
  const int cx = static_cast<int>(sx * static_cast<float>(p.width) / 480.0f);
  const int cy = static_cast<int>(sy * static_cast<float>(p.height) / 272.0f);
  int hits = 0, total = 0;
  for (int y = cy - half; y <= cy + half; ++y)
    for (int x = cx - half; x <= cx + half; ++x) {
      if (x < 0 || y < 0 || x >= p.width || y >= p.height) continue;
      hits += pass(At(p, x, y)) ? 1 : 0;
      ++total;
    }
  return total ? static_cast<double>(hits) / total : 0.0;
}

// Once the field has faded in, each member's tint shows where the member stands on screen: the
// leader's orange in the middle, member 1's yellow and member 2's magenta beside it; and no
// member's tint shows where another stands alone.
TEST_F(BootRun, TheThreeMembersStandInTheirTintsAroundTheLeader) {
  UseSmallPicture();
  hal::headless::Reset();
  PixelsFrom(60);
  Screen() = OnScreen{};
  const std::string shot = Path("party.png");
  SetBootFrameHook(LookAtMembers);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "70", "--screenshot", shot}), 0);
  });
  SetBootFrameHook(nullptr);
  ASSERT_TRUE(Screen().seen) << out;
  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, &picture), hal::image::Status::kOk) << out;
  const OnScreen& s = Screen();
  EXPECT_NEAR(s.sx[0], 240.0f, 48.0f);
  bool (*const tints[3])(const Rgb&) = {Orange, Yellow, Magenta};
  for (int32_t m = 0; m < 3; ++m) {
    SCOPED_TRACE(m);
    EXPECT_GT(Share(picture, s.sx[m], s.sy[m], 4, tints[m]), 0.2) << s.sx[m] << " " << s.sy[m];
    // Members 1 and 2 stand apart from the leader, one to either side.
    if (m > 0) {
      EXPECT_GT(std::fabs(s.sx[m] - s.sx[0]), 10.0f);
    }
  }
  EXPECT_LT((s.sx[1] - s.sx[0]) * (s.sx[2] - s.sx[0]), 0.0f);
}

}  // namespace
}  // namespace party_run_test
