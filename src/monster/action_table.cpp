#include "monster/action_table.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "chara/char_ai.h"
#include "chara/char_mgr.h"
#include "chara/char_move.h"
#include "chara/char_status.h"
#include "chara/scene_access.h"
#include "chara/target_search.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_services.h"
#include "game/side_modes.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "monster/monster.h"
#include "monster/monster_area.h"
#include "player/camera.h"

namespace action_table {

constexpr float kDegToRad = 0.0174533f;
constexpr float kPi = 3.141593f;

float Step(const CMonster* m) { return m->m_frameFactor; }

CCharMgr* Leader() { return MoveLeader(); }

// The act target: the monster's target, else the leader.
CCharMgr* ActTarget(CMonster* m) { return m->m_target ? m->m_target : Leader(); }

uint32_t StateFlags(const CCharMgr* c) { return c->m_flags | c->m_flags2; }

uint32_t BehaviourFlags(CCharMgr* c) {
  const CMonster* m = AsMonster(c);
  return m ? m->m_ms.behaviourFlags : 0u;
}

int32_t PerMille() { return hal::CrtRand() % 1000; }

bool IsIdle(const CMonster* m) { return m->m_action == 0 && m->m_ms.busy == 0 && m->m_specialAction == 0; }

bool Stopped(const CMonster* m) {
  return m->m_action != 0 || m->m_ms.busy != 0 || m->m_specialAction != 0 || m->m_mon.waitTime > 0.0f;
}

// Kinds after which a follow-up lets the next pass run: no action, target switches, facing and
// hold flags.
bool IsQuickKind(int32_t kind) { return (kind >= 146 && kind <= 162) || kind == 168 || kind == 169; }

// Lowers a cooldown by the step; an armed (negative) one waits for the monster to be idle.
void LowerCooldown(float& c, bool idle, float step) {
  if (c < 0.0f) {
    if (!idle) return;
    c = -c;
  }
  if (c > 0.0f) c = std::fmax(0.0f, c - step);
}

float HpRatio(CCharMgr* c) {
  const float max = ShownMaxHp(c);
  return max > 0.0f ? ShownHp(c) / max : 0.0f;
}

GameScene* Scene() { return CurrentScene(); }


SceneCamera* Camera() {
  GameScene* scene = Scene();
  return scene ? SceneCameraOf(scene) : nullptr;
}

// The unit vector from the camera's eye to point; false when they coincide.
bool EyeToPoint(const SceneCamera* cam, const Vec4& p, float out[3]) {
  const Vec4* eye = CameraEyePoint(cam);
  const float d[3] = {p.x - eye->x, p.y - eye->y, p.z - eye->z};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(len > 0.0f)) return false;
  for (int32_t i = 0; i < 3; ++i) out[i] = d[i] / len;
  return true;
}

bool InViewCone(CMonster* m) {
  const SceneCamera* cam = Camera();
  if (!cam) return false;
  Vec4 view;
  CameraViewDirection(cam, &view);
  const Vec4 p{m->m_pos.x + view.x * m->m_radius, m->m_pos.y + view.y * m->m_radius,
               m->m_pos.z + view.z * m->m_radius, 0.0f};
  float u[3];
  if (!EyeToPoint(cam, p, u)) return false;
  return u[0] * view.x + u[1] * view.y + u[2] * view.z >= std::cos(CameraEffectiveFOV(cam));
}

bool CameraFacing(CMonster* m, int32_t value) {
  const SceneCamera* cam = Camera();
  if (!cam) return false;
  Vec4 view;
  CameraViewDirection(cam, &view);
  float u[3];
  if (!EyeToPoint(cam, m->m_pos, u)) return false;
  return std::fabs(u[0] * view.x + u[1] * view.y + u[2] * view.z) >= static_cast<float>(value) * 0.01f;
}

bool Moves(const CCharMgr* c) {
  const bool velocity = (std::fabs(c->m_velocity.x) > 0.01f || std::fabs(c->m_velocity.y) > 0.01f) &&
                        std::fabs(c->m_moveSpeed) > 0.01f;
  const bool moved = std::fabs(c->m_pos.x - c->m_prevPos.x) > 0.01f ||
                     std::fabs(c->m_pos.y - c->m_prevPos.y) > 0.01f ||
                     std::fabs(c->m_pos.z - c->m_prevPos.z) > 10.0f;
  return velocity || moved;
}

