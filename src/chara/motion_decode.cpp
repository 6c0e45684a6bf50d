// The motion-text statement decoder: the text form of a motion script read one statement at a
// time, as the command's opcode and its words. Texts come from data files: every read is bounded
// by the slot's text length (or its first zero byte) and every word is cut to its buffer.
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "game/game_context.h"
#include "script/text_decoder.h"
#include "table/motion_commands.h"
#include "table/script_text.h"

namespace motion_decode {
namespace {

constexpr int32_t kWorkBytes = 512;
constexpr int32_t kCountedWords = 10;  // key or filter, text and up to eight values
constexpr uint16_t kStopAnimation = 0xC00D;
constexpr uint16_t kResetAtariFlag = 0xC043;

// Words a command reads from its text: the compiler's argument count, but for two commands
// whose text form names one word where the compiled form carries none or two.
int32_t WordCount(uint16_t op) {
  if (op == kStopAnimation || op == kResetAtariFlag) return 1;
  return MotionCommandArgCount(op);
}

// The conditional statements whose whole argument text is the condition.
uint16_t ConditionKeyword(const char* word) {
  if (std::strcmp(word, "if") == 0) return kMotIf;
  if (std::strcmp(word, "else if") == 0) return kMotElseIf;
  if (std::strcmp(word, "switch") == 0) return kMotSwitch;
  if (std::strcmp(word, "while") == 0) return kMotWhile;
  return 0;
}

// One token from p to end into out; its start in *start (null: none found). The position after
// it, or end when the text ended inside it.
const char* Token(ScrOperatorBase* texts, int32_t mode, const char* p, const char* end, char* out, const char** start) {
  out[0] = '\0';
  *start = nullptr;
  if (p >= end) return end;
  char* outs[] = {out};
  const char* after = texts->GetToken(mode, p, static_cast<int32_t>(end - p), 1, outs, kWorkBytes, 1, 0, 0, 1, 0, start);
  return after ? after : end;
}

}  // namespace
}  // namespace motion_decode

uint16_t CCharMgr::DecodeMotionStatement(int32_t textMode, AnimSlot* slot, const uint8_t** next, char* argBuffers,
                                         int32_t bufferSize) {
  using namespace motion_decode;
  const GameContext* game = GetCharaArea().game;
  ScrOperatorBase* texts = game ? game->scriptText : nullptr;
  if (!texts || !slot || !next || !argBuffers || bufferSize < 2) return 0;
  const char* base = reinterpret_cast<const char*>(slot->script.scriptBase);
  const char* at = reinterpret_cast<const char*>(slot->script.position);
  if (!base || !at || at < base || slot->script.scriptLength <= 0) return 0;
  const char* end = base + slot->script.scriptLength;
  if (at >= end) return 0;
  if (const void* nul = std::memchr(at, 0, static_cast<size_t>(end - at))) end = static_cast<const char*>(nul);

  // The command word, then the rest of the statement as one token.
  char word[kWorkBytes];
  char rest[kWorkBytes];
  const char* wordStart = nullptr;
  const char* restStart = nullptr;
  const char* afterWord = Token(texts, textMode, at, end, word, &wordStart);
  if (!wordStart) return 0;  // the text has ended
  const char* statementEnd = Token(texts, textMode, afterWord, end, rest, &restStart);
  if (!restStart) restStart = statementEnd;
  const auto asBytes = [](const char* p) { return reinterpret_cast<const uint8_t*>(p); };

  const int32_t found = MotionCommandFind(word);
  if (found >= 0) {
    const uint16_t op = static_cast<uint16_t>(found);
    const bool counted = op == kMotCallScript || op == kMotSoundScript;
    const int32_t n = counted ? kCountedWords : WordCount(op);
    if (n > 0)
      texts->ReadTokens(textMode, rest, static_cast<int32_t>(std::strlen(rest)), 1, argBuffers, bufferSize, n, 0, 0, 1,
                        0, nullptr);
    if (counted) CountTextList(argBuffers, bufferSize, 2);
    *next = asBytes(statementEnd);
    return op;
  }
  if (const uint16_t op = ConditionKeyword(word)) {
    const size_t n = std::strlen(rest) < static_cast<size_t>(bufferSize - 1) ? std::strlen(rest)
                                                                            : static_cast<size_t>(bufferSize - 1);
    std::memcpy(argBuffers, rest, n);
    argBuffers[n] = '\0';
    *next = asBytes(statementEnd);
    return op;
  }
  // else and break stand alone: what the tokenizer took for their argument text is the next
  // statement (the block that else opens, or a block end after break).
  if (std::strcmp(word, "else") == 0 || std::strcmp(word, "break") == 0) {
    *next = asBytes(afterWord);
    return word[0] == 'e' ? static_cast<uint16_t>(kMotElse) : static_cast<uint16_t>(kMotBreak);
  }
  // A block end takes only its word: a statement after it on the same line comes next.
  if (texts->MatchWord(textMode, word, 0) > 0) {
    *next = asBytes(restStart);
    return kMotBlockEnd;
  }
  *next = asBytes(statementEnd);
  return 0;
}
