#include "table/motion_stream.h"

#include <cstring>
#include <vector>

#include "libmisc/errorlog.h"
#include "libmisc/le_bytes.h"
#include "table/motion_commands.h"

namespace {

bool IsConditional(uint16_t w) { return w == kMotIf || w == kMotElseIf || w == kMotSwitch || w == kMotWhile; }

// Whether [position, position + size) lies inside the stream; sizes come from the data.
bool Inside(int32_t length, int64_t position, int64_t size) {
  return position >= 0 && size >= 0 && position + size <= length;
}

int32_t Fail(const char** why, const char* text) {
  if (why) *why = text;
  return -1;
}

// The inline condition at p: 0xFFFA, u32 span, u16 L, L program bytes, 0, 0xFFFB, then extra
// bytes (4 for a case label's offset) inside the span. The position after the span, or -1.
int64_t ReadCondition(const uint8_t* s, int32_t length, int64_t p, uint32_t extra, MotionStatement* out,
                      const char** why) {
  if (!Inside(length, p, 8) || ReadLeU16(s + p) != kMotCondStart) return Fail(why, "condition start missing");
  const uint32_t span = ReadLeU32(s + p + 2);
  if (!Inside(length, p + 6, span)) return Fail(why, "condition past the end");
  if (span < 5 + extra) return Fail(why, "condition too short");
  const uint32_t program = ReadLeU16(s + p + 6);
  if (static_cast<uint64_t>(program) + 5 + extra != span) return Fail(why, "condition length mismatch");
  const int64_t tail = p + 8 + program;
  if (s[tail] != 0 || ReadLeU16(s + tail + 1) != kMotCondEnd) return Fail(why, "condition end missing");
  out->condition = s + p + 8;
  out->conditionLength = static_cast<int32_t>(program);
  return p + 6 + span;
}

// A forward offset field at p: target = p + base + value, inside the stream before its end word.
bool ReadOffset(const uint8_t* s, int32_t length, int64_t field, int64_t base, int32_t* target) {
  if (!Inside(length, field, 4)) return false;
  const int32_t value = ReadLeS32(s + field);
  const int64_t t = field + base + static_cast<int64_t>(value);
  if (value < 0 || t < field + 4 || t > length - 2) return false;
  *target = static_cast<int32_t>(t);
  return true;
}

}  // namespace

void MotionStreamLogBroken(int32_t position, const char* why) {
  ErrorLog("motion stream broken at %d: %s\n", position, why ? why : "?");
}

int32_t MotionStreamRead(const uint8_t* s, int32_t length, int32_t position, MotionStatement* out,
                         const char** why) {
  out->position = position;
  out->argCount = 0;
  out->condition = nullptr;
  out->conditionLength = 0;
  out->blockField = out->labelField = -1;
  out->blockEnd = out->labelTarget = -1;
  if (!s || !Inside(length, position, 2)) return Fail(why, "statement past the end");
  const uint16_t w = ReadLeU16(s + position);
  out->word = w;
  int64_t p = position + 2;
  out->afterArgs = out->next = static_cast<int32_t>(p);
  if (w == kMotEnd) {
    out->kind = kStmtEnd;
    return 0;
  }
  if (w < kMotionOpcodeFirst || w > 0xFFF7) {
    out->kind = kStmtNone;
    return 1;
  }
  out->kind = kStmtCommand;
  while (out->argCount < kMotionMaxArgs && Inside(length, p, 2) && ReadLeU16(s + p) >= kMotTagExpression) {
    MotionArg& a = out->args[out->argCount];
    a.tag = ReadLeU16(s + p);
    a.data = nullptr;
    a.size = 0;
    a.intValue = 0;
    a.floatValue = 0.0f;
    if (!Inside(length, p, 6)) return Fail(why, "argument past the end");
    const uint32_t word = ReadLeU32(s + p + 2);
    if (a.tag == kMotTagInt) {
      a.intValue = static_cast<int32_t>(word);
      p += 6;
    } else if (a.tag == kMotTagFloat) {
      std::memcpy(&a.floatValue, &word, sizeof word);
      p += 6;
    } else if (a.tag == kMotTagExpression) {
      if (!Inside(length, p + 6, word)) return Fail(why, "expression past the end");
      a.data = s + p + 6;
      a.size = word;
      p += 6 + static_cast<int64_t>(word);
    } else {
      if (word >= kMotionStringField) return Fail(why, "string of 256 bytes or more");
      if (!Inside(length, p + 6, static_cast<int64_t>(word) + 1)) return Fail(why, "string past the end");
      a.data = s + p + 6;
      a.size = word;
      p += 7 + static_cast<int64_t>(word);
    }
    ++out->argCount;
  }
  out->afterArgs = static_cast<int32_t>(p);

  if (IsConditional(w) || w == kMotElse) {
    if (IsConditional(w)) {
      out->kind = kStmtCondition;
      p = ReadCondition(s, length, p, 0, out, why);
      if (p < 0) return -1;
    } else {
      out->kind = kStmtElse;
    }
    if (!Inside(length, p, 6) || ReadLeU16(s + p) != kMotBlockStart) return Fail(why, "block start missing");
    out->blockField = static_cast<int32_t>(p + 2);
    if (!ReadOffset(s, length, p + 2, 4, &out->blockEnd)) return Fail(why, "block offset outside the stream");
    p += 6;
  } else if (w == kMotCase) {
    out->kind = kStmtCase;
    p = ReadCondition(s, length, p, 4, out, why);
    if (p < 0) return -1;
    out->labelField = static_cast<int32_t>(p - 4);
    if (!ReadOffset(s, length, p - 4, 0, &out->labelTarget)) return Fail(why, "label offset outside the stream");
  } else if (w == kMotDefault) {
    out->kind = kStmtDefault;
    out->labelField = static_cast<int32_t>(p);
    if (!ReadOffset(s, length, p, 0, &out->labelTarget)) return Fail(why, "label offset outside the stream");
    p += 4;
  }
  out->next = static_cast<int32_t>(p);
  return 1;
}

