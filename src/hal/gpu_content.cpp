// What the reference device knows of a subresource's bytes: a version that every write renews,
// whether every pixel holds one value, and whether the bytes are a copy of another
// subresource's. The facts let a draw, a clear or a copy that would leave the bytes as they are
// do nothing, and let a draw that samples one value everywhere shade it once.
#include <atomic>
#include <cstring>

#include "hal/gpu.h"
#include "hal/gpu_internal.h"

namespace hal::gpu::detail {
namespace {

uint64_t NextVersion() {
  static std::atomic<uint64_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Whether every pixel of the level is the first one's bytes.
bool Uniform(const Subresource& s, uint32_t texelBytes) {
  const size_t rowBytes = static_cast<size_t>(s.width) * texelBytes;
  if (rowBytes == 0 || rowBytes > s.rowPitch) return false;
  const uint8_t* first = s.bytes;
  for (size_t x = texelBytes; x < rowBytes; x += texelBytes)
    if (std::memcmp(first + x, first, texelBytes) != 0) return false;
  for (uint32_t y = 1; y < s.rowCount; ++y)
    if (std::memcmp(s.bytes + static_cast<size_t>(y) * s.rowPitch, first, rowBytes) != 0) return false;
  return true;
}

}  // namespace

void ContentWritten(const Subresource& s) { s.content.version = NextVersion(); }

void ContentFilled(const Subresource& s, const uint8_t* pixel, uint32_t size) {
  SubresourceContent& c = s.content;
  c.version = NextVersion();
  c.solidAt = c.version;
  c.solid = size <= sizeof c.pixel;
  std::memset(c.pixel, 0, sizeof c.pixel);
  if (c.solid) std::memcpy(c.pixel, pixel, size);
}

void ContentDepthWritten(const Subresource& s, uint32_t depthBytes, uint32_t pixelBytes) {
  SubresourceContent& c = s.content;
  const bool current = c.version != 0;
  bool kept = false;
  if (current && c.solidAt == c.version && c.solid && pixelBytes <= sizeof c.rest) {
    std::memcpy(c.rest, c.pixel, sizeof c.rest);
    c.restFrom = depthBytes;
    kept = true;
  } else if (current && c.restAt == c.version) {
    c.restFrom = c.restFrom > depthBytes ? c.restFrom : depthBytes;
    kept = true;
  }
  c.version = NextVersion();
  if (kept && depthBytes < pixelBytes) c.restAt = c.version;
}

bool ContentBytesCurrent(const Subresource& s) {
  const SubresourceContent& c = s.content;
  return c.version != 0 && c.bytesAt == c.version;
}

void ContentBytesMatch(const Subresource& s) {
  if (s.content.version == 0) s.content.version = NextVersion();
  s.content.bytesAt = s.content.version;
}

bool ContentKnownSolid(const Subresource& s, const uint8_t* pixel, uint32_t size) {
  const SubresourceContent& c = s.content;
  return c.version != 0 && c.solidAt == c.version && c.solid && size <= sizeof c.pixel &&
         std::memcmp(c.pixel, pixel, size) == 0;
}

const uint8_t* ContentSolidKnown(const Subresource& s) {
  const SubresourceContent& c = s.content;
  return c.version != 0 && c.solidAt == c.version && c.solid ? c.pixel : nullptr;
}

const uint8_t* ContentSolid(const Subresource& s, uint32_t texelBytes) {
  SubresourceContent& c = s.content;
  if (texelBytes == 0 || texelBytes > sizeof c.pixel || !s.bytes) return nullptr;
  if (c.version == 0) c.version = NextVersion();
  if (c.solidAt != c.version) {
    c.solidAt = c.version;
    c.solid = Uniform(s, texelBytes);
    std::memset(c.pixel, 0, sizeof c.pixel);
    if (c.solid) std::memcpy(c.pixel, s.bytes, texelBytes);
  }
  // A fill's pixel may be wider than the texels read (a typeless view of a depth format).
  return c.solid ? c.pixel : nullptr;
}

void ContentCopied(const Subresource& dest, const Subresource& source, uint32_t mask) {
  SubresourceContent& c = dest.content;
  c.version = NextVersion();
  if (source.content.version == 0) source.content.version = NextVersion();
  c.sameAt = c.version;
  c.same = &source;
  c.sameVersion = source.content.version;
  c.sameMask = mask;
  // A copy of every byte of a level of one value is of that value too.
  const SubresourceContent& from = source.content;
  if (mask == ~0u && from.solidAt == from.version && from.solid) {
    c.solidAt = c.version;
    c.solid = true;
    std::memcpy(c.pixel, from.pixel, sizeof c.pixel);
  }
}

bool ContentHolds(const Subresource& dest, const Subresource& source, uint32_t mask) {
  auto copyOf = [mask](const Subresource& a, const Subresource& b) {
    const SubresourceContent& c = a.content;
    return c.version != 0 && c.sameAt == c.version && c.same == &b && c.sameVersion == b.content.version &&
           (mask & ~c.sameMask) == 0;
  };
  // Two levels known to hold one and the same pixel everywhere (pixels of the same size) are alike too.
  const SubresourceContent& a = dest.content;
  const SubresourceContent& b = source.content;
  const bool alike = a.version != 0 && b.version != 0 && a.solidAt == a.version && b.solidAt == b.version && a.solid &&
                     b.solid && dest.width == source.width && dest.height == source.height &&
                     dest.rowPitch == source.rowPitch && std::memcmp(a.pixel, b.pixel, sizeof a.pixel) == 0;
  return &dest == &source || alike || copyOf(dest, source) || copyOf(source, dest);
}

}  // namespace hal::gpu::detail
