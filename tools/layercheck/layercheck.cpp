#include "layercheck/layercheck.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace layercheck {
namespace {

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

bool IsSource(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".inc";
}

// The text between the delimiters of an #include line, and whether it was <...>.
bool IncludeTarget(const std::string& line, std::string* target, bool* angled) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return false;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return false;
  const char close = line[i] == '"' ? '"' : '>';
  const size_t end = line.find(close, i + 1);
  if (end == std::string::npos) return false;
  *target = line.substr(i + 1, end - i - 1);
  *angled = close == '>';
  return true;
}

void CheckFile(const AreaTable& table, const std::string& area, const fs::path& path, const std::string& shown,
               std::vector<Finding>* out) {
  std::ifstream in(path);
  std::string line;
  const auto& uses = table.uses.at(area);
  for (int number = 1; std::getline(in, line); ++number) {
    std::string target;
    bool angled = false;
    if (!IncludeTarget(line, &target, &angled)) continue;
    if (angled) {
      for (const auto& [prefix, allowed] : table.systemHeaders)
        if (target.rfind(prefix, 0) == 0 && !Contains(allowed, area))
          out->push_back({shown, number, area + " may not include <" + target + ">"});
      continue;
    }
    const size_t slash = target.find('/');
    if (slash == std::string::npos) continue;
    const std::string used = target.substr(0, slash);
    if (!table.uses.count(used)) continue;  // not an area: a path of the area's own
    if (used != area && !Contains(uses, used)) {
      out->push_back({shown, number, area + " may not include " + used + " (\"" + target + "\")"});
      continue;
    }
    const auto internal = table.internalSuffix.find(used);
    if (used != area && internal != table.internalSuffix.end() && target.size() >= internal->second.size() &&
        target.compare(target.size() - internal->second.size(), std::string::npos, internal->second) == 0)
      out->push_back({shown, number, area + " may not include " + used + "'s internal header \"" + target + "\""});
  }
}

}  // namespace

bool ParseAreaTable(const std::string& text, AreaTable* table, std::string* error) {
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::vector<std::string> words = Words(line);
    if (words.empty() || words[0][0] == '#') continue;
    const std::string& head = words[0];
    if (head == "internal:" && words.size() == 3) {
      table->internalSuffix[words[1]] = words[2];
    } else if (head == "system:" && words.size() >= 2) {
      table->systemHeaders.push_back({words[1], {words.begin() + 2, words.end()}});
    } else if (head.size() > 1 && head.back() == ':' && head != "internal:" && head != "system:") {
      const std::string area = head.substr(0, head.size() - 1);
      for (size_t i = 1; i < words.size(); ++i)
        if (!table->uses.count(words[i])) {
          *error = "line " + std::to_string(number) + ": " + area + " uses " + words[i] + ", which has no earlier row";
          return false;
        }
      table->order.push_back(area);
      table->uses[area] = {words.begin() + 1, words.end()};
    } else {
      *error = "line " + std::to_string(number) + ": not a row: " + line;
      return false;
    }
  }
  if (table->order.empty()) {
    *error = "the table has no area";
    return false;
  }
  return true;
}

std::vector<Finding> CheckTree(const AreaTable& table, const std::string& root) {
  std::vector<Finding> findings;
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && IsSource(it->path())) files.push_back(it->path());
  if (ec) findings.push_back({root, 0, "cannot be read: " + ec.message()});
  std::sort(files.begin(), files.end());
  for (const fs::path& path : files) {
    const fs::path relative = path.lexically_relative(root);
    const std::string shown = relative.generic_string();
    const std::string area = relative.begin()->string();
    if (relative.begin() == relative.end() || std::next(relative.begin()) == relative.end()) {
      findings.push_back({shown, 0, "lies in no area folder"});
    } else if (!table.uses.count(area)) {
      findings.push_back({shown, 0, "area " + area + " has no row in the area table"});
    } else {
      CheckFile(table, area, path, shown, &findings);
    }
  }
  return findings;
}

}  // namespace layercheck
