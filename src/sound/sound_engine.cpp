#include "sound/sound_engine.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "libmisc/errorlog.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "sound/sound_area.h"

namespace {

constexpr size_t kThreadStack = 0x80000;
constexpr uint32_t kSeWaitUs = 16000;
constexpr uint32_t kBgmWaitUs = 16000;
constexpr uint32_t kSeLoadWaitUs = 100000;
constexpr uint32_t kSoundPassUs = 10000;
constexpr uint32_t kReverbRateMin = 20000;
constexpr uint32_t kReverbRateMax = 48000;

const char* const kEventBases[4] = {"XLibSeEvent", "XLibSeLoadEvent", "XLibBgmEvent", "XLibSoundEvent"};

// A thread's pause between turns: the quit flag is read under the wake's section, where the stop
// sets it and wakes, so a stop never waits out the pause.
void PauseUnlessQuit(const std::atomic<int32_t>& quit, CondLock* wake, uint32_t micros) {
  hal::CsEnter(&wake->section);
  if (quit.load(std::memory_order_acquire) == 0) hal::CondWaitMicros(&wake->cond, &wake->section, micros);
  hal::CsLeave(&wake->section);
}


}  // namespace

// ---- The four threads: each names itself, signals its start and repeats its turn until told to quit.

uint32_t CSound::SEThread(void* data) {
  auto* sound = static_cast<CSound*>(data);
  SetThreadName("CSound::SEThread");
  sound->threadIds[kSeThread].store(hal::CurrentThreadId(), std::memory_order_release);
  sound->events[kSeThread].Signal();
  while (sound->quit[kSeThread].load(std::memory_order_acquire) == 0)
    if (!sound->SeTurn()) PauseUnlessQuit(sound->quit[kSeThread], &sound->seWake, kSeWaitUs);
  sound->DestroyEngine();
  return 0;
}

uint32_t CSound::SELoadThread(void* data) {
  auto* sound = static_cast<CSound*>(data);
  SetThreadName("CSound::SELoadThread");
  sound->threadIds[kSeLoadThread].store(hal::CurrentThreadId(), std::memory_order_release);
  sound->events[kSeLoadThread].Signal();
  while (sound->quit[kSeLoadThread].load(std::memory_order_acquire) == 0) {
    if (!AreaChangeLoading()) sound->LoadNextCue();
    PauseUnlessQuit(sound->quit[kSeLoadThread], &sound->seLoadWake, kSeLoadWaitUs);
  }
  return 0;
}

uint32_t CSound::BGMThread(void* data) {
  auto* sound = static_cast<CSound*>(data);
  SetThreadName("CSound::BGMThread");
  sound->threadIds[kBgmThread].store(hal::CurrentThreadId(), std::memory_order_release);
  sound->events[kBgmThread].Signal();
  while (sound->quit[kBgmThread].load(std::memory_order_acquire) == 0)
    if (!sound->BgmTurn()) PauseUnlessQuit(sound->quit[kBgmThread], &sound->bgmWake, kBgmWaitUs);
  return 0;
}

uint32_t CSound::SoundThread(void* data) {
  auto* sound = static_cast<CSound*>(data);
  SetThreadName("CSound::SoundThread");
  sound->threadIds[kSoundThread].store(hal::CurrentThreadId(), std::memory_order_release);
  sound->events[kSoundThread].Signal();
  while (sound->quit[kSoundThread].load(std::memory_order_acquire) == 0) {
    const uint32_t start = sound->NowMicros();
    sound->SoundPass();
    sound->soundPasses.fetch_add(1, std::memory_order_acq_rel);
    const uint32_t elapsed = sound->NowMicros() - start;
    // The wait may be cut short: a run clocked by frames asks for a pass before it mixes.
    if (elapsed < kSoundPassUs) PauseUnlessQuit(sound->quit[kSoundThread], &sound->soundWake, kSoundPassUs - elapsed);
    else hal::YieldThread();
  }
  return 0;
}

// ---- Start signals.

