// The pop-up canvas on the 2D renderer: frames and boxes as coloured rectangles, text through the
// text renderer, faces and plates as textured shapes, and world points projected through the
// matrices the camera and the map view publish.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CTexMgr;
struct GameScene;
struct PopupCanvas;
struct TextRenderer;

struct PopupRenderTargets {
  CTexMgr* textures = nullptr;
  TextRenderer* text = nullptr;
  // The scene camera's view and projection; false while there is none (nothing projects).
  bool (*sceneCamera)(Matrix44* view, Matrix44* projection) = nullptr;
  // The scene whose current map gives the map view's matrices.
  GameScene* (*scene)() = nullptr;
};

// A canvas drawing to the targets; the targets must outlive it.
PopupCanvas RenderPopupCanvas(PopupRenderTargets* targets);
