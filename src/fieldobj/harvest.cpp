#include "fieldobj/harvest.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/char_move.h"
#include "chara/char_status.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "field/field_map.h"
#include "field/field_queries.h"
#include "field/map_layers.h"
#include "fieldobj/field_message.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/gimmick_common.h"
#include "fieldobj/light_obj.h"
#include "game/current_map.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_markers.h"
#include "game/member_records.h"
#include "hal/crt_rand.h"
#include "party/item_drops.h"
#include "party/party_items.h"
#include "table/item_table.h"
#include "table/item_tables.h"

namespace harvest {
namespace {

constexpr int32_t kMapOriginFlagX = 642, kMapOriginFlagY = 643;
constexpr int32_t kEquipMarkerRange = 9, kEquipRareHarvest = 10;
constexpr int32_t kVoiceKind144 = 25, kVoiceOther = 27;
constexpr int32_t kMaxDrops = 999;

GameContext* Context() { return SceneContext(CurrentScene()); }

uint32_t ReadWord(int32_t flag) {
  GameContext* c = Context();
  return c && flag >= 0 ? ReadObjWord(c, flag, nullptr) : 0u;
}
void WriteWord(int32_t flag, uint32_t w) {
  if (GameContext* c = Context(); c && flag >= 0) WriteObjWord(c, flag, nullptr, w);
}

// The regrow time taken up to the next whole number, in the bits above the count.
uint32_t WordOf(int32_t count, float regrow) {
  const float whole = std::ceil(std::fmax(regrow, 0.0f));
  return static_cast<uint32_t>(count & 0xFF) | (static_cast<uint32_t>(whole) << 8);
}

int32_t ItemKind(GameScene* scene, int32_t item) {
  const ItemEntry* e = item >= 0 && item < kHarvestItemLimit ? PartyItemEntry(scene, item) : nullptr;
  return e ? e->type : -1;
}

}  // namespace
}  // namespace harvest

namespace hv = harvest;

HarvestHooks& GetHarvestHooks() { return GetFieldObjArea().harvestHooks; }

int32_t HarvestRollCount(const HarvestRow& row) {
  const int32_t lo = row.minCount;
  const int32_t hi = std::max<int32_t>(row.maxCount, lo);
  return lo + hal::CrtRand() % (hi - lo + 1);
}

int32_t HarvestRareChance(int32_t chance, int32_t bonus, int32_t balanceWord) {
  const int32_t c = std::min(chance, 100);
  int32_t r = c + std::min(c * bonus / 50, (100 - c) * bonus / 100);
  if (balanceWord == 1) r += std::min((100 - r) / 2, 2 * r);
  return r;
}

int32_t HarvestMarkerKind(int32_t kind) {
  switch (kind) {
    case 141: case 151: return 6;
    case 142: case 152: return 3;
    case 144: return 16;
    case 145: case 154: return 5;
    default: return 0;
  }
}

const char* CHagitoriObj_BreakVer::ShownMotion() { return MainMotionName(this); }

float CHagitoriObj_BreakVer::MaxHp() {
  const float m = GetStatusValue(this, 30) + GetStatusValue(this, 33);
  return m_kind == 1 ? std::fmin(m, 9999.0f) : m;
}

int32_t CHagitoriObj_BreakVer::Reset() {
  const int32_t result = CCharMgr::Reset();
  m_startedByte = m_markerRegistered = 0;
  m_currentCount = 0;
  m_remainingCount = 0;
  m_regrowTimer = 0.0f;
  m_row = HarvestRow{};
  return result;
}

int32_t CHagitoriObj_BreakVer::AddHP(float amount, int32_t force) {
  GameScene* scene = CurrentScene();
  if (scene && scene->hitSuspend) return 0;
  const bool hit = amount < 0.0f;
  if (hit) {
    PlayObjSE(kHarvestHitSE, m_pos);
    m_unseenTime = 10.0f;
    amount = -1.0f;  // every hit takes one point
  }
  if (m_baseHp + amount < 1.0f) amount = 0.5f - m_baseHp;
  // A killing hit has no attacker argument here; the last attacker is the character core's.
  CCharMgr* attacker = m_lastAttacker;
  if (!hit && m_baseHp < 1.0f && !force) return 0;
  const float maxHp = MaxHp();
  float hp = std::fmin(m_baseHp, maxHp);
  hp = std::fmax(std::fmin(hp + amount, maxHp), 0.0f);
  m_baseHp = hp;
  if (hit) {
    if (hp >= 1.0f) {
      SetMainMotionByName("ANI_DAMAGE", -1, 1);
    } else {
      HarvestDrop(attacker);
      SetMainMotionByName("ANI_DEAD", -1, 1);
    }
  }
  return 1;
}

