#include "party/party_levels.h"

#include <cmath>
#include <cstring>

#include "party/party_internal.h"
#include "party/party_food.h"
#include "party/party_skills.h"
#include "party/party_voice.h"
#include "libmisc/maths.h"
#include "sound/sound.h"
#include "table/balance.h"

using namespace party;

namespace {

constexpr int32_t kLevelUpSound = 1049;
constexpr int32_t kLevelAchievement = 20;

bool PartyLevelsValidMember(int32_t m) { return m >= 0 && m < kPartyMembers; }

int32_t EffectiveLevel(SceneObject* chr) {
  const LevelStatus* own = ChrLevel(chr);
  const LevelStatus* bonus = ChrBonus(chr);
  return (own ? own->level : 0) + (bonus ? bonus->level : 0);
}

// The difficulty bits of game flag 504.
int32_t Difficulty(const GameContext* context) { return Flag(context, 504); }

float Signed(float y) { return y * std::fabs(y); }
float Grade(float x) { return 2.0f * Signed(x / 100.0f - 0.5f) + 0.5f; }

// Each food slot of type 6 or 12 raises the experience by its rate, one after the other.
float FoodExp(GameScene* scene, float e) {
  for (const FoodBuffSlot& slot : Upkeep(scene).food) {
    if (slot.type != 6 && slot.type != 12) continue;
    const float rate = GetBalanceValue(FoodBalanceRow(slot.type), 2);
    e += e * rate / 100.0f;
  }
  return e;
}

float LevelFactor(int32_t diff, float above, float below) {
  if (diff >= 10) return std::pow(above, -10.0f);
  if (diff > 0) return std::pow(above, static_cast<float>(-diff));
  if (diff == 0) return 1.0f;
  if (diff > -5) return std::pow(below, static_cast<float>(-diff));
  return std::pow(below, 5.0f);
}

void RaiseByCurve(float exp, int32_t& level, float a, float b) {
  while (level < kMaxMemberLevel && exp >= static_cast<float>(LevelExpTotal(level, a, b))) ++level;
}

void GiveStored(GameScene* scene, int32_t i, float amount, int32_t o, bool showEffects, int32_t member, bool fromBattle,
                bool includeForms) {
  GameContext* context = Context(scene);
  const int32_t j = i >= 10 && i <= 15 ? i - 10 : i;
  SceneObject* source = MemberChr(context, j);
  int32_t level = RoundHalfAwayPinLargest(source ? ChrStatus(source, 0) : static_cast<float>(Level(scene, j).level));
  float hp = source ? ChrStatus(source, 2) : Level(scene, j).hp + Bonus(scene, j).hp;
  if (hp > 9999.0f) hp = 9999.0f;
  const int32_t hpRounded = RoundHalfAwayPinLargest(hp);
  const int32_t joinMember = i >= 10 && i <= 15 && includeForms && member != -1 ? i - 10 : i;
  if (!MemberJoined(context, joinMember)) return;
  if ((level < 1 && showEffects) || hpRounded < 1) return;
  float e = amount;
  if (fromBattle) e = FoodExp(scene, amount * LevelFactor(level - o, 1.3f, 1.02f) * 0.5f);
  LevelStatus& rec = Level(scene, i);
  rec.exp += e;
  const float a = ExpCurve(scene, i).values[6], b = ExpCurve(scene, i).values[7];
  const int32_t old = level;
  RaiseByCurve(rec.exp, level, a, b);
  if (level != old && SetMemberLevel(scene, &rec, i, level) == 1) {
    rec.hp = GetPartyStatusValue(scene, i, 1);
    PartyMemberRecord& r = Record(scene, i);
    std::memset(r.conditionTimes, 0, sizeof r.conditionTimes);
    std::memset(r.conditionWords, 0, sizeof r.conditionWords);
    if (showEffects && Services().addPopupWindow) Services().addPopupWindow(i);
  }
  if (level >= kMaxMemberLevel) rec.exp = static_cast<float>(LevelExpTotal(98, a, b)) + 0.0001f;
}

void GiveCharacter(GameScene* scene, int32_t i, SceneObject* chr, float amount, int32_t o, bool showEffects,
                   int32_t member, bool fromBattle, bool includeForms) {
  GameContext* context = Context(scene);
  LevelStatus* rec = ChrLevel(chr);
  if (!rec) return;
  if (EffectiveLevel(chr) >= 1 && IsChrDown(chr)) return;
  const int32_t joinMember = i >= 10 && i <= 15 && includeForms && member != -1 ? i - 10 : i;
  bool inOrder = false;
  for (int32_t pos = 0; pos < kPartyOrderSlots; ++pos) inOrder |= Order(scene).member[pos] == i;
  if (!MemberJoined(context, joinMember) && !inOrder) return;
  int32_t level = rec->level;
  float e = amount * LevelFactor(level - o, 1.5f, 1.1f);
  if (fromBattle) {
    const int32_t state = MemberStateOf(scene, i);
    if (state != 1 && state != 2) e *= 0.5f;
    e = FoodExp(scene, e);
  }
  rec->exp += e;
  const int32_t old = level;
  while (level < kMaxMemberLevel && rec->exp >= static_cast<float>(ExpForNextLevel(scene, level, chr))) ++level;
  if (level != old && SetMemberLevel(scene, rec, i, level) == 1) {
    float maxHp = ChrStatus(chr, 30) + ChrStatus(chr, 33);
    if ((ChrKind(chr) & 1) && maxHp > 9999.0f) maxHp = 9999.0f;
    rec->hp = maxHp;
    if (chr)
      for (int32_t kind = 0; kind < 5; ++kind) chr->ClearCondition(kind);
    if (EffectiveLevel(chr) >= kMaxMemberLevel) QueuePartyAchievement(context, kLevelAchievement);
    if (showEffects) {
      const int32_t state = MemberStateOf(scene, i);
      const PartyServiceHooks& s = Services();
      if ((state == 1 || state == 2) && s.levelUpEffect)
        s.levelUpEffect(scene, chr, GetBalanceInt(BalanceRowId::SYSEFX_LVUP, 0));
      PlaySE3D(kLevelUpSound, nullptr, 100.0f, -1, 1.0f, -1);
      const int32_t type = ChrType(chr);
      PartyVoicePlay(scene, type - 1, 6);
      const int32_t index = PartyTypeIndex(type);
      if (index >= 0 && index < kPartyMembers && s.addPopupWindow) s.addPopupWindow(index);
    }
  }
  if (level >= kMaxMemberLevel) {
    const MemberExpCurve& curve = ExpCurve(scene, i);
    rec->exp = static_cast<float>(LevelExpTotal(98, curve.values[6], curve.values[7])) + 0.0001f;
  }
  if (chr == Controlled(context) && EffectiveLevel(chr) >= kMaxMemberLevel)
    QueuePartyAchievement(context, kLevelAchievement);
}

}  // namespace

