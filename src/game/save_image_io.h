// Little-endian reads and writes of the save image's fields, and the shared pieces of the
// image's writer and reader.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "game/game_area.h"
#include "game/save_image.h"

namespace save_image {

inline void W8(uint8_t* p, uint8_t v) { p[0] = v; }
inline void W16(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
}
inline void W32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void WI(uint8_t* p, int32_t v) { W32(p, static_cast<uint32_t>(v)); }
inline void WF(uint8_t* p, float v) { W32(p, std::bit_cast<uint32_t>(v)); }
inline int16_t R16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
inline uint32_t R32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t RI(const uint8_t* p) { return static_cast<int32_t>(R32(p)); }
inline float RF(const uint8_t* p) { return std::bit_cast<float>(R32(p)); }

inline void WFs(uint8_t* p, const float* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) WF(p + 4 * i, v[i]);
}
inline void RFs(float* v, const uint8_t* p, int32_t n) {
  for (int32_t i = 0; i < n; ++i) v[i] = RF(p + 4 * i);
}
inline void WIs(uint8_t* p, const int32_t* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) WI(p + 4 * i, v[i]);
}
inline void RIs(int32_t* v, const uint8_t* p, int32_t n) {
  for (int32_t i = 0; i < n; ++i) v[i] = RI(p + 4 * i);
}
inline void W16s(uint8_t* p, const int16_t* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) W16(p + 2 * i, v[i]);
}
inline void R16s(int16_t* v, const uint8_t* p, int32_t n) {
  for (int32_t i = 0; i < n; ++i) v[i] = R16(p + 2 * i);
}
// A text into a fixed field: bounded, zero-padded, always terminated.
inline void WText(uint8_t* p, const char* text, int32_t size) {
  std::memset(p, 0, static_cast<size_t>(size));
  if (!text) return;
  for (int32_t i = 0; i < size - 1 && text[i]; ++i) p[i] = static_cast<uint8_t>(text[i]);
}
inline void RText(char* out, const uint8_t* p, int32_t size) {
  int32_t i = 0;
  for (; i < size - 1 && p[i]; ++i) out[i] = static_cast<char>(p[i]);
  std::memset(out + i, 0, static_cast<size_t>(size - i));
}

inline const SaveImageHooks& Hooks() { return GetGameArea().saveImageHooks; }

// Member m's owner for the skill ids: 6 and 9 use 0, 7 and 8 use 5.
inline int32_t SkillOwner(int32_t m) {
  if (m == 6 || m == 9) return 0;
  if (m == 7 || m == 8) return 5;
  return m;
}

// Clears an item's counts in the three item tables and its marker bits A, B and C.
void RemoveSavedItem(GameScene* scene, int32_t item);

}  // namespace save_image
