#include "sound/sound_voice.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/maths.h"
#include "sound/sound_engine.h"

namespace {

constexpr uint32_t kPlayMaxAgeUs = 2000000;
constexpr uint32_t kUpdatePeriodUs = 16000;
constexpr int32_t kFadeStepMaxUs = 200000;
constexpr float kPanTwoPi = 6.283186f;
constexpr float kPanPi = 3.141593f;
constexpr int32_t kMaxMatrixChannels = 8;

float Clamp04(float v) { return std::clamp(v, 0.0f, 4.0f); }

// Brings an angle into -2 pi .. 2 pi.
float WrapTwoPi(float a) {
  while (a > kPanTwoPi) a -= kPanTwoPi;
  while (a < -kPanTwoPi) a += kPanTwoPi;
  return a;
}

}  // namespace

bool SoundVoice::MatchIds(const int32_t* otherIds, int32_t count) const {
  if (count < 1) return false;
  const int32_t own = std::clamp(idCount, 0, 4);
  for (int32_t i = 0; i < own; ++i)
    for (int32_t j = 0; j < count; ++j)
      if (ids[i] == otherIds[j]) return true;
  return false;
}

void FillEnvelopeTimes(SoundEnvelopeTime* envelope, int32_t count, uint32_t total) {
  uint32_t sum = 0;
  uint32_t open = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (envelope[i].duration == -1) ++open;
    else sum += static_cast<uint32_t>(envelope[i].duration);
  }
  if (open == 0) return;
  const uint32_t share = sum < total ? (total - sum) / open : 0;
  for (int32_t i = 0; i < count; ++i)
    if (envelope[i].duration == -1) envelope[i].duration = static_cast<int32_t>(share);
}

void BuildOutputMatrix(float* matrix, int32_t outputs, float left, float right, int32_t channels, uint32_t mask) {
  const int32_t n = std::clamp(channels, 0, kMaxMatrixChannels);
  std::fill(matrix, matrix + outputs * n, 0.0f);
  if (outputs != 2) return;
  if (n == 1) {
    matrix[0] = left;
    matrix[1] = right;
  } else if (n == 2) {
    matrix[0] = left;
    matrix[3] = right;
  } else if (n >= 3 && n == channels) {
    constexpr uint32_t kLeft[] = {0x1, 0x10, 0x40, 0x200, 0x1000, 0x8000};
    constexpr uint32_t kRight[] = {0x2, 0x20, 0x80, 0x400, 0x4000, 0x20000};
    // A speaker's channel is the number of mask bits below its own.
    auto channelOf = [mask](uint32_t bit) { return std::popcount(mask & (bit - 1)); };
    for (uint32_t bit : kLeft)
      if ((mask & bit) && channelOf(bit) < n) matrix[0 * n + channelOf(bit)] = left;
    for (uint32_t bit : kRight)
      if ((mask & bit) && channelOf(bit) < n) matrix[1 * n + channelOf(bit)] = right;
  }
}

hal::audio::SourceVoice* CSound::SourceOf(int32_t voice) const {
  return static_cast<hal::audio::SourceVoice*>(voiceTable[voice]);
}

bool CSound::HasQueuedBuffers(int32_t voice) const {
  const hal::audio::SourceVoice* source = SourceOf(voice);
  return source && source->GetState().buffersQueued > 0;
}

void CSound::DestroyVoice(int32_t voice) {
  hal::audio::SourceVoice* source = SourceOf(voice);
  if (!source) return;
  source->DestroyVoice();
  voiceTable[voice] = nullptr;
  SoundVoice& v = voices[voice];
  v.Reset();
  v.volume = 0.0f;
  v.pitch = 0.0f;
}

void CSound::RefreshVoices() {
  for (int32_t i = 0; i < kSoundVoices; ++i) {
    if (HasQueuedBuffers(i)) {
      voices[i].active = 1;
    } else {
      DestroyVoice(i);
      voices[i].active = 0;
    }
  }
  for (int32_t d = 0; d < kSoundDataRecords; ++d) {
    SoundData& record = data[d];
    record.inUse = 0;
    record.kept = 0;
    if (!record.data) continue;
    for (const SoundVoice& v : voices) {
      if (!v.active || v.soundIndex != d) continue;
      record.inUse = 1;
      record.kept |= v.loop;
    }
  }
}

