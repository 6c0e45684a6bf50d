// The whole program in-process on the demo data: the order of start-up and shutdown, the ways
// it ends, the title, the logo movie and the banner's picture.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>

#include "boot/boot_area.h"
#include "boot_fixture.h"
#include "fieldobj/fieldobj_area.h"
#include "game/game_area.h"
#include "game/hud_anchor.h"
#include "game/map_services.h"
#include "game/screen_fade.h"
#include "hal/gpu.h"
#include "hal/image.h"
#include "libmisc/literal.h"
#include "osk_media/movie_player.h"
#include "platform/window.h"
#include "render/text/font_renderer.h"
#include "table/balance.h"
#include "support/fake_movie_player.h"
#include "game/scene_state.h"

namespace {

// Runs at one step of the call log, while the program is at it.
std::function<void()>& StepAction() {
  static std::function<void()> action;
  return action;
}
std::string& ActionStep() {
  static std::string step;
  return step;
}
void RecordAndAct(const char* step) {
  bootfix::Record(step);
  if (StepAction() && ActionStep() == step) StepAction()();
}

class BootSequence : public BootRun {
 protected:
  void SetUp() override {
    BootRun::SetUp();
    SetBootTraceSink(RecordAndAct);
  }
  void TearDown() override {
    StepAction() = nullptr;
    ActionStep().clear();
    BootRun::TearDown();
  }
  void At(const char* step, std::function<void()> action) {
    ActionStep() = step;
    StepAction() = std::move(action);
  }
};

TEST_F(BootSequence, StartsAndShutsDownInOrder) {
  CaptureStdout([] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "2"}), 0); });
  const std::vector<std::string> expected = {
      "FileSystemStart", "InitRoot", "CreateDeviceAndWindow", "RunGame", "BootGame", "AssetMount",
      "InitFontRenderer", "GameContextCreate", "LiteralTexts", "LoadBalanceTable", "LoadUiTextures",
      "CreateDefaultTextures", "CSoundInit", "GameContextInit", "Menu9BuildItemAvailTable", "PlayMovie",
      "MainLoop", "Shutdown", "FlushDrawCommands", "ReleaseSystemTextures", "CSoundStop", "CAsyncMgrRelease",
      "CalcAtode", "GameContextDestroy", "ReleaseFontRenderer", "FileCacheReset", "FreeAfterDraw",
      "KernelShutdown", "FileSystemEnd"};
  EXPECT_EQ(bootfix::CallLog(), expected);
  // The literal texts of the demo data were placed by their header's numbers.
  EXPECT_STRNE(LiteralText(534), "");
  EXPECT_STREQ(LiteralText(533), "");
}

TEST_F(BootSequence, StopsAfterNFramesThroughTheStopRequest) {
  static int32_t atLoop = -1, atShutdown = -1, stop = -1;
  SetBootTraceSink([](const char* step) {
    RecordAndAct(step);
    if (std::strcmp(step, "MainLoop") == 0) atLoop = GetRootRecord()->kernel.frame.endFrameCount;
    if (std::strcmp(step, "Shutdown") == 0) {
      atShutdown = GetRootRecord()->kernel.frame.endFrameCount;
      stop = GetRootRecord()->kernel.frame.stopRequest;
    }
  });
  CaptureStdout([] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "5"}), 0); });
  EXPECT_EQ(atShutdown - atLoop, 5);
  EXPECT_EQ(stop, 1);
}

// Every texture the boot loaded is kept (level 1) from the group releases; the shutdown drops
// the white and black textures for good. The loading screen's screen capture and the cross-fade's
// picture are the renderer's own (the next loading screen and cross-fade reuse them), so they are
// not among them.
TEST_F(BootSequence, BootTexturesAreKeptAndWhiteAndBlackGoAtShutdown) {
  static int32_t named = 0, unkept = 0, white = 0, black = 0, whiteAfter = 0, blackAfter = 0;
  SetBootTraceSink([](const char* step) {
    RecordAndAct(step);
    RootRecord* root = GetRootRecord();
    if (std::strcmp(step, "MainLoop") == 0) {
      for (int32_t i = 0; i < TexSlotCount; ++i) {
        if (!root->textures.names[i][0] || i == root->kernel.loading.loadingTexture ||
            i == root->kernel.frame.crossFadeTexture)
          continue;
        ++named;
        if (root->textures.keep[i] == 0) ++unkept;
      }
      white = root->defaultTextures[kDefaultWhite];
      black = root->defaultTextures[kDefaultBlack];
    }
    if (std::strcmp(step, "ReleaseFontRenderer") == 0) {
      whiteAfter = root->defaultTextures[kDefaultWhite];
      blackAfter = root->defaultTextures[kDefaultBlack];
    }
  });
  CaptureStdout([] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "1"}), 0); });
  EXPECT_GT(named, 20);
  EXPECT_EQ(unkept, 0);
  EXPECT_GE(white, 0);
  EXPECT_GE(black, 0);
  EXPECT_EQ(whiteAfter, -1);
  EXPECT_EQ(blackAfter, -1);
}

