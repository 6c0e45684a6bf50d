#include "script/text_exec.h"

#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "script/script_area.h"
#include "script/script_commands.h"
#include "script/script_exec.h"
#include "script/script_files.h"
#include "script/script_names.h"
#include "script/script_threads.h"
#include "script/text_decoder.h"
#include "script/text_forms.h"
#include "table/script_text.h"

namespace {

// The commands the text runner carries out itself, beside the block statements.
enum TextInlineOp : int32_t {
  kTextExecuteCmd = 0x804E,
  kTextExecuteFunc = 0x804F,
  kTextHpMaxRecover = 0x8057,
  kTextSpRecover = 0x8058,
  kTextSpMaxRecover = 0x8059,
  kTextGetItemMessage = 0x807C,
  kTextNothing = 0x807F,
  kTextGetItemMessageEx = 0x80C0,
};

using Texts = char[kScriptArgCount][kScriptArgText];

// The statement being run: where it stands and what it reads.
struct Statement {
  ScriptFuncContext* f;
  ScriptRunState* run;
  ScriptThread* thread;
  ScriptTarget* owner;
  const char* pc;
  const char* end;  // the end of the function's text
  int32_t mode;
  ScrOperatorBase* texts;
};

const uint8_t* Code(const char* p) { return reinterpret_cast<const uint8_t*>(p); }
const char* Text(const uint8_t* p) { return reinterpret_cast<const char*>(p); }

const CScript* File(const Statement& s) { return s.f->owner; }

// The first "{" from p, or null.
const char* FindBrace(const Statement& s, const char* p) {
  if (!p || p >= s.end) return nullptr;
  return s.texts->FindToken(s.mode, p, "{", static_cast<int32_t>(s.end - p), 1);
}

// The position after the next token from p (a braced block is one token), or null when the
// text ends first.
const char* SkipBlock(const Statement& s, const char* p) {
  if (!p || p >= s.end) return nullptr;
  return s.texts->GetToken(s.mode, p, static_cast<int32_t>(s.end - p), 0, nullptr, 0, 1, 0, 0, 1, 0, nullptr);
}

// Ends the function at once: no open block resumes it.
const char* EndFunction(const Statement& s) {
  s.f->depth = 0;
  return nullptr;
}

// A new innermost block; false (logged) when eight are open already.
bool OpenBlock(const Statement& s, const char* exit, const char* loop) {
  ScriptFuncContext* f = s.f;
  if (f->depth < 0 || f->depth >= kTextBlockDepth) {
    ErrorLog("SCR %s: more than %d open blocks; the function ends here.\n", f->name, kTextBlockDepth);
    EndFunction(s);
    return false;
  }
  f->loops[f->depth] = Code(loop);
  f->exits[f->depth] = Code(exit);
  f->depth += 1;
  return true;
}

int32_t Condition(const Statement& s, const char* text) {
  return EvalScriptCondition(File(s), text, s.run, s.thread, s.owner);
}

// if and else if: the block is entered when the condition holds.
const char* IfStatement(const Statement& s, int32_t op, const char* text, const char* next) {
  ScriptFuncContext* f = s.f;
  const bool evaluate = op == kScriptOpIf || f->elseChain != 0;
  if (evaluate && Condition(s, text) != 0) {
    const char* brace = FindBrace(s, next);
    if (!brace) {
      ErrorLog("SCR If henda\n");
      return EndFunction(s);
    }
    if (!OpenBlock(s, nullptr, nullptr)) return nullptr;
    f->elseChain = 0;
    return brace + 1;
  }
  const char* after = SkipBlock(s, next);
  if (!after) ErrorLog("If henda2\n");
  if (op == kScriptOpIf || f->elseChain != 0) f->elseChain = 1;
  return after;
}

const char* ElseStatement(const Statement& s, const char* next) {
  const char* brace = FindBrace(s, next);
  if (s.f->elseChain == 0) return SkipBlock(s, brace);
  if (!brace) {
    ErrorLog("SCR If henda\n");
    return EndFunction(s);
  }
  return OpenBlock(s, nullptr, nullptr) ? brace + 1 : nullptr;
}

const char* WhileStatement(const Statement& s, const char* text, const char* next) {
  if (Condition(s, text) == 0) {
    const char* after = SkipBlock(s, next);
    if (!after) ErrorLog("while henda2\n");
    return after;
  }
  const char* brace = FindBrace(s, next);
  if (!brace) {
    ErrorLog("SCR while henda\n");
    return EndFunction(s);
  }
  if (!OpenBlock(s, SkipBlock(s, brace), s.pc)) return nullptr;
  s.f->elseChain = 0;
  return brace + 1;
}

// The label of the "case" at token: the text between the word and the first colon after it,
// blanks skipped; false when there is no colon.
bool CaseLabel(const Statement& s, const char* token, char* label, const char** colon) {
  const char* c = static_cast<const char*>(std::memchr(token, ':', static_cast<size_t>(s.end - token)));
  if (!c) return false;
  const char* p = token + 4;
  while (p < c && (*p == ' ' || *p == '\t')) ++p;
  const size_t n = static_cast<size_t>(c - p) < kScriptArgText - 1 ? static_cast<size_t>(c - p) : kScriptArgText - 1;
  std::memcpy(label, p, n);
  label[n] = '\0';
  *colon = c;
  return true;
}

// The next token equal to word in [p, end), in text order, looking into braced blocks too (the
// labels of nested switch blocks count); null when there is none.
const char* FindLabelWord(const Statement& s, const char* p, const char* end, const char* word) {
  char token[64];
  char* outs[] = {token};
  while (p && p < end) {
    token[0] = '\0';
    const char* start = nullptr;
    const char* next =
        s.texts->GetToken(s.mode, p, static_cast<int32_t>(end - p), 0, outs, sizeof token, 1, 0, 0, 1, 0, &start);
    if (start && std::strcmp(token, word) == 0) return start;
    if (start && token[0] == '{') {
      const char* blockEnd = next ? next : end;
      if (blockEnd > start + 1 && blockEnd[-1] == '}') --blockEnd;
      if (const char* inner = FindLabelWord(s, start + 1, blockEnd, word)) return inner;
    }
    if (!next || next <= p) break;
    p = next;
  }
  return nullptr;
}

const char* SwitchStatement(const Statement& s, Texts& texts, const char* next) {
  const int32_t value = Condition(s, texts[0]);
  const char* brace = FindBrace(s, next);
  if (!brace) {
    ErrorLog("SCR switch henda\n");
    return EndFunction(s);
  }
  const char* blockEnd = SkipBlock(s, brace);
  const auto inside = [&](const char* p) { return p && (!blockEnd || p < blockEnd); };
  const char* resume = nullptr;
  // Every "case" after the brace in text order, nested ones too; the first equal label wins.
  for (const char* from = brace; !resume;) {
    const char* token = FindLabelWord(s, from + 1, s.end, "case");
    const char* colon = nullptr;
    if (!token || !CaseLabel(s, token, texts[0], &colon)) break;
    if (EvalScriptInt(File(s), texts[0], s.owner) == value) {
      if (inside(token)) resume = colon + 1;
      break;
    }
    from = token + 4;
  }
  if (!resume) {
    const char* label = FindLabelWord(s, brace + 1, s.end, "default");
    if (inside(label)) resume = label + 8;
  }
  // No label: the block is skipped.
  if (!resume) return blockEnd;
  return OpenBlock(s, blockEnd, nullptr) ? resume : nullptr;
}

const char* BreakStatement(const Statement& s, const char* next) {
  ScriptFuncContext* f = s.f;
  while (f->depth >= 1) {
    f->depth -= 1;
    if (f->exits[f->depth]) return Text(f->exits[f->depth]);
  }
  f->depth = 0;
  return next;
}

const char* CloseStatement(const Statement& s, const char* next) {
  ScriptFuncContext* f = s.f;
  if (f->depth < 1) return next;
  f->depth -= 1;
  if (f->loops[f->depth]) return Text(f->loops[f->depth]);
  if (f->exits[f->depth]) return Text(f->exits[f->depth]);
  return next;
}

uint32_t ThreadId(const Statement& s, const char* text) {
  const int32_t id = EvalScriptInt(File(s), text, s.owner);
  return id < 1 ? kScriptThreadAutoId : static_cast<uint32_t>(id);
}

// Builds "word(a,b,...)" from texts 1 to 14 (so always twelve commas) and starts it as a
// thread of its own. A statement longer than the buffer is cut.
void ExecuteCmd(const Statement& s, Texts& texts) {
  const uint32_t id = ThreadId(s, texts[0]);
  char* command = static_cast<char*>(MemAlloc(kTextCommandBytes));
  if (!command) return;
  size_t needed = std::strlen(texts[1]) + std::strlen(texts[2]) + 2;
  int32_t n = SafeFormat(command, kTextCommandBytes, "%s(%s", texts[1], texts[2]);
  for (int32_t k = 3; k <= 14; ++k) {
    needed += std::strlen(texts[k]) + 1;
    n += SafeFormat(command + n, static_cast<size_t>(kTextCommandBytes - n), ",%s", texts[k]);
  }
  SafeFormat(command + n, static_cast<size_t>(kTextCommandBytes - n), ")");
  if (needed > static_cast<size_t>(kTextCommandBytes - 1))
    ErrorLog("SCR ExecuteCmd %s: the statement is longer than %d characters and was cut.\n", texts[1],
             kTextCommandBytes - 1);
  if (s.run->threadMgr)
    StartScriptThreadRecord(s.run->threadMgr, command, id, kScriptThreadText, File(s), 0, s.owner, s.run);
  MemFree(command);
}

void ExecuteFunc(const Statement& s, Texts& texts, ScriptArg* slots) {
  const uint32_t id = ThreadId(s, texts[0]);
  const int32_t count = EvalScriptInt(File(s), texts[2], s.owner);
  const ScriptValue* list[9] = {};
  int32_t n = 0;
  for (int32_t k = 3; k < count + 3 && k < kScriptArgCount && n < 8; ++k) {
    if (!texts[k][0] || std::strcmp(texts[k], "$") == 0) break;
    EvalScriptExpr(File(s), &slots[k].value, texts[k], s.run, s.thread, s.owner);
    list[n++] = &slots[k].value;
  }
  list[n] = nullptr;
  if (s.run->threadMgr)
    StartScriptThreadRecord(s.run->threadMgr, texts[1], id, kScriptThreadFunction, list, 0, s.owner, s.run);
}

// TalkPopup's list is the first brace group after the statement; the handler reads it from
// the scratch and goes on after the group.
const char* TalkPopup(const Statement& s, Texts& texts, ScriptArg* slots, const char* next, int32_t* done) {
  FillTextSlots(kScriptOpTalkPopup, texts, slots, File(s), s.run, s.thread, s.owner);
  ScriptTextList list{};
  int32_t total = 0;
  int32_t* block = nullptr;
  const char* after = ReadBraceList(s.mode, next, s.f, &total, &list.count, &list.texts, &block);
  if (!after) {
    ErrorLog("SCR TALKPOPUP henda\n");
    *done = 1;
    return nullptr;
  }
  list.offsets = block;
  std::memcpy(s.run->scratch, &list, sizeof list);
  const ScriptHandler handler = GetScriptArea().handlers[kScriptOpTalkPopup - kScriptOpBase];
  TraceCommandStart(kScriptOpTalkPopup, s.run);
  const char* result = handler ? Text(handler(Code(after), done, s.f, s.run, s.thread, slots, s.owner)) : nullptr;
  MemFree(block);
  std::memset(s.run->scratch, 0, sizeof list);
  return result;
}

const char* CallHandler(const Statement& s, int32_t op, ScriptArg* slots, const char* next, int32_t* done) {
  const ScriptHandler handler = GetScriptArea().handlers[op - kScriptOpBase];
  if (!handler) {
    *done = 1;
    return nullptr;
  }
  TraceCommandStart(op, s.run);
  return Text(handler(Code(next), done, s.f, s.run, s.thread, slots, s.owner));
}

}  // namespace

