// The boss gauge and the HUD's side panels: money, the fishing prompt, the food-effect icons
// with their pips, the power-up timers and the percent bar over the leader.
#include <algorithm>
#include <cmath>

#include "chara/char_mgr.h"
#include "game/game_checks.h"
#include "game/hud_anchor.h"
#include "game/member_records.h"
#include "game/side_modes.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "party/hud_widgets.h"
#include "table/balance.h"
#include "ui/hud/hud_draw.h"
#include "ui/hud/hud_parts.h"
#include "ui/popups/enemy_gauges.h"

namespace {

using namespace hud;

constexpr int32_t kPromptItem = 999;

// With a battle whose current wave is not over and which runs, the money panel stays.
bool BattleHoldsPanels(const GameScene* scene) {
  if (!scene->interceptBattle) return false;
  const DefenceView v = SideDefence().View(scene);
  return v.exists && v.waveState != 9 && v.activeInWave;
}

float Tick(const GameScene* scene) { return scene->status.tickCounter; }

}  // namespace

void DrawBossGauge(GameScene* scene, float x, float y, int32_t modeX, int32_t modeY) {
  if (!Leader(scene) || !IsBossPhase(scene)) return;
  SceneObject* bossObject = scene->context->registeredBoss;
  CCharMgr* boss = ChrOf(bossObject);
  if (!FindEnemyGaugeByOwner(&scene->enemyGaugeList, boss)) return;
  float X = 0.0f, Y = 0.0f;
  HudAnchor(x, y, modeX, modeY, &X, &Y);
  const uint8_t a = AlphaByte(Opacity(scene));
  const float t = boss->m_gaugeSizeClass == 0 ? 450.0f : boss->m_gaugeSizeClass == 1 ? 900.0f : 1350.0f;
  const float L = X - (t + 30.0f) / 2.0f, A = (t + 30.0f - 400.0f) / 2.0f;
  const LevelStatus* status = bossObject->LevelRecord();
  const float hp = status ? status->hp : 0.0f, maxHp = status ? status->maxHp : 0.0f;
  Rects<7> r;
  r.Add(L, Y - 4, L + 32, Y + 60, 456, 160, 488, 224, a);
  r.Add(L + 32, Y - 4, L + 32 + A, Y + 60, 496, 160, 497, 224, a);
  r.Add(L + 32 + A, Y - 4, L + 368 + A, Y + 60, 504, 160, 840, 224, a);
  r.Add(L + 368 + A, Y - 4, L + 368 + 2 * A, Y + 60, 496, 160, 497, 224, a);
  r.Add(L + 368 + 2 * A, Y - 4, L + 400 + 2 * A, Y + 60, 840, 160, 872, 224, a);
  if (hp >= 1.0f && maxHp > 0.0f) {
    const float w = std::max(1.0f, t * std::min(hp / maxHp, 1.0f));
    r.Add(X - t / 2.0f, Y + 27, X - t / 2.0f + w, Y + 43, 464, 224, 465, 240, a);
  }
  const bool breaking = boss->m_breakTime > 0.0f;
  const float amount = breaking ? std::trunc(boss->m_breakTime) : static_cast<float>(boss->m_breakValue);
  if (amount >= 1.0f && boss->m_breakMax > 0) {
    const float w = std::max(1.0f, 256.0f * std::min(amount / static_cast<float>(boss->m_breakMax), 1.0f));
    r.Add(X - 128, Y + 42, X - 128 + w, Y + 50, 480, breaking ? 232.0f : 224.0f, 481, breaking ? 240.0f : 232.0f, a);
  }
  r.Draw(GetHudSheets().battle);
  const float opacity = Opacity(scene);
  char level[128];
  SafeFormat(level, sizeof level, "%s%2d", LiteralText(kLiteralHudLevel), status ? status->level : 0);
  Text(level, X - 136, Y + 10, 18, opacity, 1.0f, 0xFFDCD5A2u);
  const char* name = bossObject->ObjectName();
  if (!name) name = "";
  const float width = CanvasTextWidth(name, 18);
  if (width <= 208.0f)
    Text(name, X - 84 + (208.0f - width) / 2.0f, Y + 10, 18, opacity, 1.0f, 0xFFFFFFFFu);
  else
    Text(name, X - 84, Y + 10, 18, opacity, 208.0f / width, 0xFFFFFFFFu);
}

