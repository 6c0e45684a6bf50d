// hookslots SRC_DIR OUT_FILE: writes a C++ source that lists every slot of every hook record of
// the running program (a struct named *Hooks or *Services with function-pointer or
// std::function members, or another struct with such members that an accessor reaches) and
// whether it is set. A record is reached through the accessor the
// headers declare (`Record& GetX();`) or as a member of a record that is reached so, up to a few
// levels (`GetGameArea().partyHooks.chr`). A record that cannot be reached is listed as such, so
// the test that reads the list fails until it can be.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/usage.h"

namespace fs = std::filesystem;

namespace {

struct Header {
  std::string include;  // path below src/
  std::string text;     // without comments
};

std::string StripComments(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, 2, "//") == 0) {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (s.compare(i, 2, "/*") == 0) {
      const size_t end = s.find("*/", i + 2);
      i = end == std::string::npos ? s.size() : end + 2;
    } else if (s[i] == '"') {
      out += s[i++];
      while (i < s.size() && s[i] != '"') {
        if (s[i] == '\\' && i + 1 < s.size()) out += s[i++];
        out += s[i++];
      }
      if (i < s.size()) out += s[i++];
    } else {
      out += s[i++];
    }
  }
  return out;
}

// The body of the struct whose opening brace is at open, without the braces.
std::string Body(const std::string& s, size_t open) {
  int depth = 0;
  for (size_t i = open; i < s.size(); ++i) {
    if (s[i] == '{') ++depth;
    if (s[i] == '}' && --depth == 0) return s.substr(open + 1, i - open - 1);
  }
  return {};
}

// The members of a struct body at its own depth (nested braces skipped).
std::string TopLevel(const std::string& body) {
  std::string out;
  int depth = 0;
  for (char c : body) {
    if (c == '{') ++depth;
    if (depth == 0) out += c;
    if (c == '}') --depth;
  }
  return out;
}

// The function-pointer members of a struct's top level: "(*name)(" at parenthesis depth 0, so a
// function-pointer parameter of a slot is not taken for a slot of its own.
std::vector<std::string> PointerSlots(const std::string& top) {
  static const std::regex slot(R"(^\(\s*\*\s*(\w+)\s*\)\s*\()");
  std::vector<std::string> out;
  int depth = 0;
  for (size_t i = 0; i < top.size(); ++i) {
    if (top[i] == ')') --depth;
    if (top[i] != '(') continue;
    std::smatch m;
    const std::string rest = top.substr(i, 200);
    if (depth == 0 && std::regex_search(rest, m, slot)) out.push_back(m[1]);
    ++depth;
  }
  return out;
}

struct Record {
  std::string include;
  std::vector<std::string> slots;
};

}  // namespace

