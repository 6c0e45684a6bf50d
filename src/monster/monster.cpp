// The monster core: construction and reset of the AI block, the decision step, the first
// update, the target choice and the attack-effect spawners.
#include "monster/monster.h"

#include <cmath>
#include <cstring>

#include "chara/char_move.h"
#include "chara/char_status.h"
#include "chara/motion_play.h"
#include "chara/chara_area.h"
#include "chara/route_plan.h"
#include "chara/scene_access.h"
#include "chara/target_search.h"
#include "effect/effect_api.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_chr_hooks.h"
#include "game/object_refs.h"
#include "game/scene_services.h"
#include "game/side_modes.h"
#include "hal/crt_rand.h"
#include "model/node.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"

CMonster::CMonster() { ResetMonsterAI(this); }
CMonster::~CMonster() = default;

int32_t CMonster::Reset() {
  CCharMgr::Reset();
  ResetMonsterAI(this);
  return 1;
}

bool CMonster::UsesTurnMode(int32_t mode) {
  return mode == 1 || mode == 4 || mode == 6 || mode == 7 || (mode >= 10 && mode <= 14);
}

int32_t CMonster::GetAIMode() { return m_ms.aiModeWord != 0 ? m_ms.aiModeWord : 1; }

int32_t CMonster::OnDeathAttack(int32_t number) {
  switch (number) {
    case 1: return OnDeathAttack1();
    case 2: return OnDeathAttack2();
    case 3: return OnDeathAttack3();
    case 4: return OnDeathAttack4();
    case 5: return OnDeathAttack5();
    case 6: return OnDeathAttack6();
    case 7: return OnDeathAttack7();
    case 8: return OnDeathAttack8();
    default: return 0;
  }
}

CMonster* AsMonster(CCharMgr* c) { return c && c->IsMonsterClass() ? dynamic_cast<CMonster*>(c) : nullptr; }

// ---- Helpers the monster files share ----

namespace monster_shared {

bool ClockCrossed(float prev, float cur, int32_t period) {
  const int32_t p = static_cast<int32_t>(prev), c = static_cast<int32_t>(cur);
  if (p == c) return false;
  if (c - p >= period || p - c >= period) return true;
  auto floorDiv = [period](int32_t v) { return v >= 0 ? v / period : -((-v + period - 1) / period); };
  return floorDiv(p) != floorDiv(c);
}

bool Alive(CCharMgr* c) { return c && ShownHp(c) >= 1.0f; }

bool IsGoneChr(CCharMgr* c) {
  if (!c) return true;
  if ((c->m_flags & kCharFlagParked) || c->m_pos.x < -20000.0f) return true;
  return c->m_owner && c->m_owner != c && ((c->m_owner->m_flags & kCharFlagParked) || c->m_owner->m_pos.x < -20000.0f);
}

int32_t Permille() { return hal::CrtRand() % 1000; }

CCharMgr* Leader() { return MoveLeader(); }

// The leader; without one, the first party-order position that holds a character becomes it.
CCharMgr* LeaderOrFirstMember() {
  if (CCharMgr* leader = MoveLeader()) return leader;
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  for (int32_t i = 0; i < 4; ++i) {
    CCharMgr* m = ScenePartyMember(scene, i);
    if (!m) continue;
    if (context && context->objects.get()) context->objects->leader = m;
    return m;
  }
  return nullptr;
}

CCharMgr* MemberRecordChr(int32_t record) {
  GameContext* context = SceneContext(CurrentScene());
  return context ? ChrOf(MemberChrOf(context, record)) : nullptr;
}

DefenceView Battle() { return SideDefence().View(CurrentScene()); }

int32_t WaveState() { return Battle().waveState; }

// A wave record exists, its state is not 9 and the interception runs.
bool InterceptRunning() {
  const DefenceView b = Battle();
  return b.waveState != 9 && b.activeInWave;
}

bool BossBattle(int32_t mask) { return IsBossBattleActive(CurrentScene(), mask); }

bool IsRegisteredBoss(const CCharMgr* c) {
  GameContext* context = SceneContext(CurrentScene());
  return context && context->registeredBoss == c;
}

bool NoBossRegistered() {
  GameContext* context = SceneContext(CurrentScene());
  return !context || context->registeredBoss == nullptr;
}

bool RequestMotion(CCharMgr* c, const char* name) { return c->RequestMainMotionByName(name, -1, 1) != 0; }

bool PlayingNamed(CCharMgr* c, const char* name) {
  const auto motionId = GetCharaArea().statusHooks.motionId;
  const int32_t id = motionId ? motionId(c, name) : -1;
  return id >= 0 && GetMainMotionIndex(c, 0) == id;
}

}  // namespace monster_shared

