#include "defence/intercept_spawn.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "defence/intercept_battle.h"
#include "defence/intercept_run_words.h"
#include "defence/intercept_internal.h"
#include "defence/intercept_lifecycle.h"
#include "defence/intercept_navigator.h"
#include "defence/intercept_params.h"
#include "defence/intercept_wave_file.h"
#include "defence/intercept_waves.h"
#include "effect/effect_api.h"
#include "field/async_load.h"
#include "fieldobj/status_records.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/format.h"
#include "libmisc/maths.h"
#include "libmisc/paths.h"
#include "libmisc/scriptvalue.h"
#include "table/balance.h"

namespace {

constexpr float kNoRow = 1000000.0f;
constexpr int32_t kStrongNotice = 11;
constexpr int32_t kHintFourFlag = 9611;


// The enemies of a wave can score unless their creation said otherwise; the loader keeps no
// such mark, so every enemy counts.
bool CanScore(const CCharMgr*) { return true; }

int32_t StatusLevel(const char* name) {
  const StatusRecord* record = name[0] ? FindStatusRecord(name) : nullptr;
  return record ? record->params.status.level : 0;
}

// ASCII capitals lowered; the trail byte of a two-byte character is kept.
void LowerName(char* text) {
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
    const bool lead = (*p >= 0x81 && *p <= 0x9F) || (*p >= 0xE0 && *p <= 0xEF);
    if (lead && p[1] >= 0x40 && p[1] <= 0xFC && p[1] != 0x7F) {
      ++p;
      continue;
    }
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<unsigned char>(*p - 'A' + 'a');
  }
}

// A wave leader has fallen once its life is gone and one of its death motions plays: a leader
// held up at 0 life (no death motion yet, or one it lacks) has not.
bool LeaderFallen(CCharMgr* leader) {
  if (EffectiveLife(leader) >= 1.0f) return false;
  const int32_t m = GetMainMotionIndex(leader, -1);
  const MotionSlotIndex& i = leader->m_motionIndex;
  return m >= 0 && (m == i.dead || m == i.dead2 || m == i.deadWeak || m == i.deadKnock);
}

EffectHandle Play(InterceptBattle* battle, BalanceRowId row, const float* at, float scale, bool viaManager) {
  const int32_t id = static_cast<int32_t>(GetBalanceValue(row, 0));
  if (id <= 0) return 0;
  const InterceptWorldHooks& h = GetInterceptWorldHooks();
  return h.playEffect ? h.playEffect(battle, id, at, scale, viaManager) : 0;
}

void Stop(InterceptBattle* battle, EffectHandle* handle) {
  if (!*handle) return;
  const InterceptWorldHooks& h = GetInterceptWorldHooks();
  if (h.stopEffect) h.stopEffect(battle, *handle);
  *handle = 0;
}

// The portal n (1-based) as a use takes it: itself when placed, else a random placed one.
const PortalSlot& PortalOf(const InterceptBattle* battle, int32_t n) {
  return battle->waveScript.portals[PickPortal(&battle->waveScript, n, 0)];
}

void PortalPosition(const PortalSlot& p, float out[4]) {
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
  out[3] = 1.0f;
}

int32_t CountGeneratorChildren(const char* prefix) {
  int32_t n = 0;
  ForEachLiveChr([&](CCharMgr* c) {
    if ((c->m_kind & 4) && NameStarts(c, prefix) && !c->IsSubPart() && (!CanScore(c) || Standing(c))) ++n;
  });
  for (int32_t i = 0; i < AsyncLoadCount(); ++i)
    if (const AsyncLoadRecord* r = AsyncLoadAt(i); r && !std::strncmp(r->Text(kAtName), prefix, 6)) ++n;
  return n;
}

void RaiseHint(InterceptBattle* battle, int32_t kind) {
  battle->hintKind = kind;
  battle->hintTimePrev = battle->hintTime = 0.0f;
  battle->hintShown = 0;
}

}  // namespace

