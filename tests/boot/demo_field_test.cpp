// The demo's new game from the command line, headless: the title decides on a new game by
// itself, and the game start script joins the party's three members, loads "demo01" through the
// area change and places the party; the leader and the map's placed character wait.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "field/field_map.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/title_screen.h"
#include "game/context_services.h"
#include "game/env_efx.h"
#include "game/script_run_sets.h"
#include "game/talk_window.h"
#include "hal/input.h"
#include "platform/input.h"
#include "hal/image.h"
#include "table/object_set.h"
#include "game/object_refs.h"

namespace {

struct Seen {
  bool inGame = false;
  int32_t gameFrame = -1;       // the frame the game scene was first seen
  std::string mapName;
  bool mainModel = false;
  Vec4 leaderPos{-1, -1, -1, 0};
  std::string leaderName, leaderMotion;
  int32_t leaderPlayable = -1, placedPlayable = -1;  // the leader is a playable class, the villager not
  bool leaderInParty = false;
  // The party's places 0-2: the member and its character's name, and how far it stands from the
  // leader.
  int32_t order[3] = {-1, -1, -1};
  std::string memberNames[3];
  float memberDistance[3] = {-1, -1, -1};
  Vec4 placedPos{-1, -1, -1, 0};
  std::string placedMotion;
  bool placedFound = false;
  ScreenFade fade{};            // the screen fade 30 frames in
  // The field UI's sheets: the autosave label's (the game's system sheet) and the icon sheet.
  int32_t autosaveSheet = -1, systemSheet = -1, fieldIconSheet = -1;
  // The map's environment effect (the fountain beside the start point).
  int32_t envEffects = 0;
  int32_t envEffectId = -1, envMode = -1;
  float envInterval = 0.0f;
  Vec4 envOffset{};
  uint8_t envActive = 0;
};

Seen& S() {
  static Seen seen;  // test-only: what the frame hook saw
  return seen;
}

std::string MotionName(CCharMgr* chr) {
  const ObjectSetRow* row = chr ? CharObjectSetRow(chr) : nullptr;
  const int32_t m = chr ? chr->m_anim[0].currentMotion : -1;
  if (!row || m < 0 || m >= row->animationCount) return "-";
  return row->animations[m].name;
}

// Looks once, 30 frames after the game scene appeared, so that the motions have started.
void OnFrame(int32_t frame) {
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (!game || !game->scene || game->titleState != kTitleStateGame) return;
  Seen& s = S();
  if (!s.inGame) {
    s.inGame = true;
    s.gameFrame = frame;
    return;
  }
  if (frame != s.gameFrame + 30) return;
  s.fade = game->fade;
  GameScene* scene = game->scene;
  s.autosaveSheet = scene->autosaveIndicator.texture;
  s.systemSheet = game->uiSystemTexture;
  s.fieldIconSheet = game->fieldIconTexture;
  if (scene->field) {
    s.mapName = SceneField(scene)->map.mapName;
    s.mainModel = SceneField(scene)->map.mainModel != nullptr;
  }
  auto* leader = dynamic_cast<CCharMgr*>(game->objects->leader);
  if (leader) {
    s.leaderPos = *leader->GetPos();
    s.leaderName = leader->m_name;
    s.leaderPlayable = leader->IsPlayerClass();
    s.leaderMotion = MotionName(leader);
    s.leaderInParty = game->objects->partySlots[0].character == leader && scene->save.partyOrder.member[0] == 0;
    for (int32_t place = 0; place < 3; ++place) {
      const int32_t m = scene->save.partyOrder.member[place];
      s.order[place] = m;
      auto* c = m >= 0 ? dynamic_cast<CCharMgr*>(game->objects->partySlots[m].character) : nullptr;
      if (!c) continue;
      s.memberNames[place] = c->m_name;
      s.memberDistance[place] = std::hypot(c->m_pos.x - leader->m_pos.x, c->m_pos.y - leader->m_pos.y);
    }
  }
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    auto* c = dynamic_cast<CCharMgr*>(ArrangeAt(i));
    if (!c || std::strcmp(c->m_name, "npc_demo") != 0) continue;
    s.placedFound = true;
    s.placedPos = *c->GetPos();
    s.placedMotion = MotionName(c);
    s.placedPlayable = c->IsPlayerClass();
  }
  s.envEffects = EnvEfxCount();
  if (s.envEffects > 0) {
    const auto* e = static_cast<const CEnvEfx*>(GamePool(kPoolEnvEfx).items[0]);
    s.envEffectId = e->effectId;
    s.envMode = e->mode;
    s.envInterval = e->interval;
    s.envOffset = e->offset;
    s.envActive = e->active;
  }
  root->kernel.frame.stopRequest = 1;
}