void CSound::Compute3D(int32_t voice, float* gain, float* pan) {
  const SoundVoice& v = voices[voice];
  const float dx = v.position[0] - listener.position[0];
  const float dy = v.position[1] - listener.position[1];
  const float dz = v.position[2] - listener.position[2];
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float g = std::clamp((800.0f - d * v.distanceScale) * 0.0011111111f, 0.0f, 1.0f);
  *gain = g * g;

  const float a = WrapTwoPi(SafeAtan2(v.position[0] - listener.panOrigin[0], v.position[1] - listener.panOrigin[1]));
  const float f = WrapTwoPi(SafeAtan2(listener.facing[0], listener.facing[1]));
  float u = a - f;
  while (u > kPanPi) u -= kPanTwoPi;
  while (u < -kPanPi) u += kPanTwoPi;
  u *= 0.6366197f;
  if (u < -1.0f) u = -2.0f - u;
  *pan = u > 1.0f ? 2.0f - u : u;
}

void CSound::ApplyVoiceMix(int32_t voice, float volume, float pan, uint32_t operationSet) {
  SoundVoice& v = voices[voice];
  const float g = groupVolume[std::clamp(v.group, 0, kSoundGroups - 1)];
  float left = 1.0f, right = 1.0f;
  if (pan != 0.0f) {
    while (pan > 400.0f) pan -= 400.0f;
    while (pan < -400.0f) pan += 400.0f;
    const float s = std::sin(pan * 1.5707963f);
    left = std::sqrt(std::clamp(1.0f - s, 0.0f, 1.0f));
    right = std::sqrt(std::clamp(1.0f + s, 0.0f, 1.0f));
  }
  if (outputFormat[2] != 2) {
    ErrorLog("Output device audio channnel support only 2\n");
    return;
  }
  int32_t channels = 1;
  uint32_t mask = 0;
  if (v.soundIndex >= 0 && v.soundIndex < kSoundDataRecords) {
    channels = data[v.soundIndex].channels;
    mask = static_cast<uint32_t>(data[v.soundIndex].channelMask);
  }
  float matrix[2 * kMaxMatrixChannels];
  BuildOutputMatrix(matrix, 2, left * volume * g, right * volume * g, channels, mask);
  if (hal::audio::SourceVoice* source = SourceOf(voice)) {
    const uint32_t n = static_cast<uint32_t>(std::clamp(channels, 1, kMaxMatrixChannels));
    for (hal::audio::Voice* destination : v.destination)
      if (destination) source->SetOutputMatrix(destination, n, 2, matrix, operationSet);
  }
  v.appliedVolume = volume;
  v.pan = pan;
}

void CSound::ApplyStreamVolume(int32_t channel) {
  if (channel < 0 || channel >= kStreamChannels) return;
  CSoundStream& stream = streams[channel];
  if (outputFormat[2] != 2) {
    ErrorLog("Output device audio channnel support only 2\n");
    return;
  }
  float matrix[2 * kMaxMatrixChannels];
  BuildOutputMatrix(matrix, 2, stream.volume, stream.volume, stream.channels, stream.channelMask);
  auto* source = static_cast<hal::audio::SourceVoice*>(voiceTable[kSlotStream0 + channel]);
  if (!source) return;
  const uint32_t n = static_cast<uint32_t>(std::clamp(stream.channels, 1, kMaxMatrixChannels));
  for (hal::audio::Voice* destination : stream.destination)
    if (destination) source->SetOutputMatrix(destination, n, 2, matrix, hal::audio::kCommitNow);
}

void CSound::SetGroupVolume(float volume, int32_t group) {
  const uint32_t set = NextSerial();
  if (group < 0 || group >= kSoundGroups) return;
  groupVolume[group] = Clamp04(volume);
  for (int32_t i = 0; i < kSoundVoices; ++i)
    if (voices[i].active && voices[i].group == group) ApplyVoiceMix(i, voices[i].appliedVolume, voices[i].pan, set);
  if (engine) engine->CommitChanges(set);
}

