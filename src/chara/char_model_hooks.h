// What the model set-up, placement, look-at and model draw need of areas not built here (party
// models, motion sets, map lights, hook-shot targets, the player, the scene's draw values).
// The owning areas fill them when they start; with nothing installed each call does nothing
// and each value is the neutral one.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
class CNode;
class CArrangeBase;

// The per-character values of the model shaders: one record shared by every character draw,
// saved before and restored after each.
struct CharShaderConstants {
  Vec4 lightVec[3]{};
  float eyeLimits[4] = {};   // R, L, T, U
  float eyeOffsets[2] = {};
  float rangeStart = 0.0f;
  float rangeInvLength = 0.0f;
  Vec4 referenceColour{};    // the added colour the light set-up last used
};

struct CharModelHooks {
  // Party models. Loads the member's equipment model into root: 0 none loaded, 1 a full
  // replacement, 2 a part model (the tree then takes the source's pose).
  int32_t (*loadEquipModel)(CCharMgr* chr, CNode* root, CNode* source) = nullptr;
  // The loaded tree of the first party member whose row names the same model as source.
  CNode* (*partyModelFor)(CNode* source) = nullptr;
  // Special nodes of a model as a counted list allocated with MemAlloc (freed by the caller).
  int32_t (*collectSystemNodes)(CNode* model, CNode*** out) = nullptr;
  // Placement services.
  void (*setChrLevel)(CCharMgr* chr) = nullptr;
  void (*startCharScript)(CCharMgr* chr) = nullptr;
  void (*removeHookShotTargets)(CCharMgr* chr) = nullptr;
  void (*addHookShotTarget)(const char* name, CCharMgr* owner, float x, float y, float z, int32_t enabled,
                            uint32_t flags) = nullptr;
  int32_t (*currentMapId)() = nullptr;  // -1 without a current map
  // Model light: the scene's light colour times its ambient (alpha: the ambient alpha), its two
  // direction pairs, and the character lights reaching a point.
  Vec4 sceneLightColour{1.0f, 1.0f, 1.0f, 1.0f};
  Vec4 sceneLightPairs[2][2]{};
  void (*sumCharaLights)(const Vec4* point, Vec4* colour) = nullptr;
  // Look-at: the scene's look-off bit, whether looking at the scene's target is allowed now
  // (no blocking state, no fishing, context bits 0x200401 clear), that target, and the step.
  uint8_t lookOff = 0;
  uint8_t lookFree = 0;
  CArrangeBase* lookTarget = nullptr;
  float frameStep = 1.0f;
  // Drawing: tints, the leader's colour-change timer, the second-view mode, the camera pair
  // (view and projection) of the main and the second view with the main camera's focus point.
  Vec4 charTint{1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t objectTint[4] = {255, 255, 255, 255};  // b, g, r, a
  float colourChangeTimer = 0.0f;
  uint8_t secondView = 0;
  const Matrix44* cameraView = nullptr;
  const Matrix44* cameraProjection = nullptr;
  const Matrix44* secondViewMatrix = nullptr;
  const Matrix44* secondProjection = nullptr;
  Vec4 cameraFocus{};
  int32_t sceneDrawWord = 0;  // 1 during a pass-1 draw
  void (*setRenderState)(int32_t state, int32_t value) = nullptr;
  // Draws the tree (null: CNode::Draw).
  int32_t (*drawTree)(CCharMgr* chr, CNode* model, const Matrix44* view, const Matrix44* projection, int32_t mask,
                      const Vec4* colour, const Vec4* added, int32_t a, int32_t b) = nullptr;
  void (*drawAfterimages)(CCharMgr* chr, const Matrix44* view, const Matrix44* projection) = nullptr;
  CharShaderConstants shaderConstants{};
};
