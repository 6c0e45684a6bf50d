// The map's environment as three copies (current, base after loading, target of a preset) and
// the per-frame blend between them; the named blend presets of the map record; the projected
// texture and the environment picture with their clamps.
#pragma once
#include <cstdint>

struct FieldScene;

struct EnvLightValues {
  uint8_t enabled;
  float colourA[4];
  float colourB[4];
  float factors[16];  // factors 4-7 are kept as 1 - value
};

struct EnvPictureValues {
  int32_t enabled;
  int32_t id;         // -1 none
  float strength[2];
};

// Groups 1-12 of the environment.
struct EnvValues {
  float g1[2];        // the scene's two environment integers, blended as floats
  float g2[4];
  float g34[8];       // groups 3 and 4 (seven blended floats)
  EnvPictureValues picture;
  EnvLightValues lights[3];
  float g9[8];        // the fourth value is an integer
  float g10[5];
  float g11[13];
  float g12[7];
};

struct EnvBlendPreset {
  char name[76];
  float g1[2];
  float g2[4];
  float g3[4];
  float g4[4];
  int32_t pictureFlag;   // 0: the preset sets no picture
  int32_t cachedId;      // 0: not loaded yet
  float strength[2];
  float lightA[3][4];
  float lightB[3][4];
  float factors[16][3];
  uint8_t enabled[3];
  float g9[8];
  float g10[5];
  float g11[13];
  float g12[7];
  int32_t keep[12];      // per group: nonzero keeps the base value
  char pictureName[260];
};

struct MapProjectedTexture {
  int32_t enabled;
  float tileSize;        // 0.01-100
  float scroll[2];
  int32_t opacity;       // 0-255
  float bandStart;       // 0-1
  float bandEnd;         // band start to 1
  float range;           // 0-100
  int32_t id;            // -1 none
};

struct EnvBlendState {
  EnvValues current, base, target;
  float total, remaining;
  int32_t sceneInts[2];  // group 1 as the scene keeps it
  float fogBlock[12];    // groups 9 (seven floats) and 10 (five)
  uint8_t changed;
  const EnvBlendPreset* presets;
  int32_t presetCount;
  MapProjectedTexture projected;
  // Texture loads of data files; -1 failed. Null: none load.
  int32_t (*loadTexture)(const char* path);
};

void SnapshotEnvironment(EnvBlendState* env);
// The named preset becomes the target, blended over frames (0 or less: at once).
void ApplyEnvPreset(EnvBlendState* env, const char* name, int32_t frames);
void EnvBlendStep(EnvBlendState* env, float step);
void SetMapProjectedTexture(EnvBlendState* env, int32_t enabled, float tileSize, float scroll1, float scroll2,
                            int32_t opacity, float bandStart, float bandEnd, float range, const char* picture);
void SetMapEnvPicture(EnvBlendState* env, float strength1, float strength2, const char* picture);
