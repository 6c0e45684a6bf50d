// CSound, the one sound engine of the root record: four threads of its own (SE, BGM, Sound and
// SE load) on the software audio layer, the two request queues every game call goes through,
// the loaded sounds in the 128 MiB sound heap and the 128 sound-effect voices.
//
// The SE turn, the BGM turn and the Sound pass are plain calls: the threads repeat them, and a
// test configured without threads runs them itself, moves an injected clock and renders passes
// on a manual sink.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "hal/audio/audio.h"
#include "hal/clock.h"
#include "hal/thread.h"
#include "libmisc/libcpu/malloc_heap.h"
#include "libmisc/syslock.h"
#include "sound/sound_data.h"
#include "sound/sound_request.h"
#include "sound/sound_stream.h"
#include "sound/stream_callback.h"
#include "sound/sound_voice.h"

constexpr int32_t kSeQueueSlots = 1024;
constexpr int32_t kBgmQueueSlots = 256;
constexpr int32_t kLevelRings = 9;
constexpr int32_t kLevelRingSize = 128;
constexpr int32_t kMeterSends = 8;

// The voice table: sound-effect voices, the buses, the stream voices.
enum SoundVoiceSlot : int32_t {
  kSlotSeBus = 128,
  kSlotReverbBus0 = 129,
  kSlotDryBus0 = 131,
  kSlotStream0 = 133,
  kSlotMusicBus = 150,
  kSlotCallbackBus = 151,
  kSoundVoiceSlots = 152,
};

enum SoundThreadIndex : int32_t { kSeThread = 0, kSeLoadThread = 1, kBgmThread = 2, kSoundThread = 3 };

// A thread's start signal: an in-process latch under a name made unique per run.
struct CSoundEventSignal {
  char name[264] = {};
  std::atomic<uint32_t> set{0};
  uint8_t created = 0;

  bool Init(const char* baseName, uint32_t processId, uint32_t timeMs);
  bool Signal();
  // Returns at once when the signal was never made.
  void Wait();
  void Close();
};

// How the engine meets the world; the boot sets it before Init, tests set their own.
struct SoundEngineConfig {
  // The sink the engine mixes into; null (or a null result) fails the engine's creation.
  std::unique_ptr<hal::audio::Sink> (*makeSink)(void* user) = nullptr;
  void* sinkUser = nullptr;
  const hal::Clock* clock = nullptr;  // null: the system clock
  uint32_t heapBytes = 0;             // 0: kSoundHeapBytes
  void* (*allocHeapBlock)(size_t bytes) = nullptr;  // null: MemAlloc
  // Whether the application is active (the master fade); null: always.
  int32_t (*appActive)() = nullptr;
  bool manualThreads = false;  // no threads: the caller runs the turns
};

struct SoundListener {
  float position[3];
  float panOrigin[3];
  float facing[3];
};

struct SoundReverbSetting {
  hal::audio::I3dl2Reverb values;
  uint8_t off;
  float dryLevel;
};

struct SoundLevelHistory {
  SysLock lock;
  int32_t writeIndex;
  int32_t count;
  float rings[kLevelRings][kLevelRingSize];
};

// What CSound::Play turns into a play request.
struct SoundPlayParams {
  char name[kSoundNameSize] = {};
  int32_t priority = 0;
  float volume = 1.0f;
  int32_t ids[4] = {};
  int16_t idCount = 0;
  uint8_t loop = 0;
  int32_t loopStart = -1, loopEnd = -1;
  float position[3] = {};
  float distanceScale = 1.0f;
  uint8_t is3D = 0;
  int32_t meter = 0;  // 0 feeds the meter voice
  float pitch = 1.0f;
  int32_t reverbSend = -1;  // -1 none, 0 or 1
  const SoundEnvelopePoint* envelope = nullptr;
  int32_t envelopeCount = 0;
  int32_t voiceHandle = -1;  // must be -1
  int16_t group = 0;
};

struct BgmGroupItem {
  char path[260];
  int32_t channel;
  int32_t fadeInMs;
  float volume;
  int32_t sendIndex;
};
struct BgmGroupSetup {
  BgmGroupItem items[kStreamChannels];
  int32_t itemCount;
  int32_t startOffset;
  uint8_t wait;
  uint8_t loop;
  int32_t loopStart;
  int32_t loopEnd;
  void Reset();
};

class CSound {
 public:
  CSound() = default;
  ~CSound();
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;

