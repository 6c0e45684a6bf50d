#include "boot/entry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "boot/boot_area.h"
#include "boot/globals.h"
#include "boot/main_loop.h"
#include "boot/root_record.h"
#include "boot/wire_game.h"
#include "game/game_area.h"
#include "game/game_time.h"
#include "game/title_screen.h"
#include "hal/file.h"
#include "hal/audio/audio.h"
#include "hal/gpu_capture.h"
#include "hal/gpu.h"
#include "hal/input_script.h"
#include "hal/system.h"
#include "hal/thread.h"
#include "hal/window.h"
#include "libmisc/errorlog.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/refused_files.h"
#include "platform/crash_handler.h"
#include "osk_media/movie_player.h"
#include "platform/frame_timer.h"
#include "platform/settings.h"

namespace {

// Time the start-up has to answer a stop signal; past it the process ends where it waits.
constexpr uint32_t kStartUpStopGraceSeconds = 30;

bool ParseCount(const char* text, long high, int32_t* out) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < 1 || value > high) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

// "N-M" with 1 <= N <= M.
bool ParseFrameRange(const char* text, uint32_t* first, uint32_t* last) {
  if (!text) return false;
  const char* dash = std::strchr(text, '-');
  if (!dash || dash == text) return false;
  const std::string low(text, dash);
  int32_t a = 0, b = 0;
  if (!ParseCount(low.c_str(), 1000000000L, &a) || !ParseCount(dash + 1, 1000000000L, &b) || b < a) return false;
  *first = static_cast<uint32_t>(a);
  *last = static_cast<uint32_t>(b);
  return true;
}

// Files the options name are written as regular files only: a device, a link, a pipe or a
// folder at the path is never written through or replaced.
// Checked before the run starts, so that a run is not spent on a file it cannot write.
bool OutputPathUsable(const char* option, const char* path) {
  const int problem = hal::OutputPathProblem(path);
  if (problem == 0) return true;
  LogOutputRefusal(option, path, problem);
  return false;
}

// Opens an option's output file as the run will (a regular file only, checked as it opens) and
// says why when it cannot be; the file is made or emptied. Null on failure.
std::FILE* OpenOutput(const char* option, const char* path) {
  int error = 0;
  std::FILE* file = hal::OpenRegularFileToWrite(path, &error);
  if (!file) LogOutputRefusal(option, path, error);
  return file;
}

// Refused now rather than after the run has started.
bool ProbeOutput(const char* option, const char* path) {
  std::FILE* probe = OpenOutput(option, path);
  if (!probe) return false;
  std::fclose(probe);
  return true;
}

// One line that tells a --frames run worked: frames, wall time, rate and the screenshot.
void PrintRunSummary(const RunOptions& options) {
  const double seconds = options.loopSeconds;
  const double rate = seconds > 0.0 ? options.framesRun / seconds : 0.0;
  std::string shot = "no screenshot";
  if (options.screenshot)
    shot = std::string("screenshot ") + options.screenshot + (options.screenshotWritten ? " written" : " NOT written");
  const int32_t errors = RefusedFileCount();
  std::string loads;
  if (errors > 0) loads = ", " + std::to_string(errors) + (errors == 1 ? " load error" : " load errors");
  std::printf("velmarch: %d frames in %.2f s (%.1f frames/s), %s%s\n", options.framesRun, seconds, rate, shot.c_str(),
              loads.c_str());
  std::fflush(stdout);
}

void PrintUsage() {
  std::printf(
      "usage: velmarch [options]\n"
      "Runs the game on the data folder beside the program, in a window when a display exists.\n"
      "  --headless                 no window, even when a display exists\n"
      "  --new-game                 choose a new game on the title by itself\n"
      "  --frames N                 stop after N frames (1 to 1000000000); else run until closed\n"
      "  --fps N                    hold N frames per second (1 to 1000)\n"
      "  --screenshot FILE.png      save the last presented frame\n"
      "  --gpu gl|reference         the graphics device (default: gl in a window, reference headless)\n"
      "  --capture-frames N-M FILE  record the graphics calls of frames N to M into FILE\n"
      "  --audio sdl|null           the sound output (default: sdl in a window, null headless)\n"
      "  --audio-capture FILE.wav   write the sound into FILE.wav instead of playing it\n"
      "  --input-script FILE        headless: play pad 0 from FILE's \"TICK ACTION VALUE\" lines\n"
      "  --trace FILE               write each frame's events, state digest and leader's place\n"
      "  -h, --help                 print this and exit\n");
  std::fflush(stdout);
}

}  // namespace

