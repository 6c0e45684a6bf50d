// The name plate: one picture of a place, chapter or boss name cut into three bands (name,
// rule line, subtitle) that slide and fade in, stay, and slide and fade out.
#pragma once
#include <cstdint>

struct NamePlateBand {
  float baseX, offsetX, y, width, height;
  float u0, v0, u1, v1;
  float alpha, scale;
  int32_t slideInDir, slideOutDir;
  int32_t slideInCurve, slideOutCurve, alphaInCurve, alphaOutCurve;
  float alphaInSpeed, alphaOutSpeed, alphaInDelay, alphaOutDelay;
};

struct CVisualName {
  uint32_t colour;
  int32_t mode;
  int32_t picture;
  float glow;
  float glowPhase;
  float elapsed;
  uint8_t active;
  float duration;
  float fadeIn, fadeOut;
  float slideIn, slideOut;
  float scale;
  NamePlateBand bands[3];
  float x, y;
  float pictureWidth, pictureHeight;  // texels, for the bands' normalised sources
};

void CVisualNameInit(CVisualName* plate);
// path: under the data root; x or y -1: the mode's default. An over-long path is refused.
void CVisualNameStart(CVisualName* plate, const char* picturePath, int32_t mode, float x, float y, float duration);
void CVisualNameUpdate(CVisualName* plate, float frameTime);
void CVisualNameRelease(CVisualName* plate);
// The three bands at the plate's position with their alpha; nothing while inactive.
void CVisualNameDraw(const CVisualName* plate);
float NamePlateCurve(int32_t curve, float p);
