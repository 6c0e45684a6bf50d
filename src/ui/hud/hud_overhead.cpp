// Gauges over characters in the field (the HP bar of hit monsters, the named gauge of the
// locked-on target, the party's countdown bar) and the condition icons beside the HUD frames.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "defence/intercept_battle.h"
#include "defence/intercept_scene.h"
#include "game/game_checks.h"
#include "game/context_services.h"
#include "render/draw2d/ui_layout.h"
#include "game/hud_anchor.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "libmisc/tcmemmgr.h"
#include "party/sys_icon.h"
#include "table/balance.h"
#include "ui/hud/hud_draw.h"
#include "ui/hud/hud_parts.h"

namespace {

using namespace hud;

constexpr int32_t kIconSlots = 32;
constexpr int32_t kConditionIconKinds = 5;  // conditions 0-4 show icons 0-4

struct Collected {
  int32_t slot;
  float time, second;
};

bool Hidden(SceneObject* o) { return !o || ChrOf(o)->m_hidden != 0; }

// The overhead option byte of the system save data: 1 no HP bars, 2 icons above the bars.
int32_t OverheadOption(const GameScene* scene) { return scene->context->hudOverheadOption; }

bool Project(const GameScene* scene, const Vec4& world, float* x, float* y) {
  const ScreenRect rect{0.0f, 0.0f, 1920.0f, 1080.0f};
  Vec4 out{};
  const Vec4 point{world.x, world.y, world.z, 1.0f};
  WorldToScreen(&out, &point, &rect, &scene->sceneCamera.projection, &scene->sceneCamera.view, nullptr, 0);
  *x = out.x, *y = out.y;
  return out.z >= 0.0f;
}

void Bars(const Collected* icons, int32_t n, float x, float y, float size, float step, float alpha, GameScene* scene) {
  for (int32_t k = 0; k < n; ++k) {
    if (ConditionIconDuration(icons[k].slot) <= 0.0f) continue;
    DrawGaugeBar(scene, icons[k].slot, x + step * static_cast<float>(k), y, icons[k].time,
                 ConditionIconDuration(icons[k].slot) / 3.0f, icons[k].second, size, 0xFFFFFFFFu, alpha);
  }
}

}  // namespace

float ConditionIconDuration(int32_t slot) {
  static float durations[kIconSlots];
  static std::once_flag once;
  std::call_once(once, [] {
    const BalanceRowId rows[kConditionIconKinds] = {BalanceRowId::STATUS_POISON, BalanceRowId::STATUS_PANIC,
                                                    BalanceRowId::STATUS_STONE, BalanceRowId::STATUS_WEAKNESS,
                                                    BalanceRowId::STATUS_CURSE};
    for (int32_t k = 0; k < kConditionIconKinds; ++k) durations[k] = GetBalanceValue(static_cast<int32_t>(rows[k]), 1);
    durations[11] = durations[1];
  });
  return slot >= 0 && slot < kIconSlots ? durations[slot] : 0.0f;
}

void DrawWorldBar(GameScene*, float px, float py, float f, float width, float yOffset, float alpha, uint32_t top,
                  uint32_t bottom) {
  const uint8_t a = static_cast<uint8_t>(std::clamp(alpha, 0.0f, 255.0f));
  const auto put = [a](ColorVertex2D* v, float x, float y, uint32_t rgb) {
    *v = ColorVertex2D{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), a,
                       x, y, 0xFFFF};
  };
  const float x0 = px - width / 2.0f, y0 = py + yOffset, x1 = x0 + std::clamp(f, 0.0f, 1.0f) * width;
  ColorVertex2D v[12];
  // The frame, then the fill as two triangles whose top edge takes the top colour.
  put(&v[0], x0 - 1, y0 - 1, 0), put(&v[1], px + width / 2.0f + 1, y0 - 1, 0), put(&v[2], x0 - 1, y0 + 7, 0);
  put(&v[3], px + width / 2.0f + 1, y0 - 1, 0), put(&v[4], px + width / 2.0f + 1, y0 + 7, 0), put(&v[5], x0 - 1, y0 + 7, 0);
  put(&v[6], x0, y0, top), put(&v[7], x1, y0, top), put(&v[8], x0, y0 + 6, bottom);
  put(&v[9], x1, y0, top), put(&v[10], x1, y0 + 6, bottom), put(&v[11], x0, y0 + 6, bottom);
  if (auto list = GetCanvas2D().primList) list(v, 4, kPrimTriangleList, 0xFFFFFFFFu);
}

