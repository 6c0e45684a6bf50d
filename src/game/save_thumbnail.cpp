#include "game/save_thumbnail.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_lock.h"
#include "render/texture/tex_mgr.h"

namespace {

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int32_t kWindow = 1024;
// The screen copy a menu leaves behind.
constexpr const char* kCaptureName = "mencap";

}  // namespace

void PngCrcUpdate(PngWriter* writer, const void* bytes, size_t count) {
  writer->crc = hal::image::Crc32(writer->crc, bytes, count);
}

void FilterSaveThumbnail(const SaveCapturePixels& capture, uint8_t* pixels) {
  const int64_t w = std::max(capture.width, 0);
  const int64_t h = std::max(capture.height, 0);
  for (int32_t y = 0; y < kThumbHeight; ++y) {
    const int64_t y0 = y * h / kThumbHeight;
    const int64_t y1 = (y + 1) * h / kThumbHeight;
    const int64_t sy = std::max<int64_t>(1, (y1 - y0) / 2);
    for (int32_t x = 0; x < kThumbWidth; ++x) {
      const int64_t x0 = x * w / kThumbWidth;
      const int64_t x1 = (x + 1) * w / kThumbWidth;
      const int64_t sx = std::max<int64_t>(1, (x1 - x0) / 2);
      uint32_t r = 0;
      uint32_t g = 0;
      uint32_t b = 0;
      uint32_t count = 0;
      for (int64_t py = y0; py < y1; py += sy) {
        const uint32_t* row = capture.argb + py * capture.pitch;
        for (int64_t px = x0; px < x1; px += sx) {
          const uint32_t p = row[px];
          r += (p >> 16) & 0xFF;
          g += (p >> 8) & 0xFF;
          b += p & 0xFF;
          ++count;
        }
      }
      uint8_t* out = pixels + (y * kThumbWidth + x) * 3;
      out[0] = static_cast<uint8_t>(count ? std::min<uint32_t>(r / count, 255) : 0);
      out[1] = static_cast<uint8_t>(count ? std::min<uint32_t>(g / count, 255) : 0);
      out[2] = static_cast<uint8_t>(count ? std::min<uint32_t>(b / count, 255) : 0);
    }
  }
}

int32_t WritePngIdat(PngWriter* writer, const uint8_t* rows, uint8_t* out, int32_t space, int32_t* written) {
  *written = 0;
  if (space < 8) return 0;
  std::memcpy(out + 4, "IDAT", 4);
  writer->crc = 0;
  PngCrcUpdate(writer, "IDAT", 4);
  if (!writer->deflate.Begin(6, 15, 8)) return 0;
  writer->deflate.SetInput(rows, static_cast<size_t>(kThumbRowBytes) * kThumbHeight);
  int32_t used = 8;
  uint8_t window[kWindow];
  for (;;) {
    size_t produced = 0;
    const auto r = writer->deflate.Run(true, window, sizeof window, &produced);
    if (r == hal::image::DeflateStream::Result::kError || static_cast<int64_t>(produced) > space - used) {
      writer->deflate.End();
      return 0;
    }
    std::memcpy(out + used, window, produced);
    PngCrcUpdate(writer, window, produced);
    used += static_cast<int32_t>(produced);
    if (r == hal::image::DeflateStream::Result::kDone) break;
  }
  writer->deflate.End();
  PutBe32(out, static_cast<uint32_t>(used - 8));
  if (space - used < 4) return 0;
  PutBe32(out + used, writer->crc);
  *written = used + 4;
  return 1;
}

int32_t WritePngThumbnail(PngWriter* writer, const uint8_t* pixels, uint8_t* out, int32_t space) {
  if (space < 33) return 0;
  std::memcpy(out, kSignature, 8);
  uint8_t* ihdr = out + 8;
  PutBe32(ihdr, 13);
  std::memcpy(ihdr + 4, "IHDR", 4);
  PutBe32(ihdr + 8, kThumbWidth);
  PutBe32(ihdr + 12, kThumbHeight);
  const uint8_t rest[5] = {8, 2, 0, 0, 0};
  std::memcpy(ihdr + 16, rest, 5);
  writer->crc = 0;
  PngCrcUpdate(writer, ihdr + 4, 17);
  PutBe32(ihdr + 21, writer->crc);
  std::vector<uint8_t> rows(static_cast<size_t>(kThumbRowBytes) * kThumbHeight);
  for (int32_t y = 0; y < kThumbHeight; ++y) {
    rows[static_cast<size_t>(y) * kThumbRowBytes] = 0;
    std::memcpy(&rows[static_cast<size_t>(y) * kThumbRowBytes + 1], pixels + y * kThumbWidth * 3, kThumbWidth * 3);
  }
  int32_t idat = 0;
  if (!WritePngIdat(writer, rows.data(), out + 33, space - 33, &idat)) return 0;
  const int32_t used = 33 + idat;
  if (space - used < 12) return 0;
  uint8_t* iend = out + used;
  PutBe32(iend, 0);
  std::memcpy(iend + 4, "IEND", 4);
  writer->crc = 0;
  PngCrcUpdate(writer, "IEND", 4);
  PutBe32(iend + 8, writer->crc);
  return used + 12;
}

int32_t CaptureSaveThumbnail(uint8_t* out, int32_t texture) {
  if (!out) return 0;
  RenderContext* kernel = GetRenderContext();
  CTexMgr* textures = kernel ? kernel->textureManager : nullptr;
  auto pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(kThumbWidth) * kThumbHeight * 4);
  bool created = false;
  int32_t slot = texture;
  if (textures && slot == -1) {
    slot = FindTexByName(textures, kCaptureName, 1);
    if (slot < 0) {
      slot = CreateScreenTex(kernel, nullptr, kCaptureName, -1, -1);
      created = slot >= 0;
    }
  }
  bool filled = false;
  if (textures && slot >= 0 && slot < TexSlotCount) {
    TexRecord* record = &textures->records[slot];
    TexPixelLock lock;
    if (LockTexPixels(record, &lock, 1)) {
      // Only linear 8-8-8-8 words read as 0xAARRGGBB; any other capture format gives no picture.
      if (lock.data && lock.bitsPerPixel == 32 && lock.pixelCode == 16 && lock.storageCode == 0x800) {
        const SaveCapturePixels capture{reinterpret_cast<const uint32_t*>(lock.data), lock.width, lock.height,
                                        lock.rowPitch / 4};
        FilterSaveThumbnail(capture, pixels.get());
        filled = true;
      }
      UnlockTexPixels(record, &lock);
    }
  }
  if (created) ReleaseCaptureTex(kernel, slot);
  // Without a capture there is no picture to write: the service copies the default icon.
  if (!filled) return 0;
  auto writer = std::make_unique<PngWriter>();
  return WritePngThumbnail(writer.get(), pixels.get(), out);
}
