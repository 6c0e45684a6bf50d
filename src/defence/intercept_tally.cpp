#include "defence/intercept_tally.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "chara/char_status.h"
#include "defence/intercept_battle.h"
#include "defence/intercept_internal.h"
#include "defence/intercept_lifecycle.h"
#include "defence/intercept_navigator.h"
#include "defence/intercept_run_words.h"
#include "defence/intercept_scene.h"
#include "defence/intercept_score.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_state.h"
#include "game/member_records.h"
#include "game/talk_window.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "party/party_items.h"
#include "platform/action_bindings.h"
#include "sound/sound.h"
#include "table/item_table.h"

namespace {

constexpr int32_t kConfirmA = 12, kConfirmB = 13;
constexpr int32_t kTickSound = 1402, kConfirmSound = 999, kRankSound = 1403, kMessageSound = 1088;
constexpr int32_t kSupporterEvent = 8;
constexpr float kAwardsFrom = 160.0f, kAwardsSpan = 120.0f, kAwardsEnd = 280.0f, kRankShown = 320.0f;
constexpr float kEndFrames = 52.0f;
constexpr int32_t kTallyBit = 0x10;
constexpr int32_t kLastStageFlag = 9608, kTierReachedFlag = 9609;
constexpr int32_t kNeverTimed = 10799970;
constexpr int32_t kRecordedStages = 17;
constexpr int32_t kRewardLine = 17, kRewardsHeader = 486, kRankHeader = 448, kStageHeader = 1311;
constexpr int32_t kTierSuffixFirst = 449;

// The score the tally counts: nothing after a defeat.
int32_t TallyScore(const InterceptBattle* b) { return GameOverState(b) == 2 ? 0 : std::max(b->events.total, 0); }

int32_t ShownScore(const InterceptBattle* b) { return RoundAway(std::max(b->events.shown, 0.0f)); }

void TakeScoreSnapshot(InterceptBattle* b) {
  if (b->events.battleScore == 0) b->events.battleScore = TallyScore(b);
}

// The awards from the end of the list while f (0..1) reaches their share.
void AwardSupporters(InterceptBattle* b, float f) {
  InterceptTally& t = b->tally;
  const int32_t n = t.awardCount;
  for (int32_t l = 0; l < n && f >= static_cast<float>(l) / static_cast<float>(n); ++l) {
    SupporterAward& a = t.supporterAwards[n - 1 - l];
    if (a.awarded) continue;
    AddInterceptEvent(&b->events, static_cast<int32_t>(a.points), kSupporterEvent, static_cast<int32_t>(a.supporter));
    a.awarded = 1;
  }
}

bool Confirmed(const InterceptBattle* b) {
  const PadBindings* pad = b->game ? b->game->padBindings.get() : nullptr;
  return pad && (IsPadTriggered(*pad, kConfirmA, 1) == 1 || IsPadTriggered(*pad, kConfirmB, 1) == 1);
}

bool OnBoard(int32_t id) { return id != kSupporterOne && (id < 13 || id > 18); }

void BuildSupporterLists(InterceptBattle* b) {
  InterceptTally& t = b->tally;
  t.awardCount = t.boardCount = 0;
  for (int32_t id = 0; id < kSupporters; ++id) {
    if (!SupporterJoined(b, id)) continue;
    const SupporterAward a{static_cast<uint32_t>(b->supportPoints[id]), static_cast<uint32_t>(id), 0};
    t.supporterAwards[t.awardCount++] = a;
    if (OnBoard(id)) t.supporterBoard[t.boardCount++] = a;
  }
  std::qsort(t.supporterBoard, static_cast<size_t>(t.boardCount), sizeof(SupporterAward), CompareIntDescending);
}

void StageBonuses(InterceptBattle* b) {
  switch (InterceptStageKind(b)) {
    case 5:
      CheckBonusLeftWave(b);
      CheckBonusGenerator(b);
      CheckBonusPerfect(b);
      CheckBossEscapePenalty(b);
      break;
    case 6:
      CheckBonusTimeSpeed(b);
      CheckBonusDomination(b);
      CheckBonusPowerfulDefeat(b);
      break;
    case 7:
      CheckBonusTime180(b);
      CheckBonusTime120(b);
      CheckBonusTime60(b);
      CheckBonusTime30(b);
      break;
    default:
      CheckBonusTimeSpeed(b);
      CheckBonusSaveBase(b);
      CheckBonusSaveTrap(b);
      CheckBonusKillRate(b);
      break;
  }
}

InterceptStageRecord* FindRecord(GameScene* scene, int32_t stageId) {
  for (InterceptStageRecord& r : scene->services.stageRecords)
    if (r.stage == stageId) return &r;
  return nullptr;
}

InterceptRewardInputs RewardInputs(const InterceptBattle* b) {
  const InterceptStageRecord* record = b->scene ? FindRecord(b->scene, b->stageId) : nullptr;
  // A lost battle gives nothing: the reward computations see the defeat as the mode that
  // withholds every reward.
  const uint8_t mode = GameOverState(b) == 2 ? uint8_t{2} : b->scene ? b->scene->battleMode : uint8_t{0};
  return InterceptRewardInputs{b, record ? record->bits : -1, mode,
                               BattleFlag(b, intercept_run::kRewardLock), b->scene};
}

void ResetRewards(InterceptRewardBlock* block) {
  for (int32_t i = 0; i < 4; ++i) {
    block->items[i] = -1;
    block->counts[i] = 0;
  }
}

// Appends a text, cut at a UTF-8 boundary when the message is full.
void Append(char (&message)[kTalkTextBytes], const char* text) {
  const size_t used = std::strlen(message);
  if (used + 1 < sizeof message) SafeFormatUtf8(message + used, sizeof message - used, "%s", text);
}

bool TalkWindowBusy(const TalkWindow& w) { return w.active || w.openTimer > 0.0f; }

// One reward block as one message; true when the phase moves on (nothing was left to give).
bool RewardMessage(InterceptBattle* b) {
  InterceptTally& t = b->tally;
  GameScene* scene = b->scene;
  if (!scene) return true;
  TalkWindow& window = scene->talkWindows[0];
  if (TalkWindowBusy(window)) return false;
  char message[kTalkTextBytes] = {};
  InterceptRewardBlock* block = &t.pickRewards;
  if (t.tallyPhase == 4) {
    Append(message, LiteralText(kStageHeader));
    Append(message, "\n");
    block = &t.stageRewards;
  } else if (t.tallyPhase == 5) {
    Append(message, LiteralText(kRankHeader));
    Append(message, "\n");
    block = &t.rankRewards;
  }
  Append(message, LiteralText(kRewardsHeader));
  bool gave = false;
  for (int32_t slot = 3; slot >= 0; --slot) {
    const int32_t item = block->items[slot], count = block->counts[slot];
    block->items[slot] = -1;
    block->counts[slot] = 0;
    const ItemEntry* entry = item >= 0 && count >= 1 ? PartyItemEntry(scene, item) : nullptr;
    if (!entry) continue;
    // No bag holds more than the type's limit: a larger count from the stage table stops there.
    const int32_t copies = std::min(count, ItemStackLimitOfType(entry->type));
    for (int32_t k = 0; k < copies; ++k) ItemObtain(scene, item, true);
    const char* suffix = t.tallyPhase == 4 ? "" : LiteralText(kTierSuffixFirst + slot);
    char line[kTalkTextBytes];
    CheckedFormat(line, sizeof line, LiteralText(kRewardLine), {entry->value7, entry->name, count, suffix});
    Append(message, "\n");
    Append(message, line);
    gave = true;
  }
  t.tallyStep = 0;
  t.tallyTimer = 0.0f;
  if (!gave) {
    if (t.tallyPhase == 4) {
      t.tallyPhase = 7;
      t.tallyTimer = kEndFrames;
    } else {
      t.tallyPhase -= 1;
    }
    return true;
  }
  TalkWindowSetText(&window, nullptr, message, nullptr, nullptr, 0);
  window.style = 2;
  window.prompt = 1;
  PlaySE3D(kMessageSound, 100);
  ClearGameInput(b->game);
  return false;
}

void PhaseThree(InterceptBattle* b, float dt, bool confirm) {
  InterceptTally& t = b->tally;
  switch (t.tallyStep) {
    case 0:
      t.tallyTimer += dt;
      if (confirm || t.tallyTimer >= kAwardsEnd) {
        t.tallyTimer = kAwardsEnd;
        t.tallyStep = 1;
      }
      break;
    case 1:
      if (confirm) {
        PlaySE3D(kConfirmSound, 100);
        t.tallyStep = 2;
      }
      break;
    case 2: {
      t.tallyTimer += dt;
      CheckBonusDamageRate(b);
      TakeScoreSnapshot(b);
      AwardSupporters(b, 1.0f);
      StageBonuses(b);
      AdvanceScoreDisplay(b, 1000.0f);
      InterceptTallyComputeRewards(b);
      if (t.tallyTimer > kRankShown) {
        InterceptNotify(b, 8, t.tallyRank, 0);
        PlaySE3D(kRankSound, 100);
        t.tallyStep = 3;
      }
      break;
    }
    default:
      t.tallyTimer += dt;
      if (!confirm) break;
      RecordInterceptResult(b);
      PlaySE3D(kConfirmSound, 100);
      t.rewardDim = 0.0f;
      if (!t.stageRewardsComputed) {
        t.stageRewardsComputed = 1;
        ComputeInterceptStageRewards(&b->stageTable, RewardInputs(b), b->stageId, &t.stageRewardFlag,
                                     t.stageRewards.items, t.stageRewards.counts);
      }
      t.tallyPhase = 6;
      t.tallyStep = 0;
      t.tallyTimer = 0.0f;
      break;
  }
}

void FinishTally(InterceptBattle* b) {
  SetBattleFlag(b, kLastStageFlag, b->stageId);
  SetBattleFlag(b, kTierReachedFlag, b->tally.tallyRank >= 0 ? 1 : 0);
  SetBattleFlag(b, intercept_run::kStartCallLock, 0);
  SetBattleFlag(b, intercept_run::kRewardLock, 0);
  SetBattleFlag(b, intercept_run::kFourthRunWord, 0);
  SetBattleFlag(b, intercept_run::kRunningWord, 0);
  RecordInterceptResult(b);
  const InterceptTally kept = b->tally;
  InterceptTallyReset(b);
  b->tally.rewardsComputed = kept.rewardsComputed;
  b->tally.stageRewardsComputed = kept.stageRewardsComputed;
  if (b->scene) b->scene->sceneState &= ~static_cast<uint32_t>(kTallyBit);
  SetInterceptState(b, kInterceptResult);
  if (b->returnPoint.valid) InterceptLeave(b);
  else SetInterceptState(b, kInterceptFinished);
}

bool AllStagesReach(const GameScene* scene, int32_t code) {
  for (int32_t id = 1; id <= kRecordedStages; ++id) {
    bool found = false;
    for (const InterceptStageRecord& r : scene->services.stageRecords)
      if (r.stage == id && (r.bits & 0xF) >= code) found = true;
    if (!found) return false;
  }
  return true;
}

bool AnyStageReaches(const GameScene* scene, int32_t code) {
  for (const InterceptStageRecord& r : scene->services.stageRecords)
    if (r.stage >= 1 && r.stage <= kRecordedStages && (r.bits & 0xF) >= code) return true;
  return false;
}

float PartyMaximumLife(const InterceptBattle* b) {
  float sum = 0.0f;
  for (int32_t p = 0; p < 4; ++p)
    if (CCharMgr* c = BattlePartyMember(b, p)) sum += MaximumLife(c);
  return sum;
}

}  // namespace

