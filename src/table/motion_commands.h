// The motion command table: the 187 commands of compiled motion scripts, shared by the
// compiler, the stream walker and the executor. Opcode = 0xC000 + index.
#pragma once
#include <cstdint>

constexpr uint32_t kMotionOpcodeFirst = 0xC000;
constexpr uint32_t kMotionOpcodeLast = 0xC0BA;
constexpr int32_t kMotionCommandCount = 187;

enum MotionCommandKind : uint8_t {
  kMotionCommand,  // a named command with tagged arguments
  kMotionControl,  // if, else if, else, switch, break, while
  kMotionMarker,   // block end, case and default labels, block start, goto
  kMotionEmpty,    // no name, no handler
};

struct MotionCommandInfo {
  const char* name;
  // Argument kinds in order: 'i' integer, 'f' float, 's' string; null for the non-commands.
  // CallScript and SoundScript list their longest form.
  const char* args;
  MotionCommandKind kind;
};

// Named opcodes the compiler and the walker treat specially.
enum MotionOpcode : uint16_t {
  kMotIf = 0xC036,
  kMotElseIf = 0xC037,
  kMotElse = 0xC038,
  kMotSwitch = 0xC039,
  kMotNoHandler = 0xC04E,
  kMotBreak = 0xC055,
  kMotBlockEnd = 0xC056,
  kMotCase = 0xC057,
  kMotDefault = 0xC058,
  kMotBlockStart = 0xC059,
  kMotGoto = 0xC05A,
  kMotCallScript = 0xC09B,
  kMotWhile = 0xC09E,
  kMotSoundScript = 0xC0B5,
};

// The entry of an opcode; null outside 0xC000..0xC0BA and for the empty entry.
const MotionCommandInfo* MotionCommandAt(uint32_t opcode);
const char* MotionCommandName(uint32_t opcode);
// The opcode of a command name (case-sensitive, whole word), -1 when no command has it. Only
// plain commands are found: control words and markers have their own handling.
int32_t MotionCommandFind(const char* word);
int32_t MotionCommandArgCount(uint32_t opcode);
