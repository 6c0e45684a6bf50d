#include "field/arb_cursor.h"

#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/le_bytes.h"

ArbCursor ArbCursorAt(const uint8_t* data, size_t size, size_t pos) { return ArbCursor{data, size, pos, false}; }

bool ArbCursor::Skip(size_t n) {
  if (failed || n > Left()) {
    failed = true;
    return false;
  }
  pos += n;
  return true;
}

bool ArbCursor::U16(uint16_t* out) {
  if (failed || Left() < 2) return !(failed = true);
  *out = ReadLeU16(data + pos);
  pos += 2;
  return true;
}

bool ArbCursor::U32(uint32_t* out) {
  if (failed || Left() < 4) return !(failed = true);
  *out = ReadLeU32(data + pos);
  pos += 4;
  return true;
}

bool ArbCursor::I32(int32_t* out) {
  uint32_t v = 0;
  if (!U32(&v)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool ArbCursor::F32(float* out) {
  uint32_t v = 0;
  if (!U32(&v)) return false;
  std::memcpy(out, &v, sizeof(v));
  return true;
}

bool ArbCursor::Text(char* dst, size_t capacity) {
  if (capacity) dst[0] = 0;
  uint16_t word = 0;
  uint32_t n = 0;
  if (!U16(&word) || !U32(&n)) return false;
  if (n < 1 || n > Left()) {
    ErrorLog("read arb : text length %u hen\n", n);
    failed = true;
    return false;
  }
  if (capacity) {
    size_t keep = n - 1;
    if (keep > capacity - 1) keep = capacity - 1;
    std::memcpy(dst, data + pos, keep);
    dst[keep] = 0;
  }
  pos += n;
  return true;
}
