// The motion-script compiler: the text of one ANIMATION body into the compiled stream, with
// structured control flow resolved to forward offsets in one pass. Texts come from data files:
// every write is bounded by the output's capacity, and a script that would nest too deep,
// close a block it never opened, carry an expression that does not compile or outgrow its
// buffer is refused with a log and becomes the empty stream.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "table/calc_text.h"
#include "table/motion_commands.h"
#include "table/motion_stream.h"
#include "table/object_set.h"
#include "table/script_text.h"

namespace {

constexpr int32_t kMaxDepth = 64;  // pending tables: depths 0..63
constexpr int32_t kStatementBytes = 512;
constexpr int32_t kArgBytes = 128;
constexpr int32_t kArgSlots = 16;
constexpr int32_t kConditionBytes = 2048;
constexpr int32_t kExpressionBytes = 512;
constexpr int32_t kNone = -1;

int32_t MotionTextLength(const char* text, int32_t length) {
  if (!text || length <= 0) return 0;
  const void* nul = std::memchr(text, 0, static_cast<size_t>(length));
  return nul ? static_cast<int32_t>(static_cast<const char*>(nul) - text) : length;
}

// Output bounded by its capacity; a write that does not fit marks the script as refused.
struct Output {
  uint8_t* base;
  int32_t capacity;  // without the two bytes kept for the end word
  int32_t w = 0;
  bool full = false;

