// scpasm IN.scpasm OUT.bin
// Assembles a readable listing of event-script functions into one compiled script file.
//
// The listing, one item a line ('#' starts a comment outside quotes):
//   function NAME          opens a function (NAME at most 31 bytes, once a file)
//   Command arg...         a statement: a command name of the script machine or a raw opcode
//                          (0x8000 to 0x8239), then at most 16 arguments
//   label:                 marks the position of the next statement in this function
//   end                    closes the function
// Command names are the command table's as they stand (if, else, while are lower case); a name
// with a blank, such as "else if", is written as its opcode.
// Arguments: integers (decimal or 0x hex, may be negative), floats (with a point or an
// exponent), "quoted texts" (escapes \" \\ \n; at most 255 bytes, written as they stand) and
// @label, a jump to a label of the same function: counted from the end of the statement, or
// from the argument's own tag in a JumpTable statement, and (expressions) without blanks, such
// as (FLAG[110]==2), compiled as the machine runs them (with --punc DIR: the folder of
// opepunc.txt, whose token rules the expressions follow). TalkPopup (0x8126), which carries a
// text list after its arguments, is refused.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <memory>

#include "common/files.h"
#include "common/usage.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "script/script_commands.h"
#include "table/calc_text.h"
#include "table/script_text.h"
#include "writers/script_writer.h"

namespace {

constexpr size_t kMaxName = 31;      // the table's name field keeps 31 bytes and a zero
constexpr size_t kMaxText = 255;     // a statement's text slot keeps 255 bytes and a zero
constexpr size_t kMaxArgs = kScriptArgCount;  // the machine reads no more; the rest would run as code

struct Word {
  std::string text;
  bool quoted = false;
};

struct Failure {
  int line;
  std::string why;
};

// Splits a line into words; quoted words have their escapes resolved.
bool Words(const std::string& line, std::vector<Word>* words, std::string* why) {
  size_t p = 0;
  while (p < line.size()) {
    const char c = line[p];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++p;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      Word w{"", true};
      ++p;
      for (;;) {
        if (p >= line.size()) {
          *why = "the quoted text is not closed";
          return false;
        }
        const char d = line[p++];
        if (d == '"') break;
        if (d != '\\') {
          w.text.push_back(d);
          continue;
        }
        const char e = p < line.size() ? line[p++] : '\0';
        if (e == '"' || e == '\\') {
          w.text.push_back(e);
        } else if (e == 'n') {
          w.text.push_back('\n');
        } else {
          *why = "unknown escape in a quoted text (\\\" \\\\ \\n are known)";
          return false;
        }
      }
      words->push_back(std::move(w));
    } else {
      size_t end = p;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '#' &&
             line[end] != '"')
        ++end;
      words->push_back(Word{line.substr(p, end - p), false});
      p = end;
    }
  }
  return true;
}

bool IsHex(const std::string& w) {
  const size_t at = !w.empty() && (w[0] == '-' || w[0] == '+') ? 1 : 0;
  return w.size() > at + 1 && w[at] == '0' && (w[at + 1] == 'x' || w[at + 1] == 'X');
}

// The statement's opcode: a command name or a raw opcode; -1 when neither.
int32_t Opcode(const std::string& w) {
  if (IsHex(w) && w[0] == '0') {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(w.c_str(), &end, 16);
    if (*end || errno == ERANGE || v < kScriptOpBase || v >= kScriptOpBase + kScriptCommandCount) return -1;
    return static_cast<int32_t>(v);
  }
  const int32_t slot = ScriptCommandSlotOf(w.c_str());
  return slot < 0 ? -1 : kScriptOpBase + slot;
}

// The expression compiler, set up from the token rules the first time an expression needs it.
struct Expressions {
  std::string punc;  // the folder of opepunc.txt; empty: none given
  std::unique_ptr<ScrOperatorBase> manager;
  CalcText calc;
  bool failed = false;

  ~Expressions() {
    if (manager) manager->Shutdown();
  }

