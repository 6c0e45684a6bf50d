#include "menu9/drum_roll.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/game_context.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "menu9/draw_widgets.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_system.h"
#include "menu9/menu_text.h"
#include "menu9/widget_slots.h"
#include "platform/action_bindings.h"
#include "platform/click_regions.h"
#include "platform/input.h"

namespace {

const PadBindings* DrumPad() {
  const PadBindings* pad = GetGamePadBindings();
  if (GameContext* game = GetMenu9Area().game; !pad && game) pad = game->padBindings.get();
  return pad;
}

bool MouseMode() { return GetClickRegionRegistry().enabled != 0; }

int32_t Power10(int32_t n) {
  int32_t p = 1;
  for (int32_t i = 0; i < n; ++i) p *= 10;
  return p;
}

}  // namespace

int32_t Menu9DrumTopDigit(int32_t maximum) {
  int32_t digits = 1;
  for (int32_t v = maximum; v >= 10; v /= 10) ++digits;
  return std::min(digits - 1, 3);
}

CMenu9DrumRollObj::CMenu9DrumRollObj() {
  classId = kMenu9ClassDrumRoll;
  SetName("DrumRollObj");
}

CMenu9DrumRollObj::~CMenu9DrumRollObj() {
  Menu9DropSlot(&texture);
  ClickRegionRemoveGroup(kMenu9DrumClickGroup);  // its callbacks point here
}

void CMenu9DrumRollObj::Setup() {
  digit = 0;
  value = minimum > 1 ? minimum : 1;
  value = std::min(value, maximum);
  maximum = 99;
  minimum = 1;
  topDigit = Menu9DrumTopDigit(maximum);
  Menu9GetWindowStyle(&style, 2);
  style.colour[3] = 1.0f;
  Menu9HoldSheet(&texture, style.texture);
  const Menu9System* system = Menu9Current();
  glyphTexture = system ? system->systemTextures[kMenu9SheetWindow] : -1;
  JumpSize(140.0f, MouseMode() ? 160.0f : 80.0f);
  active = Menu9TweenChannel{1, 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f};
  margins[1] = margins[3] = 24.0f;
  margins[0] = margins[2] = 16.0f;
  anchorX = anchorY = 0;
}

void CMenu9DrumRollObj::SetRange(int32_t low, int32_t high) {
  if (low > high) std::swap(low, high);
  minimum = low;
  maximum = high;
  topDigit = Menu9DrumTopDigit(maximum);
  value = std::min(std::max(minimum, 1), maximum);
}

void CMenu9DrumRollObj::Clamp() {
  value = std::clamp(value, std::min(minimum, maximum), std::max(minimum, maximum));
  digit = std::clamp(digit, 0, std::max(topDigit, 0));
}

void CMenu9DrumRollObj::OnDigitMoved(int32_t newDigit, int32_t oldDigit) {
  const Menu9Payload p{{newDigit, oldDigit}};
  SendMessage(nullptr, kMenu9MsgDigitMoved, &p);
}

void CMenu9DrumRollObj::OnValueChanged(int32_t newValue, int32_t oldValue) {
  const Menu9Payload p{{newValue, oldValue}};
  SendMessage(nullptr, kMenu9MsgValueChanged, &p);
}

void CMenu9DrumRollObj::OnUpdate(float dt) {
  Menu9Retarget(&active, HasLinkedFocus() ? 1.0f : 0.0f);
  Menu9TweenStep(&active, dt);
  InputIfFocused(dt);
}

bool CMenu9DrumRollObj::OnInput(CMenu9BaseNode*) {
  const PadBindings* pad = DrumPad();
  auto repeated = [pad](int32_t slot) { return pad && IsPadRepeated(*pad, slot) != 0; };
  const bool left = repeated(8), right = repeated(9), up = repeated(10), down = repeated(11);
  for (bool& c : clicked_) c = false;
  if (MouseMode()) {
    ClickRegionRemoveGroup(kMenu9DrumClickGroup);
    const float boxX = static_cast<float>(3 - digit) * 16.0f + 32.0f + absX + margins[0];
    const float top = absY + margins[1];
    const float rows[4][4] = {
        {boxX - 24.0f, top - 16.0f, 64.0f, 15.0f},
        {boxX - 24.0f, top - 16.0f + 49.0f, 64.0f, 15.0f},
        {absX + margins[0] - 2.0f, top + 56.0f, finalWidth - margins[0] - margins[2], 36.0f},
        {absX + margins[0] - 2.0f, top + 92.0f, finalWidth - margins[0] - margins[2], 36.0f},
    };
    for (int32_t i = 0; i < 4; ++i) {
      MouseMenuItem item;
      item.x = static_cast<int32_t>(rows[i][0]);
      item.y = static_cast<int32_t>(rows[i][1]);
      item.w = static_cast<int32_t>(rows[i][2]);
      item.h = static_cast<int32_t>(rows[i][3]);
      bool* flag = &clicked_[i];
      item.callback = [flag](const MouseMenuItemID&, const MouseMenuItem&) { *flag = true; };
      ClickRegionAdd(kMenu9DrumClickGroup, MouseMenuItemID{i, 1}, item);
    }
    ClickRegionActivate(kMenu9DrumClickGroup, true);
    ClickRegionUpdate(kClickGroupAll);
  }
  const int32_t step = Power10(digit);
  const int32_t oldValue = value, oldDigit = digit;
  bool stepped = true;
  if (up || clicked_[0]) value += step;
  else if (down || clicked_[1]) value -= step;
  else if (left) digit < topDigit ? ++digit : (value = maximum);
  else if (right) digit > 0 ? --digit : (value = minimum);
  else stepped = false;
  if (stepped) {
    Clamp();
    if (digit != oldDigit) OnDigitMoved(digit, oldDigit);
    if (value != oldValue) OnValueChanged(value, oldValue);
  }
  const int32_t payload = value;
  if ((pad && IsPadTriggered(*pad, 12, 1)) || clicked_[2]) {
    OnDecide(&payload, 1);
    return true;
  }
  if ((pad && IsPadTriggered(*pad, 13, 1)) || clicked_[3]) {
    ClickRegionDeactivateAll(true);
    OnCancel(&payload, 1);
    return true;
  }
  return stepped;
}

