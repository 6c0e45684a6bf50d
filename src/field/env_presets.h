// The named environment presets of a map (record 0x4028 of the map argument file): read, kept
// in the field map, and applied.
#pragma once
#include <cstdint>

struct ArbCursor;
struct FieldMap;
struct FieldScene;

struct EnvPresetBlock {
  uint32_t keep;
  int32_t enabled;
  float entries[2][11];
};

struct EnvPreset {
  char name[64];
  int32_t kind;  // 0: applied when the map loads
  int32_t areaId;
  int32_t mapId;
  uint32_t keepOrigin;
  float origin[2];
  uint32_t keepEnvColor;
  float envColor[3];
  uint32_t keepColor1;
  float color1[4];
  uint32_t keepColor2;
  float color2[3];
  uint32_t keepPicture;
  int32_t picturePresent;
  float picture[2];
  char pictureName[260];
  int32_t pictureSlot;  // -1 until first used
  EnvPresetBlock env[3];
  uint32_t keepGlare;
  float glare[8];
  uint32_t keepDof;
  float dof[5];
  uint32_t keepGradation;
  float gradation[11];
  uint32_t keepVolume;
  float volume[6];
  uint8_t envEnabled[3][2];
};

// Reads the record at the cursor: presets of kind 0 are applied at once, the list replaces the
// map's (the old one is freed). A truncated list keeps the presets read whole; false then.
bool ReadEnvironmentPresets(FieldScene* scene, ArbCursor* cursor);
void FreeEnvPresets(FieldMap* map);
// Applies every group of the preset, or (ignoreKeep false) those whose keep flag is 0.
void ApplyEnvPreset(FieldScene* scene, EnvPreset* preset, bool ignoreKeep);