void CSound::UpdateVoice(int32_t voice, bool force, bool resetTime, uint32_t operationSet) {
  if (voice < 0) {
    for (int32_t i = 0; i < kSoundVoices; ++i) UpdateVoice(i, force, resetTime, operationSet);
    return;
  }
  SoundVoice& v = voices[voice];
  if (!v.active || !(v.is3D || v.fading || v.hasEnvelope)) return;
  const uint32_t now = NowMicros();
  uint32_t dt = 0;
  if (resetTime) {
    v.lastUpdate = now;
  } else {
    dt = now - v.lastUpdate;
    if (!force && dt < kUpdatePeriodUs) return;
  }

  bool stop = false;
  if (v.fading) {
    const int32_t step = static_cast<int32_t>(std::min<uint32_t>(dt, kFadeStepMaxUs));
    v.fadeElapsed += step;
    float value;
    if (v.fadeElapsed >= v.fadeLength) {
      stop = v.fadeTarget < 0.0f;
      value = v.fadeTarget;
      v.fadeLength = 0;
      v.fading = 0;
      v.fadeStart = v.fadeTarget = 1.0f;
    } else {
      const float t = static_cast<float>(v.fadeElapsed) / static_cast<float>(v.fadeLength);
      value = (1.0f - t) * v.fadeStart + t * v.fadeTarget;
    }
    v.volume = Clamp04(value);
  }

  float factor = 1.0f;
  if (v.hasEnvelope && !stop && v.envelopeCount > 0) {
    const int32_t n = std::min(v.envelopeCount, 4);
    if (v.envelopePoint < n) {
      v.envelopeTime += static_cast<int32_t>(dt);
      while (v.envelopePoint < n && v.envelopeTime >= v.envelope[v.envelopePoint].duration) {
        v.envelopeTime -= v.envelope[v.envelopePoint].duration;
        ++v.envelopePoint;
      }
    }
    if (v.envelopePoint < n) {
      const SoundEnvelopeTime& point = v.envelope[v.envelopePoint];
      const float previous = v.envelopePoint > 0 ? v.envelope[v.envelopePoint - 1].level : 0.0f;
      const float t = static_cast<float>(v.envelopeTime) / static_cast<float>(point.duration);
      factor = (1.0f - t) * previous + t * point.level;
    } else {
      factor = v.envelope[n - 1].level;
      stop = factor <= 0.0f;
    }
  }

  float gain = 1.0f;
  float pan = v.pan;
  if (v.is3D) Compute3D(voice, &gain, &pan);

  if (stop) {
    DestroyVoice(voice);
    return;
  }
  ApplyVoiceMix(voice, factor * gain * v.volume, pan, operationSet);
  const float pitch = Clamp04(v.pitch);
  if (hal::audio::SourceVoice* source = SourceOf(voice)) source->SetFrequencyRatio(pitch, operationSet);
  v.appliedPitch = pitch;
  v.lastUpdate = now;
}

