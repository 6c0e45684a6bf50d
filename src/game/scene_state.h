// Scene-wide state questions the scene update, the player and the characters share, the
// per-frame scene render size, and the balance-row lookup the scene services read.
#pragma once
#include <cstdint>

struct GameContext;
struct GameScene;

// Mask bits of SceneStateAllows.
constexpr int32_t kAllowStopFlags = 0x01;   // contextState & 0x200401
constexpr int32_t kAllowFishing = 0x02;     // the fishing mode runs
constexpr int32_t kAllowEventLock0 = 0x04;  // the scene's first event-lock byte
constexpr int32_t kAllowEventLock1 = 0x08;  // the second
constexpr int32_t kAllowSceneFlags = 0x10;  // the scene's byte flags & 0x68
constexpr int32_t kAllowAll = 0x1F;
constexpr uint32_t kStopFlagsBlocking = 0x200401u;
constexpr uint32_t kStopFlagEvent = 0x10u;
constexpr uint32_t kStopFlagFreeControl = 0x02u;

// False when any selected condition refuses; without a scene only bits 0x01 and 0x02 can.
bool SceneStateAllows(const GameContext* context, int32_t mask);
bool IsPlayerControlFree(const GameContext* context);
bool IsLeaderLocked(const GameContext* context);
bool IsInsightActive(const GameContext* context);
bool GameFlag534Set(const GameContext* context);
// Any output may be null.
void GetCameraEye(const GameContext* context, float* x, float* y, float* z);

// What the frame start hands the scene render size step.
struct SceneFrameInputs {
  int32_t renderWidth = 0;
  int32_t renderHeight = 0;
  double frameRatio = 1.0;  // last frame's length in 1/60 s, at most 6
  uint32_t frameCounter = 0;
  float eye[3] = {};
  float target[3] = {};
};

// What the scene render size step keeps from frame to frame (game area); the size itself is
// the game context's scene render width and height.
struct SceneRenderSize {
  float smoothed = 1.0f;
  float lastEye[3] = {};
  float lastTarget[3] = {};
};

// Moves the scene render size toward the render size once a frame. Slow frames (smoothed ratio
// above 1.1) leave it unchanged: the passes work with any size up to the render size.
void UpdateSceneRenderSize(GameContext* context, const SceneFrameInputs& in, bool force);

// The balance table is not here yet: rows are read through the game area's lookup, which fills
// up to `capacity` values and returns how many the row has, or -1 for a missing row. Values a
// row lacks read as 0; a missing row (or no lookup) gives false and zeros.
using BalanceRowLookup = int32_t (*)(const char* name, float* values, int32_t capacity);
bool BalanceRowValues(const char* name, float* values, int32_t count);

// The installed lookup (null: none), the fishing-mode query (null: not fishing) and the scene's
// render size.
BalanceRowLookup& BalanceRowHook();
bool (*&FishingActiveHook())();
SceneRenderSize& GetSceneRenderSize();