int32_t ExpForNextLevel(GameScene* scene, int32_t level, SceneObject* chr) {
  const int32_t type = ChrType(chr);
  if (PartyTypeIndex(type) < 0) return kNoNextLevel;
  const GrowthRow* row = FindGrowthRow(Context(scene), type);
  return row ? LevelExpTotal(level, row->expA, row->expB) : kNoNextLevel;
}

float RoundMaxHp(float maxHp) {
  if (maxHp < 1.0f) maxHp = 1.0f;
  const int32_t m = RoundHalfAwayPinLargest(maxHp);
  int32_t digits = 0;
  for (int32_t v = m; v > 0; v /= 10) ++digits;
  if (digits <= 3) return maxHp;
  int32_t step = 1;
  for (int32_t d = 3; d < digits; ++d) step *= 10;
  return static_cast<float>(static_cast<int64_t>(m) + step - m % step);
}

void CalcLevelStats(GameScene* scene, LevelStatus* rec, int32_t key, float levelBlend, float statBlend) {
  GameContext* context = Context(scene);
  const GrowthRow* p = FindGrowthRow(context, 1);
  const GrowthRow* q = FindGrowthRow(context, key);
  if (!p || !q || !rec) return;
  const int32_t l0 = rec->level != 0 ? rec->level : q->defaultLevel;
  int32_t sum = 0, count = 0;
  for (int32_t pos = 0; pos < 3; ++pos) {
    if (SceneObject* chr = MemberChr(context, Order(scene).member[pos])) {
      sum += EffectiveLevel(chr);
      ++count;
    }
  }
  int32_t level = l0;
  if (count > 0) {
    const float average = static_cast<float>(sum) / static_cast<float>(count);
    if (average > static_cast<float>(l0))
      level = RoundHalfAwayPinLargest((average - static_cast<float>(l0)) * levelBlend + static_cast<float>(l0));
  }
  const float t = static_cast<float>(level - 1) / 98.0f;
  float maxHp, attack, defence, exp;
  if (t >= 0.0f && q->formula != 0.0f) {
    const float o = std::pow(t, 1.15f), u = std::pow(t, 1.01f);
    const float h0 = 624.75f * o + 5.25f;
    maxHp = h0 + (3570.0f * o + 30.0f - 2.0f * h0) * Grade(q->hpLow + (q->hpHigh - q->hpLow) * statBlend);
    const float j = 295.75f * u + 1.75f;
    attack = j + (1690.0f * u + 10.0f - 2.0f * j) * Grade(q->atkLow + (q->atkHigh - q->atkLow) * statBlend);
    const float g = q->defLow + (q->defHigh - q->defLow) * statBlend;
    defence = g == 9999.0f ? 9999.0f : (1720.0f * u + 120.0f) * Grade(g) - 70.0f;
    const float e = q->expA + (q->expB - q->expA) * statBlend;
    const float k = std::pow(static_cast<float>(l0 - 1) / 98.0f, 2.34f);
    const float base = k * (0.04f * p->expB - 0.08f * p->expA) + 0.08f * p->expA;
    if (e > 0.0f) {
      const float r = e >= 50.0f ? 1.0f + (e - 50.0f) * 0.01f : 1.0f - (50.0f - e) * 0.012f;
      exp = base * r * r * r * r;
    } else {
      exp = 0.0f;
    }
  } else {
    maxHp = q->hpLow;
    attack = q->atkLow;
    defence = q->defLow;
    exp = q->expA;
  }
  maxHp = RoundMaxHp(maxHp);
  rec->maxHp = maxHp;
  rec->hp = maxHp;
  rec->attack = attack;
  rec->defence = defence;
  rec->exp = exp;
  rec->level = static_cast<int16_t>(l0);
}