void InterceptTallyReset(InterceptBattle* b) {
  InterceptTally& t = b->tally;
  t = InterceptTally{};
  ResetRewards(&t.rankRewards);
  ResetRewards(&t.pickRewards);
  ResetRewards(&t.stageRewards);
  t.tallyRank = -1;
  t.stageRewardFlag = -1;
}

void UpdateInterceptTally(InterceptBattle* b, float dt) {
  InterceptTally& t = b->tally;
  b->navigatorBusy = std::max(b->navigatorBusy - dt, 0.0f);
  const int32_t shownBefore = ShownScore(b);
  if (t.tallyPhase == 3) {
    const float f = std::min((t.tallyTimer - kAwardsFrom) / kAwardsSpan, 1.0f);
    if (f > 0.0f) {
      TakeScoreSnapshot(b);
      AwardSupporters(b, f);
    }
  }
  AdvanceScoreDisplay(b, dt);
  if (t.tallyPhase == 3 && ShownScore(b) > shownBefore) PlaySE3D(kTickSound, 100);
  const bool confirm = Confirmed(b);
  switch (t.tallyPhase) {
    case 0:
      t.tallyPhase = 1;
      t.tallyTimer = 0.0f;
      break;
    case 1:
      if (t.tallyTimer >= 10.0f) {
        BuildSupporterLists(b);
        t.tallyPhase = 3;
        t.tallyStep = 0;
        t.tallyTimer = 0.0f;
      } else {
        t.tallyTimer += dt;
      }
      break;
    case 3:
      PhaseThree(b, dt, confirm);
      break;
    case 4:
    case 5:
    case 6:
      if (!RewardMessage(b)) t.rewardDim = std::min(t.rewardDim + dt * 0.5f, 1.0f);
      break;
    case 7:
      if (t.tallyTimer <= 0.0f) {
        t.tallyPhase = 8;
        t.tallyTimer = 0.0f;
        break;
      }
      if (t.rewardDim > 0.0f) t.rewardDim = std::max(t.rewardDim - dt * 0.5f, 0.0f);
      t.tallyTimer -= dt;
      if (confirm || t.tallyTimer < 0.0f) t.tallyTimer = 0.0f;
      break;
    case 8:
      FinishTally(b);
      break;
    default:
      break;
  }
}

