#include "chara/target_search.h"

#include <cmath>
#include <cstring>

#include "chara/char_atari.h"
#include "chara/char_status.h"
#include "chara/map_query.h"
#include "chara/map_query_internal.h"
#include "chara/search_internal.h"
#include "game/context_services.h"
#include "game/enemy_gauge.h"
#include "game/game_context.h"
#include "game/scene_services.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "model/node.h"

namespace {

constexpr float kVerticalWeight = 0.0625f;
constexpr float kPickVerticalWeight = 0.25f;
constexpr float kFar = 999999.0f;

const CharSearchHooks& TargetSearchHooks() { return GetCharaArea().searchHooks; }

bool HasAnyKind(const CCharMgr* c, uint32_t mask) { return (static_cast<uint32_t>(c->m_kind) & mask) != 0; }

CCharMgr* Leader(GameScene* scene) { return SceneLeader(scene); }

// The leader asks for the scene's lock-on target when it is of a wanted kind.
CCharMgr* LeaderLockOn(GameScene* scene, CCharMgr* searcher, uint32_t mask) {
  CCharMgr* target = SceneLockOnTarget(scene);
  if (searcher && searcher == Leader(scene) && target && HasAnyKind(target, mask)) return LockOnTargetOf(scene);
  return nullptr;
}

// A searcher under condition 1 (not the leader) turns on the party 65 times in 100.
CCharMgr* ConfusedPick(GameScene* scene, CCharMgr* searcher, float range) {
  if (!(searcher->m_conditions.condTime[1] > 0.0f) || searcher == Leader(scene)) return nullptr;
  if (hal::CrtRand() % 1000 >= 650) return nullptr;
  return SearchTargetChr(scene, searcher, range, 0x1, 0, 1, 0, 0);
}

// The display flag of a breakable object: its game flag's low byte, or its own byte.
bool DisplayFlagSet(GameScene* scene, const CCharMgr* c) {
  if (c->m_displayFlag < 0) return c->m_displayByte > 0;
  GameContext* context = SceneContext(scene);
  return context && (GetFlag(context, c->m_displayFlag) & 0xFF) > 0;
}

// The enemy gauge slots in use, in row order (0, 1, ... while a slot with the next row exists).
template <class Visit>
void ForEachGaugeInRowOrder(GameScene* scene, Visit&& visit) {
  EnemyGaugeList* list = SceneEnemyGauges(scene);
  if (!list) return;
  for (int32_t row = 0;; ++row) {
    EnemyGaugeSlot* slot = nullptr;
    for (EnemyGaugeSlot& s : list->slots)
      if (s.state >= 0 && s.row == row) {
        slot = &s;
        break;
      }
    if (!slot) return;
    if (slot->character) visit(*slot);
  }
}

// Facing factor: 1 at or above upper, 201 below lower (or when the band is too narrow),
// rising from 1 to 101 in between.
float FacingFactor(float q, float lower, float upper, bool narrow) {
  if (q >= upper) return 1.0f;
  if (q < lower || narrow) return 201.0f;
  return (q - lower) / (upper - lower) * 100.0f + 1.0f;
}

// Unit horizontal direction from a to b; zero when they coincide horizontally.
Vec4 HorizontalDir(const Vec4& a, const Vec4& b) {
  Vec4 u{b.x - a.x, b.y - a.y, 0.0f, 0.0f};
  Vec3Normalize(&u);
  return u;
}

float FacingCos(const Vec4& u, float yaw) { return u.x * -std::sin(yaw) + u.y * -std::cos(yaw); }

// The level rule of the attack pick: a candidate above the level limit (or flagged 0x10 in its
// second word) is taken only while hurt by at least 1; a base HP above the maximum is lowered first.
bool PassesLevelRule(CCharMgr* t, float limit) {
  if (!(ChrStatus(t, 0) > limit) && !(t->m_flags2 & kCharFlag2NoMoveInput)) return true;
  const float maxHp = ChrStatusPair(t, 30, 33);
  if (BaseHp(t) > maxHp) SetBaseHp(t, maxHp);
  return maxHp - ChrHp(t) >= 1.0f;
}

}  // namespace

