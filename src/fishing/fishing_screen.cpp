#include "fishing/fishing_screen.h"

#include <cmath>
#include <cstdio>

#include "fishing/fishing_area.h"
#include "fishing/fishing_system.h"
#include "game/hud_anchor.h"

namespace {

constexpr float kLayoutWidth = 1920.0f;
constexpr float kLayoutHeight = 1080.0f;

// The safe area: fixed while the platform service runs, and the same margins without it.
void SafeArea() { CheckSystemServiceCore(); }

bool XNeedsSafeArea(int32_t anchor) { return anchor == 1 || anchor == 3 || anchor == 5; }
bool YNeedsSafeArea(int32_t anchor) { return anchor == 1 || anchor == 3 || anchor == 5; }

uint32_t ColourByte(float v) {
  const float scaled = v * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

// A channel set at once, or eased towards value at rate r.
void SetChannel(UiTween* tween, float value, float r, int32_t curveAtOnce) {
  if (r > 0.0f) {
    if (value != tween->to) {
      tween->from = tween->current;
      tween->to = value;
      tween->progress = 0.0f;
    }
    tween->rate = r;
  } else {
    tween->from = tween->to = tween->current = value;
    tween->progress = 1.0f;
    tween->rate = 0.0f;
    tween->curve = curveAtOnce;
  }
}

}  // namespace

float EaseSmooth(float x) {
  if (!(x > 0.0f)) return 0.0f;
  if (x >= 1.0f) return 1.0f;
  const float a = 1.0f / (1.0f - x);
  const float inv = 1.0f / x;
  return (inv + a - 2.0f) * x * x * x + (3.0f - 2.0f * a - inv) * x * x + a * x;
}

float EaseCurve(float x, int32_t curve) {
  if (!(x > 0.0f)) return 0.0f;
  if (x >= 1.0f) return 1.0f;
  switch (curve) {
    case 1:
      return x;
    case 2: {
      const float s = EaseSmooth(x * 0.5f);
      return s + s;
    }
    case 3: {
      const float s = EaseSmooth((x + 1.0f) * 0.5f);
      return (s - 0.5f) + s - 0.5f;
    }
    case 4:
      return std::sqrt(x);
    default:
      return EaseSmooth(x);
  }
}

void TweenStep(UiTween* tween, float step) {
  float p = tween->progress + step * tween->rate;
  if (!(p >= 0.0f)) p = 0.0f;
  if (p > 1.0f) p = 1.0f;
  tween->progress = p;
  tween->current = tween->from + EaseCurve(p, tween->curve) * (tween->to - tween->from);
}

void TweenPulseStep(UiPulseTween* pulse, float step) {
  TweenStep(&pulse->tween, step);
  const float p = pulse->tween.progress;
  const uint32_t c = static_cast<uint32_t>(256.0f * (p < 0.5f ? 2.0f * p : 1.0f - p));
  pulse->output = (pulse->colour[2] * c / 256) << 16 | (pulse->colour[1] * c / 256) << 8 | pulse->colour[0] * c / 256;
}

uint32_t LerpColor(uint32_t a, uint32_t b, float t) {
  if (!(t > 0.0f)) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 32; shift += 8) {
    const float va = static_cast<float>((a >> shift) & 0xFFu);
    const float vb = static_cast<float>((b >> shift) & 0xFFu);
    out |= static_cast<uint32_t>(va * (1.0f - t) + vb * t) << shift;
  }
  return out;
}

void ScalePoints2D(ColorPrimVertex* vertices, int32_t count, float su, float sv) {
  if (su == 1.0f && sv == 1.0f) return;
  for (int32_t i = 0; i < count; ++i) {
    vertices[i].u *= su;
    vertices[i].v *= sv;
  }
}

CFishingGUIBase::CFishingGUIBase()
    : tweenX{}, tweenY{}, tweenR{}, tweenG{}, tweenB{}, tweenA{}, tweenAddR{}, tweenAddG{}, tweenAddB{}, name{},
      defaultRate(0.125f), deleteWhenHidden(0), shown(0), updated(0), parent(nullptr), side(0), drawX(0), drawY(0),
      drawColor(0), drawAlpha(0), drawAddColor(0), padLeft(0), padTop(0), padRight(0), padBottom(0),
      contentWidth(0), contentHeight(0), posX(kUiKeep), posY(kUiKeep), anchorX(1), anchorY(1), posRate(0.125f),
      posCurve(0), lastWidth(kUiKeep), lastHeight(kUiKeep) {
  std::snprintf(name, sizeof name, "CFishingGUIBase[%p]", static_cast<void*>(this));
  CFishingGUIBase::ResetTweens();
}

