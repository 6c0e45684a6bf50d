// Arbitrary bytes as a PNG picture through the memory decoder and, for the same bytes, the file
// decoder, under a small side limit. Seeds: each colour type, 16-bit, palette with
// transparency, interlaced.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "hal/image.h"
#include "writers/png_writer.h"

namespace {

constexpr int32_t kMaxSide = 256;

struct World {
  fuzz::Scratch scratch{"velmarch_png_fuzz"};
  std::string input = scratch.Join("input.png");
  World() { fuzz::Quiet(); }
};

World& GetWorld() {
  static World world;
  return world;
}

fuzz::Seeds MakeSeeds() {
  World& world = GetWorld();
  fuzz::Seeds seeds;
  auto add = [&](const std::string& name, PngSpec spec) {
    const std::string path = world.scratch.Join("seed.png");
    if (WritePng(path, spec)) seeds.emplace_back(name, fuzz::ReadFile(path));
  };
  PngSpec rgba;
  rgba.width = 2;
  rgba.height = 2;
  rgba.rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  add("rgba", rgba);
  PngSpec grey;
  grey.width = 3;
  grey.height = 2;
  grey.colorType = 0;
  grey.bitDepth = 2;
  grey.rows = {0x1B, 0xE4};
  add("grey2", grey);
  PngSpec deep;
  deep.width = 1;
  deep.height = 2;
  deep.colorType = 4;
  deep.bitDepth = 16;
  deep.rows = {1, 2, 3, 4, 5, 6, 7, 8};
  add("grey-alpha16", deep);
  PngSpec palette;
  palette.width = 4;
  palette.height = 1;
  palette.colorType = 3;
  palette.bitDepth = 4;
  palette.rows = {0x01, 0x10};
  palette.palette = {255, 0, 0, 0, 255, 0};
  palette.transparency = {128};
  add("palette", palette);
  PngSpec interlaced;
  interlaced.width = 9;
  interlaced.height = 9;
  interlaced.colorType = 2;
  interlaced.interlaced = true;
  interlaced.rows.assign(9 * 9 * 3, 0x5A);
  add("interlaced", interlaced);
  return seeds;
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  hal::image::Picture memory;
  const hal::image::Status a = hal::image::DecodePngMemory(data, size, kMaxSide, &memory);
  if (a == hal::image::Status::kOk && memory.argb.size() != static_cast<size_t>(memory.width) * memory.height)
    __builtin_trap();
  fuzz::WriteFile(world.input, data, size);
  hal::image::Picture file;
  const hal::image::Status b = hal::image::DecodePngFile(world.input.c_str(), kMaxSide, &file);
  // Both readers see the same bytes; they must agree.
  if (a != b || memory.argb != file.argb) __builtin_trap();
  return 0;
}