// ---- Shared tests --------------------------------------------------------------------------

float ChrHp(const CCharMgr* c) {
  const float hp = BaseHp(c) + c->m_bonusHp;
  return c->m_kind == 1 && hp > kHpCap ? kHpCap : hp;
}

float ChrStatus(CCharMgr* c, int32_t kind) { return GetStatusValue(c, kind); }

float CCharMgr::GetHP() const { return ChrHp(this); }

// Uncapped: the readers cap a party character's values themselves.
bool CCharMgr::HpValues(float* hp, float* bonus, float* maxHp) const {
  CCharMgr* self = const_cast<CCharMgr*>(this);  // the status reads take no const character
  if (hp) *hp = BaseHp(this);
  if (bonus) *bonus = m_bonusHp;
  if (maxHp) *maxHp = GetStatusValue(self, 30) + GetStatusValue(self, 33);
  return true;
}

float ChrStatusPair(CCharMgr* c, int32_t a, int32_t b) {
  const float v = ChrStatus(c, a) + ChrStatus(c, b);
  return c->m_kind == 1 && v > kHpCap ? kHpCap : v;
}

bool PassesCap(CCharMgr* c) { return ChrStatusPair(c, 32, 35) < kHpCap; }

bool PassesParty(const CCharMgr* searcher, CCharMgr* c) {
  if (!(searcher->m_kind & 1) || !(c->m_kind & 2)) return true;
  auto hook = TargetSearchHooks().isTargetableByParty;
  return hook ? hook(c) : true;
}

bool PassesBox(const Vec4& from, const Vec4& to, float range) {
  return std::fabs(to.x - from.x) < range && std::fabs(to.y - from.y) < range && std::fabs(to.z - from.z) < range;
}

bool ShapeLockable(uint32_t flags) { return (flags & 0x201u) == 0x201u && !(flags & 0x1000u); }

bool PassesBody(CCharMgr* c, bool nodeFlag) {
  CharAtariReadHold hold;
  if (!c->m_ownShapes || c->m_ownShapeCount <= 0) return false;
  for (int32_t i = 0; i < c->m_ownShapeCount && ChrLifeTimer(c) > 0.0f; ++i) {
    const CharAtariShape* shape = c->m_ownShapes[i];
    if (!shape || !ShapeLockable(shape->flags)) return false;
    if (nodeFlag && (!shape->node || !(shape->node->m_flags & 0x100u))) return false;
  }
  return ChrLifeTimer(c) > 0.0f;
}

Vec4 ChrSightPoint(CCharMgr* c) {
  if (c->m_aimNode) {
    const float* m = c->m_aimNode->m_worldmatrix.m;
    return {m[12], m[13], m[14], 0.0f};
  }
  Vec4 p = *c->GetPos();
  p.z += c->m_radius * 0.5f + c->m_eyeHeight;
  return p;
}

int32_t PlacedCount() { return GamePool(kPoolArgBs).items ? GamePool(kPoolArgBs).count : 0; }

CCharMgr* PlacedChrAt(int32_t index) {
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  if (!pool.items) return nullptr;
  CCharMgr* c = AsCharMgr(static_cast<CArrangeBase*>(pool.items[index]));
  return c && c->m_kind != 0 ? c : nullptr;
}

CCharMgr* LockOnTargetOf(GameScene* scene) {
  auto part = TargetSearchHooks().lockOnPart;
  return part ? part(scene) : SceneLockOnTarget(scene);
}

