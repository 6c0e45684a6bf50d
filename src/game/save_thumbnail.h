// The slot icon of a manual save: the screen from a capture texture reduced to 228 x 128 with a
// small box filter and written as a complete PNG file image into the caller's buffer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "hal/image.h"

constexpr int32_t kThumbWidth = 228;
constexpr int32_t kThumbHeight = 128;
constexpr int32_t kThumbRowBytes = 1 + kThumbWidth * 3;       // filter byte and RGB
constexpr int32_t kThumbOutSize = 0x1c800;                      // 116,736
constexpr int32_t kThumbPixelBytes = kThumbWidth * kThumbHeight * 3;

// Capture pixels for the filter: 0xAARRGGBB words.
struct SaveCapturePixels {
  const uint32_t* argb = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;  // words from one row to the next
};

struct PngWriter {
  hal::image::DeflateStream deflate;
  uint32_t crc = 0;  // running CRC-32 of the current chunk
};

// The PNG of a capture texture (-1: "mencap", made blank when missing) read back from the
// renderer: its length written into out (kThumbOutSize bytes), 0 when there is no renderer or
// the texture cannot be read.
int32_t CaptureSaveThumbnail(uint8_t* out, int32_t texture);
// The 228 x 128 RGB pixels of a capture, box-filtered.
void FilterSaveThumbnail(const SaveCapturePixels& capture, uint8_t* pixels);
// Writes the PNG of 228 x 128 RGB pixels into space bytes; its length, or 0 when it does not fit.
int32_t WritePngThumbnail(PngWriter* writer, const uint8_t* pixels, uint8_t* out, int32_t space = kThumbOutSize);
// The IDAT chunk of the filtered rows; 1, or 0 when it does not fit or deflate fails.
int32_t WritePngIdat(PngWriter* writer, const uint8_t* rows, uint8_t* out, int32_t space, int32_t* written);
void PngCrcUpdate(PngWriter* writer, const void* bytes, size_t count);
