// The title on screen: the whole program run headless on the demo data, 60 frames a second of
// game time, shows the title model, the logo banner and the title items; keys fed between
// frames through the headless input reach the difficulty list, the first-start questions, the
// settings and the save list, and leave them. Checked at chosen pixels of the screenshot of the
// last frame.
#include <cmath>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "platform/window.h"
#include "game/bgm_player.h"
#include "game/game_context.h"
#include "game/title_screen.h"
#include "hal/image.h"
#include "hal/input.h"
#include "libmisc/maths.h"
#include "models/title_model.h"

namespace {

// What the title showed when the last frame began, kept by the frame hook; whether a game
// scene stood in its place then.
struct TitleRunSeen {
  float introTime = -1.0f;
  int32_t state = -1;
  int32_t cursor = -1;
  bool scene = false;
  // The game's music: the piece, the state machine's hold value, whether it plays on the engine.
  int32_t piece = -1;
  int32_t hold = 0;
  bool onEngine = false;
};
TitleRunSeen& Last() {
  static TitleRunSeen seen;
  return seen;
}

void RecordTitle() {
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (!game) return;
  Last().scene = game->scene != nullptr;
  if (!game->title) return;
  const BgmPlayer* player = game->bgmPlayer.get();
  Last() = {game->title->introTime, game->titleState, game->title->cursor, game->scene != nullptr,
            player->currentId, game->bgmStates->holdValue, player->sound == &player->engineApi};
}

// A run's keys: each tapped (held for two frames) at its frame.
struct Tap {
  int32_t frame;
  uint16_t key;
};
std::vector<Tap>& Taps() {
  static std::vector<Tap> taps;
  return taps;
}

void FeedTaps(int32_t frame) {
  RecordTitle();
  bootfix::StepPixels(frame);
  for (const Tap& t : Taps()) {
    if (t.frame == frame) hal::headless::PushKey(t.key, true);
    if (t.frame + 2 == frame) hal::headless::PushKey(t.key, false);
  }
}

constexpr uint16_t kEnter = 13, kEsc = 27;
// The title's menu takes input from about frame 275; Enter there on "new game" opens the
// difficulty list, fully shown some 30 frames later.
constexpr int32_t kMenuFrame = 285;

// The keys of the second run: S (down) and W (up), back to "new game", then Enter (decide),
// each held for two frames, once the items are there.
void FeedKeys(int32_t frame) {
  RecordTitle();
  bootfix::StepPixels(frame);
  struct Press {
    int32_t frame;
    uint16_t key;
    bool down;
  };
  static constexpr Press kPresses[] = {{275, 'S', true}, {277, 'S', false}, {279, 'W', true},
                                       {281, 'W', false}, {285, 13, true},  {287, 13, false}};
  for (const Press& p : kPresses)
    if (p.frame == frame) hal::headless::PushKey(p.key, p.down);
}

// Quick taps: S pressed and let go again within one frame, three times, a few frames apart.
void FeedQuickTaps(int32_t frame) {
  RecordTitle();
  bootfix::StepPixels(frame);
  if (frame == 275 || frame == 279 || frame == 283) {
    hal::headless::PushKey('S', true);
    hal::headless::PushKey('S', false);
  }
}

// The pointer moves over QUIT (its band at 282..738 x 799..863 of the 1920 x 1080 layout, in
// the 1280 x 720 window) and clicks there.
struct PointerSeen {
  int32_t hovered = -1;  // the cursor after the hover
  int32_t stateAfterClick = -1;
  int32_t lastFrame = -1;
};
PointerSeen& Pointer() {
  static PointerSeen seen;
  return seen;
}
void FeedPointer(int32_t frame) {
  RecordTitle();
  bootfix::StepPixels(frame);
  Pointer().lastFrame = frame;
  if (frame == 280) hal::headless::MoveMouse(GetGameWindow()->hwnd, 340, 554);
  if (frame == 284) Pointer().hovered = Last().cursor;
  if (frame == 286) hal::headless::PushMouse(0, 0, hal::kRawLeftDown);
  if (frame == 288) hal::headless::PushMouse(0, 0, hal::kRawLeftUp);
  if (frame == 300) Pointer().stateAfterClick = Last().state;
}

void RecordOnly(int32_t frame) {
  RecordTitle();
  bootfix::StepPixels(frame);
}

class TitleRun : public BootRun {
 protected:
  void TearDown() override {
    SetBootFrameHook(nullptr);
    BootRun::TearDown();
  }
  // Runs the program for the frames with the hook and decodes its last frame.
  void RunFor(int32_t frames, BootFrameHook hook) {
    // A run leaves its window's messages behind: each run starts from a fresh headless desktop.
    hal::headless::Reset();
    ResetInputDevices();
    Last() = TitleRunSeen();
    // Only the last frames are drawn: the checks read the last picture.
    PixelsFrom(frames - 10);
    SetBootFrameHook(hook);
    const std::string shot = Path("title.png");
    const std::string out = CaptureStdout([&] {
      EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", std::to_string(frames), "--screenshot", shot}), 0);
    });
    ASSERT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, &picture_), hal::image::Status::kOk) << out;
    scale_ = static_cast<float>(picture_.width) / 1920.0f;
  }
  // 0xRRGGBB at a place of the 1920 x 1080 layout.
  uint32_t At(float x, float y) const {
    const int32_t px = static_cast<int32_t>(x * scale_), py = static_cast<int32_t>(y * scale_);
    return picture_.argb[static_cast<size_t>(py) * static_cast<size_t>(picture_.width) + static_cast<size_t>(px)] &
           0xFFFFFFu;
  }
  // Where a model point lands in the layout.
  static void Screen(float x, float y, float z, float* sx, float* sy) {
    Matrix44 projection;
    MatrixPerspective(&projection, 0.001745f, 1.76471f, 10.0f, 5000.0f);
    const Vec4 p{x, y, z, 1};
    Vec4 out;
    Vec3Project(&out, &p, &projection);
    *sx = (out.x + 1.0f) * 0.5f * 1920.0f;
    *sy = (1.0f - out.y) * 0.5f * 1080.0f;
  }
  // Runs for the frames with the keys tapped.
  void RunWith(int32_t frames, std::vector<Tap> taps) {
    Taps() = std::move(taps);
    RunFor(frames, FeedTaps);
  }
  // Whether some pixel of a layout rectangle has every channel above the level: words, which
  // are light, on the dark bands and the veiled title.
  bool AnyLight(float x0, float y0, float x1, float y1, uint32_t level) const {
    for (float y = y0; y < y1; y += 1.0f / scale_)
      for (float x = x0; x < x1; x += 1.0f / scale_) {
        const uint32_t c = At(x, y);
        if (((c >> 16) & 0xFF) > level && ((c >> 8) & 0xFF) > level && (c & 0xFF) > level) return true;
      }
    return false;
  }
  // Whether any pixel of a layout rectangle differs from the colour.
  bool AnyOtherThan(float x0, float y0, float x1, float y1, uint32_t colour) const {
    for (float y = y0; y < y1; y += 2.0f / scale_)
      for (float x = x0; x < x1; x += 2.0f / scale_)
        if (At(x, y) != colour) return true;
    return false;
  }

  hal::image::Picture picture_;
  float scale_ = 1.0f;
};