void CFishingGUIBase::ResetTweens() {
  posX = posY = kUiKeep;
  anchorX = anchorY = 1;
  posRate = 0.125f;
  posCurve = 0;
  lastWidth = lastHeight = kUiKeep;
  defaultRate = 0.125f;
  padLeft = padTop = padRight = padBottom = contentWidth = contentHeight = 0.0f;
  SetPosition(0.0f, 1, 0.0f, 1, 0, 0.0f);
  SetColor(1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
  SetAddColor(0.0f, 0.0f, 0.0f, 0.0f);
  deleteWhenHidden = shown = updated = 0;
  parent = nullptr;
  side = 0;
}

void CFishingGUIBase::Release(int32_t) { delete this; }

void CFishingGUIBase::Open(float rate) {
  SetColor(kUiKeep, kUiKeep, kUiKeep, 1.0f, rate);
  deleteWhenHidden = 0;
  shown = 1;
  lastWidth = BoxWidth();
  lastHeight = BoxHeight();
}

void CFishingGUIBase::Close(bool deleteHidden, float rate) {
  SetColor(kUiKeep, kUiKeep, kUiKeep, 0.0f, rate);
  deleteWhenHidden = deleteHidden ? 1 : 0;
  shown = 0;
}

void CFishingGUIBase::Update(float step) {
  const float width = BoxWidth(), height = BoxHeight();
  // A screen anchored to a far edge keeps that edge when its box changes size.
  if ((lastWidth != width && lastWidth != kUiKeep && anchorX >= 2 && anchorX <= 6) ||
      (lastHeight != height && lastHeight != kUiKeep && (anchorY == 2 || anchorY == 3 || anchorY == 6)))
    ReapplyPosition();
  lastWidth = width;
  lastHeight = height;
  for (UiTween* t : {&tweenX, &tweenY, &tweenR, &tweenG, &tweenB, &tweenA, &tweenAddR, &tweenAddG, &tweenAddB})
    TweenStep(t, step);
  drawX = tweenX.current;
  drawY = tweenY.current;
  drawAlpha = tweenA.current;
  drawColor = ColourByte(tweenA.current) << 24 | ColourByte(tweenR.current) << 16 | ColourByte(tweenG.current) << 8 |
              ColourByte(tweenB.current);
  drawAddColor = ColourByte(tweenAddR.current) << 16 | ColourByte(tweenAddG.current) << 8 | ColourByte(tweenAddB.current);
  ApplyParent();
  updated = 1;
}

void CFishingGUIBase::Draw(float) {}

bool CFishingGUIBase::IsFinished() { return deleteWhenHidden && IsHidden(); }
bool CFishingGUIBase::IsHidden() { return !shown && (drawColor >> 24) == 0; }
bool CFishingGUIBase::HasUpdated() { return updated != 0; }

void CFishingGUIBase::SetPosition(float x, int32_t ax, float y, int32_t ay, int32_t curve, float rate) {
  float tx = 0.0f, ty = 0.0f;
  ResolveAnchor(&tx, &ty, x, ax, y, ay);
  const float r = rate == kUiDefaultRate ? defaultRate : rate;
  auto move = [&](UiTween* tween, float target) {
    if (r > 0.0f) tween->curve = curve;
    SetChannel(tween, target, r, curve);
  };
  if (x != kUiKeep) move(&tweenX, tx);
  if (y != kUiKeep) move(&tweenY, ty);
  if (x != kUiKeep) {
    posX = x;
    anchorX = ax;
  }
  if (y != kUiKeep) {
    posY = y;
    anchorY = ay;
  }
  if (x != kUiKeep || y != kUiKeep) {
    posRate = rate;
    posCurve = curve;
  }
}

void CFishingGUIBase::ReapplyPosition() { SetPosition(posX, anchorX, posY, anchorY, posCurve, posRate); }

void CFishingGUIBase::SetColor(float r, float g, float b, float a, float rate) {
  const float rr = rate == kUiDefaultRate ? defaultRate : rate;
  const float values[4] = {r, g, b, a};
  UiTween* channels[4] = {&tweenR, &tweenG, &tweenB, &tweenA};
  for (int32_t i = 0; i < 4; ++i)
    if (values[i] != kUiKeep) SetChannel(channels[i], values[i], rr, 1);
}

void CFishingGUIBase::SetAddColor(float r, float g, float b, float rate) {
  const float rr = rate == kUiDefaultRate ? defaultRate : rate;
  const float values[3] = {r, g, b};
  UiTween* channels[3] = {&tweenAddR, &tweenAddG, &tweenAddB};
  for (int32_t i = 0; i < 3; ++i)
    if (values[i] != kUiKeep) SetChannel(channels[i], values[i], rr, 1);
}

void CFishingGUIBase::ResolveAnchor(float* outX, float* outY, float x, int32_t ax, float y, int32_t ay) {
  const float w = BoxWidth(), h = BoxHeight();
  if (outX) {
    if (XNeedsSafeArea(ax)) SafeArea();
    switch (ax) {
      case 1: *outX = x + kSafeLowX; break;
      case 3:
      case 5: *outX = kSafeHighX - w + x; break;
      case 6: *outX = (kLayoutWidth - w) * 0.5f + x; break;
      case 7: *outX = x + tweenX.current; break;
      case 2:
      case 4: *outX = kLayoutWidth - w + x; break;
      default: *outX = x; break;
    }
  }
  if (outY) {
    if (YNeedsSafeArea(ay)) SafeArea();
    switch (ay) {
      case 1:
      case 5: *outY = y + kSafeLowY; break;
      case 2: *outY = kLayoutHeight - h + y; break;
      case 3: *outY = kSafeHighY - h + y; break;
      case 6: *outY = (kLayoutHeight - h) * 0.5f + y; break;
      case 7: *outY = y + tweenY.current; break;
      default: *outY = y; break;
    }
  }
}

void CFishingGUIBase::ApplyParent() {
  const CFishingGUIBase* p = parent;
  if (!p) return;
  const float pw = p->BoxWidth(), ph = p->BoxHeight();
  if (XNeedsSafeArea(anchorX) || YNeedsSafeArea(anchorY)) SafeArea();
  switch (anchorX) {
    case 0:
    case 7: drawX = drawX + p->drawX; break;
    case 1: drawX = p->drawX - kSafeLowX + drawX; break;
    case 3:
    case 5: drawX = p->drawX - kSafeHighX + pw + drawX; break;
    case 6: drawX = p->drawX - (kLayoutWidth - pw) * 0.5f + drawX; break;
    case 2:
    case 4: drawX = p->drawX + drawX - kLayoutWidth + pw; break;
    default: break;
  }
  switch (anchorY) {
    case 1:
    case 5: drawY = p->drawY - kSafeLowY + drawY; break;
    case 2: drawY = p->drawY + drawY - kLayoutHeight + ph; break;
    case 3: drawY = p->drawY - kSafeHighY + ph + drawY; break;
    case 6: drawY = p->drawY - (kLayoutHeight - ph) * 0.5f + drawY; break;
    case 0:
    case 4:
    case 7: drawY = p->drawY + drawY; break;
    default: break;
  }
  uint32_t colour = 0;
  for (int32_t shift = 0; shift < 32; shift += 8)
    colour |= (((drawColor >> shift) & 0xFFu) * ((p->drawColor >> shift) & 0xFFu) / 255u) << shift;
  drawColor = colour;
  drawAlpha *= p->drawAlpha;
  uint32_t add = 0;
  for (int32_t shift = 0; shift < 24; shift += 8) {
    const uint32_t sum = ((drawAddColor >> shift) & 0xFFu) + ((p->drawAddColor >> shift) & 0xFFu);
    add |= (sum > 255u ? 255u : sum) << shift;
  }
  drawAddColor = add;
}

int32_t FishingScreenSide(const CFishingGUIBase* screen) {
  return screen->side != 0 ? screen->side : GetFishingArea().uiSide;
}

bool FishingGuiAdd(FishingSystem* system, CFishingGUIBase* screen, int32_t row) {
  if (!screen) return false;
  if (row >= 0 && row < kFishGuiRows) {
    CFishingGUIBase** slots = system->guiSlots[row];
    const uint32_t start = system->guiFreedSlot[row] % kFishGuiSlots;
    for (uint32_t i = 0; i < kFishGuiSlots; ++i) {
      const uint32_t slot = (start + i) % kFishGuiSlots;
      if (slots[slot]) continue;
      slots[slot] = screen;
      system->guiFreedSlot[row] = slot;
      return true;
    }
  }
  // Outside the table nothing would update, draw or free it.
  screen->Release(1);
  return false;
}

void FishingGuiUpdate(FishingSystem* system, float step) {
  for (int32_t row = 0; row < kFishGuiRows; ++row) {
    for (int32_t slot = 0; slot < kFishGuiSlots; ++slot) {
      CFishingGUIBase* screen = system->guiSlots[row][slot];
      if (!screen) continue;
      screen->Update(step);
      if (!screen->IsFinished()) continue;
      system->guiSlots[row][slot] = nullptr;
      system->guiFreedSlot[row] = static_cast<uint32_t>(slot);
      for (CFishingGUIBase*& pointer : system->screens)
        if (pointer == screen) pointer = nullptr;
      screen->Release(1);
    }
  }
}

void FishingGuiDraw(FishingSystem* system, float hudAlpha) {
  for (auto& row : system->guiSlots)
    for (CFishingGUIBase* screen : row)
      if (screen && screen->HasUpdated()) screen->Draw(hudAlpha);
}

void FishingScreensRelease(FishingSystem* system) {
  for (int32_t row = 0; row < kFishGuiRows; ++row) {
    for (CFishingGUIBase*& screen : system->guiSlots[row]) {
      if (!screen) continue;
      CFishingGUIBase* held = screen;
      screen = nullptr;
      held->Release(1);
    }
    system->guiFreedSlot[row] = 0;
  }
  for (CFishingGUIBase*& screen : system->screens) screen = nullptr;
}
