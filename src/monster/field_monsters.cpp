#include "monster/field_monsters.h"

#include <cstddef>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_ai.h"
#include "chara/char_atari.h"
#include "chara/char_model.h"
#include "chara/char_status.h"
#include "chara/map_probe.h"
#include "chara/scene_access.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "game/save_members.h"
#include "game/scene_services.h"
#include "libmisc/heap.h"
#include "monster/action_table.h"
#include "monster/monster_area.h"
#include "table/object_set.h"

namespace field_monsters {

constexpr uint32_t kCeilingMask = 0x2000001u;
constexpr float kCeilingRay = 20.0f;
constexpr int32_t kHangWord = 1;  // act word 2: 1 while hanging
constexpr float kVanishFrame = 100.0f;

bool Alive(CCharMgr* c) { return ShownHp(c) >= 1.0f; }

// The name of the motion the main slot plays; "" without a motion set.
const char* MainMotionName(CCharMgr* c) {
  const ObjectSetRow* row = CharObjectSetRow(c);
  const int32_t id = c->m_anim[0].currentMotion;
  if (!row || !row->animations || id < 0 || id >= row->animationCount) return "";
  return row->animations[id].name;
}

void SetMotion(CCharMgr* c, const char* name) { c->SetMainMotionByName(name, 0, 1); }

// The first update of a ceiling hanger: under the ceiling above it, lowered by its height.
void HangFromCeiling(CMonster* m, uint8_t& placed, float drop) {
  if (!placed) {
    const Vec4 from{m->m_pos.x, m->m_pos.y, m->m_pos.z + 0.1f, m->m_pos.w};
    Vec4 hit{};
    if (MapVerticalRayTest(CurrentScene(), m, &from, kCeilingRay, &hit, nullptr, kCeilingMask) != 0) {
      m->SetPos(hit.x, hit.y, hit.z - drop * m->m_scaleZ);
      m->m_ms.actWords[kHangWord] = 1;
      SetMotion(m, "ANI_WAIT");
    } else {
      m->m_ms.actWords[kHangWord] = 0;
    }
    placed = 1;
  }
  m->m_ms.stance = m->m_ms.actWords[kHangWord] != 0 ? 1 : 0;
}

int32_t HangerAIMode(CMonster* m, uint8_t placed) {
  if ((!placed || m->m_ms.actWords[kHangWord] != 0) && m->m_aiState < 6) return 5;
  return m->CMonster::GetAIMode();
}

int32_t RestingAIMode(CMonster* m) {
  if (m->m_ms.actWords[kHangWord] != 0 && m->m_aiState < 6) return 5;
  return m->CMonster::GetAIMode();
}

bool NoScriptName(const char* s) { return s[0] == 0 || s[0] == '-'; }

// A companion the reviver may bring back; read under the companion's lock.
bool Revivable(CMonster* self, CCharMgr* c) {
  if (c->IsSubPart() || c->m_kindAux != self->m_kindAux) return false;
  if (!NoScriptName(c->m_scriptLabel) || !NoScriptName(c->m_placeText1) || !NoScriptName(c->m_placeText2))
    return false;
  const bool gone = (c->m_flags & kCharFlagParked) || c->m_pos.x < -20000.0f;
  const bool dead = ShownHp(c) < 1.0f && c->m_dyingTime > 0.0f && c->m_deathFade <= 0.0f;
  return gone || dead;
}

// The revived companion starts weaker and smaller than the original.
void Weaken(CCharMgr* c) {
  SetMotion(c, "ANI_UNI1");
  c->m_scale = c->m_scaleZ = 0.65f;
  LevelStatus bonus = BonusStatus(c);
  bonus.attack = -0.25f * GetStatusValue(c, 31);
  bonus.defence = -0.25f * GetStatusValue(c, 32);
  c->m_statusBonus = bonus;
  LevelStatus base = BaseStatus(c);
  base.exp = GetStatusValue(c, 25) * 0.75f;
  StoreBaseStatus(c, base);
}

// Brings back the first dead companion; 1 when one was found (the action goes on).
int32_t ReviveCompanion(CMonster* self) {
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  for (int32_t i = 0; pool.items && i < pool.count; ++i) {
    CCharMgr* c = AsCharMgr(static_cast<CArrangeBase*>(pool.items[i]));
    if (!c || c == self || !(c->m_kind & 4) || (c->m_typeId != 0x100045 && c->m_typeId != 0x1000E5)) continue;
    ArrangeLockGuard lock(c);
    if (!Revivable(self, c)) continue;
    const int32_t boss = IsBossBattleActive(CurrentScene(), 255) ? 1 : 0;
    CCharMgr* revived = ReviveMonster(c->m_typeId, &self->m_pos, c, boss);
    if (!revived) revived = c;
    std::memcpy(revived->m_placeText2, self->m_placeText2, 63);
    revived->m_placeText2[63] = 0;
    Weaken(revived);
    CharAtariClearFlags(self, 1);
    SetMotion(self, "ANI_ATK1");
    return 1;
  }
  return 0;
}

template <class T>
CArrangeBase* Create() {
  return new T();
}

}  // namespace field_monsters