bool IsLockOnTargetChr(CCharMgr* c) {
  if (!c || CurrentGameFlag(507) != 0 || c->m_kind != 4) return false;
  if (!(BaseHp(c) >= 1.0f) || c->IsParked()) return false;
  if (!(ChrLifeTimer(c) > 0.0f) || !PassesCap(c)) return false;
  if ((c->m_flags & (kCharFlagInvulnerable | kCharFlagGuarding)) || (c->m_flags2 & kCharFlag2NotLockPart)) return false;
  if (c->IsSubPart() && c->m_owner && !(BaseHp(c->m_owner) >= 1.0f)) return false;
  CharAtariReadHold hold;
  for (int32_t i = 0; c->m_ownShapes && i < c->m_ownShapeCount; ++i) {
    const CharAtariShape* shape = c->m_ownShapes[i];
    if (!shape || (shape->flags & 0x1201u) != 0x201u || !shape->node) continue;
    const uint32_t node = shape->node->m_flags;
    if ((node & 0x100u) && (node & 0xE00u)) return true;
  }
  return false;
}

bool BossBattleActive(GameScene* scene, uint32_t mask) { return IsBossBattleActive(scene, static_cast<int32_t>(mask)); }

// ---- Searches ------------------------------------------------------------------------------

CCharMgr* SearchTargetChr(GameScene* scene, CCharMgr* searcher, float range, uint32_t kindMask, int32_t firstIndex,
                          int32_t indexStep, int32_t includeSpecial, uint8_t sightBase) {
  if (CCharMgr* locked = LeaderLockOn(scene, searcher, kindMask)) return locked;
  if (!(kindMask & 0xFu)) return nullptr;
  const CharSearchHooks& hooks = TargetSearchHooks();
  const uint32_t sightMask = MapSightMask(sightBase);
  const Vec4 from = sightMask ? ChrSightPoint(searcher) : Vec4{};
  CCharMgr* leader = Leader(scene);
  const Vec4 origin = *searcher->GetPos();
  const float rangeSq = range * range;
  float best = rangeSq;
  CCharMgr* chosen = nullptr;
  const int32_t count = PlacedCount();
  if (indexStep <= 0) indexStep = 1;
  for (int32_t k = firstIndex < 0 ? 0 : firstIndex; k < count; k += indexStep) {
    CCharMgr* t = PlacedChrAt(k);
    if (!t) continue;
    const bool breakable = hooks.isBreakableTarget && hooks.isBreakableTarget(t);
    if (!HasAnyKind(t, kindMask) && !(includeSpecial && (t->m_kind & 8) && breakable)) continue;
    if (t == searcher) continue;
    if (!(BaseHp(t) >= 1.0f) && !(includeSpecial && t->m_downTarget > 0 && t->m_deathFade >= 0.1f)) continue;
    if (t->IsParked()) continue;
    if (t->IsPlayerClass() && leader && hooks.leaderBlocksPlayerTargets && hooks.leaderBlocksPlayerTargets(leader))
      continue;
    if (!(ChrLifeTimer(t) > 0.0f) || !(t->m_visibility >= 0.01f) || !PassesCap(t) || !PassesParty(searcher, t))
      continue;
    if (SceneBattlePhase(scene) > 0.0f && hooks.isBattleParticipant && !hooks.isBattleParticipant(t)) continue;
    if (breakable && !DisplayFlagSet(scene, t)) continue;
    const Vec4 at = *t->GetPos();
    if (!PassesBox(origin, at, range) || !PassesBody(t, false)) continue;
    const float f = ChrScore(at, origin, kVerticalWeight);
    bool byLeaderRule = false;
    if (t == leader && (kindMask & 1u) && (searcher->m_kind & 4) && f < rangeSq)
      byLeaderRule = hal::CrtRand() % 1000 < 900;
    if (!byLeaderRule && !(f < best)) continue;
    if (sightMask) {
      const Vec4 to = ChrSightPoint(t);
      if (MapSegmentTest(scene, searcher, sightMask, &from, &to, nullptr, 0, 1)) continue;
    }
    if (byLeaderRule) return t;
    best = f;
    chosen = t;
  }
  return chosen;
}

