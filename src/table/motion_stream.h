// Compiled motion-script streams: 16-bit little-endian words with tagged arguments, inline
// conditions and forward block and label offsets, ended by 0xFFF9. Streams also come from
// motion-set files, so every reader steps through them with the one walker here, which checks
// each element against the stream's length.
#pragma once
#include <cstdint>

enum MotionStreamWord : uint16_t {
  kMotEnd = 0xFFF9,
  kMotCondStart = 0xFFFA,
  kMotCondEnd = 0xFFFB,
  kMotTagExpression = 0xFFFC,
  kMotTagFloat = 0xFFFD,
  kMotTagInt = 0xFFFE,
  kMotTagString = 0xFFFF,
};

constexpr int32_t kMotionMaxArgs = 16;
// A string's n must stay below this: readers copy it with its 0 into a 256-byte field.
constexpr uint32_t kMotionStringField = 256;

struct MotionArg {
  uint16_t tag;
  int32_t intValue;
  float floatValue;
  const uint8_t* data;  // expression program or string text
  uint32_t size;        // its byte count (string: without the 0)
};

enum MotionStatementKind : uint8_t {
  kStmtNone,       // a 0 word or a word that is no statement: passed over
  kStmtCommand,    // an opcode with its arguments
  kStmtCondition,  // if, else if, switch, while: condition then block start
  kStmtElse,       // else: block start
  kStmtCase,       // case label: value then label offset
  kStmtDefault,    // default label: label offset
  kStmtEnd,        // the end word
};

struct MotionStatement {
  int32_t position;  // of the word
  uint16_t word;
  MotionStatementKind kind;
  int32_t argCount;  // arguments read (at most kMotionMaxArgs)
  MotionArg args[kMotionMaxArgs];
  int32_t afterArgs;         // where the executor's statement reader stops
  const uint8_t* condition;  // condition or case value program (kStmtCondition, kStmtCase)
  int32_t conditionLength;
  int32_t blockField;   // position of the block offset B, -1 none
  int32_t blockEnd;     // position after the block's closing word
  int32_t labelField;   // position of the label offset J, -1 none
  int32_t labelTarget;  // position of the next label or of the closing word
  int32_t next;         // the following statement (for blocks and labels: the first of the body)
};

// Reads the statement at position. 1 when read, 0 at the end word, -1 when the statement runs
// past the stream or breaks the format (why, a constant text, when given).
int32_t MotionStreamRead(const uint8_t* stream, int32_t length, int32_t position, MotionStatement* out,
                         const char** why);

// Checks a whole stream: every element inside it, strings below 256 bytes, condition framing,
// each block and label offset forward and landing on a statement, only the table's opcodes,
// and exactly one end word as its last two bytes. 1 when sound; else 0 with the offending
// position and reason.
int32_t MotionStreamValidate(const uint8_t* stream, int32_t length, int32_t* badPosition, const char** why);

// Calls visit for each statement in order up to the end word; stops early when visit returns
// false. 1 when the end word was reached, 0 when the walk stopped on a broken statement (logged).
template <typename Visit>
int32_t MotionStreamWalk(const uint8_t* stream, int32_t length, Visit&& visit);

void MotionStreamLogBroken(int32_t position, const char* why);

template <typename Visit>
int32_t MotionStreamWalk(const uint8_t* stream, int32_t length, Visit&& visit) {
  MotionStatement statement;
  int32_t position = 0;
  for (;;) {
    const char* why = nullptr;
    const int32_t r = MotionStreamRead(stream, length, position, &statement, &why);
    if (r < 0) {
      MotionStreamLogBroken(position, why);
      return 0;
    }
    if (!visit(static_cast<const MotionStatement&>(statement))) return 1;
    if (r == 0) return 1;
    position = statement.next;
  }
}
