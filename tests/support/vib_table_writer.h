// The pad-vibration pattern file "text/vib.tbb": a 24-byte header (version, count, three unread
// words, extra byte count), 28-byte patterns, then the extra bytes. The stored count and extra
// size may be given apart from what is written.
#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace vib_table {

struct Pattern {
  int32_t key;
  float left;
  float right;
  float attack;
  float hold;
  float release;
};

inline void Put32(std::vector<uint8_t>* b, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutFloat(std::vector<uint8_t>* b, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(b, v);
}

inline std::vector<uint8_t> Table(const std::vector<Pattern>& patterns, int32_t version = 1,
                                  std::optional<int32_t> storedCount = std::nullopt, int32_t extraBytes = 0,
                                  std::optional<int32_t> storedExtra = std::nullopt) {
  std::vector<uint8_t> b;
  Put32(&b, static_cast<uint32_t>(version));
  Put32(&b, static_cast<uint32_t>(storedCount.value_or(static_cast<int32_t>(patterns.size()))));
  for (int32_t i = 0; i < 3; ++i) Put32(&b, 0);
  Put32(&b, static_cast<uint32_t>(storedExtra.value_or(extraBytes)));
  for (const Pattern& p : patterns) {
    Put32(&b, static_cast<uint32_t>(p.key));
    PutFloat(&b, p.left);
    PutFloat(&b, p.right);
    PutFloat(&b, p.attack);
    PutFloat(&b, p.hold);
    PutFloat(&b, p.release);
    Put32(&b, 0);
  }
  b.insert(b.end(), static_cast<size_t>(extraBytes), 0xEE);
  return b;
}

}  // namespace vib_table