void DrawMoneyPanel(GameScene* scene) {
  if (!scene) return;
  float X = 0.0f, Y = 0.0f;
  HudAnchor(-100.0f, -49.0f, 0, 1, &X, &Y);
  if (scene->saveBlocks.timeAttackState != 0) return;
  if (!BattleHoldsPanels(scene) && IsBossPhase(scene)) return;
  const float opacity = Opacity(scene);
  const uint8_t a = AlphaTrunc(opacity);
  Rects<2> r;
  r.Add(X, Y, X + 480, Y + 64, 320, 304, 448, 368, a);
  r.Add(X + 134, Y + 16, X + 166, Y + 48, 480, 224, 512, 256, a);
  r.Draw(GetHudSheets().window);
  // Seven digits fit; a damaged save can hold any value, which is cut to the buffer, never
  // written past it.
  char amount[8];
  SafeFormat(amount, sizeof amount, "%d", static_cast<int32_t>(scene->save.money));
  Text(amount, X + 335 - CanvasTextWidth(amount, 36), Y + 13, 36, opacity, 1.0f, 0xFFFFFFFFu);
  Text(LiteralText(kLiteralHudMoney), X + 342, Y + 23, 24, opacity, 1.0f, 0xFF94A7D0u);
}

void DrawFishingPrompt(GameScene* scene, float x, float y, int32_t modeX, int32_t modeY) {
  if (!scene || !scene->context) return;
  const int32_t state = scene->context->promptState;
  const uint32_t colour = scene->context->promptColour;
  const int32_t mode = state >= 0 && state <= 5 ? 0 : state == 13 ? 2 : 1;
  if (mode == 0 && (colour >> 24) == 0) return;
  float X = 0.0f, Y = 0.0f;
  HudAnchor(x, y, modeX, modeY, &X, &Y);
  const float a = static_cast<float>(colour >> 24) / 255.0f * Opacity(scene);
  const float g = mode == 2 ? std::clamp(scene->checks.glowTimer[4] * 0.2f, 0.0f, 1.0f) : 0.0f;
  const float phase = Tick(scene) / 30.0f - std::floor(Tick(scene) / 30.0f);
  const float e = std::clamp((std::sin(2.0f * 3.14159265f * phase) * 0.25f + 0.75f) * g, 0.0f, 1.0f);
  const float s = 8.0f * e;
  const int32_t sheet = GetHudSheets().battle;
  CanvasSheetSprite(sheet, X - 32, Y - 32, X + 96, Y + 96, 768, 320, 896, 448, a);
  const int32_t grey = static_cast<int32_t>(80.0f * e);
  if (grey != 0) {
    float w = 0.0f, h = 0.0f;
    CanvasTextureSize(sheet, &w, &h);
    const float rect[4] = {X - s, Y - 8 - s, X + 64 + s, Y + 56 + s};
    const float uv[4] = {w > 0 ? 960.0f / w : 0.0f, 0.0f, w > 0 ? 1024.0f / w : 0.0f, h > 0 ? 64.0f / h : 0.0f};
    const uint32_t add = static_cast<uint32_t>(grey) * 0x010101u;
    if (auto tex = GetCanvas2D().texRect) tex(sheet, rect, uv, a, 0.0f, 0xFF000000u | (colour & 0xFFFFFFu), add);
  } else {
    CanvasSheetSprite(sheet, X - s, Y - 8 - s, X + 64 + s, Y + 56 + s, 960, 0, 1024, 64, a, 0.0f, colour & 0xFFFFFFu);
  }
  const int32_t count = std::max(0, GetBagCount(scene, kPromptItem));
  uint32_t digits = colour;
  if (count >= ItemStackLimit(scene, kPromptItem)) digits &= 0xFFFFFF00u;
  DrawDigitNumber(scene, X - s + 9, Y + 46 - s, count, 3, a, 0xFF000000u | digits, 1.65f);
}

void DrawFoodIcon(GameScene* scene, float x, float y, int32_t modeX, int32_t modeY, int32_t slot, float alpha,
                  uint32_t colour, bool fadeShort) {
  if (!scene || slot < 0 || slot >= kFoodSlots) return;
  const FoodBuffSlot& food = scene->party.food[slot];
  if (food.time <= 0.0f || food.type == 0) return;
  float X = 0.0f, Y = 0.0f;
  HudAnchor(x, y, modeX, modeY, &X, &Y);
  if (fadeShort && food.time < 15.0f) alpha *= food.time / 15.0f;
  // The food sheet's icons: 4 x 2 cells of 32 texels, the slot's icon number picking one.
  const int32_t icon = std::clamp(food.icon, 0, 7);
  const float u = static_cast<float>(icon % 4) * 32.0f, v = static_cast<float>(icon / 4) * 32.0f;
  CanvasSheetSprite(GetHudSheets().food, X, Y - 8, X + 64, Y + 56, u, v, u + 32.0f, v + 32.0f, alpha, 0.0f,
                    colour & 0xFFFFFFu);
  DrawFoodPips(scene, X - 19, Y + 33, food.time / 1800.0f, alpha, colour);
}