  bool Room(int64_t n) {
    if (full || n < 0 || w + n > capacity) {
      full = true;
      return false;
    }
    return true;
  }
  void U16(uint32_t v) {
    if (!Room(2)) return;
    base[w] = static_cast<uint8_t>(v);
    base[w + 1] = static_cast<uint8_t>(v >> 8);
    w += 2;
  }
  void U32(uint32_t v) {
    if (!Room(4)) return;
    for (int32_t i = 0; i < 4; ++i) base[w + i] = static_cast<uint8_t>(v >> (8 * i));
    w += 4;
  }
  void Bytes(const void* p, int32_t n) {
    if (!Room(n)) return;
    if (n > 0) std::memcpy(base + w, p, static_cast<size_t>(n));
    w += n;
  }
  void Patch(int32_t at, uint32_t v) {
    if (at < 0 || at + 4 > w) return;
    for (int32_t i = 0; i < 4; ++i) base[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

// Splits an argument text at its top-level commas into count tokens of at most 127 bytes,
// blanks around each token dropped. Brackets and quotes keep their commas, so FLAG[3],
// IsKey() and "(1+2)" stay whole. Tokens the text does not supply arrive as the statement
// tokenizer leaves them: the first missing one empty, the rest "$".
void SplitArguments(const char* text, char (*tokens)[kArgBytes], int32_t count) {
  for (int32_t i = 0; i < count; ++i) std::strcpy(tokens[i], "$");
  const char* p = text;
  int32_t filled = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (*p && filled < count) {
    while (blank(*p)) ++p;
    const char* start = p;
    int32_t nest = 0;
    bool quote = false;
    for (; *p; ++p) {
      if (quote) {
        if (*p == '\\' && p[1]) ++p;
        else if (*p == '"') quote = false;
      } else if (*p == '"') {
        quote = true;
      } else if (*p == '(' || *p == '[') {
        ++nest;
      } else if ((*p == ')' || *p == ']') && nest > 0) {
        --nest;
      } else if (*p == ',' && nest == 0) {
        break;
      }
    }
    const char* stop = p;
    while (stop > start && blank(stop[-1])) --stop;
    size_t n = static_cast<size_t>(stop - start);
    if (n > kArgBytes - 1) n = kArgBytes - 1;
    std::memcpy(tokens[filled], start, n);
    tokens[filled][n] = '\0';
    ++filled;
    if (*p == ',') ++p;
    else break;
  }
  if (filled < count) tokens[filled][0] = '\0';
}

class Compiler {
 public:
  Compiler(ObjectSetTable* table, CMotionScr* reader, int32_t mode, uint8_t* output, int32_t capacity)
      : reader_(reader), mode_(mode), out_{output, capacity - 2} {
    manager_ = reader && reader->manager ? reader->manager : (table ? table->scriptText : nullptr);
    calc_ = table ? table->calc : nullptr;
    for (int32_t& p : pendingLabel_) p = kNone;
    for (int32_t& p : pendingBlock_) p = kNone;
  }

  int32_t Run(const char* text, int32_t length);

 private:
  enum Step { kGoOn, kStop };

  bool Refuse(const char* message) {
    if (!refused_) ErrorLog("%s", message);
    refused_ = true;
    return false;
  }
  Step Dispatch(const char* command, const char* args, const char* statement, const char* firstStart);
  void Command(int32_t opcode, const char* args);
  bool Condition(const char* text, uint32_t extra, int32_t* spanField);
  bool Open();
  void LeadLabelHere();
  void CloseBlock();
  void Argument(char kind, const char* token);
  void Expression(const char* token);
  int32_t ValueInt(const char* token);
  float ValueFloat(const char* token);
  const char* After(const char* from, const char* token);

  CMotionScr* reader_;
  int32_t mode_;
  Output out_;
  ScrOperatorBase* manager_ = nullptr;
  CalcText* calc_ = nullptr;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  int32_t depth_ = 0;
  int32_t pendingBlock_[kMaxDepth];
  int32_t pendingLabel_[kMaxDepth];
  bool refused_ = false;
};

int32_t Compiler::ValueInt(const char* token) {
  if (manager_) return manager_->GetValueInt(reader_ ? reader_->textKey : -1, token, nullptr, nullptr);
  return ScrNumberValue(token);
}

float Compiler::ValueFloat(const char* token) {
  if (manager_) return manager_->GetValueFloat(reader_ ? reader_->textKey : -1, token, nullptr, nullptr);
  return static_cast<float>(ScrNumberValue(token));
}

// Just after the first token that begins with token's first character, searched from `from`;
// null when there is none.
const char* Compiler::After(const char* from, const char* token) {
  if (!manager_ || from >= end_) return nullptr;
  const char* at = manager_->FindToken(mode_, from, token, static_cast<int32_t>(end_ - from), 1);
  return at ? at + 1 : nullptr;
}

void Compiler::Expression(const char* token) {
  uint8_t program[kExpressionBytes];
  const int32_t n = calc_ ? calc_->Compile(program, token, kExpressionBytes, 1, nullptr, MtdSymbolValue, reader_) : -1;
  if (n < 0) {
    Refuse("ANISET:expression over.\n");
    return;
  }
  out_.U16(kMotTagExpression);
  out_.U32(static_cast<uint32_t>(n));
  out_.Bytes(program, n);
}

void Compiler::Argument(char kind, const char* token) {
  if (kind == 's') {
    // A quoted text is stored without its quotes.
    size_t n = std::strlen(token);
    if (n >= 2 && token[0] == '"' && token[n - 1] == '"') {
      ++token;
      n -= 2;
    }
    out_.U16(kMotTagString);
    out_.U32(static_cast<uint32_t>(n));
    out_.Bytes(token, static_cast<int32_t>(n));
    out_.Bytes("", 1);
    return;
  }
  if (IsExpressionText(token)) {
    Expression(token);
    return;
  }
  if (kind == 'i') {
    const int32_t v = ValueInt(token);
    if (ScrValueStatus != 0) {
      Expression(token);
      return;
    }
    out_.U16(kMotTagInt);
    out_.U32(static_cast<uint32_t>(v));
  } else {
    const float v = ValueFloat(token);
    if (ScrValueStatus != 0) {
      Expression(token);
      return;
    }
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    out_.U16(kMotTagFloat);
    out_.U32(bits);
  }
}

void Compiler::Command(int32_t opcode, const char* args) {
  out_.U16(static_cast<uint32_t>(opcode));
  const MotionCommandInfo* info = MotionCommandAt(static_cast<uint32_t>(opcode));
  const int32_t count = static_cast<int32_t>(std::strlen(info->args));
  if (count == 0) return;
  char tokens[kArgSlots][kArgBytes];
  const bool variable = opcode == kMotCallScript || opcode == kMotSoundScript;
  SplitArguments(args, tokens, variable ? 10 : count);
  if (!variable) {
    for (int32_t i = 0; i < count; ++i) Argument(info->args[i], tokens[i]);
    return;
  }
  for (int32_t i = 9; i >= 2; --i) std::memcpy(tokens[i + 1], tokens[i], kArgBytes);
  int32_t extra = 0;
  while (extra < 8 && tokens[3 + extra][0] && std::strcmp(tokens[3 + extra], "$") != 0) ++extra;
  std::snprintf(tokens[2], kArgBytes, "%d", extra);
  Argument('i', tokens[0]);
  Argument('s', tokens[1]);
  Argument('i', tokens[2]);
  for (int32_t i = 0; i < extra; ++i) Argument('f', tokens[3 + i]);
}

// Writes 0xFFFA, the span, L, the program, 0 and 0xFFFB (plus extra bytes the caller writes).
bool Compiler::Condition(const char* text, uint32_t extra, int32_t* spanField) {
  out_.U16(kMotCondStart);
  *spanField = out_.w;
  out_.U32(0);
  uint8_t program[kConditionBytes];
  const int32_t n = calc_ ? calc_->Compile(program, text, kConditionBytes, 1, nullptr, MtdSymbolValue, reader_) : -1;
  if (n < 0) return Refuse("ANISET:condition over.\n");
  out_.U16(static_cast<uint32_t>(n));
  out_.Bytes(program, n);
  out_.Bytes("", 1);
  out_.U16(kMotCondEnd);
  out_.Patch(*spanField, static_cast<uint32_t>(n) + 5 + extra);
  return true;
}

// Writes the block start and opens a level.
bool Compiler::Open() {
  if (depth_ + 1 >= kMaxDepth) return Refuse("ANISET:bracketcount Over.\n");
  out_.U16(kMotBlockStart);
  pendingBlock_[depth_] = out_.w;
  out_.U32(0);
  ++depth_;
  return true;
}

void Compiler::LeadLabelHere() {
  int32_t& field = pendingLabel_[depth_];
  if (field != kNone) out_.Patch(field, static_cast<uint32_t>(out_.w - field));
}

// The closing word of the innermost block: its last label and its block offset lead here.
void Compiler::CloseBlock() {
  LeadLabelHere();
  pendingLabel_[depth_] = kNone;
  --depth_;
  out_.U16(kMotBlockEnd);
  const int32_t field = pendingBlock_[depth_];
  if (field != kNone) out_.Patch(field, static_cast<uint32_t>(out_.w - field - 4));
}

Compiler::Step Compiler::Dispatch(const char* command, const char* args, const char* statement,
                                  const char* firstStart) {
  const int32_t opcode = MotionCommandFind(command);
  if (opcode >= 0) {
    Command(opcode, args);
    return kGoOn;
  }
  int32_t conditional = 0;
  if (std::strcmp(command, "if") == 0) conditional = kMotIf;
  else if (std::strcmp(command, "else if") == 0) conditional = kMotElseIf;
  else if (std::strcmp(command, "switch") == 0) conditional = kMotSwitch;
  else if (std::strcmp(command, "while") == 0) conditional = kMotWhile;
  if (conditional) {
    out_.U16(static_cast<uint32_t>(conditional));
    int32_t span = 0;
    if (!Condition(args, 0, &span) || !Open()) return kStop;
    p_ = After(p_, "{");
    return p_ ? kGoOn : kStop;
  }
  if (std::strcmp(command, "else") == 0) {
    out_.U16(kMotElse);
    if (!Open()) return kStop;
    p_ = After(statement, "{");
    return p_ ? kGoOn : kStop;
  }
  if (std::strcmp(command, "case") == 0) {
    LeadLabelHere();
    out_.U16(kMotCase);
    char value[kStatementBytes];
    std::snprintf(value, sizeof value, "%s", args);
    char* colon = std::strchr(value, ':');
    if (colon) *colon = '\0';
    int32_t span = 0;
    if (!Condition(value, 4, &span)) return kStop;
    pendingLabel_[depth_] = out_.w;
    out_.U32(0);
    if (!colon) {
      p_ = After(statement, ":");
      if (!p_) return kStop;
    }
    return kGoOn;
  }
  if (std::strcmp(command, "default") == 0) {
    LeadLabelHere();
    out_.U16(kMotDefault);
    pendingLabel_[depth_] = out_.w;
    out_.U32(0);
    return kGoOn;
  }
  // break and block ends take only their word: what followed is the next statement.
  if (std::strcmp(command, "break") == 0) {
    p_ = firstStart + std::strlen(command);
    out_.U16(kMotBreak);
    return kGoOn;
  }
  if (manager_ && manager_->MatchWord(mode_, command, 0) > 0) {
    if (depth_ <= 0) {
      Refuse("ANISET:bracket close without open.\n");
      return kStop;
    }
    p_ = firstStart + std::strlen(command);
    CloseBlock();
    return kGoOn;
  }
  return kGoOn;  // an unknown word: skipped
}

int32_t Compiler::Run(const char* text, int32_t length) {
  if (text) {
    p_ = text;
    end_ = text + MotionTextLength(text, length);
    char statement[2][kStatementBytes];
    while (p_ && p_ < end_ && !refused_ && !out_.full) {
      const char* start = p_;
      const char* firstStart = nullptr;
      const char* next = manager_ ? manager_->ReadTokens(mode_, p_, static_cast<int32_t>(end_ - p_), 1, statement[0],
                                                         kStatementBytes, 2, 0, 0, 1, 0, &firstStart)
                                  : nullptr;
      // The text ended while reading: a last statement without its separator still counts.
      const bool last = next == nullptr;
      if (!statement[0][0] || !firstStart || (last && std::strcmp(statement[0], "$") == 0)) break;
      p_ = last ? end_ : next;
      if (Dispatch(statement[0], statement[1], start, firstStart) == kStop || last) break;
      if (p_ && p_ <= start) break;  // no progress: the text is done
    }
  }
  if (!refused_ && !out_.full) {
    // Blocks still open are closed in order, innermost first.
    while (depth_ > 0) CloseBlock();
    LeadLabelHere();
  }
  if (refused_ || out_.full) {
    if (!refused_) ErrorLog("ANISET:script over its buffer.\n");
    out_.base[0] = 0xF9;
    out_.base[1] = 0xFF;
    return 2;
  }
  out_.base[out_.w] = 0xF9;
  out_.base[out_.w + 1] = 0xFF;
  return out_.w + 2;
}

}  // namespace

int32_t IsExpressionText(const char* text) {
  if (!text) return 0;
  static constexpr const char* kMarks[] = {"CHRWORK[", "FLAG[", "WORK[", "ITEMWORK[", "ALLITEMWORK[",
                                           "GOTITEMWORK[", "ACTIONFLAG["};
  for (const char* mark : kMarks)
    if (std::strstr(text, mark)) return 1;
  return std::strpbrk(text, "(\"|") ? 1 : 0;
}

int32_t MtdSymbolValue(const char* token, ScriptValue* out, void* context, int32_t size) {
  const CMotionScr* reader = static_cast<const CMotionScr*>(context);
  if (!token || !out || !reader || !reader->manager) return 0;
  char buffer[512];
  int32_t n = size - 1;
  if (n < 0) n = 0;
  if (n > static_cast<int32_t>(sizeof buffer) - 1) n = sizeof buffer - 1;
  int32_t copied = 0;
  while (copied < n && token[copied]) ++copied;
  std::memcpy(buffer, token, static_cast<size_t>(copied));
  buffer[copied] = '\0';
  const int32_t i = reader->manager->GetValueInt(reader->textKey, buffer, nullptr, nullptr);
  if (ScrValueStatus != 0) return 0;
  const float f = reader->manager->GetValueFloat(reader->textKey, buffer, nullptr, nullptr);
  if (std::fabs(f - static_cast<float>(i)) >= 0.0001f) {
    *out = ScriptValue{f, i, 1};
  } else {
    *out = ScriptValue{f, i, 0};
  }
  return 1;
}

int32_t EmitExpressionArg(uint8_t* output, int32_t capacity, const char* text, CMotionScr* reader, CalcText* calc) {
  if (!output || !calc || !text) return -1;
  uint8_t program[kExpressionBytes];
  const int32_t n = calc->Compile(program, text, kExpressionBytes, 1, nullptr, MtdSymbolValue, reader);
  if (n < 0 || n + 6 > capacity) return -1;
  output[0] = static_cast<uint8_t>(kMotTagExpression);
  output[1] = static_cast<uint8_t>(kMotTagExpression >> 8);
  for (int32_t i = 0; i < 4; ++i) output[2 + i] = static_cast<uint8_t>(static_cast<uint32_t>(n) >> (8 * i));
  std::memcpy(output + 6, program, static_cast<size_t>(n));
  return n + 6;
}

int32_t MotionScriptCompile(ObjectSetTable* table, CMotionScr* reader, int32_t mode, uint8_t* output,
                            int32_t capacity, const char* text, int32_t length) {
  if (!output || capacity < 2) return 0;
  Compiler compiler(table, reader, mode, output, capacity);
  const int32_t n = compiler.Run(text, length);
  // Every stream the compiler hands out passes the checks readers of outside streams apply.
  int32_t bad = 0;
  const char* why = nullptr;
  if (n > 2 && !MotionStreamValidate(output, n, &bad, &why)) {
    ErrorLog("ANISET:stream refused at %d: %s\n", bad, why ? why : "?");
    output[0] = 0xF9;
    output[1] = 0xFF;
    return 2;
  }
  return n;
}

int32_t AddAnimationEntry(ObjectSetTable* table, CMotionScr* reader, int32_t mode, int32_t row, const char* name,
                          int32_t priority, const char* text, int32_t length) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r || !r->animations || r->animationCount <= 0) return 0;
  // An empty name would leave its entry free for the next definition to overwrite.
  if (!name || !name[0]) return 0;
  if (std::strlen(name) >= kMotionNameBytes) {
    ErrorLog("AddAnimationEntry: name too long [%.32s]\n", name);
    return 0;
  }
  int32_t index = 0;
  while (index < r->animationCount && r->animations[index].name[0]) ++index;
  if (index >= r->animationCount) return 0;
  AnimationEntry* entry = &r->animations[index];

