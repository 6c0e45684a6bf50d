// The output device through SDL2 audio: the device's callback drains a small ring that the
// mixer thread keeps filled one pass at a time.
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "hal/audio/audio.h"
#include "hal/debug_out.h"

namespace hal::audio {

namespace {
constexpr uint32_t kRingPasses = 4;  // 40 ms between the mixer and the device
constexpr uint32_t kRingFloats = kRingPasses * kPassFrames * kMixChannels;
}  // namespace

struct SdlDevice {
  SDL_AudioDeviceID id = 0;
  bool subsystem = false;
  PassSource* source = nullptr;
  std::thread mixer;
  std::mutex mutex;
  std::condition_variable room;      // the callback made room
  mutable std::condition_variable progress;
  bool stop = false;
  float ring[kRingFloats] = {};
  uint32_t readAt = 0, filled = 0;   // in floats
  uint64_t passes = 0;
  uint64_t framesPulled = 0;

  static void Callback(void* user, Uint8* stream, int len) {
    auto* d = static_cast<SdlDevice*>(user);
    auto* out = reinterpret_cast<float*>(stream);
    uint32_t want = static_cast<uint32_t>(len) / sizeof(float);
    {
      std::lock_guard<std::mutex> hold(d->mutex);
      const uint32_t take = std::min(want, d->filled);
      for (uint32_t k = 0; k < take; ++k) {
        out[k] = d->ring[d->readAt];
        d->readAt = (d->readAt + 1) % kRingFloats;
      }
      d->filled -= take;
      d->framesPulled += take / kMixChannels;
      out += take;
      want -= take;
    }
    // An underrun plays silence rather than stale samples.
    std::memset(out, 0, want * sizeof(float));
    d->room.notify_one();
  }

  void Run() {
    float pass[kPassFrames * kMixChannels];
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(mutex);
        // The time-out keeps the mixer going if a driver stops calling back.
        room.wait_for(hold, std::chrono::milliseconds(20),
                      [&] { return stop || filled + kPassFrames * kMixChannels <= kRingFloats; });
        if (stop) return;
        if (filled + kPassFrames * kMixChannels > kRingFloats) continue;
      }
      source->RenderPass(pass);
      {
        std::lock_guard<std::mutex> hold(mutex);
        uint32_t at = (readAt + filled) % kRingFloats;
        for (float x : pass) {
          ring[at] = x;
          at = (at + 1) % kRingFloats;
        }
        filled += kPassFrames * kMixChannels;
        ++passes;
      }
      progress.notify_all();
    }
  }
};

SdlSink::SdlSink() : device_(std::make_unique<SdlDevice>()) {}

SdlSink::~SdlSink() { End(); }

bool SdlSink::Open() {
  SdlDevice& d = *device_;
  if (d.id != 0) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  d.subsystem = true;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kMixRate);
  want.format = AUDIO_F32SYS;
  want.channels = kMixChannels;
  want.samples = 512;
  want.callback = &SdlDevice::Callback;
  want.userdata = &d;
  SDL_AudioSpec have{};
  d.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (d.id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    d.subsystem = false;
    return false;
  }
  return true;
}

bool SdlSink::Begin(PassSource* source) {
  SdlDevice& d = *device_;
  if (!source || d.mixer.joinable() || !Open()) return false;
  d.source = source;
  d.stop = false;
  d.mixer = std::thread([&d] { d.Run(); });
  SDL_PauseAudioDevice(d.id, 0);
  return true;
}

void SdlSink::End() {
  SdlDevice& d = *device_;
  if (d.id != 0) SDL_PauseAudioDevice(d.id, 1);
  {
    std::lock_guard<std::mutex> hold(d.mutex);
    d.stop = true;
  }
  d.room.notify_all();
  if (d.mixer.joinable()) d.mixer.join();
  if (d.id != 0) {
    SDL_CloseAudioDevice(d.id);
    d.id = 0;
  }
  if (d.subsystem) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    d.subsystem = false;
  }
}

uint64_t SdlSink::PassesRun() const {
  std::lock_guard<std::mutex> hold(device_->mutex);
  return device_->passes;
}

uint64_t SdlSink::FramesPulled() const {
  std::lock_guard<std::mutex> hold(device_->mutex);
  return device_->framesPulled;
}

bool SdlSink::WaitForPasses(uint64_t n, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> hold(device_->mutex);
  return device_->progress.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return device_->passes >= n; });
}

std::unique_ptr<Sink> OpenDeviceSink() {
  auto sdl = std::make_unique<SdlSink>();
  if (sdl->Open()) return sdl;
  const std::string line = std::string("audio: no audio device opened (") + SDL_GetError() + "); playing through the null sink\n";
  DebugOutput(line.c_str());
  return std::make_unique<NullSink>();
}

}  // namespace hal::audio
