// Music and other long sounds: each stream channel decodes its file (or pulls PCM from a
// callback) into a ring of sixteen 64 KiB buffers that the Sound thread hands to one source
// voice, at most three at a time. The BGM thread serves the stream requests, fills the rings and
// steps the fades; the Sound thread submits, starts groups together and records the levels.
#include <algorithm>
#include <cstring>

#include "libmisc/errorlog.h"
#include "sound/sound_engine.h"

namespace {

constexpr int32_t kMinLoopFrames = 0x4000;  // shorter loops are dropped; also the start margin
constexpr int32_t kTailFrames = 512;        // the buffer that reaches an end holds at least this
constexpr int32_t kVoiceQueued = 3;         // buffers a stream voice holds at most
constexpr int32_t kFadeStepMs = 16;
constexpr int32_t kFadeStepMaxMs = 200;
constexpr float kFadeOutTarget = -0.0625f;

bool ValidChannel(int32_t channel) { return channel >= 0 && channel < kStreamChannels; }

}  // namespace

int32_t FrameLoopActive() { return AreaChangeLoading() ? 0 : 1; }

// ---- The ring.

int32_t CSoundStream::Fill(CSound* engine) {
  if (blockAlign <= 0 || bufferCount <= 0) return 0;
  const int32_t passes = primed ? 1 : 6;
  int32_t limit = std::clamp((FrameLoopActive() + 1) * bufferCount * 25 / 100, std::min(6, bufferCount), bufferCount);
  SysLock* lock = &engine->streamLock;
  SysLockEnter(lock);
  if (fillPending && primed) limit = bufferCount;
  if (ReadyCount() > limit) {
    SysLockLeave(lock);
    return 0;
  }
  fillPending = 1;
  int32_t decoded = 0;
  for (int32_t p = 0; p < passes; ++p) {
    const int32_t w = writeIndex;
    const int32_t n = Next(w);
    if (n == readIndex || w == submitted[0] || w == submitted[1] || w == submitted[2]) {
      fillPending = 0;
      break;
    }
    SysLockLeave(lock);

    StreamBufferDesc& d = descriptors[w];
    const int32_t cap = (d.capacity - d.capacity % blockAlign) / blockAlign * alignment;
    const int32_t pos = AlignFrames(decodePosition, true);
    int32_t end = pos + cap;
    const int32_t total = totalFrames;
    if (loopEnd > 0 && std::min(end, total) > loopEnd) {
      end = loopEnd;
    } else if (end > total) {
      end = total;
    } else {
      const int32_t limitFrame = loopEnd > 0 ? loopEnd : total;
      const int32_t tail = AlignFrames(kTailFrames, true);
      if (end <= limitFrame && limitFrame - end < tail && end - pos >= 2 * tail) end -= tail;
    }
    end = std::max(end, pos);
    auto byteAt = [&](int32_t frame) { return dataOffset + blockAlign * std::clamp(frame, 0, std::max(total, 0)); };
    d.frames = end - pos;
    d.bytes = d.frames * blockAlign;
    d.firstFrame = pos;
    d.endFrame = end;
    d.firstByte = byteAt(pos);
    d.endByte = byteAt(end);
    d.loopEnd = loopEnd > 0 && end >= loopEnd;
    d.endOfStream = loopEnd <= 0 && end >= total;

    // A short loop repeats the same bytes: copy a buffer that holds them already.
    const StreamBufferDesc* same = nullptr;
    for (int32_t i = 0; i < bufferCount && !same; ++i)
      if (i != w && d.bytes > 0 && descriptors[i].bytes == d.bytes && descriptors[i].firstByte == d.firstByte &&
          descriptors[i].endByte == d.endByte)
        same = &descriptors[i];
    if (same) {
      std::memcpy(d.data, same->data, static_cast<size_t>(d.capacity));
    } else if (d.bytes > 0) {
      int32_t got = 0;
      if (kind == kStreamCallback) {
        StreamCallbackSource source;
        std::memcpy(&source, callbackSource, sizeof source);
        if (source.fill) got = std::clamp(source.fill(source.user, d.data, d.bytes), 0, d.bytes);
      } else {
        got = ReadPcm(pos, d.data, d.bytes);
      }
      // What a short file or a slow source could not deliver plays as silence, never stale sound.
      if (got < d.bytes) std::memset(d.data + got, 0, static_cast<size_t>(d.bytes - got));
      decoded += d.bytes / blockAlign * alignment;
    }

    SysLockEnter(lock);
    writeIndex = n;
    decodePosition += d.frames;
    if (loopEnd > 0 && decodePosition >= loopEnd) decodePosition = loopStart;
  }
  SysLockLeave(lock);
  return decoded;
}

