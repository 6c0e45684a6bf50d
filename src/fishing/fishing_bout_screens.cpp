#include "fishing/fishing_bout_screens.h"

#include <cstdio>
#include <new>

#include "fishing/fishing_area.h"
#include "fishing/fishing_draw_internal.h"
#include "fishing/fishing_present.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "libmisc/paths.h"
#include "party/canvas2d.h"
#include "party/sys_icon.h"
#include "render/texture/tex_mgr.h"

using namespace fishing_draw;

namespace {

void StepAll(HelpEntry* e, float step) {
  TweenStep(&e->alphaTween, step);
  TweenStep(&e->tintTween, step);
  TweenStep(&e->offsetXTween, step);
  TweenStep(&e->offsetYTween, step);
}

void FormatEntry(const HelpEntry& e, char* text, size_t size) {
  FormatData(text, size, e.format, {e.args[0], e.args[1], e.args[2], e.args[3]});
}

}  // namespace

// ---- Place banner -----------------------------------------------------------------------------

CFishingGUIPlace::CFishingGUIPlace() : spotText{}, spotWidthTween(Rest(0, 0, 0)), spotAlphaTween(Rest(0, 0, 0)) {
  std::snprintf(name, sizeof name, "CFishingGUIPlace[%p]", static_cast<void*>(this));
}

void CFishingGUIPlace::Place(float* startX, int32_t* anchor, float* y) const {
  if (parent) {
    *startX = 0.0f, *anchor = 6, *y = 48.0f;
  } else if (FishingScreenSide(this) == 1) {
    *startX = -256.0f, *anchor = 1, *y = 96.0f;
  } else {
    *startX = 256.0f, *anchor = 3, *y = 96.0f;
  }
}

