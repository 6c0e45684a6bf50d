// The small 2D sub-objects the field draws over the scene: damage numbers, target sights,
// number markers, popup windows, HUD orbs, ripples and the place-name banner. This header holds
// what they share: the drawing canvas they draw through and their module state in the area
// record. Each kind has its own header for its operations.
#pragma once
#include <cstdint>

#include "effect/effect_api.h"
#include "libmisc/maths.h"
#include "libmisc/syslock.h"

class CTexMgr;
class CCharMgr;
struct GameScene;
struct TextRenderer;
enum class AreaStep : int32_t;

// What the sub-objects draw with: 2D primitives on the 1920 x 1080 layout. The install fills
// it with the renderer's 2D drawing; a test puts a recorder in its place.
struct HudCanvas {
  CTexMgr* textures = nullptr;
  TextRenderer* textRenderer = nullptr;
  // A texture rectangle (texture coordinates as fractions), turned by angle about its centre.
  void (*texRect)(int32_t texture, const float rect[4], const float uv[4], float alpha, float angle,
                  uint32_t argb) = nullptr;
  // Textured triangles (count triangles, three vertices each; texture coordinates as fractions).
  void (*triangles)(int32_t texture, TexturedVertex2D* vertices, int32_t count) = nullptr;
  void (*colorRect)(const float rect[4], uint32_t rgb, float alpha) = nullptr;
  // A soft-edged frame box around a text.
  void (*frameBox)(const float rect[4], float alpha) = nullptr;
  // Text at (x, y), its top left; xScale narrows it.
  void (*text)(const char* text, float x, float y, float size, float xScale, float alpha) = nullptr;
  float (*measure)(const char* text, float size) = nullptr;
  // Render state 0: 0 normal, 1 additive blending.
  void (*blend)(int32_t mode) = nullptr;
  // The size of a texture in texels (0 when unknown).
  void (*textureSize)(int32_t texture, float* width, float* height) = nullptr;
};

// The digit effects of the damage numbers: the "SYSTEM" effects the game spawns (a test puts a
// recorder in their place).
struct DigitEffectHooks {
  EffectHandle (*spawn)(int32_t effectId, const Vec4* offset, const Matrix44* transform, float size,
                        void* record) = nullptr;
  // 0 ended or stale, else alive.
  int32_t (*state)(EffectHandle handle) = nullptr;
  void (*stopNow)(EffectHandle handle) = nullptr;
  void (*detach)(void* record) = nullptr;
};

// The popup windows' shared state.
struct PopupModule {
  float visibility = 0.0f;         // V, 0..7
  int32_t handOver[2] = {};        // kinds 3 and 4: a turn ends and the next banner may start
};

// The HUD orbs' counters (of the last update) and what the HUD gives them.
struct HudOrbModule {
  int32_t flying = 0;
  int32_t sparks = 0;
  int32_t textures[2] = {-1, -1};  // the first and second orb pictures
  float target[2] = {};            // kind 8's target point
  uint8_t arrived = 0;             // a kind 8 orb arrived
  int32_t ringValue = 0;           // the skill-point ring's angle value the HUD keeps
};

struct HudObjects {
  // Sights and popups are added from the parallel character jobs too: their find-or-add holds
  // this lock (the scene thread's steps and draws run while no job does).
  SysLock addLock;
  HudCanvas canvas{};
  DigitEffectHooks digits{};
  PopupModule popups{};
  HudOrbModule orbs{};
  // The area change's step and the field tick's named step installed before the sub-objects'
  // own.
  void (*nextAreaStep)(GameScene* scene, AreaStep step) = nullptr;
  void (*nextFieldStep)(GameScene* scene, const char* name, float value) = nullptr;

  HudObjects();
  ~HudObjects();
  HudObjects(const HudObjects&) = delete;
  HudObjects& operator=(const HudObjects&) = delete;
  // Everything back to its start value; the lock stays.
  HudObjects& operator=(HudObjects&& other) noexcept;
};

constexpr float kHudPi = 3.14159265f;

HudCanvas& GetHudCanvas();
// Texel rectangle (x0, y0, x1, y1) of a texture as fractions; an unknown size reads as the
// 1024-texel UI sheet.
void HudTexelsToUv(int32_t texture, const float texels[4], float uv[4]);
// The scene's HUD fade (0..1) and tint (0xRRGGBB) the sub-objects draw with; a scene without a
// field has neither and draws at full alpha, white.
float HudSubAlpha(const GameScene* scene);
uint32_t HudSubTint(const GameScene* scene);
// The HUD fade's step: raised by 0.05 a tick of step toward 1 while the HUD is shown.
void HudFadeStep(GameScene* scene, float step);
// The UI layout's horizontal factor (1 without a layout).
float HudLayoutFactor();
// The scene's UI sheet (-1 none).
int32_t HudUiTexture(const GameScene* scene);
// A world point on the 1920 x 1080 screen through the scene's camera; false without a scene.
bool HudProject(const GameScene* scene, const Vec4& world, float* sx, float* sy);

// The canvas over the renderer's 2D drawing on these textures and text.
void InstallHudCanvas(CTexMgr* textures, TextRenderer* text);
// Every sub-object's steps, draws, releases and the callers' hook slots in the running game.
void InstallHudObjects(CTexMgr* textures, TextRenderer* text);
