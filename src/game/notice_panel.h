// The notice panel: short information lines shown one at a time in a box that slides in from
// the right, holds, slides back out and fades; later lines wait in a queue of 50. Every line
// added also goes to the message log. Positions are in the 1920 x 1080 base screen.
#pragma once
#include <cstdint>

class CTexMgr;
struct TextRenderer;

constexpr int32_t kNoticeQueue = 50;
constexpr int32_t kNoticeTextBytes = 300;  // with the NUL
constexpr float kNoticeBoxWidth = 624.0f;
constexpr float kNoticeSlide = 700.0f;
constexpr float kNoticeTextSize = 29.0f;
constexpr float kNoticeTextWidth = 560.0f;

struct NoticeLine {
  int32_t state;  // the line in view: 0 start, 1 slide in, 2 hold, 3 slide out
  float x0;       // box left as last drawn
  float y;
  float textX;
  float textY;
  char text[kNoticeTextBytes];
  int32_t length;
  float alpha;
};

struct NoticePanel {
  NoticeLine current;
  NoticeLine queue[kNoticeQueue];
  float box[9];
  int32_t texture;
  int32_t last;
  uint8_t busy;
  float holdTimer;
  float fromX;
  float panelY;
  float toX;
  // Where the panel draws; kept by NoticeInit like the texture slot.
  CTexMgr* textures;
  TextRenderer* text;
};

// Not built yet: the message log's pending entry of a notice line (null: lines are not logged).
struct NoticeHooks {
  void (*messageLog)(const char* text, int32_t length, int32_t kind, float value) = nullptr;
};

// Every line empty, box cleared, hold timer 90; the texture slot and the draw targets stay.
void NoticeInit(NoticePanel* panel);
// Queues a line (at most 299 bytes, cut on a character boundary); with the queue full the oldest
// waiting line is dropped. The line goes to the message log as kind 3 with 65.0.
void NoticeAddLine(NoticePanel* panel, const char* text);
void NoticeUpdate(NoticePanel* panel, float dt);
void NoticeAnimate(NoticePanel* panel, float dt);
void NoticeDraw(NoticePanel* panel, float x, float y, int32_t modeX, int32_t modeY, float alpha);
// Bytes of the line the drawer reads: '#' codes count as one, UTF-8 characters by their lead byte.
int32_t NoticeDrawnBytes(const char* text, int32_t length);

// The notice panel's reach into later areas.
NoticeHooks& GetNoticeHooks();