// The boot hands what it sets up to the areas that own it: ripple and ambient-particle pictures
// to the field objects, the save side's start values to the game; the screen-shot settings are
// set up once per process, and a second boot says so.
TEST_F(BootSequence, BootStateReachesItsOwnersAndScreenShotsAreSetUpOnce) {
  ResetBootArea();  // the fixture's data folder and call-log sink go with it
  SetBootDataFolder(VELMARCH_DEMO_DIR);
  ResetFieldObjArea();
  ResetGameArea();
  CaptureStdout([] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "1"}), 0); });
  for (int32_t id : GetFieldObjArea().hud.orbs.textures) EXPECT_GE(id, 0);
  for (int32_t id : GetFieldObjArea().weatherTextures) EXPECT_GE(id, 0);
  EXPECT_EQ(GetGameArea().saveReady, 1);
  EXPECT_EQ(GetGameArea().saveRequest.load(), -1);
  const ScreenShotSettings& shot = GetBootArea().screenShot;
  EXPECT_EQ(shot.tag, kScreenShotTag);
  EXPECT_EQ(shot.mode, 3);
  EXPECT_NE(std::string(shot.logoPath).find("savefile/sslogo.png"), std::string::npos) << shot.logoPath;
  EXPECT_NE(std::string(GetBootArea().codeTablePaths[1]).find("system/jis2utf.bin"), std::string::npos);
  EXPECT_STREQ(GetBootArea().exeFolderText, VELMARCH_DEMO_DIR);

  // A second program run in the same process keeps the settings.
  hal::headless::Reset();
  SetBootDataFolder(VELMARCH_DEMO_DIR);
  const std::string again =
      CaptureStdout([] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "1"}), 0); });
  EXPECT_NE(again.find("CScreenShotCtrl has already initialized"), std::string::npos) << again;
}

TEST_F(BootSequence, AltF4SavesTheSettingsAndEnds) {
  const std::string settings = SettingsFilePath();
  ASSERT_FALSE(settings.empty());
  std::remove(settings.c_str());
  int32_t frames = -1;
  static int32_t* framesOut = nullptr;
  framesOut = &frames;
  At("MainLoop", [] {
    GetKeyboardInput()->down[164] = 1;  // left Alt
    GetKeyboardInput()->down[115] = 1;  // F4
  });
  // The loop's frames: the boot's loading screens end frames of their own before it.
  SetBootTraceSink([](const char* step) {
    RecordAndAct(step);
    if (std::strcmp(step, "MainLoop") == 0) *framesOut = -GetRootRecord()->kernel.frame.endFrameCount;
    if (std::strcmp(step, "Shutdown") == 0) *framesOut += GetRootRecord()->kernel.frame.endFrameCount;
  });
  CaptureStdout([] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "1000"}), 0); });
  EXPECT_LT(frames, 10);  // ended by the close, not by the frame count
  FILE* file = std::fopen(settings.c_str(), "rb");
  EXPECT_NE(file, nullptr) << settings;
  if (file) std::fclose(file);
  EXPECT_GE(bootfix::IndexOf("KernelShutdown"), 0);
}

TEST_F(BootSequence, ClosingTheWindowEndsInOrder) {
  int32_t frames = -1;
  At("MainLoop", [] { hal::headless::UserClose(GetGameWindow()->hwnd); });
  static int32_t* framesOut = nullptr;
  framesOut = &frames;
  SetBootTraceSink([](const char* step) {
    RecordAndAct(step);
    if (std::strcmp(step, "MainLoop") == 0) *framesOut = -GetRootRecord()->kernel.frame.endFrameCount;
    if (std::strcmp(step, "Shutdown") == 0) *framesOut += GetRootRecord()->kernel.frame.endFrameCount;
  });
  CaptureStdout([] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "1000"}), 0); });
  EXPECT_LT(frames, 10);
  EXPECT_GT(bootfix::IndexOf("FileSystemEnd"), bootfix::IndexOf("KernelShutdown"));
}

