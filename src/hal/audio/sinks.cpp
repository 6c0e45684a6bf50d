// The manual, null and WAV-capture sinks.
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "hal/audio/audio.h"
#include "hal/debug_out.h"
#include "hal/file.h"

namespace hal::audio {

// ---- manual ----

bool ManualSink::Begin(PassSource* source) {
  source_ = source;
  return source != nullptr;
}

void ManualSink::End() { source_ = nullptr; }

void ManualSink::SetPassHook(void (*hook)(void* user), void* user) {
  hook_ = hook;
  hookUser_ = user;
}

void ManualSink::RenderPasses(uint32_t n) {
  if (!source_) return;
  for (uint32_t i = 0; i < n; ++i) {
    if (hook_) hook_(hookUser_);
    const size_t at = samples_.size();
    samples_.resize(at + kPassFrames * kMixChannels);
    source_->RenderPass(samples_.data() + at);
  }
}

// ---- a thread paced in real time ----

struct PacedThread {
  const hal::Clock* clock;
  PassSource* source = nullptr;
  std::thread thread;
  mutable std::mutex mutex;
  mutable std::condition_variable progress;
  bool stop = false;
  uint64_t passes = 0;
  // The null sink keeps the last seconds; the capture sink writes them.
  std::vector<float> kept;
  size_t keptAt = 0;
  bool keptFull = false;
  std::FILE* file = nullptr;
  uint64_t dataBytes = 0;

  explicit PacedThread(const hal::Clock* c) : clock(c ? c : &SystemClock()) {}

  void Run() {
    const int64_t period = clock->Frequency() / 100;
    // On the real clock a stalled process keeps real time rather than bursting to catch up; a
    // stepped clock (a run's frames) is followed pass for pass, however far ahead it is.
    const bool stepped = clock != &SystemClock();
    int64_t next = stepped ? 0 : clock->Counter();
    float pass[kPassFrames * kMixChannels];
    for (;;) {
      {
        std::lock_guard<std::mutex> hold(mutex);
        if (stop) break;
      }
      if (clock->Counter() < next) {
        clock->SleepUntil(next);
        continue;
      }
      source->RenderPass(pass);
      Consume(pass);
      {
        std::lock_guard<std::mutex> hold(mutex);
        ++passes;
      }
      progress.notify_all();
      next += period;
      if (!stepped && clock->Counter() - next > 10 * period) next = clock->Counter();
    }
  }

  void Consume(const float* pass) {
    if (!kept.empty()) {
      std::lock_guard<std::mutex> hold(mutex);
      for (uint32_t k = 0; k < kPassFrames * kMixChannels; ++k) {
        kept[keptAt] = pass[k];
        if (++keptAt == kept.size()) {
          keptAt = 0;
          keptFull = true;
        }
      }
    }
    if (file) {
      int16_t pcm[kPassFrames * kMixChannels];
      for (uint32_t k = 0; k < kPassFrames * kMixChannels; ++k)
        pcm[k] = static_cast<int16_t>(std::lround(std::clamp(pass[k], -1.0f, 1.0f) * 32767.0f));
      if (std::fwrite(pcm, sizeof pcm, 1, file) == 1) dataBytes += sizeof pcm;
      // Once a second the header is made whole, so that a killed run leaves a readable file.
      if ((passes + 1) % 100 == 0) WriteHeader();
    }
  }