int32_t SpecialCondition(CCharMgr* c, int32_t n) {
  switch (n) {
    case 1: return c->SpecialCondition1();
    case 2: return c->SpecialCondition2();
    case 3: return c->SpecialCondition3();
    default: return c->SpecialCondition4();
  }
}

// The target angle: where the monster stands seen from the target's facing, in [-pi, pi).
float TargetAngle(CMonster* m) {
  CCharMgr* t = ActTarget(m);
  if (!t) return 0.0f;
  const Vec4* tp = t->GetPos();
  return WrapYaw(SafeAtan2(m->m_pos.x - tp->x, m->m_pos.y - tp->y) + kPi - t->GetYaw());
}

// The entry's conditions, in the order the draws must happen.
bool EntryPasses(CMonster* m, const MonsterActEntry& e, float cooldown, float targetAngle) {
  if (cooldown != 0.0f) return false;
  const float d2 = m->m_refDistXY2;
  if (d2 < e.minDistance * e.minDistance || d2 > e.maxDistance * e.maxDistance) return false;
  if (e.minHeight != 0.0f || e.maxHeight != 0.0f) {
    const float h = m->m_toRef.z;
    if (h < e.minHeight || h > e.maxHeight) return false;
  }
  if (PerMille() >= e.probability) return false;
  if (!(std::fabs(m->m_refBearing) < e.facingLimit * kDegToRad)) return false;
  if (!(std::fabs(targetAngle) < e.targetFacingLimit * kDegToRad)) return false;
  if (!TestActCondition(m, e.selfCondition, m)) return false;
  if (!TestActCondition(m, e.targetCondition, m->m_target)) return false;
  if (!TestActVariable(m, e.varCode, e.varValue)) return false;
  return AttackerLimitAllows(m, &e);
}

// The leash: far from home with the target out of reach, the monster turns back. True when
// it was sent back this tick.
bool Leash(CMonster* m) {
  GameScene* scene = Scene();
  if (IsBossBattleActive(scene, 255) && !WaveInterceptRunning(scene)) return false;
  const GameContext* game = SceneContext(scene);
  if (game && (game->sceneState.load(std::memory_order_relaxed) & 0x1u)) return false;
  const float r = m->GetTerritoryRadius();
  const float dx = m->m_pos.x - m->m_home.x, dy = m->m_pos.y - m->m_home.y, dz = m->m_pos.z - m->m_home.z;
  const float h = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float q = std::fmin(10.0f, std::fmax(1.0f, 0.2f * m->m_ms.searchRange - (h - r) * 0.5f));
  if (!(h > r) || !(m->m_refDist2 > q * q) || m->m_action == 5) return false;
  m->m_action = 5;
  m->m_aiTimer = 15.0f;
  m->m_actionPoint = Vec4{m->m_pos.x, m->m_pos.y, m->m_pos.z, 0.0f};
  return true;
}

// The game-wide words are shared by every monster's table, and tables run on the character
// jobs: each word is read and written whole.
std::atomic_ref<int32_t> GameVar(int32_t i) { return std::atomic_ref<int32_t>(GetMonsterArea().gameWords.vars[i]); }

float& CellCooldown(CMonster* m, int32_t cell) { return m->m_mon.cellCooldowns[cell]; }

void Fire(CMonster* m, const MonsterActEntry& e) { ChooseMonsterAttack(m, &e, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f); }

// The root start index from the settings, kept inside the roots.
int32_t RootStart(const CMonster* m) {
  const int32_t start = m->m_ms.settings.rootStart;
  return start < 0 ? 0 : start;  // above 7 the loop tests none
}

enum class Pass { kNext, kReturn };