int32_t CSound::DoPlay(SoundRequest& request) {
  namespace audio = hal::audio;
  request.result = -1;
  if (NowMicros() - request.timeStamp > kPlayMaxAgeUs) return 1;
  if (!engine) return 1;
  const int32_t group = std::clamp(request.p4, 0, kSoundGroups - 1);
  const float volume = Clamp04(request.f1);
  const float pitch = Clamp04(request.f2);
  const int32_t soundIndex = FindSoundData(request.name);
  if (soundIndex < 0) return 1;

  // A free voice, else the non-looping one of highest priority, the oldest among equals.
  const uint32_t s = NextSerial();
  int32_t slot = -1;
  for (int32_t i = 0; i < kSoundVoices && slot < 0; ++i) {
    if (!SourceOf(i) || !HasQueuedBuffers(i)) {
      DestroyVoice(i);
      slot = i;
    }
  }
  if (slot < 0) {
    int32_t victim = -1;
    for (int32_t i = 0; i < kSoundVoices; ++i) {
      const SoundVoice& v = voices[i];
      if (v.loop) continue;
      if (victim < 0 || v.priority > voices[victim].priority ||
          (v.priority == voices[victim].priority && s - v.startSerial > s - voices[victim].startSerial))
        victim = i;
    }
    if (victim < 0) return 1;
    DestroyVoice(victim);
    slot = victim;
  }

  SoundData& sound = data[soundIndex];
  sound.lastUse = NextSerial();

  audio::WaveFormat format;
  format.formatTag = static_cast<uint16_t>(sound.formatTag);
  format.channels = static_cast<uint16_t>(sound.channels);
  format.samplesPerSec = static_cast<uint32_t>(sound.sampleRate);
  format.avgBytesPerSec = static_cast<uint32_t>(sound.avgBytesPerSec);
  format.blockAlign = static_cast<uint16_t>(sound.blockAlign);
  format.bitsPerSample = static_cast<uint16_t>(sound.bitsPerSample);
  if (sound.formatTag == audio::kFormatExtensible) {
    format.validBitsPerSample = static_cast<uint16_t>(sound.validBits);
    format.channelMask = static_cast<uint32_t>(sound.channelMask);
    format.subFormat = static_cast<uint16_t>(sound.subFormat[0] | sound.subFormat[1] << 8);
  }

  audio::Voice* destination[2] = {};
  if (request.p6 < 0) {
    destination[0] = voiceTable[kSlotSeBus];
  } else {
    const int32_t k = std::min(request.p6, 1);
    destination[0] = voiceTable[kSlotReverbBus0 + k];
    destination[1] = voiceTable[kSlotDryBus0 + k];
  }
  audio::SendList sends;
  for (audio::Voice* d : destination)
    if (d) sends.outputs.push_back(d);
  if (request.p9 == 0 && meterVoice) sends.outputs.push_back(meterVoice);

  audio::SourceVoice* source = engine->CreateSourceVoice(format, 4.0f, &sends);
  if (!source) return 1;
  voiceTable[slot] = source;

  audio::AudioBuffer buffer;
  buffer.flags = audio::kEndOfStream;
  buffer.audioBytes = static_cast<uint32_t>(sound.size);
  buffer.data = sound.data;
  buffer.playBegin = 0;
  buffer.playLength = static_cast<uint32_t>(sound.frames);
  if (request.p2) {
    buffer.loopBegin = 0;
    buffer.loopLength = static_cast<uint32_t>(sound.frames);
    buffer.loopCount = audio::kLoopInfinite;
  }
  if (!source->SubmitSourceBuffer(buffer)) return 1;

  SoundVoice& v = voices[slot];
  v.Reset();
  v.idCount = std::clamp(request.idCount, 0, 4);
  std::memcpy(v.ids, request.ids, sizeof v.ids);

  if (request.envelopeCount > 0) {
    v.envelopeCount = std::min(request.envelopeCount, 4);
    for (int32_t i = 0; i < v.envelopeCount; ++i) {
      const SoundEnvelopePoint& p = request.envelope[i];
      v.envelope[i].duration = p.durationMs < 0 ? -1 : p.durationMs * 1000;
      v.envelope[i].level = std::min(p.level, 1.0f);
    }
    const uint32_t lengthUs =
        sound.sampleRate > 0
            ? static_cast<uint32_t>(static_cast<int64_t>(sound.frames) * 1000000 / sound.sampleRate)
            : 1;
    FillEnvelopeTimes(v.envelope, v.envelopeCount, lengthUs);
    v.envelopePoint = 0;
    v.envelopeTime = 0;
    v.hasEnvelope = 1;
  }

  v.priority = request.p1;
  sound.priority = request.p1;
  v.appliedPitch = pitch;
  const uint32_t set = NextSerial();
  v.startSerial = set;
  v.index = slot;
  v.soundIndex = soundIndex;
  std::memcpy(v.name, sound.name, sizeof v.name);
  v.name[sizeof v.name - 1] = '\0';
  v.group = group;
  v.loop = request.p2 != 0;
  v.is3D = request.p5 != 0;
  v.volume = volume;
  v.pitch = pitch;
  v.distanceScale = request.f3;
  v.position[0] = request.f4;
  v.position[1] = request.f5;
  v.position[2] = request.f6;
  v.destination[0] = destination[0];
  v.destination[1] = destination[1];
  v.active = 1;
  v.lastUpdate = 0;
  v.fading = 0;

  if (!source->SetFrequencyRatio(pitch, set)) {
    v.active = 0;
    return 1;
  }
  if (!v.is3D && !v.hasEnvelope) ApplyVoiceMix(slot, volume, 0.0f, set);
  else UpdateVoice(slot, true, true, set);
  // The envelope may already have ended the voice.
  if (!SourceOf(slot)) return 1;
  if (!source->Start(0, set) || (set != 0 && !engine->CommitChanges(set))) {
    v.active = 0;
    return 1;
  }
  request.result = slot;
  return 1;
}

