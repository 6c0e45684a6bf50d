// The sound front end as the main loop, movie mode and game code call it; the engine itself is
// CSound (sound_engine.h). Until the front end arrives its calls are recorded and play nothing.
#pragma once
#include <cstdint>

#include "sound/sound_engine.h"

// The root record's engine (null before the boot publishes it).
CSound* GetSound();
void SetSound(CSound* sound);

// The main loop's per-tick step of the sound-effect fades (the music's steps are the game's).
void UpdateSEFades(float frameStep);

int32_t LoadSE(int32_t number);
// 1 when loaded (the engine loads at once), 0 when not or out of range, -1 while the engine
// is not running.
int32_t IsLoadedSE(int32_t number);
int32_t PlaySE3D(int32_t number, int32_t volume);
// A sound or voice without a position, in a play group (0x101, or 0x20000000 the voice group),
// at a pitch; voiceFlag set: number is a voice number. 1 handed over, 0 refused.
int32_t PlaySE3D(int32_t number, int32_t volume, uint32_t group, float pitch, int32_t voiceFlag);
// A full sound-effect or voice request as the motion scripts and the continuous pools make it.
struct SePlayRequest {
  int32_t id;
  int32_t positioned;
  float x, y, z;
  int32_t volume;
  int32_t a, b;
  int32_t c;
  float f;
  int32_t voice;  // 0 sound-effect table, 1 voice table
  int32_t d;
  const uint32_t* options;  // eight words, or null
};
// 1 handed over (nothing plays yet).
int32_t PlaySE3D(const SePlayRequest* request);
// A sound effect at a position (x, y, z; null: none) at the table's volume; 1 handed over.
int32_t PlaySE(int32_t number, const float* position);
// The party's play: position null for none, a volume, a handle, a range and a meter; the front
// end's result, -1 until it exists.
int32_t PlaySE3D(int32_t id, const float* position, float volume, int32_t handle, float range, int32_t meter);
// Stops a sound, or every voice of the group with id 0x20000000, over fade ms.
int32_t StopSE(int32_t id, int32_t fade);
constexpr uint32_t kVoiceGroup = 0x20000000u;

// Requests handed to the installed table front end (none installed: nothing plays); each is
// also recorded while the engine runs.
// A voice number on a sound id (257: the talk window's voice; -1: a character's battle voice),
// with the caller's two values: the voice table's line, played without position.
int32_t PlayVoice(int32_t voice, int32_t soundId, int32_t p1, int32_t p2);
// Whether a sound id (a voice: its number + 0x10000000) still plays; false.
bool IsSoundPlaying(int32_t id);
// Every sound effect stopped over fade ms.
int32_t StopAllSE(int32_t fade);
// Up to maximumCount playing sounds of a table entry's file stopped, the oldest first, over fade
// ms (voice set: the voice table).
int32_t StopSENumber(int32_t id, int32_t voice, int32_t maximumCount, int32_t fade);
// The sounds started under a label (their sound id) stopped over fade ms.
int32_t StopSELabel(int32_t label, int32_t fade);
// The environment kind a map kind plays under (the environment table's alias); -1 keeps the kind.
int32_t SoundEnvRemap(int32_t kind);

// The front end's state that the script commands read and write. The tables are shared by the
// scripts of every character job, so each operation takes the front end's lock.
constexpr int32_t kSeFadeSlots = 32;
constexpr int32_t kEffectPresets = 31;       // presets 0..30

struct SeFadeSlot {
  int32_t id;
  int32_t label;    // free while label and frames are 0
  int32_t start, target;  // percents
  int32_t frames;
  float elapsed;
};
struct MusicFrontEnd {
  SeFadeSlot seFades[kSeFadeSlots];
  int32_t effectPreset;
};

// A copy of the front end's state, taken under its lock.
void ReadSoundFrontEnd(MusicFrontEnd* out);
// A volume fade of the sounds under a label (frames at least 1): the slot already fading the
// label, else the first free one. False when every slot is busy.
bool StartSEFade(int32_t id, int32_t label, int32_t startVolume, int32_t targetVolume, int32_t frames);
// Presets outside 0..30 select 0.
void SetEffectPreset(int32_t preset);

// What reached the engine, in call order: the requests it accepted and the per-tick steps.
// Nothing plays yet, so this is the only trace the callers leave; tests read it.
enum SoundCallKind : int32_t {
  kSoundCallStopBgm = 1,      // args: channel, fade ms
  kSoundCallStopByName,       // name; args: maximum count, fade ms
  kSoundCallLoadSE,           // args: number
  kSoundCallPlaySE3D,         // args: number, volume
  kSoundCallVoiceFadeStep,
  kSoundCallUpdateSEFades,    // step: the frame step
  kSoundCallPlayGrouped,      // args: number, volume, group, voice flag; step: pitch
  kSoundCallStopSE,           // args: id, fade
  kSoundCallPlayVoice,        // args: voice, sound id, p1, p2
  kSoundCallIsPlaying,        // args: id
  kSoundCallStopAllSE,        // args: fade
  kSoundCallStopSENumber,     // args: id, voice, maximum count, fade
  kSoundCallStopSELabel,      // args: label, fade
  kSoundCallEnvRemap,         // args: kind
  kSoundCallPlayRequest,      // args: id, volume; request and options
  kSoundCallPlaySE,           // args: number, positioned; request: x, y, z
  kSoundCallPlayRanged,       // args: id, handle, meter, positioned; step: volume; request: x, y, z, f range
};

struct SoundCall {
  int32_t kind;
  int32_t args[4];
  float step;
  char name[64];
  // A full request: its copy (options pointer cleared) and its options block when it had one.
  SePlayRequest request;
  bool hasOptions;
  uint32_t options[8];
};

// The newest calls are kept; older ones drop out.
constexpr int32_t kSoundCallsKept = 128;
void ResetSoundCalls();
// Calls since the last reset, including those that dropped out.
int32_t SoundCallCount();
// Call number index (0 = the first since the reset); false when it dropped out or never came.
bool SoundCallAt(int32_t index, SoundCall* out);