int32_t CSoundStream::Submit(int32_t slot, int32_t buffer, hal::audio::SourceVoice* target) {
  if (!target || target->GetState().buffersQueued >= static_cast<uint32_t>(kVoiceQueued)) return -1;
  const StreamBufferDesc& d = descriptors[buffer];
  // An empty end-of-stream buffer has nothing to play: the end is reached without it.
  if (d.bytes > 0) {
    hal::audio::AudioBuffer b;
    b.flags = d.endOfStream ? hal::audio::kEndOfStream : 0;
    b.audioBytes = static_cast<uint32_t>(d.bytes);
    b.data = d.data;
    b.playBegin = 0;
    b.playLength = static_cast<uint32_t>(d.frames);
    if (!target->SubmitSourceBuffer(b)) return -1;
  } else if (!d.endOfStream) {
    return -1;
  }
  submitted[slot] = buffer;
  framesSubmitted += d.frames;
  if (descriptors[(buffer + bufferCount - 2) % bufferCount].loopEnd) loopCount.fetch_add(1);
  return d.endOfStream ? 1 : 0;
}

// ---- Starting, stopping, fading.

bool CSound::StartStream(int32_t channel, int32_t group, int32_t groupSize, const StreamCallbackSource* source,
                         const char* path, int32_t startFrame, bool loop, int32_t loopStart, int32_t loopEnd,
                         int32_t fadeInMs, float volume, int32_t sendIndex) {
  namespace audio = hal::audio;
  if (!ValidChannel(channel) || !engine) return false;
  CSoundStream& s = streams[channel];
  if (!s.bufferBlock) return false;
  auto fail = [&](audio::SourceVoice* made) {
    if (made) made->DestroyVoice();
    {
      SysLockGuard guard(&streamLock);
      voiceTable[kSlotStream0 + channel] = nullptr;
      s.Reset();
    }
    FileClose(s.file);
    return false;
  };
  {
    SysLockGuard guard(&streamLock);
    s.Reset();
  }
  // Until the voice is set below the Sound thread and the game leave the channel alone.
  if (source && source->fill) {
    std::memcpy(s.callbackSource, source, sizeof *source);
    s.formatTag = audio::kFormatPcm;
    s.channels = source->channels;
    s.sampleRate = source->rate;
    s.totalFrames = source->totalFrames;
    s.bitsPerSample = source->bits;
    s.loopStart = s.loopEnd = 0;
    s.alignment = 1;
    s.kind = kStreamCallback;
    s.state = 1;
    s.blockAlign = source->channels > 0 && source->bits > 0 ? source->channels * source->bits / 8 : 0;
    s.channelMask = WaveChannelMask(s.channels);
  } else {
    std::memset(s.callbackSource, 0, sizeof s.callbackSource);
    if (!path || !s.Open(path)) return fail(nullptr);
  }
  // A source without whole frames cannot be cut into buffers.
  if (s.channels <= 0 || s.blockAlign <= 0) {
    ErrorLog("StartStream: channel %d refused: %d channels, block align %d\n", channel, s.channels, s.blockAlign);
    return fail(nullptr);
  }

  audio::WaveFormat format;
  format.formatTag = static_cast<uint16_t>(s.formatTag);
  format.channels = static_cast<uint16_t>(s.channels);
  format.samplesPerSec = static_cast<uint32_t>(s.sampleRate);
  format.avgBytesPerSec = static_cast<uint32_t>(s.sampleRate * s.channels * s.bitsPerSample / 8);
  format.blockAlign = static_cast<uint16_t>(s.blockAlign);
  format.bitsPerSample = static_cast<uint16_t>(s.bitsPerSample);
  if (s.formatTag == audio::kFormatExtensible) {
    format.validBitsPerSample = s.validBits;
    format.channelMask = s.channelMask;
    format.subFormat = static_cast<uint16_t>(s.subFormat[0] | s.subFormat[1] << 8);
  }

  s.group = group;
  s.groupSize = groupSize;
  s.volume = fadeInMs > 0 ? 0.0f : volume;
  s.loopFlag = loop ? 1 : 0;
  if (loop && loopStart >= 0 && loopEnd > 0) {
    s.loopStart = loopStart;
    s.loopEnd = loopEnd;
  }

  audio::SendList sends;
  s.destination[0] = voiceTable[s.kind == kStreamCallback ? kSlotCallbackBus : kSlotMusicBus];
  s.destination[1] = sendIndex >= 0 && sendIndex < kMeterSends ? meterSendVoices[sendIndex] : nullptr;
  for (audio::Voice* destination : s.destination)
    if (destination) sends.outputs.push_back(destination);
  audio::SourceVoice* made = engine->CreateSourceVoice(format, 1.0f, &sends);
  if (!made) return fail(nullptr);
  voiceTable[kSlotStream0 + channel] = made;
  ApplyStreamVolume(channel);
  s.fadeStart = fadeInMs > 0 ? 0.0f : volume;
  s.fadeTarget = volume;
  s.fadeClock = 0;
  s.fadeRemaining = s.fadeDuration = std::max(fadeInMs, 0);

  if (!s.loopFlag) {
    s.loopStart = s.loopEnd = 0;
  } else if (s.loopStart < 0) {
    s.loopFlag = 0;
    s.loopStart = s.loopEnd = 0;
  }
  if (s.loopFlag && (s.loopEnd > s.totalFrames || s.loopStart > s.loopEnd || s.loopEnd - s.loopStart < kMinLoopFrames)) {
    s.loopFlag = 0;
    s.loopStart = s.loopEnd = 0;
  }

  if (s.descriptors[0].capacity / s.blockAlign <= 2) return fail(made);

  int32_t start = std::min(startFrame, s.totalFrames - kMinLoopFrames);
  if (s.loopEnd > 0) start = std::min(start, s.loopEnd - kMinLoopFrames);
  start = std::max(start, 0);
  s.decodePosition = s.startFrame = start;
  SysLockGuard guard(&streamLock);
  s.voice = made;
  return true;
}