void DrawNamedOverhead(GameScene* scene, SceneObject* object, float px, float py, float alpha) {
  CCharMgr* chr = ChrOf(object);
  const LevelStatus* status = object->LevelRecord();
  const float s = GetUiLayout() ? GetUiLayout()->scale : 1.0f;
  const uint8_t a = static_cast<uint8_t>(std::clamp(alpha, 0.0f, 255.0f));
  float maxHp = ShownMaxHp(chr);
  if (chr->m_kind == 1) maxHp = std::min(maxHp, 9999.0f);
  const float hp = status ? status->hp : 0.0f;
  Rects<6> r;
  r.Add(px - 56 * s, py, px + 56 * s, py + 20, 208, 704, 320, 724, a);
  if (maxHp > 0.0f)
    r.Add(px - 50 * s, py + 4, px - 50 * s + std::max(1.0f, 100 * s * std::min(hp / maxHp, 1.0f)), py + 12, 488, 1016,
          489, 1024, a);
  const bool breaking = chr->m_breakTime > 0.0f;
  const float amount = breaking ? std::trunc(chr->m_breakTime) : static_cast<float>(chr->m_breakValue);
  if (amount > 0.0f && chr->m_breakMax > 0)
    r.Add(px - 50 * s, py + 9, px - 50 * s + std::max(1.0f, 100 * s * amount / static_cast<float>(chr->m_breakMax)),
          py + 17, 488, breaking ? 1000.0f : 1008.0f, 489, breaking ? 1008.0f : 1016.0f, a);
  const char* name = object->ObjectName() ? object->ObjectName() : "";
  const float w = CanvasTextWidth(name, 22);
  const float P = (std::min(w, 180.0f) + 96.0f) * s;
  const float left = px - P / 2.0f;
  r.Add(left, py + 20, left + 16 * s, py + 52, 208, 724, 224, 756, a);
  r.Add(left + 16 * s, py + 20, left + P - 16 * s, py + 52, 224, 724, 240, 756, a);
  r.Add(left + P - 16 * s, py + 20, left + P, py + 52, 240, 724, 256, 756, a);
  r.Draw(GetHudSheets().battle);
  char level[64];
  SafeFormat(level, sizeof level, "%s%2d", LiteralText(kLiteralHudLevel), status ? status->level : 0);
  Text(level, left + 16 * s, py + 24, 22, alpha / 255.0f, 1.0f, 0xFFDCD5A2u);
  Text(name, left + 80 * s, py + 24, 22, alpha / 255.0f, w > 180.0f ? 180.0f / w : 1.0f, 0xFFFFFFFFu);
  (void)scene;
}

