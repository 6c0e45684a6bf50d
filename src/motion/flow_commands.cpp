// Structured control flow of motion scripts: if / else if / else / switch, while, break, block
// ends, motion calls and the label markers. The commands move the stream position and keep the
// slot's block stack. Streams also come from motion-set files, so every read and every jump is
// checked against the running script's length; a stream that breaks the format ends the slot's
// script with a message instead of running on from an unreliable position.
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/motion_play.h"
#include "libmisc/errorlog.h"
#include "libmisc/le_bytes.h"
#include "motion/motion_install.h"
#include "table/calc_text.h"
#include "table/motion_commands.h"
#include "table/motion_stream.h"
#include "table/object_set.h"

namespace {

AnimSlot& FlowCommandsRunning(MotionCommandContext& ctx) { return ctx.slots[ctx.slotIndex]; }

// The running script as offsets: reads go through it so that nothing is read past its end.
struct Script {
  const uint8_t* base;
  int64_t length;
  bool Has(int64_t at, int64_t bytes) const { return at >= 0 && bytes >= 0 && at + bytes <= length; }
  int64_t Of(const uint8_t* p) const { return p && base ? p - base : -1; }
};

Script ScriptOf(const AnimSlot& s) { return Script{s.script.scriptBase, s.script.scriptBase ? s.script.scriptLength : 0}; }

// Ends the slot's script the way its end word does; the position is not to be trusted.
int32_t EndScript(AnimSlot& s, MotionCommandContext& ctx) {
  s.script.scriptBase = nullptr;
  s.blocks.blockDepth = 0;
  *ctx.next = nullptr;
  return kMotionStop;
}

int32_t Broken(AnimSlot& s, MotionCommandContext& ctx, const char* what, int64_t at) {
  ErrorLog("motion script: %s at %lld; script ended\n", what, static_cast<long long>(at));
  return EndScript(s, ctx);
}

// Pushes a level; a full stack refuses and ends the script.
bool Push(AnimSlot& s, MotionCommandContext& ctx, uint8_t isCall, SlotBlockResume resume, const uint8_t* exit) {
  SlotBlockStack& b = s.blocks;
  if (b.blockDepth < 0 || b.blockDepth >= kSlotBlockLevels) {
    ErrorLog("motion script: more than %d open blocks and calls; script ended\n", kSlotBlockLevels);
    EndScript(s, ctx);
    return false;
  }
  b.blockIsCall[b.blockDepth] = isCall;
  b.blockResume[b.blockDepth] = resume;
  b.blockExit[b.blockDepth] = exit;
  ++b.blockDepth;
  return true;
}

void ClearLevel(SlotBlockStack& b, int32_t level) {
  b.blockIsCall[level] = 0;
  b.blockResume[level].position = nullptr;
  b.blockExit[level] = nullptr;
}

constexpr SlotBlockResume kNoResume{};

// A conditional statement's inline condition and block start, read from `from`.
struct Condition {
  int64_t marker;      // the 0xFFFA word
  int64_t code;        // the compiled expression
  int32_t codeLength;  // L
  int64_t after;       // just after its 0xFFFB word
};

enum FindResult { kFound, kMissing, kOutside };

// Reads 16-bit values from `from` until the condition marker, stepping over text arguments;
// an end word or a condition end first means no condition stands here.
FindResult FindCondition(const Script& sc, int64_t from, Condition* out) {
  int64_t p = from;
  while (sc.Has(p, 2)) {
    const uint16_t w = ReadLeU16(sc.base + p);
    if (w == kMotCondStart) {
      if (!sc.Has(p, 8)) return kOutside;
      const int32_t n = ReadLeU16(sc.base + p + 6);
      // code, its 0 byte and the end word.
      if (!sc.Has(p + 8, static_cast<int64_t>(n) + 3)) return kOutside;
      out->marker = p;
      out->code = p + 8;
      out->codeLength = n;
      out->after = p + 8 + n + 3;
      return kFound;
    }
    if (w == kMotEnd || w == kMotCondEnd) return kMissing;
    if (w == kMotTagString) {
      if (!sc.Has(p, 6)) return kOutside;
      p += 7 + static_cast<int64_t>(ReadLeU32(sc.base + p + 2));
      continue;
    }
    p += 2;
  }
  return kOutside;
}

int32_t Evaluate(CCharMgr* c, const Script& sc, const Condition& cond) {
  ScriptValue v{};
  CalcText::Exec(&v, sc.base + cond.code, nullptr, nullptr, c, MotionSymbolValue, c, cond.codeLength + 1);
  return ScriptValueToInt(&v);
}

// A block start at `at`: its first statement and the position after its closing word.
bool BlockAt(const Script& sc, int64_t at, int64_t* first, int64_t* after) {
  if (!sc.Has(at, 6) || ReadLeU16(sc.base + at) != kMotBlockStart) return false;
  *first = at + 6;
  *after = at + 6 + ReadLeS32(sc.base + at + 2);
  return true;
}

// The common head of if, else if, switch and while: the condition and the block after it.
// False when the script was ended.
struct Head {
  Condition cond;
  int64_t first, after;
};

bool ReadHead(CCharMgr* c, AnimSlot& s, MotionCommandContext& ctx, Head* h) {
  c->m_conditionSlot = ctx.slotIndex;
  const Script sc = ScriptOf(s);
  const int64_t from = sc.Of(*ctx.next);
  const FindResult r = FindCondition(sc, from, &h->cond);
  if (r == kMissing) {
    ErrorLog("GET_BRSTART...\n");
    EndScript(s, ctx);
    return false;
  }
  if (r == kOutside) {
    Broken(s, ctx, "condition runs past the stream end", from);
    return false;
  }
  if (!BlockAt(sc, h->cond.after, &h->first, &h->after)) {
    ErrorLog("BRACKET_END not found\n");
    EndScript(s, ctx);
    return false;
  }
  if (h->after < h->first || h->after > sc.length) {
    Broken(s, ctx, "block offset leaves the stream", h->cond.after);
    return false;
  }
  return true;
}

// Enters a plain block: its first statement, a level without resume or exit.
int32_t Enter(AnimSlot& s, MotionCommandContext& ctx, int64_t first) {
  if (!Push(s, ctx, 0, kNoResume, nullptr)) return kMotionStop;
  *ctx.next = s.script.scriptBase + first;
  return kMotionGoOn;
}

int32_t SkipTo(AnimSlot& s, MotionCommandContext& ctx, int64_t after) {
  *ctx.next = s.script.scriptBase + after;
  return kMotionGoOn;
}

// Puts a called level's caller back as the running script; false (script ended) when the row
// no longer holds the caller's motion or the exit does not lie in its stream.
bool ReturnToCaller(CCharMgr* c, AnimSlot& s, MotionCommandContext& ctx, int32_t level) {
  const int32_t caller = s.blocks.blockResume[level].call.caller;
  const uint8_t* exit = s.blocks.blockExit[level];
  const ObjectSetRow* row = CharObjectSetRow(c);
  if (!row || !row->animations || caller < 0 || caller >= row->animationCount || !row->animations[caller].stream) {
    ErrorLog("motion script: the calling motion %d is gone; script ended\n", caller);
    EndScript(s, ctx);
    return false;
  }
  const AnimationEntry& e = row->animations[caller];
  if (!exit || exit < e.stream || exit > e.stream + e.streamLength) {
    ErrorLog("motion script: the return into motion %d leaves its stream; script ended\n", caller);
    EndScript(s, ctx);
    return false;
  }
  s.script.scriptBase = e.stream;
  s.script.scriptLength = e.streamLength;
  *ctx.next = exit;
  return true;
}

// The switch block walk from its block start: the entry point (or -1) and the block's end.
// False when the walk left the stream (the script was ended).
bool WalkSwitch(CCharMgr* c, AnimSlot& s, MotionCommandContext& ctx, int64_t start, int32_t value, int64_t* entry,
                int64_t* end) {
  const Script sc = ScriptOf(s);
  int64_t p = start;
  int32_t depth = 0;
  *entry = -1;
  // Each element read moves p forward; -1 ends the walk as broken.
  while (p >= 0 && sc.Has(p, 2)) {
    const uint16_t w = ReadLeU16(sc.base + p);
    if (w == kMotBlockStart) {
      ++depth;
      p += 6;
    } else if (w == kMotBlockEnd) {
      p += 2;
      if (--depth == 0) {
        *end = p;
        return true;
      }
    } else if (w == kMotCondStart || w == kMotTagExpression) {
      // Inline conditions and expression arguments alike: their bytes are no statements.
      p = sc.Has(p, 6) ? p + 6 + static_cast<int64_t>(ReadLeU32(sc.base + p + 2)) : -1;
    } else if (w == kMotTagFloat || w == kMotTagInt) {
      p += 6;
    } else if (w == kMotTagString) {
      p = sc.Has(p, 6) ? p + 7 + static_cast<int64_t>(ReadLeU32(sc.base + p + 2)) : -1;
    } else if ((w == kMotCase || w == kMotDefault) && depth == 1) {
      int64_t field = p + 2;
      Condition cond{};
      if (w == kMotCase) {
        if (FindCondition(sc, p + 2, &cond) != kFound) break;
        field = cond.after;
        if (*entry >= 0) {
          p = field;
          continue;
        }
      }
      if (!sc.Has(field, 4)) break;
      if (*entry < 0 && (w == kMotDefault || Evaluate(c, sc, cond) == value)) *entry = field + 4;
      const int64_t next = field + ReadLeS32(sc.base + field);
      p = next > field ? next : -1;  // labels lead forward only
    } else {
      p += 2;
    }
  }
  Broken(s, ctx, "switch block runs past the stream end", start);
  return false;
}

}  // namespace

