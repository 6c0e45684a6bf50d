// The game-facing sound layer: the sound-effect, voice and sound-environment tables, and the
// plays, loads, stops and fades every area asks for by table number. One play becomes one
// SoundPlayParams handed to the engine. Callers run on the main thread and on job workers; the
// record's spin lock serialises them.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "sound/sound_request.h"

class CSound;
struct PathState;
struct SoundPlayParams;

constexpr int32_t kSeTableSize = 3000;       // sound-effect numbers 0..2999
constexpr int32_t kVoiceTableSize = 10001;   // voice numbers 0..10000
constexpr int32_t kSoundEnvRecords = 31;     // environments 0..30
constexpr int32_t kSoundEnvParams = 12;
constexpr int32_t kSeFadeSlotCount = 32;
constexpr int32_t kRetriggerSlots = 32;
constexpr int32_t kSoundTableName = 32;
constexpr int32_t kVoiceIdBase = 0x10000000;
constexpr int32_t kChatterSoundId = 0x20000000;
constexpr int32_t kTalkSoundId = 0x101;

struct SETableEntry {
  char name[kSoundTableName];  // without extension; empty: free
  int32_t pitchStep;
  int8_t volume;
  int8_t reserved;
  int8_t positionless;
  int8_t refuseAtLimit;
  int8_t retriggerInterval;  // frame-step units; 0 or less: none
  uint8_t reverbSend;
  int32_t maxPlaying;        // 0 or less: no limit
};
static_assert(sizeof(SETableEntry) == 48);

struct VoiceTableEntry {
  char name[kSoundTableName];
  int32_t reserved;
  int8_t volume;
  int8_t positionless;
  int8_t samePlayingPolicy;  // 0 stop the old line, 1 refuse, else play as well
  uint8_t reverbSend;
  int32_t voiceNumber;
};

struct SoundEnvRecord {
  int32_t alias;  // -1, or the record taken in this one's place
  float params[kSoundEnvParams];
};

struct SEFadeSlot {
  int32_t tableIndex;  // the seTable entry whose volume is the base
  int32_t soundId;     // 0: free
  int32_t startVolume, targetVolume;  // percents
  int32_t duration;    // frame-step units, at least 1
  float elapsed;
};
static_assert(sizeof(SEFadeSlot) == 24);

struct SERetriggerSlot {
  int32_t number;  // -1: free
  float remaining;
};

// What the front end needs of the engine. The running game hands CSound's calls through
// CSoundEngineApi; tests use a recording fake.
class SoundEngineApi {
 public:
  virtual ~SoundEngineApi() = default;
  virtual bool Running() = 0;
  // The id of the posted play request, 0 when none was posted.
  virtual uint32_t Play(const SoundPlayParams& params) = 0;
  virtual int32_t WaitResult(uint32_t requestId) = 0;
  virtual int32_t LoadByName(const char* path, int32_t priority) = 0;
  virtual int32_t CountVoicesByName(const char* name) = 0;
  virtual int32_t StopByName(const char* name, int32_t maximumCount, int32_t fadeMs) = 0;
  virtual int32_t IsPlaying(int32_t id) = 0;
  virtual int32_t SetVolumeById(int32_t id, float volume) = 0;
  // Posted to the sound-effect queue.
  virtual void PostRequest(const SoundRequest& request) = 0;
  // Whether the engine's published sound records hold this lower-case base name.
  virtual bool HoldsLoadedName(const char* baseName) = 0;
};

class CSoundEngineApi final : public SoundEngineApi {
 public:
  explicit CSoundEngineApi(CSound* sound) : sound_(sound) {}
  bool Running() override;
  uint32_t Play(const SoundPlayParams& params) override;
  int32_t WaitResult(uint32_t requestId) override;
  int32_t LoadByName(const char* path, int32_t priority) override;
  int32_t CountVoicesByName(const char* name) override;
  int32_t StopByName(const char* name, int32_t maximumCount, int32_t fadeMs) override;
  int32_t IsPlaying(int32_t id) override;
  int32_t SetVolumeById(int32_t id, float volume) override;
  void PostRequest(const SoundRequest& request) override;
  bool HoldsLoadedName(const char* baseName) override;

 private:
  CSound* S() const;
  CSound* sound_;  // null: the root record's engine at each call
};

// What the front end asks of the game record and the scene; null members read as 0. The running
// game's record is the sound area's; a test may point a front end at its own.
struct SoundFrontEndHooks {
  int32_t (*voiceLanguage)() = nullptr;  // 1: "voice/", else "voice_en/"
  bool (*chatterPlaying)() = nullptr;    // a voice-chatter line plays
};

