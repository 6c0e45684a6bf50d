#include "script/script_exec.h"

#include <cstddef>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/run_trace.h"
#include "script/script_area.h"
#include "script/script_commands.h"
#include "script/script_machine.h"
#include "script/script_names.h"
#include "script/script_target.h"
#include "table/calc_text.h"

namespace {

// The commands that still run while the hold flag is set, by slot.
constexpr int16_t kHeldRanges[][2] = {
    {2, 2},     {6, 6},     {8, 8},     {10, 28},   {31, 40},   {42, 43},   {78, 81},   {92, 92},
    {138, 138}, {238, 239}, {253, 253}, {292, 292}, {296, 304}, {321, 322}, {324, 324}, {335, 335},
    {342, 342}, {352, 353}, {373, 373}, {402, 421}, {424, 430}, {432, 442}, {448, 450}, {452, 452},
    {458, 460}, {464, 465}, {472, 473}, {480, 488}, {490, 494}, {496, 498}, {513, 515}, {518, 533},
    {535, 548}, {552, 553}, {561, 564}, {567, 569},
};

// Clears the statement's scratch in 64-byte pieces, the last one overlapping: as one clear of
// its whole size the compiler emits a string store that costs more than a simple statement.
void ClearScratch(ScriptRunState* run) {
  uint8_t* p = run->scratch;
  constexpr size_t n = sizeof run->scratch;
  static_assert(n >= 128 && n <= 192);
  std::memset(p, 0, 64);
  std::memset(p + 64, 0, 64);
  std::memset(p + n - 64, 0, 64);
}

// Reads the statement's arguments into the slots, from p up to end. Returns the position
// after the last argument, or null when an argument is cut by the end of the code.
const uint8_t* ReadArgs(const uint8_t* p, const uint8_t* end, ScriptArg* args, ScriptFuncContext* context,
                        ScriptRunState* run, ScriptThread* thread, ScriptTarget* owner) {
  for (int32_t k = 0; k < kScriptArgCount && end - p >= 2; ++k) {
    const uint16_t tag = ReadLeU16(p);
    if (tag < kScriptTagInt || tag > kScriptTagExpr) break;
    if (end - p < 6) return nullptr;
    const uint8_t* payload = p + 6;
    ScriptArg& arg = args[k];
    switch (tag) {
      case kScriptTagInt:
        arg.value.i = ReadLeS32(p + 2);
        p = payload;
        break;
      case kScriptTagFloat:
        arg.value.f = ReadLeF32(p + 2);
        arg.value.isFloat = 1;
        p = payload;
        break;
      default: {
        const int32_t n = ReadLeS32(p + 2);
        if (n < 0 || n > end - payload) return nullptr;
        if (tag == kScriptTagText) {
          // The slot holds 255 bytes and the zero; longer texts are cut.
          const size_t kept = n < 255 ? static_cast<size_t>(n) : 255;
          std::memcpy(arg.text, payload, kept);
          arg.text[kept] = '\0';
        } else {
          CalcThreadRecord record{};
          record.value = thread ? static_cast<int32_t>(thread->id) : 0;
          std::memcpy(record.work, run->work, sizeof record.work);
          if (n > 0)
            CalcText::Exec(&arg.value, payload, &record, nullptr, owner, ResolveScriptName, context->owner, n);
        }
        p = payload + n;
        break;
      }
    }
  }
  return p;
}

// The text list behind a TalkPopup statement: a word, int32 n, int32 L, n offsets, L bytes.
// *block receives the copy the handler reads (null for an empty list); returns the position
// after the list, or end when the list runs past the code.
const uint8_t* ReadTextList(const uint8_t* p, const uint8_t* end, ScriptTextList* list, void** block,
                            const ScriptFuncContext* context) {
  *list = ScriptTextList{0, nullptr, nullptr};
  *block = nullptr;
  if (end - p < 10) {
    ErrorLog("!Err! %s: a TalkPopup text list runs past the end of the function.\n", context->name);
    return end;
  }
  const int32_t n = ReadLeS32(p + 2);
  const int32_t length = ReadLeS32(p + 6);
  p += 10;
  if (length <= 0) return p;
  if (n < 0) {
    ErrorLog("!Err! %s: a TalkPopup text list has a negative count.\n", context->name);
    return end;
  }
  if (n > (end - p) / 4 || length > end - p - int64_t{4} * n) {
    ErrorLog("!Err! %s: a TalkPopup text list runs past the end of the function.\n", context->name);
    return end;
  }
  const uint8_t* texts = p + int64_t{4} * n;
  const uint8_t* after = texts + length;
  int32_t previous = -1;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t offset = ReadLeS32(p + int64_t{4} * k);
    if (offset <= previous || offset >= length) {
      ErrorLog("!Err! %s: the offsets of a TalkPopup text list are out of order.\n", context->name);
      return after;
    }
    previous = offset;
  }
  auto* copy = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(int64_t{4} * n + length)));
  if (!copy) return after;
  auto* offsets = reinterpret_cast<int32_t*>(copy);
  char* area = reinterpret_cast<char*>(copy + int64_t{4} * n);
  for (int32_t k = 0; k < n; ++k) offsets[k] = ReadLeS32(p + int64_t{4} * k);
  std::memcpy(area, texts, static_cast<size_t>(length));
  // Each text ends one byte before the next one begins, the last one at the end of the area.
  for (int32_t k = 1; k < n; ++k) area[offsets[k] - 1] = '\0';
  area[length - 1] = '\0';
  *list = ScriptTextList{n, offsets, area};
  *block = copy;
  return after;
}

}  // namespace

