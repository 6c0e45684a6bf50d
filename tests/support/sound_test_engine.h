// A sound engine for tests: no threads, a manual sink, a small heap, a fake clock when given.
// The test runs the SE turn itself and renders passes on the sink.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "hal/audio/audio.h"
#include "libmisc/heap.h"
#include "sound/sound_engine.h"

inline std::unique_ptr<hal::audio::Sink> MakeTestManualSink(void*) { return std::make_unique<hal::audio::ManualSink>(); }

inline void ConfigureTestSound(CSound* sound, const hal::Clock* clock = nullptr, uint32_t heapBytes = 4u << 20) {
  SoundEngineConfig config;
  config.makeSink = MakeTestManualSink;
  config.clock = clock;
  config.heapBytes = heapBytes;
  config.appActive = [] { return 1; };
  config.manualThreads = true;
  sound->Configure(config);
}

// A 16-bit PCM sound put straight into a free record of the table, its samples from fill
// (frame, channel) in -1..1. The record index, or -1 when the heap or the table is full.
template <typename Fill>
int32_t PutTestSound(CSound* sound, const char* name, int32_t channels, int32_t rate, int32_t frames, Fill fill,
                     uint32_t mask = 0) {
  for (int32_t i = 0; i < kSoundDataRecords; ++i) {
    SoundData& d = sound->data[i];
    if (d.data) continue;
    const int32_t size = frames * channels * 2;
    void* pcm;
    {
      SysLockGuard guard(&sound->heapLock);
      pcm = MAlloc::Alloc(&sound->heap, static_cast<uint64_t>(size), 1, 16);
    }
    if (!pcm) return -1;
    auto* samples = static_cast<int16_t*>(pcm);
    for (int32_t f = 0; f < frames; ++f)
      for (int32_t c = 0; c < channels; ++c)
        samples[f * channels + c] = static_cast<int16_t>(fill(f, c) * 32767.0f);
    d.data = static_cast<uint8_t*>(pcm);
    d.size = size;
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.formatTag = mask ? 0xFFFE : 1;
    d.sampleRate = rate;
    d.channels = channels;
    d.frames = frames;
    d.avgBytesPerSec = rate * channels * 2;
    d.blockAlign = channels * 2;
    d.bitsPerSample = 16;
    d.validBits = 16;
    d.channelMask = static_cast<int32_t>(mask);
    d.subFormat[0] = 1;
    return i;
  }
  return -1;
}
