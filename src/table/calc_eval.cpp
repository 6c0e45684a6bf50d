#include <climits>
#include <cmath>
#include <cstring>

#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "libmisc/le_bytes.h"
#include "libmisc/maths.h"
#include "table/calc_queries.h"
#include "table/calc_text.h"

namespace {

constexpr const char kTypeFloat[] = "type float wa damezya---\n";

int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

// Whole-record values: entries are always written and read as one record, which keeps the
// stores and the loads of an entry the same width.
ScriptValue IntValue(int32_t i) { return ScriptValue{0.0f, i, 0}; }
ScriptValue FloatValue(float f) { return ScriptValue{f, 0, 1}; }

// Index arguments: the integer, or the float rounded by adding a half and truncating.
inline int32_t ToInt(const ScriptValue& v) { return v.isFloat ? RoundAddHalfTrunc(v.f) : v.i; }

float AsFloat(const ScriptValue& v) { return v.isFloat ? v.f : static_cast<float>(v.i); }

// The turning measure: target yaw - yaw brought into (-pi, pi], times 28.647890, without sign.
float TurnMeasure(const CalcCharacterView& view) {
  constexpr float kPi = 3.14159265f;
  float d = view.targetYaw - view.yaw;
  if (!std::isfinite(d)) return 0.0f;
  d = std::fmod(d, 2.0f * kPi);
  if (d > kPi) d -= 2.0f * kPi;
  if (d <= -kPi) d += 2.0f * kPi;
  return std::fabs(d * 28.647890f);
}

// The value stack of one evaluation. It never leaves the evaluator's frame, so the count can
// live in a register.
struct ValueStack {
  ScriptValue stack[kCalcValueStack];
  int32_t count = 0;

  void Push(const ScriptValue& v) {
    if (count >= kCalcValueStack) {
      ErrorLog("CalcText stack over\n");
      return;
    }
    stack[count++] = v;
  }
  void PushInt(int32_t i) { Push(IntValue(i)); }
  // The top entry; a missing value reads as zero.
  ScriptValue& Top() {
    if (count == 0) stack[count++] = ScriptValue{};
    return stack[count - 1];
  }
  // L and R of a binary code, zeros standing in for missing values; the result goes into L.
  void Binary(ScriptValue** l, ScriptValue** r) {
    if (count < 2) {
      if (count == 0) stack[count++] = ScriptValue{};
      stack[1] = stack[0];
      stack[0] = ScriptValue{};
      count = 2;
    }
    *l = &stack[count - 2];
    *r = &stack[count - 1];
    --count;
  }
};

// What the query codes read during one evaluation.
struct Machine {
  const CalcQueries* q;
  const CalcGameView* game = nullptr;
  CalcSubject* defaultCharacter;
  CalcSubject* current;
  CalcCharacterView view;  // filled on the first character query
  bool viewRead = false;
  const CalcThreadRecord* thread;

