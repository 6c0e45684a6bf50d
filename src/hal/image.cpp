#include "hal/image.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hal/file.h"

namespace hal::image {

namespace {

// libpng reports errors by longjmp to the last setjmp. The two functions that call into it
// hold only plain values in their frames, and every C++ object (the pixel vector, the row
// pointers) lives in the caller, made before or after them.
struct Reader {
  png_structp png;
  png_infop info;
  FILE* file;
  const uint8_t* bytes;
  size_t size;
  size_t at;
};

void ReadMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (n > r->size - r->at) png_error(png, "read past the end");
  std::memcpy(out, r->bytes + r->at, n);
  r->at += n;
}

void Quiet(png_structp, png_const_charp) {}
// A refused file is an unreadable picture, not a console message.
[[noreturn]] void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Header and transforms to 8-bit B, G, R, A. False when libpng refuses the file.
bool ReadHeader(Reader* r, png_uint_32* width, png_uint_32* height) {
  r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
  if (!r->png) return false;
  r->info = png_create_info_struct(r->png);
  if (!r->info) return false;
  if (setjmp(png_jmpbuf(r->png))) return false;
  if (r->file)
    png_init_io(r->png, r->file);
  else
    png_set_read_fn(r->png, r, ReadMemory);
  png_read_info(r->png, r->info);
  *width = png_get_image_width(r->png, r->info);
  *height = png_get_image_height(r->png, r->info);
  const int colour = png_get_color_type(r->png, r->info);
  const int depth = png_get_bit_depth(r->png, r->info);
  if (depth == 16) png_set_strip_16(r->png);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r->png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(r->png);
  if (png_get_valid(r->png, r->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(r->png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r->png);
  png_set_filler(r->png, 0xFF, PNG_FILLER_AFTER);  // no effect where alpha is present
  png_set_bgr(r->png);
  png_set_interlace_handling(r->png);
  png_read_update_info(r->png, r->info);
  return png_get_rowbytes(r->png, r->info) == static_cast<size_t>(*width) * 4;
}

bool ReadRows(Reader* r, png_bytepp rows) {
  if (setjmp(png_jmpbuf(r->png))) return false;
  png_read_image(r->png, rows);
  png_read_end(r->png, nullptr);
  return true;
}

Status Decode(Reader* r, int32_t maxSide, Picture* out) {
  png_uint_32 width = 0, height = 0;
  Status status = Status::kUnreadable;
  if (ReadHeader(r, &width, &height)) {
    out->width = static_cast<int32_t>(width > 0x7FFFFFFF ? 0x7FFFFFFF : width);
    out->height = static_cast<int32_t>(height > 0x7FFFFFFF ? 0x7FFFFFFF : height);
    if (width < 1 || height < 1 || width > static_cast<png_uint_32>(maxSide) ||
        height > static_cast<png_uint_32>(maxSide)) {
      status = Status::kTooLarge;
    } else {
      // B, G, R, A bytes per pixel: read as little-endian words they are ARGB.
      std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
      std::vector<png_bytep> rows(height);
      for (png_uint_32 y = 0; y < height; ++y) rows[y] = bytes.data() + static_cast<size_t>(y) * width * 4;
      if (ReadRows(r, rows.data())) {
        out->argb.resize(static_cast<size_t>(width) * height);
        for (size_t i = 0; i < out->argb.size(); ++i) {
          const uint8_t* p = &bytes[i * 4];
          out->argb[i] = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
                         static_cast<uint32_t>(p[1]) << 8 | p[0];
        }
        status = Status::kOk;
      }
    }
  }
  if (r->png) png_destroy_read_struct(&r->png, r->info ? &r->info : nullptr, nullptr);
  return status;
}

}  // namespace

Status DecodePngFile(const char* path, int32_t maxSide, Picture* out) {
  *out = Picture();
  if (!path) return Status::kUnreadable;
  // Never a pipe or a device to wait on: only a regular file is read.
  FILE* file = OpenRegularFileToRead(path);
  if (!file) return Status::kUnreadable;
  Reader r{nullptr, nullptr, file, nullptr, 0, 0};
  const Status status = Decode(&r, maxSide, out);
  std::fclose(file);
  return status;
}

Status DecodePngMemory(const void* bytes, size_t size, int32_t maxSide, Picture* out) {
  *out = Picture();
  if (!bytes || size == 0) return Status::kUnreadable;
  Reader r{nullptr, nullptr, nullptr, static_cast<const uint8_t*>(bytes), size, 0};
  return Decode(&r, maxSide, out);
}

}  // namespace hal::image

namespace hal::image {

Status WritePngFile(const char* path, const uint8_t* rgba, int32_t width, int32_t height, int32_t pitch) {
  if (!path || !rgba || width <= 0 || height <= 0 || pitch < width * 4) return Status::kUnreadable;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // Encoded in memory and then put in place whole: a failed write must not cost the file that
  // was there (the library's own file writer deletes it).
  png_alloc_size_t size = 0;
  std::vector<uint8_t> bytes;
  int ok = png_image_write_to_memory(&image, nullptr, &size, 0, rgba, pitch, nullptr);
  if (ok && size > 0) {
    bytes.resize(size);
    ok = png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba, pitch, nullptr);
  }
  png_image_free(&image);
  if (!ok || size == 0) return Status::kUnreadable;
  return FileReplaceAtomically(path, bytes.data(), size, nullptr) ? Status::kOk : Status::kUnreadable;
}

}  // namespace hal::image

#include <zlib.h>

namespace hal::image {

uint32_t Crc32(uint32_t crc, const void* bytes, size_t n) {
  const auto* p = static_cast<const Bytef*>(bytes);
  while (n > 0) {
    const uInt part = n > 0x40000000u ? 0x40000000u : static_cast<uInt>(n);
    crc = static_cast<uint32_t>(::crc32(crc, p, part));
    p += part;
    n -= part;
  }
  return crc;
}

DeflateStream::~DeflateStream() { End(); }

bool DeflateStream::Begin(int level, int windowBits, int memLevel) {
  End();
  auto* z = new z_stream{};
  if (deflateInit2(z, level, Z_DEFLATED, windowBits, memLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    delete z;
    return false;
  }
  stream_ = z;
  return true;
}

void DeflateStream::SetInput(const void* bytes, size_t n) {
  auto* z = static_cast<z_stream*>(stream_);
  if (!z) return;
  z->next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
  z->avail_in = static_cast<uInt>(n);
}

DeflateStream::Result DeflateStream::Run(bool finish, void* out, size_t space, size_t* produced) {
  *produced = 0;
  auto* z = static_cast<z_stream*>(stream_);
  if (!z) return Result::kError;
  z->next_out = static_cast<Bytef*>(out);
  z->avail_out = static_cast<uInt>(space);
  const int r = deflate(z, finish ? Z_FINISH : Z_NO_FLUSH);
  *produced = space - z->avail_out;
  if (r == Z_STREAM_END) return Result::kDone;
  if (r == Z_OK || r == Z_BUF_ERROR) return Result::kMore;
  return Result::kError;
}

void DeflateStream::End() {
  if (!stream_) return;
  auto* z = static_cast<z_stream*>(stream_);
  deflateEnd(z);
  delete z;
  stream_ = nullptr;
}

}  // namespace hal::image
