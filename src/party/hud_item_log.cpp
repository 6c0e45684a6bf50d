#include "party/hud_item_log.h"

#include <algorithm>

#include "game/hud_anchor.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "render/draw2d/sprite2d.h"
#include "render/text/formatted_text.h"
#include "render/text/text_draw.h"

namespace {

constexpr float kLineHeight = 24.0f;
constexpr float kBoxWidth = 272.0f;
constexpr float kBoxBorder = 24.0f;

int32_t Wrap(int32_t i) { return ((i % kItemLogLines) + kItemLogLines) % kItemLogLines; }

uint32_t Tint(uint32_t line, uint32_t hud) {
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 32; shift += 8)
    out |= (((line >> shift) & 0xFFu) * ((hud >> shift) & 0xFFu) / 255u) << shift;
  return out;
}

}  // namespace

HudItemLogLayout LayoutHudItemLog(const ItemLog& log, float x, float y, float alpha, uint32_t textColour,
                                  float (*measure)(const char* text, void* user), void* user) {
  HudItemLogLayout out{};
  const bool scrolling = log.timer > 0.0f;
  const int32_t head = Wrap(log.display);
  const int32_t waiting = Wrap(log.write - head);
  const int32_t n = std::min(waiting, scrolling ? kItemLogShownLines + 1 : kItemLogShownLines);
  if (n == 0) return out;
  // s runs from 1 as the oldest line starts to leave down to 0.
  const float s = log.timer * 0.2f;
  const float firstAlpha = scrolling ? s * alpha : alpha;
  const float incomingAlpha = (1.0f - s) * alpha;
  const float slide = scrolling ? static_cast<float>(static_cast<int32_t>((1.0f - s) * kLineHeight)) : 0.0f;

  const int32_t boxLines = std::min(n, kItemLogShownLines);
  out.left = x;
  out.right = x + kBoxWidth;
  out.bottom = y;
  out.top = y - (static_cast<float>(boxLines) * kLineHeight + 32.0f);
  if (scrolling && n <= kItemLogShownLines) out.top += slide;
  out.count = n;
  for (int32_t i = 0; i < n; ++i) {
    HudItemLogLine& line = out.lines[i];
    line.index = Wrap(head + i);
    const ItemLogLine& src = log.lines[line.index];
    line.x = x + 16.0f;
    line.y = y - 40.0f + slide - kLineHeight * static_cast<float>(i);
    line.alpha = i == 0 ? firstAlpha : (i == n - 1 && n > kItemLogShownLines ? incomingAlpha : alpha);
    line.colour = Tint(src.colour, textColour);
    const float width = measure ? measure(src.text, user) : 0.0f;
    line.xScale = width >= kItemLogMaxWidth ? kItemLogMaxWidth / width : 1.0f;
  }
  return out;
}

void DrawHudItemLog(const HudItemLogCanvas& canvas, ItemLog* log, float x, float y, int32_t modeX, int32_t modeY,
                    float alpha) {
  if (!log) return;
  float px = x, py = y;
  HudAnchor(x, y, modeX, modeY, &px, &py);
  auto measure = [](const char* text, void* user) {
    auto* renderer = static_cast<TextRenderer*>(user);
    float width = 0.0f;
    if (renderer) DrawPlainText(renderer, text, kItemLogTextSize, 1.0f, &width, nullptr, nullptr, nullptr, 0, 0);
    return width;
  };
  SysLockEnter(&log->lock);
  const HudItemLogLayout layout = LayoutHudItemLog(*log, px, py, alpha, canvas.textColour, measure, canvas.text);
  if (layout.count > 0) {
    if (canvas.textures && canvas.hudTexture >= 0) {
      SliceShape box;
      box.kind = 1;
      const float values[12] = {layout.left,   layout.left + kBoxBorder, layout.right - kBoxBorder, layout.right,
                                layout.top,    layout.top + kBoxBorder,  layout.bottom - kBoxBorder, layout.bottom,
                                384.0f,        448.0f,                   0.0f,                       64.0f};
      std::copy(values, values + 12, box.values);
      DrawShape2D(canvas.textures, canvas.hudTexture, &box, alpha, 1.0f);
    }
    if (canvas.text)
      for (int32_t i = 0; i < layout.count; ++i) {
        const HudItemLogLine& line = layout.lines[i];
        DrawFormattedText(canvas.text, line.x, line.y, log->lines[line.index].text, kItemLogTextSize, line.alpha,
                          line.xScale, 99999, 0, line.colour, 0, 0, nullptr);
      }
  }
  SysLockLeave(&log->lock);
}

void DrawSceneItemLog(GameScene* scene, CTexMgr* textures, TextRenderer* text, float alpha) {
  if (!scene) return;
  const HudLayoutRow row = ReadHudLayoutRow("BTLIF_ITEMLOG");
  HudItemLogCanvas canvas;
  canvas.textures = textures;
  canvas.text = text;
  canvas.hudTexture = scene->ui.widgetTexture;
  DrawHudItemLog(canvas, &scene->party.itemLog, row.x, row.y, row.modeX, row.modeY, alpha);
}
