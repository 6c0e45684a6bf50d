#include "sound/sound_front_end.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/run_trace.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"
#include "sound/sound.h"
#include "sound/sound_area.h"
#include "sound/sound_engine.h"

// --- The engine through CSound --------------------------------------------------------------

CSound* CSoundEngineApi::S() const { return sound_ ? sound_ : GetSound(); }
bool CSoundEngineApi::Running() { return S() && S()->initialised.load(std::memory_order_acquire) == 1; }
uint32_t CSoundEngineApi::Play(const SoundPlayParams& params) { return S() ? S()->Play(params) : 0; }
int32_t CSoundEngineApi::WaitResult(uint32_t requestId) {
  return S() ? S()->seQueue.WaitResult(requestId, S()->Clock()) : -1;
}
int32_t CSoundEngineApi::LoadByName(const char* path, int32_t priority) {
  return S() ? S()->LoadByName(path, priority) : 0;
}
int32_t CSoundEngineApi::CountVoicesByName(const char* name) { return S() ? S()->CountVoicesByName(name) : -1; }
int32_t CSoundEngineApi::StopByName(const char* name, int32_t maximumCount, int32_t fadeMs) {
  return S() ? S()->StopByName(name, maximumCount, fadeMs) : 0;
}
int32_t CSoundEngineApi::IsPlaying(int32_t id) { return S() ? S()->IsPlaying(&id) : 0; }
int32_t CSoundEngineApi::SetVolumeById(int32_t id, float volume) {
  return S() ? S()->SetVolumeById(id, volume) : 0;
}
void CSoundEngineApi::PostRequest(const SoundRequest& request) {
  if (S()) S()->PostRequest(S()->seQueue, request);
}
bool CSoundEngineApi::HoldsLoadedName(const char* baseName) {
  if (!S()) return false;
  SysLockGuard guard(&S()->publishLock);
  for (const SoundData& d : S()->dataPublished)
    if (d.data && strncasecmp(d.name, baseName, sizeof d.name) == 0) return true;
  return false;
}

// --- The lock -----------------------------------------------------------------------------

void SoundFrontEndLock::Lock() {
  if (mutex) {
    mutex->lock();
    return;
  }
  int32_t expected = 0;
  while (!word.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
    expected = 0;
    hal::YieldThread();
  }
}

void SoundFrontEndLock::Unlock() {
  if (mutex) mutex->unlock();
  else word.store(0, std::memory_order_release);
}

