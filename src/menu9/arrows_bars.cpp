#include "menu9/arrows_bars.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "menu9/menu9_focus.h"
#include "menu9/menu9_system.h"
#include "menu9/sprites.h"
#include "menu9/widget_slots.h"

namespace {

constexpr float kArrowPi = 3.14159265358979f;

// |sin| of the menu clock over a 60-unit period: the arrows' bob.
float Bob() {
  const double t = Menu9Clock() / 60.0;
  return std::fabs(std::sin(2.0f * kArrowPi * static_cast<float>(t - std::floor(t))));
}

void Retarget(Menu9TweenChannel* c, float value, float speed) {
  c->speed = speed;
  Menu9Retarget(c, value);
}

}  // namespace

// ---- Arrows -----------------------------------------------------------------------------------

CMenu9SystemArrowObj1::CMenu9SystemArrowObj1() {
  classId = kMenu9ClassArrow1;
  SetName("SysArrow1");
  ResetArrow();
}

CMenu9SystemArrowObj1::~CMenu9SystemArrowObj1() { Menu9DropSlot(&texture); }

const char* CMenu9SystemArrowObj1::SheetName() const { return "system/system01.itp"; }

void CMenu9SystemArrowObj1::ResetArrow() {
  slideKind = 0;
  zoomKind = 0;
  fadeMode = 1;
  JumpSize(152.0f, 120.0f);
  SetArrowScale(1.0f, 1.0f);
  Menu9DropSlot(&texture);
  fade = Menu9TweenChannel{1, 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.125f};
  lit = hidden = hiddenSeen = 0;
}

void CMenu9SystemArrowObj1::SetArrowScale(float sx, float sy) { SetScale(sx * 0.5f, sy * 0.5f, true, 1, false, 0.0f); }

void CMenu9SystemArrowObj1::ReleaseTexture() { Menu9DropSlot(&texture); }

bool CMenu9SystemArrowObj1::Open() {
  if (!CMenu9ObjBase::Open()) return false;
  Menu9HoldSheet(&texture, SheetName());
  return true;
}

void CMenu9SystemArrowObj1::PlaceAt(float px, float py, bool glide) {
  py -= finalScaleY * 56.0f;
  if (glide || tweens.phase[0] < 1.0f || tweens.phase[1] < 1.0f) SetPos(px, py, false, 3, false, 4.0f);
  else SetPos(px, py, true, 1, false, 0.0f);
}

void CMenu9SystemArrowObj1::OnUpdate(float dt) {
  bool nowLit = true;
  if (parent) {
    const CMenu9BaseNode* owner = Menu9FocusedNode(false, -1);
    nowLit = !owner || owner == parent ||
             (!(owner->flags & kMenu9FlagModal) && Menu9IsInSubtree(parent->firstChild, owner, 1));
  }
  if (static_cast<uint8_t>(nowLit) != lit || hidden != hiddenSeen) {
    if (!nowLit || hidden) Retarget(&fade, 0.0f, 0.5f);
    else Retarget(&fade, 1.0f, 0.125f);
  }
  lit = nowLit ? 1 : 0;
  hiddenSeen = hidden;
  Menu9TweenStep(&fade, dt);
}

void CMenu9SystemArrowObj1::OnDraw(float factor) {
  const float alpha = factor * fade.current * finalColour[3];
  if (!(alpha > 0.0f)) return;
  const float b = Bob();
  const float colour[4] = {finalColour[0], finalColour[1], finalColour[2], alpha};
  const float left = absX - finalScaleX * 152.0f - 16.0f * b;
  Menu9Vertex v[6];
  const int32_t n = Menu9BuildQuad(v, left, absY, left + finalWidth, absY + finalHeight, 0.0f, 0.0f, 0.25f, 0.3515625f,
                                   0.3984375f, 0.46875f, colour);
  Menu9DrawQuad(texture, v, n, sizeof v, nullptr, finalAdd);
}

CMenu9SystemArrowObj2::CMenu9SystemArrowObj2() {
  classId = kMenu9ClassArrow2;
  SetName("SysArrow2");
  ResetArrow();
}

const char* CMenu9SystemArrowObj2::SheetName() const { return kMenu9UiWinSheet; }

