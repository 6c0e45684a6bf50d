#include "ui/popups/enemy_gauges.h"

#include <algorithm>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_atari.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/scene_services.h"
#include "libmisc/tcmemmgr.h"

namespace {

constexpr float kRowGlide = -17.0f;

GameContext* GaugeGame() { return GetCharaArea().game; }

CCharMgr* Boss() { return GaugeGame() ? ChrOf(GaugeGame()->registeredBoss) : nullptr; }

CCharMgr* Parent(CCharMgr* chr) { return chr && chr->IsSubPart() ? chr->m_owner : nullptr; }
// A part linked in mode 1 takes its hits on its owner's HP.
bool SharesParentHp(CCharMgr* chr) { return chr && Parent(chr) && chr->m_partHpMode == 1; }
bool IsSubPart(CCharMgr* chr) { return Parent(chr) != nullptr; }
bool IsBossOrPart(CCharMgr* chr, CCharMgr* boss) { return boss && chr && (chr == boss || Parent(chr) == boss); }

bool PositionOf(CCharMgr* chr, Vec4* out) {
  if (!chr) return false;
  *out = *chr->GetPos();
  return true;
}

int32_t CurrentHp(CCharMgr* chr) { return static_cast<int32_t>(GetStatusValue(chr, 2)); }

// Whether the active character owns a shape that is (lockable set) or is not (clear) lockable,
// read under the collision lock.
bool OwnsShape(CCharMgr* chr, bool lockable) {
  if (!(chr->m_unseenTime > 0.0f)) return false;
  CharAtariReadHold hold;
  for (int32_t i = 0; i < CharAtariCount(); ++i) {
    const CharAtariShape* s = CharAtariAt(i);
    if (s && s->owner == chr && ShapeLockable(s->flags) == lockable) return true;
  }
  return false;
}

// 2 by default; 1 when an active character has a shape that is not lockable.
int32_t Engagement(CCharMgr* chr) { return OwnsShape(chr, false) ? 1 : 2; }

// An active character with a lockable shape.
bool GaugeCandidate(CCharMgr* chr) { return OwnsShape(chr, true); }

// The placed object i when it is a character (kind not 0).
CCharMgr* PlacedCharacter(int32_t i) {
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  if (!pool.items || i < 0 || i >= pool.count) return nullptr;
  auto* object = static_cast<CArrangeBase*>(pool.items[i]);
  return object && object->m_kind != 0 ? AsCharMgr(object) : nullptr;
}
int32_t PlacedCount() {
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  return pool.items ? pool.count : 0;
}

float DistSq(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

bool InBossBattle() {
  GameScene* scene = CurrentScene();
  return scene && IsBossBattleActive(scene, 0xFF);
}

uint32_t Frame() { return GaugeGame() ? GaugeGame()->frameCounter : 0u; }

// Frees slot k: the slots in higher rows move down one and glide.
void FreeSlot(EnemyGaugeList* list, int32_t k) {
  EnemyGaugeSlot& slot = list->slots[k];
  slot.state = -1;
  if (list->featured == k) list->featured = -1;
  for (int32_t i = 0; i < kEnemyGaugeSlots; ++i) {
    EnemyGaugeSlot& s = list->slots[i];
    if (i == k || s.state < 0 || s.row <= slot.row) continue;
    s.row -= 1;
    s.glideY = kRowGlide;
  }
}

float MoveToward(float v, float target, float step) {
  if (v < target) return std::min(target, v + step);
  if (v > target) return std::max(target, v - step);
  return v;
}

}  // namespace

float EnemyGaugeRatio(CCharMgr* chr) {
  if (!chr) return 0.0f;
  if (SharesParentHp(chr)) chr = Parent(chr);
  const bool party = chr->m_kind == 1;
  int32_t h = CurrentHp(chr);
  if (party) h = std::min(h, 9999);
  if (h < 1) return 0.0f;
  int32_t max = static_cast<int32_t>(GetStatusValue(chr, 30) + GetStatusValue(chr, 33));
  if (h > max) {
    // The gauge keeps the character's HP within its maximum.
    SetCurrentHp(chr, static_cast<float>(max));
    h = max;
  }
  if (party) max = std::min(max, 9999);
  if (max <= 0) return 0.0f;
  return static_cast<float>(h) / static_cast<float>(max);
}

void EnemyGaugeListClear(EnemyGaugeList* list) {
  std::memset(list, 0, sizeof *list);
  for (EnemyGaugeSlot& s : list->slots) s.state = -1;
  list->featured = -1;
  list->featuredTimer = 0;
}

void EnemyGaugeListTickClear(EnemyGaugeList* list) {
  list->tickWords[0] = list->tickWords[1] = 0;
  list->tickWord = 0;
}

int32_t EnemyGaugeAdd(EnemyGaugeList* list, CCharMgr* newcomer, float score) {
  if (!newcomer) return -1;
  CCharMgr* boss = Boss();
  const bool newBoss = IsBossOrPart(newcomer, boss);
  const int32_t priority = newcomer->m_lockPriority;
  int32_t freeSlot = -1;
  int32_t candidate = -1;
  for (int32_t k = 0; k < kEnemyGaugeSlots; ++k) {
    EnemyGaugeSlot& s = list->slots[k];
    if (s.state < 0) {
      if (freeSlot < 0) freeSlot = k;
      continue;
    }
    if (s.character == newcomer) {
      s.leave = 0.0f;
      return -1;
    }
    if (IsBossOrPart(ChrOf(s.character), boss)) continue;
    const int32_t theirs = s.character ? ChrOf(s.character)->m_lockPriority : 0;
    const bool evictable = (score < s.score && priority >= theirs) || newBoss;
    if (evictable && (candidate < 0 || s.score > list->slots[candidate].score)) candidate = k;
  }
  if (freeSlot < 0) {
    if (candidate < 0) return -1;
    FreeSlot(list, candidate);
    freeSlot = candidate;
  }
  int32_t row = 0;
  bool any = false;
  for (int32_t k = 0; k < kEnemyGaugeSlots; ++k) {
    const EnemyGaugeSlot& s = list->slots[k];
    if (k == freeSlot || s.state < 0) continue;
    row = any ? std::max(row, s.row) : s.row;
    any = true;
  }
  EnemyGaugeSlot& s = list->slots[freeSlot];
  s = EnemyGaugeSlot{};
  s.score = score;
  s.character = newcomer;
  s.slideX = 5.0f;
  s.row = any ? row + 1 : 0;
  s.display = EnemyGaugeRatio(newcomer);
  s.boss = newcomer == boss && boss ? 1 : 0;
  s.state = 1;
  return freeSlot;
}

void EnemyGaugeListUpdate(EnemyGaugeList* list, int32_t gather, float dt) {
  GameScene* scene = CurrentScene();
  const bool bossBattle = InBossBattle();
  const float threshold = bossBattle ? 1000000.0f : 900.0f;
  // Step 1: the boxes around the first three party members present.
  Vec4 party[3];
  int32_t partyCount = 0;
  const float half = bossBattle ? 1000.0f : 30.0f;
  for (int32_t i = 0; i < 4 && partyCount < 3; ++i) {
    CCharMgr* m = ScenePartyMember(scene, i);
    if (m && PositionOf(m, &party[partyCount])) ++partyCount;
  }
  const uint32_t frame = Frame();
  if (gather == 1) {
    const int32_t n = PlacedCount();
    for (int32_t i = static_cast<int32_t>(frame % 7u); i < n; i += 7) {
      CCharMgr* e = PlacedCharacter(i);
      if (!e || e->m_kind != 4 || SharesParentHp(e)) continue;
      if (CurrentHp(e) < 1) continue;
      if (!GaugeCandidate(e)) continue;
      Vec4 p;
      if (!PositionOf(e, &p)) continue;
      float d = 999999.0f;
      for (int32_t m = 0; m < partyCount; ++m) {
        const Vec4& c = party[m];
        if (p.x < c.x - half || p.x > c.x + half || p.y < c.y - half || p.y > c.y + half || p.z < c.z - half ||
            p.z > c.z + half)
          continue;
        d = std::min(d, DistSq(p, c));
      }
      if (d < threshold) EnemyGaugeAdd(list, e, d);
    }
  }
  CCharMgr* boss = Boss();
  if (boss) EnemyGaugeAdd(list, boss, 0.1f);
  if (list->featuredTimer > 0) {
    if (--list->featuredTimer == 0) list->featured = -1;
  }
  const float g = 4.0f * dt;
  for (int32_t k = 0; k < kEnemyGaugeSlots; ++k) {
    EnemyGaugeSlot& s = list->slots[k];
    if (s.state < 0) continue;
    CCharMgr* owner = ChrOf(s.character);
    const float r = owner ? EnemyGaugeRatio(owner) : 0.0f;
    const int32_t e = owner ? Engagement(owner) : 2;
    if (r < s.display) {
      s.hold = 120.0f;
      s.display = std::max(r, s.display - 0.02f);
    } else if (r > s.display) {
      s.display = r;
      s.hold = 120.0f;
    }
    if (r != s.lastRatio) {
      s.lastRatio = r;
      if (list->featured == k) list->featuredTimer = 300;
    }
    int32_t v = e;
    if (owner && ((boss && owner == boss) || IsSubPart(owner))) v = r > 0.0f ? 0 : e;
    if (gather == 0 || v == 0) {
      s.hold = 120.0f;
      s.leave = 0.0f;
    }
    if (s.hold > 0.0f) {
      s.hold -= dt;
      s.slideX = MoveToward(s.slideX, -54.0f, g);
    } else if (s.slideX > 0.0f) {
      s.slideX = std::max(-54.0f, s.slideX - g);
    } else {
      s.slideX = MoveToward(s.slideX, 0.0f, g);
    }
    if (s.leave > 0.0f) {
      s.hold = 120.0f;
      if (s.leave > 120.0f) {
        FreeSlot(list, k);
        continue;
      }
      if (s.leave >= 90.0f) s.slideX = s.leave * 2.5f - 279.0f;
      s.leave += dt;
    } else if (owner && s.display > 0.0f && CurrentHp(owner) >= 1 && v != 2) {
      s.hold = 120.0f;
    } else {
      s.leave = boss && v == 2 ? 75.0f : 1.0f;
    }
    s.glideY = MoveToward(s.glideY, 0.0f, g);
    if (owner && static_cast<int32_t>(frame % 32u) == k) {
      float score = 1e30f;
      Vec4 p;
      if (PositionOf(owner, &p))
        for (int32_t i = 0; i < 4; ++i) {
          CCharMgr* m = ScenePartyMember(scene, i);
          Vec4 q;
          if (m && PositionOf(m, &q)) score = std::min(score, DistSq(p, q));
        }
      if (!boss && s.leave < 1.0f) {
        if (score > threshold) s.leave = 1.0f;
      } else if (!(v == 2 || s.leave <= 0.0f)) {
        if (CurrentHp(owner) >= 1 && score < threshold) s.leave = 0.0f;
      }
    }
  }
}

EnemyGaugeSlot* FindEnemyGaugeByOwner(EnemyGaugeList* list, const CCharMgr* chr) {
  if (!list || !chr) return nullptr;
  for (EnemyGaugeSlot& s : list->slots) {
    if (!s.character) continue;
    if (s.character == chr) return &s;
    if (SharesParentHp(ChrOf(s.character)) && Parent(ChrOf(s.character)) == chr) return &s;
  }
  return nullptr;
}

void EnemyGaugeRemoveOwner(EnemyGaugeList* list, CCharMgr* chr) {
  if (!list || !chr) return;
  for (int32_t k = 0; k < kEnemyGaugeSlots; ++k) {
    EnemyGaugeSlot& s = list->slots[k];
    if (s.character != chr) continue;
    s.character = nullptr;
    if (s.state >= 0) FreeSlot(list, k);
  }
}

void EnemyGaugeFeature(EnemyGaugeList* list, CCharMgr* target, bool isBoss) {
  EnemyGaugeSlot* s = FindEnemyGaugeByOwner(list, target);
  if (!s) return;
  list->featured = static_cast<int32_t>(s - list->slots);
  list->featuredTimer = 300;
  if (isBoss) s->boss = 1;
}