  bool Ready(std::string* why) {
    if (manager) return true;
    if (punc.empty() || failed) {
      *why = punc.empty() ? "an (expression) needs --punc DIR, the folder of opepunc.txt"
                          : "the expression token rules in " + punc + " cannot be read";
      return false;
    }
    MemInit();
    if (!FileSystemStarted()) FileSystemStart();
    auto m = std::make_unique<ScrOperatorBase>();
    m->Init();
    const int32_t mode = m->LoadModeFile((punc + "/opepunc.txt").c_str(), "OPEPUNC");
    if (mode < 0) {
      m->Shutdown();
      failed = true;
      *why = "the expression token rules in " + punc + " cannot be read";
      return false;
    }
    manager = std::move(m);
    calc.manager = manager.get();
    calc.mode = mode;
    return true;
  }

  // The program of one expression; names other than the compiler's own forms stay symbols,
  // looked up when the statement runs.
  bool Compile(const std::string& text, std::vector<uint8_t>* program, std::string* why) {
    if (!Ready(why)) return false;
    uint8_t bytes[kCalcBufferSize];
    const int32_t n = calc.Compile(bytes, text.c_str(), sizeof bytes, 1, nullptr, nullptr, nullptr);
    if (n <= 0) {
      *why = "the expression " + text + " does not compile";
      return false;
    }
    program->assign(bytes, bytes + n);
    return true;
  }
};

// One unquoted argument word, a number, an (expression) or a jump (its label in *label), added
// to the statement.
bool Argument(const std::string& w, int32_t opcode, scp::Code* code, std::string* label, std::string* why,
              Expressions* expressions) {
  if (w[0] == '(') {
    if (w.size() < 3 || w.back() != ')') {
      *why = "an expression is written (without blanks), as (FLAG[110]==2)";
      return false;
    }
    std::vector<uint8_t> program;
    if (!expressions->Compile(w, &program, why)) return false;
    code->Expr(program);
    return true;
  }
  if (w[0] == '@') {
    *label = w.substr(1);
    if (label->empty()) {
      *why = "\"@\" without a label name";
      return false;
    }
    if (opcode == kScriptOpJumpTable) code->TableTo(*label);
    else code->JumpTo(*label);
    return true;
  }
  errno = 0;
  char* end = nullptr;
  if (!IsHex(w) && w.find_first_of(".eE") != std::string::npos) {
    const float v = std::strtof(w.c_str(), &end);
    if (*end || errno == ERANGE || !std::isfinite(v)) {
      *why = "\"" + w + "\" is not a number";
      return false;
    }
    code->Float(v);
    return true;
  }
  const long long v = std::strtoll(w.c_str(), &end, 0);
  if (*end || errno == ERANGE || v < std::numeric_limits<int32_t>::min() ||
      v > std::numeric_limits<uint32_t>::max()) {
    *why = "\"" + w + "\" is not a 32-bit number";
    return false;
  }
  code->Int(static_cast<int32_t>(static_cast<uint32_t>(v)));
  return true;
}

// The open function's labels: where each was placed and where each was first used.
struct OpenFunction {
  scp::Function* function = nullptr;
  int line = 0;
  std::map<std::string, int> placed, used;
};

