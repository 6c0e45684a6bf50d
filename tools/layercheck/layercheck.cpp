#include "layercheck/layercheck.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <tuple>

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

bool IsHeader(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".h" || ext == ".hpp";
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

struct Token {
  std::string_view text;
  int line = 0;
};

// The tokens of a source text without comments and preprocessor lines; a string or character
// literal is one token "\"\"", punctuation one token per character.
std::vector<Token> Tokenize(std::string_view s) {
  static constexpr std::string_view kLiteral = "\"\"";
  std::vector<Token> out;
  int line = 1;
  bool lineStart = true;
  const size_t n = s.size();
  auto skipTo = [&](size_t from, size_t to) {  // past [from, to), counting lines
    to = std::min(to, n);
    line += static_cast<int>(std::count(s.begin() + from, s.begin() + to, '\n'));
    return to;
  };
  for (size_t i = 0; i < n;) {
    const char c = s[i];
    if (c == '\n') {
      ++line, ++i, lineStart = true;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      i = std::min(s.find('\n', i), n);
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      const size_t end = s.find("*/", i + 2);
      i = skipTo(i, end == std::string_view::npos ? n : end + 2);
    } else if (c == '#' && lineStart) {  // a directive, with its continued lines
      size_t end = i;
      while (end < n && (s[end] != '\n' || s[end - 1] == '\\')) ++end;
      i = skipTo(i, end);
    } else if (IsWordChar(c)) {
      size_t end = i;
      const bool number = std::isdigit(static_cast<unsigned char>(c));
      while (end < n && (IsWordChar(s[end]) || (number && (s[end] == '.' || s[end] == '\'')))) ++end;
      lineStart = false;
      if (!number && s[end - 1] == 'R' && end < n && s[end] == '"') {  // raw string
        const size_t open = s.find('(', end);
        const std::string close = ")" + std::string(s.substr(end + 1, open - end - 1)) + "\"";
        const size_t stop = open == std::string_view::npos ? n : s.find(close, open);
        out.push_back({kLiteral, line});
        i = skipTo(i, stop == std::string_view::npos ? n : stop + close.size());
        continue;
      }
      out.push_back({s.substr(i, end - i), line});
      i = end;
    } else if (c == '"' || c == '\'') {
      size_t end = i + 1;
      while (end < n && s[end] != c && s[end] != '\n') end += s[end] == '\\' ? 2 : 1;
      out.push_back({kLiteral, line});
      lineStart = false;
      i = skipTo(i, end + 1);
    } else {
      out.push_back({s.substr(i, 1), line});
      lineStart = false;
      ++i;
    }
  }
  return out;
}

// A class or struct named at namespace scope, qualified by its namespaces.
struct ClassName {
  std::string name;
  std::string key;  // "class" or "struct"
  int line = 0;
};

// The classes a source text forward-declares ("class X;") and, unless defined is null, defines
// ("class X {", "class X : ...", "struct X final {", templates too) at namespace scope, also
// inside namespaces. Nested classes and declarations inside functions are not at namespace scope.
void ScanClasses(std::string_view text, std::vector<ClassName>* declared, std::vector<ClassName>* defined) {
  const std::vector<Token> t = Tokenize(text);
  auto at = [&](size_t i) { return i < t.size() ? t[i].text : std::string_view(); };
  auto skipBalanced = [&](size_t i, std::string_view open, std::string_view close) {  // i at open; returns past close
    int depth = 0;
    for (; i < t.size(); ++i) {
      if (t[i].text == open) ++depth;
      if (t[i].text == close && --depth == 0) return i + 1;
    }
    return i;
  };
  // One entry per open brace: the namespace's name, "" for extern "C", "{" for any other.
  std::vector<std::string> scopes;
  bool statementStart = true;
  for (size_t i = 0; i < t.size(); ++i) {
    const std::string_view w = t[i].text;
    const bool start = statementStart;
    // A line that follows a ")" at its end starts a statement too: a macro used without ";".
    statementStart = w == ";" || w == "{" || w == "}" || (w == ")" && i + 1 < t.size() && t[i + 1].line > t[i].line);
    if (w == "{") scopes.push_back("{");
    if (w == "}" && !scopes.empty()) scopes.pop_back();
    if (!start || std::find(scopes.begin(), scopes.end(), "{") != scopes.end()) continue;
    if (w == "inline" && at(i + 1) == "namespace") {
      statementStart = true;
    } else if (w == "namespace") {
      std::string name;
      size_t j = i + 1;
      for (; j < t.size() && t[j].text != "{" && t[j].text != "=" && t[j].text != ";"; ++j)
        if (t[j].text != "inline") name += t[j].text;
      if (at(j) != "{") continue;
      scopes.push_back(name.empty() ? "(anonymous)" : name);
      i = j;
      statementStart = true;
    } else if (w == "extern" && at(i + 1) == "\"\"" && at(i + 2) == "{") {
      scopes.push_back("");
      i += 2;
      statementStart = true;
    } else if (w == "template" && at(i + 1) == "<") {
      size_t j = i + 1;
      for (int angle = 0, paren = 0; j < t.size(); ++j) {
        const std::string_view x = t[j].text;
        paren += (x == "(") - (x == ")");
        if (paren == 0 && x == "<") ++angle;
        if (paren == 0 && x == ">" && --angle == 0) break;
      }
      i = j;
      statementStart = true;
    } else if (w == "class" || w == "struct") {
      size_t j = i + 1;
      while (true) {  // attributes before the name
        if (at(j) == "alignas" || at(j) == "__attribute__" || at(j) == "__declspec")
          j = skipBalanced(j + 1, "(", ")");
        else if (at(j) == "[" && at(j + 1) == "[")
          j = skipBalanced(j, "[", "]");
        else
          break;
      }
      if (j >= t.size() || !IsWordChar(t[j].text[0]) || std::isdigit(static_cast<unsigned char>(t[j].text[0])))
        continue;
      std::string name;
      for (const std::string& scope : scopes)
        if (!scope.empty()) name += scope + "::";
      name += t[j].text;
      size_t k = j + 1;
      if (at(k) == "final") ++k;
      if (at(k) == ";")
        declared->push_back({name, std::string(w), t[j].line});
      else if (defined && (at(k) == "{" || (at(k) == ":" && at(k + 1) != ":")))
        defined->push_back({name, std::string(w), t[j].line});
      i = j;
    }
  }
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

void CheckIncludes(const AreaTable& table, const std::string& area, const std::string& text, const std::string& shown,
                   std::vector<Finding>* out) {
  std::istringstream in(text);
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
  struct Declaration {
    std::string file, area;
    ClassName type;
  };
  std::vector<Declaration> declarations;                      // forward declarations, any source file
  std::map<std::string, std::vector<std::string>> definedIn;  // class -> areas whose headers define it
  for (const fs::path& path : files) {
    const fs::path relative = path.lexically_relative(root);
    const std::string shown = relative.generic_string();
    const std::string area = relative.begin()->string();
    if (relative.begin() == relative.end() || std::next(relative.begin()) == relative.end()) {
      findings.push_back({shown, 0, "lies in no area folder"});
    } else if (!table.uses.count(area)) {
      findings.push_back({shown, 0, "area " + area + " has no row in the area table"});
    } else {
      std::ifstream in(path, std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      CheckIncludes(table, area, text, shown, &findings);
      std::vector<ClassName> declared, defined;
      ScanClasses(text, &declared, IsHeader(path) ? &defined : nullptr);
      for (ClassName& type : declared) declarations.push_back({shown, area, std::move(type)});
      for (const ClassName& type : defined) {
        std::vector<std::string>& areas = definedIn[type.name];
        if (!Contains(areas, area)) areas.push_back(area);
      }
    }
  }
  // A forward declaration of another area's class uses that area as an include of it would.
  for (const Declaration& d : declarations) {
    const auto owners = definedIn.find(d.type.name);
    if (owners == definedIn.end() || Contains(owners->second, d.area)) continue;
    const auto& uses = table.uses.at(d.area);
    if (std::any_of(owners->second.begin(), owners->second.end(), [&](const auto& a) { return Contains(uses, a); }))
      continue;
    findings.push_back({d.file, d.type.line,
                        d.area + " may not forward-declare " + owners->second.front() + "'s " +
                            d.type.key + " " + d.type.name});
  }
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return std::tie(a.file, a.line) < std::tie(b.file, b.line);
  });
  return findings;
}

}  // namespace layercheck