// The front end's lock: a spin word taken by compare-exchange with a yield between attempts.
// A benchmark peer may point it at a mutex instead.
struct SoundFrontEndLock {
  std::atomic<int32_t> word{0};
  std::mutex* mutex = nullptr;
  void Lock();
  void Unlock();
};

struct SoundFrontEnd {
  SETableEntry seTable[kSeTableSize];
  VoiceTableEntry voiceTable[kVoiceTableSize];
  SoundEnvRecord soundEnvTable[kSoundEnvRecords];
  SEFadeSlot fadeSlots[kSeFadeSlotCount];
  PathState* pathContext;
  SoundEngineApi* engine;
  SoundFrontEndLock lock;
  float distanceScale;
  float listenerPosition[3];
  float listenerFront[3];
  SERetriggerSlot retriggerSlots[kRetriggerSlots];
  float seMasterVolume;
  float voiceMasterVolume;
  int32_t currentSoundEnv;
  const SoundFrontEndHooks* hooks;
};

// The master volume of an option level 0..9.
float SoundOptionVolume(int32_t level);
// Every field to its start: tables empty, environments at their defaults, the listener at the
// origin facing (0, -1, 0), the slots free, full master volumes.
void ResetSoundFrontEnd(SoundFrontEnd* frontEnd, SoundEngineApi* engine, PathState* pathContext);
void SetSoundEnvDefaults(SoundEnvRecord* record);
// The part after the last '.' (with the '.') cut off, at most 31 characters kept.
void CopyTableName(char* out, const char* name);

// 1 handed to the engine (or the entry has no file); 0 refused, out of range or redirected to
// the positionless play.
int32_t PlaySE3D(SoundFrontEnd* f, int32_t number, bool positional, float x, float y, float z, int32_t volume,
                 bool loop, int32_t soundId, bool unscaledRange, float range, bool isVoice, int32_t meter,
                 const SoundEnvelopePoint* envelope);
int32_t PlaySE2D(SoundFrontEnd* f, int32_t number, int32_t volume, bool loop, int32_t soundId, bool isVoice,
                 int32_t meter, const SoundEnvelopePoint* envelope);
int32_t PlaySEAt(SoundFrontEnd* f, int32_t number, const float* position, int32_t volume, bool loop, int32_t soundId,
                 bool unscaledRange, float range, bool isVoice, int32_t meter, const SoundEnvelopePoint* envelope);
void LoadSE(SoundFrontEnd* f, int32_t number);
// 1 loaded, 3 not loaded but the file is available, 0 neither or out of range, -1 no engine.
int32_t IsLoadedSE(SoundFrontEnd* f, int32_t number);
void StopSE(SoundFrontEnd* f, int32_t soundId, int32_t fadeMs);
void StopAllSE(SoundFrontEnd* f, int32_t fadeMs);
void SetSoundListener(SoundFrontEnd* f, const float* position, const float* direction);
void SetSoundPosition(SoundFrontEnd* f, int32_t soundId, const float* x, const float* y, const float* z);
// The table fades and the re-trigger countdown by one frame step (1.0 = 1/30 s).
void UpdateSEFades(SoundFrontEnd* f, float frameStep);
// The data root, '/', the name; its extension replaced by ".opus". out: 260 bytes, may be null.
void MakeSoundPath(SoundFrontEnd* f, const char* name, char* out);
// The data root, '/', the name cut at its last '.'. out: 260 bytes.
void SoundFilePath(SoundFrontEnd* f, const char* name, char* out);
// A play by path: SoundPlayParams filled as PlaySE3D fills them, at the volume factor given.
int32_t PlaySoundFile(SoundFrontEnd* f, const char* path, bool positional, float x, float y, float z, float volume,
                      bool loop, int32_t soundId, bool unscaledRange, float range, float pitch, bool reverbSend,
                      int32_t meter, const SoundEnvelopePoint* envelope, int32_t envelopeCount);
// A volume fade of a playing sound from a table entry's volume: the slot already fading the
// sound, else the first free one; false when every slot is busy.
bool StartSEFade(SoundFrontEnd* f, int32_t tableIndex, int32_t soundId, int32_t startVolume, int32_t targetVolume,
                 int32_t duration);

// The front end the game's plays by number reach (the free functions of sound.h); null: none.
void InstallSoundFrontEnd(SoundFrontEnd* frontEnd);
SoundFrontEnd* InstalledSoundFrontEnd();
