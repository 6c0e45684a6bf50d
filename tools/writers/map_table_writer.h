// Writer of the binary map tables ("text/mapmenu.tbb" and its kin): the raw header (three
// letters and a zero, version, the record count at 16, then the pool size at 20, or the flag
// word count at 20 and the pool size at 24 in a 28-byte header; a 20-byte header stores no
// pool), then the records, the flag words and the pool packed in pieces that unpack to 1024
// bytes each (the last to the rest). Plain standard C++.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace maptable {

using Bytes = std::vector<uint8_t>;

struct File {
  std::string magic;  // three letters
  uint32_t version = 0;
  int32_t headerBytes = 24;
  Bytes records;
  uint32_t recordCount = 0;
  std::vector<int32_t> flagWords;
  std::string pool;
  // Stored apart from what is written, for files that lie about their contents.
  std::optional<uint32_t> storedCount;
  std::optional<uint32_t> storedFlagWords;
  std::optional<uint32_t> storedPool;
};

Bytes Write(const File& file);

}  // namespace maptable