// Every orderly end keeps the settings as the title's QUIT does: a closed window, an interrupt
// and a stop signal; a run that reaches its --frames count writes nothing.
TEST_F(BootSequence, EveryOrderlyEndKeepsTheSettings) {
  const std::string settings = SettingsFilePath();
  ASSERT_FALSE(settings.empty());
  const struct {
    const char* what;
    void (*end)();
    bool written;
    int exit;  // a stop signal's run ends with the status a shell expects of it
  } kEnds[] = {
      {"window closed", [] { hal::headless::UserClose(GetGameWindow()->hwnd); }, true, 0},
      {"SIGINT", [] { std::raise(SIGINT); }, true, 128 + SIGINT},
      {"SIGTERM", [] { std::raise(SIGTERM); }, true, 128 + SIGTERM},
      {"--frames reached", nullptr, false, 0},
  };
  for (const auto& c : kEnds) {
    std::remove(settings.c_str());
    ReleaseSettings();
    static void (*end)() = nullptr;
    end = c.end;
    // Two frames in, as a player who closes at once.
    SetBootFrameHook([](int32_t frame) {
      if (frame == 2 && end) end();
    });
    const std::string frames = c.end ? "1000" : "5";
    CaptureStdout([&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", frames}), c.exit) << c.what; });
    SetBootFrameHook(nullptr);
    std::FILE* file = std::fopen(settings.c_str(), "rb");
    EXPECT_EQ(file != nullptr, c.written) << c.what << ": " << settings;
    if (file) std::fclose(file);
  }
}

TEST_F(BootSequence, WithoutAStoreClientTheTitleSaysDrmFree) {
  std::string title;
  At("MainLoop", [&] {
    char text[256] = {};
    hal::GetWindowText(GetGameWindow()->hwnd, text, sizeof text);
    title = text;
  });
  CaptureStdout([] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "1"}), 0); });
  const std::string suffix = " | DRM-free mode";
  ASSERT_GE(title.size(), suffix.size()) << title;
  EXPECT_EQ(title.substr(title.size() - suffix.size()), suffix);
}

TEST_F(BootSequence, TheLogoMoviePlaysBeforeTheScene) {
  FakeMoviePlayer::Reset();
  FakeMoviePlayer::script().playUploads = 3;
  SetMoviePlayerFactory(FakeMoviePlayer::Make);
  int32_t result = -1;
  bool movieGone = false;
  static int32_t* resultOut = nullptr;
  static bool* goneOut = nullptr;
  resultOut = &result;
  goneOut = &movieGone;
  SetBootTraceSink([](const char* step) {
    RecordAndAct(step);
    if (std::strcmp(step, "Shutdown") == 0) {
      *resultOut = GetRootRecord()->movieResult;
      *goneOut = GetRootRecord()->movie == nullptr;
    }
  });
  CaptureStdout([] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "12"}), 0); });
  SetMoviePlayerFactory(nullptr);
  EXPECT_NE(FakeMoviePlayer::script().openedPath.find("/movie/logo.webm"), std::string::npos);
  EXPECT_TRUE(movieGone);
  EXPECT_EQ(result, 1);  // ended by itself
  EXPECT_EQ(FakeMoviePlayer::script().alive, 0);
}

TEST_F(BootSequence, ALogoThatDoesNotOpenIsSkippedWithResult3) {
  int32_t result = -1;
  static int32_t* resultOut = nullptr;
  resultOut = &result;
  SetBootTraceSink([](const char* step) {
    RecordAndAct(step);
    if (std::strcmp(step, "MainLoop") == 0) *resultOut = GetRootRecord()->movieResult;
  });
  CaptureStdout([] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "1"}), 0); });
  EXPECT_EQ(result, 3);
}

// The fade-in that follows the skipped logo samples the white texture; without one every fade
// frame logged a bad texture id and drew nothing.
TEST_F(BootSequence, TheScreenFadeDrawsWithTheWhiteTexture) {
  static int32_t fadeTexture = -2, white = -3;
  At("MainLoop", [] {
    fadeTexture = BoundScreenFade() ? BoundScreenFade()->texture : -2;
    white = GetRootRecord()->kernel.whiteTexture;
  });
  const std::string out = CaptureStdout([] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "3"}), 0); });
  EXPECT_GE(fadeTexture, 0);
  EXPECT_EQ(fadeTexture, white);
  EXPECT_EQ(out.find("TexID"), std::string::npos) << out;
}