CCharMgr* SearchGaugedEnemy(CCharMgr* searcher, float range) {
  GameScene* scene = CurrentScene();
  if (CCharMgr* party = ConfusedPick(scene, searcher, range)) return party;
  if (CCharMgr* locked = LeaderLockOn(scene, searcher, 0xE)) return locked;
  const Vec4 origin = *searcher->GetPos();
  float best = range * range;
  CCharMgr* chosen = nullptr;
  ForEachGaugeInRowOrder(scene, [&](EnemyGaugeSlot& slot) {
    CCharMgr* t = ChrOf(slot.character);
    if (!HasAnyKind(t, 0xE) || t == searcher || !(BaseHp(t) >= 1.0f) || t->IsParked() || (t->m_flags & kCharFlagInvulnerable))
      return;
    if (!(ChrLifeTimer(t) > 0.0f) || !(t->m_visibility >= 0.01f) || !PassesCap(t) || !PassesParty(searcher, t)) return;
    const Vec4 at = *t->GetPos();
    if (!PassesBox(origin, at, range) || !PassesBody(t, false)) return;
    const float f = ChrScore(at, origin, kVerticalWeight);
    if (!(f < best)) return;
    best = f;
    chosen = t;
  });
  return chosen;
}

CCharMgr* PickAttackTarget(CCharMgr* searcher, float range, uint32_t kindMask, uint8_t ignoreLevel) {
  GameScene* scene = CurrentScene();
  if (CCharMgr* party = ConfusedPick(scene, searcher, range)) return party;
  if (CCharMgr* locked = LeaderLockOn(scene, searcher, kindMask)) return locked;
  if (BaseHp(searcher) < 2.0f || !(kindMask & 0xFu)) return nullptr;
  const CharSearchHooks& hooks = TargetSearchHooks();

  CCharMgr* leader = Leader(scene);
  auto targetOf = [](CCharMgr* c) -> CCharMgr* {
    return c && c->m_target && HasAnyKind(c->m_target, 0xE) ? c->m_target : nullptr;
  };
  CCharMgr* leaderTarget = targetOf(leader);
  CCharMgr* memberTarget = nullptr;
  for (int32_t position = 0; position < 4; ++position) {
    CCharMgr* member = ScenePartyMember(scene, position);
    if (!member || member == searcher || member == leader) continue;
    memberTarget = targetOf(member);
    break;
  }
  const float limit = ignoreLevel || BossBattleActive(scene, 0xFFFFFFFFu) ? kHpCap : ChrStatus(searcher, 0);
  const Vec4 origin = *searcher->GetPos();
  float d = range * range, g = kFar, h = kFar;
  int32_t f = 0;
  int32_t pickClass = 0;
  CCharMgr* pick = nullptr;
  const int32_t orderMode = static_cast<int8_t>(ContextOption(SceneContext(scene), 1));

  ForEachGaugeInRowOrder(scene, [&](EnemyGaugeSlot& slot) {
    CCharMgr* gauged = ChrOf(slot.character);
    CCharMgr* t = gauged;
    // A parked character (hidden, or set aside off the stage) is out of play, as for the other
    // searches: a member would run off after it.
    if (!(t->m_visibility >= 0.01f) || slot.display == 0.0f || t->IsParked()) return;
    if (!PassesLevelRule(t, limit)) return;
    if (!(ChrHp(t) >= 1.0f) || !PassesParty(searcher, t)) return;
    if (!IsLockOnTargetChr(t)) {
      if (t->IsSubPart()) return;
    } else if (t->m_subParts && t->m_subPartCount > 0) {
      CCharMgr* part = nullptr;
      {
        CharAtariReadHold hold;
        for (int32_t i = 0; i < t->m_subPartCount && !part; ++i) {
          CCharMgr* p = t->m_subParts[i];
          if (!p || p->m_partState != 1 || !p->m_ownShapes || p->m_ownShapeCount <= 0) continue;
          if (!p->m_ownShapes[0] || !ShapeLockable(p->m_ownShapes[0]->flags)) continue;
          if ((p->m_flags & (kCharFlagInvulnerable | kCharFlagGuarding)) || (p->m_flags2 & kCharFlag2NotLockPart))
            continue;
          if (PassesCap(p)) part = p;
        }
      }
      if (!part) return;
      t = part;
    }
    const Vec4 at = *t->GetPos();
    if (!PassesBox(origin, at, range)) return;
    const uint32_t attack = hooks.attackAttr ? hooks.attackAttr(searcher) : 0u;
    uint32_t weak = 0;
    if (BaseHp(gauged) >= 1.0f)
      for (const CharAttrPair& pair : gauged->m_attrPairs) {
        if (pair.code == 24) weak |= 0x1;
        if (pair.code == 25) weak |= 0x2;
        if (pair.code == 26) weak |= 0x4;
        if (pair.code == 67) {
          weak |= 0x7;
          break;
        }
      }
    int32_t cls;
    if (attack & weak) {
      cls = 1;
    } else if (weak || pickClass == 1) {
      return;
    } else {
      cls = 2;
    }
    if (!(h > 0.0f)) return;
    const float k = ChrScore(origin, at, kPickVerticalWeight);
    if (!(k < d)) return;
    CCharMgr* previous = pick;
    if (orderMode == 0) {
      pick = t;
      pickClass = cls;
      h = cls == 1 && t == leaderTarget ? 0.0f : k;
    } else if (t == memberTarget || t == leaderTarget) {
      if (k < g) {
        g = k;
        f = t == memberTarget ? 0 : 1;
      }
      return;
    } else {
      d = k;
      pick = t;
    }
    // A new pick needs a clear horizontal line from 5 above the searcher.
    const Vec4 from{origin.x, origin.y, origin.z + 5.0f, origin.w};
    Vec4 move{at.x - from.x, at.y - from.y, 0.0f, at.w - from.w};
    for (float v : {move.x, move.y, move.z, move.w})
      if (std::isnan(v)) ErrorLog("nan");
    if (MapRayTest(scene, t, &from, &move, nullptr, nullptr, 0x3, nullptr)) {
      pick = previous;
      h = 1.0f;
    }
  });

  if (!pick) {
    CCharMgr* preferred = f == 1 ? leaderTarget : memberTarget;
    const bool memberParked = memberTarget && memberTarget->IsParked();
    if (preferred && g < d && !memberParked) {
      pick = preferred;
    } else if (leaderTarget && ChrScore(origin, *leaderTarget->GetPos(), kPickVerticalWeight) < d) {
      pick = leaderTarget;
    }
  }
  if (!pick) return nullptr;
  if (!PassesLevelRule(pick, limit)) return nullptr;
  if (pick->IsSubPart() && pick->m_owner && ChrHp(pick->m_owner) < 1.0f) return nullptr;
  if (ChrHp(pick) < 1.0f) return nullptr;
  return pick;
}

