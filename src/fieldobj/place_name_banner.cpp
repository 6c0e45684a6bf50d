#include "fieldobj/place_name_banner.h"

#include <algorithm>
#include <cstring>

#include "fieldobj/fieldobj_area.h"
#include "game/game_scene.h"
#include "libmisc/format.h"

namespace {

constexpr float kBoxWidth = 456.0f;
constexpr float kTextSize = 45.0f;
constexpr float kTextWidth = 392.0f;


// The text without the bytes that cannot start a UTF-8 character (the walk logs each).
void BannerText(const char* in, char* out, size_t size) {
  size_t n = 0;
  for (size_t i = 0; in[i] && n + 1 < size;) {
    const int32_t more = Utf8LeadLength(static_cast<uint8_t>(in[i]));
    if (more < 0) {
      ++i;
      continue;
    }
    for (int32_t k = 0; k <= more && in[i] && n + 1 < size; ++k) out[n++] = in[i++];
  }
  out[n] = '\0';
}

}  // namespace

void ResetPlaceNameBanner(PlaceNameBanner* b) {
  b->current.state = 0;
  b->current.x = b->current.y = 0.0f;
  b->current.text[0] = '\0';
  b->current.alpha = 1.0f;
  b->fast = 0;
  b->holdTimer = 120.0f;
  b->active = 0;
}

void UpdatePlaceNameBanner(PlaceNameBanner* b, float dt, float frameStep) {
  if (!b) return;
  PlaceNameBlock& c = b->current;
  if (!b->active && !c.text[0] && b->pending.text[0]) {
    c = b->pending;
    b->pending = PlaceNameBlock{};
    b->pending.alpha = 1.0f;
  }
  if (c.text[0]) b->active = 1;
  const float a = 2.0f * frameStep * (b->fast ? 2.5f : 1.0f);
  if (b->active) {
    switch (c.state) {
      case 0:
        b->drawY = b->hiddenY;
        c.alpha = 0.0f;
        if (b->shownY != 0.0f && b->hiddenY != 0.0f) {
          c.state = 1;
          c.y = b->hiddenY;
          c.x = b->shownX;
        }
        if (b->fast) ResetPlaceNameBanner(b);
        break;
      case 1:
        c.alpha = std::min(c.alpha + 0.05f * a, 1.0f);
        b->drawY = c.y + (b->shownY - c.y) * c.alpha * 0.5f;
        if (c.y >= b->shownY - 0.1f) c.state = 2;
        if (b->fast) c.state = 3;
        break;
      case 2:
        b->holdTimer -= dt;
        c.alpha = 1.0f;
        b->drawY = c.y + (b->shownY - c.y) * a * 0.1f;
        if (b->fast || b->holdTimer < 0.0f) c.state = 3;
        break;
      case 3:
        c.alpha -= 0.1f * a;
        b->drawY = c.y + (b->hiddenY - c.y) * a * 0.1f;
        if (c.alpha < 0.0f || c.y <= b->hiddenY + 0.1f) ResetPlaceNameBanner(b);
        break;
      default:
        ResetPlaceNameBanner(b);
        break;
    }
  }
  const float x = c.x;
  const float box[10] = {c.alpha, x, x + kBoxWidth, x + kBoxWidth / 2.0f, x + kBoxWidth / 2.0f, b->drawY,
                         b->drawY + 80.0f, b->drawY + 40.0f, b->drawY + 40.0f, 1.0f};
  std::memcpy(b->box, box, sizeof box);
}

void DrawPlaceNameBanner(PlaceNameBanner* b, float x, float shownY, float masterAlpha) {
  if (!b) return;
  b->shownX = b->hiddenX = x;
  b->shownY = shownY;
  b->hiddenY = -80.0f;
  if (!b->active || !(b->shownY > 0.0f)) return;
  const PlaceNameBlock& c = b->current;
  if (GetHudCanvas().texRect && b->boxPicture >= 0) {
    const float rect[4] = {b->box[1], b->box[5], b->box[2], b->box[6]};
    const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    GetHudCanvas().texRect(b->boxPicture, rect, uv, masterAlpha * c.alpha * 0.85f, 0.0f, 0xFFFFFFFFu);
  }
  // The slide eases: the next step starts where this frame drew.
  b->current.y = b->box[5];
  b->current.x = b->box[1];
  char text[64];
  BannerText(c.text, text, sizeof text);
  const float width = GetHudCanvas().measure ? GetHudCanvas().measure(text, kTextSize) : 0.0f;
  const float scale = width > kTextWidth ? kTextWidth / width : 1.0f;
  const float left = c.x + kBoxWidth / 2.0f - width * scale / 2.0f;
  if (GetHudCanvas().text && text[0]) GetHudCanvas().text(text, left, c.y + 17.5f, kTextSize, scale, masterAlpha * c.alpha * 0.8f);
}