int32_t SetChrLevel(SceneObject* chr, int32_t level) {
  LevelStatus* current = ChrLevel(chr);
  if (!current) return 1;
  LevelStatus copy = *current;
  copy.level = static_cast<int16_t>(level);
  float statBlend = 1.0f;
  float low = 0.0f, high = 0.0f, value = 0.0f;
  if ((ChrKind(chr) & 4) && chr->LevelRange(&low, &high, &value))
    statBlend = high - low > 0.01f ? (value - low) / (high - low) : 0.5f;
  float none = 0.0f;
  float* sync = chr ? chr->LevelSync() : nullptr;
  float& factor = sync ? *sync : none;
  GameScene* scene = GetGameArea().partyScene;
  const GameContext* context = Context(scene);
  const int32_t bits = scene ? Difficulty(context) : 0;
  const bool hard = Flag(context, 768) && Flag(context, 588);
  auto raise = [&factor](float scale, float limit) {
    const float capped = factor < 1.0f ? factor : 1.0f;
    const float add = (1.0f - capped) * limit;
    factor += scale * factor < add ? scale * factor : add;
  };
  if (scene) {
    if (bits & 4) {
      factor *= 0.5f;
    } else if (bits & 2) {
      if (factor > 0.0f) {
        raise(2.0f, 0.5f);
        if (hard) raise(2.0f, 0.5f);
      }
    } else if ((bits & 1) && factor > 0.0f) {
      raise(1.25f, 0.25f);
    }
  }
  if (factor == 0.0f && Flag(context, 658) && Flag(context, 566)) {
    const float h = level > 100 ? static_cast<float>(level) / 100.0f - 1.0f : 0.0f;
    if (scene && (bits & 4))
      factor = 0.25f + 0.125f * h;
    else if (scene && (bits & 2))
      factor = hard ? 0.975f + 0.4875f * h : 0.85f + 0.425f * h;
    else if (scene && (bits & 1))
      factor = 0.7f + 0.35f * h;
    else
      factor = 0.5f + 0.25f * h;
  }
  CalcLevelStats(scene, &copy, ChrType(chr), factor, statBlend);
  const float previous = current->defence;
  if (previous >= 0.0f && previous < 9999.0f) {
    if (copy.defence < 0.0f)
      copy.defence = 0.0f;
    else if (copy.defence > 9999.0f)
      copy.defence = 9998.0f;
  }
  ChrSetStatus(chr, 0, static_cast<float>(copy.level));
  ChrSetStatus(chr, 4, copy.maxHp);
  ChrSetStatus(chr, 1, copy.hp);
  ChrSetStatus(chr, 7, copy.attack);
  ChrSetStatus(chr, 8, copy.defence);
  ChrSetStatus(chr, 15, copy.exp);
  ChrAddHp(chr, 1000000.0f, 1, 0, 0);
  if (copy.maxHp >= 1.0f) {
    ChrSetStatus(chr, 1, copy.maxHp);
  } else {
    ChrSetStatus(chr, 4, 1.0f);
    ChrSetStatus(chr, 1, 1.0f);
  }
  return 1;
}

void AddMemberExp(GameScene* scene, const LevelStatus* src, bool showEffects, int32_t member, bool fromBattle,
                  bool includeForms) {
  GameContext* context = Context(scene);
  if (!context || !src) return;
  float amount = src->exp;
  if (Flag(context, 656)) {
    if (fromBattle) return;
  } else if (fromBattle) {
    const int32_t bits = Difficulty(context);
    amount *= (bits & 4) ? 1.5f : (bits & 2) ? 0.5f : (bits & 1) ? 0.75f : 1.0f;
    const DefenceView battle = SideDefence().View(scene);
    if (battle.activeInWave) {
      const int32_t stage = battle.stageKind;
      if (stage != 9 && stage != 4) amount *= battle.fighting ? 0.1f : 0.4f;
    }
  }
  const int32_t first = member == -1 ? 0 : member;
  const int32_t last = member == -1 ? 9 : member;
  if (!PartyLevelsValidMember(first) || !PartyLevelsValidMember(last)) return;
  for (int32_t i = first; i <= last; ++i) {
    if (fromBattle || showEffects) {
      const int32_t state = MemberStateOf(scene, i);
      if (i == 5 && state == 6) continue;
      if (i >= 6 && i <= 9 && state != 2) continue;
      if (i >= 10 && i <= 15 && state != 2 && !includeForms) continue;
    }
    const int32_t o = src->level;
    if (SceneObject* chr = MemberChr(context, i))
      GiveCharacter(scene, i, chr, amount, o, showEffects, member, fromBattle, includeForms);
    else
      GiveStored(scene, i, amount, o, showEffects, member, fromBattle, includeForms);
  }
}