bool CSoundEventSignal::Init(const char* baseName, uint32_t processId, uint32_t timeMs) {
  std::snprintf(name, sizeof name, "%s_%08x_%08x", baseName, processId, timeMs);
  set.store(0, std::memory_order_relaxed);
  created = 1;
  return true;
}

bool CSoundEventSignal::Signal() {
  if (!created) return false;
  set.store(1, std::memory_order_release);
  hal::WordWakeAll(&set);
  return true;
}

void CSoundEventSignal::Wait() {
  if (!created) return;
  while (set.load(std::memory_order_acquire) == 0) hal::WordWait(&set, 0);
}

void CSoundEventSignal::Close() { created = 0; }

// ---- The engine callback and the processing-pass counter.

void CSoundXAudio2EngineCallback::OnProcessingPassStart() {
  std::atomic<int32_t>& counter = GetSoundArea().processingPass;
  if (counter.load(std::memory_order_relaxed) + 1 >= 3) counter.exchange(0);
  else counter.fetch_add(1);
}
void CSoundXAudio2EngineCallback::OnProcessingPassEnd() {}
void CSoundXAudio2EngineCallback::OnCriticalError(int32_t) {}

int32_t SoundProcessingPass() { return GetSoundArea().processingPass.load(std::memory_order_relaxed); }

void SetAreaChangeLoading(int32_t loading) { GetSoundArea().areaChangeLoading.store(loading, std::memory_order_release); }
int32_t AreaChangeLoading() { return GetSoundArea().areaChangeLoading.load(std::memory_order_acquire); }

// ---- Time and serials.

uint32_t CSound::NowMicros() const {
  const hal::Clock& clock = Clock();
  const int64_t counter = clock.Counter();
  const int64_t frequency = clock.Frequency();
  const int64_t us = counter / frequency * 1000000 + counter % frequency * 1000000 / frequency;
  return static_cast<uint32_t>(us);
}

uint32_t CSound::NowMillis() const {
  const hal::Clock& clock = Clock();
  const int64_t counter = clock.Counter();
  const int64_t frequency = clock.Frequency();
  const int64_t ms = counter / frequency * 1000 + counter % frequency * 1000 / frequency;
  return static_cast<uint32_t>(ms);
}

uint32_t CSound::NextSerial() {
  uint32_t current = serial.load(std::memory_order_relaxed);
  uint32_t next;
  do next = current == 0xFFFFFFFFu ? 1 : current + 1;
  while (!serial.compare_exchange_weak(current, next, std::memory_order_relaxed));
  return next;
}

hal::audio::ManualSink* CSound::ManualOutput() const {
  if (!engine || !engine->sink() || std::strcmp(engine->sink()->Name(), "manual") != 0) return nullptr;
  return static_cast<hal::audio::ManualSink*>(engine->sink());
}

// ---- Set-up.

CSound::~CSound() { Shutdown(); }

void CSound::Configure(const SoundEngineConfig& newConfig) { config = newConfig; }

bool CSound::StartThread(int32_t which, hal::ThreadFn fn, const char* name) {
  hal::ThreadOptions options;
  options.stack_size = kThreadStack;
  options.priority = which == kSeLoadThread ? 2 : 1;  // highest, above normal
  threads[which] = hal::StartJoinableThread(fn, this, options, name);
  if (threads[which] == 0) {
    ErrorLog("%s could not start\n", name);
    return false;
  }
  events[which].Wait();
  return true;
}