void CMenu9SystemArrowObj2::ResetArrow() {
  CMenu9SystemArrowObj1::ResetArrow();
  JumpSize(128.0f, 128.0f);
  fade.speed = 0.25f;
  vertical = 0;
}

void CMenu9SystemArrowObj2::PlaceAt(float px, float py, bool glide) {
  if (vertical) px -= finalScaleX * 128.0f;
  else py -= finalScaleY * 63.0f;
  if (glide || tweens.phase[0] < 1.0f || tweens.phase[1] < 1.0f) SetPos(px, py, false, 3, false, 4.0f);
  else SetPos(px, py, true, 1, false, 0.0f);
}

void CMenu9SystemArrowObj2::OnDraw(float factor) {
  const float alpha = factor * fade.current * finalColour[3];
  if (!(alpha > 0.0f)) return;
  const float b = Bob();
  const float colour[4] = {finalColour[0], finalColour[1], finalColour[2], alpha};
  float left = absX - finalScaleX * 128.0f, top = absY, angle = 0.0f;
  if (vertical) {
    top -= 12.0f * b;
    angle = kArrowPi / 2.0f;
  } else {
    left += 12.0f * b - 6.0f;
  }
  Menu9Vertex v[6];
  const int32_t n = Menu9BuildQuad(v, left, top, left + finalWidth, top + finalHeight, 0.0f, angle, 0.4375f, 0.375f,
                                   0.6875f, 0.5f, colour);
  Menu9DrawQuad(texture, v, n, sizeof v, nullptr, finalAdd);
}

// ---- Scroll bars ------------------------------------------------------------------------------

CMenu9ScrollBarObj1::CMenu9ScrollBarObj1() {
  classId = kMenu9ClassScrollBar1;
  SetName("ScrollBarObj1");
}

CMenu9ScrollBarObj1::~CMenu9ScrollBarObj1() { Menu9DropSlot(&texture); }

void CMenu9ScrollBarObj1::SetUpSheet() {
  Menu9HoldSheet(&texture, "system/if_win.itp");
  track = Menu9VerticalSlice{968.0f, 984.0f, {416.0f, 424.0f, 424.0f, 504.0f, 504.0f, 512.0f}, 1024.0f, 512.0f,
                             8.0f, 8.0f, 16.0f};
  thumb = track;
  thumb.u0 = 1000.0f;
  thumb.u1 = 1016.0f;
  barWidth = minimumLength = 16.0f;
}

bool CMenu9ScrollBarObj1::Open() {
  if (!CMenu9ObjBase::Open()) return false;
  SetUpSheet();
  return true;
}

void CMenu9ScrollBarObj1::SetRange(float rows, float from, float to) {
  rowCount = std::max(rows, 0.0f);
  first = std::min(std::max(from, 0.0f), rowCount);
  last = std::min(std::max(to, 0.0f), rowCount);
  if (first > last) std::swap(first, last);
}

void CMenu9ScrollBarObj1::OnDraw(float factor) {
  if (!(first > 0.0f || rowCount > last) || !(rowCount > 0.0f)) return;
  const float colour[4] = {finalColour[0], finalColour[1], finalColour[2], finalColour[3] * factor};
  const float x = absX + (finalWidth - barWidth) / 2.0f;
  const float length = std::max(minimumLength, finalHeight);
  Menu9Vertex v[36];
  int32_t n = Menu9BuildVerticalSlice(v, &track, x, absY, finalHeight, colour);
  n += Menu9BuildVerticalSlice(v + n, &thumb, x, absY + first / rowCount * length, (last - first) / rowCount * length,
                               colour);
  Menu9DrawQuad(texture, v, n, sizeof v, nullptr, finalAdd);
}

CMenu9ScrollBarObj2::CMenu9ScrollBarObj2() {
  classId = kMenu9ClassScrollBar2;
  SetName("ScrollBarObj2");
}

void CMenu9ScrollBarObj2::SetUpSheet() {
  Menu9HoldSheet(&texture, kMenu9UiWinSheet);
  track = Menu9VerticalSlice{0.0f, 32.0f, {160.0f, 176.0f, 176.0f, 240.0f, 240.0f, 256.0f}, 512.0f, 1024.0f,
                             16.0f, 16.0f, 32.0f};
  thumb = track;
  thumb.u0 = 32.0f;
  thumb.u1 = 64.0f;
  barWidth = minimumLength = 32.0f;
}
