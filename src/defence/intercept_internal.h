// What the battle's services share: reading the battle's characters (effective and maximum
// life, in play, the arrangement name) and walking the scene's live characters.
#pragma once
#include <cstdint>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"

struct GameContext;
struct InterceptBattle;

// Supporter 1 has its own lines, call variants and effects.
constexpr int32_t kSupporterOne = 1;

// A slot's character: the battle holds characters only.
inline CCharMgr* BattleChr(SceneObject* object) { return object ? ChrOf(object) : nullptr; }

// Life plus reserve life (capped at 9999 for kind value 1).
inline float EffectiveLife(CCharMgr* c) { return ShownHp(c); }
// Status values 30 + 33, the life first lowered to it (capped at 9999 for kind value 1).
inline float MaximumLife(CCharMgr* c) { return ShownMaxHp(c); }
inline bool Standing(CCharMgr* c) { return c && EffectiveLife(c) >= 1.0f; }
inline bool InPlay(CCharMgr* c) { return !c->IsParked(); }
inline bool Dormant(const CCharMgr* c) { return (c->m_flags & kCharFlagParked) != 0; }
inline bool NameStarts(const CCharMgr* c, const char* prefix) {
  return std::strncmp(c->m_name, prefix, std::strlen(prefix)) == 0;
}

// Calls f for every registered character of the scene's list.
template <typename F>
void ForEachLiveChr(F&& f) {
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* c = AsCharMgr(ArrangeAt(i));
    if (c && c->m_registered) f(c);
  }
}

// Game flag n of the battle's context; 0 without a context or out of range.
int32_t BattleFlag(const InterceptBattle* battle, int32_t n);
void SetBattleFlag(InterceptBattle* battle, int32_t n, int32_t value);
// Bit id of game flag 674: the supporter has joined.
bool SupporterJoined(const InterceptBattle* battle, int32_t id);
// The number of joined supporters.
int32_t JoinedSupporters(const InterceptBattle* battle);
// The scene's game-over byte (2: the party fell in the battle).
int32_t GameOverState(const InterceptBattle* battle);
// The controlled character, and the character at party position 0..3 (null for none).
CCharMgr* BattleLeader(const InterceptBattle* battle);
CCharMgr* BattlePartyMember(const InterceptBattle* battle, int32_t position);

// Whether a clock moving from a to b (whole frames) crosses a multiple of the period n (below 1
// counts as 1): the generators' and the gauges' "every n frames".
inline bool CrossesMultiple(int64_t a, int64_t b, int64_t n) {
  if (n < 1) n = 1;
  if (b == a) return false;
  if (n == 1 || b - a >= n) return true;
  const int64_t rb = b % n, ra = a % n;
  return (rb >= 0 && rb < ra) || ra < 0;
}
