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

namespace hal::image {

// CRC-32 (reflected polynomial 0xEDB88320) as PNG and zlib use it: start from 0 and feed the
// previous result back in to continue.
uint32_t Crc32(uint32_t crc, const void* bytes, size_t n);

// A zlib-wrapped deflate stream fed by the caller window by window.
class DeflateStream {
 public:
  DeflateStream() = default;
  ~DeflateStream();
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;

  // Level 0-9, window bits 8-15, memory level 1-9; false when the library refuses.
  bool Begin(int level, int windowBits, int memLevel);
  void SetInput(const void* bytes, size_t n);
  enum class Result : int32_t { kMore = 0, kDone, kError };
  // Compresses into out; kDone once finish was given and everything is out.
  Result Run(bool finish, void* out, size_t space, size_t* produced);
  void End();

 private:
  void* stream_ = nullptr;
};

}  // namespace hal::image

namespace hal::image {

// Planar YCbCr 4:2:0 (BT.601, video range) to 8-bit RGBA, A = 255. The chroma planes hold
// (width + 1) / 2 x (height + 1) / 2 samples; pixel (x, y) takes chroma (x / 2, y / 2).
// Strides are in bytes; rgbaStride is at least width x 4.
void I420ToRgba(const uint8_t* y, int32_t yStride, const uint8_t* u, int32_t uStride, const uint8_t* v,
                int32_t vStride, int32_t width, int32_t height, uint8_t* rgba, int32_t rgbaStride);

}  // namespace hal::image
