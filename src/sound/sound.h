// The sound engine as the boot, the main loop and movie mode drive it. Until the sound
// subsystem's mixer arrives the engine starts, accepts its requests and plays nothing.
#pragma once
#include <cstdint>

class CSound {
 public:
  // Set-up on the main thread; the boot ignores the result.
  bool Init(void* window);
  // Always 1; stops whatever runs.
  int32_t Shutdown();
  // 1 posted, 0 not (a channel outside 0..16).
  int32_t StopBgm(int32_t channel, int32_t fadeMs);
  int32_t StopByName(const char* name, int32_t maximumCount, int32_t fadeMs);

  int32_t initialised = 0;
};

// The root record's engine (null before the boot publishes it).
CSound* GetSound();
void SetSound(CSound* sound);

// Per-tick steps of the main loop, in this order.
void BgmStateStep();
void BgmVolumeStep();
void VoiceFadeStep();
void UpdateSEFades(float frameStep);

// Music and sound effects used by movie mode.
int32_t BgmPlay(int32_t number, int32_t a, int32_t b, int32_t c, const void* extra);
int32_t LoadSE(int32_t number);
// 1 when loaded (the engine loads at once), 0 when not or out of range, -1 while the engine
// is not running.
int32_t IsLoadedSE(int32_t number);
int32_t PlaySE3D(int32_t number, int32_t volume);
// A sound or voice without a position, in a play group (0x101, or 0x20000000 the voice group),
// at a pitch; voiceFlag set: number is a voice number. 1 handed over, 0 refused.
int32_t PlaySE3D(int32_t number, int32_t volume, uint32_t group, float pitch, int32_t voiceFlag);
// Stops a sound, or every voice of the group with id 0x20000000, over fade ms.
int32_t StopSE(int32_t id, int32_t fade);
constexpr uint32_t kVoiceGroup = 0x20000000u;

// What reached the engine, in call order: the requests it accepted and the per-tick steps.
// Nothing plays yet, so this is the only trace the callers leave; tests read it.
enum SoundCallKind : int32_t {
  kSoundCallStopBgm = 1,      // args: channel, fade ms
  kSoundCallStopByName,       // name; args: maximum count, fade ms
  kSoundCallBgmPlay,          // args: number, a, b, c
  kSoundCallLoadSE,           // args: number
  kSoundCallPlaySE3D,         // args: number, volume
  kSoundCallBgmStateStep,
  kSoundCallBgmVolumeStep,
  kSoundCallVoiceFadeStep,
  kSoundCallUpdateSEFades,    // step: the frame step
  kSoundCallPlayGrouped,      // args: number, volume, group, voice flag; step: pitch
  kSoundCallStopSE,           // args: id, fade
};

struct SoundCall {
  int32_t kind;
  int32_t args[4];
  float step;
  char name[64];
};

// The newest calls are kept; older ones drop out.
constexpr int32_t kSoundCallsKept = 128;
void ResetSoundCalls();
// Calls since the last reset, including those that dropped out.
int32_t SoundCallCount();
// Call number index (0 = the first since the reset); false when it dropped out or never came.
bool SoundCallAt(int32_t index, SoundCall* out);
