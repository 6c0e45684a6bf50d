// One empty frame of the main loop, headless with the frame limiter off, in frames per second:
// StepFrame with the title scene the boot installs (its model drawn, its logic stepped) beside
// the kernel's bare frame (KernelBeginFrame and EndFrame), StepFrame with no scene at all and
// StepFrame whose only drawing is the clear. None of these is a peer of the title frame: the
// title's cost is the gap between it and the clear-only frame.
// The raster threads draw while the main thread waits: every run is timed by the wall clock.
// The program boots on the demo data as usual, but with a movie player that opens nothing, so
// that no frame measured is the logo movie's; the measurements run where its main loop would
// start, and it then shuts down in order.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "boot/entry.h"
#include "boot/main_loop.h"
#include "boot/root_record.h"
#include "osk_media/movie_player.h"
#include "platform/settings.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_state.h"
#include "support/user_folders.h"

namespace {

RootRecord* Root() { return GetRootRecord(); }

// Opens nothing: the boot skips the logo movie, which would otherwise take the frames measured.
class NoMoviePlayer final : public MoviePlayer {
 public:
  bool Open(const char*, CTexMgr*, bool, float) override { return false; }
  int32_t PlayState() const override { return 0; }
  int32_t FrameWidth() const override { return 0; }
  int32_t FrameHeight() const override { return 0; }
  int32_t FrameTexture(int32_t) const override { return -1; }
  void Upload() override {}
  void Stop() override {}
  void StopVoice() override {}
  void Close() override {}
};
MoviePlayer* MakeNoMoviePlayer() { return new NoMoviePlayer(); }

void BM_KernelBareFrame(benchmark::State& state) {
  RenderContext* kernel = &Root()->kernel;
  for (auto _ : state) {
    KernelBeginFrame(kernel);
    EndFrame(kernel);
    Root()->frameBegun = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KernelBareFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StepFrameTitleScene(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(StepFrame(Root()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepFrameTitleScene)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StepFrameNoScene(benchmark::State& state) {
  ScenePhaseSlot saved[kSceneSlotCount];
  std::memcpy(saved, Root()->procs, sizeof saved);
  std::memset(Root()->procs, 0, sizeof saved);
  for (auto _ : state) benchmark::DoNotOptimize(StepFrame(Root()));
  std::memcpy(Root()->procs, saved, sizeof saved);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepFrameNoScene)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A frame whose only drawing is the screen clear: every other scene procedure (the title the
// boot installs draws its model and steps its logic in them) is taken out for the run.
int32_t ClearOnly(GameContext* self, int32_t, int32_t) {
  SetState(self->kernel, kStateClear, static_cast<int32_t>(0xFF000000u), 0);
  return 0;
}
void BM_StepFrameClearOnly(benchmark::State& state) {
  ScenePhaseSlot saved[kSceneSlotCount];
  std::memcpy(saved, Root()->procs, sizeof saved);
  std::memset(Root()->procs, 0, sizeof saved);
  Root()->procs[1] = ScenePhaseSlot{ClearOnly, 0};
  for (auto _ : state) benchmark::DoNotOptimize(StepFrame(Root()));
  std::memcpy(Root()->procs, saved, sizeof saved);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepFrameClearOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

void RunAtMainLoop(const char* step) {
  if (std::strcmp(step, "MainLoop") == 0) benchmark::RunSpecifiedBenchmarks();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ScopedUserFolders folders;
  Settings& settings = GetSettings();
  settings.screenMode = 2;
  SettingsWorkArea(settings, 1280, 720);
  settings.samplingRate = 1.0f;
  settings.vsync = 0;
  settings.frameLimit = 0;  // the limiter off
  SetBootDataFolder(VELMARCH_DEMO_DIR);
  SetMoviePlayerFactory(MakeNoMoviePlayer);
  SetBootTraceSink(RunAtMainLoop);
  std::vector<std::string> args = {"velmarch", "--headless", "--frames", "1"};
  std::vector<char*> argv2;
  for (std::string& a : args) argv2.push_back(a.data());
  const int result = VelmarchMain(static_cast<int>(argv2.size()), argv2.data());
  SetBootTraceSink(nullptr);
  SetMoviePlayerFactory(nullptr);
  benchmark::Shutdown();
  return result;
}