bool ChooseAudioSink(const char* commandLine, bool window, hal::audio::SinkChoice* out) {
  if (commandLine) return hal::audio::ParseSinkChoice(commandLine, out);
  *out = window ? hal::audio::SinkChoice::kSdl : hal::audio::SinkChoice::kNull;
  return true;
}

bool ChooseGpuBackend(const char* commandLine, int32_t setting, bool window, hal::gpu::Backend* out) {
  using hal::gpu::Backend;
  if (commandLine) {
    if (std::strcmp(commandLine, "gl") == 0) *out = Backend::kOpenGL;
    else if (std::strcmp(commandLine, "reference") == 0) *out = Backend::kReference;
    else return false;
  } else if (setting == kGraphicsDeviceGl) {
    *out = Backend::kOpenGL;
  } else if (setting == kGraphicsDeviceReference) {
    *out = Backend::kReference;
  } else {
    *out = window ? Backend::kOpenGL : Backend::kReference;
  }
  return true;
}

std::string SettleGpuBackend(const char* commandLine, int32_t setting, bool window, std::string (*renderer)(),
                             hal::gpu::Backend* backend) {
  using hal::gpu::Backend;
  if (commandLine) return std::string("--gpu ") + commandLine + " asks for it";
  if (setting == kGraphicsDeviceGl || setting == kGraphicsDeviceReference)
    return "the GraphicsDevice setting asks for it";
  if (!window || *backend != Backend::kOpenGL) return "the default without a window";
  const std::string name = renderer ? renderer() : std::string();
  if (name.empty()) return "the default in a window";
  if (hal::gpu::IsSoftwareRenderer(name)) {
    // A software rasteriser behind OpenGL draws the field slower than the reference device.
    *backend = Backend::kReference;
    return "the OpenGL renderer, " + name + ", is a software one; --gpu gl uses it anyway";
  }
  return "the default in a window, on " + name;
}

void LogOutputRefusal(const char* option, const char* path, int error) {
  if (error == hal::kNotARegularFile)
    ErrorLog("%s %s: not a regular file; nothing is written there", option, path);
  else
    ErrorLog("%s cannot write %s (%s)", option, path, hal::ReplaceErrorText(error));
}