int32_t CountChrsOfKind(GameScene* scene, int32_t threshold) {
  int32_t states = 0, near = 0, n = 0;
  const int32_t count = PlacedCount();
  for (int32_t k = 0; k < count; ++k) {
    CCharMgr* c = PlacedChrAt(k);
    if (!c || !HasAnyKind(c, 0x6)) continue;
    if (c->m_kind & 4) {
      if (!(ChrLifeTimer(c) > 0.0f) || (!(c->m_flags & kCharFlagNeverCulled) && c->IsParked()) || BaseHp(c) < 1.0f)
        continue;
      if (c->m_aiState == 6) ++states;
      if (c->m_engagement >= threshold) ++n;
    } else {
      if (c->IsParked() || BaseHp(c) < 1.0f) continue;
      if (c->m_leaderDistSq <= 2500.0f) ++near;
    }
  }
  if (states > 7) n /= states / 4;
  if (int32_t* words = SceneCountWords(scene)) {
    words[0] = states;
    words[1] = near;
  }
  return n;
}

CCharMgr* SearchTargetInCone(CCharMgr* searcher, float range, float coneCos, uint32_t kindMask, int32_t firstIndex,
                             int32_t indexStep) {
  GameScene* scene = CurrentScene();
  if (CCharMgr* locked = LeaderLockOn(scene, searcher, kindMask)) return locked;
  if (!(kindMask & 0x1000Fu)) return nullptr;
  const CharSearchHooks& hooks = TargetSearchHooks();
  const Vec4 origin = *searcher->GetPos();
  const float yaw = searcher->GetYaw();
  float best = range * range;
  CCharMgr* chosen = nullptr;
  const int32_t count = PlacedCount();
  if (indexStep <= 0) indexStep = 1;
  for (int32_t k = firstIndex < 0 ? 0 : firstIndex; k < count; k += indexStep) {
    CCharMgr* t = PlacedChrAt(k);
    if (!t || !HasAnyKind(t, kindMask) || t == searcher) continue;
    if ((t->m_kind & 0xFF) && (!(BaseHp(t) >= 1.0f) || t->IsParked())) continue;
    if ((kindMask & 8u) && !(hooks.isHittableObject && hooks.isHittableObject(t))) continue;
    if (!PassesParty(searcher, t) || !(ChrLifeTimer(t) > 0.0f) || t->m_conditions.condTime[12] > 0.0f) continue;
    if (!(t->m_visibility >= 0.01f) || !PassesCap(t)) continue;
    const Vec4 at = *t->GetPos();
    if (!PassesBox(origin, at, range) || !PassesBody(t, true)) continue;
    float f = ChrScore(at, origin, kVerticalWeight);
    if (!(f < best)) continue;
    const float q = FacingCos(HorizontalDir(origin, at), yaw);
    f *= FacingFactor(q, coneCos, 0.7f, coneCos >= 0.69f);
    if (!(f < best)) continue;
    best = f;
    chosen = t;
  }
  return chosen;
}