uint32_t Channel(uint32_t rgb, int shift) { return (rgb >> shift) & 0xFF; }

TEST_F(TitleRun, SixSecondsInTheTitleShowsTheModelTheLogoAndFourItems) {
  ASSERT_NO_FATAL_FAILURE(RunFor(360, RecordOnly));
  ASSERT_EQ(Last().state, kTitleStateMenu);
  EXPECT_EQ(Last().cursor, 0);  // with no save the title starts on "new game"
  // The title's piece went to the sound engine and the automatic selection left it there.
  EXPECT_EQ(Last().piece, 2);
  EXPECT_EQ(Last().hold, kBgmHoldRow);
  EXPECT_TRUE(Last().onEngine);
  const float frame = std::round(Last().introTime);
  const float z = title_model::kDepth, y = title_model::kEmblemY;
  const uint32_t background = At(20, 540);

  // The emblem: its front plate over its back plate, which shows around it.
  float x0, y0;
  Screen(0, y + 0.3f, z, &x0, &y0);
  const uint32_t front = At(x0, y0);
  EXPECT_GT(Channel(front, 16), Channel(front, 0)) << std::hex << front;  // gold: red over blue
  Screen(0.62f, y + 0.62f, z, &x0, &y0);
  const uint32_t back = At(x0, y0);
  EXPECT_GT(Channel(back, 0), Channel(back, 16)) << std::hex << back;  // blue
  // The banner's far end where the bones put it at this frame; the place it has at rest is empty.
  float bx, by, rx, ry;
  title_model::BannerPoint(6.6f, 0.0f, frame, &bx, &by);
  title_model::BannerPoint(6.6f, 0.0f, 30.0f, &rx, &ry);
  float sx, sy, ox, oy;
  Screen(bx, by, z, &sx, &sy);
  Screen(rx, ry, z, &ox, &oy);
  ASSERT_GT(std::fabs(sy - oy), 40.0f);
  EXPECT_NE(At(sx, sy), background);
  EXPECT_EQ(At(ox, oy), background);

  // The logo banner at (800, 962)-(1824, 1026): its gold edge line at the top.
  const uint32_t edge = At(1312, 963);
  EXPECT_GT(Channel(edge, 16), 0x70u) << std::hex << edge;
  EXPECT_GT(Channel(edge, 16), Channel(edge, 0)) << std::hex << edge;

  // Four items at x 466 - 28 k, y 607 + 64 k; nothing where a fifth would be.
  for (int k = 0; k < 4; ++k)
    EXPECT_TRUE(AnyOtherThan(466 - 28 * k + 8, 607 + 64 * k + 8, 466 - 28 * k + 248, 607 + 64 * k + 64, background))
        << k;
  EXPECT_FALSE(AnyOtherThan(466 - 28 * 4 + 8, 607 + 64 * 4 + 8, 466 - 28 * 4 + 248, 607 + 64 * 4 + 64, background));
  // The cursor strip under "new game" (k 0): (x - 36, y + 41), 344 x 32, opaque on the left.
  const uint32_t strip = At(466 - 36 + 8, 607 + 41 + 16);
  EXPECT_GT(Channel(strip, 16), 0xC0u) << std::hex << strip;
  EXPECT_GT(Channel(strip, 8), 0x90u) << std::hex << strip;
  // The cursor item's help line, white, starts at x 1522 and ends inside the screen: light
  // pixels on its row, none in the last 12 columns.
  auto light = [&](float x0, float x1) {
    for (float y = 607; y < 607 + 64; y += 1.0f / scale_)
      for (float x = x0; x < x1; x += 1.0f / scale_)
        if (Channel(At(x, y), 8) > 0xC0 && Channel(At(x, y), 0) > 0xC0) return true;
    return false;
  };
  EXPECT_TRUE(light(1522, 1700));
  EXPECT_FALSE(light(1908, 1920));
}

