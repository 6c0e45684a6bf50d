// The map's environment sounds: emitters the map loader places, of which the nearest few stay
// audible as the listener moves; zone and path emitters follow the listener along their shape,
// trigger zones play once per entry.
#pragma once
#include <cstdint>

class CNode;
struct EventBoxTable;
struct SoundFrontEnd;

constexpr int32_t kEnvSESlots = 1024;

enum EnvSEKind : int32_t {
  kEnvSEFree = 0,
  kEnvSEEverywhere = 1,
  kEnvSEPoint = 2,
  kEnvSEPath = 3,
  kEnvSENodePoint = 4,
  kEnvSEZone = 5,
  kEnvSETrigger = 6,
};

struct EnvSESlot {
  float position[4];
  int32_t lastVolume;
  int32_t seNumber;
  int32_t kind;
  int32_t soundId;
  // 0 full, 1..F-1 fading out, F silent, -1 to start, -2..-(F-1) fading in; a trigger zone:
  // 0 inside, otherwise outside.
  int32_t state;
  int32_t volume;
  float distanceFactor;
  int32_t elapsed;
  int32_t lifetime;  // 0: no end
  int32_t enabled;
  CNode* node;
  int32_t zoneIndex;
};

struct EnvSEManager {
  EnvSESlot slots[kEnvSESlots];
  int32_t maxAudible;
  int32_t fadeFrames;
  int32_t volume;
  float volumeScale;
  SoundFrontEnd* frontEnd;
  // The map's event boxes, which zone and trigger emitters (kinds 5 and 6) name; set when the
  // map places an emitter, cleared with the emitters. Null: none.
  const EventBoxTable* zones;
  // The game's frame counter; null: the manager's own update count.
  const uint32_t* frameCounter;
  uint32_t updates;
};

// The game record's values: 4 audible, 30-update fades, volume 100, scale 1.0; the slots free.
void InitEnvSEManager(EnvSEManager* manager, SoundFrontEnd* frontEnd, int32_t maxAudible, int32_t fadeFrames,
                      int32_t volume, float volumeScale);
EnvSESlot* AddEnvSE(EnvSEManager* manager, int32_t seNumber, int32_t kind, int32_t soundId, int32_t volume,
                    int32_t enabled, float distanceFactor, const float* position, CNode* node, int32_t zoneIndex);
// listener: x, y, z, w.
void UpdateEnvSE(EnvSEManager* manager, const float* listener);
void StopAllEnvSE(EnvSEManager* manager);
int32_t CompareEnvSEDistance(const void* a, const void* b);
// The emitters of a sound id (-1: all) switched on or off; an audible one switched off fades out.
void SetEnvSEPlayState(EnvSEManager* manager, int32_t soundId, int32_t enabled);