TEST_F(BootSequence, RefusesUnknownOptionsAndBadFrameCountsAndRates) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {{{"velmarch", "--frobnicate"}, "unknown option --frobnicate"},
               {{"velmarch", "--screenshot"}, "--screenshot needs a file name"},
               {{"velmarch", "--frames"}, "--frames needs"},
               {{"velmarch", "--frames", "0"}, "--frames needs"},
               {{"velmarch", "--frames", "12x"}, "--frames needs"},
               {{"velmarch", "--frames", "99999999999999999999"}, "--frames needs"},
               {{"velmarch", "--headless", "--fps"}, "--fps needs a number of frames per second from 1 to 1000"},
               {{"velmarch", "--headless", "--fps", "0"}, "--fps needs"},
               {{"velmarch", "--headless", "--fps", "1001"}, "--fps needs"},
               {{"velmarch", "--headless", "--fps", "-60"}, "--fps needs"},
               {{"velmarch", "--headless", "--fps", "60.5"}, "--fps needs"},
               {{"velmarch", "--headless", "--fps", ""}, "--fps needs"}};
  for (const auto& c : cases) {
    const std::string out = CaptureStdout([&] { EXPECT_EQ(bootfix::Run(c.args), 2); });
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  EXPECT_TRUE(bootfix::CallLog().empty());  // nothing started
}

TEST_F(BootSequence, HelpPrintsTheOptionsAndStartsNothing) {
  for (const char* ask : {"--help", "-h"}) {
    SCOPED_TRACE(ask);
    const std::string out = CaptureStdout([&] { EXPECT_EQ(bootfix::Run({"velmarch", "--frames", "3", ask}), 0); });
    EXPECT_NE(out.find("usage: velmarch [options]"), std::string::npos) << out;
    for (const char* option : {"--headless", "--new-game", "--frames N", "--fps N", "--screenshot", "--gpu", "--capture-frames"})
      EXPECT_NE(out.find(option), std::string::npos) << option;
    EXPECT_EQ(out.find("unknown option"), std::string::npos) << out;
    EXPECT_EQ(out.find("VelmarchCoreSystem Init"), std::string::npos) << out;
  }
  EXPECT_TRUE(bootfix::CallLog().empty());
}

// A screenshot into a folder that is not there is refused before anything runs, not after
// the whole run.
TEST_F(BootSequence, AScreenshotThatCannotBeWrittenIsRefusedBeforeTheRun) {
  const std::string path = Path("no/such/folder/shot.png");
  const std::string out =
      CaptureStdout([&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "1", "--screenshot", path}), 2); });
  EXPECT_NE(out.find("--screenshot cannot write " + path + " (No such file or directory)"), std::string::npos) << out;
  EXPECT_EQ(bootfix::IndexOf("InitRoot"), -1);
}

// A --frames run ends with one line that tells what it did.
TEST_F(BootSequence, AFramesRunEndsWithItsSummaryLine) {
  const std::string path = Path("shot.png");
  const std::string out =
      CaptureStdout([&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "3", "--screenshot", path}), 0); });
  EXPECT_TRUE(testing::internal::RE::PartialMatch(
      out, testing::internal::RE("velmarch: 3 frames in [0-9]+\\.[0-9]+ s \\([0-9]+\\.[0-9] frames/s\\), screenshot .*shot\\.png written\n")))
      << out;
}

TEST_F(BootSequence, ASummaryWithoutAScreenshotSaysSo) {
  const std::string plain = CaptureStdout([] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "1"}), 0); });
  EXPECT_NE(plain.find("velmarch: 1 frames in "), std::string::npos) << plain;
  EXPECT_NE(plain.find(", no screenshot\n"), std::string::npos) << plain;
}

