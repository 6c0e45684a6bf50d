// The HUD's item-get log on screen: the oldest shown line at the bottom of a sliced box, newer
// lines above it; while the oldest line leaves it fades out as the column slides down one line
// and the next waiting line fades in at the top.
#pragma once
#include <cstdint>

class CTexMgr;
struct ItemLog;
struct TextRenderer;

// What the log draws with: the 2D drawing of a texture manager, the text renderer, the HUD
// sheet that holds the box and the HUD's text colour (0xAARRGGBB).
struct HudItemLogCanvas {
  CTexMgr* textures = nullptr;
  TextRenderer* text = nullptr;
  int32_t hudTexture = -1;
  uint32_t textColour = 0xFFFFFFFFu;
};

constexpr int32_t kItemLogShownLines = 8;
constexpr float kItemLogTextSize = 6.0f;
constexpr float kItemLogMaxWidth = 240.0f;

struct HudItemLogLine {
  int32_t index;      // into the log's ring
  float x, y;         // the text's top left
  float alpha;
  float xScale;       // narrows a line wider than 240 to 240
  uint32_t colour;    // the line's colour times the HUD text colour, per channel
};

// The box (outer rectangle; the inner one is 24 inside) and the lines, oldest first. count 0:
// nothing to draw.
struct HudItemLogLayout {
  int32_t count;
  float left, top, right, bottom;
  HudItemLogLine lines[kItemLogShownLines + 1];
};

// The layout at (x, y), y the log's bottom edge, already placed on the screen; the caller holds
// the log's lock. measure answers a text's width at the log's text size.
HudItemLogLayout LayoutHudItemLog(const ItemLog& log, float x, float y, float alpha, uint32_t textColour,
                                  float (*measure)(const char* text, void* user), void* user);

// Draws the log at (x, y) of the 1920 x 1080 base placed by the two anchor modes, at alpha
// 0..1 for the whole log.
void DrawHudItemLog(const HudItemLogCanvas& canvas, ItemLog* log, float x, float y, int32_t modeX, int32_t modeY,
                    float alpha);

struct GameScene;
// The HUD pass's draw of the scene's log at its layout row ("BTLIF_ITEMLOG"), on the HUD sheet
// of the scene. The HUD does not keep a text colour of its own yet: the lines keep theirs.
void DrawSceneItemLog(GameScene* scene, CTexMgr* textures, TextRenderer* text, float alpha);
