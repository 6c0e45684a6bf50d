#include "writers/xai_writer.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace xai {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// (hash, name) order: hashes unsigned, then the first differing lower-cased character as a
// signed byte.
bool Before(uint32_t ha, const std::string& a, uint32_t hb, const std::string& b) {
  if (ha != hb) return ha < hb;
  for (size_t i = 0;; ++i) {
    const int ca = static_cast<signed char>(Lower(i < a.size() ? a[i] : '\0'));
    const int cb = static_cast<signed char>(Lower(i < b.size() ? b[i] : '\0'));
    if (ca != cb) return ca < cb;
    if (ca == 0) return false;
  }
}

// In-order walk of the implicit tree (children 2k and 2k + 1, from 1) hands out the sorted
// files, so the table is a search tree in breadth-first order.
void Place(size_t k, size_t count, const std::vector<size_t>& sorted, size_t* next, std::vector<size_t>* slotOf) {
  if (k > count) return;
  Place(2 * k, count, sorted, next, slotOf);
  (*slotOf)[sorted[(*next)++]] = k - 1;
  Place(2 * k + 1, count, sorted, next, slotOf);
}

}  // namespace

void PutLe16(Bytes* b, size_t at, uint16_t v) {
  (*b)[at] = static_cast<uint8_t>(v);
  (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(Bytes* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe64(Bytes* b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t NameHash(const std::string& name) {
  uint32_t h = 0;
  for (char c : name) h = (h * 33u) ^ static_cast<uint8_t>(Lower(c));
  return h;
}

uint32_t CheckValue(const uint8_t* p, size_t n) {
  uint32_t h = 0;
  for (size_t i = 0; i < n; ++i) h = (h * 33u) ^ p[i];
  return h;
}

void Reseal(Bytes* archive) {
  const uint32_t count = (*archive)[12] | ((*archive)[13] << 8) | ((*archive)[14] << 16) |
                         (static_cast<uint32_t>((*archive)[15]) << 24);
  const size_t table = count * kEntrySize;
  PutLe32(archive, 24, CheckValue(archive->data() + kHeaderSize, table));
  PutLe32(archive, 28, static_cast<uint32_t>(table));
}

Bytes Build(const std::vector<File>& files, const Options& options, Layout* layout) {
  const size_t count = files.size();
  std::vector<uint32_t> hashes(count);
  for (size_t i = 0; i < count; ++i) hashes[i] = NameHash(files[i].name);

  std::vector<size_t> slotOf(count);
  if (options.treeOrder) {
    std::vector<size_t> sorted(count);
    std::iota(sorted.begin(), sorted.end(), 0);
    std::stable_sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) {
      return Before(hashes[a], files[a].name, hashes[b], files[b].name);
    });
    size_t next = 0;
    Place(1, count, sorted, &next, &slotOf);
  } else {
    std::iota(slotOf.begin(), slotOf.end(), 0);
  }

  const size_t namesOffset = kHeaderSize + count * kEntrySize;
  size_t nameBytes = 0;
  for (const File& f : files) nameBytes += f.name.size() + 1;
  const size_t dataOffset = (namesOffset + nameBytes + 15) & ~static_cast<size_t>(15);
  size_t total = dataOffset;
  std::vector<size_t> dataOf(count);
  for (size_t i = 0; i < count; ++i) {
    dataOf[i] = total;
    total += (files[i].data.size() + 15) & ~static_cast<size_t>(15);
  }

  Bytes out(total, 0);
  std::memcpy(out.data(), "XAST", 4);
  PutLe16(&out, 4, options.version);
  PutLe16(&out, 6, options.layout);
  PutLe32(&out, 8, options.memoryFlag);
  PutLe32(&out, 12, static_cast<uint32_t>(count));
  PutLe32(&out, 16, static_cast<uint32_t>(nameBytes));
  PutLe32(&out, 20, static_cast<uint32_t>(dataOffset));
  PutLe64(&out, 32, total);
  size_t name = namesOffset;
  for (size_t i = 0; i < count; ++i) {
    const size_t k = slotOf[i];
    PutLe32(&out, EntryField(k, 0), hashes[i]);
    PutLe32(&out, EntryField(k, 4), static_cast<uint32_t>(name));
    PutLe64(&out, EntryField(k, 16), files[i].data.size());
    PutLe64(&out, EntryField(k, 32), dataOf[i]);
    std::memcpy(out.data() + name, files[i].name.c_str(), files[i].name.size() + 1);
    name += files[i].name.size() + 1;
    if (!files[i].data.empty()) std::memcpy(out.data() + dataOf[i], files[i].data.data(), files[i].data.size());
  }
  Reseal(&out);
  if (layout) {
    layout->namesOffset = namesOffset;
    layout->dataOffset = dataOffset;
    layout->slotOfFile = slotOf;
    layout->dataOfFile = dataOf;
  }
  return out;
}

}  // namespace xai
