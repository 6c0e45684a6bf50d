// 64-bit FNV-1a over bytes: the digests of traces and the picture keys that only need any
// changed byte to change the result.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint64_t kFnv1a64Basis = 0xCBF29CE484222325ull;

// Continues the digest h over the bytes.
inline uint64_t Fnv1a64(const void* data, size_t size, uint64_t h = kFnv1a64Basis) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}