bool IsHeldCommand(int32_t opcode) {
  const int32_t slot = opcode - kScriptOpBase;
  for (const auto& range : kHeldRanges)
    if (slot >= range[0] && slot <= range[1]) return false;
  return true;
}

const uint8_t* ExecBinaryStatement(const uint8_t* pc, ScriptFuncContext* context, ScriptRunState* run,
                                   ScriptThread* thread, float step, ScriptTarget* owner, int32_t hold) {
  if (!pc || !context || !context->code) return nullptr;
  const uint8_t* start = context->code;
  const uint8_t* end = start + context->codeLength;
  // A statement that starts outside the function's code, or whose opcode is cut, ends it.
  if (pc < start || pc >= end || end - pc < 2) {
    run->cont = 0;
    return nullptr;
  }
  // Each slot's value and the start of its text are its first 16 bytes: one store a slot.
  static_assert(offsetof(ScriptArg, value) == 0 && offsetof(ScriptArg, text) < 16 && sizeof(ScriptArg) >= 16);
  ScriptArg args[kScriptArgCount];
  for (ScriptArg& arg : args) std::memset(static_cast<void*>(&arg), 0, 16);
  run->step = step;
  run->noStart = hold;
  const int32_t opcode = ReadLeU16(pc);
  const uint8_t* nextPc = nullptr;
  if (opcode == kScriptOpEnd) {
    run->opcode = opcode;
    ClearScratch(run);
    run->timer = 0.0f;
    run->cont = 0;
  } else {
    if (opcode < kScriptOpBase || opcode >= kScriptOpBase + kScriptCommandCount) {
      run->cont = 0;
      return nullptr;
    }
    nextPc = ReadArgs(pc + 2, end, args, context, run, thread, owner);
    if (!nextPc) {
      run->cont = 0;
      return nullptr;
    }
    if (opcode != run->opcode) {
      run->opcode = opcode;
      ClearScratch(run);
      run->timer = 0.0f;
    }
    run->cont = 0;
  }
  if (hold && IsHeldCommand(opcode)) return pc;

  ScriptHandler handler = GetScriptArea().handlers[opcode - kScriptOpBase];
  if (!handler) return nullptr;  // no command of the compiled form
  void* block = nullptr;
  if (opcode == kScriptOpTalkPopup) {
    ScriptTextList list;
    nextPc = ReadTextList(nextPc, end, &list, &block, context);
    std::memcpy(run->scratch, &list, sizeof list);
  }
  int32_t done = 0;
  TraceCommandStart(opcode, run);
  const uint8_t* result = handler(nextPc, &done, context, run, thread, args, owner);
  if (block) {
    MemFree(block);
    std::memset(run->scratch, 0, sizeof(ScriptTextList));
  }
  if (context->elseChain == 1) context->elseChain = 2;
  else if (context->elseChain > 1) context->elseChain = 0;

  const uint8_t* next;
  if (done) {
    run->opcode = -1;
    next = result;
  } else {
    next = pc;
    run->timer += step;
  }
  // A position outside the function's code ends it; an open block then goes on at its exit.
  if (next && (next < start || next >= end)) next = nullptr;
  if (!next && context->depth > 0) {
    context->depth -= 1;
    next = context->depth < 8 ? context->exits[context->depth] : nullptr;
  }
  return next;
}

void TraceCommandStart(int32_t opcode, const ScriptRunState* run) {
  if (!runtrace::Tracing() || run->timer != 0.0f) return;
  const int32_t slot = opcode - kScriptOpBase;
  const char* name = slot >= 0 && slot < kScriptCommandCount ? ScriptCommandNameOf(slot).name : nullptr;
  if (name) runtrace::Event("script %s", name);
  else runtrace::Event("script #%d", slot);
}
