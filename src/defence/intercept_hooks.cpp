#include "defence/intercept_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/char_status.h"
#include "defence/defence_area.h"
#include "defence/intercept_battle.h"
#include "defence/intercept_gauges.h"
#include "defence/intercept_internal.h"
#include "defence/intercept_params.h"
#include "defence/intercept_score.h"
#include "fieldobj/defence_objects.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/literal.h"

namespace {

constexpr int32_t kCrystalNoticeFlag = 9611;
constexpr int32_t kBreakBonus = 0;
constexpr int32_t kAerialBonus = 1;
constexpr int32_t kSkillBonus = 2;
constexpr int32_t kMultiKillBonus = 3;
constexpr int32_t kQuickKillBonus = 4;
constexpr int32_t kBonusEvent = 4;
constexpr int32_t kTimeBonusText = 1258;

// A battle past its first wave's start and not suspended.
bool Live(const InterceptBattle* battle) { return battle && battle->state != 9 && IsInterceptActive(battle, true); }

void PushPopup(InterceptBattle* battle, int32_t label, int32_t points) {
  std::memmove(&battle->popups[1], &battle->popups[0], sizeof(PointPopup) * (kInterceptPopups - 1));
  battle->popups[0] = PointPopup{0, 0.0f, 0.0f, label, points, 1};
}

void Bonus(InterceptBattle* battle, int32_t bonus) { ReportInterceptScore(battle, 4, nullptr, bonus); }

// Off the ground by all three of its indicators: run flags, the no-gravity act flag and the
// contact byte.
bool Airborne(CCharMgr* c) {
  return !(c->m_flags & (kCharFlagKnockImmune | kCharFlagHeld | kCharFlagFloating)) &&
         !(c->GetMotionAttrA() & kActNoGravity) && c->m_onGround == 0;
}

void EnemyDefeated(InterceptBattle* battle, CCharMgr* c) {
  int32_t score = 0;
  float spawnTime = 0.0f;
  if (!GetInterceptEnemyScore(battle, c->m_name, &score, &spawnTime) || score <= 0) return;
  const float now = battle->battleClock;
  battle->killTimes[battle->killTimeIndex] = now;
  battle->killTimeIndex = (battle->killTimeIndex + 1) % kInterceptKillRing;
  ++battle->waveKills;
  ++battle->battleKills;
  // The newest kill time and the four before it.
  float t[5];
  for (int32_t k = 0; k < 5; ++k)
    t[k] = battle->killTimes[(battle->killTimeIndex - 1 - k + 2 * kInterceptKillRing) % kInterceptKillRing];
  if (t[0] - t[2] < 30.0f && t[1] - t[3] >= 30.0f && t[2] - t[4] >= 30.0f) Bonus(battle, kMultiKillBonus);
  if (now - spawnTime < 150.0f) Bonus(battle, kQuickKillBonus);
  if (Airborne(c)) Bonus(battle, kAerialBonus);
  AwardSupportPoints(battle, score);
  battle->enemyHpLeft = std::max(battle->enemyHpLeft - 1.0f, 0.0f);
  battle->enemyGaugeFlash = 10.0f;
  AddInterceptEvent(&battle->events, score, 0, c->m_typeId);
}

void CrystalDestroyed(InterceptBattle* battle, CCharMgr* c) {
  if (!c->IsItcCrystal()) return;
  const auto* crystal = static_cast<CItcObj_Crystal*>(c);
  const int32_t value = crystal->m_crystalWord;
  const int32_t points = crystal->m_battleNotice ? 2500 : value * 1000;
  if (BattleFlag(battle, kCrystalNoticeFlag) == 0) {
    CCharMgr* leader = BattleLeader(battle);
    AddSP(battle->scene, RoundAway(value * 3000.0), leader, leader, false, true);
    AddEXGauge(battle->scene, RoundAway(value * 1125000.0), leader, leader, false, true);
  }
  AwardSupportPoints(battle, points);
  AddInterceptEvent(&battle->events, points, 3, 0);
}

// The text's first %d becomes the number and %% a percent sign; nothing else of it is read as a
// format (the text comes from a data file). At most size - 1 bytes, no UTF-8 sequence split.
void FormatNumber(char* out, size_t size, const char* format, int32_t number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", number);
  size_t n = 0;
  bool used = false;
  const auto put = [&](char ch) {
    if (n + 1 < size) out[n++] = ch;
  };
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 'd' && !used) {
      for (const char* q = digits; *q; ++q) put(*q);
      used = true;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      put('%');
      ++p;
    } else {
      put(*p);
    }
  }
  // A cut inside a multi-byte character drops its leading bytes.
  size_t end = n;
  while (end > 0 && (static_cast<unsigned char>(out[end - 1]) & 0xC0) == 0x80) --end;
  if (end > 0 && static_cast<unsigned char>(out[end - 1]) >= 0xC0) {
    const unsigned char lead = static_cast<unsigned char>(out[end - 1]);
    const size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (n - (end - 1) < want) n = end - 1;
  }
  out[n] = 0;
}

}  // namespace