bool CSound::Init() {
  if (initialised.load(std::memory_order_acquire) == 1) return true;
  for (int32_t i = 0; i < 4; ++i) {
    threads[i] = 0;
    threadIds[i].store(0, std::memory_order_relaxed);
    quit[i].store(0, std::memory_order_relaxed);
  }
  initialised.store(0, std::memory_order_release);
  masterFadeStamp = 0;
  masterLevel = 1.0f;
  const uint32_t pid = hal::CurrentProcessId();
  for (int32_t i = 0; i < 4; ++i)
    if (!events[i].Init(kEventBases[i], pid, NowMillis())) ErrorLog("CSoundEventSignal::Init() failed!!\n");

  // The sound heap.
  const uint32_t bytes = config.heapBytes ? config.heapBytes : kSoundHeapBytes;
  heapBlock = config.allocHeapBlock ? config.allocHeapBlock(bytes) : MemAlloc(bytes);
  if (heapBlock) {
    SysLockInit(&heapLock);
    MAlloc::Init(&heap, bytes, heapBlock);
    heapSize = bytes;
  } else {
    heapSize = 0;
  }

  for (int32_t i = 0; i < kSoundDataRecords; ++i) {
    std::memset(&data[i], 0, sizeof data[i]);
    std::memset(&dataPublished[i], 0, sizeof dataPublished[i]);
    data[i].owner = this;
    dataPublished[i].owner = this;
  }
  serial = 1;
  for (int32_t i = 0; i < kSoundVoices; ++i) {
    voices[i].Reset();
    voicesPublished[i].Reset();
  }
  for (int32_t ch = 0; ch < kStreamChannels; ++ch) streams[ch].Init(this, ch);

  SysLockInit(&publishLock);
  SysLockInit(&streamLock);
  SysLockInit(&levels.lock);
  listener = SoundListener{};
  listener.facing[1] = 1.0f;
  for (float(&ring)[kLevelRingSize] : levels.rings) {
    SysLockGuard guard(&levels.lock);
    std::fill(std::begin(ring), std::end(ring), 0.0f);
  }
  levels.writeIndex = 0;
  levels.count = 0;
  std::memset(nativeReverb, 0, sizeof nativeReverb);
  CondLockInit(&seWake);
  CondLockInit(&seLoadWake);
  CondLockInit(&bgmWake);
  CondLockInit(&soundWake);
  wakesReady = true;

  seQueue.Init(kSeQueueSlots, "SE", &seWake);
  bgmQueue.Init(kBgmQueueSlots, "BGM", &bgmWake);

  engine.reset();
  mastering = nullptr;
  std::fill(std::begin(voiceTable), std::end(voiceTable), nullptr);
  meterEffect.reset();
  meterVoice = nullptr;
  for (int32_t i = 0; i < kMeterSends; ++i) {
    meterEffects[i].reset();
    meterSendVoices[i] = nullptr;
  }
  reverbEffects[0].reset();
  reverbEffects[1].reset();
  engineReady = false;

  if (heapSize == 0) {
    Shutdown();
    return false;
  }

  const bool threaded = !config.manualThreads;
  if (threaded) {
    if (!StartThread(kSeThread, SEThread, "CSound::SEThread")) {
      Shutdown();
      return false;
    }
    FileThreadRoleRegister(kFileRoleSoundSe, threadIds[kSeThread].load(std::memory_order_acquire));
  }

  SoundRequest create{};
  create.type = kSoundReqCreateEngine;
  create.queuePriority = 2;
  const uint32_t id = PostRequest(seQueue, create);
  if (!threaded) SeTurn();
  if (seQueue.WaitResult(id, Clock()) != 1) {
    Shutdown();
    return false;
  }

  if (threaded) {
    const bool bgm = StartThread(kBgmThread, BGMThread, "CSound::BGMThread");
    bgmThreadId = bgm ? static_cast<int32_t>(threadIds[kBgmThread].load(std::memory_order_acquire)) : -1;
    if (!bgm || !StartThread(kSoundThread, SoundThread, "CSound::SoundThread") ||
        !StartThread(kSeLoadThread, SELoadThread, "CSound::SELoadThread")) {
      Shutdown();
      return false;
    }
    FileThreadRoleRegister(kFileRoleSoundSeLoad, threadIds[kSeLoadThread].load(std::memory_order_acquire));
  }

  SoundFrontEndStart();
  initialised.store(1, std::memory_order_release);
  return true;
}

// ---- The SE thread's engine graph.