void DrawFoodPips(GameScene*, float x, float y, float c, float alpha, uint32_t colour) {
  const uint8_t a = AlphaByte(alpha);
  Rects<7> r;
  r.Add(x, y, x + 32, y + 32, 480, 416, 512, 448, a);
  r.Add(x + 12, y + 6, x + 92, y + 38, 432, 480, 512, 512, a);
  for (int32_t j = 0; j < 5; ++j) {
    if (std::fabs(static_cast<float>(j) - c) < 0.000001f) break;
    const float px = x + 29.0f + 9.0f * static_cast<float>(j);
    const float part = c - static_cast<float>(j);
    if (part >= 1.0f) {
      r.Add(px, y + 11, px + 8, y + 27, 480, 448, 488, 464, a);
      continue;
    }
    if (part <= 0.0f) break;
    r.Add(px, y + 11, px + 2.0f + 4.0f * part, y + 27, 480, 448, 482.0f + 4.0f * part, 464, a);
    break;
  }
  r.Draw(GetHudSheets().food, colour);
}

void DrawPowerUpTimers(GameScene* scene) {
  if (!scene) return;
  float X = 0.0f, Y = 0.0f;
  HudAnchor(-234.0f, -596.0f, 1, 1, &X, &Y);
  const float maxTime = GetBalanceValue(static_cast<int32_t>(BalanceRowId::POWERUPITEM_MAXTIME), 0);
  for (int32_t i = 0; i < 4 && i < kPowerUpSlots; ++i) {
    const PowerUpSlot& slot = scene->party.powerUps[i];
    const float y = Y + 20.0f * static_cast<float>(i);
    if (slot.time <= 0.0f) continue;
    const float b = maxTime > 0.0f ? slot.time / maxTime : 1.0f;
    const float a = std::clamp(std::min(20.0f * b, 1.0f) * Opacity(scene), 0.0f, 1.0f);
    const float L = 150.0f * b < 1.0f ? 6.0f : b >= 1.0f ? 160.0f : 150.0f * b + 5.0f;
    const float top = 816.0f + 8.0f * static_cast<float>(i);
    const uint8_t byte = AlphaTrunc(a);
    Rects<3> r;
    r.Add(X, y, X + 172, y + 24, 308, 864, 480, 888, byte);
    r.Add(X + 6, y + 8, X + 166, y + 24, 320, 848, 480, 864, byte);
    r.Add(X + 6, y + 12, X + 6 + L, y + 20, 320, top, 320 + L, top + 8, byte);
    r.Draw(GetHudSheets().battle);
    if (const char* label = LiteralText(kLiteralHudPowerUp + i); label && *label)
      Text(label, X + 33, y + 1, 20, a, 1.0f, 0xFFE6DBA9u, 1);
    Text(LiteralText(kLiteralHudRatio), X + 90, y + 3, 16, a, 1.0f, 0xFFE6DBA9u, 1);
    char ratio[16];
    SafeFormat(ratio, sizeof ratio, "%1.2f", static_cast<double>(std::clamp(slot.ratio, -999.0f, 999.0f)));
    Text(ratio, X + 110, y + 1, 20, a, 1.0f, 0xFFE6DBA9u, 1);
  }
}

void DrawLeaderPercentBar(GameScene* scene) {
  if (!scene || !scene->context) return;
  const float v = static_cast<float>(scene->context->gameFlags[636]) * 0.0000001f;
  float& T = scene->percentBarTimer;
  float a = Opacity(scene);
  const float k = scene->status.gameSpeed;
  if (v < 0.0f) {
    T = 90.0f;
  } else if (std::fabs(v) >= 1.0f) {
    T = std::max(0.0f, T - k);
    if (T < 30.0f) a *= T / 30.0f;
  } else {
    T += k;
    if (T >= 30.0f)
      T = 90.0f;
    else
      a *= T / 30.0f;
  }
  SceneObject* leader = Leader(scene);
  if (a < 0.001f || !leader || !leader->Position()) return;
  const float* p = leader->Position();
  const ScreenRect rect{0.0f, 0.0f, 1920.0f, 1080.0f};
  Vec4 out{};
  const Vec4 point{p[0], p[1], p[2], 1.0f};
  WorldToScreen(&out, &point, &rect, &scene->sceneCamera.projection, &scene->sceneCamera.view, nullptr, 0);
  if (out.z < 0.0f) return;
  const bool drained = v < 0.0f;
  DrawWorldBar(scene, out.x, out.y, std::min(std::fabs(v), 1.0f), 96.0f, -12.0f, std::min(255.0f, a * 255.0f),
               drained ? 0x7F7F00u : 0xFFFF00u, drained ? 0x4F4F00u : 0xAFAF00u);
}