int VelmarchMain(int argc, char** argv) {
  // Asking for help starts nothing.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintUsage();
      return 0;
    }
  }
  // The exit steps first, so that they run after everything built later has gone.
  RegisterGlobalTeardown();
  InstallCrashHandler();
  // A stop asked from outside takes the orderly way out of a window's close.
  const uint32_t stopsAtStart = hal::StopRequestCount();
  hal::InstallStopSignals();
  // Until the main loop runs, a stop the start-up cannot answer ends the process.
  hal::BeginStartUp(kStartUpStopGraceSeconds);
  struct StartUpScope {
    ~StartUpScope() { hal::EndStartUp(); }
  } startUp;
  MemInit();
  std::printf("//----------------------------------------------//\n");
  std::printf("//                                              //\n");
  std::printf("// VelmarchCoreSystem Init                      //\n");
  std::fflush(stdout);

  RunOptions options;
  options.stopRequestsAtStart = stopsAtStart;
  bool headless = false;
  bool newGame = false;
  int32_t fps = 0;
  uint32_t captureFirst = 0, captureLast = 0;
  const char* capturePath = nullptr;
  const char* gpu = nullptr;
  const char* audio = nullptr;
  const char* audioCapture = nullptr;
  const char* inputScript = nullptr;
  const char* tracePath = nullptr;
  hal::gpu::Backend backend = hal::gpu::Backend::kReference;
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    commandLine += ' ';
    commandLine += argv[i];
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0) {
      if (i + 1 >= argc || !argv[i + 1][0]) {
        ErrorLog("--screenshot needs a file name");
        return 2;
      }
      options.screenshot = argv[++i];
      if (!OutputPathUsable("--screenshot", options.screenshot)) return 2;
    } else if (std::strcmp(argv[i], "--frames") == 0) {
      if (i + 1 >= argc || !ParseCount(argv[i + 1], 1000000000L, &options.maxFrames)) {
        ErrorLog("--frames needs a number of frames from 1 to 1000000000");
        return 2;
      }
      ++i;
    } else if (std::strcmp(argv[i], "--fps") == 0) {
      if (i + 1 >= argc || !ParseCount(argv[i + 1], 1000L, &fps)) {
        ErrorLog("--fps needs a number of frames per second from 1 to 1000");
        return 2;
      }
      ++i;
    } else if (std::strcmp(argv[i], "--capture-frames") == 0) {
      if (i + 2 >= argc || !ParseFrameRange(argv[i + 1], &captureFirst, &captureLast) || !argv[i + 2][0]) {
        ErrorLog("--capture-frames needs a frame range N-M (1 <= N <= M) and a file name");
        return 2;
      }
      capturePath = argv[i + 2];
      i += 2;
      if (!ProbeOutput("--capture-frames", capturePath)) return 2;
    } else if (std::strcmp(argv[i], "--gpu") == 0) {
      if (i + 1 >= argc || !ChooseGpuBackend(argv[i + 1], kGraphicsDeviceUnset, false, &backend)) {
        ErrorLog("--gpu needs gl or reference");
        return 2;
      }
      gpu = argv[++i];
    } else if (std::strcmp(argv[i], "--audio") == 0) {
      hal::audio::SinkChoice probe;
      if (i + 1 >= argc || !ChooseAudioSink(argv[i + 1], false, &probe)) {
        ErrorLog("--audio needs sdl or null");
        return 2;
      }
      audio = argv[++i];
    } else if (std::strcmp(argv[i], "--audio-capture") == 0) {
      if (i + 1 >= argc || !argv[i + 1][0] || std::strlen(argv[i + 1]) >= sizeof GetBootArea().audioCapturePath) {
        ErrorLog("--audio-capture needs a file name");
        return 2;
      }
      audioCapture = argv[++i];
      if (!ProbeOutput("--audio-capture", audioCapture)) return 2;
    } else if (std::strcmp(argv[i], "--input-script") == 0) {
      if (i + 1 >= argc || !argv[i + 1][0]) {
        ErrorLog("--input-script needs a file name");
        return 2;
      }
      inputScript = argv[++i];
    } else if (std::strcmp(argv[i], "--trace") == 0) {
      if (i + 1 >= argc || !argv[i + 1][0]) {
        ErrorLog("--trace needs a file name");
        return 2;
      }
      tracePath = argv[++i];
      if (!OutputPathUsable("--trace", tracePath)) return 2;
    } else if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (std::strcmp(argv[i], "--new-game") == 0) {
      newGame = true;
    } else if (std::strcmp(argv[i], "/PS4NEO") == 0) {
      // Read below from the whole command line.
    } else {
      ErrorLog("unknown option %s", argv[i]);
      return 2;
    }
  }

  // The scripted pad plays instead of real pads: only a run without a window takes it.
  if (inputScript && !headless) {
    ErrorLog("--input-script needs --headless");
    return 2;
  }
  if (inputScript) {
    std::string why;
    if (!hal::headless::LoadInputScript(inputScript, &why)) {
      ErrorLog("--input-script: %s", why.c_str());
      return 2;
    }
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> trace(nullptr, std::fclose);
  if (tracePath) {
    trace.reset(OpenOutput("--trace", tracePath));
    if (!trace) {
      hal::headless::ClearInputScript();
      return 2;
    }
    options.trace = trace.get();
  }

  PlatformRecord& platform = GetPlatformRecord();
  if (!platform.initialised) {
    platform.mode = PlatformModeFromCommandLine(commandLine.c_str());
    platform.mainThread = hal::CurrentThreadId();
    platform.initialised = 1;
  }

  // A window when a display exists; else, or when asked, the headless backend.
  if (!headless && hal::CurrentBackend() != hal::Backend::kSdl) hal::UseBackend(hal::Backend::kSdl);
  WirePlatform();
  // Without a window nothing needs pacing: the run steps a fixed frame time as fast as it can,
  // unless --fps asks for a rate. A window keeps the frameLimit setting unless --fps replaces it.
  const bool windowless = hal::CurrentBackend() != hal::Backend::kSdl;
  // The sound engine opens its output from these.
  hal::audio::SinkChoice sink = hal::audio::SinkChoice::kNull;
  ChooseAudioSink(audio, !windowless, &sink);
  GetBootArea().audioSink = static_cast<int32_t>(sink);
  std::snprintf(GetBootArea().audioCapturePath, sizeof GetBootArea().audioCapturePath, "%s", audioCapture ? audioCapture : "");
  GetBootArea().audioCaptureFailed.store(false);
  // Without a window the capture follows the frames, so a run sounds the same on any machine.
  GetBootArea().soundInStep = windowless && (audioCapture || sink == hal::audio::SinkChoice::kNull);
  GetBootArea().stepSink.store(nullptr);
  GetBootArea().captureFrames.store(0);
  GetBootArea().mixFrames.store(0);
  FrameTimerSetPace(GetFrameTimer(), windowless, fps > 0 ? fps : windowless ? -1.0 : 0.0);
  SetMovieClock(windowless ? GetFrameStepClock() : nullptr);
  // Play time and the timed autosave count the run's frames too, not the desk's clock.
  GetGameTimeState().clock = windowless ? GetFrameStepClock() : nullptr;
  GetGameArea().lockstepPasses = windowless;

  BootTrace("FileSystemStart");
  WireAssets();
  FileSystemStart();

  auto* root = static_cast<RootRecord*>(MemCalloc(1, sizeof(RootRecord)));
  if (!root) {
    ErrorLog("no memory for the root record");
    FileSystemEnd();
    platform.initialised = 0;
    FrameTimerSetPace(GetFrameTimer(), false, 0.0);
    SetMovieClock(nullptr);
    GetGameTimeState().clock = nullptr;
    GetGameArea().lockstepPasses = false;
    hal::headless::ClearInputScript();
    return 1;
  }
  PublishRootRecord(root);

  int result = 0;
  ChooseGpuBackend(gpu, GetSettings().graphicsDevice, !windowless, &backend);
  const std::string deviceReason =
      SettleGpuBackend(gpu, GetSettings().graphicsDevice, !windowless, hal::gpu::OpenGLRendererName, &backend);
  if (!InitRoot(backend)) {
    result = 1;
  } else {
    // A window run says which device draws and why; so does a headless run that asked.
    if (!windowless || gpu || backend != hal::gpu::Backend::kReference) {
      const hal::gpu::Device* device = root->kernel.gpu.device;
      const bool gl = device && device->backend() == hal::gpu::Backend::kOpenGL;
      std::fprintf(stderr, "velmarch: drawing on the %s device (%s)\n", gl ? "OpenGL" : "reference",
                   gl == (backend == hal::gpu::Backend::kOpenGL) ? deviceReason.c_str()
                                                                 : "the OpenGL device could not be made");
    }
    AutoNewGame() = newGame ? 1 : 0;
    if (capturePath && !hal::gpu::RequestCapture(captureFirst, captureLast, capturePath)) {
      ErrorLog("--capture-frames: another capture is already running");
      capturePath = nullptr;
      result = 1;
    }
    RunGame(&options);
    if (capturePath) {
      const hal::gpu::CaptureStatus capture = hal::gpu::LastCaptureStatus();
      if (capture.state == hal::gpu::CaptureState::kWritten) {
        std::printf("velmarch: frames %u-%u captured to %s\n", captureFirst, captureLast, capturePath);
      } else {
        ErrorLog("frames %u-%u were not captured: %s", captureFirst, captureLast,
                 capture.message.empty() ? "the run ended before the last of them" : capture.message.c_str());
        // The empty file the option's check made; nothing else that is there by now.
        if (hal::ReplaceablePath(capturePath) && hal::FileLengthAt(capturePath) == 0) std::remove(capturePath);
        result = 1;
      }
      hal::gpu::CancelCapture();
    }
    if (options.screenshot && !options.screenshotWritten) result = 1;
    if (audioCapture && GetBootArea().audioCaptureFailed.load()) result = 1;
    if (options.stoppedBeforeFirstFrame) result = 1;
    // A run whose graphics device was lost ended early: it did not work.
    if (root->kernel.gpu.deviceLost) result = 1;
    if (options.maxFrames > 0) {
      // A run on data that did not load is no run that worked.
      if (RefusedFileCount() > 0) result = 1;
      PrintRunSummary(options);
    }
    // A stop signal ends the run in order, with the exit status a shell expects of it.
    if (const int signal = hal::LastStopSignal()) {
      if (!options.stoppedBeforeFirstFrame)
        std::fprintf(stderr, "velmarch: stopped by %s after %d frames\n", hal::StopSignalName(signal), options.framesRun);
      result = 128 + signal;
    }
  }
  hal::headless::ClearInputScript();
  BootTrace("FileSystemEnd");
  FileSystemEnd();
  platform.initialised = 0;
  FrameTimerSetPace(GetFrameTimer(), false, 0.0);
  SetMovieClock(nullptr);
  GetGameTimeState().clock = nullptr;
  GetGameArea().lockstepPasses = false;

  // The process ends here; tear the record down so that a test may start the program again.
  DestroyRootObjects(root);
  PublishRootRecord(nullptr);
  MemFree(root);
  if (!headless) hal::ShutdownBackend();
  return result;
}