  // The current character's fields, or null without a character.
  const CalcCharacterView* View() {
    if (!current) return nullptr;
    if (!viewRead) {
      view = CalcCharacterView{};
      viewRead = true;
      if (!(q && q->readCharacter && q->readCharacter(q->user, current, &view))) view = CalcCharacterView{};
    }
    return &view;
  }
  void SetCurrent(CalcSubject* character) {
    current = character;
    viewRead = false;
  }
  const CalcGameView* Game() {
    if (!game && q && q->game) game = q->game(q->user);
    return game;
  }
};

int32_t IntegerOp(uint16_t code, int32_t a, int32_t b) {
  const uint32_t ua = static_cast<uint32_t>(a);
  const uint32_t ub = static_cast<uint32_t>(b);
  switch (code) {
    case kCalcMod:
      if (b == 0 || (a == INT_MIN && b == -1)) {
        ErrorLog("CalcText div zero\n");
        return 0;
      }
      return a % b;
    case kCalcShr: return a >> (b & 31);
    case kCalcShl: return static_cast<int32_t>(ua << (ub & 31));
    case kCalcAndAnd: return a != 0 && b != 0;
    case kCalcAnd: return static_cast<int32_t>(ua & ub);
    case kCalcOrOr: return a != 0 || b != 0;
    case kCalcOr: return static_cast<int32_t>(ua | ub);
    case kCalcXor: return static_cast<int32_t>(ua ^ ub);
    default: return 0;
  }
}

bool Compare(uint16_t code, const ScriptValue& l, const ScriptValue& r) {
  if (!l.isFloat && !r.isFloat) {
    switch (code) {
      case kCalcNotEqual: return l.i != r.i;
      case kCalcEqual: return l.i == r.i;
      case kCalcLess: return l.i < r.i;
      case kCalcLessEqual: return l.i <= r.i;
      case kCalcGreater: return l.i > r.i;
      default: return l.i >= r.i;
    }
  }
  const float a = AsFloat(l);
  const float b = AsFloat(r);
  switch (code) {
    case kCalcNotEqual: return a != b;
    case kCalcEqual: return a == b;
    case kCalcLess: return a < b;
    case kCalcLessEqual: return a <= b;
    case kCalcGreater: return a > b;
    default: return a >= b;
  }
}

void Arithmetic(uint16_t code, ScriptValue* l, const ScriptValue& r) {
  if (!l->isFloat && !r.isFloat) {
    // Wrapping 32-bit arithmetic; 32-bit division is much cheaper than 64-bit.
    const int32_t a = l->i;
    const int32_t b = r.i;
    const uint32_t ua = static_cast<uint32_t>(a);
    const uint32_t ub = static_cast<uint32_t>(b);
    int32_t result = 0;
    switch (code) {
      case kCalcMul: result = static_cast<int32_t>(ua * ub); break;
      case kCalcAdd: result = static_cast<int32_t>(ua + ub); break;
      case kCalcSub: result = static_cast<int32_t>(ua - ub); break;
      default:  // division
        if (b == 0 || (a == INT_MIN && b == -1)) {
          ErrorLog("CalcText div zero\n");
          result = 0;
        } else {
          result = a / b;
        }
        break;
    }
    *l = IntValue(result);
    return;
  }
  const float a = AsFloat(*l);
  const float b = AsFloat(r);
  float result = 0.0f;
  switch (code) {
    case kCalcMul: result = a * b; break;
    case kCalcAdd: result = a + b; break;
    case kCalcSub: result = a - b; break;
    default: result = a / b; break;
  }
  *l = FloatValue(result);
}

// The ceiling test of "CheckCeil".
int32_t CheckCeil(Machine* m, float h) {
  const CalcCharacterView* v = m->View();
  if (!v || !m->q || !m->q->mapVerticalRayTest) return 0;
  const CalcGameView* game = m->Game();
  const float x = v->position[0];
  const float y = v->position[1];
  const float z = v->position[2] + 0.1f;
  if (game && m->current == game->controlled &&
      (v->motion == v->specialMotion[0] || (v->specialSecond == 1 && v->motion == v->specialMotion[1]))) {
    const float start[3] = {x, y, z};
    if (m->q->mapVerticalRayTest(m->q->user, 1, start, v->height)) return 1;
  }
  float ox = 0.0f;
  float oy = -0.75f * v->radius;
  for (int i = 0; i < 3; ++i) {
    const float start[3] = {x + ox, y + oy, z};
    if (m->q->mapVerticalRayTest(m->q->user, 0, start, h + v->height)) return 1;
    const float nx = ox * -0.5000909f - oy * 0.8659729f;
    const float ny = ox * 0.8659729f + oy * -0.5000909f;
    ox = nx;
    oy = ny;
  }
  return 0;
}

int32_t IsPartyIn(Machine* m, int32_t e) {
  if (e < 0 || e > 19) return 0;
  const CalcGameView* game = m->Game();
  if (!game) return 0;
  int32_t form = e;
  if ((e >= 0 && e <= 5) || (e >= 10 && e <= 15)) {
    const int32_t base = e % 10;
    form = game->alternateForm[base] ? base + 10 : base;
  }
  for (int32_t slot : game->partySlots) {
    if (slot == form) return 1;
  }
  return 0;
}

int32_t IsGuestOK(Machine* m) {
  const CalcGameView* game = m->Game();
  if (!game || game->guestIndex < 0) return 1;
  CalcSubject* guest = m->q && m->q->objectAt ? m->q->objectAt(m->q->user, game->guestIndex) : nullptr;
  if (!guest) return 1;
  CalcCharacterView a{};
  CalcCharacterView b{};
  if (!m->q->readCharacter || !game->controlled || !m->q->readCharacter(m->q->user, guest, &a) ||
      !m->q->readCharacter(m->q->user, game->controlled, &b)) {
    return 0;
  }
  const float dx = a.position[0] - b.position[0];
  const float dy = a.position[1] - b.position[1];
  const float dz = a.position[2] - b.position[2];
  return dx * dx + dy * dy + dz * dz < 400.0f;
}

int32_t IsEquip(Machine* m, int32_t e) {
  const CalcCharacterView* v = m->View();
  if (!v || v->objectKind != 1) return 0;
  for (int16_t id : v->equipment) {
    if (id == e) return 1;
  }
  const CalcGameView* game = m->Game();
  if (game && game->partyEquip && v->playerType >= 1 && v->playerType <= 20) {
    const int16_t* ids = game->partyEquip + (v->playerType - 1) * 3;
    for (int i = 2; i >= 0; --i) {
      if (ids[i] != -1) return ids[i] == e;
    }
  }
  return 0;
}

// Reads a counted text operand; false when it would run past the program.
bool ReadText(const uint8_t* program, const uint8_t** pc, const uint8_t* limit, const char** text, int32_t* count) {
  if (limit && limit - *pc < 4) return false;
  const uint32_t n = ReadLeU32(*pc);
  *pc += 4;
  if (n > 0x7FFFFFFFu || (limit && static_cast<uint32_t>(limit - *pc) < n)) return false;
  *text = reinterpret_cast<const char*>(*pc);
  *count = static_cast<int32_t>(n);
  *pc += n;
  (void)program;
  return true;
}

}  // namespace