void CSound::StopStream(int32_t channel, bool wholeGroup) {
  if (!ValidChannel(channel)) return;
  if (wholeGroup) {
    int32_t group;
    {
      SysLockGuard guard(&streamLock);
      group = streams[channel].group;
    }
    for (int32_t c = 0; c < kStreamChannels; ++c) {
      bool member;
      {
        SysLockGuard guard(&streamLock);
        member = streams[c].group == group;
      }
      if (member) StopStream(c, false);
    }
    return;
  }
  CSoundStream& s = streams[channel];
  const bool bgmThread = threadIds[kBgmThread].load(std::memory_order_acquire) == hal::CurrentThreadId();
  bool closeAfter = false;
  {
    SysLockGuard guard(&streamLock);
    if (!s.voice) return;
    s.voice->DestroyVoice();
    s.voice = nullptr;
    voiceTable[kSlotStream0 + channel] = nullptr;
    s.Reset();
    if (bgmThread) closeAfter = true;
    else FileClose(s.file);
  }
  if (closeAfter) FileClose(s.file);
}

void CSound::FadeOutStream(int32_t channel, int32_t ms) {
  if (!ValidChannel(channel)) return;
  if (ms == 0) {
    StopStream(channel, true);
    return;
  }
  const int32_t group = streams[channel].group;
  for (CSoundStream& s : streams) {
    if (s.index != channel && s.group != group) continue;
    s.fadeStart = s.volume;
    s.fadeTarget = kFadeOutTarget;
    s.fadeClock = 0;
    s.fadeRemaining = s.fadeDuration = ms;
  }
}

