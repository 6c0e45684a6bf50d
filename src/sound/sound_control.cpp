// The game-facing calls of the engine: each builds a request and posts it, or reads the tables
// the SE thread publishes. While the engine is not initialised each answers "not available".
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "hal/clock.h"
#include "hal/thread.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "sound/sound.h"
#include "sound/sound_area.h"
#include "sound/sound_engine.h"

namespace {

void CopyRequestName(SoundRequest& request, const char* name) {
  std::memset(request.name, 0, sizeof request.name);
  SafeCopyString(request.name, name, sizeof request.name);
}

}  // namespace

uint32_t CSound::PostRequest(SoundRequestQueue& queue, const SoundRequest& request) {
  return queue.Post(request, NowMicros());
}

uint32_t CSound::Play(const SoundPlayParams& params) {
  if (initialised.load(std::memory_order_acquire) != 1) return 0;
  if (params.voiceHandle != -1) return 0;
  SoundRequest request{};
  request.type = kSoundReqPlay;
  CopyRequestName(request, params.name);
  request.p1 = params.priority;
  request.p2 = params.loop;
  request.p4 = params.group;
  request.p5 = params.is3D;
  request.p6 = params.reverbSend >= -1 && params.reverbSend <= 1 ? params.reverbSend : -1;
  request.p7 = params.loopStart;
  request.p8 = params.loopEnd;
  request.p9 = params.meter;
  request.f1 = params.volume;
  request.f2 = params.pitch;
  request.f3 = params.distanceScale;
  if (params.is3D) {
    request.f4 = params.position[0];
    request.f5 = params.position[1];
    request.f6 = params.position[2];
  }
  request.idCount = std::clamp<int32_t>(params.idCount, 0, kSoundRequestIds);
  std::memcpy(request.ids, params.ids, sizeof(int32_t) * static_cast<size_t>(request.idCount));
  if (params.envelope && params.envelopeCount > 0) {
    request.envelopeCount = std::min(params.envelopeCount, kSoundEnvelopePoints);
    std::memcpy(request.envelope, params.envelope, sizeof(SoundEnvelopePoint) * static_cast<size_t>(request.envelopeCount));
  }
  request.queuePriority = 1;
  return PostRequest(seQueue, request);
}

int32_t CSound::LoadByName(const char* name, int32_t priority) {
  if (initialised.load(std::memory_order_acquire) != 1) return -1;
  if (priority < 0) return -1;
  SoundRequest request{};
  request.type = kSoundReqLoad;
  CopyRequestName(request, name);
  request.p1 = priority;
  request.queuePriority = 0;
  return PostRequest(seQueue, request) != 0 ? 1 : -1;
}

int32_t CSound::StopByName(const char* name, int32_t maximumCount, int32_t fadeMs) {
  if (initialised.load(std::memory_order_acquire) != 1) return 0;
  TraceSoundCall(kSoundCallStopByName, maximumCount, fadeMs, name ? name : "");
  SoundRequest request{};
  request.type = kSoundReqStop;
  request.p1 = 1;
  request.p3 = maximumCount;
  request.p5 = fadeMs;
  CopyRequestName(request, name);
  request.queuePriority = 1;
  PostRequest(seQueue, request);
  return 0;
}

int32_t CSound::SetVolumeById(int32_t id, float volume) {
  if (initialised.load(std::memory_order_acquire) != 1) return 0;
  SoundRequest request{};
  request.type = kSoundReqSetVolume;
  request.p1 = 2;
  request.f1 = std::clamp(volume, 0.0f, 4.0f);
  request.ids[0] = id;
  request.idCount = 1;
  request.queuePriority = 1;
  PostRequest(seQueue, request);
  return 1;
}

int32_t CSound::IsPlaying(const int32_t* id) {
  if (initialised.load(std::memory_order_acquire) != 1 || !id) return 0;
  bool found = false;
  bool looping = false;
  {
    SysLockGuard guard(&publishLock);
    for (const SoundVoice& v : voicesPublished) {
      if (!v.active || !v.MatchIds(id, 1)) continue;
      found = true;
      looping |= v.loop != 0;
    }
  }
  if (seQueue.HasQueuedPlay(*id, &looping)) found = true;
  if (!found) return 0;
  return looping ? 2 : 1;
}

