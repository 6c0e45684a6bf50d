// The shared pieces of the save image's writer and reader: fixed-size fields and arrays of
// them, little-endian.
#pragma once
#include <cstdint>
#include <cstring>

#include "game/save_image.h"
#include "libmisc/le_bytes.h"

namespace save_image {

inline void W8(uint8_t* p, uint8_t v) { p[0] = v; }

inline void WFs(uint8_t* p, const float* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) WriteLeF32(p + 4 * i, v[i]);
}
inline void RFs(float* v, const uint8_t* p, int32_t n) {
  for (int32_t i = 0; i < n; ++i) v[i] = ReadLeF32(p + 4 * i);
}
inline void WIs(uint8_t* p, const int32_t* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) WriteLeS32(p + 4 * i, v[i]);
}
inline void RIs(int32_t* v, const uint8_t* p, int32_t n) {
  for (int32_t i = 0; i < n; ++i) v[i] = ReadLeS32(p + 4 * i);
}
inline void W16s(uint8_t* p, const int16_t* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) WriteLeS16(p + 2 * i, v[i]);
}
inline void R16s(int16_t* v, const uint8_t* p, int32_t n) {
  for (int32_t i = 0; i < n; ++i) v[i] = ReadLeS16(p + 2 * i);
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

inline const SaveImageHooks& Hooks() { return GetSaveImageHooks(); }

// Member m's owner for the skill ids: 6 and 9 use 0, 7 and 8 use 5.
inline int32_t SkillOwner(int32_t m) {
  if (m == 6 || m == 9) return 0;
  if (m == 7 || m == 8) return 5;
  return m;
}

// Clears an item's counts in the three item tables and its marker bits A, B and C.
void RemoveSavedItem(GameScene* scene, int32_t item);

}  // namespace save_image