bool CMenu9DrumRollObj::Close(int32_t depth, int32_t mode) {
  if (!CMenu9ObjBase::Close(depth, mode)) return false;
  if (ringEntry) ringEntry->resultValue = value;
  return true;
}

void CMenu9DrumRollObj::Wheel() {
  const MouseInput* m = GetMouseInput();
  if (!m || m->current.wheel == 0) return;
  const int32_t old = value;
  value += (m->current.wheel > 0 ? 1 : -1) * Power10(digit);
  Clamp();
  OnValueChanged(value, old);
}

void CMenu9DrumRollObj::OnDraw(float factor) {
  const float a = finalColour[3] * factor;
  if (!(a > 0.0f)) return;
  const float ox = absX + margins[0], oy = absY + margins[1];
  const float box = finalWidth - margins[2] - margins[0];
  const float boxX = static_cast<float>(3 - digit) * 16.0f + 32.0f + absX + margins[0];
  if (style.colour[3] * a > 0.0f) {
    const float colour[4] = {finalColour[0] * style.colour[0], finalColour[1] * style.colour[1],
                             finalColour[2] * style.colour[2], a * style.colour[3]};
    Menu9Vertex v[216];
    const int32_t n = Menu9BuildWindow(v, &style, absX, absY, finalWidth, finalHeight, colour);
    Menu9DrawQuad(texture, v, n, sizeof v, nullptr, nullptr);
    const float lit[4] = {colour[0], colour[1], colour[2], colour[3] * active.current};
    if (lit[3] > 0.0f) Menu9DrawUnderline(style.style, absX, absY, finalWidth, lit);
  }
  const double t = Menu9Clock() / 30.0;
  const float pulse = 0.375f + 0.125f * std::sin(2.0f * 3.14159265f * static_cast<float>(t - std::floor(t)));
  const float glow[4] = {finalColour[0], finalColour[1], finalColour[2], a * pulse};
  Menu9Vertex q[6];
  Menu9BuildQuad(q, boxX, oy, boxX + 16.0f, oy + 32.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, glow);
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  Menu9DrawQuad(canvas.defaultTexture ? canvas.defaultTexture() : 0, q, 6, sizeof q, nullptr, nullptr);
  static constexpr const char* kFormats[4] = {"%s%4d", "%s  %02d", "%s %03d", "%s%04d"};
  char number[64];
  SafeFormat(number, sizeof number, kFormats[std::clamp(topDigit, 0, 3)], LiteralText(kMenu9DrumPrefixText), value);
  Menu9DrawText(ox, oy, box, number, Menu9PackArgb(finalColour), a, 32.0f, 0, 0.0f, nullptr, nullptr, true, 0);
  if (glyphTexture >= 0) {
    Menu9BuildQuad(q, boxX - 24.0f, oy - 16.0f, boxX + 40.0f, oy + 48.0f, 0.0f, 0.0f, 0.5f, 0.3125f, 0.625f, 0.375f,
                   finalColour);
    Menu9DrawQuad(glyphTexture, q, 6, sizeof q, nullptr, nullptr);
  }
  if (MouseMode()) {
    Menu9WindowStyle button{};
    Menu9GetWindowStyle(&button, 11);
    for (int32_t k = 0; k < 2; ++k) {
      const float y = oy + 56.0f + 36.0f * static_cast<float>(k);
      Menu9Vertex v[216];
      const int32_t n = Menu9BuildWindow(v, &button, ox - 4.0f, y, box + 3.0f, 36.0f, finalColour);
      Menu9DrawQuad(texture, v, n, sizeof v, nullptr, nullptr);
      Menu9TextCue cue;
      cue.x = ox - 4.0f;
      cue.y = y + 8.0f;
      cue.width = box + 3.0f;
      cue.widthAsLimit = 1;
      cue.alignment = 1;
      cue.fontSize = 22.4f;
      cue.fontOption = 3.36f;
      cue.text = LiteralText(k == 0 ? kMenu9DrumDecideText : kMenu9DrumCancelText);
      for (int32_t i = 0; i < 3; ++i) cue.colour[i] = finalColour[i];
      cue.colour[3] = a * active.current;
      Menu9DrawTextCue(&cue);
    }
  }
  Wheel();  // read with the draw, focused or not
}
