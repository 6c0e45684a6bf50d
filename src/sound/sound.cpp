#include "sound/sound.h"

#include <atomic>
#include <bitset>
#include <cstring>
#include <mutex>

#include "libmisc/errorlog.h"
#include "sound/sound_area.h"

namespace {

constexpr int32_t kStreamChannels = 17;

SoundTrace& Trace() { return GetSoundArea().trace; }

// The newest calls stay in the ring; the count goes on.
void Append(const SoundCall& call) {
  SoundTrace& trace = Trace();
  std::lock_guard<std::mutex> guard(trace.lock);
  trace.calls[trace.count % kSoundCallsKept] = call;
  trace.count += 1;
}

void Record(int32_t kind, int32_t a0 = 0, int32_t a1 = 0, int32_t a2 = 0, int32_t a3 = 0, float step = 0.0f,
            const char* name = nullptr) {
  SoundCall call{};
  call.kind = kind;
  call.args[0] = a0;
  call.args[1] = a1;
  call.args[2] = a2;
  call.args[3] = a3;
  call.step = step;
  if (name) std::strncpy(call.name, name, sizeof call.name - 1);
  Append(call);
}

bool Running() {
  const CSound* sound = GetSoundArea().current.load(std::memory_order_acquire);
  return sound && sound->initialised == 1;
}

}  // namespace

bool CSound::Init(void*) {
  {
    SoundTrace& trace = Trace();
    std::lock_guard<std::mutex> guard(trace.lock);
    trace.loaded.reset();
  }
  initialised = 1;
  return true;
}

int32_t CSound::Shutdown() {
  {
    SoundTrace& trace = Trace();
    std::lock_guard<std::mutex> guard(trace.lock);
    trace.loaded.reset();
  }
  initialised = 0;
  return 1;
}

int32_t CSound::StopBgm(int32_t channel, int32_t fadeMs) {
  if (initialised != 1) return 0;
  if (channel < 0 || channel >= kStreamChannels) return 0;
  Record(kSoundCallStopBgm, channel, fadeMs);
  return 1;
}

int32_t CSound::StopByName(const char* name, int32_t maximumCount, int32_t fadeMs) {
  if (initialised == 1) Record(kSoundCallStopByName, maximumCount, fadeMs, 0, 0, 0.0f, name ? name : "");
  return 0;
}

CSound* GetSound() { return GetSoundArea().current.load(std::memory_order_acquire); }
void SetSound(CSound* sound) { GetSoundArea().current.store(sound, std::memory_order_release); }

void BgmStateStep() { Record(kSoundCallBgmStateStep); }
void BgmVolumeStep() { Record(kSoundCallBgmVolumeStep); }
// The voice channels have no fades of their own yet: the slot only keeps its place in the tick.
void VoiceFadeStep() { Record(kSoundCallVoiceFadeStep); }
void UpdateSEFades(float frameStep) { Record(kSoundCallUpdateSEFades, 0, 0, 0, 0, frameStep); }

int32_t BgmPlay(int32_t number, int32_t a, int32_t b, int32_t c, const void*) {
  if (number == 999) return 0;  // the script's "leave the music as it is"
  if (!Running()) return 0;
  Record(kSoundCallBgmPlay, number, a, b, c);
  return 1;
}

int32_t LoadSE(int32_t number) {
  if (number > kSeCount - 1) {
    ErrorLog("LoadSE no over\n");
    return 0;
  }
  if (number < 0 || !Running()) return 0;
  Record(kSoundCallLoadSE, number);
  SoundTrace& trace = Trace();
  std::lock_guard<std::mutex> guard(trace.lock);
  trace.loaded.set(static_cast<size_t>(number));
  return 1;
}

int32_t IsLoadedSE(int32_t number) {
  if (number > kSeCount - 1) {
    ErrorLog("IsLoadedSE no over\n");
    return 0;
  }
  if (number < 0) return 0;
  if (!Running()) return -1;
  SoundTrace& trace = Trace();
  std::lock_guard<std::mutex> guard(trace.lock);
  return trace.loaded.test(static_cast<size_t>(number)) ? 1 : 0;
}

