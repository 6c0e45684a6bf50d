#include "menu9/windows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libmisc/literal.h"
#include "menu9/draw_widgets.h"
#include "menu9/menu9_system.h"
#include "menu9/menu_text.h"
#include "menu9/widget_slots.h"
#include "platform/action_bindings.h"
#include "platform/button_glyphs.h"

namespace {

int32_t LoadStyleSheet(const Menu9WindowStyle& style) {
  const int32_t slot = style.texture ? Menu9LoadTexture(style.texture) : -1;
  return slot >= 0 ? slot : -1;
}

// The nine-slice of a style over a rectangle, then its underline strip lit by the highlight.
void DrawFramed(int32_t texture, const Menu9WindowStyle& style, float x, float y, float w, float h,
                const float* finalColour, float factor, float highlight) {
  const float colour[4] = {finalColour[0] * style.colour[0], finalColour[1] * style.colour[1],
                           finalColour[2] * style.colour[2], finalColour[3] * style.colour[3] * factor};
  if (colour[3] > 0.0f) {
    Menu9Vertex v[216];
    const int32_t n = Menu9BuildWindow(v, &style, x, y, w, h, colour);
    Menu9DrawQuad(texture, v, n, sizeof v, nullptr, nullptr);
  }
  const float lit[4] = {colour[0], colour[1], colour[2], colour[3] * highlight};
  if (lit[3] > 0.0f) Menu9DrawUnderline(style.style, x, y, w, lit);
}

void StepHighlight(Menu9TweenChannel* highlight, bool lit, float dt) {
  Menu9Retarget(highlight, lit ? 1.0f : 0.0f);
  Menu9TweenStep(highlight, dt);
}

}  // namespace

// ---- Plain window -----------------------------------------------------------------------------

CMenu9WindowObj1::CMenu9WindowObj1(int32_t styleNumber) {
  classId = kMenu9ClassWindow1;
  SetName("WindowObj1");
  Menu9GetWindowStyle(&style, styleNumber);
  texture = LoadStyleSheet(style);
}

CMenu9WindowObj1::~CMenu9WindowObj1() { Menu9DropSlot(&texture); }

void CMenu9WindowObj1::OnUpdate(float dt) { StepHighlight(&highlight, HasLinkedFocus(), dt); }

void CMenu9WindowObj1::OnDraw(float factor) {
  DrawFramed(texture, style, absX, absY, finalWidth, finalHeight, finalColour, factor, highlight.current);
}

// ---- Text window ------------------------------------------------------------------------------

CMenu9WindowObj2::CMenu9WindowObj2(int32_t styleNumber) {
  classId = kMenu9ClassWindow2;
  SetName("WindowObj2");
  Menu9GetWindowStyle(&style, styleNumber);
}

CMenu9WindowObj2::~CMenu9WindowObj2() { Menu9DropSlot(&texture); }

bool CMenu9WindowObj2::Open() {
  if (!CMenu9ObjBase::Open()) return false;
  Menu9DropSlot(&texture);
  texture = LoadStyleSheet(style);
  return true;
}

void CMenu9WindowObj2::SetText(const char* body) {
  text = body;
  if (!body || !body[0]) {
    textHeight = 0.0f;
    return;
  }
  int32_t lines = 1;
  Menu9MeasureText(body, fontSize, nullptr, &lines, nullptr);
  textHeight = static_cast<float>(std::max(lines, 1)) * fontSize;
}

void CMenu9WindowObj2::FitToText(float minimumHeight) {
  if (!text || !text[0]) return;
  const float m = std::max(minimumHeight, 0.0f);
  const float low = std::min(m, 1080.0f), high = std::max(m, 1080.0f);
  float w = 0.0f;
  int32_t lines = 1;
  Menu9MeasureText(text, fontSize, &w, &lines, nullptr);
  textHeight = static_cast<float>(std::max(lines, 1)) * fontSize;
  const float h = std::ceil(std::clamp(textHeight + margins[1] + margins[3], low, high));
  const float wide = std::ceil(std::clamp(w + margins[0] + margins[2], 80.0f, 1920.0f));
  JumpSize(wide, h);
}