// One pass over the current follow-up entry or the roots.
Pass RunPass(CMonster* m) {
  MonsterActEntry* table = m->m_ms.actionTable;
  const float angle = TargetAngle(m);
  if (const MonsterActEntry* e = m->m_mon.currentEntry) {
    const int32_t cell = m->m_mon.currentCell;
    const bool valid = cell >= 0 && cell < 64;
    if (valid && EntryPasses(m, *e, CellCooldown(m, cell), angle)) {
      Fire(m, *e);
      m->m_mon.lastExecuted = cell;
      CellCooldown(m, cell) = -static_cast<float>(e->cooldown);
      SelectFollowUpCell(m, e->nextOnSuccess);
      SetActVariable(m, e->varCode, e->varValue);
      return e->actKind == 0 || IsQuickKind(e->actKind) ? Pass::kNext : Pass::kReturn;
    }
    SelectFollowUpCell(m, e->nextOnFailure);
    return Pass::kNext;
  }
  for (int32_t i = RootStart(m); i < 8; ++i) {
    const MonsterActEntry& e = table[i];
    float& cooldown = m->m_mon.rootCooldowns[i];
    if (EntryPasses(m, e, cooldown, angle)) {
      Fire(m, e);
      m->m_mon.lastExecuted = ~i;
      cooldown = -static_cast<float>(e.cooldown);
      SelectFollowUpCell(m, e.nextOnSuccess);
      SetActVariable(m, e.varCode, e.varValue);
      if (!IsQuickKind(e.actKind)) return Pass::kReturn;
      if (m->m_mon.currentEntry) return Pass::kNext;
      continue;
    }
    if (e.nextOnFailure != 0) {
      SelectFollowUpCell(m, e.nextOnFailure);
      return Pass::kNext;
    }
  }
  return Pass::kNext;
}

}  // namespace action_table


bool ApplyActionTableFile(CMonster* m, const uint8_t* file, size_t size, MonsterActEntry* storage) {
  if (!m || !file || size != static_cast<size_t>(kActTableFileSize)) {
    ErrorLog("ApplyActionTableFile : size %zu, not %d\n", size, kActTableFileSize);
    return false;
  }
  MonsterAiSettings& s = m->m_ms.settings;
  s = MonsterAiSettings{};
  std::memcpy(&s, file + kActTableSettingsAt, sizeof s);
  s.settingsWord = -1;
  if (s.rootStart < 0 || s.rootStart > 7)
    ErrorLog("action table : root start %d outside 0-7, %s\n", s.rootStart,
             s.rootStart < 0 ? "tested from root 0" : "no root is tested");
  if (s.ownAi == 1 || !storage) {
    m->m_ms.actionTable = nullptr;
    return true;
  }
  std::memcpy(static_cast<void*>(storage), file + kActTableFileEntries, sizeof(MonsterActEntry) * kActTableEntries);
  m->m_ms.actionTable = storage;
  return true;
}

bool WaveInterceptRunning(GameScene* scene) {
  const DefenceView b = SideDefence().View(scene);
  return b.waveState != 9 && b.activeInWave;
}

int32_t FollowUpCellOfCode(int32_t code) {
  if (code < 1 || code > 64) return -1;
  return 8 * ((code - 1) % 8) + (code - 1) / 8;
}

void SelectFollowUpCell(CMonster* m, int32_t code) {
  if (!m->m_ms.actionTable) return;
  const int32_t cell = FollowUpCellOfCode(code);
  if (cell >= 0) {
    m->m_mon.currentCell = cell;
    m->m_mon.currentEntry = m->m_ms.actionTable + 8 + cell;
  } else if (code == 255) {
    m->m_ms.settings.ownAi = 1;
    m->m_mon.currentEntry = nullptr;
  } else {
    m->m_mon.currentEntry = nullptr;
    m->m_mon.currentCell = -1;
  }
}

int32_t TestActCondition(CMonster* m, int32_t kind, CCharMgr* other) {
  CCharMgr* s = other ? other : m;
  switch (kind) {
    case 0: return 1;
    case 1: return ShownHp(s) == ShownMaxHp(s);
    case 2: return action_table::HpRatio(s) <= 0.75f;
    case 3: return action_table::HpRatio(s) <= 0.5f;
    case 4: return action_table::HpRatio(s) <= 0.25f;
    case 5: return action_table::HpRatio(s) >= 0.75f;
    case 6: return action_table::HpRatio(s) >= 0.5f;
    case 7: return action_table::HpRatio(s) >= 0.25f;
    case 8:
      if (m->m_mon.onceFlag) return 0;
      m->m_mon.onceFlag = 1;
      return 1;
    case 9: return (action_table::StateFlags(s) & 0x20000u) != 0;
    case 10: return (action_table::StateFlags(s) & 0x80000u) != 0;
    case 12: return (action_table::StateFlags(s) & 0x40000u) != 0;
    case 11:
      return std::atomic_ref<int32_t>(GetMonsterArea().gameWords.battleWord).load(std::memory_order_relaxed) != 0;
    case 14:
      return s->m_kind == 1 &&
             std::atomic_ref<float>(GetMonsterArea().gameWords.partyTimer).load(std::memory_order_relaxed) >= 30.0f;
    case 15:
      if (m->m_ms.reportByte != 0) return 0;
      m->m_ms.reportByte = 1;
      return 1;
    case 16: return (action_table::BehaviourFlags(s) & 0x4000000u) != 0;
    case 17: return (action_table::BehaviourFlags(s) & 0x6000000u) == 0x2000000u;
    case 18: return (action_table::BehaviourFlags(s) & 0x2000000u) == 0;
    case 19: case 20: case 21: case 22: case 23:
      return s->m_conditions.condTime[kind - 19] > 0.0f;
    case 26: return s->m_conditions.condTime[6] > 0.0f;
    case 27: case 28: case 29: case 30:
      return action_table::SpecialCondition(s, kind - 26) != 0;
    case 31: return m->m_target && m->m_refBearing > 0.0f;
    case 32: return m->m_target && m->m_refBearing < 0.0f;
    case 33: return action_table::InViewCone(m);
    case 34: return action_table::Moves(s);
    default: return 0;  // 13, 24, 25 and unknown kinds never hold
  }
}

