#include "writers/map_table_writer.h"

#include <algorithm>
#include <cstring>

#include "writers/lz_writer.h"

namespace maptable {

namespace {

void PutMapTableLe32(Bytes* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

Bytes Write(const File& file) {
  Bytes out(static_cast<size_t>(file.headerBytes), 0);
  std::memcpy(out.data(), file.magic.data(), std::min<size_t>(file.magic.size(), 3));
  PutMapTableLe32(&out, 4, file.version);
  PutMapTableLe32(&out, 16, file.storedCount.value_or(file.recordCount));
  const uint32_t pool = file.storedPool.value_or(static_cast<uint32_t>(file.pool.size()));
  if (file.headerBytes >= 28) {
    PutMapTableLe32(&out, 20, file.storedFlagWords.value_or(static_cast<uint32_t>(file.flagWords.size())));
    PutMapTableLe32(&out, 24, pool);
  } else if (file.headerBytes >= 24) {
    PutMapTableLe32(&out, 20, pool);
  }
  Bytes body = file.records;
  for (int32_t w : file.flagWords) {
    body.resize(body.size() + 4);
    PutMapTableLe32(&body, body.size() - 4, static_cast<uint32_t>(w));
  }
  body.insert(body.end(), file.pool.begin(), file.pool.end());
  for (size_t at = 0; at < body.size(); at += 1024) {
    const Bytes piece = lz::PackSingle(body.data() + at, std::min<size_t>(1024, body.size() - at));
    out.insert(out.end(), piece.begin(), piece.end());
  }
  return out;
}

}  // namespace maptable