  // Set-up and shutdown (main thread).
  void Configure(const SoundEngineConfig& config);
  bool Init();
  int32_t Shutdown();
  // The thread routines; each takes the engine.
  static uint32_t SEThread(void* sound);
  static uint32_t BGMThread(void* sound);
  static uint32_t SoundThread(void* sound);
  static uint32_t SELoadThread(void* sound);

  // The turns the threads repeat. SeTurn and BgmTurn: true to go on at once, false to wait.
  bool SeTurn();
  bool BgmTurn();
  void SoundPass();
  void UpdateMasterFade();

  // Requests and control calls.
  uint32_t PostRequest(SoundRequestQueue& queue, const SoundRequest& request);
  uint32_t Play(const SoundPlayParams& params);
  int32_t LoadByName(const char* name, int32_t priority);
  int32_t StopByName(const char* name, int32_t maximumCount, int32_t fadeMs);
  int32_t SetVolumeById(int32_t id, float volume);
  int32_t IsPlaying(const int32_t* id);
  int32_t CountActiveVoices();
  int32_t CountVoicesByName(const char* name);
  // The published playing voices folded into one word (each one's sound, ids, loop and group,
  // in table order); 0 before the engine runs.
  uint64_t PlayingVoicesDigest();
  // A run that follows its frames (headless) calls this between frames: it returns once every
  // queued sound-effect request was carried out (loads included) and two whole SE turns ran
  // after (and two of the BGM and Sound threads' each), so that the voices the game reads, and
  // what the next passes mix, no longer depend on when the sound threads ran: every thread has
  // seen the configured clock as it was at the call. False when that took longer than timeoutMs.
  bool Settle(uint32_t timeoutMs);
  float GetLevelHistory(float* levels, float* spanMs, int32_t* count, int32_t ring);
  int32_t StopBgm(int32_t channel, int32_t fadeMs);
  int32_t PauseBgm(int32_t channel);
  int32_t StopMovieStream();
  int32_t PlayBgmGroup(const BgmGroupSetup& setup);
  bool IsStreamActive(int32_t channel);
  // Posted to the SE queue (queue priority 1); the SE turn drops the loaded voice lines.
  void SetVoiceLanguage(int32_t language);

  // SE-thread handlers.
  int32_t DoCreateEngine(SoundRequest& request);
  int32_t DoLoad(SoundRequest& request);
  int32_t DoPlay(SoundRequest& request);
  int32_t DoStop(SoundRequest& request);
  int32_t DoSetVolume(SoundRequest& request);
  int32_t DoSet3D(SoundRequest& request);
  int32_t DoSetVoiceLanguage(SoundRequest& request);
  bool CreateMeterVoice(std::shared_ptr<hal::audio::Effect>* effect, hal::audio::Voice** voice);
  void DestroyEngine();

  // Voices.
  void UpdateVoice(int32_t voice, bool force, bool resetTime, uint32_t operationSet);
  void Compute3D(int32_t voice, float* gain, float* pan);
  void ApplyVoiceMix(int32_t voice, float volume, float pan, uint32_t operationSet);
  void ApplyStreamVolume(int32_t channel);
  void SetGroupVolume(float volume, int32_t group);
  void DestroyVoice(int32_t voice);
  void RefreshVoices();
  hal::audio::SourceVoice* SourceOf(int32_t voice) const;
  bool HasQueuedBuffers(int32_t voice) const;

  // Music and other streams (sound_stream_play.cpp). StartStream and the handlers run on the
  // BGM thread, the submissions, starts and levels on the Sound thread.
  bool StartStream(int32_t channel, int32_t group, int32_t groupSize, const StreamCallbackSource* source,
                   const char* path, int32_t startFrame, bool loop, int32_t loopStart, int32_t loopEnd, int32_t fadeInMs,
                   float volume, int32_t sendIndex);
  void StopStream(int32_t channel, bool wholeGroup);
  void FadeOutStream(int32_t channel, int32_t ms);
  void PauseStreamGroup(int32_t channel, bool waiting);
  int32_t ServiceStreams(int32_t channel);
  void UpdateStreamFades(int32_t channel);
  void SubmitStreams(int32_t channel);
  void StartReadyStreams(int32_t channel);
  void RecordLevels();
  int32_t BgmPlayOne(SoundRequest& request);
  int32_t BgmPlayGroup(SoundRequest& request);
  int32_t BgmFadeOut(SoundRequest& request);
  int32_t BgmPause(SoundRequest& request);
  int32_t BgmSetVolume(SoundRequest& request);