bool Assemble(const std::string& text, std::vector<uint8_t>* out, Failure* fail, Expressions* expressions) {
  scp::File file;
  std::set<std::string> names;
  OpenFunction open;
  auto failAt = [&](int line, std::string why) {
    *fail = Failure{line, std::move(why)};
    return false;
  };
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    const std::string line = text.substr(start, stop - start);
    start = stop + 1;
    ++number;
    if (line.find('\0') != std::string::npos) return failAt(number, "the line holds a NUL byte");
    std::vector<Word> words;
    std::string why;
    if (!Words(line, &words, &why)) return failAt(number, why);
    if (words.empty()) continue;
    const Word& head = words[0];
    if (head.quoted) return failAt(number, "a line starts with a command, \"function\", \"end\" or a label");

    if (head.text == "function") {
      if (open.function)
        return failAt(number, "function " + open.function->name + " is still open; close it with \"end\"");
      if (words.size() != 2 || words[1].quoted || words[1].text.empty())
        return failAt(number, "\"function\" takes one name");
      const std::string& name = words[1].text;
      if (name.size() > kMaxName)
        return failAt(number, "the function name " + name + " is longer than " + std::to_string(kMaxName) + " bytes");
      if (!names.insert(name).second) return failAt(number, "function " + name + " is defined twice");
      open = OpenFunction{&file.Add(name), number, {}, {}};
      continue;
    }
    if (head.text == "end") {
      if (!open.function) return failAt(number, "\"end\" without a function");
      if (words.size() != 1) return failAt(number, "\"end\" takes nothing");
      for (const auto& [label, line] : open.used)
        if (!open.placed.count(label)) return failAt(line, "label " + label + " is not defined in the function");
      open = OpenFunction{};
      continue;
    }
    if (!open.function) return failAt(number, "a statement or label outside a function");
    scp::Code& code = open.function->code;

    if (head.text.size() > 1 && head.text.back() == ':') {
      if (words.size() != 1) return failAt(number, "a label stands alone on its line");
      const std::string label = head.text.substr(0, head.text.size() - 1);
      if (!open.placed.emplace(label, number).second)
        return failAt(number, "label " + label + " is defined twice in the function");
      code.Label(label);
      continue;
    }

    const int32_t opcode = Opcode(head.text);
    if (opcode < 0) return failAt(number, "unknown command " + head.text);
    // The machine reads a text list after this statement's arguments, which listings do not write.
    if (opcode == kScriptOpTalkPopup) return failAt(number, head.text + " carries a text list; listings cannot write it");
    if (words.size() - 1 > kMaxArgs)
      return failAt(number, "a statement takes at most " + std::to_string(kMaxArgs) + " arguments");
    code.Op(static_cast<uint16_t>(opcode));
    for (size_t i = 1; i < words.size(); ++i) {
      const Word& w = words[i];
      if (w.quoted) {
        if (w.text.size() > kMaxText)
          return failAt(number, "a quoted text is longer than " + std::to_string(kMaxText) + " bytes");
        code.Text(w.text);
        continue;
      }
      std::string label;
      if (!Argument(w.text, opcode, &code, &label, &why, expressions)) return failAt(number, why);
      if (!label.empty()) open.used.emplace(label, number);
    }
  }
  if (open.function) return failAt(open.line, "function " + open.function->name + " has no \"end\"");
  if (file.Count() == 0) return failAt(number, "the listing holds no function");
  *out = file.Build();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Usage usage{
      "scpasm", "usage: scpasm [--punc DIR] IN.scpasm OUT.bin",
      "Assembles a listing of event-script functions into a compiled script file. One item a line:\n"
      "  function NAME        opens a function (name at most 31 bytes)\n"
      "  Command arg...       a statement: a command name or a raw opcode 0x8000-0x8239, at most 16\n"
      "                       arguments: integers (decimal, 0x hex, negative), floats (with a point or\n"
      "                       exponent), \"texts\" (escapes \\\" \\\\ \\n), @label jumps and\n"
      "                       (expressions) without blanks, such as (FLAG[110]==2), which need\n"
      "                       --punc DIR, the folder of opepunc.txt\n"
      "  label:               a jump target in the open function\n"
      "  end                  closes the function\n"
      "Command names are the script machine's as they stand (if, else, while are lower case); a\n"
      "name with a blank, such as \"else if\", is written as its opcode (0x8081).\n"
      "'#' starts a comment. On a fault: IN:LINE: why, exit 1, nothing written."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  Expressions expressions;
  if (argc > 2 && std::string(argv[1]) == "--punc") {
    expressions.punc = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc != 3) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {expressions.punc.c_str(), argv[1], argv[2]})) return 2;
  std::string text;
  if (!tools::ReadFile(argv[1], &text)) {
    std::fprintf(stderr, "scpasm: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> bytes;
  Failure fail{0, ""};
  if (!Assemble(text, &bytes, &fail, &expressions)) {
    std::fprintf(stderr, "%s:%d: %s\n", argv[1], fail.line, fail.why.c_str());
    return 1;
  }
  // Written beside the output and renamed, so a failed write leaves no partial file behind.
  const std::string part = std::string(argv[2]) + ".part";
  if (!tools::WriteFile("scpasm", part, bytes)) {
    std::error_code ec;
    std::filesystem::remove(part, ec);
    return 1;
  }
  std::error_code ec;
  std::filesystem::rename(part, argv[2], ec);
  if (ec) {
    std::fprintf(stderr, "scpasm: cannot write %s: %s\n", argv[2], ec.message().c_str());
    std::filesystem::remove(part, ec);
    return 1;
  }
  return 0;
}