std::string ErrorLines(const std::string& out) {
  // The last two come from an earlier run of the program in the same test process.
  static const char* const kElsewhere[] = {"!Err! CScreenShotCtrl has already initialized",
                                           "!Err! OKASHI"};
  std::string lines;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    start = end + 1;
    if (line.rfind("!Err!", 0) != 0) continue;
    bool known = false;
    for (const char* k : kElsewhere) known = known || line.rfind(k, 0) == 0;
    if (!known) lines += line + "\n";
  }
  return lines;
}

bool Near(const Vec4& v, float x, float y, float z) {
  return std::fabs(v.x - x) < 0.01f && std::fabs(v.y - y) < 0.01f && std::fabs(v.z - z) < 0.01f;
}

TEST_F(BootRun, NewGameOnTheCommandLineLoadsTheDemoFieldWithItsCharacters) {
  S() = Seen{};
  UseSmallPicture();
  StateOnly();
  SetBootFrameHook(OnFrame);
  const std::string out = CaptureStdout(
      [&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "2000"}), 0); });
  SetBootFrameHook(nullptr);
  ASSERT_TRUE(S().inGame) << out;
  EXPECT_EQ(S().mapName, "demo01");
  EXPECT_TRUE(S().mainModel);
  EXPECT_EQ(S().leaderName, "BRENN");
  EXPECT_EQ(S().leaderPlayable, 1);
  EXPECT_TRUE(S().leaderInParty);
  // The game start script joined the demo's three members, member 0 leading; the other two
  // stand near it, apart from it.
  EXPECT_EQ(std::vector<int32_t>(S().order, S().order + 3), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(S().memberNames[1], "MAUVIN");
  EXPECT_EQ(S().memberNames[2], "SERINDE");
  for (int32_t place : {1, 2}) {
    EXPECT_GT(S().memberDistance[place], 0.5f) << place;
    EXPECT_LT(S().memberDistance[place], 4.0f) << place;
  }
  EXPECT_TRUE(Near(S().leaderPos, 0, 0, 0)) << S().leaderPos.x << " " << S().leaderPos.y << " " << S().leaderPos.z;
  EXPECT_EQ(S().leaderMotion, "ANI_WAIT");
  ASSERT_TRUE(S().placedFound);
  EXPECT_TRUE(Near(S().placedPos, 6, 0, 0)) << S().placedPos.x << " " << S().placedPos.y << " " << S().placedPos.z;
  EXPECT_EQ(S().placedMotion, "ANI_WAIT");
  EXPECT_EQ(S().placedPlayable, 0);
  // The title left the screen covered; the game start script opens it over 30 steps once the map
  // has loaded, two frames into the game, and every frame steps the fade (half a step a frame in
  // a headless run).
  EXPECT_EQ(S().fade.kind, 0);
  EXPECT_FLOAT_EQ(S().fade.level, 16.0f);
  EXPECT_GE(S().systemSheet, 0);
  EXPECT_EQ(S().autosaveSheet, S().systemSheet);
  EXPECT_GE(S().fieldIconSheet, 0);
  // The map placed its environment effect, which the camera is near enough to start.
  ASSERT_EQ(S().envEffects, 1);
  EXPECT_EQ(S().envEffectId, 0);
  EXPECT_EQ(S().envMode, kEnvEfxRanged);
  EXPECT_FLOAT_EQ(S().envInterval, 150.0f);
  EXPECT_TRUE(Near(S().envOffset, 3, 4, 0));
  EXPECT_EQ(S().envActive, 1);
  // Error lines of the run besides those of the boot's texture protection and of a second run.
  EXPECT_EQ(ErrorLines(out), "") << out;
}

// ---- The demo start event ------------------------------------------------------------------

