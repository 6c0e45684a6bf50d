#include <algorithm>
#include <cstdio>

#include "hal/gpu.h"
#include "hal/gpu_internal.h"

namespace hal::gpu {

namespace {

enum Family : int32_t {
  kNone = 0, kRgba8, kBgra8, kBgrx8, kRg8, kR8, kR16, kR24, kR32X24, kR32, kRg32, kRgb32, kRgba32, kRgba16,
  kBc1, kBc2, kBc3, kBc7
};

struct FormatInfo {
  Format format;
  const char* name;
  uint32_t bytes;  // per pixel, or per 4 x 4 block
  bool block;
  bool typeless;
  bool depth;
  Family family;
};

constexpr FormatInfo kFormats[] = {
    {Format::kUnknown, "UNKNOWN", 0, false, false, false, kNone},
    {Format::kR8G8B8A8Unorm, "R8G8B8A8_UNORM", 4, false, false, false, kRgba8},
    {Format::kB8G8R8A8Unorm, "B8G8R8A8_UNORM", 4, false, false, false, kBgra8},
    {Format::kB8G8R8X8Unorm, "B8G8R8X8_UNORM", 4, false, false, false, kBgrx8},
    {Format::kR8G8Unorm, "R8G8_UNORM", 2, false, false, false, kRg8},
    {Format::kR8Unorm, "R8_UNORM", 1, false, false, false, kR8},
    {Format::kR16Typeless, "R16_TYPELESS", 2, false, true, false, kR16},
    {Format::kR16Unorm, "R16_UNORM", 2, false, false, false, kR16},
    {Format::kD16Unorm, "D16_UNORM", 2, false, false, true, kR16},
    {Format::kR16Uint, "R16_UINT", 2, false, false, false, kR16},
    {Format::kR24G8Typeless, "R24G8_TYPELESS", 4, false, true, false, kR24},
    {Format::kD24UnormS8Uint, "D24_UNORM_S8_UINT", 4, false, false, true, kR24},
    {Format::kR24UnormX8Typeless, "R24_UNORM_X8", 4, false, false, false, kR24},
    {Format::kR32G8X24Typeless, "R32G8X24_TYPELESS", 8, false, true, false, kR32X24},
    {Format::kD32FloatS8X24Uint, "D32_FLOAT_S8X24_UINT", 8, false, false, true, kR32X24},
    {Format::kR32FloatX8X24Typeless, "R32_FLOAT_X8X24", 8, false, false, false, kR32X24},
    {Format::kR32Uint, "R32_UINT", 4, false, false, false, kR32},
    {Format::kR32Float, "R32_FLOAT", 4, false, false, false, kR32},
    {Format::kR32G32Float, "R32G32_FLOAT", 8, false, false, false, kRg32},
    {Format::kR32G32B32Float, "R32G32B32_FLOAT", 12, false, false, false, kRgb32},
    {Format::kR32G32B32A32Float, "R32G32B32A32_FLOAT", 16, false, false, false, kRgba32},
    {Format::kR16G16B16A16Float, "R16G16B16A16_FLOAT", 8, false, false, false, kRgba16},
    {Format::kR8G8B8A8Uint, "R8G8B8A8_UINT", 4, false, false, false, kRgba8},
    {Format::kBC1Unorm, "BC1_UNORM", 8, true, false, false, kBc1},
    {Format::kBC2Unorm, "BC2_UNORM", 16, true, false, false, kBc2},
    {Format::kBC3Unorm, "BC3_UNORM", 16, true, false, false, kBc3},
    {Format::kBC7Unorm, "BC7_UNORM", 16, true, false, false, kBc7},
    // Vertex element formats (never texture formats here).
    {Format::kR32Sint, "R32_SINT", 4, false, false, false, kNone},
    {Format::kR32G32Sint, "R32G32_SINT", 8, false, false, false, kNone},
    {Format::kR32G32Uint, "R32G32_UINT", 8, false, false, false, kNone},
    {Format::kR32G32B32Sint, "R32G32B32_SINT", 12, false, false, false, kNone},
    {Format::kR32G32B32Uint, "R32G32B32_UINT", 12, false, false, false, kNone},
    {Format::kR32G32B32A32Sint, "R32G32B32A32_SINT", 16, false, false, false, kNone},
    {Format::kR32G32B32A32Uint, "R32G32B32A32_UINT", 16, false, false, false, kNone},
    {Format::kR16Float, "R16_FLOAT", 2, false, false, false, kNone},
    {Format::kR16Sint, "R16_SINT", 2, false, false, false, kNone},
    {Format::kR16Snorm, "R16_SNORM", 2, false, false, false, kNone},
    {Format::kR16G16Float, "R16G16_FLOAT", 4, false, false, false, kNone},
    {Format::kR16G16Sint, "R16G16_SINT", 4, false, false, false, kNone},
    {Format::kR16G16Snorm, "R16G16_SNORM", 4, false, false, false, kNone},
    {Format::kR16G16Uint, "R16G16_UINT", 4, false, false, false, kNone},
    {Format::kR16G16Unorm, "R16G16_UNORM", 4, false, false, false, kNone},
    {Format::kR16G16B16A16Sint, "R16G16B16A16_SINT", 8, false, false, false, kNone},
    {Format::kR16G16B16A16Snorm, "R16G16B16A16_SNORM", 8, false, false, false, kNone},
    {Format::kR16G16B16A16Uint, "R16G16B16A16_UINT", 8, false, false, false, kNone},
    {Format::kR16G16B16A16Unorm, "R16G16B16A16_UNORM", 8, false, false, false, kNone},
    {Format::kR8Sint, "R8_SINT", 1, false, false, false, kNone},
    {Format::kR8Snorm, "R8_SNORM", 1, false, false, false, kNone},
    {Format::kR8Uint, "R8_UINT", 1, false, false, false, kNone},
    {Format::kR8G8Sint, "R8G8_SINT", 2, false, false, false, kNone},
    {Format::kR8G8Snorm, "R8G8_SNORM", 2, false, false, false, kNone},
    {Format::kR8G8Uint, "R8G8_UINT", 2, false, false, false, kNone},
    {Format::kR8G8B8A8Sint, "R8G8B8A8_SINT", 4, false, false, false, kNone},
    {Format::kR8G8B8A8Snorm, "R8G8B8A8_SNORM", 4, false, false, false, kNone},
};

const FormatInfo& Info(Format format) {
  for (const FormatInfo& info : kFormats)
    if (info.format == format) return info;
  return kFormats[0];
}

}  // namespace

const char* FormatName(Format format) { return Info(format).name; }
uint32_t FormatElementBytes(Format format) { return Info(format).bytes; }
bool FormatIsBlockCompressed(Format format) { return Info(format).block; }
bool FormatIsTypeless(Format format) { return Info(format).typeless; }
bool FormatIsDepth(Format format) { return Info(format).depth; }

uint32_t FormatRowBytes(Format format, uint32_t width) {
  const FormatInfo& info = Info(format);
  if (info.block) return std::max(1u, (width + 3) / 4) * info.bytes;
  return width * info.bytes;
}

uint32_t FormatRowCount(Format format, uint32_t height) {
  return Info(format).block ? std::max(1u, (height + 3) / 4) : height;
}

namespace detail {

std::string Printf(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

std::string Name(const Object* object) {
  if (!object) return "null";
  return Printf("#%llu", static_cast<unsigned long long>(object->serial()));
}

bool SameFamily(Format a, Format b) {
  const Family fa = Info(a).family;
  return fa != kNone && fa == Info(b).family;
}

uint32_t LevelCount(const Texture2DDesc& desc) {
  uint32_t full = 1;
  for (uint32_t size = std::max(desc.width, desc.height); size > 1; size >>= 1) ++full;
  return desc.mipLevels == 0 ? full : desc.mipLevels;
}

void Log(Device* device, std::string line) {
  if (device) device->Append(std::move(line));
}

}  // namespace detail
}  // namespace hal::gpu