int32_t CSound::CountActiveVoices() { return CountVoicesByName(nullptr); }

bool CSound::Settle(uint32_t timeoutMs) {
  if (initialised.load(std::memory_order_acquire) != 1 || threads[kSeThread] == 0) return true;
  // A bound on the wait only: the desk's clock decides nothing the game sees.
  const hal::Clock& desk = hal::SystemClock();
  const int64_t deadline = desk.Counter() + desk.Frequency() * timeoutMs / 1000;
  auto past = [&] { return desk.Counter() > deadline; };
  // Until a thread's counter has moved on by `turns`, waking the thread; false at the deadline.
  auto advance = [&](const std::atomic<uint64_t>& counter, uint64_t turns, CondLock* wake) {
    const uint64_t seen = counter.load(std::memory_order_acquire);
    while (counter.load(std::memory_order_acquire) < seen + turns) {
      CondLockWake(wake);
      if (past()) return false;
      hal::YieldThread();
    }
    return true;
  };
  // Until a queue is empty and stays so over `turns` more turns of its thread.
  auto drain = [&](SoundRequestQueue& queue, const std::atomic<uint64_t>& counter, uint64_t turns, CondLock* wake,
                   CondLock* loadWake) {
    for (;;) {
      // Loads wait while an area loads: the requests waiting on them are not the frame's to end.
      if (AreaChangeLoading()) return false;
      if (queue.QueuedCount() == 0) {
        if (!advance(counter, turns, wake)) return false;
        if (queue.QueuedCount() == 0) return true;
      }
      CondLockWake(wake);
      if (loadWake) CondLockWake(loadWake);
      if (past()) return false;
      hal::YieldThread();
    }
  };
  // The SE turn running now may have begun before the last request was done: two more.
  if (!drain(seQueue, seTurns, 2, &seWake, &seLoadWake)) return false;
  // The music and movie streams: their requests carried out and their buffers decoded as far as
  // they go (a turn that found nothing to do), so what the next passes mix does not depend on
  // when the BGM thread ran. Two such turns, as the one ending now may have read the time (its
  // fades) before the caller moved it.
  if (threads[kBgmThread] == 0) return true;
  if (!drain(bgmQueue, bgmIdleTurns, 2, &bgmWake, nullptr)) return false;
  // Streams whose buffers are ready start (and are fed) in a Sound thread pass: two more, as the
  // one running now may have begun before the buffers were.
  if (threads[kSoundThread] == 0) return true;
  return advance(soundPasses, 2, &soundWake);
}

uint64_t CSound::PlayingVoicesDigest() {
  if (initialised.load(std::memory_order_acquire) != 1) return 0;
  // Voices started in one frame from several threads take their slots in any order, so each
  // voice is hashed alone and the hashes are summed: the digest names the set, not the slots.
  uint64_t sum = 0, count = 0;
  SysLockGuard guard(&publishLock);
  for (const SoundVoice& v : voicesPublished) {
    if (!v.active) continue;
    uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&h](uint64_t x) { h = (h ^ x) * 0x100000001B3ull; };
    for (const char* c = v.name; *c && c < v.name + sizeof v.name; ++c) mix(static_cast<uint8_t>(*c));
    for (int32_t i = 0; i < v.idCount && i < 4; ++i) mix(static_cast<uint32_t>(v.ids[i]));
    mix(static_cast<uint64_t>(v.loop) << 8 | static_cast<uint32_t>(v.group) << 16);
    h ^= h >> 29;
    sum += h * 0xBF58476D1CE4E5B9ull;
    ++count;
  }
  return sum ^ (count * 0x9E3779B97F4A7C15ull);
}

int32_t CSound::CountVoicesByName(const char* name) {
  if (initialised.load(std::memory_order_acquire) != 1) return -1;
  int32_t n = 0;
  SysLockGuard guard(&publishLock);
  for (const SoundVoice& v : voicesPublished)
    if (v.active && (!name || strcasecmp(v.name, name) == 0)) ++n;
  return n;
}

