// Writer of the map's seal regions ("text/mapmmsr.dat"): magic "MMSR", version, region count,
// mask pool size, the regions of eight little-endian words each (map id, three kept words,
// mask bytes per row, mask rows per floor, block total, mask offset), the mask pool, the end
// marker "EOF" and a zero byte. Plain standard C++.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sealregion {

using Bytes = std::vector<uint8_t>;

struct File {
  std::vector<std::array<int32_t, 8>> regions;
  Bytes masks;
  uint32_t magic = 0x52534D4Du;
  uint32_t version = 0x00010000u;
  uint32_t end = 0x00464F45u;
  // Stored apart from what is written, for files that lie about their contents.
  std::optional<uint32_t> storedCount;
  std::optional<uint32_t> storedSize;
};

Bytes Write(const File& file);

}  // namespace sealregion