// What the event looked like: shortly after the field starts, just before the confirm and some
// frames after it.
struct EventSeen {
  int32_t gameFrame = -1;
  struct At {
    bool seen = false;
    bool windowActive = false;
    std::string name;
    uint32_t stopBits = 0;
    int32_t greeted = -1;
    bool eventRunning = false;
  } start, beforeConfirm, after;
};

EventSeen& E() {
  static EventSeen seen;  // test-only: what the frame hook saw
  return seen;
}

constexpr uint16_t kEnterKey = 13;
// Frames from the first game frame: the text has typed out well before the confirm.
constexpr int32_t kEventLook = 30, kEventConfirm = 200, kEventAfter = 240;

EventSeen::At LookAtEvent(GameContext* game) {
  EventSeen::At at;
  at.seen = true;
  const TalkWindow& w = game->scene->talkWindows[2];  // message window 0
  at.windowActive = w.active != 0;
  at.name = TalkWindowShownName(&w);
  at.stopBits = game->sceneState & 0x401u;
  at.greeted = GetFlag(game, 3100);
  at.eventRunning = EventInProgress(game);
  return at;
}

void OnEventFrame(int32_t frame) {
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (!game || !game->scene || game->titleState != kTitleStateGame) return;
  EventSeen& e = E();
  if (e.gameFrame < 0) e.gameFrame = frame;
  const int32_t f = frame - e.gameFrame;
  if (f == kEventLook) e.start = LookAtEvent(game);
  if (f == kEventConfirm - 1) e.beforeConfirm = LookAtEvent(game);
  if (f == kEventConfirm) hal::headless::PushKey(kEnterKey, true);
  if (f == kEventConfirm + 2) hal::headless::PushKey(kEnterKey, false);
  if (f == kEventAfter) {
    e.after = LookAtEvent(game);
    root->kernel.frame.stopRequest = 1;
  }
}

// The demo map queues its start event: the villager's window holds the field (stop bits 0x401)
// until Enter closes it; then the greeting's flag (3100) is set and the field is free again.
TEST_F(BootRun, TheDemoStartEventHoldsTheFieldUntilTheConfirm) {
  E() = EventSeen{};
  UseSmallPicture();
  StateOnly();
  hal::headless::Reset();
  ResetInputDevices();
  SetBootFrameHook(OnEventFrame);
  const std::string out = CaptureStdout(
      [&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "2000"}), 0); });
  SetBootFrameHook(nullptr);
  const EventSeen& e = E();
  ASSERT_TRUE(e.after.seen) << out;
  for (const EventSeen::At* at : {&e.start, &e.beforeConfirm}) {
    EXPECT_TRUE(at->windowActive);
    EXPECT_EQ(at->name, "Demo Villager");
    EXPECT_EQ(at->stopBits, 0x401u);
    EXPECT_EQ(at->greeted, 0);
    EXPECT_TRUE(at->eventRunning);
  }
  EXPECT_FALSE(e.after.windowActive);
  EXPECT_EQ(e.after.stopBits, 0u);
  EXPECT_EQ(e.after.greeted, 1);
  EXPECT_FALSE(e.after.eventRunning);
  EXPECT_EQ(ErrorLines(out), "") << out;
}

// ---- The picture ---------------------------------------------------------------------------

struct Rgb {
  int r, g, b;
};

struct Blob {
  int count = 0;
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  double cx() const { return (x0 + x1) / 2.0; }
};

