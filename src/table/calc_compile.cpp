#include <cmath>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/maths.h"
#include "table/calc_text.h"
#include "table/script_symbols.h"
#include "table/script_text.h"
#include "table/table_area.h"

namespace {

enum class FormKind { kArgText, kArgToken, kCall, kName };

struct Form {
  const char* keyword;
  FormKind kind;
  int32_t offset;  // argument forms: where the argument starts after the word's start
  uint16_t code;
};

// By first character, in the order they are tried.
constexpr Form kForms[] = {
    {"ACTIONFLAG[", FormKind::kArgText, 11, kCalcActionFlag},
    {"ALLITEMWORK[", FormKind::kArgText, 12, kCalcAllItemWork},
    {"CHRWORK[", FormKind::kArgText, 8, kCalcChrWork},
    {"CalcMotSpdMul", FormKind::kArgToken, 14, kCalcMotSpdMul},
    {"CheckCeil", FormKind::kArgToken, 10, kCalcCheckCeil},
    {"CheckStatus", FormKind::kArgToken, 12, kCalcCheckStatus},
    {"FLAG[", FormKind::kArgText, 5, kCalcFlag},
    {"FLOAT", FormKind::kArgToken, 6, kCalcToFloat},
    {"GetMoveSpd()", FormKind::kCall, 0, kCalcGetMoveSpd},
    {"GetRotSpd()", FormKind::kCall, 0, kCalcGetRotSpd},
    {"GetSpdRatio()", FormKind::kCall, 0, kCalcGetSpdRatio},
    {"GetNo()", FormKind::kCall, 0, kCalcGetNo},
    {"GetPlayerType()", FormKind::kCall, 0, kCalcGetPlayerType},
    {"GetProcess", FormKind::kArgToken, 11, kCalcGetProcess},
    {"GOTITEMWORK[", FormKind::kArgText, 12, kCalcGotItemWork},
    {"INT(", FormKind::kArgToken, 4, kCalcToInt},
    {"IsAnimeEnd()", FormKind::kCall, 0, kCalcIsAnimeEnd},
    {"IsChange()", FormKind::kCall, 0, kCalcIsChange},
    {"IsKey()", FormKind::kCall, 0, kCalcIsKey},
    {"IsJumpKey()", FormKind::kCall, 0, kCalcIsJumpKey},
    {"IsStepKey()", FormKind::kCall, 0, kCalcIsStepKey},
    {"IsPartyIn", FormKind::kArgToken, 10, kCalcIsPartyIn},
    {"IsGuestOK()", FormKind::kCall, 0, kCalcIsGuestOK},
    {"IsPlayer()", FormKind::kCall, 0, kCalcIsPlayer},
    {"IsMoving()", FormKind::kCall, 0, kCalcIsMoving},
    {"IsWalking()", FormKind::kCall, 0, kCalcIsWalking},
    {"IsTurning()", FormKind::kCall, 0, kCalcIsTurning},
    {"IsEquip", FormKind::kArgToken, 8, kCalcIsEquip},
    {"IsMagicItem", FormKind::kArgToken, 12, kCalcIsMagicItem},
    {"IsDefeatEnemy", FormKind::kArgToken, 14, kCalcIsDefeatEnemy},
    {"IsExistAnime(", FormKind::kName, 13, kCalcIsExistAnime},
    {"IsExistChara(", FormKind::kName, 13, kCalcIsExistChara},
    {"IsMapName(", FormKind::kName, 10, kCalcIsMapName},
    {"ITEMWORK[", FormKind::kArgText, 9, kCalcItemWork},
    {"NextAnimation()", FormKind::kCall, 0, kCalcNextAnimation},
    {"PrevAnimation()", FormKind::kCall, 0, kCalcPrevAnimation},
    {"SETFLAG_TIME", FormKind::kCall, 0, kCalcSetFlagTime},
    {"TEMP[", FormKind::kArgText, 5, kCalcTemp},
    {"TWORK[", FormKind::kArgText, 6, kCalcTWork},
    {"WORK[", FormKind::kArgText, 5, kCalcWork},
    {"abs", FormKind::kArgToken, 4, kCalcAbs},
    {"cos", FormKind::kArgToken, 4, kCalcCos},
    {"rand()", FormKind::kCall, 0, kCalcRand},
    {"randf()", FormKind::kCall, 0, kCalcRandf},
    {"sin", FormKind::kArgToken, 4, kCalcSin},
    {"sqrt", FormKind::kArgToken, 5, kCalcSqrt},
};

const char* NameFormMessage(uint16_t code) {
  switch (code) {
    case kCalcIsExistAnime: return "IsExistAnime : paramater hen.\n";
    case kCalcIsExistChara: return "IsExistChara : paramater hen.\n";
    default: return "IsMapName : paramater hen.\n";
  }
}

// The program being written: every write checks the space left first.
struct Writer {
  uint8_t* base;
  int32_t budget;
  int32_t w;

