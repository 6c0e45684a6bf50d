// The game's per-mesh model draw callbacks: the constant blocks and texture bindings of the
// game's shader programs, worked out from the draw state, the pack's material, the model draw
// settings and the current scene's fog, light and shadow values. The renderer cannot see the
// game, so the values the callbacks read live in a record of the renderer's that the game fills
// (ModelDrawEnvironment); with nothing filled the callbacks use their "no scene" values.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"
#include "render/draw2d/prim_batch.h"
#include "render/mesh/mesh_draw.h"

constexpr int32_t kLightTableWords = 768;
constexpr int32_t kSceneLightEntries = 64;

// The model draw settings block, by 32-bit word (byte 328 is the first byte of word 82).
struct ModelDrawSettings {
  float words[96] = {};
  int32_t Int(int32_t i) const;
  uint8_t Byte(int32_t byte) const;
};

// One of the scene's three parameter sets.
struct SceneParameterSet {
  float near1 = 0, far1 = 0, third1 = 0;   // first fog range
  float near2 = 0, far2 = 0, third2 = 0;   // second fog range
  float colours[8] = {};                   // first group, second group
  uint8_t switchOn = 0;                    // adds the shared offset to the colours' third floats
  float lightVectors[2][3] = {};
};

// The current scene slot's shadow and cloud values.
struct SceneSlot {
  uint8_t alternateSwitch = 0;
  int32_t shadowTexture = -1;              // texture slot, positive when there is one
  float shadowValues[2] = {};
  uint8_t shadowSwitch = 0;
  float shadowRange = 0, shadowScale[2] = {}, shadowStart = 0, shadowEnd = 0, shadowFade = 0;
  int32_t shadowStrength = 0;              // 0..255
  float shadowFilter = 0;
  uint8_t cloudSwitch = 0;
  int32_t cloudTexture = -1;
};

// The least of the game's scene that the callbacks read.
struct ModelScene {
  SceneParameterSet normal, alternate, underWater;
  uint8_t alternateFlag = 0;
  uint16_t flags = 0;                      // 0x100: under water / no scene lights in buffer draws
  float sharedOffset = 0;
  SceneSlot slot;
  float lightTable[kLightTableWords] = {};
  int32_t lightCount = 0;                  // 0..64
  float lightList[kSceneLightEntries][8] = {};
  float cameraValues[2] = {0.1f, 1000.0f};
  const Vec4* trackedRoots[4] = {};        // world positions of the tracked roots, null when missing
  int32_t hasLevelRecord = 0;
  int32_t levelDisabled = 0;
  float indoorLevel = 0;
  Matrix44 pointMatrix = IdentityMatrix;
  float pointWeight = 0;
  float wind[12] = {};                     // the 12 words of program 58
};

enum ShadowCasters : int32_t { kShadowCastersSome = 0, kShadowCastersNone = 1 };
enum ShadowFiltering : int32_t { kShadowFilterOther = 0, kShadowFilterEnhanced, kShadowFilterSoft, kShadowFilterPcss };

// A frame render target as the callbacks need it: its texture slot (-1 none) and size.
struct ModelDrawTarget {
  int32_t texture = -1;
  int32_t width = 0;
  int32_t height = 0;
};

struct ModelDrawEnvironment {
  const ModelDrawSettings* settings = nullptr;
  const ModelScene* scene = nullptr;
  uint8_t lightingSwitch = 0;              // the game's first lighting switch
  uint8_t secondSwitch = 0;
  uint8_t pointSwitch = 0;
  uint8_t hasLeader = 0;
  uint8_t menuModelView = 0;               // the menu model view's drawing flag
  int32_t shadowCasters = kShadowCastersSome;
  int32_t shadowFiltering = kShadowFilterOther;
  uint8_t hbao = 0;                        // "AmbientOcclusion" is "HBAO+"
  float time = 0;
  int32_t frameWidth = 1920, frameHeight = 1080;
  ModelDrawTarget rtg1, refract, redtg, frame;
  int32_t shadowDepth = -1, shadowColour = -1;  // the shadow-map target's textures (-1: no target)
  int32_t black = -1, white = -1, flatNormal = -1, shadowNoise = -1, defaultTexture = -1, defaultTexture2 = -1,
          defaultCloud = -1;
  float defaultLightTable[kLightTableWords] = {};
  // Node facts the renderer cannot read itself.
  const char* (*nodeName)(const RenderNode* node) = nullptr;
  float (*ownerAlpha)(const RenderNode* node, int32_t* ownerFirstValue) = nullptr;
};

// Kept in the renderer's area record; the game fills it, tests too.
ModelDrawEnvironment& GetModelDrawEnvironment();

// Programs 62 apart: tobase maps the second bank down, else the first up; others unchanged.
int32_t ShaderBankShift(int32_t program, int32_t tobase);
bool ProgramIsBankShifted(int32_t base);
bool ProgramIsLit(int32_t base);
bool ProgramIsSkinned(int32_t base);
bool ProgramHasMaterialScaledLight(int32_t base);
bool ProgramReceivesShadows(int32_t base, bool nodeFlag8000);

// The three hook bodies.
void SetDrawConstants(const ModelDrawRecord* draw);
void SetPackConstants(const PackMaterialRecord* record);
bool SetBufferDrawConstants(RenderContext* kernel, const DrawConstantsDesc* desc);
// Fills the hook slots with the callbacks: program choice, culling (draw everything), pack
// material (pixel program and textures), draw set-up (constants) and buffer draws.
void InstallModelDrawCallbacks();

// Scene value readers, 8 floats each.
void GetSceneFogRanges(const ModelScene* scene, uint32_t flags, float out[8], float value, float a, float b, float c);
void GetSceneFogColours(const ModelScene* scene, uint32_t flags, float out[8]);
void GetSceneLightVectors(const ModelScene* scene, uint32_t flags, float out[8], const Vec4* position);