int32_t CMonsSAI::Behave() {
  if (!m_mon.aiStarted) m_mon.aiStarted = 1;
  const bool alive = field_monsters::Alive(this);
  if (alive && m_motionIndex.dead2 >= 0 && m_anim[0].currentMotion == m_motionIndex.dead2)
    field_monsters::SetMotion(this, "ANI_WAIT");
  // The scene's wave-defence byte with a running interception holds field monsters in their
  // wait motion.
  GameScene* scene = CurrentScene();
  if (scene && scene->waveDefenceByte && WaveInterceptRunning(scene)) {
    if (alive) RequestMainMotion(m_ani.wait, -1, 1);
    return 1;
  }
  if (m_ms.settings.ownAi != 1) RunMonsterActionTable(this);
  return CCharMgr::Behave();
}

int32_t CMonsM4200::Update(int32_t a, int32_t jobArg, int32_t forced) {
  field_monsters::HangFromCeiling(this, m_placed, 3.3f);
  return CMonster::Update(a, jobArg, forced);
}
int32_t CMonsM4200::GetAIMode() { return field_monsters::HangerAIMode(this, m_placed); }

int32_t CMonsM4300::Update(int32_t a, int32_t jobArg, int32_t forced) {
  field_monsters::HangFromCeiling(this, m_placed, 2.65f);
  return CMonster::Update(a, jobArg, forced);
}
int32_t CMonsM4300::GetAIMode() { return field_monsters::HangerAIMode(this, m_placed); }

int32_t CMonsM3101::GetAIMode() { return field_monsters::RestingAIMode(this); }
int32_t CMonsM4303::GetAIMode() { return field_monsters::RestingAIMode(this); }

int32_t CMonsM4304::SpecialAction(int32_t number) {
  if (number != 1) return CMonsSAI::SpecialAction(number);
  if (std::strcmp(field_monsters::MainMotionName(this), "ANI_ATK1") != 0)
    return field_monsters::ReviveCompanion(this);
  // Vanishes on frame 100 exactly: a motion that skips it keeps the reviver on the field.
  if (m_anim[0].outputFrame != field_monsters::kVanishFrame) return 1;
  LevelStatus base = BaseStatus(this);
  base.hp = 0.0f;
  StoreBaseStatus(this, base);
  SetPos(-100000.0f, 0.0f, 0.0f);
  return 0;
}

const FieldMonsterClass kFieldMonsterClasses[kFieldMonsterClassCount] = {
    {"CMonsSAI", field_monsters::Create<CMonsSAI>},     {"CMonsM4200", field_monsters::Create<CMonsM4200>},
    {"CMonsM4300", field_monsters::Create<CMonsM4300>}, {"CMonsM3101", field_monsters::Create<CMonsM3101>},
    {"CMonsM4303", field_monsters::Create<CMonsM4303>}, {"CMonsM4304", field_monsters::Create<CMonsM4304>},
};

void InstallFieldMonsters(MonsterClassRegistrar registrar) {
  if (!registrar) return;
  for (const FieldMonsterClass& c : kFieldMonsterClasses) registrar(c.name, c.create);
}