void CFishingGUIPlace::Open(float rate) {
  padLeft = padRight = 32.0f;
  padTop = padBottom = 16.0f;
  contentHeight = 48.0f;
  contentWidth = spotWidthTween.current;
  float start = 0.0f, y = 0.0f;
  int32_t anchor = 1;
  Place(&start, &anchor, &y);
  SetPosition(start, anchor, y, 1, 1, 0.0f);
  SetPosition(0.0f, anchor, y, 1, 3, kUiDefaultRate);
  SetColor(1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
  CFishingGUIBase::Open(rate);
}

void CFishingGUIPlace::Close(bool deleteHidden, float rate) {
  float start = 0.0f, y = 0.0f;
  int32_t anchor = 1;
  Place(&start, &anchor, &y);
  SetPosition(start, anchor, y, 1, 2, kUiDefaultRate);
  CFishingGUIBase::Close(deleteHidden, rate);
}

void CFishingGUIPlace::Update(float step) {
  TweenStep(&spotWidthTween, step);
  TweenStep(&spotAlphaTween, step);
  contentWidth = spotWidthTween.to;
  CFishingGUIBase::Update(step);
}

void CFishingGUIPlace::Draw(float) {
  const uint32_t colour = (drawColor & 0xFFFF0000u) | (((drawColor >> 8) & 0xFFu) * 192u / 255u) << 8;
  Text(spotText, drawX + padLeft, drawY + padTop, 48.0f, Clamp01(drawAlpha) * spotAlphaTween.current, colour);
}

void FishingPlaceSetSpot(CFishingGUIPlace* screen, const char* visitedName, bool animate) {
  if (!screen) return;
  float width = 0.0f, alpha = 0.0f;
  if (visitedName) {
    SafeCopyString(screen->spotText, visitedName, sizeof screen->spotText);
    width = TextWidth(screen->spotText, 48.0f);
    alpha = width > 0.0f ? 1.0f : 0.0f;
  }
  UiTween& w = screen->spotWidthTween;
  UiTween& a = screen->spotAlphaTween;
  if (animate) {
    w.rate = a.rate = 0.125f;
    a.curve = 1;
    w.curve = 0;
    if (w.to != width) Towards(&w, width);
    if (a.to != alpha) Towards(&a, alpha);
  } else {
    w = Rest(width, w.curve, 0.0f);
    a = Rest(alpha, 0, 0.0f);
  }
}

// ---- Bait box ---------------------------------------------------------------------------------

CFishingGUIEsa::CFishingGUIEsa(FishingSystem* system) : digitTexture(-1), system_(system) {
  std::snprintf(name, sizeof name, "CFishingGUIEsa[%p]", static_cast<void*>(this));
  GameContext* context = system->gameContext;
  if (CTexMgr* textures = context ? context->textures : nullptr) {
    char path[kPathSize];
    SafeFormat(path, sizeof path, "%s/%s", GetPathState()->rootFolder, "system/system01.itp");
    digitTexture = textures->LoadTexFile(path, 0, 0);
  }
}

void CFishingGUIEsa::Release(int32_t flags) {
  // Without a game context no texture was loaded.
  if (system_->gameContext) ReleaseHeldTexture(system_->gameContext, &digitTexture);
  digitTexture = -1;
  CFishingGUIBase::Release(flags);
}

void CFishingGUIEsa::Open(float rate) {
  padLeft = padRight = 32.0f;
  padTop = padBottom = 8.0f;
  contentWidth = contentHeight = 80.0f;
  const bool left = FishingScreenSide(this) == 1;
  const int32_t ax = left ? 3 : 1, ay = left ? 5 : 1;
  const float start = left ? 256.0f - 32.0f : -256.0f - 32.0f;
  SetPosition(start, ax, 32.0f, ay, 1, 0.0f);
  SetPosition(-32.0f, ax, 32.0f, ay, 3, kUiDefaultRate);
  SetColor(1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
  CFishingGUIBase::Open(rate);
}

void CFishingGUIEsa::Close(bool deleteHidden, float rate) {
  const bool left = FishingScreenSide(this) == 1;
  SetPosition(left ? 256.0f - 32.0f : -256.0f - 32.0f, left ? 3 : 1, 32.0f, 5, 2, kUiDefaultRate);
  CFishingGUIBase::Close(deleteHidden, rate);
}

void CFishingGUIEsa::Draw(float) {
  const FishingPresentServices& services = GetFishingPresentServices();
  const int32_t icon = services.itemIcon ? services.itemIcon(system_, kBaitItem) : 0;
  DrawSysIcon(icon, drawX + padLeft, drawY + padTop, Clamp01(drawAlpha), 5.0f, drawColor, 0);
  int32_t count = services.baitCount ? services.baitCount(system_) : 0;
  count = count < 0 ? 0 : count > 9999 ? 9999 : count;
  char digits[16];
  const int32_t n = SafeFormat(digits, sizeof digits, "%d", count);
  if (n < 1 || !SheetValid(digitTexture)) return;
  const Canvas2D& canvas = GetCanvas2D();
  if (!canvas.colorPrims) return;
  const float right = drawX + padLeft + 80.0f, bottom = drawY + padTop + 80.0f;
  const uint32_t colour = WithAlpha(drawColor, AlphaByte(drawAlpha));
  TexturedVertex2D v[8];
  for (int32_t k = 0; k < n; ++k) {
    const float u = 240.0f + 16.0f * static_cast<float>(digits[n - 1 - k] - '0');
    const float x = right - 16.0f * static_cast<float>(k + 1);
    v[2 * k] = Vertex(x, bottom - 24.0f, u, 64.0f, colour);
    v[2 * k + 1] = Vertex(x + 24.0f, bottom, u + 16.0f, 80.0f, colour);
  }
  ScaleUv(v, 2 * n, SheetScale(digitTexture));
  canvas.colorPrims(digitTexture, v, n, 2, 0xFFFFFFFFu);
}

// ---- Character banner -------------------------------------------------------------------------

CFishingGUIChara::CFishingGUIChara(FishingSystem* system, int32_t kind)
    : charaKind(kind >= 1 && kind <= 5 ? kind : 0), info{}, charaName{}, charaNameWidth(0.0f), system_(system) {
  std::snprintf(name, sizeof name, "CFishingGUIChara[%p]", static_cast<void*>(this));
  FishCharaLookup(system, &info, charaKind);
}

void CFishingGUIChara::Open(float rate) {
  const FishingPresentServices& services = GetFishingPresentServices();
  const char* shown = info.charaKind >= 0 && info.charaKind < 20 && services.charaName
                          ? services.charaName(system_, info.charaKind)
                          : nullptr;
  SafeCopyString(charaName, shown, sizeof charaName);
  charaNameWidth = contentWidth = TextWidth(charaName, 72.0f);
  padLeft = 160.0f;
  padRight = 32.0f;
  padTop = padBottom = 4.0f;
  contentHeight = 64.0f;
  float start = 0.0f, end = 0.0f, y = 0.0f;
  int32_t ax = 1, ay = 1;
  if (parent) {
    ay = 3, start = 64.0f;
  } else if (FishingScreenSide(this) == 1) {
    start = -256.0f - 128.0f, end = -128.0f, y = 20.0f;
  } else {
    ax = 3, start = 256.0f - 128.0f, end = -128.0f, y = 20.0f;
  }
  SetPosition(start, ax, y, ay, 1, 0.0f);
  SetPosition(end, ax, y, ay, 3, kUiDefaultRate);
  SetColor(1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
  CFishingGUIBase::Open(rate);
}

void CFishingGUIChara::Close(bool deleteHidden, float rate) {
  if (parent) SetPosition(0.0f, 1, 0.0f, 1, 2, kUiDefaultRate);
  else if (FishingScreenSide(this) == 1) SetPosition(-384.0f, 1, 20.0f, 1, 2, kUiDefaultRate);
  else SetPosition(128.0f, 3, 20.0f, 1, 2, kUiDefaultRate);
  CFishingGUIBase::Close(deleteHidden, rate);
}

void CFishingGUIChara::Draw(float) {
  const float w = BoxWidth(), alpha = Clamp01(drawAlpha);
  SoftRect(1, drawX, drawY + 68.0f, drawX + w, drawY + 69.0f, 128.0f, 0.0f, drawColor, alpha);
  SoftRect(1, drawX, drawY + 69.0f, drawX + w, drawY + 70.0f, 128.0f, 0.0f, 0, alpha);
  Text(charaName, drawX + padLeft, drawY + padTop - 8.0f, 72.0f, alpha, drawColor);
}

// ---- Help bar ---------------------------------------------------------------------------------

void HelpEntryInit(HelpEntry* e, const char* format, int32_t a, int32_t b, int32_t c) {
  e->format = format;
  e->args[0] = a, e->args[1] = b, e->args[2] = c, e->args[3] = 0;
  e->state = 0;
  e->appear = e->disappear = 0;
  e->alphaTween = Rest(0.0f, 1, 0.125f);
  e->tintTween = Rest(1.0f, 1, 0.125f);
  e->offsetXTween = Rest(0.0f, 0, 0.125f);
  e->offsetYTween = Rest(0.0f, 0, 0.125f);
  char text[64];
  FormatEntry(*e, text, sizeof text);
  e->width = TextWidth(text, 40.0f) + 40.0f;
}

CFishingGUIHelp::CFishingGUIHelp(FishingSystem* system)
    : widthTween(Rest(0.0f, 0, 0.125f)), firstOpen(1), barShown(0), resultMode(0), entries{} {
  std::snprintf(name, sizeof name, "CFishingGUIHelp[%p]", static_cast<void*>(this));
  padLeft = padRight = 32.0f;
  padTop = padBottom = 2.0f;
  const int32_t k1 = FishingActionIcon(system, 0);
  const int32_t k2 = FishingActionIcon(system, 1);
  const struct {
    int32_t text, a, b, c;
  } rows[kFishHelpEntries] = {{431, 12, 0, 0}, {462, 13, 0, 0}, {432, k1, 0, 0}, {433, k1, 0, 0}, {434, 12, 0, 0},
                              {525, 12, 9, 8}, {417, k1, 0, 0}, {435, k2, 0, 0}, {454, k2, 0, 0}};
  for (int32_t i = 0; i < kFishHelpEntries; ++i)
    HelpEntryInit(&entries[i], LiteralText(rows[i].text), rows[i].a, rows[i].b, rows[i].c);
  contentWidth = HelpTotalWidth();
  tweenR = tweenG = tweenB = Rest(1.0f, 1, 0.0f);
  tweenA = Rest(0.0f, 1, 0.0f);
  HelpLayout();
}

float CFishingGUIHelp::HelpTotalWidth() const {
  float sum = 0.0f;
  if (resultMode) sum = entries[6].width;
  else
    for (const HelpEntry& e : entries) sum += e.width;
  return sum < 128.0f ? 128.0f : sum;
}

void CFishingGUIHelp::HelpLayout() {
  float x = 0.0f;
  for (HelpEntry& e : entries) {
    if (e.appear) {
      e.offsetXTween = Rest(x, 3, 0.125f);
      e.offsetYTween = Rest(0.0f, e.offsetYTween.curve, 0.125f);
      if (e.alphaTween.to != 1.0f) Towards(&e.alphaTween, 1.0f);
    } else if (e.disappear) {
      // A hidden line slides back to the start while it fades.
      e.offsetXTween.curve = 2;
      Towards(&e.offsetXTween, -0.0f);
      e.offsetYTween = Rest(e.offsetYTween.current, e.offsetYTween.curve, e.offsetYTween.rate);
      Towards(&e.alphaTween, 0.0f);
    } else if (e.state != 0 && e.offsetXTween.to != x) {
      Towards(&e.offsetXTween, x);
    }
    e.appear = e.disappear = 0;
    if (e.state != 0) x += e.width;
  }
}

void CFishingGUIHelp::Open(float rate) {
  contentHeight = 40.0f;
  const bool left = FishingScreenSide(this) == 1;
  const int32_t ax = left ? 1 : 3;
  if (firstOpen) SetPosition(left ? -256.0f : 256.0f, ax, 0.0f, 3, 1, 0.0f);
  SetPosition(0.0f, ax, 0.0f, 3, 3, kUiDefaultRate);
  SetColor(1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
  CFishingGUIBase::Open(rate);
  firstOpen = 0;
  barShown = 1;
}

void CFishingGUIHelp::Close(bool deleteHidden, float rate) {
  const bool left = FishingScreenSide(this) == 1;
  SetPosition(left ? -256.0f : 256.0f, left ? 1 : 3, 0.0f, 3, 2, kUiDefaultRate);
  CFishingGUIBase::Close(deleteHidden, rate);
  barShown = 0;
}

void CFishingGUIHelp::Update(float step) {
  float sum = 0.0f;
  for (HelpEntry& e : entries) {
    StepAll(&e, step);
    if (e.state != 0) sum += e.width;
  }
  if (sum > 0.0f) {
    const float target = sum + 64.0f;
    if (!barShown) widthTween = Rest(target, widthTween.curve, widthTween.rate);
    else if (widthTween.to != target) Towards(&widthTween, target);
  }
  TweenStep(&widthTween, step);
  // The bar opens and closes by itself as its lines come and go.
  if (barShown && sum == 0.0f) Close(false, kUiDefaultRate);
  else if (!barShown && !deleteWhenHidden && sum > 0.0f) Open(kUiDefaultRate);
  CFishingGUIBase::Update(step);
}

void CFishingGUIHelp::Draw(float) {
  SoftRect(1, drawX - 128.0f, drawY, drawX + widthTween.current, drawY + BoxHeight(), 96.0f, 0.0f,
           drawColor & 0xFF000000u, Clamp01(drawAlpha));
  for (const HelpEntry& e : entries) {
    const float alpha = Clamp01(e.alphaTween.current * drawAlpha);
    if (!(alpha > 0.0f)) continue;
    char text[64];
    FormatEntry(e, text, sizeof text);
    const uint32_t tint = LerpColor(0xFFFFFFFFu, 0xFF606080u, e.tintTween.current);
    const uint32_t colour = (MulRgb(drawColor, tint) & 0x00FFFFFFu) | ((drawColor >> 24) * (tint >> 24) / 255u) << 24;
    Text(text, drawX + padLeft + e.offsetXTween.current, drawY + padTop + e.offsetYTween.current, 40.0f, alpha,
         colour);
  }
}

void FishingHelpUpdate(FishingSystem* system) {
  int32_t* want = system->helpRequested;
  for (int32_t i = 0; i < kFishHelpEntries; ++i) want[i] = 0;
  switch (system->fishingState.load(std::memory_order_relaxed)) {
    case 2: want[0] = want[1] = want[2] = want[7] = 2; break;
    case 8:
    case 9:
    case 10: want[3] = want[8] = 2; break;
    case 11: want[3] = 2, want[8] = 1; break;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 12: want[8] = 1; break;
    case 13: want[3] = want[4] = want[8] = 1; break;
    case 14:
    case 15:
    case 16:
      want[3] = 2, want[8] = 1;
      if (system->boutView.fish.kind == 3) want[5] = 2;
      else want[4] = 2;
      break;
    case 19: want[6] = 2; break;
    default: break;
  }
  auto* help = static_cast<CFishingGUIHelp*>(system->screens[kHelpScreen]);
  if (!help) return;
  for (int32_t i = 0; i < kFishHelpEntries; ++i) {
    HelpEntry& e = help->entries[i];
    const int32_t from = system->helpApplied[i], to = want[i];
    if (from == to) continue;
    if (from != 0 && to == 0) e.disappear = 1;
    if (from == 0 && to != 0) e.appear = 1;
    if (to == 2 && e.tintTween.to != 0.0f) Towards(&e.tintTween, 0.0f);
    if (from == 2 && e.tintTween.to != 1.0f) Towards(&e.tintTween, 1.0f);
    e.state = to;
  }
  help->HelpLayout();
  for (int32_t i = 0; i < kFishHelpEntries; ++i) system->helpApplied[i] = want[i];
}

void FishingScreensCreate(FishingSystem* system, int32_t charaKind) {
  GetFishingArea().uiSide = 1;
  CFishingGUIBase** screens = system->screens;
  auto add = [&](int32_t which, CFishingGUIBase* screen, bool open) {
    if (!screen || !FishingGuiAdd(system, screen, 0)) return;
    screens[which] = screen;
    if (open) screen->Open(kUiDefaultRate);
  };
  if (!screens[kPlaceScreen]) add(kPlaceScreen, new (std::nothrow) CFishingGUIPlace(), true);
  if (!screens[kBaitScreen]) add(kBaitScreen, new (std::nothrow) CFishingGUIEsa(system), true);
  if (!screens[kCharaScreen]) add(kCharaScreen, new (std::nothrow) CFishingGUIChara(system, charaKind), true);
  if (!screens[kHelpScreen]) {
    add(kHelpScreen, new (std::nothrow) CFishingGUIHelp(system), false);
    for (int32_t& applied : system->helpApplied) applied = 0;
  }
}
