// vowrite --scenes IN.csv OUT.tbb | vowrite --lengths IN.csv OUT.dat
// Writes the situation-keyed voice lines and the sound lengths the game times them by.
// --scenes: each row is a voice line: speaker, situation key, voice number (-1 none), condition
// flag (-1 none), caption and speaker name (both optional: a line without a caption is only
// heard), then optionally the caption's chatter type, its duration and its duck byte. Written
// as "text/vo_scene.tbb": a 20-byte header (version 1, count, text size, two zero words),
// 36-byte records and the texts (offset 0 is the empty text, "none").
// --lengths: each row is a sound's file name (without folder or extension) and its length in
// milliseconds. Written as "text/seinfo.dat": a 32-byte header (version 1, count), then 40-byte
// entries of the lower-case name, its hash and the length.
// Rows whose first cell starts with '#' or "//", and empty rows, are skipped.
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/csv.h"
#include "common/files.h"
#include "common/usage.h"
#include "table/scene_voice.h"

namespace {

using csv::Integer;
using csv::PutU32;

bool Skipped(const std::vector<std::string>& row) {
  if (row.empty() || (row.size() == 1 && row[0].empty())) return true;
  return row[0].rfind("#", 0) == 0 || row[0].rfind("//", 0) == 0;
}

std::string RowError(size_t r, const std::string& what) { return "row " + std::to_string(r + 1) + ": " + what; }

bool WriteScenes(const csv::Rows& rows, std::vector<uint8_t>* out, std::string* error) {
  std::string texts(1, '\0');  // offset 0: no text
  auto text = [&texts](const std::string& s) -> int32_t {
    if (s.empty()) return 0;
    const auto at = static_cast<int32_t>(texts.size());
    texts += s;
    texts.push_back('\0');
    return at;
  };
  std::vector<uint8_t> records;
  int32_t count = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (Skipped(row)) continue;
    if (row.size() < 4 || row.size() > 9) {
      *error = RowError(r, "a voice line has 4 to 9 cells");
      return false;
    }
    int32_t numbers[4];
    for (int i = 0; i < 4; ++i)
      if (!Integer(row[static_cast<size_t>(i)], &numbers[i])) {
        *error = RowError(r, "cell " + std::to_string(i + 1) + " is no number");
        return false;
      }
    int32_t popup[3] = {0, 0, 0};
    for (size_t i = 6; i < row.size(); ++i)
      if (!Integer(row[i], &popup[i - 6])) {
        *error = RowError(r, "cell " + std::to_string(i + 1) + " is no number");
        return false;
      }
    for (const std::string& cell : row)
      if (cell.find('\0') != std::string::npos) {
        *error = RowError(r, "a cell holds a NUL byte");
        return false;
      }
    const int32_t caption = text(row.size() > 4 ? row[4] : "");
    const int32_t name = text(row.size() > 5 ? row[5] : "");
    for (int32_t v : {numbers[0], numbers[1], numbers[2], numbers[3], caption, name, popup[0], popup[1], popup[2]})
      PutU32(&records, static_cast<uint32_t>(v));
    ++count;
  }
  PutU32(out, 1);
  PutU32(out, static_cast<uint32_t>(count));
  PutU32(out, static_cast<uint32_t>(texts.size()));
  PutU32(out, 0);
  PutU32(out, 0);
  out->insert(out->end(), records.begin(), records.end());
  out->insert(out->end(), texts.begin(), texts.end());
  return true;
}

bool WriteLengths(const csv::Rows& rows, std::vector<uint8_t>* out, std::string* error) {
  std::vector<uint8_t> entries;
  int32_t count = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (Skipped(row)) continue;
    int32_t ms = 0;
    if (row.size() != 2 || !Integer(row[1], &ms)) {
      *error = RowError(r, "a length is a name and a number of milliseconds");
      return false;
    }
    std::string name = row[0];
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.empty() || name.size() > 31 || name.find_first_of("/\\.") != std::string::npos) {
      *error = RowError(r, "a name is 1 to 31 characters without folder or extension");
      return false;
    }
    const size_t at = entries.size();
    entries.resize(at + 32, 0);
    name.copy(reinterpret_cast<char*>(entries.data() + at), name.size());
    PutU32(&entries, SeInfoHash(name.c_str()));
    PutU32(&entries, static_cast<uint32_t>(ms));
    ++count;
  }
  out->assign(32, 0);
  (*out)[0] = 1;
  for (int i = 0; i < 4; ++i) (*out)[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i));
  out->insert(out->end(), entries.begin(), entries.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Usage usage{"vowrite", "usage: vowrite --scenes IN.csv OUT.tbb | vowrite --lengths IN.csv OUT.dat",
                           "Writes the situation-keyed voice lines (--scenes) or the sound lengths the captions and "
                           "the navigator time their lines by (--lengths) from a CSV source."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc != 4 || (mode != "--scenes" && mode != "--lengths")) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[2], argv[3]})) return 2;
  std::string text, error;
  if (!tools::ReadFile(argv[2], &text)) {
    std::fprintf(stderr, "vowrite: cannot read %s\n", argv[2]);
    return 1;
  }
  csv::Rows rows;
  std::vector<uint8_t> bytes;
  if (!csv::Parse(text, &rows, &error) ||
      !(mode == "--scenes" ? WriteScenes(rows, &bytes, &error) : WriteLengths(rows, &bytes, &error))) {
    std::fprintf(stderr, "vowrite: %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  return tools::WriteFile("vowrite", argv[3], bytes) ? 0 : 1;
}
