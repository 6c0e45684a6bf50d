// The end of a field frame's drawing: the full-screen copy of the finished 3D picture into the
// composite target, the wobbling status overlay, the 2D pass list (HUD, popups, talk windows,
// menus, fades, game over, pause) and the final composite onto the back buffer with the
// brightness and colour-blind values; and the icon-atlas helpers of the minimap.
#pragma once
#include <cstdint>
#include <vector>

#include "field/frame_hooks.h"

struct GameContext;
struct GameScene;

// The scene's 2D draw procedure (a SceneProc); 0.
int32_t FieldSceneDraw2D(GameContext* context, int32_t a = 0, int32_t b = 0);
void CopyToFullScreen(GameScene* scene);
void DrawStatusOverlay(GameContext* context, int32_t leaderKind, int32_t columns, int32_t rows, float waveX,
                       float waveY, float waveRow, float rowShift, float speed);

// The distortion grid of the copy: columns and rows (each clamped to 1..128), the source size
// in texels and the vertex colour. Vertices of one strip, rows joined by repeated vertices.
struct CopyGrid {
  int32_t columns, rows;
};
CopyGrid CopyGridSize(float columns, float rows);
void BuildCopyGrid(const CopyGrid& grid, float sourceWidth, float sourceHeight, uint8_t red, uint8_t green,
                   uint8_t blue, std::vector<TexturedVertex2D>* out);
// 2 pi x fmod(t, period) / period; 0 for a period of 0 or less.
float PeriodPhase(float t, float period);
// 1 + brightness / 100 within [0.5, 1.5].
float BrightnessFactor(int32_t brightness);

struct IconUV {
  float u0, v0, u1, v1;
};
IconUV IconCellUV(GameContext* context, int32_t tex, int32_t iconNo);
// The same for a texture size (the atlas is 8 x 8 cells; icon n sits in cell n + 7).
IconUV IconCellUVFor(int32_t iconNo, float width, float height);
void DrawIconCell(GameContext* context, int32_t tex, int32_t iconNo, float x0, float y0, float x1, float y1,
                  float alpha);
void DrawIconCellWithArrow(GameContext* context, int32_t tex, int32_t iconNo, float x0, float y0, float x1, float y1,
                           float alpha, float heightDiff, float rotation, uint32_t colour);

// The UI viewport bracket: when the layout width differs from the window width, the 1920-wide
// band (right-aligned on request) and back.
void UiViewportBegin(GameContext* context, bool rightAligned);
void UiViewportEnd(GameContext* context);

// The frame passes' 2D primitives: through the hooks, else the renderer's 2D drawing.
void DrawFrameSprite(GameContext* context, const FrameSprite& sprite);
void DrawFrameRect(GameContext* context, float x0, float y0, float x1, float y1, uint32_t rgb, float alpha);
// Puts the renderer's 2D primitives (sprite, rectangle, strip, coloured rectangle) in the frame hooks.
void InstallFrame2DPrimitives();