int32_t TestActVariable(CMonster* m, int32_t code, int32_t value) {
  if (code >= 17 && code <= 24) return m->m_mon.workVars[code - 17] == value;
  if (code >= 25 && code <= 32) return action_table::GameVar(code - 25).load(std::memory_order_relaxed) == value;
  if (code >= 33 && code <= 36) return m->m_ms.actWords[code - 33] == value;
  if (code >= 40 && code <= 51) return m->m_ms.actWords[code - 36] == value;
  if (code == 68) return action_table::CameraFacing(m, value);
  return 1;
}

void SetActVariable(CMonster* m, int32_t code, int32_t value) {
  // 127 counts up and -128 down (wrapping, as the file may start a variable anywhere); any
  // other value is stored.
  if (code >= 1 && code <= 8) {
    int32_t& v = m->m_mon.workVars[code - 1];
    if (value == 127) v = static_cast<int32_t>(static_cast<uint32_t>(v) + 1u);
    else if (value == -128) v = static_cast<int32_t>(static_cast<uint32_t>(v) - 1u);
    else v = value;
  } else if (code >= 9 && code <= 16) {
    std::atomic_ref<int32_t> v = action_table::GameVar(code - 9);
    if (value == 127) v.fetch_add(1, std::memory_order_relaxed);
    else if (value == -128) v.fetch_sub(1, std::memory_order_relaxed);
    else v.store(value, std::memory_order_relaxed);
  } else if (code >= 52 && code <= 67) {
    m->m_ms.actWords[code - 52] = value;
  }
  if (code == 37 || code == 38) std::memset(m->m_mon.workVars, 0, sizeof m->m_mon.workVars);
  if (code == 37 || code == 39)
    for (int32_t i = 0; i < 8; ++i) action_table::GameVar(i).store(0, std::memory_order_relaxed);
}

bool AttackerLimitAllows(CMonster* m, const MonsterActEntry* e) {
  if (e->actKind < 1 || e->actKind > 99) return true;
  // A limit beyond any count of monsters is no limit to speak of; NaN is none.
  const float limit = EvalActExpression(m, e->expr[0]);
  const int32_t n = limit > 0.0f ? static_cast<int32_t>(std::lround(std::fmin(limit, 1.0e6f))) : 0;
  GameScene* scene = action_table::Scene();
  if (IsBossBattleActive(scene, 255) || n <= 0) return true;
  return CountChrsOfKind(scene, 1) < n;
}

int32_t RunMonsterActionTable(CMonster* m) {
  m->SelectTarget();
  m->UpdateInactiveTime();
  if (m->m_ms.inactiveTime > 30.0f) {
    m->SetPosV(&m->m_home);
    return 1;
  }
  if (m->m_aiState != 6) return 0;
  if (UpdateDeathAttacks(m)) return 0;
  const float step = action_table::Step(m);
  const bool idle = action_table::IsIdle(m);
  for (float& c : m->m_mon.rootCooldowns) action_table::LowerCooldown(c, idle, step);
  for (float& c : m->m_mon.cellCooldowns) action_table::LowerCooldown(c, idle, step);
  if (idle) m->m_mon.waitTime = std::fmax(0.0f, m->m_mon.waitTime - step);
  for (int32_t pass = 0; pass < 8; ++pass) {
    if (action_table::Stopped(m)) break;
    if (action_table::Leash(m)) return 0;
    if (!m->m_ms.actionTable) break;
    if (action_table::RunPass(m) == action_table::Pass::kReturn) return 0;
  }
  return 0;
}