void CSound::UpdateStreamFades(int32_t channel) {
  if (channel < 0) {
    for (int32_t c = 0; c < kStreamChannels; ++c) UpdateStreamFades(c);
    return;
  }
  if (!ValidChannel(channel)) return;
  CSoundStream& s = streams[channel];
  if (!s.primed) return;
  if (s.fadeDuration == 0 && s.fadeClock != 0) return;
  uint32_t now = NowMillis();
  if (now == 0) now = 1;
  int32_t step = 0;
  if (s.fadeClock != 0) {
    const uint32_t since = now - s.fadeClock;
    if (since < static_cast<uint32_t>(kFadeStepMs)) return;
    step = static_cast<int32_t>(std::min<uint32_t>(since, kFadeStepMaxMs));
  }
  s.fadeClock = now;
  if (step < s.fadeRemaining) {
    s.fadeRemaining -= step;
    const float r = static_cast<float>(s.fadeRemaining) / static_cast<float>(s.fadeDuration);
    s.volume = std::max(r * s.fadeStart + (1.0f - r) * s.fadeTarget, 0.0f);
  } else {
    s.fadeDuration = 0;
    s.volume = s.fadeTarget;
    if (s.fadeTarget < 0.0f) {
      s.volume = 0.0f;
      StopStream(channel, false);
      return;
    }
  }
  s.volume = std::min(s.volume, 4.0f);
  ApplyStreamVolume(channel);
}

void CSound::PauseStreamGroup(int32_t channel, bool waiting) {
  if (!ValidChannel(channel) || !engine) return;
  SysLockGuard guard(&streamLock);
  const uint32_t set = NextSerial();
  const int32_t group = streams[channel].group;
  for (CSoundStream& s : streams) {
    if (!s.voice || (s.index != channel && s.group != group)) continue;
    s.voice->Stop(0, set);
    if (waiting) s.waiting = 1;
    else s.paused = 1;
  }
  engine->CommitChanges(set);
}

bool CSound::IsStreamActive(int32_t channel) {
  if (!ValidChannel(channel)) return false;
  SysLockGuard guard(&streamLock);
  const CSoundStream& s = streams[channel];
  return s.voice && (s.voice->GetState().buffersQueued > 0 || !s.endSubmitted);
}

// ---- The BGM thread's pass.

int32_t CSound::ServiceStreams(int32_t channel) {
  if (channel < 0) {
    int32_t frames = 0;
    for (int32_t c = 0; c < kStreamChannels; ++c) frames += ServiceStreams(c);
    return frames;
  }
  if (!ValidChannel(channel)) return 0;
  CSoundStream& s = streams[channel];
  if (!s.voice) return 0;
  int32_t frames = 0;
  if (s.state == 1) {
    frames = s.Fill(this);
    SysLockGuard guard(&streamLock);
    s.primed = 1;
    s.state = 2;
    s.submittedSlot = 0;
    for (int32_t k = 0; k < kVoiceQueued && s.readIndex != s.writeIndex && !s.endSubmitted; ++k) {
      const int32_t r = s.Submit(s.submittedSlot, s.readIndex, s.voice);
      if (r < 0) break;
      s.submittedSlot = (s.submittedSlot + 1) % kVoiceQueued;
      s.readIndex = s.Next(s.readIndex);
      if (r == 1) s.endSubmitted = 1;
    }
    s.waiting = 1;
  } else if (s.state == 2) {
    frames = s.Fill(this);
    if (!IsStreamActive(channel)) StopStream(channel, false);
  }
  return frames;
}

// ---- The Sound thread's pass.

