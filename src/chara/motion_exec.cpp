// The motion-script executor: reads one compiled statement at a time from a slot's stream and
// calls its handler. Streams come from motion-set files too, so every read is checked against
// the stream's length; an element that runs past it ends the script.
#include <cstddef>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/motion_play.h"
#include "libmisc/errorlog.h"
#include "libmisc/le_bytes.h"
#include "table/calc_text.h"
#include "table/motion_commands.h"
#include "table/motion_stream.h"
#include "table/object_set.h"
#include "table/script_text.h"

namespace {

bool OpenCallLevel(const AnimSlot* slot) {
  int32_t depth = slot->blocks.blockDepth;
  if (depth > kSlotBlockLevels) depth = kSlotBlockLevels;
  for (int32_t i = depth - 1; i >= 0; --i)
    if (slot->blocks.blockIsCall[i]) return true;
  return false;
}

// The opcodes a fast-forward waits on like a normal run.
bool HeldInFastForward(uint16_t op) {
  if (op >= 0xC001 && op <= 0xC007) return true;
  if (op >= 0xC009 && op <= 0xC00C) return true;
  if (op >= 0xC01B && op <= 0xC01F) return true;
  if (op >= 0xC026 && op <= 0xC028) return true;
  if (op == 0xC02C || op == 0xC02D) return true;
  if (op >= 0xC036 && op <= 0xC03A) return true;
  if (op >= 0xC03E && op <= 0xC041) return true;
  if (op >= 0xC052 && op <= 0xC055) return true;
  if (op == 0xC06A || op == 0xC06B || op == 0xC077 || op == 0xC078 || op == 0xC07A || op == 0xC07B) return true;
  if (op >= 0xC097 && op <= 0xC09A) return true;
  if (op == 0xC09C) return true;
  return op >= 0xC09E && op <= 0xC0A0;
}

}  // namespace

int32_t MotionSymbolValue(const char* word, ScriptValue* result, void* context, int32_t wordLength) {
  CCharMgr* c = static_cast<CCharMgr*>(context);
  if (!c || !word || !result) return 0;
  const ObjectSetTable* table = CharObjectSets(c);
  if (!table || !ObjectSetRowAt(table, c->m_objSetIndex)) return 0;
  char name[kScriptArgText];
  int32_t n = 0;
  const int32_t limit = wordLength > 0 ? wordLength - 1 : 0;
  while (n < limit && n < kScriptArgText - 1 && word[n]) {
    name[n] = word[n];
    ++n;
  }
  name[n] = 0;
  const char* text = name;
  if (n >= 2 && name[0] == '"' && name[n - 1] == '"') {
    name[n - 1] = 0;
    text = name + 1;
  }
  int32_t index = ObjectSetFindMotion(table, c->m_objSetIndex, text);
  if (index < 0) index = ObjectSetFindFrameSet(table, c->m_objSetIndex, text);
  if (index >= 0) {
    *result = ScriptValue{static_cast<float>(index), index, 0};
    return 1;
  }
  int32_t i = 0;
  float f = 0.0f;
  if (table->scriptText && c->m_motionDataId >= 0) {
    i = table->scriptText->GetValueInt(c->m_motionDataId, text, c, nullptr);
    f = table->scriptText->GetValueFloat(c->m_motionDataId, text, c, nullptr);
  }
  const float diff = f - static_cast<float>(i);
  if (diff >= 1e-4f || diff <= -1e-4f) *result = ScriptValue{f, i, 1};
  else *result = ScriptValue{static_cast<float>(i), i, 0};
  return 1;
}

uint16_t CCharMgr::ReadMotionStatement(int32_t /*textMode*/, AnimSlot* slot, const uint8_t** next, ScriptArg* args) {
  *next = nullptr;
  const uint8_t* base = slot->script.scriptBase;
  const int64_t length = slot->script.scriptLength;
  const int64_t at = slot->script.position - base;
  if (!base || !slot->script.position || length < 2 || at < 0 || at + 2 > length) {
    ErrorLog("motion script: position %lld outside its stream of %lld bytes\n", static_cast<long long>(at),
             static_cast<long long>(length));
    return kMotEnd;
  }
  const uint16_t w = ReadLeU16(base + at);
  if (w == kMotEnd) return OpenCallLevel(slot) ? static_cast<uint16_t>(kMotBreak) : static_cast<uint16_t>(kMotEnd);
  int64_t p = at + 2;
  if (w < 0xC000 || w > 0xFFF7) {
    *next = base + p;
    return 0;
  }
  for (int32_t argc = 0; argc < kScriptArgSlots && p + 2 <= length; ++argc) {
    const uint16_t tag = ReadLeU16(base + p);
    if (tag < kMotTagExpression) break;
    if (p + 6 > length) {
      ErrorLog("motion script: argument at %lld runs past the stream end\n", static_cast<long long>(p));
      return kMotEnd;
    }
    const uint32_t value = ReadLeU32(base + p + 2);
    ScriptArg& arg = args[argc];
    if (tag == kMotTagInt) {
      arg.value.i = static_cast<int32_t>(value);
      arg.value.isFloat = 0;
      p += 6;
    } else if (tag == kMotTagFloat) {
      std::memcpy(&arg.value.f, &value, sizeof value);
      arg.value.isFloat = 1;
      p += 6;
    } else if (tag == kMotTagString) {
      if (static_cast<int64_t>(value) > length - p - 7) {
        ErrorLog("motion script: text at %lld runs past the stream end\n", static_cast<long long>(p));
        return kMotEnd;
      }
      const uint32_t copy = value < kScriptArgText - 1 ? value : kScriptArgText - 1;
      std::memcpy(arg.text, base + p + 6, copy);
      arg.text[copy] = 0;
      p += 7 + static_cast<int64_t>(value);
    } else {
      if (static_cast<int64_t>(value) > length - p - 6) {
        ErrorLog("motion script: expression at %lld runs past the stream end\n", static_cast<long long>(p));
        return kMotEnd;
      }
      ScriptValue v{};
      if (value > 0)
        CalcText::Exec(&v, base + p + 6, nullptr, nullptr, this, MotionSymbolValue, this, static_cast<int32_t>(value));
      arg.value = v;
      p += 6 + static_cast<int64_t>(value);
    }
  }
  *next = base + p;
  return w;
}

