// The rows the wave result panels and the result board are built from: rates, times, scores,
// bonus names and amounts, the stage title, the boss's life, the domination rows, the rank
// stamp and the scrolling supporter list. Each draws at the position and alpha it is given and
// computes its value from the battle every time. The bonus rows call the bonus checks, whose
// first holding call adds the bonus's score event; the rank stamp computes the reward tier when
// the tally has not yet.
#pragma once
#include <cstddef>
#include <cstdint>

#include "defence/intercept_hud_state.h"

struct InterceptBattle;

// ---- Formatters -------------------------------------------------------------------------------
// "%d.%d%%" of thousandths (975: "97.5%").
void FormatRate(char* out, size_t size, int32_t thousandths);
// "%d" with a comma before every further group of three digits (1234567: "1,234,567").
void FormatGrouped(char* out, size_t size, int32_t value);
// The grouped value formatted into literal text 1310 (at most 32 bytes).
void FormatAmount(char* out, size_t size, int32_t value);
// "%d:%02d" of whole seconds; from 100 minutes on "99:59", below 0 "0:00".
void FormatTime(char* out, size_t size, int32_t seconds);
// kills x 1000 / (kills + missed), integer division; 0 when the sum is 0 or less.
int32_t DefeatRate(int32_t kills, int32_t missed);
// (M - D) x 1000 / M rounded half away from zero, at least 0; a 1000 from below 1000 is 999.
int32_t LifeRate(float meanMax, float damage);

struct PartyLife {
  int32_t members;  // counted party slots
  float sum;        // their lives, capped at 9999 for party characters
  float meanMax;    // the mean of their life maxima
};
// The four party slots' lives; a life above its maximum is lowered to it.
PartyLife PartyLifeSum(InterceptBattle* battle);
// The stage's par time in whole seconds.
int32_t InterceptParSeconds(const InterceptBattle* battle);
// Supporter ranks: an entry with the points of the one before shares its rank.
int32_t SupporterRank(const TallySupporter* list, int32_t i);
// The joined supporters that the ranking lists (not 1, not 13-18), best first; their count.
int32_t BuildSupporterRanking(const InterceptBattle* battle, TallySupporter list[kTallySupporters]);
// The rank stamp's texel cell for a reward tier (-1: none).
void RankStampCell(int32_t tier, float* u, float* v);

// ---- Panel rows (wave result panels) ---------------------------------------------------------
void ResultRowPlate(float x, float y, float width, float alpha);
void DrawPanelLabel(const char* text, float x, float y, float alpha);
void DrawWaveDefeatRateRow(InterceptBattle* battle, float x, float y, float alpha);
void DrawWaveLifeRateRow(InterceptBattle* battle, float x, float y, float alpha);
void DrawBonusHeadingRow(InterceptBattle* battle, float x, float y, float alpha);
// Wave bonus n (1-5): its name, lit or not, and its amount ending at x.
void DrawWaveBonusName(InterceptBattle* battle, int32_t n, float x, float y, float alpha, bool lit);
void DrawWaveBonusPoints(InterceptBattle* battle, int32_t n, float x, float y, float alpha);
// The five rows by name: flash move, flash guard, extra skill, all defeated, no damage.
inline void DrawWaveBonusName1(InterceptBattle* b, float x, float y, float a, bool lit) { DrawWaveBonusName(b, 1, x, y, a, lit); }
inline void DrawWaveBonusName2(InterceptBattle* b, float x, float y, float a, bool lit) { DrawWaveBonusName(b, 2, x, y, a, lit); }
inline void DrawWaveBonusName3(InterceptBattle* b, float x, float y, float a, bool lit) { DrawWaveBonusName(b, 3, x, y, a, lit); }
inline void DrawWaveBonusName4(InterceptBattle* b, float x, float y, float a, bool lit) { DrawWaveBonusName(b, 4, x, y, a, lit); }
inline void DrawWaveBonusName5(InterceptBattle* b, float x, float y, float a, bool lit) { DrawWaveBonusName(b, 5, x, y, a, lit); }
inline void DrawWaveBonusPoints1(InterceptBattle* b, float x, float y, float a) { DrawWaveBonusPoints(b, 1, x, y, a); }
inline void DrawWaveBonusPoints2(InterceptBattle* b, float x, float y, float a) { DrawWaveBonusPoints(b, 2, x, y, a); }
inline void DrawWaveBonusPoints3(InterceptBattle* b, float x, float y, float a) { DrawWaveBonusPoints(b, 3, x, y, a); }
inline void DrawWaveBonusPoints4(InterceptBattle* b, float x, float y, float a) { DrawWaveBonusPoints(b, 4, x, y, a); }
inline void DrawWaveBonusPoints5(InterceptBattle* b, float x, float y, float a) { DrawWaveBonusPoints(b, 5, x, y, a); }
void DrawBossLifeRow(InterceptBattle* battle, float x, float y, float alpha);
void DrawDominationRateRow(InterceptBattle* battle, float x, float y, float alpha);
void DrawDominationBonusPoints(InterceptBattle* battle, float x, float y, float alpha);
void DrawSupporterRanking(InterceptBattle* battle, float x, float y, float alpha, float e, float j);

// ---- Board rows (result board) ---------------------------------------------------------------
void DrawBoardLabel(const char* text, float x, float y, float alpha, float xScale = 1.0f);
void DrawStageNameWidget(InterceptBattle* battle, float x, float y, float alpha);
void DrawClearTimeRow(InterceptBattle* battle, float x, float y, float alpha);
void DrawTimeLeftRow(InterceptBattle* battle, float x, float y, float alpha);
void DrawDefeatRateRow(InterceptBattle* battle, float x, float y, float alpha);
void DrawLifeRateRow(InterceptBattle* battle, float x, float y, float alpha);
void DrawBonusHeadingBoardRow(InterceptBattle* battle, float x, float y, float alpha);
void DrawRankLabelRow(InterceptBattle* battle, float x, float y, float alpha);
void DrawDamageRateBonusName(InterceptBattle* battle, float x, float y, float alpha, bool lit);
void DrawDamageRateBonusPoints(InterceptBattle* battle, float x, float y, float alpha);
// Form not 0: the shown score; form 0: the points gained since the battle's score was taken.
void DrawScoreRow(InterceptBattle* battle, float x, float y, float alpha, int32_t form);
void DrawRankStamp(InterceptBattle* battle, float x, float y, float alpha);

// Rows 46 x scale apart from y + 144 to y + bottom, starting at entry trunc(scroll).
void DrawSupporterList(InterceptBattle* battle, float x, float y, float alpha, float scroll, int32_t spare,
                       float bottom, float scale, const TallySupporter* list, int32_t count);