void CSound::SubmitStreams(int32_t channel) {
  if (channel < 0) {
    for (int32_t c = 0; c < kStreamChannels; ++c) SubmitStreams(c);
    return;
  }
  if (!ValidChannel(channel)) return;
  SysLockGuard guard(&streamLock);
  CSoundStream& s = streams[channel];
  if (!s.voice || s.state != 2 || !s.primed || s.endSubmitted || s.ReadyCount() == 0) return;
  const int32_t r = s.Submit(s.submittedSlot, s.readIndex, s.voice);
  if (r < 0) return;
  s.submittedSlot = (s.submittedSlot + 1) % kVoiceQueued;
  s.readIndex = s.Next(s.readIndex);
  if (r == 1) s.endSubmitted = 1;
}

void CSound::StartReadyStreams(int32_t channel) {
  if (channel < 0) {
    for (int32_t c = 0; c < kStreamChannels; ++c) StartReadyStreams(c);
    return;
  }
  if (!ValidChannel(channel) || !engine) return;
  SysLockGuard guard(&streamLock);
  CSoundStream& s = streams[channel];
  if (!s.voice || (s.state != 1 && s.state != 2) || !s.primed) return;
  if (!s.waiting) {
    if (s.ReadyCount() <= kVoiceQueued && !s.endSubmitted) PauseStreamGroup(channel, true);
    return;
  }
  if (s.ReadyCount() <= kVoiceQueued) return;
  if (s.group == s.index) {
    s.waiting = 0;
    if (!s.paused) s.voice->Start(0, hal::audio::kCommitNow);
    return;
  }
  int32_t members = 0;
  int32_t smallest = s.ReadyCount();
  for (const CSoundStream& m : streams) {
    if (m.index != channel && !(m.primed && m.group == s.group)) continue;
    ++members;
    smallest = std::min(smallest, m.ReadyCount());
  }
  if (s.groupSize > members || smallest <= kVoiceQueued) return;
  const uint32_t set = NextSerial();
  for (CSoundStream& m : streams) {
    if (!m.voice || (m.index != channel && m.group != s.group)) continue;
    m.waiting = 0;
    if (!m.paused) m.voice->Start(0, set);
  }
  engine->CommitChanges(set);
  for (CSoundStream& m : streams)
    if (m.primed && m.group == s.group) m.groupSize = 0;
}

void CSound::RecordLevels() {
  const uint32_t outputs = static_cast<uint32_t>(std::clamp(outputFormat[2], 1, 8));
  float values[kLevelRings];
  auto read = [&](hal::audio::Voice* voice) {
    float rms[8] = {};
    hal::audio::MeterLevels levels;
    levels.rmsLevels = rms;
    levels.channelCount = outputs;
    if (!voice || !voice->GetEffectParameters(0, &levels, sizeof levels)) return 0.0f;
    float sum = 0.0f;
    for (uint32_t c = 0; c < outputs; ++c) sum += rms[c];
    return sum / static_cast<float>(outputs);
  };
  values[0] = read(meterVoice);
  for (int32_t i = 0; i < kMeterSends; ++i) values[1 + i] = read(meterSendVoices[i]);
  SysLockGuard guard(&levels.lock);
  for (int32_t r = 0; r < kLevelRings; ++r) levels.rings[r][levels.writeIndex] = values[r];
  levels.writeIndex = (levels.writeIndex + 1) % kLevelRingSize;
  levels.count = std::min(levels.count + 1, kLevelRingSize);
}

// ---- The stream requests (types 14 to 18).

int32_t CSound::BgmPlayOne(SoundRequest& request) {
  const int32_t channel = request.p1;
  request.result = 0;
  if (!ValidChannel(channel)) return 1;
  if (IsStreamActive(channel) && streams[channel].group != channel) StopStream(channel, true);
  StopStream(channel, true);
  StreamCallbackSource source;
  std::memcpy(&source, request.callbackSource, sizeof source);
  if (StartStream(channel, channel, 0, source.fill ? &source : nullptr, request.name, request.p2, request.p3 != 0,
                  request.p4, request.p5, request.p6, request.f1, request.p7)) {
    request.result = 1;
  } else {
    StopStream(channel, false);
  }
  return 1;
}