int main(int argc, char** argv) {
  const tools::Usage usage{"hookslots", "usage: hookslots SRC_DIR OUT_FILE",
                           "Writes a C++ source listing every slot of every hook record the running program reaches."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc != 3) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[1], argv[2]})) return 2;
  const fs::path src = argv[1];
  std::vector<Header> headers;
  std::vector<fs::path> paths;
  for (const auto& e : fs::recursive_directory_iterator(src))
    if (e.is_regular_file() && e.path().extension() == ".h") paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  for (const fs::path& p : paths) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    headers.push_back({fs::relative(p, src).generic_string(), StripComments(ss.str())});
  }

  // Every struct's top-level members (name -> type) and where it is declared; the hook records.
  const std::regex structOpen(R"((?:^|[;{}\s])struct\s+(\w+)\s*(?:final\s*)?\{)");
  const std::regex function(R"(std::function<[^;]*>\s+(\w+)\s*(?:=|\{|;))");
  const std::regex member(R"((?:^|[;\n])\s*(\w+)\s+(\w+)\s*(?:\{\s*\}|=[^;]*)?;)");
  const std::regex getter(R"((?:^|\n)\s*(?:const\s+)?(\w+)\s*&\s*(\w+)\s*\(\s*\)\s*;)");
  std::map<std::string, Record> records;
  std::map<std::string, Record> otherRecords;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> members;  // struct -> (type, name)
  std::map<std::string, std::string> structHeader;
  std::map<std::string, std::vector<std::string>> getters;  // type -> accessor calls
  std::map<std::string, std::vector<std::string>> pointerGetters;  // type -> accessors answering a pointer
  const std::regex pointerGetter(R"((?:^|\n)\s*(?:const\s+)?(\w+)\s*\*\s*(\w+)\s*\(\s*\)\s*;)");
  for (const Header& h : headers) {
    for (auto it = std::sregex_iterator(h.text.begin(), h.text.end(), structOpen); it != std::sregex_iterator(); ++it) {
      const std::string name = (*it)[1];
      const size_t open = static_cast<size_t>(it->position(0) + it->length(0) - 1);
      const std::string body = Body(h.text, open);
      const std::string top = TopLevel(body);
      structHeader.emplace(name, h.include);
      for (auto m = std::sregex_iterator(top.begin(), top.end(), member); m != std::sregex_iterator(); ++m)
        members[name].push_back({(*m)[1], (*m)[2]});
      const bool hook = name.size() > 5 && (name.ends_with("Hooks") || name.ends_with("Services"));
      // Other records with slots count too when the running program reaches them through an
      // accessor (an area's record, the script machine's table). The core library's records
      // (a pool's or a thread's callback) are mechanisms, not connections between areas, and
      // the effect requests' recorder is a test seam.
      const bool mechanism = h.include.starts_with("libmisc/") || h.include.starts_with("hal/") ||
                             name == "EffectRequestRecorder";
      if (!hook && mechanism) continue;
      Record& r = hook ? records[name] : otherRecords[name];
      r.include = h.include;
      r.slots = PointerSlots(top);
      for (auto m = std::sregex_iterator(top.begin(), top.end(), function); m != std::sregex_iterator(); ++m)
        r.slots.push_back((*m)[1]);
    }
    for (auto m = std::sregex_iterator(h.text.begin(), h.text.end(), getter); m != std::sregex_iterator(); ++m) {
      getters[(*m)[1]].push_back(std::string((*m)[2]) + "()");
      structHeader.emplace(std::string("getter:") + std::string((*m)[2]), h.include);
    }
    for (auto m = std::sregex_iterator(h.text.begin(), h.text.end(), pointerGetter); m != std::sregex_iterator();
         ++m) {
      pointerGetters[(*m)[1]].push_back(std::string((*m)[2]) + "()");
      structHeader.emplace(std::string("getter:") + std::string((*m)[2]), h.include);
    }
  }

  // Ways to reach a type: its own accessors, or a member of a reachable struct.
  std::map<std::string, std::vector<std::string>> reach;
  std::set<std::string> includes;
  std::function<std::vector<std::string>(const std::string&, int)> find = [&](const std::string& type, int depth) {
    std::vector<std::string> ways;
    for (const std::string& g : getters[type]) {
      ways.push_back(g);
      includes.insert(structHeader["getter:" + g.substr(0, g.size() - 2)]);
    }
    if (!ways.empty() || depth == 0) return ways;
    for (const auto& [owner, list] : members)
      for (const auto& [t, name] : list)
        if (t == type && owner != type)
          for (const std::string& w : find(owner, depth - 1)) {
            ways.push_back(w + "." + name);
            includes.insert(structHeader[owner]);
          }
    return ways;
  };
  for (auto& [name, r] : otherRecords)
    if (!r.slots.empty() && !records.count(name) && !find(name, 3).empty()) records[name] = r;
  for (auto& [name, r] : records) {
    if (r.slots.empty()) continue;
    std::vector<std::string> ways = find(name, 3);
    if (ways.empty())
      for (const std::string& g : pointerGetters[name]) {
        ways.push_back("*" + g);
        includes.insert(structHeader["getter:" + g.substr(0, g.size() - 2)]);
      }
    std::sort(ways.begin(), ways.end());
    ways.erase(std::unique(ways.begin(), ways.end()), ways.end());
    reach[name] = ways;
    includes.insert(r.include);
  }

  std::ostringstream out;
  out << "// Written by tools/hookslots from the headers of src/: every slot of every hook record.\n";
  out << "#include \"hook_slots.h\"\n\n";
  for (const std::string& inc : includes)
    if (!inc.empty()) out << "#include \"" << inc << "\"\n";
  out << "\nstd::vector<HookSlot> CollectHookSlots() {\n  std::vector<HookSlot> slots;\n";
  for (const auto& [name, r] : records) {
    if (r.slots.empty()) continue;
    const std::vector<std::string>& ways = reach[name];
    if (ways.empty()) {
      out << "  slots.push_back({\"" << name << "\", \"\", \"\", false, false});\n";
      continue;
    }
    for (const std::string& way : ways)
      for (const std::string& s : r.slots) {
        // A record behind a pointer accessor counts as unset while the pointer is null.
        const std::string record = way.substr(1);
        const std::string value =
            way[0] == '*' ? std::string("(").append(record).append(" && ").append(record).append("->").append(s).append(")")
                          : way + "." + s;
        out << "  slots.push_back({\"" << name << "\", \"" << s << "\", \"" << way << "\", true, static_cast<bool>("
            << value << ")});\n";
      }
  }
  out << "  return slots;\n}\n";
  const std::string text = out.str();
  std::ifstream old(argv[2]);
  std::stringstream was;
  was << old.rdbuf();
  if (was.str() != text) std::ofstream(argv[2]) << text;  // unchanged: no rebuild
  return 0;
}