namespace {

class Held {
 public:
  explicit Held(SoundFrontEnd* f) : f_(f) { f_->lock.Lock(); }
  ~Held() { Release(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  void Release() {
    if (f_) f_->lock.Unlock();
    f_ = nullptr;
  }

 private:
  SoundFrontEnd* f_;
};

constexpr float kRangeBoost = 1.7778f;
constexpr float kVolumeScale = 0.3334f;
constexpr float kFadeVolumeScale = 0.00003334f;
constexpr int32_t kReplaceFadeMs = 150;

const char* DataRoot(const SoundFrontEnd* f) { return f->pathContext ? f->pathContext->dataFolder : ""; }

bool EngineRunning(SoundFrontEnd* f) { return f->engine && f->engine->Running(); }

const char* VoiceFolder(const SoundFrontEnd* f) {
  return f->hooks && f->hooks->voiceLanguage && f->hooks->voiceLanguage() == 1 ? "voice/" : "voice_en/";
}

void BuildPath(const SoundFrontEnd* f, const char* folder, const char* name, char* out) {
  SafeFormat(out, kSoundNameSize, "%s/%s%s.opus", DataRoot(f), folder, name);
}

bool InRange(bool isVoice, int32_t number) {
  return number >= 0 && number < (isVoice ? kVoiceTableSize : kSeTableSize);
}

// The re-trigger interval: false refuses the play, else the slot is taken. Caller holds the lock.
bool TakeRetrigger(SoundFrontEnd* f, int32_t number, int8_t interval) {
  for (const SERetriggerSlot& s : f->retriggerSlots)
    if (s.number == number && s.remaining > 0.0f) return false;
  SERetriggerSlot* chosen = nullptr;
  for (SERetriggerSlot& s : f->retriggerSlots) {
    if (s.number == -1) {
      chosen = &s;
      break;
    }
    if (!chosen || s.remaining < chosen->remaining) chosen = &s;
  }
  chosen->number = number;
  chosen->remaining = static_cast<float>(interval);
  return true;
}

struct PlayShape {
  bool positional;
  float x, y, z;
  bool loop;
  int32_t soundId;
  bool unscaledRange;
  float range;
  int32_t meter;
  const SoundEnvelopePoint* envelope;
  int32_t envelopeCount;
};

// Step 6: the record handed to the engine; the caller holds the lock and releases it after.
void HandOver(SoundFrontEnd* f, const char* path, const PlayShape& s, float volume, float pitch, bool reverb) {
  SoundPlayParams p{};
  SafeCopyString(p.name, path, sizeof p.name);
  p.priority = 0;
  p.volume = volume;
  p.ids[0] = s.soundId;
  p.idCount = 1;
  p.loop = s.loop ? 1 : 0;
  p.loopStart = -1;
  p.loopEnd = -1;
  if (s.positional) {
    p.position[0] = s.x, p.position[1] = s.y, p.position[2] = s.z;
    p.distanceScale = s.range * f->distanceScale * (s.unscaledRange ? 1.0f : kRangeBoost);
    p.is3D = 1;
  } else {
    p.distanceScale = 1.0f;
  }
  p.meter = s.meter;
  p.pitch = pitch;
  p.reverbSend = reverb ? 0 : -1;
  p.envelope = s.envelope;
  p.envelopeCount = s.envelopeCount;
  p.voiceHandle = -1;
  p.group = 0;
  if (!f->engine) return;
  const uint32_t request = f->engine->Play(p);
  if (s.loop && request != 0) f->engine->WaitResult(request);
}

float PlayVolume(const SoundFrontEnd* f, float factor, float master, int32_t soundId) {
  float v = master * factor * factor;
  if (soundId != kChatterSoundId && f->hooks && f->hooks->chatterPlaying && f->hooks->chatterPlaying()) v *= 0.5f;
  return v * kVolumeScale;
}

// A '.' in a folder of the data root is no extension.
void CutExtension(char* path) {
  char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  if (dot && (!slash || dot > slash)) *dot = '\0';
}

int32_t EnvelopeCount(const SoundEnvelopePoint* envelope, bool loop) {
  if (!envelope) return 0;
  return loop ? kSoundEnvelopePoints - 1 : kSoundEnvelopePoints;
}

}  // namespace

float SoundOptionVolume(int32_t level) {
  level = std::clamp(level, 0, 9);
  return 1.0f - static_cast<float>((9 - level) * 1111) * 0.0001f;
}

void SetSoundEnvDefaults(SoundEnvRecord* r) {
  static constexpr float kDefaults[kSoundEnvParams] = {1.0f,   -10000.0f, -10000.0f, 20000.0f, 0.1f, 1.0f,
                                                       -10000.0f, 0.0f,   -10000.0f, 0.0f,     0.0f, 0.0f};
  r->alias = -1;
  std::memcpy(r->params, kDefaults, sizeof kDefaults);
}

void ResetSoundFrontEnd(SoundFrontEnd* f, SoundEngineApi* engine, PathState* pathContext) {
  std::memset(f->seTable, 0, sizeof f->seTable);
  std::memset(f->voiceTable, 0, sizeof f->voiceTable);
  for (SoundEnvRecord& r : f->soundEnvTable) SetSoundEnvDefaults(&r);
  std::memset(f->fadeSlots, 0, sizeof f->fadeSlots);
  f->pathContext = pathContext;
  f->engine = engine;
  f->lock.word.store(0, std::memory_order_relaxed);
  f->distanceScale = 10.0f;
  f->listenerPosition[0] = f->listenerPosition[1] = f->listenerPosition[2] = 0.0f;
  f->listenerFront[0] = 0.0f, f->listenerFront[1] = -1.0f, f->listenerFront[2] = 0.0f;
  for (SERetriggerSlot& s : f->retriggerSlots) s = SERetriggerSlot{-1, 0.0f};
  f->seMasterVolume = 1.0f;
  f->voiceMasterVolume = 1.0f;
  f->currentSoundEnv = 0;
  f->hooks = &GetSoundArea().frontEndHooks;
}

void CopyTableName(char* out, const char* name) {
  const char* dot = std::strrchr(name, '.');
  const size_t length = std::min<size_t>(dot ? static_cast<size_t>(dot - name) : std::strlen(name),
                                         kSoundTableName - 1);
  std::memcpy(out, name, length);
  out[length] = '\0';
}

int32_t PlaySE3D(SoundFrontEnd* f, int32_t number, bool positional, float x, float y, float z, int32_t volume,
                 bool loop, int32_t soundId, bool unscaledRange, float range, bool isVoice, int32_t meter,
                 const SoundEnvelopePoint* envelope) {
  Held held(f);
  if (!InRange(isVoice, number)) {
    ErrorLog("PlaySE3D no over\n");
    return 0;
  }
  const bool positionless = isVoice ? f->voiceTable[number].positionless != 0 : f->seTable[number].positionless != 0;
  if (positional && positionless) {
    // The lock is not re-entrant: the plain play takes it again.
    held.Release();
    PlaySE2D(f, number, volume, loop, soundId, isVoice, meter, envelope);
    return 0;
  }
  PlayShape shape{positional, x, y, z, loop, soundId, unscaledRange, range, meter, envelope,
                  EnvelopeCount(envelope, loop)};
  char path[kSoundNameSize];
  float factor = 0.0f;
  float pitch = 1.0f;
  bool reverb = false;
  float master = 1.0f;
  if (isVoice) {
    const VoiceTableEntry& e = f->voiceTable[number];
    const int32_t id = kVoiceIdBase + e.voiceNumber;
    if (f->engine && f->engine->IsPlaying(id)) {
      if (e.samePlayingPolicy == 0) StopSE(f, id, kReplaceFadeMs);
      else if (e.samePlayingPolicy == 1) return 0;
    }
    if (soundId != kChatterSoundId && soundId != kTalkSoundId) shape.soundId = id;
    BuildPath(f, VoiceFolder(f), e.name, path);
    if (!e.name[0]) return 1;
    factor = static_cast<float>(e.volume) * static_cast<float>(volume) * 0.0001f;
    reverb = e.reverbSend != 0;
    master = f->voiceMasterVolume;
  } else {
    const SETableEntry& e = f->seTable[number];
    if (e.retriggerInterval > 0 && !TakeRetrigger(f, number, e.retriggerInterval)) return 0;
    if (e.maxPlaying > 0 && f->engine) {
      const int32_t count = f->engine->CountVoicesByName(e.name);
      if (count >= e.maxPlaying) {
        if (e.refuseAtLimit) return 0;
        f->engine->StopByName(e.name, count - e.maxPlaying + 1, kReplaceFadeMs);
      }
    }
    BuildPath(f, "se/", e.name, path);
    if (!e.name[0]) return 1;
    pitch = std::pow(1.0293f, static_cast<float>(e.pitchStep));
    factor = static_cast<float>(e.volume) * static_cast<float>(volume) * 0.0001f;
    reverb = e.reverbSend != 0;
    master = f->seMasterVolume;
  }
  RUN_TRACE_EVENT("%s %d", isVoice ? "voice" : "sound", number);
  HandOver(f, path, shape, PlayVolume(f, factor, master, shape.soundId), pitch, reverb);
  return 1;
}

int32_t PlaySE2D(SoundFrontEnd* f, int32_t number, int32_t volume, bool loop, int32_t soundId, bool isVoice,
                 int32_t meter, const SoundEnvelopePoint* envelope) {
  return PlaySE3D(f, number, false, 0.0f, 0.0f, 0.0f, volume, loop, soundId, false, 1.0f, isVoice, meter, envelope);
}

int32_t PlaySEAt(SoundFrontEnd* f, int32_t number, const float* position, int32_t volume, bool loop, int32_t soundId,
                 bool unscaledRange, float range, bool isVoice, int32_t meter, const SoundEnvelopePoint* envelope) {
  const float x = position ? position[0] : 0.0f;
  const float y = position ? position[1] : 0.0f;
  const float z = position ? position[2] : 0.0f;
  return PlaySE3D(f, number, true, x, y, z, volume, loop, soundId, unscaledRange, range, isVoice, meter, envelope);
}

int32_t PlaySoundFile(SoundFrontEnd* f, const char* path, bool positional, float x, float y, float z, float volume,
                      bool loop, int32_t soundId, bool unscaledRange, float range, float pitch, bool reverbSend,
                      int32_t meter, const SoundEnvelopePoint* envelope, int32_t envelopeCount) {
  if (!path || !path[0]) return 0;
  Held held(f);
  const PlayShape shape{positional, x,     y,     z,        loop,
                        soundId,    unscaledRange, range, meter, envelope,
                        envelope ? std::clamp(envelopeCount, 0, kSoundEnvelopePoints) : 0};
  HandOver(f, path, shape, PlayVolume(f, volume, f->seMasterVolume, soundId), pitch, reverbSend);
  return 1;
}

void LoadSE(SoundFrontEnd* f, int32_t number) {
  Held held(f);
  if (!InRange(false, number)) {
    ErrorLog("LoadSE no over\n");
    return;
  }
  // A row without a file plays nothing, so it loads nothing either.
  if (!f->seTable[number].name[0]) return;
  char path[kSoundNameSize];
  SafeFormatUtf8(path, sizeof path, "%s/%s%s.opus", DataRoot(f), "se/", f->seTable[number].name);
  if (f->engine) f->engine->LoadByName(path, 0);
}

int32_t IsLoadedSE(SoundFrontEnd* f, int32_t number) {
  if (!InRange(false, number)) {
    ErrorLog("IsLoadedSE no over\n");
    return 0;
  }
  char path[kSoundNameSize];
  BuildPath(f, "se/", f->seTable[number].name, path);
  if (!EngineRunning(f)) return -1;
  char base[kSoundTableName];
  PathBaseName(base, path, sizeof base);
  if (f->engine->HoldsLoadedName(base)) return 1;
  return FileIsInMemory(path) ? 3 : 0;
}

void StopSE(SoundFrontEnd* f, int32_t soundId, int32_t fadeMs) {
  if (!EngineRunning(f)) return;
  SoundRequest r{};
  r.type = kSoundReqStop;
  r.p1 = 2;
  r.ids[0] = soundId;
  r.idCount = 1;
  r.p5 = fadeMs;
  r.queuePriority = 1;
  f->engine->PostRequest(r);
}

void StopAllSE(SoundFrontEnd* f, int32_t fadeMs) {
  if (EngineRunning(f)) {
    SoundRequest r{};
    r.type = kSoundReqStop;
    r.p1 = 0;
    r.p5 = fadeMs;
    r.queuePriority = 1;
    f->engine->PostRequest(r);
  }
  Held held(f);
  std::memset(f->fadeSlots, 0, sizeof f->fadeSlots);
}

void SetSoundListener(SoundFrontEnd* f, const float* position, const float* direction) {
  std::memcpy(f->listenerPosition, position, sizeof f->listenerPosition);
  std::memcpy(f->listenerFront, direction, sizeof f->listenerFront);
  if (!EngineRunning(f)) return;
  SoundRequest r{};
  r.type = kSoundReqSet3D;
  r.p1 = 0;
  r.f1 = position[0], r.f2 = position[1], r.f3 = position[2];
  r.f4 = direction[0], r.f5 = direction[1], r.f6 = direction[2];
  r.f7 = position[0], r.f8 = position[1], r.f9 = position[2];
  f->engine->PostRequest(r);
}

void SetSoundPosition(SoundFrontEnd* f, int32_t soundId, const float* x, const float* y, const float* z) {
  if (!EngineRunning(f)) return;
  SoundRequest r{};
  r.type = kSoundReqSet3D;
  r.p1 = 2;
  r.ids[0] = soundId;
  r.idCount = 1;
  r.f1 = x ? *x : 0.0f;
  r.f2 = y ? *y : 0.0f;
  r.f3 = z ? *z : 0.0f;
  f->engine->PostRequest(r);
}

void UpdateSEFades(SoundFrontEnd* f, float step) {
  // Script commands on the character jobs start fades while the main thread steps them.
  Held held(f);
  for (SEFadeSlot& s : f->fadeSlots) {
    if (s.soundId == 0 || s.duration <= 0) continue;
    s.elapsed += step;
    const float t = std::min(s.elapsed / static_cast<float>(s.duration), 1.0f);
    const auto level = static_cast<int32_t>(static_cast<float>(s.targetVolume) * t +
                                            (1.0f - t) * static_cast<float>(s.startVolume) + 0.5f);
    // A slot naming no table entry fades from no base volume.
    const bool inTable = s.tableIndex >= 0 && s.tableIndex < kSeTableSize;
    const float base = inTable ? static_cast<float>(f->seTable[s.tableIndex].volume) : 0.0f;
    if (f->engine)
      f->engine->SetVolumeById(s.soundId, static_cast<float>(level) * base * f->seMasterVolume * kFadeVolumeScale);
    if (s.elapsed >= static_cast<float>(s.duration)) s = SEFadeSlot{};
  }
  for (SERetriggerSlot& s : f->retriggerSlots) {
    if (s.remaining <= 0.0f) continue;
    s.remaining -= step;
    if (s.remaining <= 0.0f) s = SERetriggerSlot{-1, 0.0f};
  }
}

bool StartSEFade(SoundFrontEnd* f, int32_t tableIndex, int32_t soundId, int32_t startVolume, int32_t targetVolume,
                 int32_t duration) {
  if (soundId == 0) return false;
  Held held(f);
  // A sound already fading takes the new fade in its slot.
  SEFadeSlot* chosen = nullptr;
  for (SEFadeSlot& s : f->fadeSlots)
    if (!chosen && s.soundId == soundId) chosen = &s;
  for (SEFadeSlot& s : f->fadeSlots)
    if (!chosen && s.soundId == 0) chosen = &s;
  if (!chosen) return false;
  *chosen = SEFadeSlot{tableIndex, soundId, startVolume, targetVolume, std::max(duration, 1), 0.0f};
  return true;
}

void MakeSoundPath(SoundFrontEnd* f, const char* name, char* out) {
  char path[kSoundNameSize];
  {
    Held held(f);
    SafeFormat(path, sizeof path, "%s/%s", DataRoot(f), name ? name : "");
  }
  CutExtension(path);
  const size_t length = std::strlen(path);
  if (length + 5 < sizeof path) std::memcpy(path + length, ".opus", 6);
  if (out) std::memcpy(out, path, sizeof path);
}

void SoundFilePath(SoundFrontEnd* f, const char* name, char* out) {
  char path[kSoundNameSize];
  {
    Held held(f);
    SafeFormat(path, sizeof path, "%s/%s", DataRoot(f), name ? name : "");
  }
  CutExtension(path);
  if (out) std::memcpy(out, path, sizeof path);
}
