// The frame's render targets: the 29 frame targets of the game context and the shadow map,
// their sizes and formats, creation and release, and SelectFrameTarget, the one way the frame
// passes switch between them (through a selection cache so an unchanged target records nothing).
#pragma once
#include <cstdint>

struct GameContext;
struct RenderContext;
struct UserRenderTarget;

constexpr int32_t kFrameTargetCount = 29;
constexpr int32_t kFrameTargetScene = 0;
constexpr int32_t kFrameTargetNormals = 1;
constexpr int32_t kFrameTargetLinearDepth = 2;
constexpr int32_t kFrameTargetRefract = 3;
constexpr int32_t kFrameTargetHeavy = 4;
constexpr int32_t kFrameTargetLast = 27;
constexpr int32_t kFrameTargetFull = 28;

enum class TargetDepth : uint8_t { kNone, kOwn, kOfScene };

// One row of the table, resolved for a render size W x H and a screen size SW x SH.
struct FrameTargetSpec {
  const char* name;
  int32_t width, height;
  bool alpha;
  TargetDepth depth;
  bool scaled2D;
};

// Row `index` (0..28) for the sizes; the renderer's 32-pixel floor is not applied here.
FrameTargetSpec FrameTargetRow(int32_t index, int32_t renderWidth, int32_t renderHeight, int32_t screenWidth,
                               int32_t screenHeight);

// The camp menu's shadow option: index 0..5 to a ShadowResolution (3072 outside), and the
// index of a resolution (2 when none matches).
int32_t ShadowOptionSize(int32_t index);
int32_t ShadowOptionIndex(int32_t resolution);

// The render size comes from the kernel's picture, the screen size from the settings. The
// minimap target (render height square) is made and released with the frame targets.
void CreateRenderTargets(GameContext* context);
void ReleaseRenderTargets(GameContext* context);
void CreateShadowMapTarget(GameContext* context);
void ReleaseShadowMapTarget(GameContext* context);

// Records SetRenderTarget(user mode, target, scale) unless the cache holds it and force is
// clear; true when recorded. The normals texture id is not touched.
bool SelectUserTarget(GameContext* context, const UserRenderTarget* target, int32_t scale, bool force);
void SelectFrameTarget(GameContext* context, int32_t index, bool force, bool withNormals);
// The back buffer (mode 0) through the cache.
void SelectBackBuffer(GameContext* context);
// The texture slot of frame target index, -1 when it is missing.
int32_t FrameTargetTexture(const GameContext* context, int32_t index);