int32_t CSound::BgmPlayGroup(SoundRequest& request) {
  const auto* items = static_cast<const BgmGroupItem*>(request.attached);
  const int32_t count = request.p1;
  if (!items || count < 1 || count > kStreamChannels) {
    request.result = 0;
    return 1;
  }
  for (int32_t i = 0; i < count; ++i)
    if (!ValidChannel(items[i].channel)) {
      request.result = 0;
      return 1;
    }
  auto stopAll = [&] {
    for (int32_t i = 0; i < count; ++i) StopStream(items[i].channel, true);
    for (int32_t i = 0; i < count; ++i) {
      SysLockGuard guard(&streamLock);
      if (!streams[items[i].channel].voice) streams[items[i].channel].Reset();
    }
    request.result = 0;
    return 1;
  };
  int32_t progress = request.result;
  if (progress <= 0) {
    progress = 0;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t c = items[i].channel;
      if (IsStreamActive(c) && streams[c].group != c) StopStream(c, true);
      StopStream(c, true);
      SysLockGuard guard(&streamLock);
      if (!streams[c].voice) streams[c].Reset();
    }
  }
  if (progress >= count) return stopAll();
  const BgmGroupItem& item = items[progress];
  const CSoundStream& first = streams[items[0].channel];
  bool loop = request.p3 != 0;
  int32_t loopStart = request.p4, loopEnd = request.p5;
  if (progress > 0) {
    loop = first.loopFlag != 0;
    if (loopStart == 0 && loopEnd == 0) {
      loopStart = first.loopStart;
      loopEnd = first.loopEnd;
    }
  }
  char path[sizeof item.path + 1];
  std::memcpy(path, item.path, sizeof item.path);
  path[sizeof item.path] = '\0';
  const bool started = StartStream(item.channel, items[0].channel + 1000, count, nullptr, path, request.p2, loop,
                                   loopStart, loopEnd, item.fadeInMs, item.volume, item.sendIndex);
  if (!started) return stopAll();
  if (progress > 0) {
    const CSoundStream& now = streams[item.channel];
    const CSoundStream& before = streams[items[progress - 1].channel];
    if (now.sampleRate != before.sampleRate || now.loopFlag != before.loopFlag || now.loopStart != before.loopStart ||
        now.loopEnd != before.loopEnd)
      return stopAll();
  }
  request.result = progress + 1;
  if (progress + 1 < count) return 0;
  request.result = 1;
  return 1;
}

int32_t CSound::BgmFadeOut(SoundRequest& request) {
  request.result = -1;
  if (ValidChannel(request.p1)) FadeOutStream(request.p1, request.p2);
  return 1;
}

int32_t CSound::BgmPause(SoundRequest& request) {
  request.result = -1;
  const int32_t channel = request.p1;
  if (!ValidChannel(channel) || !engine) return 1;
  if (request.p2 != 0) {
    PauseStreamGroup(channel, false);
    return 1;
  }
  SysLockGuard guard(&streamLock);
  const uint32_t set = NextSerial();
  const int32_t group = streams[channel].group;
  for (CSoundStream& s : streams) {
    if (!s.voice || (s.index != channel && s.group != group)) continue;
    s.paused = 0;
    if (!s.waiting) s.voice->Start(0, set);
  }
  engine->CommitChanges(set);
  return 1;
}

int32_t CSound::BgmSetVolume(SoundRequest& request) {
  request.result = -1;
  const int32_t channel = request.p1;
  if (channel == -1) {
    const float volume = std::clamp(request.f1, 0.0f, 4.0f);
    if (hal::audio::Voice* bus = voiceTable[kSlotMusicBus])
      if (bus->SetVolume(volume)) musicBusLevel = volume;
    return 1;
  }
  if (!ValidChannel(channel)) return 1;
  CSoundStream& s = streams[channel];
  if (s.fadeTarget < 0.0f) return 1;  // fading out: the stop wins
  s.fadeStart = s.volume;
  s.fadeTarget = request.f1;
  s.fadeClock = 0;
  s.fadeRemaining = s.fadeDuration = std::max(request.p2, 0);
  return 1;
}