  bool Room(int32_t bytes) const { return bytes >= 0 && w <= budget - bytes; }
  bool Code(uint16_t code) {
    if (!Room(2)) return false;
    base[w] = static_cast<uint8_t>(code & 0xFF);
    base[w + 1] = static_cast<uint8_t>(code >> 8);
    w += 2;
    return true;
  }
  bool Word(uint32_t value) {
    if (!Room(4)) return false;
    for (int i = 0; i < 4; ++i) base[w + i] = static_cast<uint8_t>(value >> (8 * i));
    w += 4;
    return true;
  }
  bool Text(uint16_t code, const char* bytes, int32_t count) {
    if (count < 0) count = 0;
    if (!Room(6 + count)) return false;
    Code(code);
    Word(static_cast<uint32_t>(count));
    if (count > 0) std::memcpy(base + w, bytes, static_cast<size_t>(count));
    w += count;
    return true;
  }
};

struct OperatorEntry {
  int32_t level;
  uint16_t code;
};

struct OperatorStack {
  OperatorEntry entries[kCalcOperatorStack];
  int32_t count = 0;
  bool named = false;  // a code 44 awaits its work value

  // Writes one popped code, with the default-character code after a named work value.
  bool Emit(Writer* out, uint16_t code) {
    if (!out->Code(code)) return false;
    if (code == kCalcChrWork && named) {
      named = false;
      return out->Code(kCalcDefaultChara);
    }
    return true;
  }
  bool PopUpTo(Writer* out, int32_t level) {
    while (count > 0 && entries[count - 1].level <= level) {
      if (!Emit(out, entries[--count].code)) return false;
    }
    return true;
  }
  bool Push(int32_t level, uint16_t code) {
    if (count >= kCalcOperatorStack) {
      ErrorLog("CalcText operator stack over\n");
      return false;
    }
    entries[count++] = {level, code};
    return true;
  }
};

// The operator a token starts with: code, level and whether it is a prefix operator; false when
// the token is no operator.
bool ReadOperator(const char* token, bool afterOperand, uint16_t* code, int32_t* level, bool* prefix) {
  const char a = token[0];
  const char b = a ? token[1] : '\0';
  *prefix = false;
  switch (a) {
    case '!':
      if (b == '=') *code = kCalcNotEqual, *level = 7;
      else *code = kCalcNot, *level = 2, *prefix = true;
      return true;
    case '&':
      if (b == '&') *code = kCalcAndAnd, *level = 11;
      else *code = kCalcAnd, *level = 8;
      return true;
    case '|':
      if (b == '|') *code = kCalcOrOr, *level = 12;
      else *code = kCalcOr, *level = 10;
      return true;
    case '<':
      if (b == '<') *code = kCalcShl, *level = 5;
      else if (b == '=') *code = kCalcLessEqual, *level = 6;
      else *code = kCalcLess, *level = 6;
      return true;
    case '>':
      if (b == '>') *code = kCalcShr, *level = 5;
      else if (b == '=') *code = kCalcGreaterEqual, *level = 6;
      else *code = kCalcGreater, *level = 6;
      return true;
    case '=':
      if (b != '=') return false;
      *code = kCalcEqual, *level = 7;
      return true;
    case '-':
      if (afterOperand) *code = kCalcSub, *level = 4;
      else *code = kCalcNegate, *level = 2, *prefix = true;
      return true;
    case '*': *code = kCalcMul, *level = 3; return true;
    case '/': *code = kCalcDiv, *level = 3; return true;
    case '%': *code = kCalcMod, *level = 3; return true;
    case '+': *code = kCalcAdd, *level = 4; return true;
    case '^': *code = kCalcXor, *level = 10; return true;
    case '~': *code = kCalcBitNot, *level = 2, *prefix = true; return true;
    default: return false;
  }
}

bool CalcIsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int32_t CalcText::Compile(uint8_t* program, const char* text, int32_t budget, int32_t topLevel, int32_t* consumed,
                          CalcSymbolCallback callback, void* context) {
  return CompileNested(program, text, budget, topLevel, consumed, callback, context, 0);
}

int32_t CalcText::CompileNested(uint8_t* program, const char* text, int32_t budget, int32_t topLevel,
                                int32_t* consumed, CalcSymbolCallback callback, void* context, int32_t depth) {
  if (consumed) *consumed = 0;
  if (!program || !text || budget <= 0) return -1;
  if (depth > kCalcMaxNesting) {
    ErrorLog("CalcText nest over\n");
    return -1;
  }
  Writer out{program, budget, 0};
  OperatorStack ops;
  const char* p = text;
  const char* end = text + std::strlen(text);
  bool operand = false;  // the previous token left an operand
  char token[256];

  // An inner expression at `from`, written at the current position; false when it fails or is empty.
  auto inner = [&](const char* from, int32_t innerBudget, int32_t* used) {
    if (innerBudget <= 0) return false;
    const int32_t n = CompileNested(program + out.w, from, innerBudget, 0, used, callback, context, depth + 1);
    if (n <= 0) return false;
    out.w += n;
    return true;
  };

  while (p < end) {
    if (out.w >= budget) return -1;
    const char* start = nullptr;
    const char* next = manager ? manager->ReadTokens(mode, p, static_cast<int32_t>(end - p), 0, token, sizeof token, 1,
                                                     0, 0, 1, 0, &start)
                               : nullptr;
    if (!manager) {
      SafeCopyString(token, p, sizeof token);
      start = p;
    }
    const char* after = next ? next : end;
    const size_t length = std::strlen(token);
    const char* s = start && start >= p && start <= end ? start : after - length;
    if (s < p) s = p;
    const bool afterOperand = operand;
    operand = false;
    if (length == 0 || (!next && std::strcmp(token, "$") == 0)) {
      p = after > p ? after : end;
      continue;
    }
    const char* advance = after;  // where the scan goes on unless a rule says otherwise
    const char c = token[0];
    uint16_t code = 0;
    int32_t level = 0;
    bool prefix = false;

    if (c == '(') {
      int32_t used = 0;
      if (!inner(token + 1, budget - 1 - out.w, &used)) return -1;
      operand = true;
      advance = s + used + 1;
    } else if (c == ')' || c == ']') {
      p = after;
      break;
    } else if (CalcIsDigit(c)) {
      if (std::strchr(token, '.')) {
        const float value = ScrDecimalFloat(token);
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        if (!out.Code(kCalcFloat) || !out.Word(bits)) return -1;
      } else {
        const int32_t value = ScrNumberValue(token);
        if (!out.Code(kCalcInt) || !out.Word(static_cast<uint32_t>(value))) return -1;
      }
      operand = true;
    } else if (ReadOperator(token, afterOperand, &code, &level, &prefix)) {
      // A prefix operator applies to what follows, so it pops nothing (two in a row nest).
      if (!prefix && !ops.PopUpTo(&out, level)) return -1;
      if (!ops.Push(level, code)) return -1;
    } else {
      operand = true;
      const char* dot = std::strchr(token, '.');
      if (dot) {
        const int32_t before = static_cast<int32_t>(dot - token);
        const bool quoted = c == '"';
        // A quoted name: the text between the opening quote and the dot.
        const int32_t count = quoted ? (before >= 1 ? before - 1 : 0) : before;
        if (!out.Text(kCalcSelectChara, quoted ? token + 1 : token, count)) return -1;
        ops.named = true;
        advance = s + before + 1;
      } else {
        const Form* form = nullptr;
        for (const Form& f : kForms) {
          if (f.keyword[0] != c) continue;
          const size_t n = std::strlen(f.keyword);
          const bool match = f.kind == FormKind::kArgText  ? std::strncmp(s, f.keyword, n) == 0
                             : f.kind == FormKind::kCall   ? std::strcmp(token, f.keyword) == 0
                                                           : std::strncmp(token, f.keyword, n) == 0;
          if (match) {
            form = &f;
            break;
          }
        }
        if (form && (form->kind == FormKind::kArgText || form->kind == FormKind::kArgToken)) {
          int32_t used = 0;
          if (form->offset > end - s || !inner(s + form->offset, budget - form->offset - out.w, &used)) return -1;
          if (!ops.PopUpTo(&out, 1) || !ops.Push(1, form->code)) return -1;
          advance = s + form->offset + used;
        } else if (form && form->kind == FormKind::kCall) {
          if (!out.Code(form->code)) return -1;
        } else if (form) {
          const char* name = token + form->offset;
          const char* close = std::strchr(name, ')');
          if (!close) {
            ErrorLog("%s", NameFormMessage(form->code));
          } else {
            int32_t count = static_cast<int32_t>(close - name);
            if (name[0] == '"') {
              name += 1;
              count = count >= 2 ? count - 2 : 0;
            }
            if (!out.Text(form->code, name, count)) return -1;
          }
        } else {
          // A symbol: resolved now when the callback knows it, else looked up when it runs.
          ScriptValue value{};
          const bool lineFeed = token[0] == '\n' && token[1] == '\0';
          const bool resolved = !lineFeed && callback &&
                                callback(token, &value, context, static_cast<int32_t>(length) + 1) != 0;
          if (resolved) {
            if (value.isFloat) {
              const int32_t whole = RoundAddHalfTrunc(value.f);
              if (std::fabs(value.f - static_cast<float>(whole)) >= 0.0001f) {
                uint32_t bits;
                std::memcpy(&bits, &value.f, sizeof bits);
                if (!out.Code(kCalcFloat) || !out.Word(bits)) return -1;
              } else if (!out.Code(kCalcInt) || !out.Word(static_cast<uint32_t>(whole))) {
                return -1;
              }
            } else if (!out.Code(kCalcInt) || !out.Word(static_cast<uint32_t>(value.i))) {
              return -1;
            }
          } else {
            const char* bytes = token;
            int32_t count = static_cast<int32_t>(length);
            if (bytes[0] == '"') {
              bytes += 1;
              count = count >= 2 ? count - 2 : 0;
            }
            if (!out.Text(kCalcSymbol, bytes, count)) return -1;
            if (!ops.PopUpTo(&out, 1)) return -1;
          }
        }
      }
    }
    if (advance <= p) advance = p + 1;  // always move on
    p = advance < end ? advance : end;
  }

  if (!ops.PopUpTo(&out, 0x7FFFFFFF)) return -1;
  if (consumed) *consumed = static_cast<int32_t>(p - text);
  if (topLevel && !out.Code(kCalcEnd)) return -1;
  return out.w;
}

ScriptValue* CalcText::Calc(ScriptValue* out, const char* text, CalcSubject* character, void* spare, void* context) {
  ValueReset(out);
  if (!text || std::strlen(text) > static_cast<size_t>(kCalcMaxText)) return out;
  uint8_t program[kCalcBufferSize];
  const int32_t n = Compile(program, text, kCalcBufferSize, 1, nullptr, CalcSymbolValue, context);
  if (n < 0) return out;
  return Exec(out, program, nullptr, spare, character, CalcSymbolValue, context, n);
}

int32_t CalcText::CalcInt(const void* source, const CalcThreadRecord* threadRecord, void* spare, CalcSubject* character,
                          CalcSymbolCallback callback, void* context, int32_t compileFirst, int32_t length) {
  if (!source) return 0;
  ScriptValue value{};
  if (compileFirst) {
    const char* text = static_cast<const char*>(source);
    if (std::strlen(text) > static_cast<size_t>(kCalcMaxText)) return 0;
    uint8_t program[kCalcBufferSize];
    const int32_t n = Compile(program, text, kCalcBufferSize, 1, nullptr, callback, context);
    if (n < 0) return 0;
    Exec(&value, program, threadRecord, spare, character, callback, context, n);
  } else {
    Exec(&value, static_cast<const uint8_t*>(source), threadRecord, spare, character, callback, context, length);
  }
  return ScriptValueToInt(&value);
}

// ---------------------------------------------------------------------------------------------
// The tables' symbol callback

void SetCalcSymbolText(ScrOperatorBase* manager, int32_t key) {
  TableArea& area = GetTableArea();
  area.symbolManager.store(manager);
  area.symbolKey.store(key);
}

int32_t CalcSymbolValue(const char* name, ScriptValue* out, void* /*context*/, int32_t size) {
  char buffer[256];
  int32_t limit = size < 256 ? size : 256;
  int32_t n = 0;
  while (name && n < limit - 1 && name[n]) {
    buffer[n] = name[n];
    ++n;
  }
  buffer[n] = '\0';
  TableArea& area = GetTableArea();
  ScrOperatorBase* manager = area.symbolManager.load();
  const int32_t key = area.symbolKey.load();
  int32_t i = 0;
  float f = 0.0f;
  if (manager) {
    i = manager->GetValueInt(key, buffer, nullptr, nullptr);
    f = manager->GetValueFloat(key, buffer, nullptr, nullptr);
  } else {
    i = ScrNumberValue(buffer);
    f = ScrDecimalFloat(buffer);
  }
  if (std::fabs(static_cast<float>(i) - f) >= 0.0001f) {
    out->f = f;
    out->isFloat = 1;
  } else {
    out->i = i;
    out->isFloat = 0;
  }
  return 1;
}
