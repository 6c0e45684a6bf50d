// Picture decoding for the texture loaders: a PNG file becomes 32-bit ARGB pixels (one word
// per pixel, alpha in the top byte), whatever its colour type, bit depth or interlacing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hal::image {

enum class Status : int32_t {
  kOk = 0,
  kUnreadable,  // missing file, not a PNG, or a file the decoder refuses
  kTooLarge,    // a side outside 1..maxSide; width and height are still reported
};

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> argb;  // rows top to bottom
};

// Reads the header first and decodes the pixels only when both sides are within 1..maxSide.
Status DecodePngFile(const char* path, int32_t maxSide, Picture* out);
Status DecodePngMemory(const void* bytes, size_t size, int32_t maxSide, Picture* out);

}  // namespace hal::image

namespace hal::image {

// Writes 8-bit RGBA rows (pitch bytes apart) as a PNG file; kUnreadable when it cannot.
Status WritePngFile(const char* path, const uint8_t* rgba, int32_t width, int32_t height, int32_t pitch);

}  // namespace hal::image