float CSound::GetLevelHistory(float* out, float* spanMs, int32_t* count, int32_t ring) {
  if (ring < 0 || ring >= kLevelRings) ring = 0;
  int32_t entries = 0;
  int32_t writeIndex = 0;
  float values[kLevelRingSize];
  {
    SysLockGuard guard(&levels.lock);
    entries = levels.count;
    writeIndex = levels.writeIndex;
    std::memcpy(values, levels.rings[ring], sizeof values);
  }
  const int32_t n = out ? std::min(entries, 50) : 0;
  auto at = [&](int32_t j) { return values[((writeIndex - 1 - j) % kLevelRingSize + kLevelRingSize) % kLevelRingSize]; };
  auto level = [](float v) {
    return std::clamp(1.0f - std::log10(std::max(v, 0.000001f)) * -0.5714286f, 0.0f, 1.0f);
  };
  for (int32_t j = 0; j < n; ++j) out[j] = level(at(j));
  if (spanMs) *spanMs = static_cast<float>(n) * 10000.0f * 0.001f;
  if (count) *count = n;
  if (n > 0) return out[0];
  if (entries > 0) return level(at(0));
  return 0.0f;
}

int32_t CSound::StopBgm(int32_t channel, int32_t fadeMs) {
  if (initialised.load(std::memory_order_acquire) != 1) return 0;
  if (channel < 0 || channel >= kStreamChannels) return 0;
  TraceSoundCall(kSoundCallStopBgm, channel, fadeMs, nullptr);
  SoundRequest request{};
  request.type = kSoundReqBgmFadeOut;
  request.p1 = channel;
  request.p2 = fadeMs;
  request.queuePriority = 1;
  return PostRequest(bgmQueue, request) != 0 ? 1 : 0;
}

int32_t CSound::PauseBgm(int32_t channel) {
  if (initialised.load(std::memory_order_acquire) != 1) return 0;
  if (channel < 0 || channel >= kStreamChannels) return 0;
  SoundRequest request{};
  request.type = kSoundReqBgmPause;
  request.p1 = channel;
  request.p2 = 1;
  request.queuePriority = 1;
  return PostRequest(bgmQueue, request) != 0 ? 1 : 0;
}

int32_t CSound::StopMovieStream() {
  if (initialised.load(std::memory_order_acquire) != 1) return 0;
  SoundRequest request{};
  request.type = kSoundReqBgmFadeOut;
  request.p1 = kStreamChannels - 1;
  request.p2 = 0;
  request.queuePriority = 1;
  const uint32_t id = PostRequest(bgmQueue, request);
  if (id == 0) return 0;
  return bgmQueue.WaitResult(id, Clock());
}

int32_t CSound::PlayBgmGroup(const BgmGroupSetup& setup) {
  if (initialised.load(std::memory_order_acquire) != 1) return 0;
  if (setup.itemCount < 1 || setup.itemCount > kStreamChannels) return 0;
  bool used[kStreamChannels] = {};
  for (int32_t i = 0; i < setup.itemCount; ++i) {
    const BgmGroupItem& item = setup.items[i];
    if (item.path[0] == '\0' || item.channel < 0 || item.channel >= kStreamChannels || used[item.channel]) return 0;
    used[item.channel] = true;
  }
  const size_t bytes = sizeof(BgmGroupItem) * static_cast<size_t>(setup.itemCount);
  void* block = MemAlloc(bytes);
  if (!block) return 0;
  std::memcpy(block, setup.items, bytes);
  SoundRequest request{};
  request.type = kSoundReqBgmPlayGroup;
  request.attached = block;
  request.p1 = setup.itemCount;
  request.p2 = setup.startOffset;
  request.p3 = setup.loop;
  request.p4 = setup.loopStart;
  request.p5 = setup.loopEnd;
  request.queuePriority = 1;
  const uint32_t id = PostRequest(bgmQueue, request);
  if (id == 0) {
    MemFree(block);
    return 0;
  }
  if (!setup.wait) return 1;
  const int32_t result = bgmQueue.WaitResult(id, Clock());
  if (result > 0) {
    for (int32_t i = 0; i < setup.itemCount; ++i)
      while (!IsStreamActive(setup.items[i].channel) && initialised.load(std::memory_order_acquire) == 1)
        Clock().Sleep(1);
  }
  return result;
}

void CSound::SetVoiceLanguage(int32_t language) {
  if (initialised.load(std::memory_order_acquire) != 1) return;
  SoundRequest request{};
  request.type = kSoundReqVoiceLanguage;
  request.p1 = language;
  request.queuePriority = 1;
  PostRequest(seQueue, request);
}
