#include "sound/sound.h"

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "libmisc/errorlog.h"
#include "sound/sound_area.h"
#include "sound/sound_front_end.h"

namespace {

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

// The table front end once InitSoundFrontEnd has filled it.
SoundFrontEnd* Tables() { return GetSoundArea().tables.load(std::memory_order_acquire); }
void RecordRequest(const SePlayRequest& r);
void RecordPlaySE(int32_t number, const float* position);

bool Running() {
  const CSound* sound = GetSoundArea().current.load(std::memory_order_acquire);
  return sound && sound->initialised.load(std::memory_order_acquire) == 1;
}

// A fresh engine plays nothing and has no fades running.
void ResetFrontEnd() {
  SoundArea& area = GetSoundArea();
  std::lock_guard<std::mutex> guard(area.frontLock);
  area.frontEnd = MusicFrontEnd{};
}

}  // namespace

void SoundFrontEndStart() {
  ResetFrontEnd();
  SoundTrace& trace = Trace();
  std::lock_guard<std::mutex> guard(trace.lock);
  trace.loaded.reset();
}

void SoundFrontEndStop() {
  SoundTrace& trace = Trace();
  std::lock_guard<std::mutex> guard(trace.lock);
  trace.loaded.reset();
}

void TraceSoundCall(int32_t kind, int32_t a0, int32_t a1, const char* name) {
  Record(kind, a0, a1, 0, 0, 0.0f, name);
}

void InstallSoundFrontEnd(SoundFrontEnd* frontEnd) { GetSoundArea().tables.store(frontEnd, std::memory_order_release); }
SoundFrontEnd* InstalledSoundFrontEnd() { return Tables(); }

CSound* GetSound() { return GetSoundArea().current.load(std::memory_order_acquire); }
void SetSound(CSound* sound) { GetSoundArea().current.store(sound, std::memory_order_release); }

// Each running fade moves on by the step; a finished one frees its slot. The volumes reach the
// sounds once the mixer exists.
void UpdateSEFades(float frameStep) {
  Record(kSoundCallUpdateSEFades, 0, 0, 0, 0, frameStep);
  if (SoundFrontEnd* tables = Tables()) UpdateSEFades(tables, frameStep);
  SoundArea& area = GetSoundArea();
  std::lock_guard<std::mutex> guard(area.frontLock);
  for (SeFadeSlot& slot : area.frontEnd.seFades) {
    if (slot.label == 0 && slot.frames == 0) continue;
    slot.elapsed += frameStep;
    if (slot.elapsed >= static_cast<float>(slot.frames)) slot = SeFadeSlot{};
  }
}

void ReadSoundFrontEnd(MusicFrontEnd* out) {
  SoundArea& area = GetSoundArea();
  std::lock_guard<std::mutex> guard(area.frontLock);
  *out = area.frontEnd;
}

bool StartSEFade(int32_t id, int32_t label, int32_t startVolume, int32_t targetVolume, int32_t frames) {
  // The table front end runs the fade on the playing sound; the script's record keeps its copy.
  if (SoundFrontEnd* tables = Tables()) StartSEFade(tables, id, label, startVolume, targetVolume, frames);
  SoundArea& area = GetSoundArea();
  std::lock_guard<std::mutex> guard(area.frontLock);
  SeFadeSlot* chosen = nullptr;
  for (SeFadeSlot& slot : area.frontEnd.seFades)
    if (!chosen && slot.label == label && (slot.label != 0 || slot.frames != 0)) chosen = &slot;
  for (SeFadeSlot& slot : area.frontEnd.seFades)
    if (!chosen && slot.label == 0 && slot.frames == 0) chosen = &slot;
  if (!chosen) return false;
  *chosen = SeFadeSlot{id, label, startVolume, targetVolume, std::max(frames, 1), 0.0f};
  return true;
}

void SetEffectPreset(int32_t preset) {
  SoundArea& area = GetSoundArea();
  std::lock_guard<std::mutex> guard(area.frontLock);
  area.frontEnd.effectPreset = preset >= 0 && preset < kEffectPresets ? preset : 0;
}

int32_t LoadSE(int32_t number) {
  if (number < 0 || number > kSeCount - 1) {
    ErrorLog("LoadSE no over\n");
    return 0;
  }
  if (SoundFrontEnd* tables = Tables()) LoadSE(tables, number);
  if (!Running()) return 0;
  Record(kSoundCallLoadSE, number);
  SoundTrace& trace = Trace();
  std::lock_guard<std::mutex> guard(trace.lock);
  trace.loaded.set(static_cast<size_t>(number));
  return 1;
}

int32_t IsLoadedSE(int32_t number) {
  if (number < 0 || number > kSeCount - 1) {
    ErrorLog("IsLoadedSE no over\n");
    return 0;
  }
  if (SoundFrontEnd* tables = Tables()) return IsLoadedSE(tables, number);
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
  if (SoundFrontEnd* tables = Tables()) return PlaySE2D(tables, number, volume, false, 0, false, -1, nullptr);
  return 1;
}

int32_t PlaySE3D(int32_t number, int32_t volume, uint32_t group, float pitch, int32_t voiceFlag) {
  if (number < 0 || (!voiceFlag && number > kSeCount - 1)) {
    ErrorLog("PlaySE3D no over\n");
    return 0;
  }
  if (Running())
    Record(kSoundCallPlayGrouped, number, volume, static_cast<int32_t>(group), voiceFlag, pitch);
  // The table sets the pitch.
  if (SoundFrontEnd* tables = Tables())
    return PlaySE2D(tables, number, volume, false, static_cast<int32_t>(group), voiceFlag != 0, -1, nullptr);
  return 1;
}

