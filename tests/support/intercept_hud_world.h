// The wave-defence battle world with a recording 2D canvas in place of the renderer: the three
// battle sheets, the HUD box sheet and a stage picture sized, the literal texts the HUD formats
// with, and readers of the recorded texts, sprites and corner pairs in texels.
#pragma once
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "defence/intercept_battle.h"
#include "libmisc/libmisc_area.h"
#include "libmisc/literal.h"
#include "party/hud_sheets.h"
#include "platform/settings.h"
#include "support/intercept_world.h"
#include "support/recording_canvas2d.h"

class InterceptHudWorld : public InterceptWorld {
 public:
  using Op = RecordingCanvas2D::Op;
  enum Sheet : int32_t { kBoard = 21, kIcons, kCards, kPicture, kBox, kSecond, kDigits, kMark, kSystem };

  // A drawn rectangle: screen corners, texel corners, alpha byte (or alpha x 255) and RGB.
  struct Box {
    int32_t texture;
    float x0, y0, x1, y1, u0, v0, u1, v1;
    int32_t alpha;
    uint32_t rgb;
  };

  InterceptHudWorld() {
    savedSheets_ = GetHudSheets();
    HudSheets& h = GetHudSheets();
    h.battle = kBox, h.window = kSecond, h.digits = kDigits, h.cameraCone = kMark, h.system = kSystem;
    for (int32_t s : {kBoard, kIcons, kCards, kBox, kSecond, kDigits, kMark, kSystem}) rec.Size(s, 1024, 1024);
    battle->texBoard = kBoard, battle->texBoard2 = kIcons, battle->texBoard3 = kCards;
    battle->texPicture = -1;
    battle->texBoardScaleU = battle->texBoardScaleV = 1.0f / 1024.0f;
    for (int32_t& d : battle->supportDeck) d = -1;
    for (SupportCall& c : battle->supportCalls) c.supporter = -1;
    battle->supportBanner = -1;
    savedSettings_ = GetSettings();
    Wide(false);
    scene->status.hudOpacity = 1.0f;
    LibmiscArea& texts = GetLibmiscArea();
    std::memcpy(savedTexts_, texts.literalTexts, sizeof savedTexts_);
    for (int32_t i = 0; i < kLiteralTextCount; ++i) texts.literalTexts[i] = nullptr;
    texts.literalTexts[1310] = "+%s";
    texts.literalTexts[1254] = "SCORE";
    for (int32_t n : {474, 1339, 1340, 1348, 1407}) texts.literalTexts[n] = "ALERT";
    InterceptEventsInit(&battle->events);
  }
  ~InterceptHudWorld() {
    GetHudSheets() = savedSheets_;
    GetSettings() = savedSettings_;
    std::memcpy(GetLibmiscArea().literalTexts, savedTexts_, sizeof savedTexts_);
  }

  void Wide(bool wide) {
    GetSettings().areaWidth = wide ? 2560 : 1920;
    GetSettings().areaHeight = 1080;
  }

  // The texts drawn, without their black shadow copies.
  std::vector<Op> Texts() const {
    std::vector<Op> out;
    for (const Op& op : rec.Of('t'))
      if (op.colour != 0xFF000000u) out.push_back(op);
    return out;
  }
  const Op* TextOf(const std::string& s) const {
    for (const Op& op : rec.ops)
      if (op.kind == 't' && op.text == s && op.colour != 0xFF000000u) return &op;
    return nullptr;
  }
  std::vector<Box> Boxes(int32_t texture = -1) const {
    std::vector<Box> out;
    for (const Op& op : rec.ops) {
      if (texture >= 0 && op.texture != texture) continue;
      if (op.kind == 'p' && op.type == 2) {
        for (size_t i = 0; i + 1 < op.vertices.size(); i += 2) {
          const TexturedVertex2D& a = op.vertices[i];
          const TexturedVertex2D& b = op.vertices[i + 1];
          out.push_back(Box{op.texture, a.x, a.y, b.x, b.y, a.u, a.v, b.u, b.v, a.a,
                            static_cast<uint32_t>(a.r) << 16 | static_cast<uint32_t>(a.g) << 8 | a.b});
        }
      } else if (op.kind == 's' || op.kind == 'S' || op.kind == 'r') {
        float w = 1024.0f, h = 1024.0f;
        if (op.texture == kPicture) w = pictureW, h = pictureH;
        out.push_back(Box{op.texture, op.rect[0], op.rect[1], op.rect[2], op.rect[3], op.uv[0] * w, op.uv[1] * h,
                          op.uv[2] * w, op.uv[3] * h, static_cast<int32_t>(std::lround(op.alpha * 255.0f)),
                          op.colour & 0xFFFFFFu});
      }
    }
    return out;
  }
  // Boxes whose texel rectangle starts at (u0, v0).
  std::vector<Box> From(float u0, float v0, int32_t texture = -1) const {
    std::vector<Box> out;
    for (const Box& b : Boxes(texture))
      if (std::fabs(b.u0 - u0) < 0.01f && std::fabs(b.v0 - v0) < 0.01f) out.push_back(b);
    return out;
  }
  void Picture(int32_t w, int32_t h) {
    pictureW = static_cast<float>(w), pictureH = static_cast<float>(h);
    rec.Size(kPicture, w, h);
    battle->texPicture = kPicture;
  }
  // The object events queued, oldest first.
  std::vector<std::string> Queued() const {
    std::vector<std::string> out;
    const ObjectEventRing& ring = game->objects->ring;
    for (int32_t k = 0; k < ring.count; ++k) out.emplace_back(ring.texts[(ring.read + k) % kObjectEventRingSize]);
    return out;
  }
  std::vector<ScoreEvent> Events() const {
    std::vector<ScoreEvent> out;
    for (const ScoreEventChunk* c = battle->events.first; c; c = c->next)
      for (int32_t i = 0; i < c->used; ++i) out.push_back(c->records[i]);
    return out;
  }

  RecordingCanvas2D rec;
  float pictureW = 0.0f, pictureH = 0.0f;

 private:
  HudSheets savedSheets_;
  Settings savedSettings_;
  const char* savedTexts_[kLiteralTextCount];
};