int32_t MotIf(CCharMgr* c, MotionCommandContext& ctx) {
  AnimSlot& s = FlowCommandsRunning(ctx);
  Head h{};
  if (!ReadHead(c, s, ctx, &h)) return kMotionStop;
  if (Evaluate(c, ScriptOf(s), h.cond) != 0) {
    c->m_elsePending = 0;
    return Enter(s, ctx, h.first);
  }
  c->m_elsePending = 1;
  return SkipTo(s, ctx, h.after);
}

int32_t MotElseIf(CCharMgr* c, MotionCommandContext& ctx) {
  AnimSlot& s = FlowCommandsRunning(ctx);
  Head h{};
  if (!ReadHead(c, s, ctx, &h)) return kMotionStop;
  if (c->m_elsePending && Evaluate(c, ScriptOf(s), h.cond) != 0) {
    c->m_elsePending = 0;
    return Enter(s, ctx, h.first);
  }
  return SkipTo(s, ctx, h.after);
}

int32_t MotElse(CCharMgr* c, MotionCommandContext& ctx) {
  AnimSlot& s = FlowCommandsRunning(ctx);
  const Script sc = ScriptOf(s);
  int64_t first = 0, after = 0;
  if (!BlockAt(sc, sc.Of(*ctx.next), &first, &after)) {
    ErrorLog("BRACKET_END not found\n");
    return EndScript(s, ctx);
  }
  if (after < first || after > sc.length) return Broken(s, ctx, "block offset leaves the stream", first - 6);
  if (c->m_elsePending) return Enter(s, ctx, first);
  return SkipTo(s, ctx, after);
}

