// The whole program, headless, for a few frames: it boots on the demo data, runs its loop, stops
// through the kernel's stop request and shuts down in order, with the draw thread, the
// file-system thread and the main loop all running.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "hal/crt_rand.h"
#include "game/game_context.h"
#include "hal/image.h"
#include "support/threads_named.h"

TEST_F(BootRun, RunsNFramesHeadlessAndWritesTheLastFrame) {
  const std::string shot = Path("shot.png");
  std::string out;
  out = CaptureStdout([&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "4", "--screenshot", shot}), 0); });
  EXPECT_EQ(out.rfind("//----------------------------------------------//\n", 0), 0u) << out;
  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, &picture), hal::image::Status::kOk);
  EXPECT_GT(picture.width, 0u);
  // The loop ran and ended through the shutdown.
  EXPECT_GE(bootfix::IndexOf("MainLoop"), 0);
  EXPECT_GT(bootfix::IndexOf("Shutdown"), bootfix::IndexOf("MainLoop"));
  EXPECT_GT(bootfix::IndexOf("FileSystemEnd"), bootfix::IndexOf("KernelShutdown"));
  EXPECT_EQ(GetRootRecord(), nullptr);
}

// Missing essential files are named, counted in the summary and make the run fail.
TEST_F(BootRun, ARunWithLoadErrorsSaysSoAndFails) {
  namespace fs = std::filesystem;
  const std::string data = Path("data");
  for (const char* part : {"system", "inc", "text", "savefile"})
    fs::copy(std::string(VELMARCH_DEMO_DIR) + "/" + part, data + "/" + part, fs::copy_options::recursive);
  fs::remove(data + "/system/fontdat/font.itf");
  fs::remove(data + "/system/lit_atxt.csv");  // and no subast99.xai at all
  SetBootDataFolder(data.c_str());
  std::string out;
  out = CaptureStdout([&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "2"}), 1); });
  EXPECT_NE(out.find("!Err! cannot load " + data + "/system/fontdat/font.itf"), std::string::npos) << out;
  EXPECT_NE(out.find("!Err! cannot load " + data + "/system/lit_atxt.csv"), std::string::npos) << out;
  EXPECT_NE(out.find("!Err! cannot load " + data + "/subast99.xai"), std::string::npos) << out;
  // Among the files the run needed and named (the music, the shaders, ...).
  EXPECT_NE(out.find(" load errors\n"), std::string::npos) << out;
}

// A stop signal after the first frame (SIGTERM, SIGINT, SIGHUP or SIGQUIT): the run stops the
// way a closed window does, in order, and still writes its screenshot, instead of the process
// dying; it says which signal ended it and exits as a shell expects of that signal.
TEST_F(BootRun, AStopSignalStopsTheRunInOrder) {
  StateOnly();
  const std::pair<int, const char*> signals[] = {
      {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};
  for (const auto& [number, name] : signals) {
    SCOPED_TRACE(name);
    const int signal = number;  // a lambda below takes it
    bootfix::CallLog().clear();
    static int raised;
    raised = signal;  // the frame hook takes no capture
    SetBootFrameHook([](int32_t frame) {
      if (frame == 1) std::raise(raised);
    });
    const std::string shot = Path(("term" + std::to_string(signal) + ".png").c_str());
    const std::string out = CaptureStdout([&] {
      EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "1000000", "--screenshot", shot}), 128 + signal);
    });
    SetBootFrameHook(nullptr);
    EXPECT_NE(out.find("screenshot " + shot + " written"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("velmarch: stopped by ") + name + " after "), std::string::npos) << out;
    EXPECT_GT(bootfix::IndexOf("Shutdown"), bootfix::IndexOf("MainLoop"));
    EXPECT_TRUE(std::filesystem::exists(shot));
  }
}

// A reader of the output that goes away (`velmarch ... | head -c1`) costs the output only: the
// run goes on to its orderly end instead of dying of SIGPIPE at its next line.
TEST_F(BootRun, AClosedStandardOutputCostsOnlyTheOutput) {
  StateOnly();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  std::fflush(stdout);
  const int saved = dup(1);
  dup2(ends[1], 1);
  close(ends[1]);
  const int result = bootfix::Run({"velmarch", "--headless", "--frames", "4"});
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::clearerr(stdout);
  EXPECT_EQ(result, 0);
  EXPECT_GT(bootfix::IndexOf("Shutdown"), bootfix::IndexOf("MainLoop"));
}

