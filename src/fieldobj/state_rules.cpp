// The rule table of the state-driven machines: read, sorted, indexed into groups, matched and run.
#include <algorithm>
#include <cstring>

#include "fieldobj/fieldobj_area.h"
#include "fieldobj/state_driven.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "libmisc/csvtable.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/scriptvalue.h"
#include "table/calc_text.h"
#include "table/table_file.h"

namespace state_rules {
namespace {

constexpr const char* kEmpty = "";

bool HasKey(int32_t kind) { return kind >= 0 && kind <= 3; }
bool TextArgument(int32_t action) { return action == 0 || action == 1 || action == 2 || action == 7; }
bool IntArgument(int32_t action) { return action >= 3 && action <= 6; }

// Only rows whose first cell begins with 'A' to 'Z' are rules; the others are comments.
bool IsRuleRow(const CsvTextReader& csv, int32_t row) {
  const char c = TableCell(&csv, row, 0)[0];
  return c >= 'A' && c <= 'Z';
}

template <typename Put>
void ForEachFlag(const char* cell, Put put) {
  TableForEachToken<kStateFlagChars>(cell, put);
}

size_t Align8(size_t n) { return (n + 7) & ~size_t{7}; }

class Filler {
 public:
  Filler(char* text, const TableSymbolText& symbols, CalcText* calc) : text_(text), symbols_(symbols), calc_(calc) {}

  const char* Text(const char* cell) {
    if (!cell[0]) return kEmpty;
    const size_t n = std::strlen(cell) + 1;
    std::memcpy(text_, cell, n);
    const char* out = text_;
    text_ += n;
    return out;
  }
  int32_t Int(const char* cell) const { return cell[0] ? symbols_.Int(cell) : 0; }
  int32_t Expression(const char* cell) const {
    if (!cell[0] || !calc_) return 0;
    ScriptValue value{};
    calc_->Calc(&value, cell, nullptr, nullptr, nullptr);
    return ScriptValueToInt(&value);
  }
  // Flag numbers outside the game flags are refused: the rule that names one never runs.
  int32_t Flags(const char* cell, int32_t* out, int32_t row, uint8_t* rejected) const {
    int32_t n = 0;
    ForEachFlag(cell, [&](const char* token) {
      const int32_t v = symbols_.Int(token);
      if (v < 0 || v >= kGameFlagCount) {
        ErrorLog("statedriven.csv : row %d flag %s (%d) out of range, rule not used\n", row, token, v);
        *rejected = 1;
      }
      out[n++] = v;
    });
    return n;
  }

