// The expression engine of tables and scripts: a text compiles into a program of 16-bit
// little-endian codes with inline operands, which a small stack machine evaluates to a
// ScriptValue. Programs are self-contained: script files carry them and run them as they stand.
#pragma once
#include <cstdint>

#include "libmisc/scriptvalue.h"

class CalcSubject;
class ScrOperatorBase;

// (name, out, context, size): non-zero when the name is a known symbol and out holds its
// value; size is the name's length plus one (the name need not end there).
using CalcSymbolCallback = int32_t (*)(const char* name, ScriptValue* out, void* context, int32_t size);

// The script thread's record that "TWORK[" reads.
struct CalcThreadRecord {
  int32_t value;
  ScriptValue work[8];
};

enum CalcCode : uint16_t {
  kCalcNotEqual = 1, kCalcNot = 2, kCalcMul = 3, kCalcDiv = 4, kCalcMod = 5, kCalcAdd = 6, kCalcSub = 7,
  kCalcShr = 8, kCalcGreaterEqual = 9, kCalcGreater = 10, kCalcShl = 11, kCalcLessEqual = 12, kCalcLess = 13,
  kCalcEqual = 14, kCalcAndAnd = 16, kCalcAnd = 17, kCalcOrOr = 18, kCalcOr = 19, kCalcBitNot = 20, kCalcXor = 21,
  kCalcInt = 26, kCalcFloat = 27, kCalcSymbol = 28, kCalcEnd = 29,
  kCalcFlag = 31, kCalcWork = 32, kCalcChrWork = 33, kCalcItemWork = 34, kCalcAllItemWork = 35, kCalcTemp = 36,
  kCalcAbs = 37, kCalcToInt = 38, kCalcToFloat = 39, kCalcActionFlag = 40, kCalcRand = 41, kCalcRandf = 42,
  kCalcSetFlagTime = 43, kCalcSelectChara = 44, kCalcDefaultChara = 45, kCalcGetPlayerType = 46,
  kCalcGetMoveSpd = 47, kCalcGetNo = 48, kCalcIsChange = 49, kCalcIsKey = 50, kCalcIsMoving = 51,
  kCalcIsPlayer = 52, kCalcIsPartyIn = 53, kCalcIsGuestOK = 54, kCalcNextAnimation = 55, kCalcPrevAnimation = 56,
  kCalcIsWalking = 57, kCalcIsEquip = 58, kCalcGetSpdRatio = 59, kCalcCheckStatus = 60, kCalcIsMagicItem = 61,
  kCalcIsJumpKey = 62, kCalcIsStepKey = 63, kCalcIsAnimeEnd = 64, kCalcGetProcess = 65, kCalcNegate = 66,
  kCalcSin = 67, kCalcCos = 68, kCalcSqrt = 69, kCalcIsDefeatEnemy = 70, kCalcIsTurning = 71,
  kCalcGotItemWork = 72, kCalcCheckCeil = 73, kCalcGetRotSpd = 74, kCalcMotSpdMul = 75, kCalcTWork = 76,
  kCalcIsExistAnime = 77, kCalcIsMapName = 78, kCalcIsExistChara = 79,
};

constexpr int32_t kCalcBufferSize = 4096;
constexpr int32_t kCalcMaxText = 4098;
constexpr int32_t kCalcOperatorStack = 80;
constexpr int32_t kCalcValueStack = 64;
// Nested groups and arguments; deeper texts fail to compile instead of exhausting the stack.
constexpr int32_t kCalcMaxNesting = 64;

class CalcText {
 public:
  ScrOperatorBase* manager = nullptr;
  int32_t mode = -1;  // the token mode of expression texts
  const int32_t* flags = nullptr;

  // Compile with CalcSymbolValue and evaluate; the zero value for a failed compile.
  ScriptValue* Calc(ScriptValue* out, const char* text, CalcSubject* character, void* spare, void* context);
  // compileFirst: source is a text compiled with callback and context; else a program of length
  // bytes. The result rounded half away from zero when it is a float.
  int32_t CalcInt(const void* source, const CalcThreadRecord* threadRecord, void* spare, CalcSubject* character,
                  CalcSymbolCallback callback, void* context, int32_t compileFirst, int32_t length);
  // Bytes written, or -1. topLevel appends the end code; consumed receives the characters used.
  int32_t Compile(uint8_t* program, const char* text, int32_t budget, int32_t topLevel, int32_t* consumed,
                  CalcSymbolCallback callback, void* context);
  // length: the program's bytes, or -1 to run until the end code.
  static ScriptValue* Exec(ScriptValue* out, const uint8_t* program, const CalcThreadRecord* threadRecord, void* spare,
                           CalcSubject* character, CalcSymbolCallback callback, void* context, int32_t length);

 private:
  int32_t CompileNested(uint8_t* program, const char* text, int32_t budget, int32_t topLevel, int32_t* consumed,
                        CalcSymbolCallback callback, void* context, int32_t depth);
};

// The tables' symbol callback: the name resolved against the game's symbol text (set with
// SetCalcSymbolText) as an int and as a float; the float when they differ. Always 1.
int32_t CalcSymbolValue(const char* name, ScriptValue* out, void* context, int32_t size);
void SetCalcSymbolText(ScrOperatorBase* manager, int32_t key);
