#include "script/text_decoder.h"

#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "script/script_area.h"
#include "script/script_commands.h"
#include "script/script_files.h"
#include "table/script_text.h"

namespace {

// The commands whose value lists the decoder counts.
constexpr int32_t kCountedCallFunc = 0x814F;
constexpr int32_t kCountedExecuteFunc = 0x804F;
constexpr int32_t kCountedSoundScript = 0x820D;

// The end of the function's text: its length, or its zero byte when that comes first.
const char* TextEnd(const ScriptFuncContext* f, const char* from) {
  const char* end = reinterpret_cast<const char*>(f->code) + f->codeLength;
  if (from >= end) return end;
  const void* nul = std::memchr(from, '\0', static_cast<size_t>(end - from));
  return nul ? static_cast<const char*>(nul) : end;
}

// One token of the mode from p; *after: the position after it (end when the text ended
// inside it). False when there is none.
bool Token(ScrOperatorBase* texts, int32_t mode, const char* p, const char* end, int32_t strip, char* out,
           int32_t size, const char** start, const char** after) {
  out[0] = '\0';
  *start = nullptr;
  if (p >= end) return false;
  char* outs[] = {out};
  const char* next = texts->GetToken(mode, p, static_cast<int32_t>(end - p), strip, outs, size, 1, 0, 0, 1, 0, start);
  *after = next ? next : end;
  return out[0] != '\0' && *start;
}

char* Arg(char* args, int32_t slotSize, int32_t i) { return args + static_cast<ptrdiff_t>(i) * slotSize; }

bool Present(const char* text) { return text[0] && std::strcmp(text, "$") != 0; }

}  // namespace

void CountTextList(char* args, int32_t slotSize, int32_t first) {
  int32_t n = 0;
  while (n < 8 && Present(Arg(args, slotSize, first + n))) ++n;
  for (int32_t i = first + 7; i >= first; --i)
    std::memcpy(Arg(args, slotSize, i + 1), Arg(args, slotSize, i), static_cast<size_t>(slotSize));
  SafeFormat(Arg(args, slotSize, first), static_cast<size_t>(slotSize), "%d", n);
}

int32_t DecodeTextStatement(int32_t mode, const char* position, const ScriptFuncContext* function,
                            const char** next, char* args, int32_t slotSize, char* word, ScriptRunState* run) {
  *next = nullptr;
  word[0] = '\0';
  int32_t op = kScriptOpEnd;
  ScrOperatorBase* texts = GetScriptArea().texts;
  const char* code = function ? reinterpret_cast<const char*>(function->code) : nullptr;
  if (texts && position && code && position >= code) {
    const char* end = TextEnd(function, position);
    const char* start = nullptr;
    const char* after = nullptr;
    if (Token(texts, mode, position, end, 0, word, kTextWordBytes, &start, &after)) {
      *next = after;
      const int32_t slot = ScriptCommandSlotOf(word);
      if (std::strncmp(word, "case", 4) == 0) {
        op = kScriptOpCase;
        char* label = Arg(args, slotSize, 0);
        if (Token(texts, mode, after, end, 1, label, slotSize, &start, &after)) {
          *next = after;
          const size_t n = std::strlen(label);
          if (n > 0 && label[n - 1] == ':') label[n - 1] = '\0';
        }
      } else if (std::strcmp(word, "default") == 0) {
        op = kScriptOpDefault;
      } else if (slot >= 0) {
        op = kScriptOpBase + slot;
      } else if (texts->MatchWord(mode, word, 0) == static_cast<int32_t>(std::strlen(word))) {
        op = kScriptOpClose;
      } else {
        const char* file = function->owner ? function->owner->name : "-";
        ErrorLog("file: %s\n\nfunc: %s\n\n%s is unknown command.\n", file, function->name, word);
        *next = nullptr;
      }
      // The argument group in round brackets, when one follows; labels, break and the closing
      // word have none.
      const int32_t count = slot >= 0 ? ScriptCommandNameOf(slot).argTexts : 0;
      if (slot >= 0 && op != kScriptOpCase && op != kScriptOpDefault && op != kScriptOpBreak && op != kScriptOpClose) {
        char group[2];
        if (Token(texts, mode, after, end, 0, group, sizeof group, &start, &after) && group[0] == '(') {
          *next = after;
          const char* inner = start + 1;
          const char* innerEnd = after > inner && after[-1] == ')' ? after - 1 : after;
          if (count == kScriptArgsCondition) {
            const size_t n = static_cast<size_t>(innerEnd - inner) < static_cast<size_t>(slotSize - 1)
                                 ? static_cast<size_t>(innerEnd - inner)
                                 : static_cast<size_t>(slotSize - 1);
            std::memcpy(args, inner, n);
            args[n] = '\0';
          } else if (count > 0) {
            for (int32_t i = 0; i < count; ++i) SafeFormat(Arg(args, slotSize, i), static_cast<size_t>(slotSize), "$");
            texts->ReadTokens(mode, inner, static_cast<int32_t>(innerEnd - inner), 1, args, slotSize, count, 0, 0, 1,
                              0, nullptr);
          }
        }
        for (int32_t i = 0; i < count; ++i)
          if (!Arg(args, slotSize, i)[0]) SafeFormat(Arg(args, slotSize, i), static_cast<size_t>(slotSize), "$");
        if (op == kCountedCallFunc) CountTextList(args, slotSize, 1);
        if (op == kCountedExecuteFunc || op == kCountedSoundScript) CountTextList(args, slotSize, 2);
      }
    }
  }
  if (run && op != run->opcode) {
    run->opcode = op;
    std::memset(run->scratch, 0, sizeof run->scratch);
    run->timer = 0.0f;
  }
  return op;
}
