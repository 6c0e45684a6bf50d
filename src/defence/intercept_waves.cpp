#include "defence/intercept_waves.h"

#include <algorithm>

#include "defence/intercept_battle.h"
#include "defence/intercept_internal.h"
#include "field/async_load.h"
#include "fieldobj/defence_objects.h"

namespace {

// A crystal object (kind bit 8 and the crystal class) with its count value.
bool CrystalValue(CCharMgr* c, int32_t* value) {
  if (!(c->m_kind & 8) || !c->IsItcCrystal()) return false;
  *value = static_cast<CItcObj_Crystal*>(c)->m_crystalWord;
  return true;
}

int32_t SumCrystals(bool fallen) {
  int32_t sum = 0;
  ForEachLiveChr([&](CCharMgr* c) {
    int32_t value = 0;
    if (!CrystalValue(c, &value)) return;
    const bool standing = Standing(c);
    if (fallen ? !standing : standing && InPlay(c)) sum += value;
  });
  return sum;
}

bool StandingWaveEnemy(CCharMgr* c) { return c->m_kind == 4 && NameStarts(c, "Wv_") && Standing(c) && InPlay(c); }

// A generator's spawn interval; an empty cell would divide by zero, so below 1 it counts as 1.
int32_t GeneratorInterval(const InterceptBattle* battle, int32_t g) {
  return std::max(battle->waveScript.generatorSlots[g].interval, 1);
}

}  // namespace

bool AnyWaveEnemyLeft() {
  if (AsyncLoadCount() > 0) return true;
  bool found = false;
  ForEachLiveChr([&](CCharMgr* c) { found = found || StandingWaveEnemy(c); });
  return found;
}

int32_t SumFallenCrystalValue() { return SumCrystals(true); }
int32_t SumStandingCrystalValue() { return SumCrystals(false); }

int32_t CountAliveWaveEnemies() {
  int32_t n = AsyncLoadCount();
  ForEachLiveChr([&](CCharMgr* c) { n += StandingWaveEnemy(c) ? 1 : 0; });
  return n;
}

int32_t CountRemainingEnemies(const InterceptBattle* battle) {
  const int32_t total = GetWaveTotal(battle);
  if (InterceptStageKind(battle) == 5) {
    const int32_t left = total - battle->waveNumber;
    const int32_t elapsed = static_cast<int32_t>(battle->waveElapsed);
    int32_t n = 1;
    for (int32_t g = 0; g < kInterceptGenerators; ++g) {
      CCharMgr* gen = BattleChr(battle->objects[kInterceptGeneratorFirst + g]);
      if (!Standing(gen)) continue;
      const int32_t interval = GeneratorInterval(battle, g);
      n += (1350 / interval + 5) * left + 1350 / interval - elapsed / interval;
    }
    n += 21 * left + 16 - elapsed / 80;
    ForEachLiveChr([&](CCharMgr* c) {
      if (NameStarts(c, "Pen_") && (!c->StateWordNotTwo() || EffectiveLife(c) >= 1.0f)) ++n;
    });
    return n;
  }
  const CInterceptWave& script = battle->waveScript;
  const int32_t kind = GetCurrentWaveKind(battle);
  int32_t n = 0;
  for (int32_t w = std::max(battle->waveNumber, 0); w < total; ++w) {
    const bool current = w == battle->waveNumber;
    switch (kind) {
      case 1:
      case 2:
      case 5:
      case 7:
        if (current || battle->waveCursor <= 0) ++n;
        break;
      case 8:
        ++n;
        break;
      default: {
        const WaveRecord* record = WaveAt(&script, w);
        const int32_t groups = record ? record->groupCount : 0;
        n += current ? groups - battle->waveCursor + (battle->waveCursor != 0 ? 1 : 0) : groups;
        break;
      }
    }
  }
  return n;
}

int32_t GetTimeUnderPar(const InterceptBattle* battle) {
  const int32_t kind = InterceptStageKind(battle);
  const int32_t total = GetWaveTotal(battle);
  int32_t extra = 0;
  if (kind == 7) {
    const int32_t n = std::min(battle->waveScript.waveCount, kInterceptTimeBonusWaves);
    for (int32_t i = 0; i < n; ++i) extra += static_cast<int32_t>(battle->waveTimeBonus[i]);
  }
  const int32_t head = kind == 5 ? 630 : kind == 6 ? 330 : kind == 7 ? 0 : 240;
  int64_t frames = extra;
  for (int32_t w = 0; w < total; ++w) frames += head + (kind == 5 ? 1350 : GetWaveDuration(&battle->waveScript, w));
  const int64_t left = frames / 30 - static_cast<int64_t>(battle->battleClock / 30.0f);
  return static_cast<int32_t>(std::clamp<int64_t>(left, 0, INT32_MAX));
}
