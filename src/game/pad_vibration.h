// Pad vibration: 32 sources play attack-hold-release patterns from "text/vib.tbb", optionally
// weakened by distance from the party leader, cross-fading and fading out; once a frame they
// are mixed, clamped, scaled and sent to pad 0's two motors. One manager, in the game context,
// bound to the game area; every call does nothing while none is bound and active.
#pragma once
#include <cstdint>

#include "libmisc/syslock.h"

struct GameContext;

constexpr uint32_t kVibrationActiveTag = 0x72626976u;  // "vibr" in memory order
constexpr int32_t kVibrationSources = 32;
constexpr int32_t kVibrationPulseKey = 99999998;
constexpr int32_t kVibrationPatternBytes = 28;
constexpr int32_t kVibrationHeaderBytes = 24;
// Source tags: who started it.
constexpr uint32_t kVibTagScript = 0xFFFFFFFBu;
constexpr uint32_t kVibTagCharacter = 0xFFFFFFFCu;
constexpr uint32_t kVibTagEffectPulse = 0xFFFFFFFDu;
constexpr uint32_t kVibTagNone = 0xFFFFFFFEu;

struct VibrationPattern {
  int32_t key;
  float left;
  float right;
  float attack;
  float hold;
  float release;
};

struct VibrationEnvelope {
  uint8_t active;
  GameContext* game;
  float position[4];
  float radius;                     // above 0: weakened with distance from the leader
  const VibrationPattern* pattern;  // null: none
  float elapsed;
  float left;
  float right;
};

struct VibrationSource {
  uint8_t active;
  GameContext* game;
  const void* owner;
  uint32_t tag;
  VibrationEnvelope previous;
  VibrationEnvelope current;
  float crossLength;
  float crossTime;
  float fadeLength;  // below 0: no fade-out
  float fadeTime;
  float left;
  float right;
};

struct VibrationRecord {
  uint32_t activeTag;
  GameContext* game;
  SysLock lock;
  VibrationSource sources[kVibrationSources];
  float lastLeft;
  float lastRight;
  float scale;
  uint8_t enabled;
  VibrationPattern* patterns;  // one allocation with the keys and the extra bytes
  int32_t* keys;
  uint8_t* extra;
  int32_t header[6];  // version, count, three unread words, extra byte count
};

// The leader's position, answered by the character area (null or false: no leader, distance 0).
struct VibrationHooks {
  bool (*leaderPosition)(float* xyz) = nullptr;
};

// Game-context start: binds the record, resets the sources, loads the patterns; without them
// the manager stays off for the run.
void InitPadVibration(GameContext* game, VibrationRecord* record);
void DestroyPadVibration();
bool VibrationReady(const VibrationRecord& record);

bool LoadVibrationTable();
void ReleaseVibrationTable();
int32_t FindVibrationPattern(int32_t key);
bool PlayVibrationNoLock(int32_t key, float crossFade, const void* owner, uint32_t tag, const float* position,
                         float radius);
bool PlayVibration(int32_t key, float crossFade, const void* owner, const float* position, float radius);
// The effects' vibration of a frame: the reserved pulse entry replayed with these strengths.
// False while the manager is off or the table has no pulse entry.
bool PlayEffectVibration(float a, float b);
// The player's vibration level: 1 while the manager is active and switched on, else 0.
int32_t VibrationOptionLevel();
bool StopVibrationByOwner(const void* owner, float fadeLength);
void StopAllVibration(float fadeLength);
float SetVibrationScale(float value);
void SetPadMotors(float left, float right);
void MixPadVibration(float frameTime);
void SetPadVibrationEnabled(bool enabled);

// Bytes of a pattern file to patterns, the checks of LoadVibrationTable: the header's count and
// extra size must be non-negative and fit the bytes. False leaves the record without patterns.
bool ParseVibrationTable(VibrationRecord* record, const uint8_t* bytes, int64_t size);

// The hooks the vibration reads, and the record InitPadVibration bound (null: none).
VibrationHooks& GetVibrationHooks();
VibrationRecord*& BoundVibration();