// ---- Group rows ---------------------------------------------------------------------------------

float SpawnWaveGroup(InterceptBattle* battle, int32_t wave, int32_t row, float clock, float previousClock,
                     float battleClock) {
  CInterceptWave& script = battle->waveScript;
  const WaveRecord* w = WaveAt(&script, wave);
  if (!w || row < 0 || row >= w->groupCount) return kNoRow;
  WaveGroupRow& g = w->groups[row];
  const int32_t k = GetCurrentWaveKind(battle);
  const int32_t limit = w->enemyCap;
  const int32_t alive = CountAliveWaveEnemies();
  const int32_t period = std::max(g.time, 1);
  const bool due = CrossesMultiple(static_cast<int64_t>(previousClock), static_cast<int64_t>(clock), period);
  const float next = static_cast<float>(g.time) * (std::trunc(clock / static_cast<float>(period)) + 1.0f);
  const float time = static_cast<float>(g.time);
  switch (k) {
    case 0: case 7:
      if (time > clock || alive >= limit) return time;
      break;
    case 4:
      return time;
    case 8:
      if (time > clock) return time;
      break;
    case 5:
      if (!due || alive >= limit) return next;
      break;
    case 1: case 6:
      if (row == 0) {
        if (time > clock) return time;
        if (alive >= limit) return next;
      } else if (!due || alive >= limit) {
        return next;
      }
      break;
    case 2:
      return next;
    default:
      break;
  }
  // A row whose define is outside the table spawns nothing; the cursor still passes it.
  if (const EnemyDefine* d = WaveDefineAt(&script, g.define)) {
    EnemySpawnRequest request{};
    std::snprintf(request.name, sizeof request.name, "Wv_%03d_%03d", wave, row);
    const char* statusText = WaveText(&script, d->name)[0] ? WaveText(&script, d->name) : WaveText(&script, d->variant);
    RandomPointAtPortal(&script, request.position, g.portal, StatusLevel(statusText));
    request.strong = script.portals[PickPortal(&script, g.portal, 0)].group == 1 ? 1 : 0;
    request.leader = (k == 1 || k == 6) && row == 0 ? 1 : 0;
    request.modelName = d->variant;
    request.statusName = d->name;
    request.extraName = d->third;
    request.scoreFlag = d->score;
    request.value = d->level;
    request.scale = d->scale;
    SpawnInterceptEnemy(battle, request);
  }
  g.spawnTime = battleClock + 45.0f;
  StartWaveSpawnMarkers(battle, battle->waveNumber, battle->waveCursor, battle->waveClock);
  StopSpawnEffects(battle, battle->waveNumber, battle->waveClock);
  return -1.0f;
}