void ReportInterceptScore(InterceptBattle* battle, int32_t kind, CCharMgr* subject, int32_t bonus) {
  if (kind == 4 && InterceptStageKind(battle) == 7) return;
  switch (kind) {
    case 0:
      if (subject) EnemyDefeated(battle, subject);
      break;
    case 2: {
      if (!subject) break;
      const double left = GetWaveTotal(battle) - battle->waveNumber;
      const int32_t points = RoundAway(10000.0 + 515.0 * left * (left + 1.0));
      AwardSupportPoints(battle, points);
      AddInterceptEvent(&battle->events, points, 2, subject->m_typeId);
      break;
    }
    case 3:
      if (subject) CrystalDestroyed(battle, subject);
      break;
    case 4: {
      const int32_t points = GetInterceptValue(battle, bonus);
      PushPopup(battle, bonus, points);
      AddInterceptEvent(&battle->events, points, kBonusEvent, bonus);
      break;
    }
    default:
      break;
  }
}

int32_t AwardSupportPoints(InterceptBattle* battle, int32_t points) {
  const float f = static_cast<float>(points) / static_cast<float>(std::max(1, JoinedSupporters(battle) / 2));
  static constexpr float kBase[8] = {0.072f, 0.24f, 0.001f, 0.0033333336f, 0.0045f, 0.015f, 0.016f, 0.05333334f};
  const int32_t stage = InterceptStageKind(battle);
  const float scale = stage == 5 ? 1.0f : stage == 7 ? 0.2f : 1.0f + battle->tide / 1000.0f;
  float k[8];
  for (int32_t i = 0; i < 8; ++i) k[i] = kBase[i] * scale;
  const StageEntry* entry = InterceptStageEntry(battle);
  int32_t given = 0;
  for (int32_t i = 0; i < kSupporters; ++i) {
    if (!SupporterJoined(battle, i)) continue;
    const float level = static_cast<float>(SupporterLevel(battle->game, i));
    const float support = entry ? static_cast<float>(std::clamp(entry->supportLevels[i], 0, 5)) : 3.0f;
    const float g1 = level * f, i1 = support * f, h1 = support * g1;
    const float r = static_cast<float>(hal::CrtRand() % 20);
    const float sum = r * (k[2] * h1 + k[3] * g1 + k[4] * i1 + k[5] * f) + k[6] * h1 + k[1] * f + k[0] * i1 + k[7] * g1;
    given = RoundAway(SupporterPointFactor(battle, i) * sum);
    battle->supportPoints[i] += given;
  }
  return given;
}

void AwardSkillFinish(InterceptBattle* battle, CCharMgr* monster) {
  int32_t score = 0;
  float spawnTime = 0.0f;
  if (!monster || !GetInterceptEnemyScore(battle, monster->m_name, &score, &spawnTime) || score <= 0) return;
  if (InterceptStageKind(battle) == 7) return;
  const int32_t points = GetInterceptValue(battle, kSkillBonus);
  PushPopup(battle, kSkillBonus, points);
  AddInterceptEvent(&battle->events, points, kBonusEvent, kSkillBonus);
}