  // Sound data and loading.
  int32_t FindSoundData(const char* name);
  int32_t AllocSoundData(int64_t bytes);
  int32_t EvictSoundData();
  void LoadNextCue();
  int32_t TakeLoadedCue();

  // Time on the configured clock: microseconds and milliseconds, low 32 bits.
  uint32_t NowMicros() const;
  uint32_t NowMillis() const;
  const hal::Clock& Clock() const { return config.clock ? *config.clock : hal::SystemClock(); }
  // The serial after the current one (0xFFFFFFFF is followed by 1).
  uint32_t NextSerial();
  // The manual sink when the engine mixes into one (tests), else null.
  hal::audio::ManualSink* ManualOutput() const;

  // The record, in the order of its parts.
  MAlloc heap;
  SysLock heapLock{};
  std::atomic<int32_t> initialised{0};
  int32_t voiceLanguage = 0;
  SoundRequestQueue seQueue;
  SoundRequestQueue bgmQueue;
  CondLock seWake{};
  CondLock seLoadWake{};
  CondLock bgmWake{};
  SoundCueTable cues{};
  SoundListener listener{};
  SoundReverbSetting reverb[2]{};
  float groupVolume[kSoundGroups] = {1.0f, 1.0f, 1.0f, 1.0f};
  float musicBusLevel = 0.0f;
  SysLock streamLock{};
  CSoundStream streams[kStreamChannels];
  SoundLevelHistory levels{};
  std::unique_ptr<hal::audio::Engine> engine;
  int32_t outputFormat[4] = {0, 48000, 2, 16};
  hal::audio::Voice* mastering = nullptr;
  hal::audio::Voice* voiceTable[kSoundVoiceSlots] = {};
  uint32_t heapSize = 0;
  void* heapBlock = nullptr;
  SoundData data[kSoundDataRecords]{};
  SoundData dataPublished[kSoundDataRecords]{};
  std::atomic<uint32_t> serial{1};  // the SE, BGM and Sound threads all take operation sets
  SysLock publishLock{};
  SoundVoice voices[kSoundVoices];
  SoundVoice voicesPublished[kSoundVoices];
  std::atomic<uint64_t> seTurns{0};  // SE turns that refreshed and published the voices
  std::atomic<uint64_t> bgmIdleTurns{0};  // BGM turns that found no request and nothing to decode
  std::atomic<uint64_t> soundPasses{0};   // Sound thread passes (streams started and fed)
  CondLock soundWake{};
  hal::ThreadHandle threads[4] = {};
  std::atomic<hal::ThreadId> threadIds[4] = {};
  CSoundEventSignal events[4];
  std::atomic<int32_t> quit[4] = {};
  int32_t bgmThreadId = -1;
  uint32_t masterFadeStamp = 0;
  float masterLevel = 1.0f;
  std::shared_ptr<hal::audio::Effect> meterEffect;
  hal::audio::Voice* meterVoice = nullptr;
  std::shared_ptr<hal::audio::Effect> meterEffects[kMeterSends];
  hal::audio::Voice* meterSendVoices[kMeterSends] = {};
  std::shared_ptr<hal::audio::Effect> reverbEffects[2];
  hal::audio::ReverbParameters nativeReverb[2][3]{};

  SoundEngineConfig config;
  bool engineReady = false;  // the SE thread made the engine graph
  bool wakesReady = false;   // the three wake targets exist
  int32_t bgmDecoded = 0;    // frames the BGM turn's last service pass decoded

 private:
  int32_t SeHandle(SoundRequest& request);
  void PublishTables();
  bool StartThread(int32_t which, hal::ThreadFn fn, const char* name);
  void StopThreads();
};

// Registered with the audio engine; called on its mixer thread.
class CSoundXAudio2EngineCallback final : public hal::audio::EngineCallback {
 public:
  void OnProcessingPassStart() override;
  void OnProcessingPassEnd() override;
  void OnCriticalError(int32_t error) override;
};

// Set by the area change while it loads; the engine then reads no sound file from disk.
void SetAreaChangeLoading(int32_t loading);
int32_t AreaChangeLoading();
// 1 while the main loop presents frames, 0 while an area change loads: the stream rings refill
// earlier while frames run.
int32_t FrameLoopActive();

// The processing-pass counter the engine callback cycles 0, 1, 2 (picks a reverb parameter block).
int32_t SoundProcessingPass();