bool IsWaveCleared(InterceptBattle* battle, int32_t wave, int32_t cursor) {
  if (wave < 0) return true;
  const CInterceptWave& script = battle->waveScript;
  if (InterceptStageKind(battle) == 5) {
    CCharMgr* boss = BattleChr(battle->objects[kInterceptBossSlot]);
    if (boss && CanScore(boss) && EffectiveLife(boss) < 1.0f) return true;
    return wave >= GetWaveTotal(battle) || battle->waveElapsed > 1350.0f;
  }
  if (wave >= script.waveCount) return true;
  const WaveRecord* w = WaveAt(&script, wave);
  const int32_t count = w ? w->cell5 : 0;
  const int32_t kind = WaveAt(&script, battle->waveNumber) ? GetCurrentWaveKind(battle) : 0;
  auto leaderRule = [&](bool crystalWave) {
    char name[32];
    std::snprintf(name, sizeof name, "Wv_%03d_000", wave);
    CCharMgr* leader = nullptr;
    ForEachLiveChr([&](CCharMgr* c) {
      if (!leader && (c->m_kind & 4) && !std::strcmp(c->m_name, name) && !c->IsSubPart()) leader = c;
    });
    if (leader) {
      battle->leaderSeen = 1;
      return LeaderFallen(leader);
    }
    if (!battle->leaderSeen) return false;
    if (!crystalWave) {
      for (SpawnEffectSlot& s : battle->spawnEffects) {
        Stop(battle, &s.loopEffect);
        s.afterTimer = 0.0f;
      }
      return true;
    }
    if (BattleFlag(battle, kHintFourFlag) == 0) RaiseHint(battle, 4);
    SetBattleFlag(battle, kHintFourFlag, 1);
    ForEachLiveChr([](CCharMgr* c) {
      if ((c->m_kind & 8) && c->IsItcCrystal() && Standing(c)) c->m_baseHp = 0.0f;
    });
    if (InterceptStageKind(battle) == 7) MarkAllCharactersForKind7(battle);
    return false;
  };
  switch (kind) {
    case 2: case 8:
      return false;
    case 4:
      if (cursor < count) return false;
      if (count > 0) {
        const WaveGroupRow* last = WaveGroupAt(&script, wave, count - 1);
        if (last && battle->battleClock < last->spawnTime + 300.0f) return false;
      }
      return true;
    case 5:
      return w && battle->waveElapsed >= static_cast<float>(w->length);
    case 6:
      if (SumStandingCrystalValue() < 1) {
        if (BattleFlag(battle, kHintFourFlag) == 0) RaiseHint(battle, 5);
        MarkAllCharactersForKind7(battle);
        return true;
      }
      return leaderRule(true);
    case 1:
      return leaderRule(false);
    case 7: {
      const int32_t p = count;
      const bool all = p > 99;
      for (int32_t i = 0; i < kInterceptGuarded; ++i) {
        SceneObject* o = battle->objects[kInterceptGuardedFirst + i];
        if (!o) continue;
        float hold = 0.0f, first[2] = {}, second[2] = {};
        o->HoldValues(&hold, first, second);
        const float sum = first[0] + first[1];
        const float gauge = sum <= 0.00001f ? 100.0f : first[0] / sum * 100.0f;
        if (!all && gauge >= static_cast<float>(p)) return true;
        const float* at = o->Position();
        if (all && (gauge < 99.99f || (at && at[0] >= kArrangeParkedX))) return false;
      }
      return all;
    }
    case 3:
      return true;
    default:
      if (cursor < count) return false;
      return !AnyWaveEnemyLeft();
  }
}

// ---- Generators -------------------------------------------------------------------------------

void SpawnFromGenerator(InterceptBattle* battle, int32_t source, int32_t count) {
  if (source < 0 || source > 8) return;
  const CInterceptWave& script = battle->waveScript;
  CCharMgr* from = nullptr;
  int32_t limit = 0;
  float distance = 0.0f;
  if (source == 8) {
    from = BattleChr(battle->objects[kInterceptBossSlot]);
    limit = 30;
    if (from) distance = std::max(from->m_radius, 2.0f);
  } else {
    from = BattleChr(battle->objects[kInterceptGeneratorFirst + source]);
    limit = script.generatorSlots[source].limit;
    distance = script.generatorSlots[source].distance;
  }
  if (!from) return;
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "Gen_%02d", source);
  const int32_t alive = CountGeneratorChildren(prefix);
  if (alive >= limit) return;
  int32_t spawned = 0;
  for (int32_t i = 0; i < std::max(count, 1); ++i) {
    int32_t index = -1;
    const GeneratorRow* row = PickGeneratorRow(&script, source, &index);
    if (!row) break;
    EnemySpawnRequest request{};
    const auto clock = static_cast<uint32_t>(std::trunc(std::max(battle->battleClock, 0.0f)));
    std::snprintf(request.name, sizeof request.name, "Gen_%02d_%02d_%08x", source, index, clock);
    const Vec4* p = from->GetPos();
    const float yaw = from->GetYaw();
    request.position[0] = p->x - distance * std::sin(intercept_run::kPi - yaw);
    request.position[1] = p->y + distance * std::cos(intercept_run::kPi - yaw);
    request.position[2] = p->z;
    if (source == 8) {
      const WaveBossRecord& boss = script.boss;
      request.statusName = std::max(boss.texts[0], 0);
      request.modelName = std::max(boss.texts[1], 0);
      request.extraName = std::max(boss.texts[2], 0);
      request.scoreFlag = boss.score;
      request.value = boss.value;
    } else {
      request.statusName = row->name;
      request.modelName = row->variant;
      request.extraName = row->third;
      request.scoreFlag = row->score;
      request.value = row->value;
    }
    SpawnInterceptEnemy(battle, request);
    if (alive + ++spawned >= limit) break;
  }
}