int32_t CCharMgr::RunMotionScript(AnimSlot* slots, int32_t slotCount, int32_t slotIndex, int32_t pairedSlot,
                                  int32_t frameRangeStart, int32_t frameRangeEnd, float frameTime, float frameTime2) {
  if (!slots || slotIndex < 0 || slotIndex >= slotCount) return 1;
  MotionRuntime& rt = GetCharaArea().motion;
  // Zero values and empty texts: handlers read texts only up to their 0, so the rest of each
  // 256-byte field need not be cleared. One 16-byte store covers a value and the text's start.
  static_assert(offsetof(ScriptArg, text) == sizeof(ScriptValue) && sizeof(ScriptValue) + 4 == 16);
  ScriptArg args[kScriptArgSlots];
  for (ScriptArg& a : args) std::memset(static_cast<void*>(&a), 0, sizeof(ScriptValue) + 4);
  m_conditionSlots = slots;
  AnimSlot& s = slots[slotIndex];
  AnimSlot* paired = slotCount >= 2 && pairedSlot >= 0 && pairedSlot < slotCount ? &slots[pairedSlot] : nullptr;
  const uint8_t* mark = nullptr;
  bool stop = false;
  int32_t statements = 0;

  while (s.currentMotion >= 0 && s.script.scriptBase) {
    if (++statements > kMotionStatementCap) {
      ErrorLog("motion script: motion %d ran %d statements in one frame; stopped\n", s.currentMotion,
               kMotionStatementCap);
      break;
    }
    const uint8_t* next = nullptr;
    const uint16_t op = ReadMotionStatement(m_textMode, &s, &next, args);
    int32_t result;
    const MotionHandler handler =
        op >= kMotionOpcodeFirst && op <= kMotionOpcodeLast && op != kMotNoHandler ? rt.handlers[op - kMotionOpcodeFirst]
                                                                                  : nullptr;
    if (handler) {
      MotionCommandContext ctx{args, slots, slotCount, slotIndex, pairedSlot, frameRangeStart, frameRangeEnd,
                               frameTime, frameTime2, 0, &next};
      result = handler(this, ctx);
    } else if (op == kMotEnd) {
      s.script.scriptBase = nullptr;
      next = nullptr;
      result = kMotionStop;
    } else {
      ErrorLog("mtd order hen\n");
      result = kMotionStop;
    }
    if (op != kMotIf && op != kMotElseIf) m_elsePending = 0;
    if (s.actFlags.load(std::memory_order_relaxed) & kActMotionStarted) {
      if (!mark) mark = next;
      else if (next == mark) stop = true;
    }
    if (result != kMotionWait) {
      s.script.position = next;
      s.script.commandTime = 0.0f;
    } else {
      s.script.commandTime += frameTime;
    }
    if (s.pendingMotion >= 0 && s.pendingMotion != s.currentMotion)
      RequestSlotMotion(slots, slotCount, s.pendingMotion, slotIndex, 1);
    if (result == kMotionWait && (s.script.skipToProcess >= 0 || s.script.skipToPosition) && !HeldInFastForward(op)) {
      s.script.commandTime = 0.0f;
      if (paired) {
        const uintptr_t target = reinterpret_cast<uintptr_t>(s.script.skipToPosition);
        if (s.script.skipToPosition && target < reinterpret_cast<uintptr_t>(next)) {
          s.script.skipToPosition = nullptr;
          AnimSlotTakeOverScript(&s, paired);
        } else {
          s.script.position = next;
          if (s.script.skipToPosition == next) s.script.skipToPosition = nullptr;
        }
      } else {
        s.script.skipToPosition = nullptr;
        s.script.position = next;
      }
      continue;
    }
    if (stop || result != kMotionGoOn) break;
  }
  m_conditionSlots = m_anim;
  return 1;
}
