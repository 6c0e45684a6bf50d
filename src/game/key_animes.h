// The key-frame animations event scripts build at run time: objects of the game context's
// "ScrKeyAni" pool, each a script key and its key tracks. Script commands reach the pool from the
// main thread and from the character jobs, so every operation holds the pool lock; a track
// pointer is only good while the caller holds that lock.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct CKeyTrack;
struct SysLock;

struct ScrKeyAnime {
  int32_t key;         // the script's key
  int32_t trackCount;  // 0 once its tracks are cleared
  CKeyTrack* tracks;   // owned
};

// The key of an object that is still being set up.
constexpr int32_t kKeyAnimeSettingUp = static_cast<int32_t>(0xFA0A1F01u);

// Enters the pool lock (re-entrant for the holding thread) and returns it; SysLockLeave leaves it.
SysLock* LockKeyAnimePool();
// A new object with that key and one empty track, added after the others; null (logged) when
// the pool is full or out of memory. A key already in use is not looked for.
ScrKeyAnime* CreateKeyAnime(int32_t key);
// The first object with that key, or null.
ScrKeyAnime* FirstKeyAnime(int32_t key);
// The first track of the first object with that key that still has tracks, or null.
CKeyTrack* FindKeyAnime(int32_t key);
// Frees the tracks and their keys; trackCount 0.
void ClearKeyAnimes(ScrKeyAnime* object);
// Takes the object out of the pool (the objects after it move down one place) and frees it.
// Its tracks must be freed already. An object the pool does not hold is left alone.
void RemoveKeyAnime(ScrKeyAnime* object);
// Clears and removes every object, last first.
void ClearAllKeyAnimes();
int32_t KeyAnimeCount();

// A track as playback reads it, taken under the pool lock.
struct KeyAnimeSample {
  bool found;    // an object with that key has a track
  bool hasKeys;
  float end;     // frame time of the last key, 0 without keys
  Vec4 value;    // the track at the wrapped time (zero without keys)
};
KeyAnimeSample SampleKeyAnime(int32_t key, float time);