  void WriteHeader() {
    const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(dataBytes, 0xFFFFFFFFu - 36));
    uint8_t h[44];
    auto put32 = [&](int at, uint32_t v) {
      for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto put16 = [&](int at, uint16_t v) {
      h[at] = static_cast<uint8_t>(v);
      h[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    std::memcpy(h, "RIFF", 4);
    put32(4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, kMixChannels);
    put32(24, kMixRate);
    put32(28, kMixRate * kMixChannels * 2);
    put16(32, kMixChannels * 2);
    put16(34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(40, data);
    std::fflush(file);
    const long end = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    std::fwrite(h, sizeof h, 1, file);
    std::fflush(file);
    if (end > 0) std::fseek(file, end, SEEK_SET);
  }

  bool Begin(PassSource* s) {
    if (!s || thread.joinable()) return false;
    source = s;
    stop = false;
    thread = std::thread([this] { Run(); });
    return true;
  }

  void End() {
    {
      std::lock_guard<std::mutex> hold(mutex);
      stop = true;
    }
    if (thread.joinable()) thread.join();
  }

  uint64_t Passes() const {
    std::lock_guard<std::mutex> hold(mutex);
    return passes;
  }

  bool WaitFor(uint64_t n, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> hold(mutex);
    return progress.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return passes >= n; });
  }
};

// ---- null ----

NullSink::NullSink(double keepSeconds, const hal::Clock* clock) : thread_(std::make_unique<PacedThread>(clock)) {
  const size_t frames = static_cast<size_t>(std::clamp(keepSeconds, 0.0, 600.0) * kMixRate);
  thread_->kept.assign(frames * kMixChannels, 0.0f);
}

NullSink::~NullSink() { End(); }
bool NullSink::Begin(PassSource* source) { return thread_->Begin(source); }
void NullSink::End() { thread_->End(); }
uint64_t NullSink::PassesRun() const { return thread_->Passes(); }
bool NullSink::WaitForPasses(uint64_t n, uint32_t timeoutMs) const { return thread_->WaitFor(n, timeoutMs); }

std::vector<float> NullSink::KeptSamples() const {
  std::lock_guard<std::mutex> hold(thread_->mutex);
  const auto& k = thread_->kept;
  std::vector<float> out;
  if (thread_->keptFull) out.assign(k.begin() + static_cast<std::ptrdiff_t>(thread_->keptAt), k.end());
  out.insert(out.end(), k.begin(), k.begin() + static_cast<std::ptrdiff_t>(thread_->keptAt));
  return out;
}

// ---- WAV capture ----

WavCaptureSink::WavCaptureSink(std::string path, const hal::Clock* clock) : thread_(std::make_unique<PacedThread>(clock)) {
  // A regular file only, checked as it is opened: a link or a pipe put at the path after the
  // options were read is never written through.
  thread_->file = OpenRegularFileToWrite(path.c_str(), &openError_);
  if (thread_->file) thread_->WriteHeader();
}

WavCaptureSink::~WavCaptureSink() { End(); }

bool WavCaptureSink::IsOpen() const { return thread_->file != nullptr; }

bool WavCaptureSink::Begin(PassSource* source) { return thread_->file && thread_->Begin(source); }

void WavCaptureSink::End() {
  thread_->End();
  if (thread_->file) {
    thread_->WriteHeader();
    std::fclose(thread_->file);
    thread_->file = nullptr;
  }
}

uint64_t WavCaptureSink::PassesRun() const { return thread_->Passes(); }
bool WavCaptureSink::WaitForPasses(uint64_t n, uint32_t timeoutMs) const { return thread_->WaitFor(n, timeoutMs); }

bool ReadCaptureFile(const std::string& path, uint32_t* rate, uint16_t* channels, std::vector<int16_t>* samples) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t h[44];
  const bool whole = std::fread(h, sizeof h, 1, f) == 1;
  auto get32 = [&](int at) { return uint32_t{h[at]} | uint32_t{h[at + 1]} << 8 | uint32_t{h[at + 2]} << 16 | uint32_t{h[at + 3]} << 24; };
  auto get16 = [&](int at) { return static_cast<uint16_t>(h[at] | h[at + 1] << 8); };
  bool ok = whole && std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVEfmt ", 8) == 0 &&
            std::memcmp(h + 36, "data", 4) == 0 && get32(16) == 16 && get16(20) == 1 && get16(34) == 16 &&
            get32(4) == 36 + get32(40) && get16(32) == get16(22) * 2 && get32(28) == get32(24) * get16(32);
  if (ok) {
    const uint32_t bytes = get32(40);
    *rate = get32(24);
    *channels = get16(22);
    samples->assign(bytes / 2, 0);
    ok = bytes % 2 == 0 && (bytes == 0 || std::fread(samples->data(), bytes, 1, f) == 1);
  }
  std::fclose(f);
  return ok;
}

// ---- choosing ----

bool ParseSinkChoice(const char* word, SinkChoice* out) {
  if (!word) return false;
  if (std::strcmp(word, "sdl") == 0) *out = SinkChoice::kSdl;
  else if (std::strcmp(word, "null") == 0) *out = SinkChoice::kNull;
  else return false;
  return true;
}

std::unique_ptr<Sink> MakeSink(SinkChoice choice, const char* capturePath, int* captureError,
                               const hal::Clock* captureClock) {
  if (captureError) *captureError = 0;
  if (capturePath && capturePath[0]) {
    auto wav = std::make_unique<WavCaptureSink>(capturePath, captureClock);
    if (wav->IsOpen()) return wav;
    if (captureError) *captureError = wav->OpenError() ? wav->OpenError() : EIO;
    DebugOutput("audio: the capture file cannot be written; playing through the null sink\n");
    return std::make_unique<NullSink>();
  }
  if (choice == SinkChoice::kSdl) return OpenDeviceSink();
  return std::make_unique<NullSink>();
}

}  // namespace hal::audio
