// The software audio layer: a graph of voices (sources into submixes into one mastering voice)
// mixed in 10 ms passes by our own mixer and handed to a sink (SDL device, WAV file, null, or a
// test's manual stepping). Any thread may call it; one engine lock covers the graph and the mixer
// holds it for a whole pass, so a call never sees half a pass.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hal/clock.h"

namespace hal::audio {

constexpr uint32_t kMixRate = 48000;
constexpr uint32_t kMixChannels = 2;
constexpr uint32_t kPassFrames = kMixRate / 100;  // one pass is 10 ms
constexpr uint32_t kCommitNow = 0;                // operation set 0: the next pass start
constexpr uint32_t kLoopInfinite = 255;
constexpr uint32_t kMaxLoopCount = 254;
constexpr uint32_t kMaxQueuedBuffers = 64;
constexpr float kMaxFrequencyRatioLimit = 1024.0f;
constexpr uint32_t kEndOfStream = 0x40;  // AudioBuffer::flags

// Format tags.
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Speaker bits of a channel mask.
constexpr uint32_t kSpeakerFrontLeft = 0x1, kSpeakerFrontRight = 0x2, kSpeakerFrontCenter = 0x4,
                   kSpeakerLowFrequency = 0x8, kSpeakerBackLeft = 0x10, kSpeakerBackRight = 0x20,
                   kSpeakerFrontLeftOfCenter = 0x40, kSpeakerFrontRightOfCenter = 0x80,
                   kSpeakerBackCenter = 0x100, kSpeakerSideLeft = 0x200, kSpeakerSideRight = 0x400;

struct WaveFormat {
  uint16_t formatTag = kFormatPcm;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;  // not used by the mixer
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  // Extensible formats only.
  uint16_t validBitsPerSample = 0;
  uint32_t channelMask = 0;
  uint16_t subFormat = kFormatPcm;  // kFormatPcm or kFormatFloat
};

// A plain format record (tag PCM, or float for 32 bits when asked).
WaveFormat MakePcmFormat(uint16_t channels, uint32_t rate, uint16_t bits, bool isFloat = false);
// Empty when the mixer takes the format, else why not.
std::string CheckFormat(const WaveFormat& format);

struct AudioBuffer {
  uint32_t flags = 0;        // kEndOfStream on the last buffer of a sound
  uint32_t audioBytes = 0;
  const uint8_t* data = nullptr;  // caller-owned, read in place until played or the voice is destroyed
  uint32_t playBegin = 0;    // frames
  uint32_t playLength = 0;   // 0 = to the end of the data
  uint32_t loopBegin = 0;
  uint32_t loopLength = 0;   // 0 = to the end of the play region
  uint32_t loopCount = 0;    // 0 no loop, 1..254 times, kLoopInfinite for ever
  void* context = nullptr;
};

struct VoiceState {
  void* currentBufferContext = nullptr;
  uint32_t buffersQueued = 0;
  uint64_t samplesPlayed = 0;  // source frames consumed since creation
};

class Voice;
class Effect;

struct SendList {
  std::vector<Voice*> outputs;  // empty: the voice produces no output
};

struct EffectDescriptor {
  std::shared_ptr<Effect> effect;
  bool initiallyEnabled = true;
  uint32_t outputChannels = 2;
};

// The effects a voice may carry. Process runs on the mixer thread under the engine lock.
class Effect {
 public:
  virtual ~Effect() = default;
  virtual void Process(float* frames, uint32_t frameCount, uint32_t channels, bool enabled) = 0;
  virtual bool SetParameters(const void* data, uint32_t size) = 0;
  virtual bool GetParameters(void* data, uint32_t size) = 0;
  // The size SetParameters takes; 0 when nothing can be set.
  virtual uint32_t ParameterSize() const = 0;
  // A line for the layer's log the first time the effect is enabled, else null.
  virtual const char* EnableNotice() { return nullptr; }
};

// The volume meter's reading: the caller's arrays of channelCount floats (either may be null).
struct MeterLevels {
  float* peakLevels = nullptr;
  float* rmsLevels = nullptr;
  uint32_t channelCount = 0;
};
std::shared_ptr<Effect> CreateVolumeMeter();

// The reverb's native parameter record (52 bytes). The reverb keeps it and passes its input
// through unchanged.
struct ReverbParameters {
  float wetDryMix;
  uint32_t reflectionsDelay;
  uint8_t reverbDelay, rearDelay, positionLeft, positionRight, positionMatrixLeft, positionMatrixRight,
      earlyDiffusion, lateDiffusion, lowEqGain, lowEqCutoff, highEqGain, highEqCutoff;
  float roomFilterFreq, roomFilterMain, roomFilterHf, reflectionsGain, reverbGain, decayTime, density, roomSize;
};
static_assert(sizeof(ReverbParameters) == 52);

// Reverb settings in the interactive-3D level-2 units (millibels, seconds, percent, hertz).
struct I3dl2Reverb {
  float wetDryMix;
  int32_t room, roomHf;
  float roomRolloffFactor, decayTime, decayHfRatio;
  int32_t reflections;
  float reflectionsDelay;
  int32_t reverb;
  float reverbDelay, diffusion, density, hfReference;
};
constexpr I3dl2Reverb kI3dl2Default = {100.0f, -10000, 0, 0.0f, 1.0f, 0.5f, -10000, 0.02f, -10000, 0.04f,
                                       100.0f, 100.0f, 5000.0f};
void ReverbConvertI3dl2ToNative(const I3dl2Reverb& in, ReverbParameters* out);
std::shared_ptr<Effect> CreateReverb();

class Engine;

class Voice {
 public:
  enum class Kind { kMastering, kSubmix, kSource };
  Kind kind() const { return kind_; }
  uint32_t channels() const { return channels_; }
  uint32_t sampleRate() const { return rate_; }

