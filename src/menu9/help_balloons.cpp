#include "menu9/help_balloons.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "menu9/menu9_area.h"
#include "menu9/menu_text.h"
#include "menu9/widget_slots.h"

namespace {

constexpr float kHelpSize = 32.0f;
constexpr float kHelpGlide = 3.0f;

float FormattedWidth(const char* text, float size) {
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  float w = 0.0f;
  int32_t lines = 0;
  if (canvas.measureFormatted && text) canvas.measureFormatted(text, size, &w, &lines);
  return w;
}

// A text centred in the node whatever its zoom, in the colour with the alpha.
void DrawCentred(const CMenu9BaseNode& node, const char* text, float size, const float* colour, float alpha) {
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  if (!canvas.drawFormatted) return;
  const float x = node.absX + node.margins[0] + (node.finalWidth - node.width) / 2.0f;
  const float y = node.absY + node.margins[1] + (node.finalHeight - node.height) / 2.0f;
  const float c[4] = {colour[0], colour[1], colour[2], 1.0f};
  canvas.drawFormatted(x, y, text, size, alpha, 1.0f, 99999, Menu9PackArgb(c), 0, nullptr);
}

}  // namespace

// ---- One-line help ----------------------------------------------------------------------------

CMenu9OneLineHelpObj::CMenu9OneLineHelpObj() {
  classId = kMenu9ClassHelpItem;
  SetName("OneLineHelpObj");
}
CMenu9OneLineHelpObj::~CMenu9OneLineHelpObj() = default;

void CMenu9OneLineHelpObj::OnDraw(float factor) {
  const float alpha = finalColour[3] * factor;
  if (!text[0] || !(alpha > 0.0f)) return;
  DrawCentred(*this, text, kHelpSize, finalColour, alpha);
}

CMenu9OneLineHelpRootObj::CMenu9OneLineHelpRootObj() {
  classId = kMenu9ClassHelpRoot;
  SetName("OneLineHelpRootObj");
}
CMenu9OneLineHelpRootObj::~CMenu9OneLineHelpRootObj() = default;
void CMenu9OneLineHelpRootObj::OnDraw(float) {}

bool CMenu9OneLineHelpRootObj::Open() { return CMenu9ObjBase::Open(); }

bool CMenu9OneLineHelpRootObj::Close(int32_t depth, int32_t mode) {
  if (!CMenu9ObjBase::Close(depth, mode)) return false;
  if (mode == kMenu9CloseDelete)
    for (CMenu9OneLineHelpObj*& item : items) item = nullptr;
  return true;
}

int32_t Menu9OneLineHelpFreeSlot(const CMenu9OneLineHelpRootObj* root) {
  if (!root) return -1;
  for (int32_t i = 0; i < kMenu9HelpItems; ++i)
    if (!root->items[i]) return i;
  return -1;
}

int32_t Menu9RefreshOneLineHelp(CMenu9OneLineHelpRootObj* root) {
  if (!root) return 0;
  const int32_t count = root->textCount < 0 ? 0 : root->textCount > kMenu9HelpItems ? kMenu9HelpItems : root->textCount;
  auto shown = [&](const char* text) {
    for (int32_t t = 0; t < count; ++t)
      if (std::strncmp(root->texts[t], text, kMenu9HelpTextBytes) == 0) return true;
    return false;
  };
  auto itemOf = [&](const char* text) -> CMenu9OneLineHelpObj* {
    for (CMenu9OneLineHelpObj* item : root->items)
      if (item && std::strncmp(item->text, text, kMenu9HelpTextBytes) == 0) return item;
    return nullptr;
  };
  for (CMenu9OneLineHelpObj*& item : root->items) {
    if (item && !shown(item->text)) {
      item->CloseTree(kMenu9CloseDelete, true, false, 0);
      item = nullptr;
    }
  }
  bool fresh[kMenu9HelpItems] = {};
  for (int32_t t = 0; t < count; ++t) {
    if (itemOf(root->texts[t])) continue;
    const int32_t slot = Menu9OneLineHelpFreeSlot(root);
    if (slot < 0) continue;
    auto* item = new (std::nothrow) CMenu9OneLineHelpObj();
    if (!item) continue;
    item->JumpSize(128.0f, 32.0f);
    Menu9AppendChild(root, item);
    Menu9CopyText(item->text, sizeof item->text, root->texts[t]);
    item->JumpSize(FormattedWidth(item->text, kHelpSize) + 32.0f, 32.0f);
    item->TweenStep(0.0f);
    item->Layout();
    item->priority = root->priority;
    item->slideKind = item->zoomKind = 0;
    item->fadeMode = 1;
    item->slideDuration = kHelpGlide;
    item->OpenTree(true, true, false, 0);
    root->items[slot] = item;
    fresh[slot] = true;
  }
  float x = 0.0f;
  for (int32_t t = 0; t < count; ++t) {
    CMenu9OneLineHelpObj* item = itemOf(root->texts[t]);
    if (!item) continue;
    const int32_t slot = static_cast<int32_t>(std::find(root->items, root->items + kMenu9HelpItems, item) - root->items);
    if (fresh[slot]) item->JumpPos(x, 0.0f);
    else item->SetPos(x, 0.0f, false, 0, false, kHelpGlide);
    x += item->finalWidth;
  }
  if (!(root->finalWidth > 0.0f)) root->JumpSize(x, 32.0f);
  else root->SetSize(x, 32.0f, false, 0, false, kHelpGlide);
  return count;
}

