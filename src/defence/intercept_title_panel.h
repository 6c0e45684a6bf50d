// The mission title panel of the HUD: the mission the story sets on the field, the battle's goal
// during a wave-defence battle; a change fades the old text out and the new one in, beside an
// icon, inside a sliced frame.
#pragma once
#include <cstdint>

struct GameScene;

constexpr int32_t kTitleTextBytes = 128;

struct AreaTitleLine {
  float x, y;
  float textX, textY;
  char text[kTitleTextBytes];
  int32_t length;
  float fade;
};

struct AreaTitlePanel {
  AreaTitleLine shown{};
  AreaTitleLine pending{};  // an empty text: no change waits
  float frameFade = 0.0f;
  float left = 0.0f, innerLeft = 0.0f, innerRight = 0.0f, right = 0.0f;
  float top = 0.0f, middleTop = 0.0f, middleBottom = 0.0f, bottom = 0.0f;
  float scale = 1.0f;
  int32_t texture = -1;  // the frame's sheet; -1: the HUD box sheet
  uint8_t lineOn = 0;
  int32_t missionId = 0;
  int32_t icon = 4;  // 1-based cell of the system icon sheet
};

// Per frame: the mission, the fade, then the frame's layout.
void UpdateAreaTitlePanel(GameScene* scene, AreaTitlePanel* panel);
void UpdateAreaTitle(GameScene* scene, AreaTitlePanel* panel);
void FadeAreaTitleLines(AreaTitlePanel* panel);
void LayoutAreaTitleFrame(AreaTitlePanel* panel);
// Draws with the position of the previous frame, then places the line at the anchor + (30, 35).
void DrawAreaTitlePanel(GameScene* scene, AreaTitlePanel* panel, float x, float y, int32_t modeX, int32_t modeY,
                        float alpha);
void DrawAreaTitleSecondLine(GameScene* scene, AreaTitlePanel* panel, float alpha);
// The bytes of a text up to the limit: a '#' control code with its digits and '-' one by one, a
// newline or ASCII byte 1, a UTF-8 lead byte its whole sequence (cut short at a NUL, logged);
// a stray continuation byte is logged and counts 1.
int32_t Utf8ByteLength(const char* text, int32_t limit);
// The width the panel's text takes at size 25, never above 262.5.
float AreaTitleTextWidth(const char* text);