int32_t CSound::DoCreateEngine(SoundRequest& request) {
  namespace audio = hal::audio;
  request.result = 0;
  std::unique_ptr<audio::Sink> sink = config.makeSink ? config.makeSink(config.sinkUser) : nullptr;
  if (!sink) return 1;
  engine = audio::Engine::Create(std::move(sink));
  if (!engine) return 1;
  engine->RegisterForCallbacks(&GetSoundArea().engineCallback);
  outputFormat[1] = static_cast<int32_t>(audio::kMixRate);
  outputFormat[2] = 2;
  outputFormat[3] = 16;

  mastering = engine->CreateMasteringVoice(2, audio::kMixRate);
  if (!mastering) return 1;
  mastering->SetVolume(1.0f);
  for (int32_t slot : {kSlotSeBus, kSlotMusicBus, kSlotCallbackBus}) {
    voiceTable[slot] = engine->CreateSubmixVoice(2, audio::kMixRate, 0, nullptr, nullptr);
    if (!voiceTable[slot]) return 1;
  }
  for (int32_t g = 0; g < kSoundGroups; ++g) SetGroupVolume(1.0f, g);
  if (voiceTable[kSlotMusicBus]->SetVolume(1.0f)) musicBusLevel = 1.0f;
  voiceTable[kSlotCallbackBus]->SetVolume(1.0f);

  if (!CreateMeterVoice(&meterEffect, &meterVoice)) return 1;
  for (int32_t i = 0; i < kMeterSends; ++i)
    if (!CreateMeterVoice(&meterEffects[i], &meterSendVoices[i])) return 1;

  const uint32_t reverbRate = std::clamp(audio::kMixRate, kReverbRateMin, kReverbRateMax);
  for (int32_t k = 0; k < 2; ++k) {
    reverbEffects[k] = audio::CreateReverb();
    if (!reverbEffects[k]) return 1;
    // Created switched off (it is switched off below in any case), so that the layer's notice
    // of an enabled pass-through reverb is not written on every start.
    const std::vector<audio::EffectDescriptor> chain = {{reverbEffects[k], false, 2}};
    voiceTable[kSlotReverbBus0 + k] = engine->CreateSubmixVoice(2, reverbRate, 0, nullptr, &chain);
    if (!voiceTable[kSlotReverbBus0 + k]) return 1;
    voiceTable[kSlotDryBus0 + k] = engine->CreateSubmixVoice(2, reverbRate, 0, nullptr, nullptr);
    if (!voiceTable[kSlotDryBus0 + k]) return 1;
    voiceTable[kSlotDryBus0 + k]->SetVolume(0.0f);
  }

  // Both reverbs start switched off: the buses pass their input through.
  for (int32_t k = 0; k < 2; ++k) {
    reverb[k].values = audio::kI3dl2Default;
    reverb[k].dryLevel = 0.0f;
    reverb[k].off = 1;
    const uint32_t set = NextSerial();
    audio::I3dl2Reverb values = reverb[k].values;
    values.wetDryMix = 100.0f;
    audio::ReverbParameters& block = nativeReverb[k][SoundProcessingPass()];
    audio::ReverbConvertI3dl2ToNative(values, &block);
    voiceTable[kSlotReverbBus0 + k]->SetEffectParameters(0, &block, sizeof block, set);
    voiceTable[kSlotReverbBus0 + k]->DisableEffect(0, set);
    voiceTable[kSlotDryBus0 + k]->SetVolume(0.0f, audio::kCommitNow);
    engine->CommitChanges(set);
  }
  request.result = 1;
  engineReady = true;
  return 1;
}

bool CSound::CreateMeterVoice(std::shared_ptr<hal::audio::Effect>* effect, hal::audio::Voice** voice) {
  *effect = hal::audio::CreateVolumeMeter();
  if (!*effect) return false;
  const hal::audio::SendList none;
  const std::vector<hal::audio::EffectDescriptor> chain = {{*effect, true, 2}};
  *voice = engine->CreateSubmixVoice(2, hal::audio::kMixRate, 0, &none, &chain);
  return *voice != nullptr;
}

