#include "writers/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace {

// The setjmp region holds no object with a destructor: everything it needs is prepared first.
bool WriteRows(FILE* file, const PngSpec* spec, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(spec->width), static_cast<png_uint_32>(spec->height),
               spec->bitDepth, spec->colorType, spec->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (spec->colorType == PNG_COLOR_TYPE_PALETTE) {
    png_color colours[256];
    const int count = static_cast<int>(spec->palette.size() / 3);
    for (int i = 0; i < count && i < 256; ++i) {
      colours[i].red = spec->palette[i * 3];
      colours[i].green = spec->palette[i * 3 + 1];
      colours[i].blue = spec->palette[i * 3 + 2];
    }
    png_set_PLTE(png, info, colours, count);
    if (!spec->transparency.empty())
      png_set_tRNS(png, info, spec->transparency.data(), static_cast<int>(spec->transparency.size()), nullptr);
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const PngSpec& spec) {
  const int channels = spec.colorType == 0 || spec.colorType == 3 ? 1 : spec.colorType == 4 ? 2 : spec.colorType == 2 ? 3 : 4;
  const size_t rowBytes = (static_cast<size_t>(spec.width) * channels * spec.bitDepth + 7) / 8;
  if (spec.rows.size() < rowBytes * spec.height) return false;
  std::vector<png_bytep> rows(static_cast<size_t>(spec.height));
  for (int32_t y = 0; y < spec.height; ++y)
    rows[y] = const_cast<png_bytep>(spec.rows.data() + rowBytes * y);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = WriteRows(file, &spec, rows.data());
  std::fclose(file);
  return ok;
}