void SpawnInterceptEnemy(InterceptBattle* battle, const EnemySpawnRequest& request) {
  const CInterceptWave& script = battle->waveScript;
  char model[64], status[64];
  const char* modelText = WaveText(&script, request.modelName);
  SafeFormat(model, sizeof model, "%s", modelText[0] ? modelText : WaveText(&script, request.statusName));
  SafeFormat(status, sizeof status, "%s", WaveText(&script, request.statusName));
  LowerName(model);
  LowerName(status);
  char path[kPathSize], key[136];
  SafeFormat(path, sizeof path, "%s/chr/enemy/%s/%s.mtd", GetPathState()->dataFolder, model, model);
  SafeFormat(key, sizeof key, "%s:%s", model, model);
  float facing = intercept_run::kPi;
  if (CCharMgr* leader = BattleLeader(battle)) {
    const Vec4* l = leader->GetPos();
    facing = SafeAtan2(l->y - request.position[1], l->x - request.position[0]) + intercept_run::kPi;
  }
  AsyncCharRequest q;
  q.name = request.name;
  q.display = status;
  q.cls = model;
  // The battle keyword is the enemy's death label, posted when it falls (the kill reaches the
  // battle's score); as its talk label it would make every enemy something to talk to, and a
  // press beside one would score a kill instead of swinging. A define's own third name wins.
  const char* third = WaveText(&script, request.extraName);
  q.thirdText = third[0] && third[0] != '-' ? third : "INTBTL";
  q.motionSet = key;
  q.motionScript = path;
  q.kind = 4;
  q.pos[0] = request.position[0];
  q.pos[1] = request.position[1];
  q.pos[2] = request.position[2];
  q.yaw = facing;
  q.scale = request.scale;
  q.value = request.value;
  AsyncLoadRequestAdd(q);
  int32_t ping = 0;
  if (request.strong) {
    ping = 2;
    if (battle->strongNoticeTimer >= 150.0f) {
      InterceptNotify(battle, kStrongNotice, 0, 0);
      battle->strongNoticeTimer = 0.0f;
    }
  } else if (request.leader) {
    ping = 1;
  }
  for (BaseAlert& a : battle->baseAlerts) {
    if (a.age != 0.0f) continue;
    a = BaseAlert{ping, request.position[0], request.position[1], 0.0f, 0.0f, 0.0001f};
    break;
  }
}

void PickBossSpawnPoint(InterceptBattle* battle, float out[4]) {
  const CInterceptWave& script = battle->waveScript;
  int32_t kept[kWavePortals];
  int32_t n = 0;
  for (int32_t i = 0; i < kWavePortals; ++i) {
    float p[4];
    RandomPointAtPortal(&script, p, i, 3);
    if (p[2] >= -50000.0f) kept[n++] = i;
  }
  const int32_t chosen = n > 0 ? kept[hal::CrtRand() % n] : 0;
  RandomPointAtPortal(&script, out, chosen, 3);
}

// ---- Portal omens -------------------------------------------------------------------------------

void ClearSpawnEffects(InterceptBattle* battle) {
  std::memset(battle->spawnEffects, 0, sizeof battle->spawnEffects);
}