TEST_F(TitleRun, DownUpAndDecideOpenTheDifficultyListOverAVeil) {
  ASSERT_NO_FATAL_FAILURE(RunFor(330, RecordOnly));
  float x0, y0;
  Screen(0, title_model::kEmblemY + 0.3f, title_model::kDepth, &x0, &y0);
  const uint32_t shown = At(x0, y0);

  ASSERT_NO_FATAL_FAILURE(RunFor(330, FeedKeys));
  EXPECT_EQ(Last().state, kTitleStateDifficultyList);
  EXPECT_EQ(Last().cursor, 0);
  // The veil halves the model's colours.
  const uint32_t veiled = At(x0, y0);
  for (int shift : {0, 8, 16})
    EXPECT_NEAR(static_cast<int>(Channel(veiled, shift)), static_cast<int>(Channel(shown, shift)) / 2, 3)
        << std::hex << shown << " " << veiled;
  // The header "Choose a difficulty" at (960, 476), size 32: light pixels on its line.
  bool header = false;
  for (float x = 860; x < 1060 && !header; x += 1.0f / scale_)
    for (float y = 476; y < 508 && !header; y += 1.0f / scale_) header = Channel(At(x, y), 8) > 0xC0;
  EXPECT_TRUE(header);
}

// A tap shorter than a frame is one press: three of them move the cursor three items down, from
// NEW GAME past CONTINUE and SETTINGS to QUIT (item 4: the hidden TIME ATTACK is skipped).
TEST_F(TitleRun, KeyTapsShorterThanAFrameEachMoveTheCursor) {
  StateOnly();
  SetBootFrameHook(FeedQuickTaps);
  Last() = TitleRunSeen();
  CaptureStdout([&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "290"}), 0); });
  EXPECT_EQ(Last().state, kTitleStateMenu);
  EXPECT_EQ(Last().cursor, 4);
}