void CMenu9WindowObj2::OnUpdate(float dt) { StepHighlight(&highlight, HasLinkedFocus(), dt); }

void CMenu9WindowObj2::OnDraw(float factor) {
  DrawFramed(texture, style, absX, absY, finalWidth, finalHeight, finalColour, factor, highlight.current);
  if (text && text[0]) {
    const float left = absX + finalWidth / 2.0f - width / 2.0f + margins[0];
    const float top = absY + finalHeight / 2.0f - height / 2.0f + margins[1];
    const float box = width - margins[0] - margins[2];
    float offset = 0.0f;
    if (verticalMode == 1) offset = std::floor((height - margins[3] - margins[1] - textHeight) / 2.0f);
    else if (verticalMode == 2) offset = std::floor(height - margins[3] - margins[1] - textHeight);
    auto channel = [&](int32_t shift, float scale) {
      const float v = static_cast<float>((textColour >> shift) & 0xFFu) * scale;
      return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f));
    };
    const uint32_t argb = channel(24, finalColour[3] * factor) << 24 | channel(16, finalColour[0]) << 16 |
                          channel(8, finalColour[1]) << 8 | channel(0, finalColour[2]);
    Menu9DrawText(left, top + offset, box, text, argb, factor * textAlpha * finalColour[3], fontSize, alignment, box,
                  nullptr, nullptr, false, 0);
  }
  if (continueMark && state == kMenu9Open) {
    const float mx = (width / 2.0f - margins[2]) * finalScaleX + (margins[2] + finalWidth) / 2.0f +
                     continueMarkOffset[0] + absX - 32.0f;
    const float my = (height / 2.0f - margins[3]) * finalScaleY + (margins[3] + finalHeight) / 2.0f +
                     continueMarkOffset[1] + absY - 32.0f;
    const float colour[4] = {finalColour[0], finalColour[1], finalColour[2], finalColour[3] * factor};
    Menu9DrawBobArrow(mx, my, colour);
  }
}

// ---- Tab window -------------------------------------------------------------------------------

CMenu9TabWindowObj1::CMenu9TabWindowObj1() {
  classId = kMenu9ClassTabWindow;
  SetName("TabWindowObj1");
  Menu9GetWindowStyle(&frameStyle, 2);
  Menu9GetWindowStyle(&tabStyle, 7);
  Menu9GetWindowStyle(&activeTabStyle, 8);
  frameTexture = LoadStyleSheet(frameStyle);
  tabTexture = LoadStyleSheet(tabStyle);
  LayoutTabs(0.0f);
}

CMenu9TabWindowObj1::~CMenu9TabWindowObj1() {
  std::memset(codes, 0, sizeof codes);
  for (Menu9Tab& t : tabs) Menu9DropSlot(&t.picture);
  Menu9DropSlot(&frameTexture);
  Menu9DropSlot(&tabTexture);
}

int32_t CMenu9TabWindowObj1::AddTab(int32_t code) {
  if (tabCount >= kMenu9Tabs) return -1;
  const int32_t index = tabCount;
  Menu9Tab& t = tabs[index];
  Menu9SwapPicture(t.pictureName, &t.picture, nullptr);
  t.pictureName[0] = '\0';
  t.positionX = index > 0 ? tabs[index - 1].positionX + tabs[index - 1].baseWidth : 0.0f;
  t.expandedWidth = 132.0f;
  t.baseWidth = 104.0f;
  t.baseHeight = 48.0f;
  if (code >= 300 && code <= 399) {
    t.kind = 1;
    t.expandedHeight = 64.0f;
    t.member = code >= 301 && code <= 307 ? code - 301 : code >= 308 && code <= 313 ? code - 308 + 10 : code;
    Menu9SwapMemberPicture(t.pictureName, &t.picture, t.member);
  } else {
    t.kind = 0;
    t.expandedHeight = 60.0f;
  }
  codes[index] = code;
  ++tabCount;
  return index;
}