const char* ExecTextStatement(const char* pc, ScriptFuncContext* context, ScriptRunState* run, ScriptThread* thread,
                              float step, ScriptTarget* owner, int32_t hold) {
  Texts texts = {};
  ScriptArg slots[kScriptArgCount] = {};
  if (!pc || !context || !context->code) return nullptr;
  ScriptArea& area = GetScriptArea();
  const char* code = Text(context->code);
  Statement s{context, run, thread, owner, pc, code + context->codeLength, area.textMode, area.texts};
  // The end of the text is a statement too: the end of the function, which an open block
  // may resume.
  if (!s.texts || pc < code || pc > s.end) {
    run->cont = 0;
    return nullptr;
  }
  if (const void* nul = std::memchr(pc, '\0', static_cast<size_t>(s.end - pc))) s.end = static_cast<const char*>(nul);

  char word[kTextWordBytes];
  const char* next = nullptr;
  const int32_t op = DecodeTextStatement(s.mode, pc, context, &next, texts[0], kScriptArgText, word, run);
  run->cont = 0;
  if (hold && IsHeldCommand(op)) return pc;

  // Statements carried out here finish and let the next one follow; a handler decides for
  // the commands it runs.
  int32_t done = 1;
  bool handled = false;
  switch (op) {
    case kScriptOpEnd: next = nullptr; break;
    case kScriptOpIf:
    case kScriptOpElseIf: next = IfStatement(s, op, texts[0], next); break;
    case kScriptOpElse: next = ElseStatement(s, next); break;
    case kScriptOpWhile: next = WhileStatement(s, texts[0], next); break;
    case kScriptOpSwitch: next = SwitchStatement(s, texts, next); break;
    case kScriptOpBreak: next = BreakStatement(s, next); break;
    case kScriptOpClose: next = CloseStatement(s, next); break;
    case kScriptOpCase:
    case kScriptOpDefault:
    case kScriptOpJumpTable: break;
    case kTextNothing:
      done = 0;
      handled = true;
      break;
    case kTextExecuteCmd: ExecuteCmd(s, texts); break;
    case kTextExecuteFunc: ExecuteFunc(s, texts, slots); break;
    case kTextHpMaxRecover:
      if (area.party.recoverHpMax) area.party.recoverHpMax();
      break;
    case kTextSpMaxRecover: NoteScriptCommandOnce(op, "does nothing"); break;
    case kTextGetItemMessage:
      for (int32_t k = 0; k < 2; ++k) EvalScriptExpr(File(s), &slots[k].value, texts[k], run, thread, owner);
      // The jingle, as the compiled form plays it.
      slots[2].value = ScriptValue{0.0f, 0, 0};
      done = 0;
      handled = true;
      next = CallHandler(s, kTextGetItemMessageEx, slots, next, &done);
      break;
    case kScriptOpTalkPopup:
      done = 0;
      handled = true;
      next = TalkPopup(s, texts, slots, next, &done);
      break;
    default:
      FillTextSlots(op, texts, slots, File(s), run, thread, owner);
      done = 0;
      next = CallHandler(s, op, slots, next, &done);
      // SP_Recover finishes and goes on whatever its handler says.
      if (op == kTextSpRecover) done = 1;
      else handled = true;
      break;
  }
  if (!handled) run->cont = 1;

  if (context->elseChain == 1) context->elseChain = 2;
  else if (context->elseChain > 1) context->elseChain = 0;

  if (done) {
    run->opcode = -1;
  } else {
    next = pc;
    run->timer += step;
  }
  if (next && (next < code || next > s.end)) next = nullptr;
  if (!next && context->depth >= 1) {
    context->depth -= 1;
    const int32_t d = context->depth < kTextBlockDepth ? context->depth : kTextBlockDepth - 1;
    next = context->loops[d] ? Text(context->loops[d]) : Text(context->exits[d]);
    run->cont = 1;
  }
  return next;
}
