// The GPU side of a texture: the texture object with its shader view and bookkeeping. The
// texture manager's slot record begins with one.
#pragma once
#include <atomic>
#include <cstdint>

namespace hal::gpu {
class Texture2D;
class ShaderResourceView;
}  // namespace hal::gpu

// Creation modes.
enum TexBaseMode : int32_t {
  kTexModeRgbPlanes = 0,     // 0, 2, 3: 24-bit blue-green-red levels with an optional alpha plane
  kTexModeTarget = 1,        // 1, 7: colour render target
  kTexModeTargetAlt = 7,
  kTexModeTargetBgrx = 6,
  kTexMode565 = 4,           // 4, 5, 8: 16-bit 5-6-5 pixels
  kTexModeDepth = 9,
  kTexModeRgba = 10,
  kTexModeBC1 = 11,          // 11..14: BC1, BC2, BC3, BC7 block data
  kTexModeBC7 = 14,
};

struct CTexBase {
  hal::gpu::Texture2D* texture = nullptr;
  hal::gpu::ShaderResourceView* view = nullptr;
  int32_t spare = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t id = -1;
  int32_t bitsPerPixel = 0;
  int32_t mipCount = 0;      // levels beyond the first
  int32_t detailOffset = 0;
  uint8_t targetFlag = 0;
  uint8_t convertedFlag = 0;
  std::atomic<uint32_t> lastUseStamp{0};  // submitted-frame counter of the last recorded use

  // 1 on success, 0 on failure. The planes stay the caller's; a level of mip chain data is
  // read at MipChainBytes of the levels before it.
  int32_t Create(int32_t id, int32_t width, int32_t height, const void* pixels, const void* alphaPlane, int32_t mode,
                 int32_t mips);
  // Mode 0 from 32-bit blue-green-red-alpha levels laid out by MipChainBytes at 32 bits, as
  // planes built from them would give it; withAlpha false makes every alpha 255, as a missing
  // alpha plane does. The levels are turned into red-green-blue-alpha in place.
  int32_t CreateFromBgra(int32_t id, int32_t width, int32_t height, uint8_t* levels, bool withAlpha, int32_t mips);
  // Writes up to 16 x rows of 16-bit 5-6-5 pixels (rows of 16 entries). 1, or 0 on failure.
  int32_t Update565(const char* name, int32_t rows, const uint16_t* data);
  // Writes rows of width x 4 bytes of R, G, B, A (pitch bytes apart) into an R8G8B8A8 texture
  // through a staging copy. 1, or 0 on failure.
  int32_t UpdateRgba(int32_t rows, int32_t rowWidth, const uint8_t* pixels, int32_t pitch);
  void Release();
};

// Bytes of the first `levels` levels of a mip chain whose sizes are raised to powers of two.
uint64_t MipChainBytes(int32_t width, int32_t height, int32_t levels, int32_t bitsPerPixel);