int32_t MotSwitch(CCharMgr* c, MotionCommandContext& ctx) {
  AnimSlot& s = FlowCommandsRunning(ctx);
  Head h{};
  if (!ReadHead(c, s, ctx, &h)) return kMotionStop;
  const int32_t value = Evaluate(c, ScriptOf(s), h.cond);
  int64_t entry = -1, end = 0;
  if (!WalkSwitch(c, s, ctx, h.cond.after, value, &entry, &end)) return kMotionStop;
  if (entry < 0) return SkipTo(s, ctx, end);
  if (!Push(s, ctx, 0, kNoResume, s.script.scriptBase + end)) return kMotionStop;
  *ctx.next = s.script.scriptBase + entry;
  return kMotionGoOn;
}

int32_t MotWhile(CCharMgr* c, MotionCommandContext& ctx) {
  AnimSlot& s = FlowCommandsRunning(ctx);
  const uint8_t* self = s.script.position;
  Head h{};
  if (!ReadHead(c, s, ctx, &h)) return kMotionStop;
  c->m_elsePending = 0;
  if (Evaluate(c, ScriptOf(s), h.cond) == 0) return SkipTo(s, ctx, h.after);
  SlotBlockResume resume{};
  resume.position = self;
  if (!Push(s, ctx, 0, resume, s.script.scriptBase + h.after)) return kMotionStop;
  *ctx.next = s.script.scriptBase + h.first;
  return kMotionGoOn;
}

