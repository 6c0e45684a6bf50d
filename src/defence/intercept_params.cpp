#include "defence/intercept_params.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "defence/intercept_battle.h"
#include "defence/intercept_internal.h"
#include "defence/intercept_waves.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/errorlog.h"
#include "table/balance.h"
#include "table/npc_param_table.h"

namespace {

constexpr int32_t kJoinedFlag = 674;
constexpr int32_t kUpgradeWordA = 9850;
constexpr int32_t kUpgradeWordB = 9851;

int32_t Nearest(double x) { return RoundAway(x); }

// The balance row of each row kind; -1 for the kinds that are not rows.
int32_t RowOfKind(int32_t kind) {
  using R = BalanceRowId;
  static const R kRows[] = {R::INTBTL_BNS_BREAK,      R::INTBTL_BNS_AERIALFINISH, R::INTBTL_BNS_SKILLFINISH,
                            R::INTBTL_BNS_MULTIKILL,  R::INTBTL_BNS_QUICKKILL,    R::INTBTL_BNS_QUICKKILL,
                            R::INTBTL_BNSW_FLASHMOVE, R::INTBTL_BNSW_FLASHGUARD,  R::INTBTL_BNSW_EXTRASKILL,
                            R::INTBTL_BNSW_ALLKILL,   R::INTBTL_BNSW_NODAMAGE,    R::INTBTL_BNSW_BONFIRE,
                            R::INTBTL_BNSW_BONFIRE,   R::INTBTL_BNSW_BONFIRE,     R::INTBTL_BNSS_TIMESPD,
                            R::INTBTL_BNSS_SAVEBASE,  R::INTBTL_BNSS_SAVETRAP,    R::INTBTL_BNSS_KILLRATE,
                            R::INTBTL_BNSS_DAMAGERATE, R::INTBTL_BNSS_LEFTWAVE,   R::INTBTL_BNSS_BONFIRE,
                            R::INTBTL_BNSS_GENERATOR, R::INTBTL_BNSS_PERFECT};
  const bool row = (kind >= 0 && kind <= 4) || (kind >= 6 && kind <= 11) || (kind >= 14 && kind <= 22);
  return row ? static_cast<int32_t>(kRows[kind]) : -1;
}

bool PastTheScript(const InterceptBattle* battle) { return battle->waveNumber > GetWaveTotal(battle); }

// 3000 for a wave finished in half its length or less, falling to 1 just before the length.
int32_t WaveSpeedValue(const InterceptBattle* battle) {
  const int32_t elapsed = Nearest(battle->waveElapsed * 0.033333335f);
  const WaveRecord* previous = WaveAt(&battle->waveScript, battle->waveNumber - 1);
  const int32_t limit = Nearest((previous ? previous->length : 0) * 0.033333335f);
  int32_t value = 0;
  if (elapsed < limit) {
    const float g = 2.0f * (1.0f - std::clamp(static_cast<float>(elapsed) / static_cast<float>(limit), 0.5f, 1.0f));
    value = Nearest(g * 3000.0f);
    if (g > 0.0f && value == 0) value = 1;
  }
  return PastTheScript(battle) ? value / 100 : value;
}

// The row index of a "Pen_" name, -1 when the name has no number.
int32_t PowerfulIndex(const char* name) {
  if (std::strncmp(name, "Pen_", 4) != 0) return -1;
  char* end = nullptr;
  const long n = std::strtol(name + 4, &end, 10);
  return end != name + 4 && n >= 0 && n <= INT32_MAX ? static_cast<int32_t>(n) : -1;
}

// 20000 when every powerful enemy that has come is down, in proportion otherwise.
int32_t PowerfulValue(const InterceptBattle* battle) {
  const CInterceptWave& script = battle->waveScript;
  const int32_t rows = script.powerful ? script.powerfulCount : 0;
  int32_t n = rows, alive = 0;
  ForEachLiveChr([&](CCharMgr* c) {
    if (!(c->m_kind & 4)) return;
    const int32_t index = PowerfulIndex(c->m_name);
    if (index < 0 || index >= rows) return;
    if (battle->waveNumber < script.powerful[index].wave) {
      --n;
    } else if (EffectiveLife(c) >= 1.0f && InPlay(c)) {
      ++alive;
    }
  });
  if (n <= 0) return 0;
  return Nearest(static_cast<float>(std::max(n - alive, 0)) / static_cast<float>(n) * 20000.0f);
}

// The number at the start of text; false when there is no digit.
bool ReadNumber(const char* text, int base, long* out) {
  char* end = nullptr;
  *out = std::strtol(text, &end, base);
  return end != text;
}

}  // namespace

