#include "game/save_thumbnail.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "game/game_time.h"
#include "game/save_files.h"
#include "hal/image.h"
#include "libmisc/filesystem.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"
#include "support/kernel_harness.h"

namespace {

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// A screen whose pixels tell their position.
struct FakeCapture {
  FakeCapture(int32_t w, int32_t h) : width(w), height(h), argb(static_cast<size_t>(w) * h) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        argb[static_cast<size_t>(y) * w + x] = 0xFF000000u | (x % 251) << 16 | (y % 241) << 8 | ((x * 7 + y) & 0xFF);
  }
  // As a screen copy holds it: R, G, B, A bytes.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> bytes(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
      bytes[i * 4] = static_cast<uint8_t>(argb[i] >> 16);
      bytes[i * 4 + 1] = static_cast<uint8_t>(argb[i] >> 8);
      bytes[i * 4 + 2] = static_cast<uint8_t>(argb[i]);
      bytes[i * 4 + 3] = static_cast<uint8_t>(argb[i] >> 24);
    }
    return bytes;
  }
  int32_t width;
  int32_t height;
  std::vector<uint32_t> argb;
};

// The reference device with the real texture manager, on which captures are textures.
class SaveThumbnail : public testing::Test {
 protected:
  SaveThumbnail() : mgr_(std::make_unique<CTexMgr_Y>()), harness_(KernelHarness::WithTexMgr(mgr_.get())) {}
  void SetUp() override {
    CaptureStdout([] { FileSystemStart(); });
    ASSERT_EQ(harness_.Start(), 1);
  }
  void TearDown() override {
    harness_.Stop();
    FileSystemEnd();
    ResetGameArea();
  }
  // The screen as a capture texture of that name.
  int32_t Texture(const FakeCapture& capture, const char* name) {
    const std::vector<uint8_t> bytes = capture.Bytes();
    RenderContext* k = harness_.kernel();
    const int32_t slot = CreateScreenTex(k, nullptr, name, capture.width, capture.height);
    if (slot < 0) return slot;
    SetState(k, SS_DMA_SET, 0, 0);
    UploadScreenBuffer(k, slot, bytes.data(), capture.width, capture.height, 1);
    SetState(k, SS_DMA_START, 0, 0);
    FlushDrawCommands(k);
    return slot;
  }
  RenderContext* kernel() const { return harness_.kernel(); }

  std::unique_ptr<CTexMgr_Y> mgr_;
  KernelHarness harness_;
};

// The box filter of one output pixel as the layout asks: cells of x W / 228 .. (x + 1) W / 228,
// sampled every half cell.
void ExpectedPixel(const FakeCapture& c, int32_t x, int32_t y, uint8_t* rgb) {
  const int32_t x0 = x * c.width / 228, x1 = (x + 1) * c.width / 228;
  const int32_t y0 = y * c.height / 128, y1 = (y + 1) * c.height / 128;
  const int32_t sx = std::max(1, (x1 - x0) / 2), sy = std::max(1, (y1 - y0) / 2);
  uint32_t sum[3] = {};
  uint32_t n = 0;
  for (int32_t py = y0; py < y1; py += sy)
    for (int32_t px = x0; px < x1; px += sx) {
      const uint32_t p = c.argb[static_cast<size_t>(py) * c.width + px];
      sum[0] += (p >> 16) & 0xFF;
      sum[1] += (p >> 8) & 0xFF;
      sum[2] += p & 0xFF;
      ++n;
    }
  for (int32_t i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(n ? sum[i] / n : 0);
}

}  // namespace

TEST_F(SaveThumbnail, ACaptureBecomesAValidPngOfBoxFilteredPixels) {
  FakeCapture capture(1920, 1080);
  const int32_t slot = Texture(capture, "mencap");
  ASSERT_GE(slot, 0);
  std::vector<uint8_t> out(kThumbOutSize);
  const int32_t length = CaptureSaveThumbnail(out.data(), -1);
  ASSERT_GT(length, 57);
  EXPECT_EQ(FindTexByName(mgr_.get(), "mencap", 0), slot) << "a capture found by name stays";
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  ASSERT_EQ(std::memcmp(out.data(), signature, 8), 0);
  // Chunks: IHDR, IDAT, IEND, each with a valid CRC over its type and data.
  const char* types[3] = {"IHDR", "IDAT", "IEND"};
  int32_t at = 8;
  std::vector<uint8_t> idat;
  for (const char* type : types) {
    ASSERT_LE(at + 12, length);
    const uint32_t n = Be32(&out[at]);
    ASSERT_EQ(std::memcmp(&out[at + 4], type, 4), 0) << type;
    ASSERT_LE(at + 12 + static_cast<int32_t>(n), length);
    EXPECT_EQ(Be32(&out[at + 8 + n]), crc32(0, &out[at + 4], n + 4)) << type;
    if (std::strcmp(type, "IDAT") == 0) idat.assign(&out[at + 8], &out[at + 8 + n]);
    if (std::strcmp(type, "IHDR") == 0) {
      EXPECT_EQ(Be32(&out[at + 8]), 228u);
      EXPECT_EQ(Be32(&out[at + 12]), 128u);
      EXPECT_EQ(out[at + 16], 8);
      EXPECT_EQ(out[at + 17], 2);
    }
    at += 12 + static_cast<int32_t>(n);
  }
  EXPECT_EQ(at, length);
  // The zlib stream inflates to 128 rows of filter 0 and the box-filtered pixels.
  std::vector<uint8_t> rows(128 * 685 + 16);
  uLongf size = rows.size();
  ASSERT_EQ(uncompress(rows.data(), &size, idat.data(), idat.size()), Z_OK);
  ASSERT_EQ(size, 128u * 685u);
  EXPECT_EQ(idat[0] & 0x0F, 8);          // deflate
  EXPECT_EQ(idat[0] >> 4, 7);            // 32 KiB window
  for (int32_t y = 0; y < 128; ++y) {
    ASSERT_EQ(rows[y * 685], 0);
    for (int32_t x = 0; x < 228; ++x) {
      uint8_t rgb[3];
      ExpectedPixel(capture, x, y, rgb);
      ASSERT_EQ(std::memcmp(&rows[y * 685 + 1 + x * 3], rgb, 3), 0) << x << "," << y;
    }
  }
  // The decoder of the texture loaders agrees.
  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngMemory(out.data(), static_cast<size_t>(length), 4096, &picture),
            hal::image::Status::kOk);
  EXPECT_EQ(picture.width, 228);
  EXPECT_EQ(picture.height, 128);
}