ScriptValue* CalcText::Exec(ScriptValue* out, const uint8_t* program, const CalcThreadRecord* threadRecord,
                            void* /*spare*/, CalcSubject* character, CalcSymbolCallback callback, void* context,
                            int32_t length) {
  *out = ScriptValue{0.0f, 0, 0};
  // -1 runs to the end code; any other length below 1 is no program.
  if (!program || length == 0 || length < -1 || program[0] == 0) return out;
  // The stack is not cleared: only entries below the count are ever read.
  Machine m;
  ValueStack st;
  m.q = GetCalcQueries();
  m.defaultCharacter = character;
  m.current = character;
  m.thread = threadRecord;
  const uint8_t* pc = program;
  const uint8_t* limit = length > 0 ? program + length : nullptr;

  for (;;) {
    if (limit && limit - pc < 2) break;
    const uint16_t code = ReadLeU16(pc);
    pc += 2;
    if (code == kCalcEnd) {
      if (length == 2) return out;
      break;
    }
    bool stop = false;
    switch (code) {
      case kCalcMul: case kCalcDiv: case kCalcAdd: case kCalcSub: {
        ScriptValue* l;
        ScriptValue* r;
        st.Binary(&l, &r);
        Arithmetic(code, l, *r);
        break;
      }
      case kCalcNotEqual: case kCalcEqual: case kCalcLess: case kCalcLessEqual: case kCalcGreater:
      case kCalcGreaterEqual: {
        ScriptValue* l;
        ScriptValue* r;
        st.Binary(&l, &r);
        *l = IntValue(Compare(code, *l, *r) ? 1 : 0);
        break;
      }
      case kCalcMod: case kCalcShr: case kCalcShl: case kCalcAndAnd: case kCalcAnd: case kCalcOrOr: case kCalcOr:
      case kCalcXor: {
        ScriptValue* l;
        ScriptValue* r;
        st.Binary(&l, &r);
        if (l->isFloat || r->isFloat) {
          ErrorLog("%s", kTypeFloat);
          *l = IntValue(0);
        } else {
          *l = IntValue(IntegerOp(code, l->i, r->i));
        }
        break;
      }
      case kCalcNot: {
        ScriptValue& v = st.Top();
        v = IntValue(v.isFloat ? v.f == 0.0f : v.i == 0);
        break;
      }
      case kCalcBitNot: {
        ScriptValue& v = st.Top();
        if (v.isFloat) {
          ErrorLog("%s", kTypeFloat);
          v = IntValue(0);
        } else {
          v = IntValue(~v.i);
        }
        break;
      }
      case kCalcNegate: {
        ScriptValue& v = st.Top();
        v = v.isFloat ? FloatValue(-v.f) : IntValue(Wrap(-static_cast<int64_t>(v.i)));
        break;
      }
      case kCalcAbs: {
        ScriptValue& v = st.Top();
        v = v.isFloat ? FloatValue(std::fabs(v.f)) : IntValue(v.i < 0 ? Wrap(-static_cast<int64_t>(v.i)) : v.i);
        break;
      }
      case kCalcSqrt: {
        ScriptValue& v = st.Top();
        v = FloatValue(std::sqrt(AsFloat(v)));
        break;
      }
      case kCalcSin: case kCalcCos: {
        ScriptValue& v = st.Top();
        const float radians = AsFloat(v) * 0.017453294f;
        v = FloatValue(code == kCalcSin ? std::sin(radians) : std::cos(radians));
        break;
      }
      case kCalcToInt: {
        ScriptValue& v = st.Top();
        v = IntValue(ToInt(v));
        break;
      }
      case kCalcToFloat: {
        ScriptValue& v = st.Top();
        v = FloatValue(AsFloat(v));
        break;
      }
      case kCalcInt: case kCalcFloat: {
        if (limit && limit - pc < 4) {
          stop = true;
          break;
        }
        const uint32_t bits = ReadLeU32(pc);
        pc += 4;
        if (code == kCalcInt) {
          st.PushInt(static_cast<int32_t>(bits));
        } else {
          float f;
          std::memcpy(&f, &bits, 4);
          st.Push(FloatValue(f));
        }
        break;
      }
      case kCalcSymbol: {
        const char* text;
        int32_t n;
        if (!ReadText(program, &pc, limit, &text, &n)) {
          stop = true;
          break;
        }
        if (callback && st.count < kCalcValueStack) {
          ScriptValue value{};
          // The callback may read up to size bytes: hand it a terminated copy.
          char name[256];
          const int32_t copy = n < 255 ? n : 255;
          std::memcpy(name, text, static_cast<size_t>(copy));
          name[copy] = '\0';
          if (callback(name, &value, context, copy + 1)) st.Push(value);
        }
        break;
      }
      case kCalcRand: st.PushInt(hal::CrtRand() & 0x7FFF); break;
      case kCalcRandf: st.Push(FloatValue(RandomUnitFloat())); break;
      case kCalcSetFlagTime: {
        const CalcGameView* game = m.Game();
        st.PushInt(game ? game->tickCounter : 0);
        break;
      }
      case kCalcSelectChara: {
        const char* text;
        int32_t n;
        if (!ReadText(program, &pc, limit, &text, &n)) {
          stop = true;
          break;
        }
        char name[32];
        const int32_t copy = n < 31 ? n : 31;
        std::memcpy(name, text, static_cast<size_t>(copy));
        name[copy] = '\0';
        m.SetCurrent(m.q && m.q->parseObjectRef ? m.q->parseObjectRef(m.q->user, name, m.defaultCharacter) : nullptr);
        break;
      }
      case kCalcDefaultChara: m.SetCurrent(m.defaultCharacter); break;
      case kCalcFlag: {
        ScriptValue& v = st.Top();
        const int32_t e = ToInt(v);
        const CalcGameView* game = m.Game();
        if (e < 0 || e >= kGameFlagCount) {
          ErrorLog("GetFlag flag_no over\n");
          v = IntValue(0);
        } else {
          v = IntValue(game && game->flags ? game->flags[e] : 0);
        }
        break;
      }
      case kCalcWork: {
        ScriptValue& v = st.Top();
        const int32_t e = ToInt(v);
        ScriptValue result = IntValue(0);
        if (m.q && m.q->systemValueGet) m.q->systemValueGet(m.q->user, &result, e);
        v = result;
        break;
      }
      case kCalcChrWork: {
        ScriptValue& v = st.Top();
        if (m.current) {
          // A code the character does not know writes nothing: the index stays the value.
          const int32_t e = ToInt(v);
          if (m.q && m.q->getChrWork) m.q->getChrWork(m.q->user, m.current, &v, e);
        }
        break;
      }
      case kCalcItemWork: {
        ScriptValue& v = st.Top();
        const int32_t e = ToInt(v);
        const CalcGameView* game = m.Game();
        int32_t n = 0;
        if (e >= 0 && e < kItemCount && game && game->bagCounts) n = game->bagCounts[e] > 0 ? game->bagCounts[e] : 0;
        v = IntValue(n);
        break;
      }
      case kCalcAllItemWork: {
        ScriptValue& v = st.Top();
        const int32_t e = ToInt(v);
        v = IntValue(m.q && m.q->getItemCount ? m.q->getItemCount(m.q->user, e) : 0);
        break;
      }
      case kCalcTemp: st.Top(); break;
      case kCalcActionFlag: {
        ScriptValue& v = st.Top();
        if (!m.current) {
          ErrorLog("CalcText IFCL_ACTFLAG not set workchr\n");
        } else {
          const int32_t e = ToInt(v);
          const int32_t flags = m.q && m.q->getActFlags ? m.q->getActFlags(m.q->user, m.current) : 0;
          v = IntValue(flags & e);
        }
        break;
      }
      case kCalcGetPlayerType: {
        const CalcGameView* game = m.Game();
        CalcCharacterView view{};
        const bool read = game && game->controlled && m.q->readCharacter &&
                          m.q->readCharacter(m.q->user, game->controlled, &view);
        st.PushInt(read ? view.playerType : 0);
        break;
      }
      case kCalcGetMoveSpd: {
        const CalcCharacterView* v = m.View();
        if (v) st.Push(FloatValue(v->moveSpeed)); else st.PushInt(0);
        break;
      }
      case kCalcGetNo: {
        CalcCharacterView view{};
        const bool read = m.defaultCharacter && m.q && m.q->readCharacter &&
                          m.q->readCharacter(m.q->user, m.defaultCharacter, &view);
        st.PushInt(read ? view.slotNumber : 0);
        break;
      }
      case kCalcIsChange: {
        const CalcCharacterView* v = m.View();
        st.PushInt(v && v->nextAnimation >= 0 ? 1 : 0);
        break;
      }
      case kCalcIsKey: case kCalcIsJumpKey: case kCalcIsAnimeEnd: {
        const CalcCharacterView* v = m.View();
        int32_t result = 0;
        if (v && m.q) {
          auto hook = code == kCalcIsKey ? m.q->isKey : code == kCalcIsJumpKey ? m.q->isJumpKey : m.q->isAnimeEnd;
          result = hook ? hook(m.q->user, m.current, v->slotNumber) : 0;
        }
        st.PushInt(result);
        break;
      }
      case kCalcIsMoving: case kCalcIsWalking: {
        const CalcCharacterView* v = m.View();
        int32_t result = 0;
        if (v && m.q) {
          auto hook = code == kCalcIsMoving ? m.q->isMovingIntent : m.q->isWalking;
          result = hook ? hook(m.q->user, m.current) : 0;
        }
        st.PushInt(result);
        break;
      }
      case kCalcIsPlayer: {
        const CalcGameView* game = m.Game();
        st.PushInt(m.current && game && m.current == game->controlled ? 1 : 0);
        break;
      }
      case kCalcIsPartyIn: {
        ScriptValue& v = st.Top();
        v = IntValue(IsPartyIn(&m, ToInt(v)));
        break;
      }
      case kCalcIsGuestOK: st.PushInt(IsGuestOK(&m)); break;
      case kCalcNextAnimation: case kCalcPrevAnimation: {
        const CalcCharacterView* v = m.View();
        st.PushInt(!v ? 0 : code == kCalcNextAnimation ? v->nextAnimation : v->prevAnimation);
        break;
      }
      case kCalcIsEquip: {
        ScriptValue& v = st.Top();
        v = IntValue(IsEquip(&m, ToInt(v)));
        break;
      }
      case kCalcGetSpdRatio: {
        const CalcCharacterView* v = m.View();
        int32_t ratio = 0;
        if (v) {
          const float speed = std::sqrt(v->velocity[0] * v->velocity[0] + v->velocity[1] * v->velocity[1]);
          ratio = RoundAddHalfTrunc(speed * 657.8947f / v->speedScale);
        }
        st.PushInt(ratio);
        break;
      }
      case kCalcCheckStatus: {
        ScriptValue& v = st.Top();
        const int32_t e = ToInt(v);
        const CalcCharacterView* view = m.View();
        v = view && e >= 0 && e < kCharacterStatusCount ? FloatValue(view->status[e]) : IntValue(0);
        break;
      }
      case kCalcIsMagicItem: {
        ScriptValue& v = st.Top();
        const int32_t e = ToInt(v);
        v = IntValue(m.q && m.q->getEquipBonus ? m.q->getEquipBonus(m.q->user, e) : 0);
        break;
      }
      case kCalcIsStepKey: {
        const CalcCharacterView* v = m.View();
        const CalcGameView* game = m.Game();
        int32_t result = 0;
        if (v) {
          if (game && m.current == game->controlled) result = v->stepKey;
          else result = hal::CrtRand() % 1000 < 150 ? 1 : 0;
        }
        st.PushInt(result);
        break;
      }
      case kCalcGetProcess: {
        ScriptValue& v = st.Top();
        int32_t e = ToInt(v);
        if (e != 0 && e != 1) e = 0;
        const CalcCharacterView* view = m.View();
        if (view) v = IntValue(view->process[e]);
        break;
      }
      case kCalcIsDefeatEnemy: {
        ScriptValue& v = st.Top();
        const int32_t e = ToInt(v);
        const CalcGameView* game = m.Game();
        int32_t result = 0;
        if (e >= 0x100000 && e <= 0x1000FF && game && game->defeatCounts) result = game->defeatCounts[e - 0x100000] > 0;
        v = IntValue(result);
        break;
      }
      case kCalcIsTurning: {
        const CalcCharacterView* v = m.View();
        st.PushInt(v ? (v->stateFlags >> 2) & 1 : 0);
        break;
      }
      case kCalcGotItemWork: {
        ScriptValue& v = st.Top();
        const int32_t e = ToInt(v);
        const CalcGameView* game = m.Game();
        int32_t result = 0;
        if (e >= 0 && e <= 999 && game && game->itemHistory) result = (game->itemHistory[e / 4] >> ((e % 4) * 2)) & 1;
        v = IntValue(result);
        break;
      }
      case kCalcCheckCeil: {
        ScriptValue& v = st.Top();
        v = IntValue(CheckCeil(&m, AsFloat(v)));
        break;
      }
      case kCalcGetRotSpd: {
        const CalcCharacterView* v = m.View();
        if (v) st.Push(FloatValue(TurnMeasure(*v))); else st.PushInt(0);
        break;
      }
      case kCalcMotSpdMul: {
        ScriptValue* l;
        ScriptValue* r;
        st.Binary(&l, &r);
        const CalcCharacterView* v = m.View();
        if (!v) {
          *l = IntValue(0);
          break;
        }
        float result = v->moveSpeed >= 0.001f ? AsFloat(*l) * v->moveSpeed : AsFloat(*r) * TurnMeasure(*v);
        if (result < 0.1f) result = 1.0f;
        *l = FloatValue(result);
        break;
      }
      case kCalcTWork: {
        ScriptValue& v = st.Top();
        const int32_t e = ToInt(v);
        if (e == 0) v = IntValue(threadRecord ? threadRecord->value : -99999999);
        else if (e >= 1 && e <= 8) v = threadRecord ? threadRecord->work[e - 1] : IntValue(0);
        break;
      }
      case kCalcIsExistAnime: case kCalcIsMapName: case kCalcIsExistChara: {
        const char* text;
        int32_t n;
        if (!ReadText(program, &pc, limit, &text, &n)) {
          stop = true;
          break;
        }
        char name[256];
        const int32_t copy = n < 255 ? n : 255;
        std::memcpy(name, text, static_cast<size_t>(copy));
        name[copy] = '\0';
        int32_t result = 0;
        if (code == kCalcIsExistAnime) {
          result = m.current && m.q && m.q->findMotion && m.q->findMotion(m.q->user, m.current, name) >= 0;
        } else if (code == kCalcIsMapName) {
          const CalcGameView* game = m.Game();
          for (int i = 0; game && i < 2; ++i) {
            if (game->mapNames[i] && std::strcmp(game->mapNames[i], name) == 0) result = 1;
          }
        } else {
          result = m.q && m.q->parseObjectRef && m.q->parseObjectRef(m.q->user, name, nullptr) != nullptr;
        }
        st.PushInt(result);
        break;
      }
      default:  // codes that are never produced end the run
        stop = true;
        break;
    }
    if (stop) break;
    if (limit && pc >= limit) break;
  }

  if (st.count <= 0) {
    ErrorLog("CalcText stack hen\n");
    return out;
  }
  *out = st.stack[st.count - 1];
  return out;
}
