// A recording stand-in for the sound engine behind the table front end: every play, stop,
// volume and 3D request kept in call order; playing ids, voice counts and loaded names set by
// the test. Thread-safe, so job threads may play while the main thread steps fades.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sound/sound_engine.h"
#include "sound/sound_front_end.h"

class FakeCSound final : public SoundEngineApi {
 public:
  struct Volume {
    int32_t id;
    float volume;
  };
  struct StopByNameCall {
    std::string name;
    int32_t count;
    int32_t fadeMs;
  };

  bool Running() override { return running; }
  uint32_t Play(const SoundPlayParams& p) override {
    if (!recording) return playsCounted.fetch_add(1, std::memory_order_relaxed) + 1;
    std::lock_guard<std::mutex> guard(mutex);
    plays.push_back(p);
    return nextRequest++;
  }
  int32_t WaitResult(uint32_t id) override {
    std::lock_guard<std::mutex> guard(mutex);
    waits.push_back(id);
    return 1;
  }
  int32_t LoadByName(const char* path, int32_t) override {
    std::lock_guard<std::mutex> guard(mutex);
    loads.emplace_back(path);
    return 1;
  }
  int32_t CountVoicesByName(const char* name) override {
    if (!recording) return countedVoices;
    std::lock_guard<std::mutex> guard(mutex);
    int32_t n = 0;
    for (const std::string& v : voiceNames) n += v == name ? 1 : 0;
    return n;
  }
  int32_t StopByName(const char* name, int32_t count, int32_t fadeMs) override {
    if (!recording) return 0;
    std::lock_guard<std::mutex> guard(mutex);
    stopsByName.push_back({name, count, fadeMs});
    return 0;
  }
  int32_t IsPlaying(int32_t id) override {
    std::lock_guard<std::mutex> guard(mutex);
    return playing.count(id) ? 1 : 0;
  }
  int32_t SetVolumeById(int32_t id, float volume) override {
    std::lock_guard<std::mutex> guard(mutex);
    volumes.push_back({id, volume});
    return 1;
  }
  void PostRequest(const SoundRequest& r) override {
    std::lock_guard<std::mutex> guard(mutex);
    requests.push_back(r);
  }
  bool HoldsLoadedName(const char* base) override {
    std::lock_guard<std::mutex> guard(mutex);
    return loadedNames.count(base) != 0;
  }

  void Clear() {
    std::lock_guard<std::mutex> guard(mutex);
    plays.clear();
    waits.clear();
    loads.clear();
    stopsByName.clear();
    volumes.clear();
    requests.clear();
  }
  // The sound ids the stop requests named (selector 2), in order.
  std::vector<int32_t> StoppedIds() {
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<int32_t> ids;
    for (const SoundRequest& r : requests)
      if (r.type == kSoundReqStop && r.p1 == 2) ids.push_back(r.ids[0]);
    return ids;
  }

  std::mutex mutex;
  bool running = true;
  // Off: plays are only counted and every name counts countedVoices voices, with no lock of
  // the fake's own (the benchmark measures the front end's lock alone).
  bool recording = true;
  std::atomic<uint32_t> playsCounted{0};
  int32_t countedVoices = 0;
  uint32_t nextRequest = 1;
  std::vector<SoundPlayParams> plays;
  std::vector<uint32_t> waits;
  std::vector<std::string> loads;
  std::vector<StopByNameCall> stopsByName;
  std::vector<Volume> volumes;
  std::vector<SoundRequest> requests;
  std::set<int32_t> playing;
  std::vector<std::string> voiceNames;  // one entry per playing voice
  std::set<std::string> loadedNames;
};