void DrawCharacterOverhead(GameScene* scene, SceneObject* object, bool inWorld, bool named) {
  if (!scene || !object) return;
  CCharMgr* chr = ChrOf(object);
  const LevelStatus* status = object->LevelRecord();
  if (!status || status->hp < 1.0f) return;
  GameContext* c = scene->context;
  const uint32_t kind = static_cast<uint32_t>(chr->m_kind);
  const float T = scene->player.partyShowTimer;
  const bool countdown = kind == 1 && T > 0.0f;
  const bool part = chr->IsSubPart() != 0;
  float t = chr->m_timers.overhead;
  if (object == c->registeredBoss && IsBossPhase(scene)) t = 0.0f;
  if ((kind & 2u) && Flag(scene, 627) != 0) t = 1.0f;
  if (!part && OverheadOption(scene) == 1) t = 0.0f;
  float charge = 0.0f;
  Collected icons[kConditionIconKinds];
  int32_t n = 0;
  const CharConditions& cond = chr->m_conditions;
  for (int32_t k = 0; k < kConditionIconKinds; ++k) {
    if (cond.condTime[k] <= 0.0f && cond.condBuild[k] <= 0.0f) continue;
    if (!part) {
      icons[n++] = Collected{k, cond.condTime[k], cond.condBuild[k]};
    } else if (cond.condTime[k] > 0.0f && chr->m_owner) {
      // A part's conditions are its owner's: they move there and the part shows none.
      chr->m_owner->m_conditions.condTime[k] = std::max(chr->m_owner->m_conditions.condTime[k], cond.condTime[k]);
      chr->m_conditions.condTime[k] = 0.0f;
    }
  }
  const bool guard = chr->m_timers.guard[0] > 0.0f || chr->m_timers.guard[1] > 0.0f || chr->m_timers.guard[2] > 0.0f;
  const bool shown = named || n > 0 || countdown || t > 0.0f || charge > 0.0f || guard;
  const float opacity = Opacity(scene);
  if (inWorld && shown && !Hidden(object)) {
    const float* p = object->Position();
    if (p) {
      Vec4 at{p[0], p[1], p[2] + 2.0f, 1.0f};
      float x = 0.0f, y = 0.0f;
      if (Project(scene, at, &x, &y)) {
        if (named) y += 50.0f;
        if (t > 0.0f && n > 0 && OverheadOption(scene) == 2)
          Bars(icons, n, named ? x - 50 - 36.0f * static_cast<float>(n) : x - 16.0f * static_cast<float>(n),
               named ? y - 16 : y + 11, 32, 36, opacity, scene);
        if (countdown) {
          ColorVertex2D v[12];
          const auto box = [&](ColorVertex2D* q, float x0, float y0, float x1, float y1, uint32_t rgb, uint8_t a) {
            const uint8_t r = static_cast<uint8_t>(rgb >> 16), g = static_cast<uint8_t>(rgb >> 8),
                          b = static_cast<uint8_t>(rgb);
            q[0] = {r, g, b, a, x0, y0, 0xFFFF}, q[1] = {r, g, b, a, x1, y0, 0xFFFF}, q[2] = {r, g, b, a, x0, y1, 0xFFFF};
            q[3] = {r, g, b, a, x1, y0, 0xFFFF}, q[4] = {r, g, b, a, x1, y1, 0xFFFF}, q[5] = {r, g, b, a, x0, y1, 0xFFFF};
          };
          if (T >= 240.0f) {
            const float blink = (8.0f - std::fabs(static_cast<float>(c->frameCounter % 16) - 8.0f)) * 127.0f / 8.0f;
            box(v, x - 50, y - 6, x + 50, y + 4, 0x000000u, 255);
            box(v + 6, x - 50, y - 6, x + 50, y + 4, 0xFF0000u,
                static_cast<uint8_t>(std::clamp(blink * opacity, 0.0f, 255.0f)));
          } else {
            const uint8_t a = static_cast<uint8_t>(std::clamp(std::min(T, 30.0f) * 8.5f * opacity, 0.0f, 255.0f));
            box(v, x - 50, y - 6, x + 50, y + 4, 0x000000u, a);
            box(v + 6, x - 48, y - 4, x - 48 + 96.0f - 0.4f * T, y + 2, 0x7F7FFFu, a);
          }
          if (auto list = GetCanvas2D().primList) list(v, 4, kPrimTriangleList, 0xFFFFFFFFu);
        }
        if (t > 0.0f) {
          uint32_t top = 0xFFFF00u, bottom = 0xFFFF7Fu;
          if (kind == 1) top = 0x00FFB8u, bottom = 0x7FFFDBu;
          else if (kind == 4) top = 0xFF3F3Fu, bottom = 0xFF9F9Fu;
          float maxHp = ShownMaxHp(chr), hp = ShownHp(chr);
          if (kind == 1) maxHp = std::min(maxHp, 9999.0f), hp = std::min(hp, 9999.0f);
          if (maxHp > 0.0f) {
            const float L = std::clamp(AlphaTrunc(opacity) * ChrOf(object)->ModelAlpha(), 0.0f, 255.0f);
            if (!named)
              DrawWorldBar(scene, x, y, hp / maxHp, 96.0f * (GetUiLayout() ? GetUiLayout()->scale : 1.0f), 0, L, top,
                           bottom);
            else
              DrawNamedOverhead(scene, object, x, y, L);
          }
        }
      }
    }
    if (object != hud::Leader(scene)) return;
  }
  if (n == 0) return;
  float X = 0.0f, Y = 0.0f, size = 16.0f;
  if (kind & 4u) {
    if (object != scene->lockOnTarget) return;
    HudAnchorRow("BTLIF_ENEMYINFO", &X, &Y);
    X += 250, Y += 64;
    if (object == c->registeredBoss && IsBossPhase(scene)) Y -= 32;
    size = 32;
  } else if (kind == 1) {
    HudAnchorRow("BTLIF_HPFRAME", &X, &Y);
    if (object == hud::Leader(scene)) {
      X += 240, Y += 61, size = 32;
    } else {
      int32_t members[2];
      const int32_t shownBars = ShownMemberBars(scene, members);
      int32_t k = -1;
      for (int32_t i = 0; i < shownBars; ++i)
        if (object->TypeId() - 1 == members[i]) k = i;
      if (k < 0) return;
      X += 240, Y += 92 + 48.0f * static_cast<float>(k) + 27, size = 24;
    }
  } else {
    return;
  }
  const float step = 1.125f * size;
  Bars(icons, n, X - static_cast<float>(n) * step, Y, size, step, opacity, scene);
}