using namespace monster_shared;

// ---- Reset, decision step, set-up ----

void ResetMonsterAI(CMonster* m) {
  MonsterBlock& b = m->m_mon;
  std::memset(static_cast<void*>(&b), 0, offsetof(MonsterBlock, currentEntry));
  b.currentEntry = nullptr;
  b.pendingDeathAttack = nullptr;
  b.currentCell = -1;
  b.lastExecuted = kLastEntryNone;
  // The character's action state.
  m->m_aiState = 0;
  m->m_action = 0;
  m->m_prevAiState = 0;
  m->m_defaultAction = 0;
  m->m_lookKind = 0;
  m->m_lookOverride = 255;
  m->m_lookStarted = 0;
  m->m_aiClock = m->m_prevAiClock = 0.0f;
  m->m_aiTimer = 0.0f;
  m->m_lookTimer = 0.0f;
  m->m_walk = 0;
  m->m_ms.actKind = 0;
  m->m_ms.actWordAfterKind = 0;
  m->m_actionRange = m->m_orbitAngle = m->m_actionParam = m->m_actionTurn = 0.0f;
  m->m_orbitStep = 0;
  m->m_actionYaw = 0.0f;
  m->m_specialAction = 0;
  m->m_specialActionArg = 0;
  m->m_ms.reportByte = 0;
  m->SetRouteGoal(nullptr);
}

int32_t MonsterThink(CMonster* m) {
  m->SelectTarget();
  if (NoBossRegistered()) {
    m->UpdateInactiveTime();
    if (m->m_ms.inactiveTime > 0.0f) {
      m->SetPosV(&m->m_home);
      return 1;
    }
  }
  return m->AITick() != 0 ? 1 : 0;
}

int32_t BeginMonsterAI(CMonster* m, int32_t enterBattle) {
  MonsterBlock& b = m->m_mon;
  if (b.aiStarted) return 1;
  b.aiStarted = 1;
  if (enterBattle) m->m_aiState = 6;
  b.comboCount = 0;
  b.comboIndex = 0;
  std::memset(static_cast<void*>(b.combo), 0, sizeof(b.combo));
  m->ClearConditions();
  m->SetupAfterLoad();
  return 0;
}

void CMonster::UpdateInactiveTime() {
  if (BossBattle(255)) return;
  if (!ClockCrossed(m_prevAiClock, m_aiClock, 30)) return;
  float& t = m_ms.inactiveTime;
  if (t > 0.0f && t < 120.0f) t += m_frameFactor;
}

int32_t CMonster::Update(int32_t a, int32_t jobArg, int32_t forced) {
  if (!m_mon.firstStepDone) {
    m_defaultAction = m_ms.settings.idleMode;
    m_ms.stance = m_ms.settings.stance;
    m_ms.turnSpeedBase = m_turnSpeed;
    m_mon.savedCharWord = m_classCode;
    m_mon.firstStepDone = 1;
  }
  if ((m_aiState == 3 || m_aiState == 4) && Alive(this)) {
    // A hit holds the monster (the hold bits): it engages.
    bool engage = (m_flags2 & kCharFlag2HitHolds) != 0;
    if (!engage && BossBattle(255)) {
      const DefenceView battle = Battle();
      engage = !battle.exists || battle.waveState == 9 || !battle.activeInWave;
    }
    if (engage) m_aiState = 5;
  }
  return CCharMgr::Update(a, jobArg, forced);
}