class DemoPicture : public BootRun {
 protected:
  // Runs the demo's new game for the frames and decodes the last one. The hook calls StepPixels.
  void Shoot(int32_t frames, hal::image::Picture* picture, BootFrameHook hook = bootfix::StepPixels) {
    hal::headless::Reset();
    ResetInputDevices();
    // Only the last frames are drawn: the picture is the last one.
    PixelsFrom(frames - 10);
    SetBootFrameHook(hook);
    const std::string shot = Path("field.png");
    const std::string out = CaptureStdout([&] {
      EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(frames),
                              "--screenshot", shot}),
                0);
    });
    SetBootFrameHook(nullptr);
    ASSERT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, picture), hal::image::Status::kOk) << out;
  }
  static Rgb At(const hal::image::Picture& p, int x, int y) {
    const uint32_t c = p.argb[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)];
    return Rgb{static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
  }
  static bool Orange(const Rgb& c) { return c.r - c.g >= 50 && c.g - c.b >= 30; }
  static bool PillarBlue(const Rgb& c) { return c.b >= 2 * c.g && c.b >= 3 * c.r && c.b >= 60; }
  // The 8-connected blobs of the pixels that pass, largest first.
  static std::vector<Blob> Blobs(const hal::image::Picture& p, bool (*pass)(const Rgb&)) {
    const int w = p.width, h = p.height;
    std::vector<uint8_t> seen(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    std::vector<Blob> blobs;
    std::vector<int> stack;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
        if (seen[i] || !pass(At(p, x, y))) continue;
        Blob b;
        seen[i] = 1;
        stack.assign(1, static_cast<int>(i));
        while (!stack.empty()) {
          const int k = stack.back();
          stack.pop_back();
          const int px = k % w, py = k / w;
          ++b.count;
          b.x0 = std::min(b.x0, px), b.x1 = std::max(b.x1, px), b.y0 = std::min(b.y0, py), b.y1 = std::max(b.y1, py);
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int nx = px + dx, ny = py + dy;
              if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
              const size_t n = static_cast<size_t>(ny) * static_cast<size_t>(w) + static_cast<size_t>(nx);
              if (seen[n] || !pass(At(p, nx, ny))) continue;
              seen[n] = 1;
              stack.push_back(static_cast<int>(n));
            }
        }
        blobs.push_back(b);
      }
    std::sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) { return a.count > b.count; });
    return blobs;
  }
  static void ExpectField(const hal::image::Picture& a, Blob* found);
};

// Sky above, the checker below, the leader's tunic in the middle, the placed character beside
// it and the pillars on both sides, over the whole picture. The leader's blob goes to *found.
void DemoPicture::ExpectField(const hal::image::Picture& a, Blob* found) {
  const int w = a.width, h = a.height;
  // The sky between the HUD's status frame (top left) and its radar (top right).
  int skyRows = h / 10, sky = 0;
  for (int y = 0; y < skyRows; ++y)
    for (int x = w / 4; x < w * 3 / 4; ++x) {
      const Rgb c = At(a, x, y);
      if (c.b - c.r >= 30) ++sky;
    }
  EXPECT_GE(sky, skyRows * (w * 3 / 4 - w / 4) * 95 / 100) << "sky pixels " << sky;

  // Two grey levels at least 60 apart, each on 15 % of the bottom rows.
  const int floorTop = h - h * 3 / 10;
  const int floorPixels = (h - floorTop) * w;
  std::vector<int> greys(256, 0);
  for (int y = floorTop; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb c = At(a, x, y);
      if (std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) <= 12) ++greys[static_cast<size_t>((c.r + c.g + c.b) / 3)];
    }
  auto around = [&](int level) {
    int n = 0;
    for (int v = std::max(0, level - 10); v <= std::min(255, level + 10); ++v) n += greys[static_cast<size_t>(v)];
    return n;
  };
  bool twoLevels = false;
  for (int lo = 0; lo < 256 && !twoLevels; ++lo)
    for (int hi = lo + 60; hi < 256 && !twoLevels; ++hi)
      twoLevels = around(lo) * 100 >= floorPixels * 15 && around(hi) * 100 >= floorPixels * 15;
  EXPECT_TRUE(twoLevels);

  const std::vector<Blob> orange = Blobs(a, Orange);
  ASSERT_GE(orange.size(), 2u);
  // The leader in the middle, in pieces where a follower beside it or the fountain's sparkles
  // cross it: every orange piece there is the leader's.
  Blob joined;
  for (const Blob& blob : orange)
    if (std::fabs(blob.cx() - w / 2.0) <= w * 0.1) {
      joined.count += blob.count;
      joined.x0 = std::min(joined.x0, blob.x0), joined.y0 = std::min(joined.y0, blob.y0);
      joined.x1 = std::max(joined.x1, blob.x1), joined.y1 = std::max(joined.y1, blob.y1);
    }
  ASSERT_GT(joined.count, 0);
  const Blob* leader = &joined;
  *found = *leader;
  const double high = static_cast<double>(leader->y1 - leader->y0 + 1) / h;
  EXPECT_GE(high, 0.08);
  EXPECT_LE(high, 0.35);
  bool apart = false;
  for (const Blob& blob : orange)
    if (&blob != leader && blob.count >= 20 && (blob.x1 < leader->x0 || blob.x0 > leader->x1)) apart = true;
  EXPECT_TRUE(apart);

  bool left = false, right = false;
  for (const Blob& blob : Blobs(a, PillarBlue)) {
    if (blob.count < 20) continue;
    if (blob.cx() < w / 2.0) left = true;
    else right = true;
  }
  EXPECT_TRUE(left);
  EXPECT_TRUE(right);
}