int32_t PlaySE3D(int32_t number, int32_t volume) {
  if (number < 0 || number > kSeCount - 1) {
    ErrorLog("PlaySE3D no over\n");
    return 0;
  }
  // A stopped engine ignores the play it is handed; the front end still reports it handed over.
  if (Running()) Record(kSoundCallPlaySE3D, number, volume);
  return 1;
}

int32_t PlaySE3D(int32_t number, int32_t volume, uint32_t group, float pitch, int32_t voiceFlag) {
  if (number < 0 || (!voiceFlag && number > kSeCount - 1)) {
    ErrorLog("PlaySE3D no over\n");
    return 0;
  }
  if (Running())
    Record(kSoundCallPlayGrouped, number, volume, static_cast<int32_t>(group), voiceFlag, pitch);
  return 1;
}

int32_t PlaySE3D(const SoundRequest* request) {
  if (!request || !Running()) return 1;
  SoundCall call{};
  call.kind = kSoundCallPlayRequest;
  call.args[0] = request->id;
  call.args[1] = request->volume;
  call.request = *request;
  call.request.options = nullptr;
  call.hasOptions = request->options != nullptr;
  if (request->options) std::memcpy(call.options, request->options, sizeof call.options);
  Append(call);
  return 1;
}

int32_t PlaySE(int32_t number, const float* position) {
  if (!Running()) return 1;
  SoundCall call{};
  call.kind = kSoundCallPlaySE;
  call.args[0] = number;
  call.args[1] = position != nullptr;
  if (position) call.request.x = position[0], call.request.y = position[1], call.request.z = position[2];
  Append(call);
  return 1;
}

int32_t PlaySE3D(int32_t id, const float* position, float volume, int32_t handle, float range, int32_t meter) {
  if (!Running()) return -1;
  SoundCall call{};
  call.kind = kSoundCallPlayRanged;
  call.args[0] = id;
  call.args[1] = handle;
  call.args[2] = meter;
  call.args[3] = position != nullptr;
  call.step = volume;
  if (position) call.request.x = position[0], call.request.y = position[1], call.request.z = position[2];
  call.request.f = range;
  Append(call);
  return -1;
}

int32_t StopSE(int32_t id, int32_t fade) {
  if (Running()) Record(kSoundCallStopSE, id, fade);
  return 1;
}

int32_t StopMusic(int32_t fadeMs) {
  CSound* sound = GetSound();
  return sound ? sound->StopBgm(GetSoundArea().musicChannelGroup * 8, fadeMs) : 0;
}

int32_t PlayVoice(int32_t voice, int32_t soundId, int32_t p1, int32_t p2) {
  if (Running()) Record(kSoundCallPlayVoice, voice, soundId, p1, p2);
  return 1;
}

bool IsSoundPlaying(int32_t id) {
  if (Running()) Record(kSoundCallIsPlaying, id);
  return false;
}

int32_t StopAllSE(int32_t fade) {
  if (Running()) Record(kSoundCallStopAllSE, fade);
  return 1;
}

int32_t StopSENumber(int32_t id, int32_t voice, int32_t maximumCount, int32_t fade) {
  if (Running()) Record(kSoundCallStopSENumber, id, voice, maximumCount, fade);
  return 1;
}

int32_t StopSELabel(int32_t label, int32_t fade) {
  if (Running()) Record(kSoundCallStopSELabel, label, fade);
  return 1;
}

int32_t SoundEnvRemap(int32_t kind) {
  if (Running()) Record(kSoundCallEnvRemap, kind);
  return -1;
}

void ResetSoundCalls() {
  SoundTrace& trace = Trace();
  std::lock_guard<std::mutex> guard(trace.lock);
  trace.count = 0;
}

int32_t SoundCallCount() {
  SoundTrace& trace = Trace();
  std::lock_guard<std::mutex> guard(trace.lock);
  return trace.count;
}

bool SoundCallAt(int32_t index, SoundCall* out) {
  SoundTrace& trace = Trace();
  std::lock_guard<std::mutex> guard(trace.lock);
  if (index < 0 || index >= trace.count || index < trace.count - kSoundCallsKept) return false;
  if (out) *out = trace.calls[index % kSoundCallsKept];
  return true;
}
