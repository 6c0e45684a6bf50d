// sabwrite IN.txt OUT.sab
// Writes a field monster's action-table file (.sab) from its text source: one line per
// record, '#' starts a comment.
//   settings <key> <value>...     ownAi targeting waterMode rootStart idleMode stance
//                                 settingsWord waterHeight idle0-idle4
//   root <0-7> <key> <value>...   an entry of the root list
//   cell <0-63> <key> <value>...  a follow-up cell
// Entry keys: facing targetFacing minDist maxDist minHeight maxHeight wait cooldown duration
// varValue act varCode selfCond targetCond probability, expr1-expr3 (an expression, one word
// or in double quotes, compiled by the engine's expression compiler), and onSuccess onFailure
// (a follow-up code, or "cellN" for the code that selects cell N).
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/usage.h"
#include "writers/sab_expr.h"

namespace {

// The line's words; a double-quoted word keeps its spaces.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) throw std::runtime_error("unclosed quote");
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
    words.push_back(line.substr(i, end - i));
    i = end;
  }
  return words;
}

double Number(const std::string& word) {
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  if (word.empty() || *end) throw std::runtime_error("not a number: " + word);
  return v;
}

int32_t Int(const std::string& word) {
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 0);
  if (word.empty() || *end) throw std::runtime_error("not an integer: " + word);
  return static_cast<int32_t>(v);
}

uint8_t FollowUp(const std::string& word) {
  if (word.rfind("cell", 0) == 0) {
    const int32_t cell = Int(word.substr(4));
    if (cell < 0 || cell > 63) throw std::runtime_error("no cell " + word);
    return sab::CodeOfCell(cell);
  }
  const int32_t code = Int(word);
  if (code < 0 || code > 255) throw std::runtime_error("follow-up code out of range: " + word);
  return static_cast<uint8_t>(code);
}

void SetEntry(sab::Entry& e, CalcText& calc, const std::string& key, const std::string& v) {
  if (key == "facing") e.facingLimit = static_cast<float>(Number(v));
  else if (key == "targetFacing") e.targetFacingLimit = static_cast<float>(Number(v));
  else if (key == "minDist") e.minDist = static_cast<float>(Number(v));
  else if (key == "maxDist") e.maxDist = static_cast<float>(Number(v));
  else if (key == "minHeight") e.minHeight = static_cast<float>(Number(v));
  else if (key == "maxHeight") e.maxHeight = static_cast<float>(Number(v));
  else if (key == "wait") e.wait = Int(v);
  else if (key == "cooldown") e.cooldown = Int(v);
  else if (key == "duration") e.duration = Int(v);
  else if (key == "varValue") e.varValue = Int(v);
  else if (key == "act") e.actKind = Int(v);
  else if (key == "varCode") e.varCode = Int(v);
  else if (key == "selfCond") e.selfCond = static_cast<int8_t>(Int(v));
  else if (key == "targetCond") e.targetCond = static_cast<int8_t>(Int(v));
  else if (key == "probability") e.probability = Int(v);
  else if (key == "onSuccess") e.onSuccess = FollowUp(v);
  else if (key == "onFailure") e.onFailure = FollowUp(v);
  else if (key == "expr1" || key == "expr2" || key == "expr3") e.expr[key[4] - '1'] = sab::Expr(calc, v.c_str());
  else throw std::runtime_error("unknown entry key " + key);
}

void SetSettings(sab::Table& t, const std::string& key, const std::string& v) {
  if (key == "ownAi") t.ownAi = static_cast<uint8_t>(Int(v));
  else if (key == "targeting") t.targeting = static_cast<uint8_t>(Int(v));
  else if (key == "waterMode") t.waterMode = static_cast<uint8_t>(Int(v));
  else if (key == "rootStart") t.rootStart = static_cast<int8_t>(Int(v));
  else if (key == "idleMode") t.idleMode = static_cast<int8_t>(Int(v));
  else if (key == "stance") t.stance = static_cast<uint8_t>(Int(v));
  else if (key == "settingsWord") t.settingsWord = Int(v);
  else if (key == "waterHeight") t.waterHeight = static_cast<float>(Number(v));
  else if (key.size() == 5 && key.rfind("idle", 0) == 0 && key[4] >= '0' && key[4] <= '4')
    t.idleParams[key[4] - '0'] = static_cast<float>(Number(v));
  else throw std::runtime_error("unknown settings key " + key);
}

void ParseLine(sab::Table& t, CalcText& calc, const std::vector<std::string>& w) {
  if (w.empty()) return;
  size_t at = 1;
  sab::Entry* entry = nullptr;
  if (w[0] == "root" || w[0] == "cell") {
    if (w.size() < 2) throw std::runtime_error(w[0] + " without its number");
    const int32_t n = Int(w[1]);
    const int32_t count = w[0] == "root" ? 8 : 64;
    if (n < 0 || n >= count) throw std::runtime_error(w[0] + " " + w[1] + " out of range");
    entry = w[0] == "root" ? &t.roots[n] : &t.cells[n];
    at = 2;
  } else if (w[0] != "settings") {
    throw std::runtime_error("unknown record " + w[0]);
  }
  if ((w.size() - at) % 2 != 0) throw std::runtime_error("a key without its value");
  for (size_t i = at; i < w.size(); i += 2) {
    if (entry) SetEntry(*entry, calc, w[i], w[i + 1]);
    else SetSettings(t, w[i], w[i + 1]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Usage usage{"sabwrite", "usage: sabwrite IN.txt OUT.sab",
                           "Writes a field monster's action-table file (.sab) from its text source."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc != 3) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[1], argv[2]})) return 2;
  std::string text;
  if (!tools::ReadFile(argv[1], &text)) {
    std::fprintf(stderr, "sabwrite: cannot read %s\n", argv[1]);
    return 1;
  }
  sab::Table table;
  CalcText calc;
  std::istringstream lines(text);
  std::string line;
  for (int32_t number = 1; std::getline(lines, line); ++number) {
    try {
      ParseLine(table, calc, Words(line));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "sabwrite: %s:%d: %s\n", argv[1], number, e.what());
      return 1;
    }
  }
  return tools::WriteFile("sabwrite", argv[2], table.Build()) ? 0 : 1;
}
