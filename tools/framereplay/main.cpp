// framereplay [--gpu gl|reference] [--repeat R] [--threads N] [--out DIR] CAPTURE
// Replays a frame capture (velmarch --capture-frames N-M FILE) headless on the chosen device:
// each presented back buffer of the first replay goes to DIR/frame_<n>.png (n the captured
// frame number; DIR is made when missing), and every replay's time and frames per second are
// printed.
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/usage.h"
#include "hal/gpu.h"
#include "hal/gpu_replay.h"

namespace {

const tools::Usage kFrameReplayUsage{
    "framereplay", "usage: framereplay [--gpu gl|reference] [--repeat R] [--threads N] [--out DIR] CAPTURE",
    "Replays a frame capture of velmarch --capture-frames headless, timing each replay;\n"
    "the first replay's presented frames go to DIR/frame_<n>.png (DIR is made when missing)."};

int Usage() {
  std::fprintf(stderr, "%s\n", kFrameReplayUsage.line);
  return 2;
}

bool ParsePositive(const char* text, long high, int* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (!*text || *end || value < 1 || value > high) return false;
  *out = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  namespace gpu = hal::gpu;
  if (tools::UsageHelpAsked(argc, argv, kFrameReplayUsage)) return 0;
  gpu::Backend backend = gpu::Backend::kReference;
  int repeat = 1, threads = 0;
  const char* out = nullptr;
  const char* capture = nullptr;
  for (int i = 1; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (std::strcmp(argv[i], "--gpu") == 0 && more) {
      const char* name = argv[++i];
      if (std::strcmp(name, "gl") == 0) backend = gpu::Backend::kOpenGL;
      else if (std::strcmp(name, "reference") == 0) backend = gpu::Backend::kReference;
      else return Usage();
    } else if (std::strcmp(argv[i], "--repeat") == 0 && more) {
      if (!ParsePositive(argv[++i], 100000, &repeat)) return Usage();
    } else if (std::strcmp(argv[i], "--threads") == 0 && more) {
      if (!ParsePositive(argv[++i], 64, &threads)) return Usage();
    } else if (std::strcmp(argv[i], "--out") == 0 && more) {
      out = argv[++i];
    } else if (argv[i][0] == '-' || capture) {
      return Usage();
    } else {
      capture = argv[i];
    }
  }
  if (!capture) return Usage();
  if (tools::UsageRefusesPaths(kFrameReplayUsage, {out ? out : ""})) return 2;

  gpu::Replay replay;
  std::string error;
  if (!replay.LoadFile(capture, &error)) {
    std::fprintf(stderr, "framereplay: %s: %s\n", capture, error.c_str());
    return 1;
  }
  if (!replay.Start(backend, threads, &error)) {
    std::fprintf(stderr, "framereplay: %s\n", error.c_str());
    return 1;
  }
  // The pictures' folder is made once the capture has loaded.
  if (out) {
    std::error_code failed;
    std::filesystem::create_directories(out, failed);
    if (failed || !std::filesystem::is_directory(out)) {
      std::fprintf(stderr, "framereplay: cannot make the folder %s%s%s\n", out, failed ? ": " : "",
                   failed ? failed.message().c_str() : "");
      return 1;
    }
  }
  std::printf("framereplay: %s, frames %u-%u on the %s device\n", capture, replay.firstFrame(),
              replay.firstFrame() + replay.frameCount() - 1, gpu::BackendName(backend));
  int failed = 0;
  for (int run = 0; run < repeat; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = replay.Run(
        [&](uint32_t frame, gpu::SwapChain* chain) {
          if (run != 0 || !out) return;
          const std::string path = std::string(out) + "/frame_" + std::to_string(replay.firstFrame() + frame) + ".png";
          if (!gpu::SavePresentedPng(chain, path.c_str())) {
            std::fprintf(stderr, "framereplay: cannot write %s\n", path.c_str());
            ++failed;
          }
        },
        &error);
    // The device may still be drawing: the timing closes when an event query says it is done.
    if (gpu::Device* device = replay.device()) {
      gpu::Query* done = nullptr;
      if (device->CreateQuery(gpu::QueryKind::kEvent, &done) == gpu::kOk) {
        gpu::Context* context = device->ImmediateContext();
        context->End(done);
        int32_t answer = 0;
        while (context->GetData(done, &answer, sizeof answer, 0) == gpu::kNotReady) std::this_thread::yield();
        done->Release();
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
      std::fprintf(stderr, "framereplay: %s\n", error.c_str());
      return 1;
    }
    std::printf("replay %d: %.3f ms, %.1f frames/s\n", run + 1, seconds * 1000.0,
                seconds > 0 ? replay.frameCount() / seconds : 0.0);
  }
  if (replay.skippedCalls() > 0)
    std::printf("framereplay: %llu calls skipped (their recorded bytes were short)\n",
                static_cast<unsigned long long>(replay.skippedCalls()));
  return failed ? 1 : 0;
}