void StartWaveOmens(InterceptBattle* battle, int32_t wave) {
  const WaveRecord* w = WaveAt(&battle->waveScript, wave);
  int32_t times[kWavePortals] = {};
  bool looped[kWavePortals] = {};
  for (int32_t r = 0; w && r < w->groupCount; ++r) {
    const int32_t a = w->groups[r].portal;
    if (a < 1 || a > kWavePortals) continue;
    times[a - 1] = w->groups[r].time;
    if (PortalOf(battle, a).group != 1) looped[a - 1] = true;
  }
  for (int32_t j = 1; j <= kWavePortals; ++j) {
    SpawnEffectSlot& s = battle->spawnEffects[j - 1];
    s.portal = j;
    s.loopEnd = times[j - 1];
    if (!looped[j - 1]) continue;
    const PortalSlot& p = PortalOf(battle, j);
    PortalPosition(p, s.position);
    if (p.group == 2) s.loopEffect = Play(battle, BalanceRowId::SYSEFX_INT_PORTAL_OMEN3_LOOP, s.position, 2.0f, true);
    else s.loopEffect = Play(battle, BalanceRowId::SYSEFX_INT_PORTAL_OMEN_LOOP, s.position, 1.0f, false);
  }
}

void StartWaveSpawnMarkers(InterceptBattle* battle, int32_t wave, int32_t firstRow, float clock) {
  const int32_t kind = GetCurrentWaveKind(battle);
  if (kind != 0 && kind != 1 && kind != 2 && kind != 6 && kind != 7) return;
  const WaveRecord* w = WaveAt(&battle->waveScript, wave);
  for (int32_t r = std::max(firstRow, 0); w && r < w->groupCount; ++r) {
    const int32_t b = w->groups[r].portal;
    const auto c = static_cast<float>(w->groups[r].time);
    if (b < 1 || b > kWavePortals || !(c < clock && clock < c + 30.0f)) continue;
    SpawnEffectSlot& s = battle->spawnEffects[b - 1];
    s.burstTime = std::max(s.burstTime, clock - c + 30.0f);
    if (battle->portalMarkerActive || PortalOf(battle, s.portal).group != 1) continue;
    battle->portalMarkerActive = 1;
    PortalPosition(PortalOf(battle, s.portal), s.position);
    Stop(battle, &s.loopEffect);
    s.loopEffect = Play(battle, BalanceRowId::SYSEFX_INT_PORTAL_OMEN2_LOOP, s.position, 1.0f, false);
    s.afterTimer = std::numeric_limits<float>::denorm_min();
    RaiseHint(battle, 3);
  }
}

void StopSpawnEffects(InterceptBattle* battle, int32_t mode, float clock) {
  for (SpawnEffectSlot& s : battle->spawnEffects) {
    if (mode < 0) {
      Stop(battle, &s.loopEffect);
      s.loopEnd = 0;
      continue;
    }
    if (s.loopEnd <= 0 || !s.loopEffect || static_cast<int32_t>(clock) < s.loopEnd) continue;
    s.loopEnd = 0;
    Stop(battle, &s.loopEffect);
    s.afterTimer = 90.0f;
  }
}

void StepSpawnEffects(InterceptBattle* battle, float step) {
  for (int32_t i = 0; i < kWavePortals; ++i) {
    SpawnEffectSlot& s = battle->spawnEffects[i];
    if (s.burstTime > 0.0f) {
      s.burstClock += step;
      if (s.burstClock >= 10.0f) {
        s.burstClock = 0.0f;
        const PortalSlot& p = PortalOf(battle, s.portal);
        float at[4];
        PortalPosition(PortalOf(battle, i + 1), at);
        if (p.group == 2) Play(battle, BalanceRowId::SYSEFX_INT_PORTAL_OMEN3, at, 2.0f, true);
        else if (p.group == 1) Play(battle, BalanceRowId::SYSEFX_INT_PORTAL_OMEN2, at, 1.0f, false);
        else Play(battle, BalanceRowId::SYSEFX_INT_PORTAL_OMEN, at, 1.0f, false);
      }
      s.burstTime -= step;
      if (s.burstTime <= 0.0f) s.burstTime = s.burstClock = 0.0f;
    }
    if (!s.loopEffect && s.afterTimer > 0.0f) {
      s.afterTimer -= step;
      if (s.afterTimer <= 0.0f) {
        s.afterTimer = 0.0f;
        if (s.portal > 0 && PortalOf(battle, s.portal).group == 1) battle->portalMarkerPending = 1;
      }
    }
  }
}