// ---- Target choice ----

namespace monster_core {
namespace {

float Dist2(const CCharMgr* a, const CCharMgr* b) {
  const float dx = a->m_pos.x - b->m_pos.x, dy = a->m_pos.y - b->m_pos.y, dz = a->m_pos.z - b->m_pos.z;
  return dx * dx + dy * dy + dz * dz * 0.0625f;
}

bool LeaderDown(CCharMgr* leader) {
  const MonsterServices& s = GetMonsterArea().services;
  return leader && s.leaderDown && s.leaderDown(leader);
}

CCharMgr* Search(CMonster* m, float range, uint32_t mask) {
  return SearchTargetChr(CurrentScene(), m, range, mask, 0, 1, 0, 0);
}

// The party character of the four positions with the lowest (or highest) HP.
CCharMgr* PartyByHp(bool highest) {
  GameScene* scene = CurrentScene();
  CCharMgr* best = nullptr;
  float bestHp = 0.0f;
  for (int32_t i = 0; i < 4; ++i) {
    CCharMgr* c = ScenePartyMember(scene, i);
    if (!c) continue;
    const float hp = ShownHp(c);
    if (highest ? hp < 1.0f : hp >= 999999.0f) continue;
    if (!best || (highest ? hp > bestHp : hp < bestHp)) best = c, bestHp = hp;
  }
  return best;
}

// The interception's choice between a player and a base; null when nothing is chosen here.
CCharMgr* InterceptChoice(CMonster* m) {
  const float range = m->GetNoticeRange();
  CCharMgr* player = Search(m, range, 1);
  CCharMgr* base = Search(m, range, 2);
  if (!base) return nullptr;
  if (!player) return base;
  int32_t preference = 500;
  const MonsterServices& s = GetMonsterArea().services;
  float decoy = 0.0f;
  if (WaveState() == 6 && s.waveBaseDecoy && s.waveBaseDecoy(base, &decoy))
    preference = static_cast<int32_t>(std::lround(500.0 - 500.0 * decoy));
  if (Dist2(m, player) < 10.0f * Dist2(m, base) && Permille() < preference) return player;
  return base;
}

CCharMgr* ModeZeroSearch(CMonster* m) {
  const uint32_t mask = (m->m_kind & 4) ? 3u : 14u;
  return Search(m, m->GetNoticeRange(), mask);
}

}  // namespace
}  // namespace monster_core

void CMonster::SelectTarget() {
  using namespace monster_core;
  if (m_provokeTime > 0.0f) {
    m_target = m_provoker;
    return;
  }
  if (m_target && IsGoneChr(m_target)) m_target = nullptr;
  if (m_mon.targetHoldTime > 0.0f) {
    m_mon.targetHoldTime = std::fmax(0.0f, m_mon.targetHoldTime - m_frameFactor);
    return;
  }
  const bool crossed90 = ClockCrossed(m_prevAiClock, m_aiClock, 90);
  const int32_t mode = m_ms.settings.targetingMode;
  if (m_conditions.condTime[1] > 0.0f && !(mode >= 4 && mode <= 15)) {
    if (mode == 0 && m_target && !crossed90) return;
    CCharMgr* near = Search(this, 10.0f, 5);
    m_target = near ? near : Leader();
    return;
  }
  if (m_target && ((m_target->m_kind & 4) || !Alive(m_target))) m_target = nullptr;
  const bool busy = m_ms.busy != 0 || m_mon.comboCount > 0;
  bool chosen = false;
  if (InterceptRunning() && WaveState() != 4) {
    if (busy || !crossed90) {
      chosen = m_target != nullptr;
    } else if (CCharMgr* c = InterceptChoice(this)) {
      m_target = c;
      chosen = true;
    }
  }
  CCharMgr* leader = Leader();
  if (LeaderDown(leader)) leader = nullptr;
  if (!chosen) {
    switch (mode) {
      case 0:
        if (!busy && crossed90) {
          if (leader && Permille() < 250) m_target = leader;
          else m_target = ModeZeroSearch(this);
        }
        break;
      case 1:
        leader = LeaderOrFirstMember();
        if (LeaderDown(leader)) {
          if (!busy && crossed90) {
            CCharMgr* l = Leader();
            if (l && !LeaderDown(l) && Permille() < 250) m_target = l;
            else m_target = ModeZeroSearch(this);
          }
        } else {
          m_target = leader;
        }
        break;
      case 2:
      case 3:
        if (!busy && crossed90) {
          if (leader && Permille() < 250) m_target = leader;
          else m_target = PartyByHp(mode == 3);
        }
        break;
      default:
        break;
    }
  }
  if (!m_target) {
    if (WaveState() == 9) {
      m_target = Leader();
      return;
    }
    if (InterceptRunning() && Permille() < 300) m_target = Search(this, 999999.0f, 2);
    if (!m_target) m_target = Leader();
  }
}