  constexpr int64_t kMaxWork = 64 * 1024 * 1024;
  int64_t work = 4 * static_cast<int64_t>(length > 0 ? length : 0);
  if (work < 2) work = 2;
  if (work > kMaxWork) work = kMaxWork;
  uint8_t* buffer = static_cast<uint8_t*>(MemCalloc(static_cast<size_t>(work), 1));
  if (!buffer) return 0;
  const int32_t n = MotionScriptCompile(table, reader, mode, buffer, static_cast<int32_t>(work), text, length);
  uint8_t* stream = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(n > 0 ? n : 2)));
  if (!stream || n <= 0) {
    MemFree(stream);
    MemFree(buffer);
    return 0;
  }
  std::memcpy(stream, buffer, static_cast<size_t>(n));
  MemFree(buffer);
  std::memcpy(entry->name, name, std::strlen(name) + 1);
  entry->nameSum = NameSum(name);
  if (r->animationSums) r->animationSums[index] = entry->nameSum;
  entry->priority = priority;
  entry->stream = stream;
  entry->streamLength = n;
  return 1;
}

int32_t ObjectSetJoinStreams(ObjectSetTable* table, int32_t row) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r || !r->animations) return 0;
  int64_t total = 0;
  for (int32_t i = 0; i < r->animationCount; ++i) {
    const AnimationEntry& e = r->animations[i];
    if (e.name[0] && e.stream) total += e.streamLength;
  }
  if (total <= 0) return 1;
  uint8_t* block = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(total)));
  if (!block) return 0;
  int64_t at = 0;
  for (int32_t i = 0; i < r->animationCount; ++i) {
    AnimationEntry& e = r->animations[i];
    if (!e.name[0] || !e.stream) continue;
    std::memcpy(block + at, e.stream, static_cast<size_t>(e.streamLength));
    MemFree(e.stream);
    e.stream = block + at;
    at += e.streamLength;
  }
  return 1;
}
