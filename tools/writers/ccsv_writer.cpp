#include "writers/ccsv_writer.h"

#include <algorithm>
#include <cstring>

#include "writers/lz_writer.h"

namespace ccsv {

namespace {

void Put32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes OffsetBytes(const Table& t) {
  Bytes b;
  for (uint32_t o : t.offsets) Put32(&b, o);
  return b;
}

void Append(Bytes* out, const Bytes& more) { out->insert(out->end(), more.begin(), more.end()); }

}  // namespace

Table FromRows(const Rows& rows) {
  Table t;
  t.rows = static_cast<int32_t>(rows.size());
  for (const auto& r : rows) t.columns = std::max(t.columns, static_cast<int32_t>(r.size()));
  t.pool.push_back(0);  // the shared empty text
  for (const auto& r : rows) {
    for (int32_t c = 0; c < t.columns; ++c) {
      if (c >= static_cast<int32_t>(r.size()) || r[c].empty()) {
        t.offsets.push_back(0);
        continue;
      }
      t.offsets.push_back(static_cast<uint32_t>(t.pool.size()));
      t.pool.insert(t.pool.end(), r[c].begin(), r[c].end());
      t.pool.push_back(0);
    }
  }
  return t;
}

Bytes Plain(const Table& t) {
  Bytes out;
  Put32(&out, static_cast<uint32_t>(t.columns));
  Put32(&out, static_cast<uint32_t>(t.rows));
  Put32(&out, static_cast<uint32_t>(t.pool.size()));
  Append(&out, t.pool);
  Append(&out, OffsetBytes(t));
  return out;
}

Bytes Packed(const Table& t, uint32_t version) {
  Bytes out(8);
  std::memcpy(out.data(), "CCSVFILE", 8);
  Put32(&out, version);
  Put32(&out, static_cast<uint32_t>(t.columns));
  Put32(&out, static_cast<uint32_t>(t.rows));
  Put32(&out, static_cast<uint32_t>(t.pool.size()));
  if (!t.pool.empty()) Append(&out, lz::PackSingle(t.pool.data(), t.pool.size()));
  const Bytes offsets = OffsetBytes(t);
  if (!offsets.empty()) Append(&out, lz::PackSingle(offsets.data(), offsets.size()));
  return out;
}

std::string CsvText(const Rows& rows) {
  std::string out;
  for (const auto& r : rows) {
    for (size_t c = 0; c < r.size(); ++c) {
      if (c) out += ',';
      const std::string& cell = r[c];
      if (cell.find_first_of(",\"\r\n'") == std::string::npos) {
        out += cell;
        continue;
      }
      out += '"';
      for (char ch : cell) {
        if (ch == '"') out += '"';
        out += ch;
      }
      out += '"';
    }
    out += '\n';
  }
  return out;
}

}  // namespace ccsv
