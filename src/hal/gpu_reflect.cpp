// Reads the resource-definition chunk ("RDEF") of a shader byte code container: the bound
// resources with their type and register, and the constant buffers with their sizes. Every
// offset is checked against the bytes given.
#include <algorithm>
#include <cstring>

#include "hal/gpu.h"

namespace hal::gpu {
namespace {

bool Read32(const uint8_t* base, size_t size, size_t at, uint32_t* out) {
  if (at > size || size - at < 4) return false;
  *out = static_cast<uint32_t>(base[at]) | static_cast<uint32_t>(base[at + 1]) << 8 |
         static_cast<uint32_t>(base[at + 2]) << 16 | static_cast<uint32_t>(base[at + 3]) << 24;
  return true;
}

// A zero-terminated name at an offset of the chunk, or null.
const char* NameAt(const uint8_t* chunk, size_t size, uint32_t offset) {
  if (offset >= size) return nullptr;
  const void* end = std::memchr(chunk + offset, 0, size - offset);
  return end ? reinterpret_cast<const char*>(chunk + offset) : nullptr;
}

constexpr uint32_t kTypeConstantBuffer = 0;
constexpr size_t kBindingBytes = 32;
constexpr size_t kBufferBytes = 24;

// The "RDEF" chunk of a container: 1 found, 0 none, -1 unreadable.
int32_t FindResourceChunk(const void* code, size_t size, const uint8_t** chunk, size_t* chunkSize) {
  *chunk = nullptr;
  *chunkSize = 0;
  const auto* bytes = static_cast<const uint8_t*>(code);
  if (!bytes || size < 32 || std::memcmp(bytes, "DXBC", 4) != 0) return -1;
  uint32_t chunkCount = 0;
  if (!Read32(bytes, size, 28, &chunkCount) || chunkCount > (size - 32) / 4) return -1;
  for (uint32_t i = 0; i < chunkCount; ++i) {
    uint32_t offset = 0, length = 0;
    if (!Read32(bytes, size, 32 + i * 4, &offset) || !Read32(bytes, size, size_t{offset} + 4, &length)) return -1;
    if (std::memcmp(bytes + offset, "RDEF", 4) != 0) continue;
    if (size_t{offset} + 8 > size || length > size - offset - 8) return -1;
    *chunk = bytes + offset + 8;
    *chunkSize = length;
    return 1;
  }
  return 0;
}

}  // namespace

int32_t ReflectConstantBuffers(const void* code, size_t size, uint32_t sizes[kReflectRegisters]) {
  for (int i = 0; i < kReflectRegisters; ++i) sizes[i] = 0;
  const uint8_t* chunk = nullptr;
  size_t chunkSize = 0;
  const int32_t found = FindResourceChunk(code, size, &chunk, &chunkSize);
  if (found <= 0) return found;
  uint32_t bufferCount = 0, bufferOffset = 0, bindingCount = 0, bindingOffset = 0;
  if (!Read32(chunk, chunkSize, 0, &bufferCount) || !Read32(chunk, chunkSize, 4, &bufferOffset) ||
      !Read32(chunk, chunkSize, 8, &bindingCount) || !Read32(chunk, chunkSize, 12, &bindingOffset))
    return -1;
  if (bufferCount > chunkSize / kBufferBytes || bindingCount > chunkSize / kBindingBytes) return -1;
  int32_t count = 0;
  for (uint32_t i = 0; i < bindingCount; ++i) {
    const size_t at = bindingOffset + i * kBindingBytes;
    uint32_t nameOffset = 0, type = 0, bindPoint = 0;
    if (!Read32(chunk, chunkSize, at, &nameOffset) || !Read32(chunk, chunkSize, at + 4, &type) ||
        !Read32(chunk, chunkSize, at + 20, &bindPoint))
      return -1;
    if (type != kTypeConstantBuffer || bindPoint >= kReflectRegisters) continue;
    const char* name = NameAt(chunk, chunkSize, nameOffset);
    if (!name) return -1;
    // The constant buffer of the same name gives the size.
    for (uint32_t b = 0; b < bufferCount; ++b) {
      const size_t bufferAt = bufferOffset + b * kBufferBytes;
      uint32_t bufferName = 0, bufferSize = 0;
      if (!Read32(chunk, chunkSize, bufferAt, &bufferName) || !Read32(chunk, chunkSize, bufferAt + 12, &bufferSize))
        return -1;
      const char* other = NameAt(chunk, chunkSize, bufferName);
      if (other && std::strcmp(other, name) == 0) {
        sizes[bindPoint] = bufferSize;
        break;
      }
    }
    if (static_cast<int32_t>(bindPoint) + 1 > count) count = static_cast<int32_t>(bindPoint) + 1;
  }
  return count;
}

int32_t ReflectBindings(const void* code, size_t size, ReflectedBinding* out, int32_t max) {
  const uint8_t* chunk = nullptr;
  size_t chunkSize = 0;
  const int32_t found = FindResourceChunk(code, size, &chunk, &chunkSize);
  if (found <= 0) return found;
  uint32_t bindingCount = 0, bindingOffset = 0;
  if (!Read32(chunk, chunkSize, 8, &bindingCount) || !Read32(chunk, chunkSize, 12, &bindingOffset) ||
      bindingCount > chunkSize / kBindingBytes)
    return -1;
  for (uint32_t i = 0; i < bindingCount; ++i) {
    const size_t at = bindingOffset + i * kBindingBytes;
    uint32_t nameOffset = 0, type = 0, bindPoint = 0;
    if (!Read32(chunk, chunkSize, at, &nameOffset) || !Read32(chunk, chunkSize, at + 4, &type) ||
        !Read32(chunk, chunkSize, at + 20, &bindPoint))
      return -1;
    const char* name = NameAt(chunk, chunkSize, nameOffset);
    if (!name) return -1;
    if (out && static_cast<int32_t>(i) < max) {
      ReflectedBinding& binding = out[i];
      binding.type = static_cast<int32_t>(type);
      binding.bindPoint = static_cast<int32_t>(bindPoint);
      std::strncpy(binding.name, name, sizeof binding.name - 1);
      binding.name[sizeof binding.name - 1] = '\0';
    }
  }
  return static_cast<int32_t>(bindingCount);
}

bool ReflectCreator(const void* code, size_t size, char* out, size_t outSize) {
  if (!out || outSize == 0) return false;
  out[0] = '\0';
  const uint8_t* chunk = nullptr;
  size_t chunkSize = 0;
  if (FindResourceChunk(code, size, &chunk, &chunkSize) <= 0) return false;
  uint32_t creatorOffset = 0;
  if (!Read32(chunk, chunkSize, 24, &creatorOffset) || creatorOffset == 0) return false;
  const char* name = NameAt(chunk, chunkSize, creatorOffset);
  if (!name) return false;
  std::strncpy(out, name, outSize - 1);
  out[outSize - 1] = '\0';
  return true;
}

bool ShaderContainerWhole(const void* code, size_t size, size_t* damagedAt, const char** why) {
  const auto* bytes = static_cast<const uint8_t*>(code);
  auto fail = [&](size_t at, const char* reason) {
    *damagedAt = at;
    *why = reason;
    return false;
  };
  if (!bytes || size < 4 || std::memcmp(bytes, "DXBC", 4) != 0) return fail(0, "no shader container tag");
  uint32_t total = 0, chunks = 0;
  if (!Read32(bytes, size, 24, &total) || !Read32(bytes, size, 28, &chunks)) return fail(size, "the header is cut");
  if (total != size) return fail(std::min<size_t>(total, size), total > size ? "cut short" : "longer than it says");
  if (chunks > (size - 32) / 4) return fail(28, "more chunks than bytes");
  const size_t table = 32 + size_t{chunks} * 4;
  for (uint32_t i = 0; i < chunks; ++i) {
    uint32_t offset = 0, length = 0;
    Read32(bytes, size, 32 + size_t{i} * 4, &offset);
    if (offset < table || !Read32(bytes, size, size_t{offset} + 4, &length)) return fail(32 + size_t{i} * 4, "a chunk outside the file");
    if (length > size - offset - 8) return fail(offset + 4, "a chunk runs past the end");
  }
  return true;
}

}  // namespace hal::gpu