  bool SetVolume(float volume, uint32_t operationSet = kCommitNow);
  float GetVolume() const;
  // levels: destinationChannels x sourceChannels, level from source c to output o at o x sourceChannels + c.
  // destination null: the voice's only send.
  bool SetOutputMatrix(Voice* destination, uint32_t sourceChannels, uint32_t destinationChannels,
                       const float* levels, uint32_t operationSet = kCommitNow);
  bool GetOutputMatrix(Voice* destination, uint32_t sourceChannels, uint32_t destinationChannels, float* levels) const;
  bool SetEffectParameters(uint32_t effectIndex, const void* data, uint32_t size, uint32_t operationSet = kCommitNow);
  bool GetEffectParameters(uint32_t effectIndex, void* data, uint32_t size) const;
  bool EnableEffect(uint32_t effectIndex, uint32_t operationSet = kCommitNow);
  bool DisableEffect(uint32_t effectIndex, uint32_t operationSet = kCommitNow);
  bool IsEffectEnabled(uint32_t effectIndex) const;
  // Synchronous: once it returns the mixer reads neither the voice nor its buffers. Refused
  // (false, logged) while another voice sends to this one.
  bool DestroyVoice();

 protected:
  Voice(Engine* engine, Kind kind, uint32_t channels, uint32_t rate) : engine_(engine), kind_(kind), channels_(channels), rate_(rate) {}
  ~Voice() = default;
  friend class Engine;
  friend struct EngineImpl;
  Engine* engine_;
  Kind kind_;
  uint32_t channels_;
  uint32_t rate_;
};

class SourceVoice : public Voice {
 public:
  bool Start(uint32_t flags = 0, uint32_t operationSet = kCommitNow);
  bool Stop(uint32_t flags = 0, uint32_t operationSet = kCommitNow);
  bool SubmitSourceBuffer(const AudioBuffer& buffer);
  VoiceState GetState() const;
  bool SetFrequencyRatio(float ratio, uint32_t operationSet = kCommitNow);
  float GetFrequencyRatio() const;

 protected:
  using Voice::Voice;
  friend struct EngineImpl;
};

// Called on the mixer thread under the engine lock.
class EngineCallback {
 public:
  virtual ~EngineCallback() = default;
  virtual void OnProcessingPassStart() = 0;
  virtual void OnProcessingPassEnd() = 0;
  virtual void OnCriticalError(int32_t error) = 0;
};

// What a sink pulls: one pass of kPassFrames interleaved stereo floats, clamped to -1..1.
class PassSource {
 public:
  virtual ~PassSource() = default;
  virtual void RenderPass(float* out) = 0;
};

class Sink {
 public:
  virtual ~Sink() = default;
  // Begins pulling passes (from a thread of its own, or when a test asks).
  virtual bool Begin(PassSource* source) = 0;
  // Stops pulling; when it returns no pass runs any more.
  virtual void End() = 0;
  virtual const char* Name() const = 0;
};

struct EngineImpl;

class Engine final : public PassSource {
 public:
  // The sink starts pulling at once; before a mastering voice exists passes are silent.
  static std::unique_ptr<Engine> Create(std::unique_ptr<Sink> sink);
  ~Engine() override;

  bool RegisterForCallbacks(EngineCallback* callback);
  void UnregisterForCallbacks(EngineCallback* callback);

  Voice* CreateMasteringVoice(uint32_t channels = kMixChannels, uint32_t rate = kMixRate);
  // sends null: the mastering voice; an empty list: no output.
  Voice* CreateSubmixVoice(uint32_t channels, uint32_t rate, uint32_t stage, const SendList* sends,
                           const std::vector<EffectDescriptor>* effects);
  SourceVoice* CreateSourceVoice(const WaveFormat& format, float maxFrequencyRatio, const SendList* sends);
  bool CommitChanges(uint32_t operationSet);