int32_t CSound::DoStop(SoundRequest& request) {
  const int32_t fade = request.p5 * 1000;
  auto stop = [&](int32_t i) {
    SoundVoice& v = voices[i];
    if (fade > 0) {
      if (!SourceOf(i)) return;
      // A voice the update did not follow yet has a stale time: its first fade step would
      // jump the whole 200 ms limit and cut short fades.
      if (!v.fading && !v.is3D && !v.hasEnvelope) v.lastUpdate = NowMicros();
      v.fadeStart = v.volume;
      v.fadeTarget = kFadeStopTarget;
      v.fadeElapsed = 0;
      v.fadeLength = fade;
      v.fading = 1;
    } else {
      DestroyVoice(i);
    }
  };
  if (request.p1 == 0) {
    for (int32_t i = 0; i < kSoundVoices; ++i) stop(i);
  } else if (request.p1 == 1) {
    if (request.p3 <= 0) return 1;
    int32_t order[kSoundVoices];
    int32_t n = 0;
    for (int32_t i = 0; i < kSoundVoices; ++i)
      if (voices[i].active && strcasecmp(voices[i].name, request.name) == 0) order[n++] = i;
    const uint32_t s = serial;
    std::stable_sort(order, order + n,
                     [&](int32_t a, int32_t b) { return s - voices[a].startSerial > s - voices[b].startSerial; });
    for (int32_t k = 0; k < n && k < request.p3; ++k) stop(order[k]);
  } else if (request.p1 == 2) {
    for (int32_t i = 0; i < kSoundVoices; ++i)
      if (voices[i].active && voices[i].MatchIds(request.ids, request.idCount)) stop(i);
  }
  return 1;
}

int32_t CSound::DoSetVolume(SoundRequest& request) {
  for (int32_t i = 0; i < kSoundVoices; ++i) {
    SoundVoice& v = voices[i];
    if (!v.active || !v.MatchIds(request.ids, request.idCount)) continue;
    if (v.fading && v.fadeTarget < 0.0f) continue;  // already fading out to a stop
    v.fadeStart = v.volume;
    v.fadeTarget = Clamp04(request.f1);
    v.fadeElapsed = 0;
    v.fadeLength = std::max(request.p4, 0) * 1000;
    v.fading = 1;
    UpdateVoice(i, true, true, hal::audio::kCommitNow);
  }
  return 1;
}

int32_t CSound::DoSet3D(SoundRequest& request) {
  if (request.p1 == 0) {
    listener.position[0] = request.f1;
    listener.position[1] = request.f2;
    listener.position[2] = request.f3;
    listener.facing[0] = request.f4;
    listener.facing[1] = request.f5;
    listener.facing[2] = request.f6;
    listener.panOrigin[0] = request.f7;
    listener.panOrigin[1] = request.f8;
    listener.panOrigin[2] = request.f9;
  } else if (request.p1 == 2) {
    for (SoundVoice& v : voices) {
      if (!v.active || !v.MatchIds(request.ids, request.idCount)) continue;
      v.position[0] = request.f1;
      v.position[1] = request.f2;
      v.position[2] = request.f3;
    }
  }
  return 1;
}