// A screen narrower than the thumbnail has empty cells, which come out black.
TEST(SaveThumbnailFilter, EmptyCellsComeOutBlack) {
  FakeCapture capture(100, 64);
  std::vector<uint8_t> pixels(kThumbPixelBytes, 0xCC);
  FilterSaveThumbnail(SaveCapturePixels{capture.argb.data(), 100, 64, 100}, pixels.data());
  // Cell 0 spans 0 .. 100/228 = 0 columns.
  EXPECT_EQ(pixels[0], 0);
  EXPECT_EQ(pixels[1], 0);
  EXPECT_EQ(pixels[2], 0);
  uint8_t rgb[3];
  ExpectedPixel(capture, 3, 0, rgb);  // columns 1 .. 1
  EXPECT_EQ(std::memcmp(&pixels[9], rgb, 3), 0);
}

TEST_F(SaveThumbnail, NoCaptureOrNoRoomGivesZero) {
  std::vector<uint8_t> out(kThumbOutSize, 0xAB);
  // Without a "mencap" the call makes a blank one, reads it and lets it go again.
  EXPECT_GT(CaptureSaveThumbnail(out.data(), -1), 0);
  EXPECT_LT(FindTexByName(mgr_.get(), "mencap", 0), 0);
  // A named slot that holds no texture, or none at all.
  EXPECT_EQ(CaptureSaveThumbnail(out.data(), 2000), 0);
  EXPECT_EQ(CaptureSaveThumbnail(out.data(), -2), 0);
  EXPECT_EQ(CaptureSaveThumbnail(out.data(), TexSlotCount), 0);
  // A texture the caller named is read and stays.
  const int32_t slot = Texture(FakeCapture(64, 64), "shot");
  ASSERT_GE(slot, 0);
  EXPECT_GT(CaptureSaveThumbnail(out.data(), slot), 0);
  EXPECT_EQ(FindTexByName(mgr_.get(), "shot", 0), slot);
  // Noise does not compress: a small buffer cannot take the IDAT.
  std::vector<uint8_t> pixels(kThumbPixelBytes);
  uint32_t seed = 12345;
  for (uint8_t& p : pixels) p = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  PngWriter writer;
  EXPECT_EQ(WritePngThumbnail(&writer, pixels.data(), out.data(), 4096), 0);
  EXPECT_GT(WritePngThumbnail(&writer, pixels.data(), out.data()), 0);
  EXPECT_EQ(WritePngThumbnail(&writer, pixels.data(), out.data(), 20), 0);
}

// Without a renderer there is nothing to read.
TEST(SaveThumbnailFilter, NoRendererGivesZero) {
  std::vector<uint8_t> out(kThumbOutSize, 0xAB);
  EXPECT_EQ(CaptureSaveThumbnail(out.data(), -1), 0);
}

// A manual save made while a menu holds its copy of the drawn screen carries that picture as
// its slot icon, not the default one.
TEST_F(SaveThumbnail, AManualSaveStoresThePictureOfTheScreen) {
  RenderContext* k = kernel();
  ASSERT_EQ(harness_.Frame(0xFF204080u), 1);
  uint8_t* screen = AllocScreenBuffer(-1, -1);
  ASSERT_NE(screen, nullptr);
  CaptureScreenToTex(k, screen);
  FlushDrawCommands(k);
  const int32_t slot = CreateScreenTex(k, nullptr, "mencap", -1, -1);
  ASSERT_GE(slot, 0);
  SetState(k, SS_DMA_SET, 0, 0);
  UploadScreenBuffer(k, slot, screen, -1, -1, 1);
  SetState(k, SS_DMA_START, 0, 0);
  FlushDrawCommands(k);
  FreeAfterDraw(k, screen);

  auto context = std::make_unique<GameContext>();
  CaptureStdout([&] { BuildSaveInfoTexts(context.get(), 0, 1); });
  const SaveService& service = GetSaveService();
  ASSERT_NE(service.iconBytes, nullptr);
  ASSERT_GT(service.iconSize, 0);
  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngMemory(service.iconBytes, static_cast<size_t>(service.iconSize), 4096, &picture),
            hal::image::Status::kOk);
  ASSERT_EQ(picture.width, 228);
  ASSERT_EQ(picture.height, 128);
  EXPECT_EQ(picture.argb[64 * 228 + 100] & 0xFFFFFFu, 0x204080u);
  EXPECT_EQ(picture.argb[0] & 0xFFFFFFu, 0x204080u);
  // An autosave has no picture: the service copies the default icon.
  context->gameFlags[593] = 1;
  CaptureStdout([&] { BuildSaveInfoTexts(context.get(), 1, 255); });
  EXPECT_EQ(service.iconBytes, nullptr);
  ReleaseSaveRequestBuffers(context.get());
}