 private:
  char* text_;
  const TableSymbolText& symbols_;
  CalcText* calc_;
};

int32_t Compare(const char* a, const char* b) { return std::strcmp(a ? a : kEmpty, b ? b : kEmpty); }

bool Before(const StateDrivenRule& a, const StateDrivenRule& b) {
  if (a.kind != b.kind) return a.kind < b.kind;
  if (a.value != b.value) return a.value < b.value;
  if (HasKey(a.kind)) {
    const int32_t k = Compare(a.key, b.key);
    if (k != 0) return k < 0;
  }
  return Compare(a.mapText, b.mapText) < 0;
}

// Each group's first rule gets the distance to the next group of its level; the groups still
// open at the end keep 0.
void IndexGroups(StateDrivenRule* rules, int32_t count) {
  int32_t kindFirst = 0, valueFirst = 0, keyFirst = 0, mapFirst = 0;
  for (int32_t i = 1; i < count; ++i) {
    const StateDrivenRule& prev = rules[i - 1];
    const StateDrivenRule& cur = rules[i];
    int32_t level = 4;  // 0 kind, 1 value, 2 key, 3 map, 4 none
    if (cur.kind != prev.kind) level = 0;
    else if (cur.value != prev.value) level = 1;
    else if (HasKey(cur.kind) && Compare(cur.key, prev.key) != 0) level = 2;
    else if (Compare(cur.mapText, prev.mapText) != 0) level = 3;
    if (level <= 0) {
      rules[kindFirst].kindSkip = i - kindFirst;
      kindFirst = i;
    }
    if (level <= 1) {
      rules[valueFirst].valueSkip = i - valueFirst;
      valueFirst = i;
    }
    if (level <= 2) {
      rules[keyFirst].keySkip = i - keyFirst;
      keyFirst = i;
    }
    if (level <= 3) {
      rules[mapFirst].mapSkip = i - mapFirst;
      mapFirst = i;
    }
  }
}

bool KeyMatches(const char* ruleKey, const char* eventKey) {
  if (!ruleKey) ruleKey = kEmpty;
  if (ruleKey[0] == '@') return std::strncmp(eventKey, ruleKey + 1, std::strlen(ruleKey + 1)) == 0;
  return std::strcmp(ruleKey, eventKey) == 0;
}

bool FlagsHold(GameContext* context, const StateDrivenRule& r) {
  for (int32_t i = 0; i < r.requiredCount; ++i)
    if (GetFlag(context, r.requiredFlags[i]) == 0) return false;
  for (int32_t i = 0; i < r.forbiddenCount; ++i)
    if (GetFlag(context, r.forbiddenFlags[i]) != 0) return false;
  return true;
}

void Perform(StateDrivenRules* rules, const StateDrivenRule& r, bool allowEventCalls) {
  GameContext* context = rules->context;
  const StateDrivenHooks& hooks = GetFieldObjArea().stateDrivenHooks;
  GameScene* scene = context->scene;
  switch (r.action) {
    case 1:
      if (StateList* states = rules->states) {
        const int32_t index = FindStateIndex(states, r.argText);
        if (index >= 0) SetState(states, index, r.actionValue != 0);
      }
      break;
    case 2:
      if (allowEventCalls && hooks.objectEvent) {
        SceneObject* leader = context->objects.get() ? context->objects->leader : nullptr;
        hooks.objectEvent(context, r.argText, leader);
      }
      break;
    case 3:
      // Out of range: GetFlag and SetFlag log and write nothing.
      SetFlag(context, r.argInt, GetFlag(context, r.argInt) + 1);
      break;
    case 4:
      SetFlag(context, r.argInt, r.actionValue);
      break;
    case 5:
      if (hooks.playMusic) hooks.playMusic(context, r.argInt, r.actionValue);
      break;
    case 6:
      if (hooks.soundEnvironment) hooks.soundEnvironment(scene, r.argInt >= 0 && r.argInt <= 30 ? r.argInt : 0);
      break;
    case 7:
      if (hooks.envPreset) hooks.envPreset(scene, r.argText, r.actionValue);
      break;
    default:
      break;
  }
}

}  // namespace
}  // namespace state_rules

void FreeStateDrivenRules(StateDrivenRules* rules) {
  if (!rules) return;
  GameContext* context = rules->context;
  StateList* states = rules->states;
  MemFree(rules->block);
  *rules = StateDrivenRules{};
  rules->context = context;
  rules->states = states;
}