float AddLeaderDamage(InterceptBattle* battle, float damage) {
  battle->damageTaken[0] += damage;
  battle->damageTaken[1] += damage;
  return battle->damageTaken[0];
}

void MarkLeaderHit(InterceptBattle* battle) { battle->leaderHitWave = battle->leaderHitBattle = 1; }

void SettleInterceptBattle(InterceptBattle* battle) {
  const bool boss = InterceptStageKind(battle) == 5;
  const int32_t head = boss ? 630 : 240;
  const int32_t n = GetWaveTotal(battle);
  bool success = true;
  if (boss) {
    CCharMgr* b = BattleChr(battle->objects[kInterceptBossSlot]);
    success = b && b->StateWordNotTwo() && EffectiveLife(b) < 1.0f;
  } else if (GameOverState(battle) != 0) {
    success = false;
  } else {
    // Only the base slots hold what a wave defends, however many waves there are.
    for (int32_t w = 0; w < std::min(n, kInterceptBases); ++w) {
      CCharMgr* base = BattleChr(battle->objects[w]);
      if (base && EffectiveLife(base) < 1.0f) success = false;
    }
  }
  if (!success) {
    for (int32_t i = 0; i < kInterceptDefended; ++i)
      if (CCharMgr* c = BattleChr(battle->objects[i])) SetCurrentHp(c, 0.0f);
    return;
  }
  float allowance = 0.0f;
  for (int32_t w = 0; w < n; ++w)
    allowance += static_cast<float>(head + (boss ? 1350 : GetWaveDuration(&battle->waveScript, w)));
  float rest = (allowance - battle->battleClock) * 1.5f;
  // The deck walk wraps at the deck's size: an empty deck reads its first entry only.
  const int32_t deckSize = std::clamp(battle->supportDeckCount, 1, static_cast<int32_t>(std::size(battle->supportDeck)));
  if (battle->supportDeckPos < 0 || battle->supportDeckPos >= deckSize) battle->supportDeckPos = 0;
  while (rest > 0.0f) {
    rest -= battle->supportTimerB;
    const int32_t s = battle->supportDeck[battle->supportDeckPos];
    if (SupporterJoined(battle, s)) {
      const float level = static_cast<float>(SupporterLevel(battle->game, s));
      const float k = static_cast<float>(850 + hal::CrtRand() % 200) * (1.0f + level * 0.13333334f);
      battle->supportPoints[s] += RoundAway(SupporterPointFactor(battle, s) * k);
      battle->supportTimerB = 300.0f;
    } else {
      battle->supportTimerB = 90.0f;
    }
    battle->supportDeckPos = (battle->supportDeckPos + 1) % deckSize;
  }
}

void ShowCrystalTimeBonus(InterceptBattle* battle) {
  if (BattleFlag(battle, kCrystalNoticeFlag) != 0) return;
  // Before the first wave, or without waves, there is no wave to add the time to; past the ten
  // allowances the last one takes it.
  const int32_t wave = std::min(battle->waveNumber, battle->waveScript.waveCount - 1);
  if (wave < 0) return;
  battle->waveTimeBonus[std::min(wave, kInterceptTimeBonusWaves - 1)] += 900.0f;
  char text[16];
  FormatNumber(text, sizeof text, LiteralText(kTimeBonusText), 31);
  if (const auto caption = GetDefenceArea().timeBonusCaption) caption(text, 90);
}

int32_t GetInterceptPrepare(const InterceptBattle* battle, int32_t* stageId) {
  if (stageId) *stageId = battle->stageId;
  return battle->prepareValue;
}

void AddStageRecordSlot(GameScene* scene, int32_t stageId) {
  InterceptStageRecord* records = scene->services.stageRecords;
  for (int32_t i = 0; i < kInterceptStageRecords; ++i)
    if (records[i].stage == stageId) return;
  for (int32_t i = 0; i < kInterceptStageRecords; ++i) {
    if (records[i].stage != 0) continue;
    records[i] = InterceptStageRecord{stageId, 0x10, 0, 0, 0, 0};
    return;
  }
}

