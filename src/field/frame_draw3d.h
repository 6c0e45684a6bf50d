// The 3D pass list of a drawn frame: every pass of the frame recorded in a fixed order into
// the draw-command buffer, from the shadow map to the full-screen copy and the overlays.
#pragma once
#include <cstdint>

#include "field/frame_hooks.h"

struct GameContext;
struct FieldScene;
enum class CustomShader : int32_t;  // game/context_services.h

// The scene's 3D pass list, reached through the game's SceneDraw3D slot (a SceneProc); 0.
int32_t FieldSceneDraw3D(GameContext* context, int32_t a = 0, int32_t b = 0);
// Money above 9,999,999 is cut to it; game flag 9901 keeps the highest money.
void ClampSceneMoney(GameContext* context);
// The least scene-light mode: models receive the shadow map with mode 1.
void SetSceneLightMode(FieldScene* scene, int32_t mode);
// Selects the frame's copy or composite program (loaded with the frame targets), or none.
void SelectFrameProgram(GameContext* context, FrameShader shader);
// Selects one of the post-process programs (a program that did not load selects none).
void SelectCustomProgram(GameContext* context, CustomShader program);
// Fills the game area's scene hooks with the two draw procedures and the frame targets.
void InstallFrameDraw();

// The distortion overlay's five parameters for a leader kind and an overlay strength.
struct OverlayWave {
  float waveX, waveY, waveRow, rowShift, speed;
};
OverlayWave OverlayWaveFor(int32_t leaderKind, float strength);
