// Floating number markers: small numbers drawn with the UI sheet's glyphs over characters (the
// health a character regains or loses over time). They live in the scene's CharMarkerTable;
// every operation holds its lock, since setters run in the parallel character jobs.
#pragma once
#include <cstdint>

#include "game/char_marker_table.h"
#include "libmisc/maths.h"

class CCharMgr;

// The camera values the step reads.
struct MarkerCamera {
  Vec4 eye;
  Vec4 target;
  float distance;  // eye to target
};

// Nothing for x below -50000 or not a number, or when every entry is taken.
void SetCharMarker(CharMarkerTable* table, int32_t kind, int32_t value, float x, float y, float z, float scale,
                   const Vec4* anchor, const void* owner);
// The first free entry (-1 none) and the jitter a new marker of this owner gets.
int32_t FindMarkerSlot(CharMarkerTable* table, int32_t kind, const void* owner, float* jitterX, float* jitterY);
// project: a world point on the 1920 x 1080 screen (false: not projected).
void UpdateCharMarkers(CharMarkerTable* table, float frameStep, const MarkerCamera& camera,
                       bool (*project)(const Vec4& world, float* sx, float* sy));
void DrawCharMarkers(CharMarkerTable* table, int32_t texture, float hudAlpha, uint32_t tint);
// The digits of value from right to left, centred on x: glyph width w, height and advance s.
void DrawMarkerNumber(int32_t texture, uint32_t argb, float alpha, int32_t value, float x, float y, float w, float s);