// The pointer over an item moves the title's cursor to it, and a click decides the item under
// the pointer: QUIT ends the run (the window closes) rather than starting the cursor's item.
TEST_F(TitleRun, HoverMovesTheCursorAndAClickDecidesTheItemUnderThePointer) {
  StateOnly();
  SetBootFrameHook(FeedPointer);
  Last() = TitleRunSeen();
  Pointer() = PointerSeen();
  CaptureStdout([&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "400"}), 0); });
  EXPECT_EQ(Pointer().hovered, 4);
  EXPECT_LT(Pointer().lastFrame, 399) << "the click on QUIT did not end the run; state " << Last().state;
  EXPECT_NE(Last().state, kTitleStateDifficulty);
  EXPECT_NE(Last().state, kTitleStateDifficultyList);
}

// Every entry of the difficulty list shows its word on its band; the cursor entry's caption
// starts at x 1522 and ends inside the screen.
TEST_F(TitleRun, TheDifficultyListShowsAWordOnEveryEntryAndAFittedCaption) {
  ASSERT_NO_FATAL_FAILURE(RunWith(330, {{kMenuFrame, kEnter}}));
  ASSERT_EQ(Last().state, kTitleStateDifficultyList);
  for (int k = 0; k < 6; ++k) {
    const float x = 907 - 28 * k, y = 559 + 64 * k;
    EXPECT_TRUE(AnyLight(x + 8, y + 8, x + 248, y + 64, 0x90)) << "entry " << k;
  }
  EXPECT_TRUE(AnyLight(1522, 559, 1700, 559 + 64, 0xC0));
  EXPECT_FALSE(AnyLight(1908, 559, 1920, 559 + 64, 0xC0));
}

// The two first-start questions after a difficulty: each lists its two choices, the cursor on
// the first; S moves it to the second, and the light of the cursor row moves with it.
TEST_F(TitleRun, EachFirstStartQuestionShowsTwoChoicesAndTheCursorMovesWithS) {
  struct Question {
    const char* name;
    int32_t state;
    std::vector<Tap> keys;  // to the question, shown in full 45 frames after the last
  };
  const Question questions[] = {
      {"camera", kTitleStateOptionA, {{kMenuFrame, kEnter}, {335, kEnter}}},
      {"hints", kTitleStateOptionB, {{kMenuFrame, kEnter}, {335, kEnter}, {380, kEnter}}},
  };
  // The rows of a two-choice list at y 559, 42 high, their labels from x 764: the cursor's
  // white, the other's light grey.
  auto white = [&](int row) { return AnyLight(764, 559 + 42 * row, 960, 601 + 42 * row, 0xF0); };
  auto lit = [&](int row) { return AnyLight(764, 559 + 42 * row, 960, 601 + 42 * row, 0x90); };
  for (const Question& q : questions) {
    SCOPED_TRACE(q.name);
    const int32_t end = q.keys.back().frame + 45;
    ASSERT_NO_FATAL_FAILURE(RunWith(end, q.keys));
    ASSERT_EQ(Last().state, q.state);
    EXPECT_TRUE(lit(0));
    EXPECT_TRUE(lit(1));
    EXPECT_TRUE(white(0));
    EXPECT_FALSE(white(1));
    std::vector<Tap> down = q.keys;
    down.push_back({end - 15, 'S'});
    ASSERT_NO_FATAL_FAILURE(RunWith(end, down));
    ASSERT_EQ(Last().state, q.state);
    EXPECT_TRUE(lit(0));
    EXPECT_FALSE(white(0));
    EXPECT_TRUE(white(1));
  }
}

