// littxt SOURCE.csv HEADER.h TEXTS.csv ENUM COUNT
// Turns one literal-text source (rows of name, index, text; '#' starts a comment line) into
// the enum header the engine numbers its texts by and the two-column CSV of (name, text) it
// reads them from. Indices must lie in 0 .. COUNT - 1; names and indices are unique.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/csv.h"
#include "common/files.h"
#include "common/usage.h"

namespace {

bool Identifier(const std::string& s) {
  if (s.empty() || s.size() > 63 || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// A double-quoted field as the engine's reader takes it: '"' doubled, and '\'' doubled too
// (the reader turns a doubled single quote into one).
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"')
      out += "\"\"";
    else if (c == '\'')
      out += "''";
    else
      out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Usage usage{"littxt", "usage: littxt SOURCE.csv HEADER.h TEXTS.csv ENUM COUNT",
                           "Turns a literal-text source into the enum header of its text numbers and the CSV of "
                           "its texts."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc != 6) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[1], argv[2], argv[3]})) return 2;
  const std::string source = argv[1], enumName = argv[4];
  char* end = nullptr;
  const long count = std::strtol(argv[5], &end, 10);
  if (*end != '\0' || count < 1 || count > 100000 || !Identifier(enumName)) {
    std::fprintf(stderr, "littxt: ENUM must be a C name and COUNT a number 1-100000\n");
    return 2;
  }
  std::string text, error;
  if (!tools::ReadFile(source, &text)) {
    std::fprintf(stderr, "littxt: cannot read %s\n", source.c_str());
    return 1;
  }
  csv::Rows rows;
  std::vector<int> lines;
  if (!csv::Parse(text, &rows, &error, &lines)) {
    std::fprintf(stderr, "littxt: %s: %s\n", source.c_str(), error.c_str());
    return 1;
  }
  std::map<long, std::pair<std::string, std::string>> byIndex;
  std::set<std::string> names;
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    const int line = lines[r];
    if (row[0].empty() ? row.size() == 1 : row[0][0] == '#') continue;  // blank or comment line
    auto fail = [&](const std::string& what) {
      std::fprintf(stderr, "littxt: %s: line %d: %s\n", source.c_str(), line, what.c_str());
      return 1;
    };
    if (row.size() != 3) return fail("expected name,index,text");
    if (!Identifier(row[0])) return fail("name is not a C name of at most 63 characters: " + row[0]);
    const long index = std::strtol(row[1].c_str(), &end, 10);
    if (row[1].empty() || *end != '\0' || index < 0 || index >= count)
      return fail("index must be a number 0-" + std::to_string(count - 1) + ": " + row[1]);
    if (row[2].find_first_of("\r\n") != std::string::npos) return fail("text holds a line end");
    if (!names.insert(row[0]).second) return fail("name given twice: " + row[0]);
    if (byIndex.count(index)) return fail("index given twice: " + row[1]);
    byIndex[index] = {row[0], row[2]};
  }
  std::string header = "// Literal text numbers, made by littxt from " + source.substr(source.find_last_of('/') + 1) +
                       ". Edit that file, not this one.\n";
  header += "enum " + enumName + " {\n";
  std::string texts;
  for (const auto& [index, entry] : byIndex) {
    header += "  " + entry.first + " = " + std::to_string(index) + ",\n";
    texts += entry.first + "," + Quoted(entry.second) + "\n";
  }
  header += "};\n";
  return tools::WriteFile("littxt", argv[2], header) && tools::WriteFile("littxt", argv[3], texts) ? 0 : 1;
}