void RecordInterceptResult(InterceptBattle* b) {
  GameScene* scene = b->scene;
  if (!scene) return;
  const int32_t score = TallyScore(b);
  const int32_t code = b->tally.tallyRank + 2;
  InterceptStageRecord* record = FindRecord(scene, b->stageId);
  if (!record || record->bestScore < score || (record->bits & 0xF) < code) {
    InterceptStageRecord* slot = record ? record : FindRecord(scene, 0);
    if (slot) {
      // A slot the stage load placed (rank code 0) has no time of its own yet.
      const bool timed = record && (record->bits & 0xF) != 0;
      const InterceptStageRecord old = record ? *record : InterceptStageRecord{};
      const int32_t kills = b->battleKills;
      const int32_t killRate = RoundAway(static_cast<double>(kills) / std::max(kills + b->battleMissed, 1) * 100.0);
      const double seconds = std::clamp(std::trunc(static_cast<double>(b->battleClock) / 30.0), 0.0,
                                        static_cast<double>(kNeverTimed));
      const float life = PartyMaximumLife(b);
      slot->stage = b->stageId;
      slot->bits = static_cast<uint8_t>((std::max(code, old.bits & 0xF) & 0xF) | 0x10);
      slot->killRate = static_cast<uint8_t>(std::clamp(std::max(killRate, static_cast<int32_t>(old.killRate)), 0, 255));
      slot->bestScore = record ? std::max(score, old.bestScore) : score;
      slot->bestTime = std::min(static_cast<int32_t>(seconds), timed ? old.bestTime : kNeverTimed);
      slot->damagePercent = life >= 1.0f ? RoundAway(static_cast<double>(b->damageTaken[0]) / life * 100.0) : 0;
    }
  }
  if (GameOverState(b) != 0 || b->stageId < 1 || b->stageId > kRecordedStages || !b->game) return;
  if (code >= 5) {
    if (AnyStageReaches(scene, 5)) QueueAchievementOnce(b->game, 28);
    if (AllStagesReach(scene, 5)) QueueAchievementOnce(b->game, 30);
  }
  if (AllStagesReach(scene, 2)) QueueAchievementOnce(b->game, 29);
}

void RunInterceptTallyTick(GameScene* scene, float step) {
  InterceptBattle* b = SceneInterceptBattle(scene);
  if (!b) return;
  UpdateInterceptTally(b, step);
  if (b->state != kInterceptFinished) return;
  EndInterceptBattle(scene, false);
  scene->sceneState &= ~static_cast<uint32_t>(kTallyBit);
}

void InterceptTallyComputeRewards(InterceptBattle* battle) {
  InterceptTally& t = battle->tally;
  if (t.rewardsComputed) return;
  t.rewardsComputed = 1;
  ComputeInterceptRewards(&battle->stageTable, RewardInputs(battle), battle->stageId, TallyScore(battle), &t.tallyRank,
                          t.rankRewards.items, t.rankRewards.counts, t.pickRewards.items, t.pickRewards.counts);
}
