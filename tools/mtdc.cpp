// mtdc [--punc DIR] IN.mtd
// Compiles every ANIMATION definition of a motion-set text ("ANIMATION name priority { body }")
// and prints each compiled stream as hex, one statement a line with its opcode named, followed
// by the stream validator's verdict. DIR holds mtdpunc.txt and opepunc.txt (default: the
// "inc" folder beside the text). #define and enum symbols of the text resolve as in the game.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/usage.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "table/calc_text.h"
#include "table/motion_commands.h"
#include "table/motion_stream.h"
#include "table/object_set.h"
#include "table/script_text.h"

namespace {

struct Definition {
  std::string name;
  int priority;
  std::string body;
};

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Skips blanks and // and /* */ comments.
size_t Skip(const std::string& t, size_t p) {
  for (;;) {
    while (p < t.size() && Blank(t[p])) ++p;
    if (t.compare(p, 2, "//") == 0) {
      while (p < t.size() && t[p] != '\n') ++p;
    } else if (t.compare(p, 2, "/*") == 0) {
      const size_t end = t.find("*/", p + 2);
      p = end == std::string::npos ? t.size() : end + 2;
    } else {
      return p;
    }
  }
}

std::string Word(const std::string& t, size_t* p) {
  *p = Skip(t, *p);
  const size_t start = *p;
  if (*p < t.size() && t[*p] == '"') {
    const size_t end = t.find('"', start + 1);
    *p = end == std::string::npos ? t.size() : end + 1;
    return t.substr(start + 1, *p - start - 2);
  }
  while (*p < t.size() && !Blank(t[*p]) && t[*p] != '{' && t[*p] != '(' && t[*p] != ',') ++*p;
  return t.substr(start, *p - start);
}

std::vector<Definition> FindAnimations(const std::string& t) {
  std::vector<Definition> out;
  size_t from = 0;
  for (size_t at; (at = t.find("ANIMATION", from)) != std::string::npos;) {
    from = at + 9;
    if ((at > 0 && (std::isalnum(static_cast<unsigned char>(t[at - 1])) || t[at - 1] == '_')) ||
        (at + 9 < t.size() && (std::isalnum(static_cast<unsigned char>(t[at + 9])) || t[at + 9] == '_'))) {
      continue;
    }
    size_t p = at + 9;
    p = Skip(t, p);
    if (p < t.size() && t[p] == '(') ++p;
    Definition d;
    d.name = Word(t, &p);
    p = Skip(t, p);
    if (p < t.size() && t[p] == ',') ++p;
    d.priority = std::atoi(Word(t, &p).c_str());
    p = Skip(t, p);
    if (p < t.size() && t[p] == ')') p = Skip(t, p + 1);
    if (p >= t.size() || t[p] != '{') continue;
    int depth = 0;
    bool quote = false;
    size_t end = p;
    for (; end < t.size(); ++end) {
      const char c = t[end];
      if (quote) {
        if (c == '"') quote = false;
      } else if (c == '"') {
        quote = true;
      } else if (c == '{') {
        ++depth;
      } else if (c == '}' && --depth == 0) {
        break;
      }
    }
    d.body = t.substr(p + 1, end > p + 1 ? end - p - 1 : 0);
    out.push_back(d);
    from = end;
  }
  return out;
}

void PrintStatement(const uint8_t* s, const MotionStatement& st) {
  std::string hex;
  char b[8];
  for (int32_t i = st.position; i < st.next; ++i) {
    std::snprintf(b, sizeof b, "%02X ", s[i]);
    hex += b;
  }
  std::string text;
  if (st.kind == kStmtEnd) {
    text = "end";
  } else if (st.kind == kStmtNone) {
    std::snprintf(b, sizeof b, "%04X", st.word);
    text = std::string("(no statement ") + b + ")";
  } else {
    const char* name = MotionCommandName(st.word);
    text = name ? name : "(unknown)";
    for (int32_t i = 0; i < st.argCount; ++i) {
      const MotionArg& a = st.args[i];
      char arg[300];
      if (a.tag == kMotTagInt) std::snprintf(arg, sizeof arg, " %d", a.intValue);
      else if (a.tag == kMotTagFloat) std::snprintf(arg, sizeof arg, " %g", static_cast<double>(a.floatValue));
      else if (a.tag == kMotTagString) std::snprintf(arg, sizeof arg, " \"%.*s\"", static_cast<int>(a.size), a.data);
      else std::snprintf(arg, sizeof arg, " <expr %u bytes>", a.size);
      text += arg;
    }
    if (st.kind == kStmtCondition) text += " <condition " + std::to_string(st.conditionLength) + " bytes> block to " + std::to_string(st.blockEnd);
    if (st.kind == kStmtElse) text += " block to " + std::to_string(st.blockEnd);
    if (st.kind == kStmtCase) text += " <value " + std::to_string(st.conditionLength) + " bytes>";
    if (st.labelField >= 0) text += " next label " + std::to_string(st.labelTarget);
  }
  std::printf("  %04X  %-48s %s\n", st.position, hex.c_str(), text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Usage usage{"mtdc", "usage: mtdc [--punc DIR] IN.mtd",
                           "Compiles every ANIMATION of a motion-set text and prints each stream as hex, opcodes\n"
                           "named. DIR holds mtdpunc.txt and opepunc.txt (default: the inc folder beside the text)."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  std::string punc;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--punc") == 0) {
    punc = argv[2];
    first = 3;
  }
  if (argc - first != 1) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {punc.empty() ? "" : punc.c_str(), argv[first]})) return 2;
  const std::string path = argv[first];
  if (punc.empty()) {
    const size_t slash = path.find_last_of('/');
    punc = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/inc";
  }
  MemInit();
  if (!FileSystemStarted()) FileSystemStart();
  auto manager = std::make_unique<ScrOperatorBase>();
  manager->Init();
  CalcText calc;
  calc.manager = manager.get();
  calc.mode = manager->LoadModeFile((punc + "/opepunc.txt").c_str(), "OPEPUNC");
  const int32_t mtd = manager->LoadModeFile((punc + "/mtdpunc.txt").c_str(), "MTD_PUNC");
  if (calc.mode < 0 || mtd < 0) {
    std::fprintf(stderr, "mtdc: cannot read the token modes in %s\n", punc.c_str());
    return 1;
  }
  int32_t normal = -1;
  manager->OpenMode(kScrNormalMode, &normal);
  CMotionScr reader{};
  reader.manager = manager.get();
  reader.textKey = manager->LoadText(path.c_str(), normal);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f || reader.textKey < 0) {
    std::fprintf(stderr, "mtdc: cannot read %s\n", path.c_str());
    if (f) std::fclose(f);
    return 1;
  }
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);

  auto table = std::make_unique<ObjectSetTable>();
  ObjectSetServices services{};
  services.scriptText = manager.get();
  services.calc = &calc;
  ObjectSetTableInit(table.get(), services);
  const std::vector<Definition> definitions = FindAnimations(text);
  int32_t row = -1;
  CreateObjectSet(table.get(), "mtdc", "set", &row);
  CreateAnimationSet(table.get(), row, static_cast<int32_t>(definitions.size()));
  int status = 0;
  for (const Definition& d : definitions) {
    if (!AddAnimationEntry(table.get(), &reader, mtd, row, d.name.c_str(), d.priority, d.body.c_str(),
                           static_cast<int32_t>(d.body.size()) + 1)) {
      std::printf("ANIMATION %s: not stored\n", d.name.c_str());
      status = 1;
      continue;
    }
    const AnimationEntry& e = table->rows[row].animations[ObjectSetFindMotion(table.get(), row, d.name.c_str())];
    std::printf("ANIMATION %s priority %d, %d bytes\n", e.name, e.priority, e.streamLength);
    MotionStreamWalk(e.stream, e.streamLength, [&](const MotionStatement& st) {
      PrintStatement(e.stream, st);
      return true;
    });
    int32_t bad = 0;
    const char* why = nullptr;
    if (MotionStreamValidate(e.stream, e.streamLength, &bad, &why)) {
      std::printf("  valid\n");
    } else {
      std::printf("  INVALID at %d: %s\n", bad, why);
      status = 1;
    }
  }
  ObjectSetJoinStreams(table.get(), row);
  ObjectSetRowRelease(table.get(), row);
  ObjectSetTableDestroy(table.get());
  manager->Shutdown();
  return status;
}
