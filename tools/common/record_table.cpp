#include "common/record_table.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "writers/lz_writer.h"
#include "writers/map_table_writer.h"

namespace records {

namespace {

using RecordBytes = std::vector<uint8_t>;

bool RecordsFail(std::string* why, const std::string& text) {
  *why = text;
  return false;
}

bool RecordsComment(const std::vector<std::string>& row) {
  return row.empty() || row[0].empty() || row[0].compare(0, 2, "//") == 0;
}

// The whole text as a whole number in [low, high].
bool RecordsWhole(const std::string& text, int64_t low, int64_t high, int64_t* out) {
  if (text.empty() || text.size() > 20) return false;
  errno = 0;
  char* end = nullptr;
  // Decimal, or hexadecimal after "0x"; a leading zero does not make octal.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const long long v = std::strtoll(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

void RecordsPut(RecordBytes* b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

constexpr int32_t kPcTableRecords = 20;

struct RecordsForm {
  bool map = false;
  bool pc = false;
  std::vector<std::string> files;
  std::string magic;
  uint32_t version = 0;
  int32_t header = 0;
  int64_t record = 0;
};

bool RecordsReadForm(const std::vector<std::string>& row, RecordsForm* form, std::string* why) {
  int64_t version = 0, header = 0, record = 0;
  if (row[0] == "maptable" && row.size() == 5) {
    if (row[1].size() != 3) return RecordsFail(why, "the magic is three letters");
    if (!RecordsWhole(row[2], 0, std::numeric_limits<uint32_t>::max(), &version))
      return RecordsFail(why, "cannot read the version");
    if (!RecordsWhole(row[3], 20, 28, &header) || header % 4 != 0) return RecordsFail(why, "the header is 20, 24 or 28 bytes");
    form->map = true;
    form->magic = row[1];
    form->version = static_cast<uint32_t>(version);
    form->header = static_cast<int32_t>(header);
  } else if (row[0] == "pctable" && row.size() >= 2) {
    form->pc = true;
    for (size_t i = 2; i < row.size(); ++i) {
      if (row[i].empty() || row[i].size() > 255) return RecordsFail(why, "a motion-set file name is 1 to 255 bytes");
      form->files.push_back(row[i]);
    }
    if (form->files.size() > 255) return RecordsFail(why, "at most 255 motion-set files");
  } else if (!(row[0] == "counted" && row.size() == 2)) {
    return RecordsFail(why,
                       "the first row is \"maptable,MAGIC,VERSION,HEADER,RECORD\", \"counted,RECORD\" or "
                       "\"pctable,RECORD,FILE...\"");
  }
  if (!RecordsWhole(form->pc ? row[1] : row.back(), 1, 1 << 16, &record))
    return RecordsFail(why, "cannot read the record size");
  form->record = record;
  return true;
}

// Appends one typed cell; the text area grows by "text" cells.
bool RecordsCell(const std::string& cell, bool textsAllowed, RecordBytes* record, std::string* texts,
                 std::vector<int32_t>* flags, std::string* why) {
  const size_t space = cell.find(' ');
  const std::string type = cell.substr(0, space);
  const std::string value = space == std::string::npos ? std::string() : cell.substr(space + 1);
  if (space == std::string::npos && type != "text") return RecordsFail(why, "\"" + cell + "\" has no value");
  int64_t n = 0;
  if (type == "i32") {
    if (!RecordsWhole(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), &n))
      return RecordsFail(why, "cannot read \"" + cell + "\"");
    RecordsPut(record, static_cast<uint32_t>(n), 4);
  } else if (type == "u32" || type == "u8") {
    const bool word = type == "u32";
    if (!RecordsWhole(value, 0, word ? std::numeric_limits<uint32_t>::max() : 255, &n))
      return RecordsFail(why, "cannot read \"" + cell + "\"");
    RecordsPut(record, static_cast<uint32_t>(n), word ? 4 : 1);
  } else if (type == "f32") {
    char* end = nullptr;
    const float f = std::strtof(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !std::isfinite(f)) return RecordsFail(why, "cannot read \"" + cell + "\"");
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    RecordsPut(record, bits, 4);
  } else if (type == "zero") {
    if (!RecordsWhole(value, 1, 1 << 16, &n)) return RecordsFail(why, "cannot read \"" + cell + "\"");
    record->insert(record->end(), static_cast<size_t>(n), 0);
  } else if (type == "chars") {
    const size_t gap = value.find(' ');
    const std::string text = gap == std::string::npos ? std::string() : value.substr(gap + 1);
    if (!RecordsWhole(value.substr(0, gap), 1, 1 << 16, &n)) return RecordsFail(why, "cannot read \"" + cell + "\"");
    if (static_cast<int64_t>(text.size()) >= n) return RecordsFail(why, "\"" + text + "\" does not fit its field");
    record->insert(record->end(), text.begin(), text.end());
    record->insert(record->end(), static_cast<size_t>(n) - text.size(), 0);
  } else if (type == "flag") {
    // A flag word after the records, not a byte of the record.
    if (!flags) return RecordsFail(why, "only the event-marker table's 28-byte header counts flag words");
    if (!RecordsWhole(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), &n))
      return RecordsFail(why, "cannot read \"" + cell + "\"");
    flags->push_back(static_cast<int32_t>(n));
  } else if (type == "text") {
    if (!textsAllowed) return RecordsFail(why, "this table holds no texts");
    if (value.find('\0') != std::string::npos) return RecordsFail(why, "a text holds a NUL byte");
    RecordsPut(record, static_cast<uint32_t>(texts->size()), 4);
    *texts += value;
    texts->push_back('\0');
  } else {
    return RecordsFail(why, "unknown cell type \"" + type + "\"");
  }
  return true;
}

}  // namespace

bool Write(const csv::Rows& rows, std::vector<uint8_t>* out, std::string* error) {
  RecordsForm form;
  bool haveForm = false;
  RecordBytes body;
  uint32_t count = 0;
  std::string texts(1, '\0');
  std::vector<int32_t> flagWords;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (RecordsComment(rows[r])) continue;
    std::string why;
    const std::string where = "row " + std::to_string(r + 1) + ": ";
    if (!haveForm) {
      if (!RecordsReadForm(rows[r], &form, &why)) return RecordsFail(error, where + why);
      haveForm = true;
      continue;
    }
    RecordBytes record;
    for (const std::string& cell : rows[r])
      if (!cell.empty() && !RecordsCell(cell, !form.pc && (!form.map || form.header >= 24), &record, &texts,
                                        form.map && form.header == 28 ? &flagWords : nullptr, &why))
        return RecordsFail(error, where + why);
    if (static_cast<int64_t>(record.size()) != form.record)
      return RecordsFail(error, where + std::to_string(record.size()) + " bytes, the record is " + std::to_string(form.record));
    body.insert(body.end(), record.begin(), record.end());
    ++count;
  }
  if (!haveForm) return RecordsFail(error, "no form row");
  // The game refuses such a table when it loads it: better said here.
  if (form.map && count == 0) return RecordsFail(error, "a map table holds at least one record");
  if (form.pc) {
    if (count > kPcTableRecords) return RecordsFail(error, "the party table holds 20 records");
    body.resize(static_cast<size_t>(kPcTableRecords * form.record), 0);
    out->assign(16, 0);
    out->push_back(static_cast<uint8_t>(form.files.size()));
    for (const std::string& f : form.files) {
      out->push_back(static_cast<uint8_t>(f.size()));
      out->insert(out->end(), f.begin(), f.end());
    }
    const lz::Bytes packed = lz::PackSingle(body.data(), body.size());
    out->insert(out->end(), packed.begin(), packed.end());
  } else if (form.map) {
    maptable::File file;
    file.magic = form.magic;
    file.version = form.version;
    file.headerBytes = form.header;
    file.records = body;
    file.recordCount = count;
    file.flagWords = flagWords;
    if (form.header >= 24) file.pool = texts;
    *out = maptable::Write(file);
  } else {
    out->clear();
    RecordsPut(out, count, 4);
    out->insert(out->end(), body.begin(), body.end());
    out->insert(out->end(), texts.begin(), texts.end());
  }
  return true;
}

}  // namespace records