int32_t PlaySE3D(const SePlayRequest* request) {
  if (!request) return 1;
  if (SoundFrontEnd* tables = Tables()) {
    // The options block is the four envelope points.
    SoundEnvelopePoint envelope[kSoundEnvelopePoints];
    if (request->options) std::memcpy(envelope, request->options, sizeof envelope);
    const SePlayRequest& r = *request;
    const int32_t result = PlaySE3D(tables, r.id, r.positioned != 0, r.x, r.y, r.z, r.volume, r.a != 0, r.b, r.c != 0,
                                    r.f, r.voice != 0, r.d, r.options ? envelope : nullptr);
    if (!Running()) return result;
    RecordRequest(*request);
    return result;
  }
  if (!Running()) return 1;
  RecordRequest(*request);
  return 1;
}

namespace {
void RecordRequest(const SePlayRequest& r) {
  const SePlayRequest* request = &r;
  SoundCall call{};
  call.kind = kSoundCallPlayRequest;
  call.args[0] = request->id;
  call.args[1] = request->volume;
  call.request = *request;
  call.request.options = nullptr;
  call.hasOptions = request->options != nullptr;
  if (request->options) std::memcpy(call.options, request->options, sizeof call.options);
  Append(call);
}
}  // namespace

int32_t PlaySE(int32_t number, const float* position) {
  if (SoundFrontEnd* tables = Tables()) {
    const int32_t result = position ? PlaySEAt(tables, number, position, 100, false, 0, false, 1.0f, false, -1, nullptr)
                                    : PlaySE2D(tables, number, 100, false, 0, false, -1, nullptr);
    if (Running()) RecordPlaySE(number, position);
    return result;
  }
  if (!Running()) return 1;
  RecordPlaySE(number, position);
  return 1;
}

namespace {
void RecordPlaySE(int32_t number, const float* position) {
  SoundCall call{};
  call.kind = kSoundCallPlaySE;
  call.args[0] = number;
  call.args[1] = position != nullptr;
  if (position) call.request.x = position[0], call.request.y = position[1], call.request.z = position[2];
  Append(call);
}
}  // namespace

int32_t PlaySE3D(int32_t id, const float* position, float volume, int32_t handle, float range, int32_t meter) {
  int32_t result = -1;
  // A character's play is a voice line.
  if (SoundFrontEnd* tables = Tables())
    result = position ? PlaySEAt(tables, id, position, static_cast<int32_t>(volume), false, handle, false, range, true,
                                 meter, nullptr)
                      : PlaySE2D(tables, id, static_cast<int32_t>(volume), false, handle, true, meter, nullptr);
  if (!Running()) return result;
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
  return result;
}

int32_t StopSE(int32_t id, int32_t fade) {
  if (Running()) Record(kSoundCallStopSE, id, fade);
  if (SoundFrontEnd* tables = Tables()) StopSE(tables, id, fade);
  return 1;
}

int32_t PlayVoice(int32_t voice, int32_t soundId, int32_t p1, int32_t p2) {
  if (Running()) Record(kSoundCallPlayVoice, voice, soundId, p1, p2);
  // A voice line of the voice table, unplaced, at the table's volume.
  if (SoundFrontEnd* tables = Tables()) return PlaySE2D(tables, voice, 100, false, soundId, true, -1, nullptr);
  return 1;
}

bool IsSoundPlaying(int32_t id) {
  if (Running()) Record(kSoundCallIsPlaying, id);
  SoundFrontEnd* tables = Tables();
  return tables && tables->engine && tables->engine->IsPlaying(id) != 0;
}

int32_t StopAllSE(int32_t fade) {
  if (Running()) Record(kSoundCallStopAllSE, fade);
  if (SoundFrontEnd* tables = Tables()) StopAllSE(tables, fade);
  return 1;
}

// The entry's name stops the sounds of its file, oldest first; an entry without a file has
// nothing playing.
int32_t StopSENumber(int32_t id, int32_t voice, int32_t maximumCount, int32_t fade) {
  if (Running()) Record(kSoundCallStopSENumber, id, voice, maximumCount, fade);
  SoundFrontEnd* tables = Tables();
  if (!tables || !tables->engine) return 1;
  const char* name = nullptr;
  if (voice) {
    if (id >= 0 && id < kVoiceTableSize) name = tables->voiceTable[id].name;
  } else if (id >= 0 && id < kSeTableSize) {
    name = tables->seTable[id].name;
  }
  if (name && name[0]) tables->engine->StopByName(name, maximumCount, fade);
  return 1;
}

// A label is the sound id the plays carried.
int32_t StopSELabel(int32_t label, int32_t fade) {
  if (Running()) Record(kSoundCallStopSELabel, label, fade);
  if (SoundFrontEnd* tables = Tables()) StopSE(tables, label, fade);
  return 1;
}

// The environment table's alias of the kind; -1 (keep the kind) without one or outside the table.
int32_t SoundEnvRemap(int32_t kind) {
  if (Running()) Record(kSoundCallEnvRemap, kind);
  const SoundFrontEnd* tables = Tables();
  if (!tables || kind < 0 || kind >= kSoundEnvRecords) return -1;
  return tables->soundEnvTable[kind].alias;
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
