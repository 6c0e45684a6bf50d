// CPU access to the top level of a 16- or 32-bit texture in its .itp pixel format, and the
// questions answered from it (transparency, texel addresses).
#pragma once
#include <cstdint>

class CTexMgr;
struct TexRecord;

struct TexPixelLock {
  uint8_t* data;         // owned by the lock until UnlockTexPixels
  int32_t id;
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;  // 16 or 32
  int32_t storageCode;   // 0x800 linear; 0x400, 0x1000, 0x2000, 0x4000 the stored orders 1..4
  int32_t pixelCode;     // 8 4-4-4-4, 2 1-5-5-5, 4 5-6-5, 16 8-8-8-8, 0 other
  int32_t rowPitch;
  uint8_t readOnly;
};

// 1 locked, 0 refused (a write lock while a frame in flight may use the texture logs
// "now drawing").
int32_t LockTexPixels(TexRecord* record, TexPixelLock* lock, uint8_t readOnly);
// Writes a write lock's pixels back; frees the lock's data. 1 done, 0 refused or failed.
int32_t UnlockTexPixels(TexRecord* record, TexPixelLock* lock);

// Whether the slot's texture has texels that are not fully opaque (true when unknown).
bool TexHasAlpha(CTexMgr* mgr, int32_t slot, int32_t anystate);
// Address of texel (x, y) of a locked copy, clamped to the picture.
uint8_t* TexTexelAddress(CTexMgr* mgr, const TexPixelLock* copy, int32_t x, int32_t y);