int32_t MotionStreamValidate(const uint8_t* s, int32_t length, int32_t* badPosition, const char** why) {
  auto bad = [&](int32_t position, const char* text) {
    if (badPosition) *badPosition = position;
    if (why) *why = text;
    return 0;
  };
  if (!s || length < 2) return bad(0, "shorter than the end word");
  // Statement starts, and the targets to check once every start is known.
  std::vector<uint8_t> starts(static_cast<size_t>(length) + 1, 0);
  struct Target {
    int32_t from;
    int32_t to;
    bool block;
  };
  std::vector<Target> targets;
  MotionStatement st;
  int32_t position = 0;
  for (;;) {
    const char* reason = nullptr;
    const int32_t r = MotionStreamRead(s, length, position, &st, &reason);
    if (r < 0) return bad(position, reason);
    starts[static_cast<size_t>(position)] = 1;
    if (r == 0) {
      if (st.next != length) return bad(position, "end word before the end");
      break;
    }
    const uint16_t w = st.word;
    if (st.kind == kStmtNone) return bad(position, "not a statement");
    if (!MotionCommandAt(w) || w == kMotGoto || w == kMotBlockStart) return bad(position, "opcode outside the table");
    const MotionCommandInfo* info = MotionCommandAt(w);
    if (info->kind != kMotionCommand && st.argCount > 0) return bad(position, "arguments on a control word");
    if (st.argCount == kMotionMaxArgs && Inside(length, st.afterArgs, 2) &&
        ReadLeU16(s + st.afterArgs) >= kMotTagExpression) {
      return bad(position, "more than 16 arguments");
    }
    for (int32_t i = 0; i < st.argCount; ++i) {
      const MotionArg& a = st.args[i];
      if (a.tag == kMotTagString && a.data[a.size] != 0) return bad(position, "string without its 0");
    }
    if (st.blockField >= 0) targets.push_back({st.blockField, st.blockEnd, true});
    if (st.labelField >= 0) targets.push_back({st.labelField, st.labelTarget, false});
    position = st.next;
  }
  for (const Target& t : targets) {
    if (!starts[static_cast<size_t>(t.to)]) return bad(t.from, "offset lands inside a statement");
    if (t.block) {
      const int32_t close = t.to - 2;
      if (close < t.from + 4 || !starts[static_cast<size_t>(close)] || s[close] != 0x56 || s[close + 1] != 0xC0) {
        return bad(t.from, "block does not end with its closing word");
      }
    }
  }
  return 1;
}
