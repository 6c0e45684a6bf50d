// Replays of frames of the demo, captured at the start of the run from the demo data (1280 x 720):
// the title screen 540 frames in; the field after a new game's first 400 frames, with the
// monster, the fountain and every post-process pass on ("field"); the same field with the
// passes off (anti-aliasing, glare, depth of field, ambient occlusion, sky gradation and lens
// flare), the frame the field drew before it had them ("field_plain"); and any capture named by
// --replay=FILE.vcap (a frame an older build captured, say, replayed beside today's). Each on the
// reference device with 1 and 4 raster threads and on the OpenGL device with llvmpipe's
// LP_NUM_THREADS at 1 and 4. One replayed frame per iteration; "fps" is frames per second;
// "ns/px3d" and "ns/px2d" (reference device) are the process CPU time of the 3D and 2D draws over
// the pixels their triangles covered; "Mpx3d" and "Mpx2d" those pixels a frame, in millions, and
// "2d:<path>" and "3d:<path>" the same by the path that drew them, in millions. The OpenGL cases
// are skipped while no OpenGL device can be made.
//
// Mesa reads LP_NUM_THREADS when it starts its display's screen: each OpenGL device here sets it
// just before it is made, and each case ends with its device gone and the display ended
// (hal::gpu::EndOpenGLDisplay), so the next case's display reads the variable again.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "boot/entry.h"
#include "boot/main_loop.h"
#include "boot/root_record.h"
#include "hal/gpu.h"
#include "hal/gpu_capture.h"
#include "hal/gpu_replay.h"
#include "hal/window.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "support/temp_dir.h"
#include "support/user_folders.h"