int32_t GetInterceptValue(const InterceptBattle* battle, int32_t kind) {
  if (const int32_t row = RowOfKind(kind); row >= 0) {
    const int32_t value = GetBalanceInt(row, 0);
    return kind == 10 && PastTheScript(battle) ? value / 100 : value;
  }
  switch (kind) {
    case 5:
      return 5000;
    case 12:
      return PastTheScript(battle) ? 50 : 5000;
    case 13:
      return WaveSpeedValue(battle);
    case 23: {
      const int32_t rate = GetDominationRate2(battle);
      return rate > 500 ? Nearest(static_cast<float>(rate) * 10.0f) : 0;
    }
    case 24:
      return PowerfulValue(battle);
    case 26:
    case 27:
    case 28:
    case 29: {
      static constexpr int32_t kSeconds[] = {30, 60, 120, 180};
      return GetTimeUnderPar(battle) >= kSeconds[kind - 26] ? 10000 : 0;
    }
    case 30:
      return 50;
    default:
      return 0;
  }
}

bool GetInterceptEnemyScore(const InterceptBattle* battle, const char* name, int32_t* score, float* spawnTime) {
  if (!battle || !name) return false;
  const CInterceptWave& script = battle->waveScript;
  long a = 0, b = 0;
  if (std::strncmp(name, "Wv_", 3) == 0) {
    const char* second = std::strchr(name + 3, '_');
    if (!second || !ReadNumber(name + 3, 10, &a) || !ReadNumber(second + 1, 10, &b)) return false;
    if (a < 0 || a > INT32_MAX || b < 0 || b > INT32_MAX) return false;
    const WaveGroupRow* row = WaveGroupAt(&script, static_cast<int32_t>(a), static_cast<int32_t>(b));
    const EnemyDefine* define = row ? WaveDefineAt(&script, row->define) : nullptr;
    if (!define) return false;
    *score = define->score;
    *spawnTime = row->spawnTime;
    return true;
  }
  if (std::strncmp(name, "Gen_", 4) == 0) {
    const char* second = std::strchr(name + 4, '_');
    const char* third = second ? std::strchr(second + 1, '_') : nullptr;
    if (!third || !ReadNumber(name + 4, 10, &a) || !ReadNumber(second + 1, 10, &b)) return false;
    if (a < 0 || a >= kWaveGeneratorSections || b < 0) return false;
    const GeneratorRow* rows = script.generatorLists[a];
    if (!rows || b >= script.generatorCounts[a]) return false;
    *score = rows[b].score;
    *spawnTime = static_cast<float>(std::strtoul(third + 1, nullptr, 16));
    return true;
  }
  if (std::strncmp(name, "Pen_", 4) == 0) {
    const int32_t index = PowerfulIndex(name);
    if (!script.powerful || index < 0 || index >= script.powerfulCount) return false;
    const EnemyDefine* define = WaveDefineAt(&script, script.powerful[index].define);
    if (!define) return false;
    *score = define->score;
    *spawnTime = 0.0f;
    return true;
  }
  if (std::strcmp(name, "IBoss") == 0) {
    *score = script.boss.score;
    *spawnTime = 0.0f;
    return true;
  }
  return false;
}

float SupporterPointFactor(const InterceptBattle* battle, int32_t supporterId) {
  float f = std::max(0.6f - 0.065f * static_cast<float>(battle->waveScript.waveCount), 0.01f);
  if (InterceptStageKind(battle) == 7) f *= 0.5f;
  if (supporterId == 1 || (supporterId >= 13 && supporterId <= 18)) f *= 0.9f;
  if (supporterId == 1) f *= 0.3f;
  return f;
}

