// The read cursor of the map argument files: little-endian values and text items, each read
// checked against the bytes present. A read past the end fails and the cursor stays failed.
#pragma once
#include <cstddef>
#include <cstdint>

struct ArbCursor {
  const uint8_t* data;
  size_t size;
  size_t pos;
  bool failed;

  size_t Left() const { return pos <= size ? size - pos : 0; }
  bool U16(uint16_t* out);
  bool U32(uint32_t* out);
  bool I32(int32_t* out);
  bool F32(float* out);
  bool Skip(size_t n);
  // A text item: a 16-bit word, a 32-bit count n (the zero included), n bytes. Refused unless
  // 1 <= n <= the bytes left; at most capacity - 1 bytes are kept and dst always ends in a zero.
  bool Text(char* dst, size_t capacity);
};

ArbCursor ArbCursorAt(const uint8_t* data, size_t size, size_t pos);