// A stop asked for before the first frame (while the game boots, or as the loop starts) ends
// the run there: no frame, no screenshot, and the signal's exit status.
TEST_F(BootRun, ASignalBeforeTheFirstFrameEndsTheRunWithoutAPicture) {
  for (const char* step : {"RunGame", "MainLoop"}) {
    SCOPED_TRACE(step);
    bootfix::CallLog().clear();
    static const char* when;
    when = step;
    SetBootTraceSink([](const char* at) {
      bootfix::Record(at);
      if (std::strcmp(at, when) == 0) std::raise(SIGINT);
    });
    const std::string shot = Path((std::string("early_") + step + ".png").c_str());
    std::string out;
    out = CaptureStdout([&] {
      EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "1000000", "--screenshot", shot}), 128 + SIGINT);
    });
    EXPECT_NE(out.find("stopped by SIGINT before the first frame"), std::string::npos) << out;
    EXPECT_NE(out.find("velmarch: 0 frames"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(shot));
    EXPECT_GT(bootfix::IndexOf("Shutdown"), 0);  // still an orderly shutdown
  }
}

// --screenshot replaces only a regular file: a link, a folder or a device there is refused
// before anything runs.
TEST_F(BootRun, AScreenshotPathThatIsNoRegularFileIsRefused) {
  const std::string target = Path("target.png");
  { std::ofstream(target) << "kept"; }
  const std::string link = Path("link.png");
  std::filesystem::create_symlink(target, link);
  const std::string folder = Path("folder.png");
  std::filesystem::create_directory(folder);
  for (const std::string& path : {link, folder, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    std::string out;
    out = CaptureStdout([&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "2", "--screenshot", path}), 2); });
    EXPECT_NE(out.find("--screenshot " + path + ": not a regular file"), std::string::npos) << out;
  }
  // The other files a run writes follow the same rule.
  const std::vector<std::vector<std::string>> others = {
      {"--trace", link}, {"--audio-capture", link}, {"--capture-frames", "1-2", link}};
  for (const std::vector<std::string>& option : others) {
    SCOPED_TRACE(option[0]);
    std::vector<std::string> args = {"velmarch", "--headless", "--frames", "2"};
    args.insert(args.end(), option.begin(), option.end());
    std::string out;
    out = CaptureStdout([&] { EXPECT_EQ(bootfix::Run(args), 2); });
    EXPECT_NE(out.find(option[0] + " " + link + ": not a regular file"), std::string::npos) << out;
  }
  std::string kept;
  std::getline(*std::make_unique<std::ifstream>(target), kept);
  EXPECT_EQ(kept, "kept");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

namespace {

// The path an option named, and what takes its place at a step of the run after the options
// were read: a link to a file that must stay as it is, or a pipe nobody reads.
struct Swap {
  std::string path, target, step;
  bool fifo = false;
};
Swap& TheSwap() {
  static Swap swap;
  return swap;
}

}  // namespace

// A link or a pipe put at an output file's path once the options were read and checked is
// never written through: the writer refuses it as it opens, says so, and the run fails.
TEST_F(BootRun, AnOutputPathSwappedAfterTheOptionsIsNotWrittenThrough) {
  struct Case {
    std::vector<std::string> option;  // the path comes last
    const char* step;                 // where the path is swapped
    const char* logged;               // before ": not a regular file" or the reason
  };
  const Case cases[] = {
      {{"--capture-frames", "4-4", Path("frames.vcap")}, "MainLoop", "frames 4-4 were not captured: cannot write "},
      {{"--audio-capture", Path("sound.wav")}, "CSoundInit", "--audio-capture "},
  };
  const std::string target = Path("target.bin");
  for (const Case& c : cases) {
    for (bool fifo : {false, true}) {
      SCOPED_TRACE(c.option[0] + (fifo ? " pipe" : " link"));
      TearDown();  // each run from a fresh start
      SetUp();
      { std::ofstream(target) << "kept"; }
      Swap& swap = TheSwap();
      swap = {c.option.back(), target, c.step, fifo};
      SetBootTraceSink([](const char* step) {
        bootfix::Record(step);
        const Swap& s = TheSwap();
        if (s.step != step) return;
        std::filesystem::remove(s.path);
        if (s.fifo)
          ASSERT_EQ(mkfifo(s.path.c_str(), 0600), 0);
        else
          std::filesystem::create_symlink(s.target, s.path);
      });
      std::vector<std::string> args = {"velmarch", "--headless", "--frames", "3"};
      args.insert(args.end(), c.option.begin(), c.option.end());
      std::string out;
      out = CaptureStdout([&] { EXPECT_EQ(bootfix::Run(args), 1); });
      SetBootTraceSink(bootfix::Record);
      EXPECT_GE(bootfix::IndexOf(c.step), 0);
      const std::string said = c.logged + swap.path;
      EXPECT_TRUE(out.find(said + ": not a regular file") != std::string::npos ||
                  out.find(said + " (not a regular file)") != std::string::npos)
          << out;
      std::string kept;
      std::getline(*std::make_unique<std::ifstream>(target), kept);
      EXPECT_EQ(kept, "kept");
      EXPECT_EQ(std::filesystem::file_size(target), 4u);
      // What was put there is left there.
      EXPECT_TRUE(fifo ? std::filesystem::is_fifo(swap.path) : std::filesystem::is_symlink(swap.path));
      std::filesystem::remove(swap.path);
    }
  }
}