// ---- Attack effects ----

namespace monster_core {
namespace {

AttackEffectDesc MonsterDesc(CMonster* m, int32_t effectId) {
  AttackEffectDesc d{};
  d.owner = m;
  d.dataHandle = ResolveEffectSet("THIS", effectId, m);
  d.effectId = effectId;
  d.side = (m->m_kind & 0x3) ? 14 : 3;
  const LevelStatus base = BaseStatus(m), bonus = BonusStatus(m);
  d.copied[2] = static_cast<float>(static_cast<int16_t>(std::fmax(base.attack, bonus.attack)));
  d.copied[1] = static_cast<float>(static_cast<int16_t>(std::fmax(base.extra1, bonus.extra1)));
  d.sizeOverride = 1.0f;
  return d;
}

uint64_t Spawn(const AttackEffectDesc& d) {
  const MonsterServices& s = GetMonsterArea().services;
  return s.spawnAttackEffect ? s.spawnAttackEffect(&d) : 0;
}

}  // namespace
}  // namespace monster_core

uint64_t SpawnMonsterAttackAt(CMonster* m, float x, float y, float z, float facingDegrees) {
  using namespace monster_core;
  AttackEffectDesc d = MonsterDesc(m, 50000);
  const float point[4] = {x, y, z, 0.0f};
  d.absolutePosition = point;
  d.sizeOverride = 1.1f;
  d.yaw = facingDegrees * 0.0174533f;
  d.reactionBits = 0;
  d.reactionExtra = 0x40000;
  return Spawn(d);
}

uint64_t SpawnMonsterAttackOnNode(CMonster* m, int32_t effectId, const char* nodeName, uint32_t flags1,
                                  uint32_t flags2, float size) {
  using namespace monster_core;
  AttackEffectDesc d = MonsterDesc(m, effectId);
  // The named node (the model root when not found) and the model root.
  const Matrix44* root = m->m_model ? &m->m_model->m_worldmatrix : &m->m_world;
  const Matrix44* node = nodeName ? m->GetNodeMatrix(nodeName) : nullptr;
  d.followMatrix = node ? node : root;
  d.secondMatrix = root;
  d.targets[0] = d.targets[1] = m;
  d.reactionBits = flags1;
  d.reactionExtra = flags2;
  d.sizeOverride = size;
  return Spawn(d);
}

uint64_t SpawnMonsterAttackMoving(CMonster* m, int32_t effectId, float x, float y, float z, uint32_t flags1,
                                  float size) {
  using namespace monster_core;
  AttackEffectDesc d = MonsterDesc(m, effectId);
  const float dir[4] = {x, y, z, 0.0f};
  d.offset = dir;
  d.reactionBits = flags1;
  d.reactionExtra = 0x10000;
  d.sizeOverride = size;
  return Spawn(d);
}