void CSound::DestroyEngine() {
  meterEffect.reset();
  for (auto& effect : meterEffects) effect.reset();
  reverbEffects[0].reset();
  reverbEffects[1].reset();
  if (!engine) return;
  for (int32_t v = 0; v < kSoundVoices; ++v) DestroyVoice(v);
  for (int32_t ch = 0; ch < kStreamChannels; ++ch) {
    if (hal::audio::Voice* stream = voiceTable[kSlotStream0 + ch]) stream->DestroyVoice();
    voiceTable[kSlotStream0 + ch] = nullptr;
    streams[ch].voice = nullptr;
  }
  auto destroy = [](hal::audio::Voice*& voice) {
    if (voice) voice->DestroyVoice();
    voice = nullptr;
  };
  destroy(voiceTable[kSlotReverbBus0]);
  destroy(voiceTable[kSlotDryBus0]);
  destroy(voiceTable[kSlotReverbBus0 + 1]);
  destroy(voiceTable[kSlotDryBus0 + 1]);
  destroy(voiceTable[kSlotSeBus]);
  destroy(meterVoice);
  for (hal::audio::Voice*& voice : meterSendVoices) destroy(voice);
  destroy(voiceTable[kSlotMusicBus]);
  destroy(voiceTable[kSlotCallbackBus]);
  destroy(mastering);
  engine->UnregisterForCallbacks(&GetSoundArea().engineCallback);
  engine.reset();
  engineReady = false;
}

// ---- The turns.

int32_t CSound::SeHandle(SoundRequest& request) {
  switch (request.type) {
    case kSoundReqCreateEngine:
      return DoCreateEngine(request);
    case kSoundReqLoad:
      return DoLoad(request);
    case kSoundReqPlay: {
      const int32_t loaded = DoLoad(request);
      switch (request.state) {
        case kSoundStateReady:
          return DoPlay(request);
        case kSoundStateWaitingFile:
        case kSoundStateWaitingCue:
          return -1;
        case kSoundStateFailed:
          return 1;
        default:
          return loaded;
      }
    }
    case kSoundReqStop:
      return DoStop(request);
    case kSoundReqSetVolume:
      return DoSetVolume(request);
    case kSoundReqSet3D:
      return DoSet3D(request);
    case kSoundReqVoiceLanguage:
      return DoSetVoiceLanguage(request);
    default:
      return 1;  // the system posts no other type
  }
}

void CSound::PublishTables() {
  SysLockGuard guard(&publishLock);
  std::memcpy(static_cast<void*>(voicesPublished), voices, sizeof voices);
  std::memcpy(static_cast<void*>(dataPublished), data, sizeof data);
}

bool CSound::SeTurn() {
  SoundRequest request;
  const bool taken = seQueue.PeekHead(&request) != 0;
  int32_t result = 0;
  if (taken) result = request.cancelled ? 1 : SeHandle(request);

  bool loadDone = false;
  if (initialised.load(std::memory_order_acquire) == 1) {
    const int32_t cue = TakeLoadedCue();
    loadDone = cue == 2 || cue == 3;
    RefreshVoices();
    UpdateVoice(-1, false, false, hal::audio::kCommitNow);
    PublishTables();
    seTurns.fetch_add(1, std::memory_order_acq_rel);
  }

  if (!taken) return false;
  if (result == 1) {
    seQueue.FinishHead(request);
    return true;
  }
  if (result == -1) return seQueue.YieldHead(request) || loadDone;
  seQueue.UpdateQueued(0, request, kSoundCopyResult | kSoundCopyState);
  return false;
}