int32_t SupporterLevel(const GameContext* game, int32_t supporterId) {
  const NpcParamRow* row = game ? FindNpcParam(game->npcParams.get(), supporterId) : nullptr;
  if (!row || row->levelFlag < 0) return 0;
  if (row->levelFlag >= kGameFlagCount) {
    ErrorLog("GetFlag flag_no over\n");
    return 0;
  }
  return game->gameFlags[row->levelFlag];
}

int32_t ComputePartyStrength(const GameContext* game) {
  if (!game) return 0;
  const uint32_t joined = static_cast<uint32_t>(game->gameFlags[kJoinedFlag]);
  int32_t sum = 0;
  for (int32_t id = 0; id < kSupporters; ++id) {
    if (!(joined & (1u << id))) continue;
    switch (SupporterLevel(game, id)) {
      case 1:
        sum += 12;
        break;
      case 2:
        sum += 15;
        break;
      case 3:
        sum += 20;
        break;
      default:
        sum += 10;
        break;
    }
  }
  const uint32_t c = static_cast<uint32_t>(game->gameFlags[kUpgradeWordA]);
  const uint32_t d = static_cast<uint32_t>(game->gameFlags[kUpgradeWordB]);
  const auto u = [](uint32_t level, float k) { return static_cast<float>(level) * k + 1.0f; };
  const float f = u((c >> 4) & 15u, 0.1f);
  const float e = u((c >> 16) & 15u, 0.2f);
  const float h = u(c >> 28, 0.2f);
  const float l = u((d >> 8) & 15u, 0.2f);
  const float g = u((d >> 20) & 15u, 0.1f);
  const float s = std::sqrt(static_cast<float>((d >> 16) & 15u));
  const float m = (g * g * s + f * f) * 25.0f + e * e * 11.2f + l * l * ((d & 0xF0u) ? 22.4f : 0.0f) +
                  h * h * ((c & 0x0F000000u) ? 16.8f : 0.0f);
  return sum + Nearest(m);
}

int32_t GetSupportCutInEffect(int32_t supporterId) {
  if (supporterId < 0 || supporterId > 18) return -1;
  const int32_t row = static_cast<int32_t>(BalanceRowId::SYSEFX_INT_CUTIN_HULVER) + supporterId;
  return static_cast<int32_t>(GetBalanceValue(row, 0));
}

void MarkAllCharactersForKind7(const InterceptBattle* battle) {
  if (InterceptStageKind(battle) != 7) return;
  ForEachLiveChr([](CCharMgr* c) {
    if (c->m_kind & 0xF) c->m_flags |= 8u;
  });
}

// ---- What the services read of the game --------------------------------------------------------

int32_t BattleFlag(const InterceptBattle* battle, int32_t n) {
  const GameContext* game = battle->game;
  return game && n >= 0 && n < kGameFlagCount ? game->gameFlags[n] : 0;
}

void SetBattleFlag(InterceptBattle* battle, int32_t n, int32_t value) {
  if (battle->game && n >= 0 && n < kGameFlagCount) battle->game->gameFlags[n] = value;
}

bool SupporterJoined(const InterceptBattle* battle, int32_t id) {
  return id >= 0 && id < kSupporters && (static_cast<uint32_t>(BattleFlag(battle, kJoinedFlag)) & (1u << id));
}

int32_t JoinedSupporters(const InterceptBattle* battle) {
  int32_t n = 0;
  for (int32_t id = 0; id < kSupporters; ++id) n += SupporterJoined(battle, id) ? 1 : 0;
  return n;
}

int32_t GameOverState(const InterceptBattle* battle) { return battle->scene ? battle->scene->gameOverStage : 0; }

CCharMgr* BattleLeader(const InterceptBattle* battle) { return SceneLeader(battle->scene); }

CCharMgr* BattlePartyMember(const InterceptBattle* battle, int32_t position) {
  return ScenePartyMember(battle->scene, position);
}