namespace {

namespace gpu = hal::gpu;

// Frames with pixels: only the last few before the captured one (the rest only set the scene up).
int32_t& PixelsFrom() {
  static int32_t frame = 0;
  return frame;
}
void StepPixels(int32_t frame) { gpu::headless::SetDrawPixels(frame >= PixelsFrom()); }

struct Frame {
  const char* name;
  int32_t frames;
  bool newGame;
  bool plain;  // the post-process passes off
};

// The game run headless for the frames, its last presented frame (the boot presents twice
// before the loop) captured to path. False with a message when no capture came of it.
bool CaptureLastFrame(const std::string& path, const Frame& f) {
  hal::headless::Reset();
  ResetInputDevices();
  ReleaseSettings();
  Settings& settings = GetSettings();
  settings.screenMode = 2;
  SettingsWorkArea(settings, 1280, 720);
  settings.vsync = 0;
  settings.frameLimit = 0;
  if (f.plain) {
    settings.antiAliasing = settings.glare = settings.dof = settings.gradation = settings.lensFlare = 0;
    settings.ambientOcclusion = 0;
  }
  PixelsFrom() = f.frames - 5;
  SetBootFrameHook(StepPixels);
  const std::string last = std::to_string(f.frames + 2);
  std::vector<std::string> args = {"velmarch", "--headless", "--frames", std::to_string(f.frames),
                                   "--capture-frames", last + "-" + last, path};
  if (f.newGame) args.push_back("--new-game");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  const int result = VelmarchMain(static_cast<int>(argv.size()), argv.data());
  SetBootFrameHook(nullptr);
  gpu::headless::SetDrawPixels(true);
  if (result != 0) std::fprintf(stderr, "replay_bench: the run for %s failed (%d)\n", path.c_str(), result);
  return result == 0;
}

struct Captured {
  std::string name;
  std::unique_ptr<gpu::Replay> replay;
};

std::vector<Captured>& Captures() {
  static std::vector<Captured> captures;
  return captures;
}

void ReplayFrame(benchmark::State& state, gpu::Replay* replay, gpu::Backend backend, int threads) {
  std::string error;
  if (backend == gpu::Backend::kOpenGL) setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
  const bool started = replay->Start(backend, backend == gpu::Backend::kReference ? threads : 0, &error);
  if (!started) {
    state.SkipWithError(error.c_str());
    return;
  }
  // One replay before the counting: targets reach the state a running game keeps them in.
  if (!replay->Run(nullptr, &error)) {
    state.SkipWithError(error.c_str());
    replay->Stop();
    return;
  }
  gpu::headless::SetRasterCounting(replay->device(), true);
  for (auto _ : state) {
    if (!replay->Run(nullptr, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  const gpu::headless::RasterCounts counts = gpu::headless::ReadRasterCounts(replay->device());
  if (counts.pixels3d > 0) state.counters["ns/px3d"] = static_cast<double>(counts.cpuNs3d) / static_cast<double>(counts.pixels3d);
  if (counts.pixels2d > 0) state.counters["ns/px2d"] = static_cast<double>(counts.cpuNs2d) / static_cast<double>(counts.pixels2d);
  if (state.iterations() > 0 && counts.pixels3d + counts.pixels2d > 0) {
    const double frames = static_cast<double>(state.iterations());
    state.counters["Mpx3d"] = static_cast<double>(counts.pixels3d) / frames / 1e6;
    state.counters["Mpx2d"] = static_cast<double>(counts.pixels2d) / frames / 1e6;
    for (int i = 0; i < gpu::headless::kPath2DCount; ++i)
      if (counts.path2d[i] > 0)
        state.counters[std::string("2d:") + gpu::headless::Path2DName(static_cast<gpu::headless::Path2D>(i))] =
            static_cast<double>(counts.path2d[i]) / frames / 1e6;
    for (int i = 0; i < gpu::headless::kPath3DCount; ++i)
      if (counts.path3d[i] > 0)
        state.counters[std::string("3d:") + gpu::headless::Path3DName(static_cast<gpu::headless::Path3D>(i))] =
            static_cast<double>(counts.path3d[i]) / frames / 1e6;
  }
  // No device outlives its case, and the driver's display ends with it: the next OpenGL device
  // starts the driver afresh with its own thread count.
  replay->Stop();
  gpu::EndOpenGLDisplay();
}

// The captures named by --replay=FILE, taken out of the arguments.
std::vector<std::string> TakeReplayFiles(int* argc, char** argv) {
  std::vector<std::string> files;
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp(argv[i], "--replay=", 9) == 0) files.emplace_back(argv[i] + 9);
    else argv[kept++] = argv[i];
  }
  *argc = kept;
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> files = TakeReplayFiles(&argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The devices keep no log, as the game's do.
  gpu::DefaultDeviceOptions().logLimit = 0;
  TempDir dir("velmarch_replay_bench");
  {
    ScopedUserFolders folders;
    SetBootDataFolder(VELMARCH_DEMO_DIR);
    const Frame frames[] = {{"title", 540, false, false}, {"field", 400, true, false}, {"field_plain", 400, true, true}};
    for (const Frame& f : frames) {
      const std::string path = dir.Join(std::string(f.name) + ".vcap");
      auto replay = std::make_unique<gpu::Replay>();
      std::string error;
      if (!CaptureLastFrame(path, f)) return 1;
      if (!replay->LoadFile(path.c_str(), &error)) {
        std::fprintf(stderr, "replay_bench: %s: %s\n", path.c_str(), error.c_str());
        return 1;
      }
      Captures().push_back({f.name, std::move(replay)});
    }
    SetBootDataFolder(nullptr);
    ReleaseSettings();
  }
  for (const std::string& file : files) {
    auto replay = std::make_unique<gpu::Replay>();
    std::string error;
    if (!replay->LoadFile(file.c_str(), &error)) {
      std::fprintf(stderr, "replay_bench: %s: %s\n", file.c_str(), error.c_str());
      return 1;
    }
    std::string name = file.substr(file.find_last_of('/') + 1);
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vcap") == 0) name.resize(name.size() - 5);
    Captures().push_back({name, std::move(replay)});
  }
  for (Captured& c : Captures()) {
    for (gpu::Backend backend : {gpu::Backend::kReference, gpu::Backend::kOpenGL}) {
      for (int threads : {1, 4}) {
        const std::string name = "BM_Replay/" + c.name + "/" + gpu::BackendName(backend) + "/" + std::to_string(threads);
        gpu::Replay* replay = c.replay.get();
        benchmark::RegisterBenchmark(name.c_str(), [replay, backend, threads](benchmark::State& state) {
          ReplayFrame(state, replay, backend, threads);
        })->Unit(benchmark::kMillisecond)->UseRealTime();
      }
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  Captures().clear();
  benchmark::Shutdown();
  return 0;
}