// ---- Balloons ---------------------------------------------------------------------------------

CMenu9BalloonMessageObj::CMenu9BalloonMessageObj() {
  classId = kMenu9ClassBalloon;
  SetName("BalloonMessageObj");
  Menu9GetWindowStyle(&bubble, 11);
  JumpSize(32.0f, 32.0f);
  margins[1] = margins[3] = 3.0f;
  margins[0] = margins[2] = 12.0f;
  slideKind = 0;
  zoomKind = 2;
  fadeMode = 1;
  slideDuration = 3.0f;
  slideStrength = 0.5f;
}

CMenu9BalloonMessageObj::~CMenu9BalloonMessageObj() { Menu9DropSlot(&texture); }

bool CMenu9BalloonMessageObj::Open() {
  if (!CMenu9ObjBase::Open()) return false;
  Menu9HoldSheet(&texture, bubble.texture);
  return true;
}

bool CMenu9BalloonMessageObj::Close(int32_t depth, int32_t mode) {
  if (!CMenu9ObjBase::Close(depth, mode)) return false;
  slideDuration = 2.0f;
  return true;
}

void CMenu9BalloonMessageObj::OnDraw(float factor) {
  if (texture < 0) return;
  const float textAlpha = finalColour[3] * textColour[3] * factor;
  if (!(textAlpha > 0.0f)) return;
  const float windowAlpha = finalColour[3] * bubble.colour[3] * factor;
  if (windowAlpha > 0.0f) {
    const float colour[4] = {finalColour[0] * bubble.colour[0], finalColour[1] * bubble.colour[1],
                             finalColour[2] * bubble.colour[2], windowAlpha};
    Menu9Vertex v[216];
    const int32_t n = Menu9BuildWindow(v, &bubble, absX, absY, finalWidth, finalHeight, colour);
    Menu9DrawQuad(texture, v, n, sizeof v, nullptr, nullptr);
  }
  if (text[0] && fontSize > 0.0f) {
    const float colour[4] = {finalColour[0] * textColour[0], finalColour[1] * textColour[1],
                             finalColour[2] * textColour[2], 1.0f};
    DrawCentred(*this, text, fontSize, colour, textAlpha);
  }
}

void Menu9FitBalloon(CMenu9BalloonMessageObj* balloon) {
  if (!balloon) return;
  Menu9MeasureText(balloon->text, balloon->fontSize, &balloon->textWidth, nullptr, &balloon->textHeight);
  balloon->JumpSize(balloon->margins[0] + balloon->textWidth + balloon->margins[2],
                    balloon->margins[1] + balloon->textHeight + balloon->margins[3]);
}

CMenu9BalloonMessageObj* Menu9ShowBalloon(CMenu9BaseNode* parent, int32_t n, float x, float y, float delay,
                                          int32_t number) {
  auto* balloon = new (std::nothrow) CMenu9BalloonMessageObj();
  if (!balloon) return nullptr;
  Menu9FitBalloon(balloon);
  char name[kMenu9NameBytes];
  SafeFormat(name, sizeof name, "BalloonSt%d", n);
  balloon->SetName(name);
  if (parent) Menu9AppendChild(parent, balloon);
  balloon->anchorX = balloon->anchorY = 0;
  balloon->JumpPos(x, y);
  if (parent) balloon->priority = parent->priority + 1;
  balloon->slideDelay = delay;
  // The two number formats are data texts: they are checked against the one number they get.
  static constexpr float kRise[4] = {0.0f, 1.0f, 0.659f, 1.0f};
  static constexpr float kFall[4] = {1.0f, 0.533f, 0.655f, 1.0f};
  const float* colour = kMenu9White;
  if (number > 0) {
    CheckedFormat(balloon->text, sizeof balloon->text, LiteralText(kMenu9TextPositiveNumber), {number});
    colour = kRise;
  } else if (number < 0) {
    const int32_t magnitude = number == INT32_MIN ? INT32_MAX : -number;
    CheckedFormat(balloon->text, sizeof balloon->text, LiteralText(kMenu9TextNegativeNumber), {magnitude});
    colour = kFall;
  } else {
    SafeFormat(balloon->text, sizeof balloon->text, "%d", 0);
  }
  std::memcpy(balloon->textColour, colour, sizeof balloon->textColour);
  Menu9FitBalloon(balloon);
  balloon->OpenTree(true, true, false, 0);
  return balloon;
}

void Menu9CloseBalloons(CMenu9BaseNode* parent, int32_t n) {
  if (!parent) return;
  for (int32_t i = 0; i <= n; ++i) {
    char name[kMenu9NameBytes];
    SafeFormat(name, sizeof name, "BalloonSt%d", i);
    // Each closed balloon is no longer a match (closing is not idle, so count past it).
    for (int32_t k = 0;; ++k) {
      CMenu9BaseNode* b = Menu9FindByName(parent, name, k, 0);
      if (!b) break;
      if (b->state == kMenu9Closing) continue;
      b->slideDelay = 0.0f;
      b->CloseTree(kMenu9CloseDelete, true, false, 0);
    }
  }
}