// A device that cannot be created ends the program with a failure, after the file system has
// been shut down, and leaves nothing published.
TEST_F(BootSequence, ADeviceThatCannotBeCreatedEndsWithAFailure) {
  hal::gpu::DefaultDeviceOptions().createFails = true;
  const std::string out = CaptureStdout([] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless"}), 1); });
  hal::gpu::ResetDefaultDeviceOptions();
  EXPECT_NE(out.find("D3D11CreateDevice Error."), std::string::npos) << out;
  EXPECT_EQ(bootfix::IndexOf("RunGame"), -1);
  EXPECT_GE(bootfix::IndexOf("FileSystemEnd"), 0);
  EXPECT_EQ(GetRootRecord(), nullptr);
}

// The banner's glyph pixels lie where the demo font's measurement puts them: ink inside every
// measured glyph run, none across the runs of spaces, none beyond the line's advance.
TEST_F(BootSequence, TheBannerIsDrawnWhereTheFontMeasuresIt) {
  Settings& settings = GetSettings();
  settings.screenMode = 2;
  SettingsWorkArea(settings, 1920, 1080);
  settings.samplingRate = 1.0f;
  struct Span {
    float from, to;
  };
  static std::vector<Span> ink, gaps;
  static float lineEnd = 0;
  ink.clear();
  gaps.clear();
  SetBootTraceSink([](const char* step) {
    RecordAndAct(step);
    if (std::strcmp(step, "MainLoop") == 0) {
      // The banner is the placeholder scene's; the opening-movie mode would hand over to the title.
      ScenePhaseSlot* procs = GetRootRecord()->procs;
      for (int32_t i = 0; i < kSceneSlotCount; ++i) procs[i] = ScenePhaseSlot{nullptr, 0};
      procs[1] = ScenePhaseSlot{PlaceholderSceneDraw, 0};
      return;
    }
    if (std::strcmp(step, "Shutdown") != 0) return;
    FontRenderer* font = &GetRootRecord()->font;
    const std::string line = kBannerLines[2];  // "// VelmarchCoreSystem Init      ...  //"
    auto at = [&](size_t n) { return kBannerX + MeasureTextWidth(font, line.substr(0, n).c_str(), kBannerSize, 1); };
    const size_t name = line.find("Velmarch"), init = line.find("Init"), close = line.rfind("//");
    ink.push_back({at(name), at(name + 1)});         // the 'V'
    ink.push_back({at(init), at(init + 4)});         // "Init"
    ink.push_back({at(close), at(close + 2)});       // the closing "//"
    gaps.push_back({at(init + 4), at(close)});       // the spaces between
    gaps.push_back({at(2), at(3)});                  // the space after the opening "//"
    lineEnd = at(line.size());
  });
  const std::string shot = Path("banner.png");
  // Past the cross-fade from the boot's last loading screen (5 frames at half a frame a 60th).
  CaptureStdout([&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "12", "--screenshot", shot}), 0); });
  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, &picture), hal::image::Status::kOk);
  ASSERT_EQ(picture.width, 1920u);
  ASSERT_EQ(picture.height, 1080u);
  ASSERT_EQ(ink.size(), 3u);
  const int32_t top = static_cast<int32_t>(kBannerY + 2 * kBannerLineStep);
  const int32_t bottom = top + static_cast<int32_t>(kBannerSize);
  auto inkIn = [&](float from, float to) {
    int32_t count = 0;
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = static_cast<int32_t>(from); x < static_cast<int32_t>(to); ++x)
        if ((picture.argb[static_cast<size_t>(y) * picture.width + x] & 0xFFu) > 0x80u) ++count;
    return count;
  };
  for (const Span& s : ink) EXPECT_GT(inkIn(s.from, s.to), 20) << s.from << ".." << s.to;
  for (const Span& s : gaps) EXPECT_EQ(inkIn(s.from + 1, s.to - 1), 0) << s.from << ".." << s.to;
  EXPECT_EQ(inkIn(lineEnd + 1, lineEnd + 200), 0);
  EXPECT_EQ(inkIn(0, kBannerX - 1), 0);
}

}  // namespace

namespace {

// The boot publishes the balance table and points the scene services' balance hook at it (the
// map rules and the dialogs' layout rows read it directly); shutdown takes the table back.
TEST_F(BootSequence, TheBalanceTableIsPublishedToItsReaders) {
  bool published = false;
  bool missing = false;
  At("LoadUiTextures", [&] {
    const BalanceTable* table = GetBalanceTable();
    published = table && table->block &&
                GetBalanceRow(static_cast<int32_t>(BalanceRowId::CAMERA_DEFAULT_PARAM)).count == 9 &&
                BalanceRowHook() != nullptr;
    // A row the demo file fills reads its values; a known key it does not fill reads as
    // missing, an unknown one too.
    float values[5] = {};
    missing = BalanceRowHook()("CAMERA_DEFAULT_PARAM", values, 5) == 9 && values[0] == 14.0f &&
              BalanceRowHook()("STATUS_POISON", values, 5) == -1 &&
              ReadHudLayoutRow("NO_SUCH_ROW").x == 0.0f && ReadHudLayoutRow("NO_SUCH_ROW").modeY == 0;
  });
  CaptureStdout([] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "1"}), 0); });
  EXPECT_TRUE(published);
  EXPECT_TRUE(missing);
  EXPECT_EQ(GetBalanceTable(), nullptr);
  EXPECT_EQ(GetBalanceRow(0).count, 0);
}

}  // namespace