void CHagitoriObj_BreakVer::HarvestDrop(CCharMgr* attacker) {
  if (!attacker || attacker->m_kind != 1) return;  // only the player harvests
  GameScene* scene = CurrentScene();
  const int32_t bonus = GetEquipBonus(scene, hv::kEquipRareHarvest);
  const int32_t balance = scene ? scene->partyBalanceWord : 0;
  const int32_t chances[2] = {
      m_row.rareChance1 >= 1 ? HarvestRareChance(m_row.rareChance1, bonus, balance) : 0,
      m_row.rareChance2 >= 1 ? HarvestRareChance(m_row.rareChance2, bonus, balance) : 0};
  const int16_t rares[2] = {m_row.rareItem1, m_row.rareItem2};
  const bool remembered = m_row.flagIndex >= 0;
  const uint32_t word = remembered ? hv::ReadWord(m_row.flagIndex) : 0u;
  const uint32_t upper = word & ~0xFFu;
  int32_t n = remembered ? static_cast<int32_t>(word & 0xFFu) : m_currentCount;
  const int32_t extra = GetHarvestHooks().extraItemPercent ? GetHarvestHooks().extraItemPercent(attacker) : 0;
  if (hal::CrtRand() % 1000 < 10 * extra) ++n;
  const float direction = 3.141593f - attacker->GetYaw();
  for (int32_t i = 0; n > 0 && i < hv::kMaxDrops; ++i) {
    int32_t item = m_row.baseItem, rarity = 0;
    for (int32_t k = 0; k < 2; ++k) {
      if (chances[k] >= 1 && hal::CrtRand() % 100 < chances[k]) {
        item = rares[k];
        rarity = k + 1;
      }
    }
    --n;
    if (remembered) hv::WriteWord(m_row.flagIndex, static_cast<uint32_t>(n & 0xFF) | upper);
    else m_currentCount = static_cast<int8_t>(n);
    RecordItemFoundArea(scene, item);
    SpawnDropItem(scene, item, m_pos, direction, 0x10000u, m_strip ? 0.15f : 0.4f, m_strip);
    SetMapMarkerBit(scene, m_objectId, rarity);
  }
}

int32_t CHagitoriObj_BreakVer::Die() {
  GameScene* scene = CurrentScene();
  if (m_dyingTime == 0.0f) {
    EffectBridge::StopOwnerEffects(GetEffectArea().manager, 0, this, false);
    SetMainMotionByName("ANI_DEAD", -1, 1);
    m_dyingTime = 1.0f;
    m_deathFade = 1.0f;
  } else {
    const GameContext* c = SceneContext(scene);
    const bool paused = c && (c->sceneState.load(std::memory_order_relaxed) & 0x1u);
    if (!paused && !std::strcmp(ShownMotion(), "ANI_DEAD2")) {
      m_dyingTime += m_frameFactor;
      m_deathFade = 1.0f;
    }
  }
  TickTimedEntries();
  return 0;
}

void CHagitoriObj_BreakVer::FirstUpdate() {
  m_startedByte = 1;
  if (m_anim[0].currentMotion == -1) SetMainMotionByName("ANI_STOP1", -1, 1);
  if (!(m_flags & 0x2u)) {
    float z = m_pos.z;
    GroundBelow(this, ObjGroundMask(this), &z);
    m_pos.z = z;
    UpdateGroundState(this, true);
  }
  m_flags = (m_flags & ~0x400u) | 0x1803u;
  SetMainMotionByName("ANI_WAIT", -1, 1);
  m_unseenTime = 10.0f;
  UpdateGroundState(this, false);
  m_prevPos = m_pos;
  const GameContext* context = hv::Context();
  const ItemPointTable* table = context ? context->itemPoints.get() : nullptr;
  if (!table || !table->entries || m_objectId >= table->count) return;
  const int32_t index = m_objectId & 0xFFFFFF;
  const ItemPointEntry& e = table->entries[index < table->count ? index : 0];
  m_row.flagIndex = static_cast<int32_t>(e.value);
  m_row.regrowTime = e.amount;
  m_row.baseItem = e.item1;
  m_row.rareItem1 = e.item2;
  m_row.rareItem2 = e.item3;
  m_row.minCount = static_cast<uint8_t>(e.byte2);
  m_row.maxCount = static_cast<uint8_t>(e.byte3);
  m_row.rareChance1 = static_cast<uint8_t>(e.flag2);
  m_row.rareChance2 = static_cast<uint8_t>(e.flag3);
  if (m_row.flagIndex < 0) {
    m_markerRegistered = 1;  // not remembered: no map marker
    return;
  }
  const uint32_t w = hv::ReadWord(m_row.flagIndex);
  if ((w & 0xFFu) != 0) {
    m_remainingCount = static_cast<uint8_t>(w & 0xFFu);
    m_baseHp = MaxHp();
  } else if (w > 0xFFu) {
    m_baseHp = 0.0f;
    SetMainMotionByName("ANI_DEAD2", -1, 1);
    m_dyingTime = m_deathFade = 1.0f;
  } else {
    const int32_t count = HarvestRollCount(m_row);
    m_remainingCount = static_cast<uint8_t>(count);
    SetMainMotionByName("ANI_RESURRECT", -1, 1);
    m_baseHp = MaxHp();
    m_dyingTime = m_deathFade = 0.0f;
    hv::WriteWord(m_row.flagIndex, hv::WordOf(count, m_row.regrowTime));
  }
}

