#include "script/script_names.h"

#include <cmath>
#include <cstring>

#include "libmisc/heap.h"
#include "script/script_area.h"
#include "script/script_files.h"
#include "script/script_target.h"
#include "table/calc_text.h"
#include "table/script_symbols.h"
#include "table/script_text.h"

namespace {

// "PLAYER1" to "PLAYER4" (anything may follow the digit) and exactly "LEADER" while a scene
// runs; false for every other text.
bool PartyName(const char* text, int32_t* value) {
  const ScriptPartyView& party = GetScriptArea().party;
  if (!party.sceneRunning || !party.sceneRunning()) return false;
  if (std::strncmp(text, "PLAYER", 6) == 0 && text[6] >= '1' && text[6] <= '4') {
    *value = party.partyMember ? party.partyMember(text[6] - '0') : -1;
    return true;
  }
  if (std::strcmp(text, "LEADER") == 0) {
    *value = party.leaderValue ? party.leaderValue() : -1;
    return true;
  }
  return false;
}

int32_t TextKey(const CScript* file) { return file ? file->format : kScriptCompiledFormat; }

}  // namespace

int32_t EvalScriptInt(const CScript* file, const char* text, ScriptTarget* owner) {
  if (!text) return 0;
  int32_t value = 0;
  if (PartyName(text, &value)) return value;
  ScrOperatorBase* texts = GetScriptArea().texts;
  return texts ? texts->GetValueInt(TextKey(file), text, owner, nullptr) : ScrNumberValue(text);
}

float EvalScriptFloat(const CScript* file, const char* text, ScriptTarget* owner) {
  if (!text) return 0.0f;
  int32_t value = 0;
  if (PartyName(text, &value)) return static_cast<float>(value);
  ScrOperatorBase* texts = GetScriptArea().texts;
  return texts ? texts->GetValueFloat(TextKey(file), text, owner, nullptr) : ScrDecimalFloat(text);
}

namespace {

// What an expression reads of the running thread: its id and work values.
CalcThreadRecord ThreadRecord(const ScriptRunState* run, const ScriptThread* thread) {
  CalcThreadRecord record{};
  record.value = thread ? static_cast<int32_t>(thread->id) : 0;
  if (run) std::memcpy(record.work, run->work, sizeof record.work);
  return record;
}

}  // namespace

int32_t EvalScriptCondition(const CScript* file, const char* text, ScriptRunState* run, ScriptThread* thread,
                            ScriptTarget* owner) {
  ScriptArea& area = GetScriptArea();
  if (!text || !area.texts) return 0;
  CalcText calc;
  calc.manager = area.texts;
  calc.mode = area.exprMode;
  const CalcThreadRecord record = ThreadRecord(run, thread);
  return calc.CalcInt(text, run ? &record : nullptr, nullptr, owner, ResolveScriptName, const_cast<CScript*>(file), 1,
                      -1);
}

ScriptValue* EvalScriptExpr(const CScript* file, ScriptValue* result, const char* text, ScriptRunState* run,
                            ScriptThread* thread, ScriptTarget* owner) {
  *result = ScriptValue{0.0f, 0, 0};
  ScriptArea& area = GetScriptArea();
  if (!text || !area.texts) return result;
  CalcText calc;
  calc.manager = area.texts;
  calc.mode = area.exprMode;
  uint8_t program[256];
  void* context = const_cast<CScript*>(file);
  const int32_t n = calc.Compile(program, text, sizeof program, 1, nullptr, ResolveScriptName, context);
  if (n <= 0) return result;
  const CalcThreadRecord record = ThreadRecord(run, thread);
  return CalcText::Exec(result, program, run ? &record : nullptr, nullptr, owner, ResolveScriptName, context, n);
}

int32_t ResolveScriptName(const char* name, ScriptValue* result, void* context, int32_t size) {
  char buffer[256];
  int32_t n = 0;
  const int32_t limit = size < 256 ? size : 256;
  while (name && n < limit - 1 && name[n]) {
    buffer[n] = name[n];
    ++n;
  }
  buffer[n] = '\0';
  const auto* file = static_cast<const CScript*>(context);
  const int32_t a = EvalScriptInt(file, buffer, nullptr);
  const float x = EvalScriptFloat(file, buffer, nullptr);
  if (std::fabs(static_cast<float>(a) - x) >= 0.0001f) *result = ScriptValue{x, 0, 1};
  else *result = ScriptValue{0.0f, a, 0};
  return 1;
}

const char* ReadBraceList(int32_t mode, const char* position, const ScriptFuncContext* function, int32_t* total,
                          int32_t* count, const char** first, int32_t** block) {
  *total = 0;
  *count = 0;
  *first = nullptr;
  *block = nullptr;
  ScrOperatorBase* texts = GetScriptArea().texts;
  if (!texts || !position || !function || !function->code) return nullptr;
  const char* code = reinterpret_cast<const char*>(function->code);
  const char* end = code + function->codeLength;
  if (position < code || position >= end) return nullptr;
  // The text ends at its zero byte.
  if (const void* nul = std::memchr(position, '\0', static_cast<size_t>(end - position)))
    end = static_cast<const char*>(nul);

  char token[256];
  char* outs[] = {token};
  // The block is one token of the mode: find the first that opens with "{".
  const char* open = nullptr;
  const char* after = nullptr;
  for (const char* p = position; p && p < end;) {
    token[0] = '\0';
    const char* start = nullptr;
    const char* next = texts->GetToken(mode, p, static_cast<int32_t>(end - p), 0, outs, sizeof token, 1, 0, 0, 1, 0,
                                       &start);
    if (token[0] == '{' && start) {
      open = start;
      after = next ? next : end;
      break;
    }
    if (!next || next <= p) break;
    p = next;
  }
  if (!open) return nullptr;
  const char* inner = open + 1;
  const char* innerEnd = after > inner && after[-1] == '}' ? after - 1 : after;

  // Two passes over the items: sizes first, then the copies.
  auto forEachItem = [&](auto&& take) {
    for (const char* q = inner; q && q < innerEnd;) {
      token[0] = '\0';
      const char* next = texts->GetToken(mode, q, static_cast<int32_t>(innerEnd - q), 1, outs, sizeof token, 1, 0, 0,
                                         1, 0, nullptr);
      if (token[0]) take(token);
      if (!next || next <= q) break;
      q = next;
    }
  };
  int32_t items = 0;
  int32_t bytes = 0;
  forEachItem([&](const char* item) {
    items += 1;
    bytes += static_cast<int32_t>(std::strlen(item)) + 1;
  });
  if (bytes == 0) return after;
  auto* list = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * static_cast<size_t>(items) + static_cast<size_t>(bytes)));
  if (!list) return after;
  char* texts0 = reinterpret_cast<char*>(list + items);
  int32_t k = 0;
  int32_t offset = 0;
  forEachItem([&](const char* item) {
    const int32_t n = static_cast<int32_t>(std::strlen(item)) + 1;
    if (k >= items || offset + n > bytes) return;  // the text cannot change between the passes
    list[k++] = offset;
    std::memcpy(texts0 + offset, item, static_cast<size_t>(n));
    offset += n;
  });
  *total = bytes;
  *count = items;
  *first = texts0;
  *block = list;
  return after;
}