int32_t CountActiveSpawnEffects(const InterceptBattle* battle) {
  const int32_t st = battle->state;
  const bool open = (st >= 2 && st <= 4) || ((st == 5 || st == 7 || st == 8) && battle->waveNumber >= 0);
  if (!open) return 0;
  int32_t n = 0;
  for (const SpawnEffectSlot& s : battle->spawnEffects) n += s.loopEffect || s.afterTimer > 0.0f ? 1 : 0;
  return n;
}

// ---- Ground points ------------------------------------------------------------------------------

void UpdateBaseGroundPoints(InterceptBattle* battle) {
  const InterceptWorldHooks& h = GetInterceptWorldHooks();
  for (int32_t i = 0; i < kInterceptBases; ++i) {
    CCharMgr* base = BattleChr(battle->objects[i]);
    if (!base) continue;
    float a = -base->m_yaw;
    while (a > 3.1415929f) a -= 6.2831859f;
    while (a < -3.1415929f) a += 6.2831859f;
    const Vec4* p = base->GetPos();
    float points[2][3];
    for (int32_t k = 0; k < 2; ++k) {
      const float d = k == 0 ? 4.0f : 5.0f;
      points[k][0] = p->x + d * std::sin(a);
      points[k][1] = p->y - d * std::cos(a);
      points[k][2] = p->z;
      const float from[3] = {points[k][0], points[k][1], p->z + 1.0f};
      float height = p->z;
      if (h.groundBelow && h.groundBelow(battle->scene, base, from, &height)) points[k][2] = height;
    }
    const float values[10] = {a * 57.29578f, p->x, p->y, p->z, points[0][0], points[0][1], points[0][2],
                              points[1][0], points[1][1], points[1][2]};
    for (int32_t v = 0; v < 10; ++v) {
      const ScriptValue value{values[v], 0, 1};
      base->SetChrWork(&value, 36 + v);
    }
  }
}

// ---- The game's own effect and ground calls ------------------------------------------------------

EffectHandle intercept_world::PlayEffect(InterceptBattle* battle, int32_t effectId, const float* at, float scale,
                                         bool /*viaManager*/) {
  const Vec4 pos{at[0], at[1], at[2], 1.0f};
  const Vec4 size{scale, scale, scale, 1.0f};
  const EffectDataHandle set =
      battle && battle->effectFile ? battle->effectFile : ResolveEffectSet("SYSTEM", effectId, nullptr);
  return SpawnEffectAt(0, set, effectId, &pos, nullptr, &size, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, 1.0f, 1.0f);
}

EffectHandle intercept_world::PlayScreenEffect(InterceptBattle* battle, int32_t effectId, float x, float y) {
  if (!battle || !battle->game || effectId <= 0) return 0;
  return EffectBridge::PlayEffect2D(battle->game->effects, 0, battle->effectFile, static_cast<uint32_t>(effectId), x, y,
                                    0.0f, 1.0f, 1.0f, 1.0f);
}

void intercept_world::StopEffect(InterceptBattle* battle, EffectHandle handle) {
  if (battle && battle->game) EffectBridge::StopEffect(battle->game->effects, handle, true);
}

bool intercept_world::GroundBelow(GameScene* scene, CCharMgr* excluded, const float* from, float* height) {
  if (!scene) return false;
  const Vec4 start{from[0], from[1], from[2], 1.0f};
  const Vec4 move{0.0f, 0.0f, -10000.0f, 0.0f};
  Vec4 hit{};
  if (!MapRayTest(scene, excluded, &start, &move, &hit, nullptr, 1, nullptr)) return false;
  *height = hit.z;
  return true;
}