CCharMgr* SearchTargetFromPoint(GameScene* scene, const Vec4* point, float range, float upperCos, float lowerCos,
                                uint32_t kindMask) {
  if (!(kindMask & 0x1000Fu)) return nullptr;
  const uint32_t sightMask = MapSightMask(0x1);
  float best = range * range;
  CCharMgr* chosen = nullptr;
  const int32_t count = PlacedCount();
  for (int32_t k = 0; k < count; ++k) {
    CCharMgr* t = PlacedChrAt(k);
    if (!t || !HasAnyKind(t, kindMask)) continue;
    if ((t->m_kind & 0xFF) && (!(BaseHp(t) >= 1.0f) || t->IsParked())) continue;
    if (!(ChrLifeTimer(t) > 0.0f) || !(t->m_visibility >= 0.01f) || !PassesCap(t)) continue;
    const Vec4 at = *t->GetPos();
    if (!PassesBox(*point, at, range) || !PassesBody(t, false)) continue;
    float f = ChrScore(at, *point, kVerticalWeight);
    if (!(f < best)) continue;
    const float q = FacingCos(HorizontalDir(at, *point), t->GetYaw());
    f *= FacingFactor(q, lowerCos, upperCos, lowerCos >= upperCos - 0.01f);
    if (!(f < best)) continue;
    const Vec4 to = ChrSightPoint(t);
    if (MapSegmentTest(scene, nullptr, sightMask, point, &to, nullptr, 0, 1)) continue;
    best = f;
    chosen = t;
  }
  return chosen;
}

CCharMgr* FindLiveMonster(const char* name) {
  for (int32_t i = 0; name && i < ArrangeCount(); ++i) {
    CCharMgr* c = AsCharMgr(ArrangeAt(i));
    if (c && c->m_registered && (c->m_kind & 4) && std::strcmp(c->m_name, name) == 0 && c->StateWordNotTwo()) return c;
  }
  return nullptr;
}
