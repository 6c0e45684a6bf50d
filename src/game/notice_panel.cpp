#include "game/notice_panel.h"

#include <cmath>
#include <cstring>

#include "game/game_area.h"
#include "game/hud_anchor.h"
#include "libmisc/errorlog.h"
#include "render/draw2d/sprite2d.h"
#include "render/text/formatted_text.h"
#include "render/text/text_draw.h"

namespace {

void ClearLine(NoticeLine* line) {
  *line = NoticeLine{};
  line->alpha = 1.0f;
}

void ClearBox(NoticePanel* panel) {
  for (float& v : panel->box) v = 0.0f;
}

// The longest prefix of at most `limit` bytes that ends on a character boundary.
int32_t CutLength(const char* text, int32_t limit) {
  int32_t n = 0;
  while (n < limit && text[n]) ++n;
  if (n < limit || !text[n]) return n;
  while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

void NoticeInit(NoticePanel* panel) {
  const int32_t texture = panel->texture;
  CTexMgr* textures = panel->textures;
  TextRenderer* text = panel->text;
  *panel = NoticePanel{};
  ClearLine(&panel->current);
  for (NoticeLine& line : panel->queue) ClearLine(&line);
  panel->holdTimer = 90.0f;
  panel->texture = texture;
  panel->textures = textures;
  panel->text = text;
}

void NoticeAddLine(NoticePanel* panel, const char* text) {
  if (!panel || !text) return;
  if (panel->queue[panel->last].text[0]) ++panel->last;
  if (panel->last >= kNoticeQueue) {
    // Every slot waits with text: the oldest line gives way.
    ErrorLog("notice queue full: the oldest line is dropped\n");
    std::memmove(&panel->queue[0], &panel->queue[1], sizeof(NoticeLine) * (kNoticeQueue - 1));
    panel->last = kNoticeQueue - 1;
    ClearLine(&panel->queue[panel->last]);
  }
  NoticeLine& slot = panel->queue[panel->last];
  const int32_t length = CutLength(text, kNoticeTextBytes - 1);
  std::memcpy(slot.text, text, static_cast<size_t>(length));
  slot.text[length] = '\0';
  slot.length = length;
  if (auto log = GetNoticeHooks().messageLog) log(slot.text, length, 3, 65.0f);
}

void NoticeUpdate(NoticePanel* panel, float dt) {
  if (!panel) return;
  if (!panel->busy && !panel->current.text[0] && panel->queue[0].text[0]) {
    panel->current = panel->queue[0];
    for (int32_t i = 0; i < panel->last; ++i) panel->queue[i] = panel->queue[i + 1];
    ClearLine(&panel->queue[panel->last]);
    panel->last = panel->last > 0 ? panel->last - 1 : 0;
  }
  if (panel->current.text[0]) panel->busy = 1;
  NoticeAnimate(panel, dt);
}

void NoticeAnimate(NoticePanel* panel, float dt) {
  if (!panel || !panel->busy) return;
  NoticeLine& line = panel->current;
  float cur = panel->fromX;
  switch (line.state) {
    case 0:
      line.alpha = 0.0f;
      if (panel->toX == 0.0f) return;
      if (panel->fromX != 0.0f) {
        line.x0 = panel->fromX;
        line.y = panel->panelY;
        line.state = 1;
      }
      break;
    case 1:
      cur = line.x0 + (panel->toX - line.x0) * 0.1f;
      line.alpha = std::fmin(line.alpha + 0.015f, 1.0f);
      if (line.x0 <= panel->toX + 0.1f) line.state = 2;
      break;
    case 2:
      panel->holdTimer -= dt;
      line.alpha = 1.0f;
      cur = line.x0 + (panel->toX - line.x0) * 0.1f;
      if (panel->holdTimer < 0.0f) line.state = 3;
      break;
    case 3:
      cur = line.x0 + (panel->fromX - line.x0) * 0.1f;
      line.alpha -= 0.05f;
      if (line.x0 >= panel->fromX - 0.1f) {
        ClearLine(&line);
        ClearBox(panel);
        panel->busy = 0;
        panel->holdTimer = 90.0f;
        return;
      }
      break;
    default:
      break;
  }
  if (panel->toX != 0.0f && panel->fromX != 0.0f) {
    const float y = panel->panelY;
    const float box[9] = {cur, cur + kNoticeBoxWidth, cur + 90.0f, cur + kNoticeBoxWidth - 90.0f, y, y + 80.0f,
                          y + 40.0f, y + 40.0f, 1.0f};
    std::memcpy(panel->box, box, sizeof box);
  }
}

int32_t NoticeDrawnBytes(const char* text, int32_t length) {
  int32_t i = 0;
  while (i < length && text[i]) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c == '#') {
      int32_t j = i + 1;
      while (j < length && text[j] && (text[j] == '-' || (text[j] >= '0' && text[j] <= '9'))) ++j;
      if (j < length && text[j]) ++j;
      i = j;
    } else if (c & 0x80) {
      int32_t n = 0;
      while (n < 8 && (c & (0x80 >> n))) ++n;
      if (n == 1) {
        ErrorLog("this code isn't UTF 1st byte code.\n");
        ++i;
      } else {
        i += n;
      }
    } else {
      ++i;
    }
  }
  return i < length ? i : length;
}

void NoticeDraw(NoticePanel* panel, float x, float y, int32_t modeX, int32_t modeY, float alpha) {
  if (!panel) return;
  float tx = x, ty = y;
  HudAnchor(x, y, modeX, modeY, &tx, &ty);
  panel->toX = tx;
  panel->panelY = ty;
  panel->fromX = tx + kNoticeSlide;
  if (!panel->busy || tx == 0.0f || panel->fromX == 0.0f) return;
  NoticeLine& line = panel->current;
  const int32_t bytes = NoticeDrawnBytes(line.text, line.length);
  const float* b = panel->box;
  if (panel->textures) {
    SliceShape shape;
    SetNineSlice(panel->textures, &shape, b[0], b[2], b[3], b[1], b[4], b[4] + 40.0f, b[4] + 40.0f, b[4] + 80.0f, 0.0f,
                 80.0f, kNoticeBoxWidth, 160.0f);
    const float scale = b[8] != 0.0f ? 1.0f / b[8] : 1.0f;
    DrawShape2D(panel->textures, panel->texture, &shape, alpha * line.alpha * 0.85f, scale);
  }
  line.x0 = b[0];
  line.y = panel->panelY;
  float width = 0.0f;
  if (panel->text) DrawPlainText(panel->text, line.text, kNoticeTextSize, 1.0f, &width, nullptr, nullptr, nullptr, 0, 0);
  const float s = width > kNoticeTextWidth ? kNoticeTextWidth / width : 1.0f;
  line.textX = line.x0 + kNoticeBoxWidth * 0.5f - s * width / 2.0f;
  line.textY = line.y + 25.5f;
  if (panel->text)
    DrawFormattedText(panel->text, line.textX, line.textY, line.text, kNoticeTextSize, alpha * line.alpha * 0.9f, s,
                      bytes, 0, 0xFFFFFFFFu, 0, 0, nullptr);
}