void CMenu9TabWindowObj1::SetTab(int32_t index) {
  activeTab = index;
  for (int32_t k = 0; k < kMenu9Tabs; ++k) {
    Menu9Retarget(&tabs[k].selected, k == index ? 1.0f : 0.0f);
    Menu9Retarget(&tabs[k].shift, k > index ? 1.0f : 0.0f);
  }
}

void CMenu9TabWindowObj1::LayoutTabs(float dt) {
  rowWidth = 28.0f;
  for (int32_t k = 0; k < kMenu9Tabs; ++k) {
    Menu9Tab& t = tabs[k];
    Menu9TweenStep(&t.selected, dt);
    Menu9TweenStep(&t.shift, dt);
    const float s = t.selected.current, h = t.shift.current;
    t.width = t.baseWidth + (t.expandedWidth - t.baseWidth) * s;
    t.x = static_cast<float>(k) * t.baseWidth + (t.expandedWidth - t.baseWidth) * h;
    t.height = t.baseHeight + (t.expandedHeight - t.baseHeight) * s;
    t.labelSize = 24.0f + 8.0f * s;
    rowWidth += k < tabCount ? t.baseWidth : 0.0f;
  }
  float offset = 0.0f;
  if (rowAlignment == 0) offset = 38.0f;
  else if (rowAlignment == 1) offset = (finalWidth - rowWidth) / 2.0f;
  else if (rowAlignment == 2) offset = finalWidth - rowWidth - 38.0f;
  for (Menu9Tab& t : tabs) t.x += offset;
  if (signalBits)
    for (int32_t k = 0; k < tabCount; ++k)
      if (tabs[k].kind == 1) Menu9SwapMemberPicture(tabs[k].pictureName, &tabs[k].picture, tabs[k].member);
}

void CMenu9TabWindowObj1::OnUpdate(float dt) {
  LayoutTabs(dt);
  StepHighlight(&highlight, HasLinkedFocus(), dt);
}

void CMenu9TabWindowObj1::DrawShoulderGlyphs(const float* tint) {
  const double t = Menu9Clock() / 60.0;
  const float b = std::fabs(std::sin(2.0f * 3.14159265f * static_cast<float>(t - std::floor(t))) * 4.0f);
  const bool keys = GetControllerGlyphType() == 4;
  // The bindings of actions 9 (previous tab) and 8 (next tab): their key or their pad slot.
  const int32_t previous = keys ? ActionBindingsKey1(9) : ActionBindingsPadSlot(9);
  const int32_t next = keys ? ActionBindingsKey1(8) : ActionBindingsPadSlot(8);
  Menu9DrawButtonGlyph(previous, tabs[0].x + absX + b - 62.0f, absY - 43.0f, tint);
  Menu9DrawButtonGlyph(next, tabs[0].x + absX + rowWidth - b - 2.0f, absY - 43.0f, tint);
}