void LoadStateDrivenRulesFrom(StateDrivenRules* rules, const CsvTextReader& csv, ScrOperatorBase* scripts,
                              CalcText* calc) {
  using namespace state_rules;
  FreeStateDrivenRules(rules);
  int32_t count = 0, flags = 0;
  size_t text = 0;
  for (int32_t r = 0; r < csv.rows; ++r) {
    if (!IsRuleRow(csv, r)) continue;
    ++count;
    for (int32_t c : {1, 4, 5, 6}) text += std::strlen(TableCell(&csv, r, c)) + 1;
    flags += TableTokenCount(TableCell(&csv, r, 7)) + TableTokenCount(TableCell(&csv, r, 8));
  }
  if (count == 0) return;
  const size_t ruleBytes = Align8(sizeof(StateDrivenRule) * static_cast<size_t>(count));
  const size_t flagBytes = Align8(sizeof(int32_t) * static_cast<size_t>(flags));
  auto* block = static_cast<uint8_t*>(MemCalloc(ruleBytes + flagBytes + text + 1, 1));
  if (!block) {
    ErrorLog("statedriven.csv : mem tarin (%d rules)\n", count);
    return;
  }
  auto* list = reinterpret_cast<StateDrivenRule*>(block);
  auto* flagOut = reinterpret_cast<int32_t*>(block + ruleBytes);
  TableSymbolText symbols(scripts, "script/inccc.scp");
  Filler fill(reinterpret_cast<char*>(block + ruleBytes + flagBytes), symbols, calc);
  int32_t k = 0;
  for (int32_t r = 0; r < csv.rows && k < count; ++r) {
    if (!IsRuleRow(csv, r)) continue;
    StateDrivenRule& rule = list[k++];
    rule.kind = fill.Int(TableCell(&csv, r, 0));
    rule.key = HasKey(rule.kind) ? fill.Text(TableCell(&csv, r, 1)) : nullptr;
    rule.value = fill.Int(TableCell(&csv, r, 2));
    rule.action = fill.Int(TableCell(&csv, r, 3));
    const char* argument = TableCell(&csv, r, 4);
    const char* actionValue = TableCell(&csv, r, 5);
    rule.argText = TextArgument(rule.action) ? fill.Text(argument) : kEmpty;
    rule.argInt = IntArgument(rule.action) ? fill.Int(argument) : 0;
    if (rule.action == 4) rule.actionValue = fill.Expression(actionValue);
    else if (rule.action == 1 || rule.action == 5 || rule.action == 6 || rule.action == 7)
      rule.actionValue = fill.Int(actionValue);
    rule.mapText = fill.Text(TableCell(&csv, r, 6));
    rule.requiredFlags = flagOut;
    rule.requiredCount = fill.Flags(TableCell(&csv, r, 7), flagOut, r, &rule.rejected);
    flagOut += rule.requiredCount;
    rule.forbiddenFlags = flagOut;
    rule.forbiddenCount = fill.Flags(TableCell(&csv, r, 8), flagOut, r, &rule.rejected);
    flagOut += rule.forbiddenCount;
  }
  std::stable_sort(list, list + k, Before);
  IndexGroups(list, k);
  rules->block = block;
  rules->rules = list;
  rules->count = k;
}

void LoadStateDrivenRules(StateDrivenRules* rules, const char* path, GameContext* context) {
  rules->context = context;
  CsvTextReader csv{};
  if (!TableOpen(&csv, path)) {
    FreeStateDrivenRules(rules);
    return;
  }
  ScrOperatorBase* scripts = context ? context->scriptText : nullptr;
  LoadStateDrivenRulesFrom(rules, csv, scripts, context ? context->motionCalc : nullptr);
  TableFree(&csv);
}

int32_t FindStateDrivenRule(const StateDrivenRules* rules, const StateDrivenEvent* event, const char* mapText) {
  using namespace state_rules;
  if (!rules || !event) return -1;
  const char* map = mapText ? mapText : kEmpty;
  const char* key = StateEventKey(event);
  for (int32_t i = 0; i < rules->count;) {
    const StateDrivenRule& r = rules->rules[i];
    int32_t skip;
    if (r.kind != event->kind) skip = r.kindSkip;
    else if (r.value != event->value) skip = r.valueSkip;
    else if (HasKey(r.kind) && !KeyMatches(r.key, key)) skip = r.keySkip;
    else if (Compare(r.mapText, map) == 0) return i;
    else skip = r.mapSkip;
    if (skip <= 0) return -1;
    i += skip;
  }
  return -1;
}

void RunStateDrivenRules(StateDrivenRules* rules, int32_t first, int32_t end, bool allowEventCalls) {
  using namespace state_rules;
  if (!rules || !rules->context) return;
  first = std::max(first, 0);
  end = std::min(end, rules->count);
  for (int32_t i = first; i < end; ++i) {
    const StateDrivenRule& r = rules->rules[i];
    if (r.rejected || !FlagsHold(rules->context, r)) continue;
    Perform(rules, r, allowEventCalls);
  }
}

void RunStateDrivenMatches(StateDrivenRules* rules, const StateDrivenEvent* event, const char* mapText,
                           bool allowEventCalls) {
  const int32_t index = FindStateDrivenRule(rules, event, mapText);
  if (index < 0) return;
  const int32_t skip = rules->rules[index].mapSkip;
  RunStateDrivenRules(rules, index, skip > 0 ? index + skip : rules->count, allowEventCalls);
}