// 15 frames after the field shows, the leader has moved its arms and the sky has not changed.
TEST_F(DemoPicture, TheFieldShowsSkyCheckerLeaderPlacedCharacterAndPillars) {
  hal::image::Picture a, b;
  UseSmallPicture();
  ASSERT_NO_FATAL_FAILURE(Shoot(240, &a));
  const int w = a.width;
  ASSERT_EQ(w, 640);  // the window size of the settings file
  Blob leaderBlob;
  ASSERT_NO_FATAL_FAILURE(ExpectField(a, &leaderBlob));
  const Blob* leader = &leaderBlob;
  const int skyRows = a.height / 10;

  ASSERT_NO_FATAL_FAILURE(Shoot(255, &b));
  ASSERT_EQ(b.width, w);
  int changed = 0;
  for (int y = leader->y0; y <= leader->y1; ++y)
    for (int x = leader->x0; x <= leader->x1; ++x) {
      const Rgb p = At(a, x, y), q = At(b, x, y);
      if (p.r != q.r || p.g != q.g || p.b != q.b) ++changed;
    }
  EXPECT_GT(changed, 0);
  int skyOff = 0;
  for (int y = 0; y < skyRows; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb p = At(a, x, y), q = At(b, x, y);
      if (std::abs(p.r - q.r) > 2 || std::abs(p.g - q.g) > 2 || std::abs(p.b - q.b) > 2) ++skyOff;
    }
  EXPECT_EQ(skyOff, 0);
}

// Enter at a frame of the run (-1: never), and the greeting's flag (3100) as the last frame left it.
struct PictureConfirm {
  int32_t frame = -1;
  int32_t greeted = -1;
  // The speaker's talk box on the 1920 x 1080 layout as the last frame laid it out; the window
  // stands over its speaker, so the box is where the villager's screen point put it.
  float box[4] = {};
  bool boxSeen = false;
};

PictureConfirm& Confirm() {
  static PictureConfirm confirm;  // test-only: the picture run's key and what it left
  return confirm;
}

void ConfirmAndStep(int32_t frame) {
  bootfix::StepPixels(frame);
  PictureConfirm& c = Confirm();
  if (frame == c.frame) hal::headless::PushKey(kEnterKey, true);
  if (frame == c.frame + 2) hal::headless::PushKey(kEnterKey, false);
  RootRecord* root = GetRootRecord();
  if (root && root->game && root->game->scene) {
    c.greeted = GetFlag(root->game, 3100);
    for (const TalkWindow& w : root->game->scene->talkWindows) {
      if (!w.speaker || !w.active) continue;
      float tx = 0.0f, ty = 0.0f;
      TalkWindowLayout(&w, 36.0f, &c.box[0], &c.box[1], &c.box[2], &c.box[3], &tx, &ty);
      c.boxSeen = true;
    }
  }
}