  Sink* sink() const { return sink_.get(); }
  // Passes mixed so far.
  uint64_t PassCount() const;
  // The layer's log: each line is also written to the debug output.
  std::vector<std::string> LogLines() const;
  size_t CountLog(const char* prefix) const;

  void RenderPass(float* out) override;

 private:
  Engine();
  friend class Voice;
  friend class SourceVoice;
  friend struct EngineImpl;
  std::unique_ptr<EngineImpl> impl_;
  std::unique_ptr<Sink> sink_;
};

// Sinks.
// No thread: a test calls RenderPasses and reads what came out.
class ManualSink final : public Sink {
 public:
  bool Begin(PassSource* source) override;
  void End() override;
  const char* Name() const override { return "manual"; }
  // Mixes n passes; each calls the pass hook first (e.g. to move an injectable clock by 10 ms).
  void RenderPasses(uint32_t n);
  void SetPassHook(void (*hook)(void* user), void* user);
  const std::vector<float>& Samples() const { return samples_; }  // interleaved stereo
  void ClearSamples() { samples_.clear(); }

 private:
  PassSource* source_ = nullptr;
  void (*hook_)(void*) = nullptr;
  void* hookUser_ = nullptr;
  std::vector<float> samples_;
};

struct PacedThread;

// A thread paced in real time by a clock, mixing one pass every 10 ms; it keeps the last
// keepSeconds of output for tests.
class NullSink final : public Sink {
 public:
  explicit NullSink(double keepSeconds = 2.0, const hal::Clock* clock = nullptr);
  ~NullSink() override;
  bool Begin(PassSource* source) override;
  void End() override;
  const char* Name() const override { return "null"; }
  uint64_t PassesRun() const;
  // The kept output, oldest first (interleaved stereo).
  std::vector<float> KeptSamples() const;
  // Waits until at least n passes have run in all (bounded by the clock's pace, not a sleep on
  // a result).
  bool WaitForPasses(uint64_t n, uint32_t timeoutMs) const;

 private:
  std::unique_ptr<PacedThread> thread_;
};

// Paced in real time like the null sink, or by the clock given (passes are then never skipped);
// writes 16-bit stereo 48 kHz WAV, completing the header
// every second and on close so that a killed run still leaves a readable file.
class WavCaptureSink final : public Sink {
 public:
  explicit WavCaptureSink(std::string path, const hal::Clock* clock = nullptr);
  ~WavCaptureSink() override;
  bool Begin(PassSource* source) override;
  void End() override;
  const char* Name() const override { return "wav"; }
  bool IsOpen() const;
  // Why the file did not open (an errno value or kNotARegularFile); 0 when it did.
  int OpenError() const { return openError_; }
  uint64_t PassesRun() const;
  bool WaitForPasses(uint64_t n, uint32_t timeoutMs) const;

 private:
  std::unique_ptr<PacedThread> thread_;
  int openError_ = 0;
};

// The output device through SDL2 audio; Begin opens it when Open was not called and fails when
// no device opens (OpenDeviceSink falls back to the null sink instead).
struct SdlDevice;
class SdlSink final : public Sink {
 public:
  SdlSink();
  ~SdlSink() override;
  // Opens the device (paused); false when none opens.
  bool Open();
  bool Begin(PassSource* source) override;
  void End() override;
  const char* Name() const override { return "sdl"; }
  uint64_t PassesRun() const;
  uint64_t FramesPulled() const;  // by the device's callback
  bool WaitForPasses(uint64_t n, uint32_t timeoutMs) const;

 private:
  std::unique_ptr<SdlDevice> device_;
};

// The SDL device sink when a device opens (SDL_AUDIODRIVER is honoured), else the null sink
// with one log line.
std::unique_ptr<Sink> OpenDeviceSink();

// The sink a run asks for: "sdl", "null", or a WAV capture when capturePath is set. A capture
// file that cannot be written gives the null sink; captureError (when not null) then gets the
// reason (an errno value or kNotARegularFile, as ReplaceErrorText tells it), else 0.
enum class SinkChoice { kSdl, kNull };
bool ParseSinkChoice(const char* word, SinkChoice* out);
// The capture follows captureClock when one is given (a headless run's frames), else real time.
std::unique_ptr<Sink> MakeSink(SinkChoice choice, const char* capturePath, int* captureError = nullptr,
                               const hal::Clock* captureClock = nullptr);

// Reads a WAV file written by the capture sink: true with its 16-bit stereo samples when the
// header is whole and matches.
bool ReadCaptureFile(const std::string& path, uint32_t* rate, uint16_t* channels, std::vector<int16_t>* samples);

}  // namespace hal::audio