void DrawOverheadGauges(GameScene* scene) {
  if (!scene || !scene->context) return;
  GameContext* c = scene->context;
  SceneObject* target = scene->lockOnTarget;
  if (target && (target->Kind() & 4)) {
    CCharMgr* t = ChrOf(target);
    if (t->IsSubPart() && t->m_owner) t = t->m_owner;
    t->m_timers.overhead = 150.0f;
    target = t;
    DrawCharacterOverhead(scene, t, true, true);
  }
  if ((Flag(scene, 631) == 0 && Flag(scene, 632) == 0) || Flag(scene, 556) != 0) {
    for (int32_t i = 0; i < kPartySlotCount; ++i) {
      SceneObject* chr = c->objects->partySlots[i].character;
      if (!chr || Hidden(chr)) continue;
      const int32_t m = chr->TypeId() - 1;
      const bool hideWord = m >= 0 && m < kPartyMembers && scene->save.members[m].fixedHidden != 0;
      if ((c->sceneState.load() & 0x1000000u) || !hideWord) DrawCharacterOverhead(scene, chr, chr == hud::Leader(scene), false);
    }
  }
  // A wave-defence battle's defended objects while it runs (not slots 50-57).
  if (auto* battle = static_cast<InterceptBattle*>(scene->interceptBattle)) {
    if (battle->state == 9 || (InterceptCurrentWaveState(battle) != 9 && IsInterceptActive(battle, true)))
      for (int32_t i = 0; i < kInterceptDefended; ++i) {
        SceneObject* object = battle->objects[i];
        if ((i >= 50 && i <= 57) || !object || Hidden(object) || ShownHp(ChrOf(object)) < 1.0f) continue;
        ChrOf(object)->m_timers.overhead = 10.0f;
        DrawCharacterOverhead(scene, object, true, false);
      }
  }
  // The other characters: hit monsters with their bars, non-enemy characters on request.
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  for (int32_t i = 0; i < pool.count; ++i) {
    auto* object = static_cast<SceneObject*>(pool.items[i]);
    // The pool also holds event areas, which are no characters.
    if (!AsCharMgr(ArrangeOf(object))) continue;
    if (object == target || object == c->registeredBoss || Hidden(object)) continue;
    const uint32_t kind = static_cast<uint32_t>(object->Kind());
    CCharMgr* chr = ChrOf(object);
    if (kind & 4u) {
      if (chr->IsSubPart() || chr->m_timers.overhead <= 0.0f) continue;
    } else if (kind & 2u) {
      if (Flag(scene, 627) == 0) continue;
    } else {
      continue;
    }
    DrawCharacterOverhead(scene, object, true, false);
  }
}
