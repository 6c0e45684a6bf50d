// The capture file: little-endian, written and read field by field. A header (magic, version,
// first frame, frame count), then records each starting with an op byte: the snapshot's objects
// as creation records carrying their current bytes, one bound-state record, the frames' calls
// (each frame ending with a Present record), and an end record. Objects are named by their
// serial on the recording device; 0 is null.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hal/gpu.h"

namespace hal::gpu::capfile {

constexpr char kMagic[8] = {'V', 'M', 'G', 'P', 'U', 'C', 'A', 'P'};
constexpr uint32_t kVersion = 1;

enum Op : uint8_t {
  kEnd = 0,
  kCreateBuffer = 1,
  kCreateTexture2D,
  kCreateShaderResourceView,
  kCreateRenderTargetView,
  kCreateDepthStencilView,
  kCreateBlendState,
  kCreateRasterizerState,
  kCreateDepthStencilState,
  kCreateSamplerState,
  kCreateQuery,
  kCreateShader,
  kCreateInputLayout,
  kCreateSwapChain,
  kSetIndexBuffer = 20,
  kSetVertexBuffers,
  kSetTopology,
  kSetInputLayout,
  kSetShader,
  kSetFixedProgram,
  kSetConstantBuffers,
  kSetShaderResources,
  kSetSamplers,
  kSetRenderTargets,
  kSetBlendState,
  kSetDepthStencilState,
  kSetRasterizerState,
  kSetViewports,
  kSetScissorRects,
  kDraw,
  kDrawIndexed,
  kDrawIndexedInstanced,
  kWriteMapped,
  kUpdateSubresource,
  kCopyResource,
  kCopySubresourceRegion,
  kClearRenderTargetView,
  kClearDepthStencilView,
  kBegin,
  kQueryEnd,
  kFlush,
  kClearState,
  kPresent = 50,
  kResizeBuffers,
  kBoundState = 60,
};

class Writer {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
  }
  void Ref(const Object* object) { U64(object ? object->serial() : 0); }
  void Blob(const void* data, size_t size) {
    U64(size);
    const auto* p = static_cast<const uint8_t*>(data);
    if (size) bytes_.insert(bytes_.end(), p, p + size);
  }
  void Text(const std::string& text) { Blob(text.data(), text.size()); }
  // A resource's bytes: their size, then them without their trailing zeros (streaming buffers
  // and targets are mostly empty).
  void Data(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t kept = size;
    while (kept > 0 && p[kept - 1] == 0) --kept;
    U64(size);
    Blob(p, kept);
  }
  std::vector<uint8_t>& bytes() { return bytes_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads within the bytes given; any read past their end leaves ok() false and answers zeros.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  size_t offset() const { return at_; }
  size_t left() const { return size_ - at_; }
  void Fail() { ok_ = false; }
  uint8_t U8() { return Take(1) ? data_[at_ - 1] : 0; }
  uint32_t U32() {
    if (!Take(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[at_ - 4 + i]) << (8 * i);
    return v;
  }
  uint64_t U64() {
    if (!Take(8)) return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(data_[at_ - 8 + i]) << (8 * i);
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() {
    const uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  // A length-prefixed run of bytes: a pointer into the data (null when it is not all there).
  const uint8_t* Blob(size_t* size) {
    const uint64_t n = U64();
    *size = 0;
    if (!ok_ || n > left()) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* p = data_ + at_;
    at_ += static_cast<size_t>(n);
    *size = static_cast<size_t>(n);
    return p;
  }
  // Bytes written by Writer::Data, whole again in scratch (or in place when nothing was cut);
  // null when they are not all there or their size is not the one expected. Without scratch
  // they are only checked (the answer is then not the bytes).
  const uint8_t* Data(size_t expected, std::vector<uint8_t>* scratch) {
    const uint64_t size = U64();
    size_t kept = 0;
    const uint8_t* p = Blob(&kept);
    if (!p || size != expected || kept > size) {
      ok_ = false;
      return nullptr;
    }
    if (kept == size || !scratch) return p;
    scratch->assign(static_cast<size_t>(size), 0);
    if (kept) std::memcpy(scratch->data(), p, kept);
    return scratch->data();
  }
  std::string Text(size_t max) {
    size_t n = 0;
    const uint8_t* p = Blob(&n);
    if (!p || n > max) {
      ok_ = false;
      return {};
    }
    return std::string(reinterpret_cast<const char*>(p), n);
  }

 private:
  bool Take(size_t n) {
    if (!ok_ || n > size_ - at_) {
      ok_ = false;
      return false;
    }
    at_ += n;
    return true;
  }
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

// Bytes of a texture subresource as the device lays it out (tight rows), 0 for a bad format.
inline size_t LevelBytes(Format format, uint32_t width, uint32_t height, uint32_t mip) {
  const uint32_t w = width >> mip ? width >> mip : 1;
  const uint32_t h = height >> mip ? height >> mip : 1;
  return static_cast<size_t>(FormatRowBytes(format, w)) * FormatRowCount(format, h);
}

// The bytes an UpdateSubresource reads from its data for this resource, 0 when the device refuses
// the call (so a replay knows the recorded bytes cover what the call will read).
size_t UpdateReadBytes(const Resource* resource, uint32_t subresource, const Box* box, uint32_t rowPitch);

}  // namespace hal::gpu::capfile
