// Writer of asset archives for tests: the 48-byte header, the entries ordered as the implicit
// search tree, the name block, the check value and the data region. Plain standard C++.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xai {

using Bytes = std::vector<uint8_t>;

struct File {
  std::string name;  // as stored: the path below the mount prefix
  Bytes data;
};

struct Options {
  uint16_t version = 0;
  uint16_t layout = 0x0101;
  uint32_t memoryFlag = 1;
  bool treeOrder = true;  // false: entries in the given order
};

constexpr size_t kHeaderSize = 48;
constexpr size_t kEntrySize = 48;

// Where things went, for tests that damage an archive.
struct Layout {
  size_t namesOffset = 0;
  size_t dataOffset = 0;
  std::vector<size_t> slotOfFile;  // entry slot (0-based) of each given file
  std::vector<size_t> dataOfFile;  // offset of each file's data
};

Bytes Build(const std::vector<File>& files, const Options& options = {}, Layout* layout = nullptr);

// The name hash: h = h * 33 XOR c over the ASCII-lower-cased bytes.
uint32_t NameHash(const std::string& name);
// The check value over n bytes.
uint32_t CheckValue(const uint8_t* p, size_t n);
// Recomputes the check value after an edit of the entry table (covering the whole table).
void Reseal(Bytes* archive);

void PutLe16(Bytes* b, size_t at, uint16_t v);
void PutLe32(Bytes* b, size_t at, uint32_t v);
void PutLe64(Bytes* b, size_t at, uint64_t v);
// Byte offset of a field of entry slot k.
inline size_t EntryField(size_t k, size_t field) { return kHeaderSize + k * kEntrySize + field; }

}  // namespace xai
