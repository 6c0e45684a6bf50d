// Sounds named by file rather than by table number, as effect elements carry them: the path
// from a name, a play by path and a load by path. Each request is recorded in the call log
// (kinds below) and, once the game's table front end is installed, handed to the engine.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kSoundPathSize = 260;

// Call-log kinds of these requests (SoundCall.name holds the path's last 63 characters).
constexpr int32_t kSoundCallPlayFile = 100;   // args: sound id, positioned, loop, voice selector;
                                              // request: x, y, z, volume (f: pitch), a: option
constexpr int32_t kSoundCallLoadFile = 101;

// "<sound root>/<name>" without the name's extension (the engine picks the format), in a
// 260-byte buffer; taken under the front end's lock. False (out empty) for a null or empty name
// or a path that does not fit.
bool SoundFilePath(const char* name, char* out, size_t outSize = kSoundPathSize);

struct SoundFilePlay {
  const char* path;
  bool positioned;
  float x, y, z;
  float volume;     // percent
  float pitch;
  bool loop;
  int32_t soundId;  // 0 none; a voice line's id lets callers ask whether it still plays
  bool flat;        // the 2D flag
  float rangeFactor;
  int32_t voiceVolume;  // 1: the voice volume applies
  int32_t option;
  const char* secondName;  // or null
};
// 1 handed over, 0 refused (no engine, no path).
int32_t PlaySoundFile(const SoundFilePlay& play);
// 1 posted, -1 while the engine is down or without a path.
int32_t SoundFileLoad(const char* path);
// 0 not playing, 1 or 2 playing (2: looping): the sound area's filePlaying answer, 0 without one.
int32_t SoundFileIsPlaying(int32_t soundId, const char* path);
