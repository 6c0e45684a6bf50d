#include "game/name_plate.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/dialog_services.h"
#include "libmisc/errorlog.h"

namespace {

constexpr float kPlateHalfPi = 1.5707964f;
constexpr float kPlatePi = 3.1415927f;

struct ModeRow {
  float minDuration, fadeIn, fadeOut, slideIn, slideOut, scale, x, y;
  float bandY[3], bandH[3], v0[3], v1[3];
  float subtitleX;
  int32_t inDir[3], outDir[3];
  int32_t slideInCurve, slideOutCurve, alphaInCurve, alphaOutCurve;
  float alphaInSpeed, alphaOutSpeed;
  float alphaOutDelay[3];
};

constexpr ModeRow kModes[5] = {
    {150, 50, 70, 75, 15, 2.0f, 101, 89, {0, 124, 133}, {128, 16, 45}, {0, 0.5f, 0.5625f}, {0.5f, 0.5625f, 0.73828125f},
     0, {0, 3, 1}, {1, 3, 0}, 2, 0, 2, 0, 1.0f, 1.4f, {14, 14, 14}},
    {150, 50, 70, 75, 15, 1.4f, 101, 89, {0, 124, 133}, {128, 16, 45}, {0, 0.5f, 0.5625f}, {0.5f, 0.5625f, 0.73828125f},
     0, {0, 3, 1}, {1, 3, 0}, 2, 0, 2, 0, 1.0f, 1.4f, {14, 14, 14}},
    {170, 90, 50, 75, 12, 2.0f, 101, 74, {0, 66, 75}, {68, 15, 40}, {0, 0.53125f, 0.640625f},
     {0.53125f, 0.6484375f, 0.953125f}, 0, {0, 2, 1}, {1, 2, 0}, 1, 1, 2, 1, 1.0f, 1.0f, {0, 0, 0}},
    {170, 90, 50, 75, 12, 1.8f, 101, 74, {0, 66, 75}, {68, 15, 40}, {0, 0.53125f, 0.640625f},
     {0.53125f, 0.6484375f, 0.953125f}, 0, {0, 2, 1}, {1, 2, 0}, 1, 1, 2, 1, 1.0f, 1.0f, {0, 0, 0}},
    {130, 60, 40, 85, 0, 2.0f, 745, 478.5f, {0, 56, 62}, {68, 15, 40}, {0, 0.53125f, 0.640625f},
     {0.53125f, 0.6484375f, 0.953125f}, -2, {1, 2, 0}, {3, 2, 3}, 1, 0, 2, 0, 1.2f, 1.5f, {0, 1, 2}},
};

float Offset(float base, int32_t dir, float amount) {
  if (dir == 0) return base + amount;
  if (dir == 1) return base - amount;
  return base;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

float NamePlateCurve(int32_t curve, float p) {
  switch (curve) {
    case 1: return std::sin((p - 1.0f) * kPlateHalfPi) + 1.0f;
    case 2: return p * p;
    case 3: return std::sin(p * kPlateHalfPi);
    case 4: return 1.0f - (p - 1.0f) * (p - 1.0f);
    default: return p;
  }
}

void CVisualNameInit(CVisualName* plate) {
  std::memset(plate, 0, sizeof *plate);
  plate->picture = -1;
}

void CVisualNameStart(CVisualName* plate, const char* picturePath, int32_t mode, float x, float y, float duration) {
  if (mode < 0 || mode > 4) {
    ErrorLog("CVisualName: invalid mode");
    plate->mode = mode;
    return;
  }
  const DialogServices& s = GetDialogServices();
  char path[kDialogPathBytes];
  const int32_t n = std::snprintf(path, sizeof path, "%s/%s", s.dataRoot ? s.dataRoot : "",
                                  picturePath ? picturePath : "");
  if (n < 0 || n >= kDialogPathBytes) {
    ErrorLog("CVisualName: path too long");
    return;
  }
  int32_t tw = 0, th = 0;
  const int32_t slot = DialogLoadPicture(path, &tw, &th);
  if (slot < 0) {
    ErrorLog("CVisualName: Load() failed");
    return;
  }
  // A plate started again lets its previous picture go first.
  if (plate->picture >= 0) CVisualNameRelease(plate);
  const ModeRow& m = kModes[mode];
  plate->mode = mode;
  plate->duration = duration < m.minDuration ? m.minDuration : duration;
  plate->fadeIn = m.fadeIn;
  plate->fadeOut = m.fadeOut;
  plate->slideIn = m.slideIn;
  plate->slideOut = m.slideOut;
  plate->scale = m.scale;
  for (int32_t i = 0; i < 3; ++i) {
    NamePlateBand& b = plate->bands[i];
    const float animated = b.offsetX;  // kept: a restart places the plate from where it is
    b = NamePlateBand{};
    b.offsetX = animated;
    b.alpha = 0.0f;
    b.scale = 1.0f;
    b.baseX = i == 2 ? m.subtitleX : 0.0f;
    b.y = m.bandY[i];
    b.width = 512.0f;
    b.height = m.bandH[i];
    b.u0 = 0.0f;
    b.u1 = 1.0f;
    b.v0 = m.v0[i];
    b.v1 = m.v1[i];
    b.slideInDir = m.inDir[i];
    b.slideOutDir = m.outDir[i];
    b.slideInCurve = m.slideInCurve;
    b.slideOutCurve = m.slideOutCurve;
    b.alphaInCurve = m.alphaInCurve;
    b.alphaOutCurve = m.alphaOutCurve;
    b.alphaInSpeed = m.alphaInSpeed;
    b.alphaOutSpeed = m.alphaOutSpeed;
    b.alphaInDelay = 0.0f;
    b.alphaOutDelay = m.alphaOutDelay[i];
  }
  plate->x = x == -1.0f ? m.x : x;
  plate->y = y == -1.0f ? m.y : y;
  const float k = plate->scale;
  if (plate->x + k * plate->bands[0].offsetX < 96.0f) plate->x = 97.0f - k * plate->bands[0].offsetX;
  if (plate->y < 54.0f) plate->y = 55.0f;
  const NamePlateBand& sub = plate->bands[2];
  if (plate->x + k * (sub.offsetX + 512.0f) > 1824.0f) plate->x = 1823.0f - k * (sub.offsetX + 512.0f);
  if (plate->y + k * (sub.y + sub.height) > 1026.0f) plate->y = 1025.0f - k * (sub.y + sub.height);
  plate->picture = slot;
  plate->pictureWidth = static_cast<float>(tw);
  plate->pictureHeight = static_cast<float>(th);
  plate->glowPhase = 0.0f;
  plate->elapsed = 0.0f;
  plate->glow = 0.001f;
  plate->active = 1;
}

void CVisualNameUpdate(CVisualName* plate, float frameTime) {
  if (!plate->active) return;
  if (plate->elapsed >= plate->duration) {
    CVisualNameRelease(plate);
    return;
  }
  if (plate->mode <= 1) {
    if (plate->elapsed >= 85.0f) {
      plate->glowPhase += frameTime * 0.032f;
      if (plate->glowPhase > kPlatePi) plate->glowPhase = kPlatePi;
    } else if (plate->elapsed >= 45.0f) {
      plate->glowPhase += frameTime * 0.045f;
      if (plate->glowPhase > kPlateHalfPi) plate->glowPhase = kPlateHalfPi;
    }
    plate->glow = 0.45f * std::sin(plate->glowPhase);
    const float g = plate->glow < 1.0f ? plate->glow : 1.0f;
    auto channel = [g](float scale) {
      const float v = 25.0f + scale * g;
      return static_cast<uint32_t>(v > 255.0f ? 255.0f : (v < 0.0f ? 0.0f : v));
    };
    plate->colour = 0xFF000000u | (channel(255.0f) << 16) | (channel(204.0f) << 8) | channel(153.0f);
  } else {
    plate->colour = 0xFF000000u;
  }
  const float e = plate->elapsed;
  for (NamePlateBand& b : plate->bands) {
    if (e >= plate->duration - plate->fadeOut) {
      float d = plate->fadeOut - (plate->duration - e);
      d = d < 0.0f ? 0.0f : (d > plate->fadeOut ? plate->fadeOut : d);
      const float p = plate->fadeOut > 0.0f ? d / plate->fadeOut : 1.0f;
      b.offsetX = Offset(b.baseX, b.slideOutDir, NamePlateCurve(b.slideOutCurve, p) * plate->slideOut);
      if (d >= b.alphaOutDelay) {
        const float span = plate->fadeOut - b.alphaOutDelay;
        float t = (d - b.alphaOutDelay) * b.alphaOutSpeed;
        if (t > span) t = span;
        b.alpha = Clamp01(1.0f - NamePlateCurve(b.alphaOutCurve, span > 0.0f ? t / span : 1.0f));
      }
      if (b.slideOutDir == 3) b.scale = 0.95f + 0.05f * b.alpha;
    } else {
      const float p = 1.0f - (e < plate->fadeIn ? e : plate->fadeIn) / plate->fadeIn;
      b.offsetX = Offset(b.baseX, b.slideInDir, NamePlateCurve(b.slideInCurve, p) * plate->slideIn);
      if (e > b.alphaInDelay) {
        float t = (e - b.alphaInDelay) * b.alphaInSpeed;
        if (t > plate->fadeIn) t = plate->fadeIn;
        b.alpha = Clamp01(NamePlateCurve(b.alphaInCurve, t / plate->fadeIn));
      }
    }
  }
  plate->elapsed += frameTime;
}

void CVisualNameRelease(CVisualName* plate) {
  if (plate->picture < 0) return;
  plate->active = 0;
  DialogReleasePicture(&plate->picture);
}

void CVisualNameDraw(const CVisualName* plate) {
  if (!plate->active || plate->picture < 0) return;
  DialogQuad quads[3];
  const float k = plate->scale;
  for (int32_t i = 0; i < 3; ++i) {
    const NamePlateBand& b = plate->bands[i];
    const float x0 = plate->x + k * b.offsetX, y0 = plate->y + k * b.y;
    const uint32_t a = static_cast<uint32_t>(Clamp01(b.alpha) * 255.0f);
    quads[i] = DialogQuad{x0, y0, x0 + k * b.scale * b.width, y0 + k * b.scale * b.height,
                          b.u0 * plate->pictureWidth, b.v0 * plate->pictureHeight, b.u1 * plate->pictureWidth,
                          b.v1 * plate->pictureHeight,
                          (a << 24) | (plate->colour & 0xFFFFFFu)};
  }
  DialogDrawQuads(plate->picture, quads, 3);
}