int32_t MotBlockEnd(CCharMgr* c, MotionCommandContext& ctx) {
  AnimSlot& s = FlowCommandsRunning(ctx);
  SlotBlockStack& b = s.blocks;
  if (b.blockDepth <= 0) return kMotionGoOn;
  if (b.blockDepth > kSlotBlockLevels) b.blockDepth = kSlotBlockLevels;
  const int32_t level = --b.blockDepth;
  if (b.blockIsCall[level]) {
    if (!ReturnToCaller(c, s, ctx, level)) return kMotionStop;
  } else if (b.blockResume[level].position) {
    *ctx.next = b.blockResume[level].position;
  } else if (b.blockExit[level] && b.blockExit[level] != *ctx.next) {
    *ctx.next = b.blockExit[level];
  }
  ClearLevel(b, level);
  return kMotionGoOn;
}

int32_t MotBreak(CCharMgr* c, MotionCommandContext& ctx) {
  AnimSlot& s = FlowCommandsRunning(ctx);
  SlotBlockStack& b = s.blocks;
  if (b.blockDepth > kSlotBlockLevels) b.blockDepth = kSlotBlockLevels;
  while (b.blockDepth > 0) {
    const int32_t level = b.blockDepth - 1;
    if (!b.blockExit[level]) {
      ClearLevel(b, level);
      b.blockDepth = level;
      continue;
    }
    if (b.blockIsCall[level]) {
      if (!ReturnToCaller(c, s, ctx, level)) return kMotionStop;
    } else {
      *ctx.next = b.blockExit[level];
    }
    ClearLevel(b, level);
    b.blockDepth = level;
    return kMotionGoOn;
  }
  return kMotionGoOn;
}

int32_t MotCallAnimation(CCharMgr* c, MotionCommandContext& ctx) {
  AnimSlot& s = FlowCommandsRunning(ctx);
  const char* name = ctx.args[0].text;
  const ObjectSetRow* row = CharObjectSetRow(c);
  const ObjectSetTable* table = CharObjectSets(c);
  const int32_t m = row && table ? ObjectSetFindMotion(table, c->m_objSetIndex, name) : -1;
  if (m < 0 || !row->animations || m >= row->animationCount || !row->animations[m].stream) {
    ErrorLog("Not found %s. in AoCallAnimation.\n", name);
    return kMotionGoOn;
  }
  SlotBlockResume resume{};
  resume.call.caller = ctx.slots[0].startedMotion;
  const SlotBlockStack& b = s.blocks;
  for (int32_t i = (b.blockDepth < kSlotBlockLevels ? b.blockDepth : kSlotBlockLevels) - 1; i >= 0; --i) {
    if (b.blockIsCall[i]) {
      resume.call.caller = b.blockResume[i].call.callee;
      break;
    }
  }
  resume.call.callee = m;
  if (!Push(s, ctx, 1, resume, *ctx.next)) return kMotionStop;
  const AnimationEntry& e = row->animations[m];
  s.script.scriptBase = e.stream;
  s.script.scriptLength = e.streamLength;
  *ctx.next = e.stream;
  return kMotionGoOn;
}

// Markers reached as statements: a case body without break ran into the next label, or the
// stream is not what the compiler writes. The statement stays and logs every frame.
int32_t MotCaseMarker(CCharMgr*, MotionCommandContext&) {
  ErrorLog("AO_CASE\n");
  return kMotionWait;
}
int32_t MotDefaultMarker(CCharMgr*, MotionCommandContext&) {
  ErrorLog("AO_DEFAULT\n");
  return kMotionWait;
}
int32_t MotBlockStartMarker(CCharMgr*, MotionCommandContext&) {
  ErrorLog("AO_BRACKET_START\n");
  return kMotionWait;
}
int32_t MotGotoMarker(CCharMgr*, MotionCommandContext&) {
  ErrorLog("AO_GOTO\n");
  return kMotionWait;
}

void MotionInstallFlow(MotionRuntime* rt) {
  const struct {
    uint32_t op;
    MotionHandler handler;
  } kFlow[] = {
      {kMotIf, MotIf},
      {kMotElseIf, MotElseIf},
      {kMotElse, MotElse},
      {kMotSwitch, MotSwitch},
      {kMotBreak, MotBreak},
      {kMotBlockEnd, MotBlockEnd},
      {kMotCase, MotCaseMarker},
      {kMotDefault, MotDefaultMarker},
      {kMotBlockStart, MotBlockStartMarker},
      {kMotGoto, MotGotoMarker},
      {kMotWhile, MotWhile},
      {0xC09Fu, MotCallAnimation},
  };
  for (const auto& f : kFlow) rt->handlers[f.op - kMotionOpcodeFirst] = f.handler;
}