// ---- The reports --------------------------------------------------------------------------------

void InterceptOnHpChange(GameScene* scene, CCharMgr* c, float amount, float shownHp, float shownMax,
                         const CCharMgr*) {
  InterceptBattle* battle = SceneInterceptBattle(scene);
  if (!Live(battle) || amount >= 0.0f) return;
  InterceptLock hold(battle);
  const float m = std::fabs(amount);
  const bool down = shownHp >= 1.0f && shownHp + amount < 1.0f;
  if (c->m_kind & 4) {
    int32_t score = 0;
    float spawnTime = 0.0f;
    if (c->StateWordNotTwo() && shownHp >= 1.0f && GetInterceptEnemyScore(battle, c->m_name, &score, &spawnTime)) {
      // A blow far past what the enemy had left scores twice its share.
      const double o = std::min(shownMax > 0.0f ? m / shownMax : 1.0f, 1.0f) * static_cast<double>(score);
      const bool plain = m <= 2.0f * shownHp && shownHp + amount >= -0.1f * shownMax;
      const int32_t points = RoundAway(plain ? o : 2.0 * o);
      if (points > 0) AddInterceptEvent(&battle->events, points, 1, 0);
    }
    AdjustMomentum(battle, 1, m, c);
  } else if (c->m_kind & 1) {
    AdjustMomentum(battle, 11, m, c);
    if (down) AdjustMomentum(battle, 12, 0.0f, c);
  } else if (c->m_kind & 2) {
    AdjustMomentum(battle, 8, m, c);
    if (down) AdjustMomentum(battle, 9, 0.0f, c);
  }
}

void InterceptOnStun(GameScene* scene, CCharMgr* c) {
  InterceptBattle* battle = SceneInterceptBattle(scene);
  if (!Live(battle)) return;
  InterceptLock hold(battle);
  AdjustMomentum(battle, 3, 0.0f, c);
}

void InterceptOnHit(GameScene* scene, int32_t what, CCharMgr* object, float amount) {
  InterceptBattle* battle = SceneInterceptBattle(scene);
  if (!battle) return;
  InterceptLock hold(battle);
  const int32_t kind = InterceptStageKind(battle);
  switch (what) {
    case kInterceptBaseHit:
      InterceptMarkBaseHit(battle);
      break;
    case kInterceptEnemyKilled:
      AdjustMomentum(battle, 0, 0.0f, object);
      break;
    case kInterceptLeaderDamaged:
      AddLeaderDamage(battle, amount);
      MarkLeaderHit(battle);
      break;
    case kInterceptPerfectGuard:
      if (kind != 9) battle->bonus.flashGuardDone = 1;
      break;
    case kInterceptFlinch: {
      // A monster's break: its bonus, for a scored enemy.
      int32_t score = 0;
      float spawnTime = 0.0f;
      if (object && kind != 9 && GetInterceptEnemyScore(battle, object->m_name, &score, &spawnTime) && score > 0)
        Bonus(battle, kBreakBonus);
      break;
    }
    case kInterceptSkillFinish:
      AwardSkillFinish(battle, object);
      break;
    case kInterceptBoostStart:
      if (Live(battle)) AdjustMomentum(battle, 4, 0.0f, nullptr);
      break;
    case kInterceptExtraSkill:
      if (Live(battle) && kind != 9) battle->bonus.extraSkillDone = 1;
      break;
    default:
      break;
  }
}

void InterceptOnObjectEvent(GameScene* scene, int32_t event, CCharMgr* object) {
  InterceptBattle* battle = SceneInterceptBattle(scene);
  if (!battle) return;
  InterceptLock hold(battle);
  ReportInterceptScore(battle, event, object);
}

int32_t InterceptDropMask(GameScene* scene) {
  const InterceptBattle* battle = SceneInterceptBattle(scene);
  if (!battle || IsStageKind(battle, 9)) return 3;
  return IsInterceptActive(battle, true) ? 1 : 3;
}