bool CSound::BgmTurn() {
  SoundRequest request;
  const bool taken = bgmQueue.PeekHead(&request) != 0;
  if (taken && request.cancelled) {
    bgmQueue.FinishHead(request);
    UpdateStreamFades(-1);
    return true;
  }
  int32_t result = 1;
  if (taken) {
    switch (request.type) {
      case kSoundReqBgmPlayOne: result = BgmPlayOne(request); break;
      case kSoundReqBgmPlayGroup: result = BgmPlayGroup(request); break;
      case kSoundReqBgmFadeOut: result = BgmFadeOut(request); break;
      case kSoundReqBgmPause: result = BgmPause(request); break;
      case kSoundReqBgmSetVolume: result = BgmSetVolume(request); break;
      default: break;  // the system posts no other type here
    }
    if (result == 1) bgmQueue.FinishHead(request);
    else bgmQueue.UpdateQueued(0, request, kSoundCopyResult);
  }
  bgmDecoded = ServiceStreams(-1);
  UpdateStreamFades(-1);
  if (!taken && bgmDecoded == 0) bgmIdleTurns.fetch_add(1, std::memory_order_acq_rel);
  // A finished request lets the next one run at once; otherwise wait unless decoding goes on.
  return (taken && result == 1) || bgmDecoded > 0;
}

void CSound::SoundPass() {
  StartReadyStreams(-1);
  SubmitStreams(-1);
  RecordLevels();
  UpdateMasterFade();
}

void CSound::UpdateMasterFade() {
  const uint32_t now = NowMillis();
  const uint32_t dt = std::min<uint32_t>(now - masterFadeStamp, 100);
  const int32_t active = config.appActive ? config.appActive() : 1;
  const float step = static_cast<float>(dt) * 0.005f;
  const float level = std::clamp(active ? masterLevel + step : masterLevel - step, 0.0f, 1.0f);
  if (level != masterLevel) {
    if (mastering) mastering->SetVolume(level, hal::audio::kCommitNow);
    masterLevel = level;
  }
  masterFadeStamp = now;
}

// ---- Shutdown.

void CSound::StopThreads() {
  for (int32_t which : {kSoundThread, kSeLoadThread, kBgmThread, kSeThread}) {
    if (threads[which] == 0) continue;
    CondLock* wake = which == kSoundThread ? &soundWake
                     : which == kSeLoadThread ? &seLoadWake
                     : which == kBgmThread    ? &bgmWake
                                              : &seWake;
    if (wakesReady) {
      hal::CsEnter(&wake->section);
      quit[which].exchange(1);
      hal::CondWakeAll(&wake->cond);
      hal::CsLeave(&wake->section);
    } else {
      quit[which].exchange(1);
    }
    hal::JoinThread(threads[which]);
    threads[which] = 0;
  }
}

int32_t CSound::Shutdown() {
  // First, so that no game call posts into the queues while they go.
  initialised.exchange(0);
  StopThreads();
  if (engine) DestroyEngine();  // no SE thread ran (or it never got to its end)

  seQueue.Free();
  bgmQueue.Free();
  for (SoundData& record : data)
    if (record.data) record.Release();
  for (CSoundStream& stream : streams) stream.Free();
  {
    SysLockGuard guard(&cues.lock);
    while (cues.head) cues.Remove(cues.head);
  }
  SysLockDelete(&cues.lock);
  for (CSoundEventSignal& event : events) event.Close();
  SysLockDelete(&publishLock);
  SysLockDelete(&streamLock);
  SysLockDelete(&levels.lock);
  if (heapBlock) {
    SysLockDelete(&heapLock);
    SysLockDelete(&heap.lock);
    std::destroy_at(&heap);
    std::construct_at(&heap);
    heapSize = 0;
    MemFree(heapBlock);
    heapBlock = nullptr;
  }
  if (wakesReady) {
    CondLockDelete(&seWake);
    CondLockDelete(&seLoadWake);
    CondLockDelete(&bgmWake);
    CondLockDelete(&soundWake);
    wakesReady = false;
  }
  initialised.exchange(0);
  SoundFrontEndStop();
  return 1;
}

void BgmGroupSetup::Reset() {
  for (BgmGroupItem& item : items) {
    std::memset(item.path, 0, sizeof item.path);
    item.channel = 0;
    item.fadeInMs = 0;
    item.volume = 1.0f;
    item.sendIndex = -1;
  }
  itemCount = startOffset = 0;
  wait = loop = 0;
  loopStart = loopEnd = 0;
}