void CMenu9TabWindowObj1::OnDraw(float factor) {
  const float a = finalColour[3] * factor;
  if (!(a > 0.0f)) return;
  const float base[4] = {finalColour[0], finalColour[1], finalColour[2], a};
  auto tinted = [&](const Menu9WindowStyle& s, float* out) {
    for (int32_t i = 0; i < 4; ++i) out[i] = base[i] * s.colour[i];
  };
  float frame[4];
  tinted(frameStyle, frame);
  Menu9Vertex v[216 * (kMenu9Tabs + 1)];
  int32_t n = Menu9BuildWindow(v, &frameStyle, absX, absY, finalWidth, finalHeight, frame);
  const bool oneBatch = frameTexture >= 0 && frameTexture == tabTexture;
  if (!oneBatch) {
    Menu9DrawQuad(frameTexture, v, n, sizeof v, nullptr, nullptr);
    n = 0;
  }
  for (int32_t k = 0; k < tabCount; ++k) {
    const Menu9Tab& t = tabs[k];
    const Menu9WindowStyle& s = k == activeTab ? activeTabStyle : tabStyle;
    float c[4];
    tinted(s, c);
    n += Menu9BuildWindow(v + n, &s, absX + t.x, absY - t.height + 5.0f, t.width, t.height, c);
  }
  Menu9DrawQuad(tabTexture, v, n, sizeof v, nullptr, nullptr);
  const float lit[4] = {frame[0], frame[1], frame[2], frame[3] * highlight.current};
  if (lit[3] > 0.0f) Menu9DrawUnderline(frameStyle.style, absX, absY, finalWidth, lit);
  for (int32_t k = 0; k < tabCount; ++k) {
    const Menu9Tab& t = tabs[k];
    if (t.kind == 1 && t.picture >= 0) {
      const float pw = std::min(t.width, 112.0f), ph = std::min(t.height, 64.0f);
      const float left = absX + t.x + (t.width - pw) / 2.0f, top = absY - t.height + 5.0f + (t.height - ph) / 2.0f;
      Menu9Vertex q[6];
      const int32_t m = Menu9BuildQuad(q, left, top, left + pw, top + ph, 0.0f, 0.0f, (448.0f - pw / 2.0f) / 512.0f,
                                       (168.0f - ph / 2.0f) / 256.0f, (448.0f + pw / 2.0f) / 512.0f,
                                       (168.0f + ph / 2.0f) / 256.0f, base);
      const float multiply[4] = {1.0f, 1.0f, 1.0f, 0.6875f};
      Menu9DrawQuad(t.picture, q, m, sizeof q, multiply, nullptr);
    } else if (t.kind == 0) {
      const char* label = Menu9LabelText(codes[k]);
      if (!label) continue;
      Menu9TextCue cue;
      cue.x = t.x + absX + 8.0f;
      cue.y = absY + 5.0f + (t.labelSize - t.height) / 2.0f;
      cue.raiseBySize = 1;
      cue.width = t.width - 16.0f;
      cue.widthAsLimit = 1;
      cue.alignment = 1;
      cue.fontSize = t.labelSize;
      cue.fontOption = t.labelSize * 0.15f;
      cue.text = label;
      if (k == activeTab) {
        for (int32_t i = 0; i < 3; ++i) cue.colour[i] = base[i] * 0.161f;
        cue.colour[3] = a;
        cue.shadowX = cue.shadowY = 0.5f;
        for (int32_t i = 0; i < 3; ++i) cue.shadowColour[i] = cue.colour[i];
        cue.shadowColour[3] = a * 0.5f;
      } else {
        cue.colour[0] = base[0] * 0.871f;
        cue.colour[1] = base[1] * 0.824f;
        cue.colour[2] = base[2] * 0.655f;
        cue.colour[3] = a;
      }
      Menu9DrawTextCue(&cue);
    }
  }
  for (int32_t k = 0; k < tabCount; ++k)
    if (tabs[k].newMark) Menu9DrawCursorGlint(absX + tabs[k].x, absY - tabs[k].height - 12.0f, base);
  if (tabCount >= 2 && (glyphMode == 2 || (glyphMode == 1 && HasLinkedFocus()))) DrawShoulderGlyphs(base);
}

// ---- Labels -----------------------------------------------------------------------------------

namespace {

// The literal entries of the labels, in the order of the label ids below.
constexpr int32_t kLabelTextBase = 240;

}  // namespace

const char* Menu9LabelText(int32_t label) {
  int32_t index = -1;
  if (label >= 1 && label <= 16) index = label - 1;
  else if (label >= 101 && label <= 112) index = 16 + label - 101;
  else if (label >= 201 && label <= 208) index = label == 206 ? 13 : 28 + label - 201;  // 206 shares 14's text
  else if (label >= 231 && label <= 236) index = 36 + label - 231;
  if (index < 0) return nullptr;
  return LiteralText(kLabelTextBase + index);
}