int32_t CHagitoriObj_BreakVer::Update(int32_t, int32_t, int32_t) {
  // Hits from other jobs read and change the object meanwhile, as in the base update.
  ArrangeLockGuard lock(this);
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  if (!m_startedByte) FirstUpdate();
  if (m_row.flagIndex < 0 && m_currentCount == 0) {
    if (m_regrowTimer != 0.0f) m_regrowTimer = std::fmax(m_regrowTimer - m_frameFactor, 0.0f);
    if (m_regrowTimer == 0.0f) {
      const int32_t count = HarvestRollCount(m_row);
      m_regrowTimer = m_row.regrowTime;
      m_currentCount = static_cast<int8_t>(count);
      m_remainingCount = static_cast<uint8_t>(count);
      SetMainMotionByName("ANI_RESURRECT", -1, 1);
      m_baseHp = MaxHp();
    }
  }
  const uint32_t state = context ? context->sceneState.load(std::memory_order_relaxed) : 0u;
  if ((state & 0x1u) && scene && scene->gameStep > 0.0f) m_frameFactor = scene->gameStep;
  const bool waiting = !std::strcmp(ShownMotion(), "ANI_WAIT");
  if ((m_viewCounter <= 0 && waiting) || (m_baseHp < 1.0f && m_deathFade <= 0.0f)) TickTimedEntries();
  else AdvanceSlotMotion(m_frameFactor, m_frameFactor, -1);
  StepColorEnvelope(&m_colorTint, m_effectFactor);
  // The view counter.
  bool seen = !waiting;
  if (!seen && scene) {
    const Vec4& c = scene->sceneCamera.target;
    const float m = std::fabs(m_pos.x - c.x) + std::fabs(m_pos.y - c.y) + 0.5f * std::fabs(m_pos.z - c.z);
    seen = m < 20.0f || (m < 50.0f && ObjInViewCone(scene, m_pos));
  }
  if (seen) {
    m_restingPose = 0;
    if (m_viewCounter < 10) ++m_viewCounter;
  } else if (m_viewCounter > 0) {
    --m_viewCounter;
  }
  if (m_viewCounter > 0) UpdateModelLight();
  // The first sighting.
  if (!m_voiceDone) {
    if (m_baseHp < 1.0f) {
      m_voiceDone = 1;
    } else if (LeaderInReach(scene, m_pos)) {
      m_voiceDone = 1;
      const int32_t kind = hv::ItemKind(scene, m_row.baseItem);
      if (kind >= 0) GimmickVoice(scene, -1, kind == 144 ? hv::kVoiceKind144 : hv::kVoiceOther);
    }
  }
  // The map marker, once every 32 frames per point.
  const uint32_t frame = context ? context->frameCounter : 0u;
  if (((frame ^ static_cast<uint32_t>(m_objectId)) & 31u) == 0 && NeedsMapMarker()) {
    const CCharMgr* leader = SceneLeader(scene);
    float d = 999999.0f;
    if (leader) {
      const float dx = leader->m_pos.x - m_pos.x, dy = leader->m_pos.y - m_pos.y, dz = leader->m_pos.z - m_pos.z;
      d = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    const int32_t bonus = GetEquipBonus(scene, hv::kEquipMarkerRange);
    const float r = bonus >= 1 ? 25.0f * static_cast<float>(bonus + 1) : 25.0f;
    if (d < r || (scene && ObjOnScreen(m_pos, &scene->sceneCamera.viewProjection))) RegisterMapMarker();
  }
  return 1;
}

void CHagitoriObj_BreakVer::RegisterMapMarker() {
  if (m_markerRegistered) return;
  m_markerRegistered = 1;
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  const int32_t kind = HarvestMarkerKind(hv::ItemKind(scene, m_row.baseItem));
  if (!scene || !context || kind == 0) return;
  CurrentMapRecord map{};
  if (!GetCurrentMapRecord(scene, &map)) return;
  const float x = m_pos.x + static_cast<float>(context->gameFlags[hv::kMapOriginFlagX]);
  const float y = m_pos.y + static_cast<float>(context->gameFlags[hv::kMapOriginFlagY]);
  int32_t floor = 0;
  if (FieldScene* field = SceneField(scene)) GetMapFloorHeight(field, m_pos, &floor);
  AddMapMarker(scene, kind, map.mapId, -1, static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)),
               x, y, m_pos.z, m_objectId, 0, floor, 0, 0);
}

int32_t CHagitoriObj_BreakVer::StepMatrix(int32_t arg) {
  if (m_viewCounter <= 0) {
    m_matrixReady = 1;
    return 1;
  }
  const int32_t result = CCharMgr::StepMatrix(arg);
  m_restingPose = !std::strcmp(ShownMotion(), "ANI_WAIT") ? 1 : 0;
  return result;
}
