// What the frame passes need of systems that come after the field area (camera,
// placed objects, post-processing, HUD, menus, dialogs, fishing, wave defence) and the values
// they keep in the field scene. Each empty hook does nothing (a query answers false or 0); the
// 2D primitives without a hook go to the renderer's 2D drawing.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CNode;
struct GameContext;
struct GameScene;
struct UserRenderTarget;
struct TexturedVertex2D;

// Passes of other systems, called through FrameDrawHooks::pass in frame order.
enum class FramePass : int32_t {
  kMapMenu3D,
  kPicturePanels,
  kBillboards,
  kFishing3D,
  kLinearDepth,
  kSsaoBuffer,
  kBlurSsao,
  kHbao,
  kVolumeBuffer,
  kBlurVolume,
  kApplySsao,
  kApplyVolume,
  kRefractionBuffer,
  kSkyGradation,
  kLensFlareSprites,
  kFlareOcclusion,
  kRipples,
  kParticleSystem,
  kVertexStrips,
  kGlare,
  kDepthOfField,
  kAntiAlias,
  kMinimapMap,
  kAfterDraw,
  kGroupObjects,
  // 2D.
  kMinimapHud,
  kVoicePopups,
  kTargetSights,
  kUiPictures,
  kBattlePopups,
  kHud,
  kMenuLayer0,
  kSpritePool,
  kMenuLayer1,
  kMarkers,
  kPortraits,
  kScreenFade,
  kFastForward,
  kPercentGauge,
  kTimeAttack,
  kMenuScene,
  kMenuLayer2,
  kInterceptHud,
  kTalkWindows,
  kAreaBanner,
  kPadGlyph,
  kSelectMenu,
  kPopupWindows,
  kBacklog,
  kMapMenu,
  kAutosave,
  kCount
};
const char* FramePassName(FramePass pass);

enum class FrameShader : int32_t { kNone, kCopy, kComposite };

struct FrameSprite {
  int32_t texture;
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
  float depth, alpha, angle;
  uint32_t rgb;
};

struct FrameDrawHooks {
  void (*pass)(GameScene* scene, FramePass pass, int32_t arg);
  // The open menu's UI-scene player is present and not closing.
  bool (*menuPlayerOpen)(GameScene* scene);
  // The camera: apply view i; build view (kind, index) into the scene's frame matrices.
  void (*cameraApplyView)(GameScene* scene, int32_t index);
  void (*cameraBuildView)(GameScene* scene, int32_t kind, int32_t index);
  // The point the camera looks at (x, y, z); the scene render size step watches it move.
  void (*cameraTarget)(GameScene* scene, float out[3]);
  // The camera's yaw (radians), and its minimap view turned by a yaw (the map view's).
  float (*cameraYaw)(GameScene* scene);
  void (*cameraMinimapView)(GameScene* scene, float yaw);
  // The map view's blurred backdrop, built on first use: true once built, with its texture list
  // (entry 0 the picture, then its blurred copies).
  bool (*mapViewBackdrop)(GameScene* scene, const int32_t** textures, int32_t* count);
  // Makes the backdrop from the capture in a texture slot, and lets it go again (the slot stays
  // the map view's).
  void (*mapViewBackdropCreate)(GameScene* scene, int32_t slot);
  void (*mapViewBackdropRelease)(GameScene* scene);
  void (*objectShadows)(GameScene* scene, const Matrix44* view, const Matrix44* projection);
  // The instanced object groups; the number that drew.
  int32_t (*instancedGroups)(GameScene* scene, const Matrix44* view, const Matrix44* projection, int32_t mask,
                             const Vec4* color);
  // The root record's 2D-enable byte; enabled without a hook.
  bool (*draw2DEnabled)();
  // 2D primitives on the 1920 x 1080 layout.
  void (*sprite)(GameContext* context, const FrameSprite& sprite);
  void (*rect)(GameContext* context, float x0, float y0, float x1, float y1, uint32_t rgb, float alpha);
  void (*strip)(GameContext* context, int32_t texture, TexturedVertex2D* vertices, int32_t count);
  void (*text)(GameContext* context, const char* text, float x, float y, float scale, float alpha);
  // A texture rectangle (source in texels, destination in target pixels) with a vertex colour
  // (ARGB) and four colour factors added to each pixel (the renderer's coloured rectangle).
  void (*colourRect)(GameContext* context, int32_t texture, const float source[4], const float destination[4],
                     uint32_t argb, const float factors[4]);
};

// The selection cache of the render context: (mode, target, scale mode).
struct TargetSelection {
  int32_t mode = -1;
  const UserRenderTarget* target = nullptr;
  int32_t scale = -1;
};

// A submap as the map draw reads it.
struct FrameSubmap {
  float visibility;  // below 0: hidden
  int32_t level;
  int32_t levelOverride;  // -1 none
  CNode* models[5];
  CNode** shade[5];
  int32_t shadeCount[5];
};

// The field scene's frame values.
struct FrameSceneValues {
  Matrix44 view, projection, skyProjection, shadowView, shadowProjection;
  Vec4 eye;
  Vec4 target;  // the point the view looks at
  // The view's vertical field of view (radians) and its width over height; 0 before the first view.
  float fovY, aspect;
  int32_t drawMode;  // 0x100: the background pass
  int32_t colorIndex;  // the frame target holding the finished scene colour: 0 or 27
  int32_t shadowPass;
  int32_t shadowReceive;
  // The sun's two shadow halves, world to light clip space with depth 0..1 (set with the shadow
  // views), and whether this frame's shadow map was drawn.
  Matrix44 shadowLight[2];
  int32_t shadowMapDrawn;
  int32_t lightMode;
  float overlayStrength;  // 0..100
  float workValue;        // 0..1
  float tickClock;
  float hudAlpha, hudAlpha2;
  uint8_t hudTint[3];  // red, green, blue the HUD's sub-objects are multiplied by; white at start
  int32_t itemGetDelay;
  int32_t attackActive, attackGoal;
  float attackValue;
  uint8_t gameOver, gameOverTimer;
  int32_t gameOverPicture;  // -1 none
  float blackOut;
  float pauseDim;
  int32_t leaderKind;
  float copyScale, copyBase, copyGain, copyThreshold, copyGlow;
  float lanternLevel;
  float mapCopyValue;
  float shadowScrollSpeed[2], shadowScroll[2];
  uint8_t shadowScrollOn;
  FrameSubmap* submaps;
  int32_t submapCount;  // below 0: no submaps
  int32_t sunTexture, darkTexture, systemUiTexture;  // -1 none
  int32_t minimapPass;     // 1 while the minimap pass draws the layer model
  float minimapLayerFade;  // 0..5: drops to 0 when the shown storey changes and climbs back
  float cameraReference;  // the camera's reference distance (depth of field), 0 unset
};

// Start values: matrices identity, colour index 0, copy values of a scene start, textures -1.
void FrameSceneValuesInit(FrameSceneValues* values);