namespace {

// What the game has become at the end of a run, read at the shutdown step.
struct EndState {
  int32_t endFrameCount = -1;
  double frameInterval = 0.0;
  float frameStep = 0.0f;
  double frameRate = 0.0;
  float gameTime = 0.0f;
  int32_t tickCount = -1;
  int draws[4] = {};
};

EndState& LastEndState() {
  static EndState state;
  return state;
}

// The loop's frames: the boot's loading screens end frames of their own, as many as their time
// on the clock allows.
void RecordEndState(const char* step) {
  bootfix::Record(step);
  if (std::strcmp(step, "MainLoop") == 0) LastEndState().endFrameCount = -GetRootRecord()->kernel.frame.endFrameCount;
  if (std::strcmp(step, "Shutdown") != 0) return;
  const RootRecord* root = GetRootRecord();
  EndState& s = LastEndState();
  s.endFrameCount += root->kernel.frame.endFrameCount;
  s.frameInterval = root->kernel.frame.frameInterval;
  s.frameStep = root->kernel.frame.frameStep;
  s.frameRate = root->kernel.frame.frameRate[0];
  s.gameTime = root->game ? root->game->gameTime : -1.0f;
  s.tickCount = root->game ? static_cast<int32_t>(root->game->tickCount) : -1;
  for (int& d : s.draws) d = hal::CrtRand();  // the generator's state on the main thread
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FramesRunSummary(const std::vector<std::string>& args) {
  std::string out = CaptureStdout([&] { EXPECT_EQ(bootfix::Run(args), 0); });
  const size_t at = out.rfind("velmarch: ");
  return at == std::string::npos ? out : out.substr(at);
}

}  // namespace

// A headless run steps one 60th of a second a frame whatever the clock says, and its random
// numbers start from a fixed seed: the same frames give the same game and the same picture.
TEST_F(BootRun, TwoHeadlessRunsOfNFramesEndTheSame) {
  constexpr int kFrames = 40;
  UseSmallPicture();
  EndState runs[2];
  std::string pictures[2];
  for (int run = 0; run < 2; ++run) {
    hal::headless::Reset();
    ResetInputDevices();
    SetBootTraceSink(RecordEndState);
    LastEndState() = EndState{};
    const std::string shot = Path(run == 0 ? "first.png" : "second.png");
    FramesRunSummary({"velmarch", "--headless", "--frames", std::to_string(kFrames), "--screenshot", shot});
    runs[run] = LastEndState();
    pictures[run] = ReadFile(shot);
  }
  for (const EndState& s : runs) {
    EXPECT_EQ(s.endFrameCount, runs[0].endFrameCount);
    EXPECT_GE(s.endFrameCount, kFrames);
    EXPECT_EQ(s.frameInterval, 1.0);
    EXPECT_EQ(s.frameStep, 0.5f);
    EXPECT_EQ(s.frameRate, 60.0);
  }
  EXPECT_EQ(runs[0].gameTime, runs[1].gameTime);
  EXPECT_GT(runs[0].gameTime, 0.0f);
  EXPECT_EQ(runs[0].tickCount, runs[1].tickCount);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(runs[0].draws[i], runs[1].draws[i]) << i;
  ASSERT_FALSE(pictures[0].empty());
  EXPECT_TRUE(pictures[0] == pictures[1]) << "the two screenshots differ";
}

// --fps paces a headless run at the asked rate; game time still steps one 60th a frame.
TEST_F(BootRun, FpsPacesAHeadlessRun) {
  SetBootTraceSink(RecordEndState);
  const std::string line = FramesRunSummary({"velmarch", "--headless", "--fps", "50", "--frames", "11"});
  double seconds = 0.0;
  ASSERT_EQ(std::sscanf(line.c_str(), "velmarch: 11 frames in %lf s", &seconds), 1) << line;
  EXPECT_GE(seconds, 0.18);  // ten whole periods of 20 ms at least
  EXPECT_EQ(LastEndState().frameStep, 0.5f);
}


// The effect workers start with the game context on the demo data and are joined at shutdown.
TEST_F(BootRun, EffectWorkersRunFromBootToShutdown) {
  static int32_t running = 0;
  static bool systemUp = false;
  SetBootTraceSink([](const char* step) {
    bootfix::Record(step);
    if (std::strcmp(step, "MainLoop") == 0) {
      running = threadsnamed::Settled("PyrelThread_", 4);
      RootRecord* root = GetRootRecord();
      systemUp = root && root->game && root->game->effects;
    }
  });
  CaptureStdout([&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "2"}), 0); });
  EXPECT_TRUE(systemUp);
  EXPECT_EQ(running, 4);
  EXPECT_EQ(threadsnamed::Settled("PyrelThread_", 0), 0);
}