// At frame 240 the villager's window covers the field's bottom under the villager; Enter at
// frame 250 closes it, and at frame 300 the field shows there again, with the greeting's flag set.
TEST_F(DemoPicture, TheStartEventWindowShowsUntilTheConfirm) {
  UseSmallPicture();
  hal::image::Picture shown, gone;
  Confirm() = PictureConfirm{};
  ASSERT_NO_FATAL_FAILURE(Shoot(240, &shown, ConfirmAndStep));
  EXPECT_EQ(Confirm().greeted, 0);
  ASSERT_TRUE(Confirm().boxSeen);
  float box[4];
  std::copy(std::begin(Confirm().box), std::end(Confirm().box), box);
  Confirm() = PictureConfirm{250, -1};
  ASSERT_NO_FATAL_FAILURE(Shoot(300, &gone, ConfirmAndStep));
  EXPECT_EQ(Confirm().greeted, 1);
  ASSERT_EQ(shown.width, gone.width);
  ASSERT_EQ(shown.height, gone.height);
  const int w = shown.width, h = shown.height;
  // The talk box, a few pixels inside: 960 wide, (826 to 1026) on the layout's bottom.
  EXPECT_EQ(box[2], 960.0f);
  const int x0 = static_cast<int>(box[0]) * w / 1920 + 4, x1 = static_cast<int>(box[0] + box[2]) * w / 1920 - 4;
  const int y0 = 826 * h / 1080 + 4, y1 = 1026 * h / 1080 - 4;
  int changed = 0, total = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const Rgb p = At(shown, x, y), q = At(gone, x, y);
      ++total;
      if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 24) ++changed;
    }
  EXPECT_GE(changed * 10, total * 9) << changed << " of " << total;
  // The speaker's name (cream, 0xF7E9BD) has its own band on the box's top edge: above the
  // text's first line (from y 858), none of it among the lines of text.
  auto cream = [&](int ya, int yb) {
    int n = 0;
    for (int y = ya * h / 1080; y < yb * h / 1080; ++y)
      for (int x = x0; x <= x1; ++x) {
        const Rgb p = At(shown, x, y);
        if (p.r > 200 && p.g > 190 && p.b > 150 && p.b < 215 && p.r - p.b > 30) ++n;
      }
    return n;
  };
  EXPECT_GT(cream(760, 858), 0);
  EXPECT_EQ(cream(858, 1026), 0);
  // Above the box the field is the same picture: the sky has not moved (between the HUD's status
  // frame and its radar, which fade in once the window has gone).
  int skyOff = 0;
  for (int y = 0; y < h / 10; ++y)
    for (int x = w / 4; x < w * 3 / 4; ++x) {
      const Rgb p = At(shown, x, y), q = At(gone, x, y);
      if (std::abs(p.r - q.r) > 2 || std::abs(p.g - q.g) > 2 || std::abs(p.b - q.b) > 2) ++skyOff;
    }
  EXPECT_EQ(skyOff, 0);
  Blob leader;
  ExpectField(gone, &leader);
}

// The sampling rate scales the render size, not the window: below and above 1 the whole window
// still shows the same field (the fade has opened by frame 120).
class DemoPictureAtRate : public DemoPicture, public testing::WithParamInterface<const char*> {};

TEST_P(DemoPictureAtRate, ShowsTheFieldOverTheWholeWindow) {
  WriteSettings(std::string("<Resolution Width=\"640\" Height=\"360\"/><SamplingRate>") + GetParam() +
                "</SamplingRate>");
  hal::image::Picture picture;
  ASSERT_NO_FATAL_FAILURE(Shoot(120, &picture));
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 360);
  Blob leader;
  ExpectField(picture, &leader);
}

INSTANTIATE_TEST_SUITE_P(HalfAndDouble, DemoPictureAtRate, testing::Values("0.5", "2.0"));

}  // namespace

namespace demo_tips_picture {

// The greeting's two confirms (the first completes the typing, the second closes the window),
// then nothing: the party stands idle.
void ConfirmGreetingThenIdle(int32_t frame) {
  bootfix::StepPixels(frame);
  if (frame == 37 || frame == 40) hal::headless::PushKey(kEnterKey, true);
  if (frame == 38 || frame == 41) hal::headless::PushKey(kEnterKey, false);
}

}  // namespace demo_tips_picture

// Idle past the hold of 900 units (two frames a unit): the tips panel shows the demo's tip, its
// picture's dark blue filling the panel's picture area at the left of the screen.
TEST_F(DemoPicture, StandingIdleShowsTheTipsPanel) {
  UseSmallPicture();
  hal::image::Picture shot;
  ASSERT_NO_FATAL_FAILURE(Shoot(2000, &shot, demo_tips_picture::ConfirmGreetingThenIdle));
  // The picture's quad on the layout: 610 x 256 from (120, 290); a margin inside it, in pixels.
  const int w = shot.width, h = shot.height;
  const int x0 = 140 * w / 1920, x1 = 710 * w / 1920, y0 = 310 * h / 1080, y1 = 530 * h / 1080;
  int tip = 0, total = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgb p = At(shot, x, y);
      ++total;
      if (std::abs(p.r - 0x20) <= 12 && std::abs(p.g - 0x30) <= 12 && std::abs(p.b - 0x4A) <= 12) ++tip;
    }
  EXPECT_GE(tip * 10, total * 7) << tip << " of " << total;
}