// A list that is left does not stay on the screen: after Esc on the difficulty list the title's
// menu shows no caption at the list's caption line, and the note after the last question shows
// without that question's choices under it.
TEST_F(TitleRun, AListThatIsLeftLeavesNothingOnTheScreen) {
  ASSERT_NO_FATAL_FAILURE(RunWith(420, {{kMenuFrame, kEnter}, {335, kEsc}}));
  ASSERT_EQ(Last().state, kTitleStateMenu);
  // The list's caption line: from x 468, above the title's banner.
  EXPECT_FALSE(AnyLight(468, 900, 1150, 955, 0x90));
  ASSERT_NO_FATAL_FAILURE(RunWith(470, {{kMenuFrame, kEnter}, {335, kEnter}, {380, kEnter}, {425, kEnter}}));
  ASSERT_EQ(Last().state, 27);
  // The note is there, the two choices' rows (y 559 to 643, labels from x 764) are dark.
  EXPECT_TRUE(AnyLight(500, 530, 1420, 570, 0x90));
  EXPECT_FALSE(AnyLight(764, 575, 1000, 643, 0x90));
  EXPECT_FALSE(AnyLight(468, 900, 1150, 955, 0x90));
}

// Esc steps back one question: from the camera question to the difficulty list, from the
// hints question to the camera question.
TEST_F(TitleRun, EscOnAFirstStartQuestionStepsBackOneQuestion) {
  ASSERT_NO_FATAL_FAILURE(RunWith(420, {{kMenuFrame, kEnter}, {335, kEnter}, {380, kEsc}}));
  EXPECT_EQ(Last().state, kTitleStateDifficultyList);
  ASSERT_NO_FATAL_FAILURE(RunWith(470, {{kMenuFrame, kEnter}, {335, kEnter}, {380, kEnter}, {425, kEsc}}));
  EXPECT_EQ(Last().state, kTitleStateOptionA);
}

// Settings (two items below "new game" with time attack hidden) shows the camp menu's system
// page; cancel there brings the title's menu back, its items drawn, within a second.
TEST_F(TitleRun, SettingsShowsTheSystemPageAndCancelReturnsToTheTitlesMenu) {
  const std::vector<Tap> toSettings = {{kMenuFrame, 'S'}, {kMenuFrame + 5, 'S'}, {kMenuFrame + 10, kEnter}};
  ASSERT_NO_FATAL_FAILURE(RunWith(340, toSettings));
  EXPECT_TRUE(Last().scene);
  // The system page's window in the upper left of the safe area.
  EXPECT_TRUE(AnyLight(150, 200, 450, 380, 0x90));

  std::vector<Tap> back = toSettings;
  back.push_back({340, kEsc});
  ASSERT_NO_FATAL_FAILURE(RunWith(400, back));
  EXPECT_FALSE(Last().scene);
  EXPECT_EQ(Last().state, kTitleStateMenu);
  EXPECT_EQ(Last().cursor, 3);
  const uint32_t background = At(20, 540);
  // The whole title model is back, its emblem too: nothing the scene left culls it.
  float x0, y0;
  Screen(0, title_model::kEmblemY + 0.3f, title_model::kDepth, &x0, &y0);
  const uint32_t front = At(x0, y0);
  EXPECT_GT(Channel(front, 16), Channel(front, 0)) << std::hex << front;
  for (int k = 0; k < 4; ++k)
    EXPECT_TRUE(AnyOtherThan(466 - 28 * k + 8, 607 + 64 * k + 8, 466 - 28 * k + 248, 607 + 64 * k + 64, background))
        << k;
}

// Continue with no save opens the save list; cancel there brings the title's menu back.
TEST_F(TitleRun, ContinueWithNoSaveThenCancelReturnsToTheTitlesMenu) {
  ASSERT_NO_FATAL_FAILURE(RunWith(400, {{kMenuFrame, 'S'}, {kMenuFrame + 5, kEnter}, {340, kEsc}}));
  EXPECT_FALSE(Last().scene);
  EXPECT_EQ(Last().state, kTitleStateMenu);
  EXPECT_EQ(Last().cursor, 1);
  const uint32_t background = At(20, 540);
  for (int k = 0; k < 4; ++k)
    EXPECT_TRUE(AnyOtherThan(466 - 28 * k + 8, 607 + 64 * k + 8, 466 - 28 * k + 248, 607 + 64 * k + 64, background))
        << k;
}

}  // namespace
