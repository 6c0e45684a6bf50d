// The fifteen timed status conditions: application with level rounding, the per-frame decay
// with resistances and cure foods, the looping effects and periodic poison.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/char_status_internal.h"
#include "chara/chara_area.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "effect/effect_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_rules.h"
#include "game/scene_state.h"
#include "table/balance.h"

namespace {

constexpr int32_t kSounds[7] = {1075, 1074, 2164, 2165, 2166, 0, 0};

// The STATUS and EFFECT rows of a kind (0-4 and 6); -1 for kinds without.
int32_t StatusRow(int32_t kind) {
  if (kind >= 0 && kind <= 4) return static_cast<int32_t>(BalanceRowId::STATUS_POISON) + kind;
  if (kind == 6) return static_cast<int32_t>(BalanceRowId::STATUS_POISON) + 5;
  return -1;
}
int32_t EffectRow(int32_t kind) {
  const int32_t base = static_cast<int32_t>(BalanceRowId::EFFECT_POISON);
  if (kind >= 0 && kind <= 4) return base + kind;
  if (kind == 6) return base + 5;
  return -1;
}
float RowCell(int32_t row, int32_t column) { return row >= 0 ? GetBalanceValue(row, column) : 0.0f; }
int32_t RowInt(int32_t row, int32_t column) { return row >= 0 ? GetBalanceInt(row, column) : 0; }

int32_t LevelOf(float v, float g) {
  if (v <= 0.0f || g == 0.0f) return 0;
  return std::min(static_cast<int32_t>(std::floor(v / g)) + 1, 3);
}

bool IsCureFood(int32_t type) { return type == 1 || type == 7; }
int32_t CureFoodSlots(GameScene* scene) {
  if (!scene) return 0;
  return IsCureFood(scene->party.food[0].type) + IsCureFood(scene->party.food[1].type);
}

bool IsActivePlayerChr(GameScene* scene, const CCharMgr* c) {
  for (int32_t i = 0; i < kPartyOrderSlots; ++i)
    if (ScenePartyMember(scene, i) == c) return true;
  return false;
}

float YawNow(const CCharMgr* c) { return c->m_useAltYaw ? c->m_yawTarget : c->m_yaw; }

}  // namespace

int32_t ConditionLevel(const CCharMgr* chr, int32_t kind) {
  if (!chr || kind < 0 || kind >= kConditionKinds) return 0;
  return StatusValueToLevel(static_cast<uint32_t>(kind), chr->m_conditions.condTime[kind]);
}

bool PeriodCrossed(int32_t prev, int32_t cur, int32_t period, int32_t phase) {
  if (period <= 0 || cur <= prev) return false;
  // A frame f with f mod period == phase lies in (prev, cur].
  const int64_t p = period;
  const int64_t next = prev + 1 + (((phase - (int64_t{prev} + 1)) % p) + p) % p;
  return next <= cur;
}

bool ApplyCondition(CCharMgr* chr, uint32_t kind, float x, bool set, bool dflt, bool silent) {
  if (!chr || kind > 14) return false;
  const int32_t k = static_cast<int32_t>(kind);
  if (k != 6 && ShownHp(chr) < 1.0f) return false;
  GameScene* scene = CurrentScene();
  if (x > 0.0f && (chr->m_kind & 1) && k <= 6 && CureFoodSlots(scene) > 0) return false;

  float* times = chr->m_conditions.condTime;
  const float old = times[k];
  float e = set ? x : std::max(old, x);
  times[k] = e;
  if (!(e > 0.0f)) chr->m_conditions.condBuild[k] = 0.0f;

  bool result = dflt;
  const int32_t row = StatusRow(k);
  const float g = RowCell(row, 1);
  if (old >= 0.0f && old < e && row >= 0 && g != 0.0f) {
    if (e >= 3.0f * g) times[k] = e = 3.0f * g - 1.0f;
    const int32_t hi = LevelOf(e, g), lo = LevelOf(old, g);
    if (lo < hi) {
      times[k] = e = static_cast<float>(hi) * g;
      result = true;
    }
  }
  if (silent) return result;
  const bool started = old == 0.0f && e > 0.0f;
  const bool ended = old > 0.0f && e == 0.0f;
  if (!(result || started || ended)) return result;

  const int32_t fxRow = EffectRow(k);
  const bool party = (chr->m_kind & 1) != 0;
  int32_t ids[2] = {0, 0};
  const bool active = IsActivePlayerChr(scene, chr);
  if (e != 0.0f) {
    if (party) {
      ids[0] = RowInt(fxRow, 0);
      if (chr == SceneLeader(scene)) ids[1] = RowInt(fxRow, 1);
    } else {
      ids[0] = RowInt(fxRow, 3);
    }
    if (active && k < 7 && kSounds[k] != 0) PlaySe(scene, kSounds[k], chr->GetPos(), 100.0f);
  } else {
    ids[0] = RowInt(fxRow, party ? 2 : 4);
  }
  if (active)
    for (int32_t id : ids)
      if (id > 0) SpawnOn(scene, chr, id, static_cast<int32_t>(CharNode::kC), YawNow(chr));
  return result;
}

void ConditionEffectKeep(CCharMgr* chr, int32_t k, bool isMonster) {
  if (!chr || k < 0 || k >= kConditionKinds) return;
  CharConditions& cond = chr->m_conditions;
  const bool due = cond.condFxTime[k] <= 0.0f || cond.condFx[k] == 0 ||
                   !EffectBridge::IsEffectAlive(GetEffectArea().manager, cond.condFx[k]);
  cond.condFxTime[k] -= chr->m_frameFactor;
  const int32_t row = StatusRow(k);
  if (row < 0) return;
  const int32_t id = RowInt(row, isMonster ? 7 : 6);
  const float interval = RowCell(row, isMonster ? 8 : 4);
  GameScene* scene = CurrentScene();
  if (IsActivePlayerChr(scene, chr) && id >= 0 && interval > 0.0f && due) {
    const int32_t node = static_cast<int32_t>(k == 1 ? CharNode::kA : CharNode::kB);
    cond.condFx[k] = SpawnOn(scene, chr, id, node, 0.0f);
    cond.condFxTime[k] = interval - chr->m_frameFactor;
  }
}

namespace {

void PoisonDamage(CCharMgr* chr, GameScene* scene, float vis) {
  GameContext* context = SceneContext(scene);
  const LevelStatus b = BaseStatus(chr), x = BonusStatus(chr);
  const double level = b.level + x.level;
  const int32_t row = StatusRow(0);
  double d = RowCell(row, 3) * std::pow(level, static_cast<double>(RowCell(row, 2)));
  if (chr->m_kind != 1) d = level + 5.0 * d;
  double factor = 1.0;
  if (context && scene) {
    const int32_t bits = context->gameFlags[504];
    if (chr->m_kind != 1) {
      if (bits & 4) factor = 2.0;
      else if (bits & 2) factor = context->extraHard ? 0.1904762 : 0.2857143;
      else if (bits & 1) factor = 0.5714286;
    } else {
      if (bits & 4) factor = 0.5;
      else if (bits & 2) factor = context->extraHard ? 5.25 : 3.5;
      else if (bits & 1) factor = 1.75;
    }
  }
  const float j = static_cast<float>(std::max(1.0, d * factor));
  const int32_t period = std::max(1, static_cast<int32_t>(RowCell(row, 5)));
  if (!scene || !PeriodCrossed(scene->prevFrameCount, scene->frameCount, period, 0)) return;

  const CharStatusHooks& h = GetCharaArea().statusHooks;
  const int32_t level3 = ConditionLevel(chr, 0);
  int32_t hits = 0;
  if (IsMovingIntent(chr)) ++hits;
  if (level3 >= 2 && chr->GetMotionPriority() != 0) ++hits;
  if (level3 == 3) ++hits;
  CCharMgr* leader = SceneLeader(scene);
  const bool spared = (chr->m_kind == 1 && chr != leader) || chr->IsPoisonNonLethal();
  for (int32_t i = 0; i < hits; ++i) {
    const float hp = BaseHp(chr);
    if (spared && hp - j < 1.1f) {
      chr->AddHP(1.0f - hp, 0);
      continue;
    }
    chr->AddHP(-j, 1);
    if (vis > 0.01f && h.addDamageNumber) {
      int32_t kind = -1;
      if (chr->m_kind == 4 || (chr->m_kind & 8)) kind = 3;
      else if (chr == leader) kind = 0;
      if (kind >= 0) {
        const Vec4 at{chr->GetPos()->x, chr->GetPos()->y, chr->GetPos()->z + 1.5f, 1.0f};
        h.addDamageNumber(kind, std::max(1, RoundAway(j)), &at, 1.0f);
      }
    }
  }
}

}  // namespace

void ConditionTick(CCharMgr* chr) {
  if (!chr) return;
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  CCharMgr* leader = SceneLeader(scene);
  if (scene && (scene->conditionHold || (chr == leader && scene->leaderConditionHold))) return;
  const float hp0 = BaseHp(chr);
  const float vis = chr->GetFadeAlpha();
  CharConditions& cond = chr->m_conditions;

  const bool skip = !(BaseHp(chr) >= 1.0f && (chr->m_kind & 5));
  if (skip) chr->ClearConditions();
  const uint32_t state = context ? context->sceneState.load(std::memory_order_relaxed) : 0;
  const bool frozen = (context && context->eventWord) || (state & 0x03u) || (chr->m_kind == 1 && (state & 0x200400u));
  if (!skip && !frozen) {
    const float ff = chr->m_frameFactor;
    float a = ff, b = ff;
    float resist[kConditionKinds] = {};
    const bool party = chr->m_kind == 1;
    if (party && IsPlayerControlFree(SceneContext(scene))) {
      for (int32_t k = 0; k < 5; ++k) {
        const int32_t e = MemberWordOf(scene, chr, kWordCondition0 + k);
        if (e < 0) {
          const float t = RowCell(StatusRow(k), 1) * static_cast<float>(-e);
          if (t > cond.condTime[k]) ApplyCondition(chr, static_cast<uint32_t>(k), t - 1.0f, true, false, false);
        } else if (e > 0) {
          resist[k] = 0.5f * static_cast<float>(e);
        }
      }
      if (const int32_t g = MemberWordOf(scene, chr, kWordConditionAll); g != 0)
        for (int32_t k = 0; k < 5; ++k) resist[k] += 0.5f * static_cast<float>(g);
    } else if (chr->m_kind & 4) {
      if (chr->m_grade == 1) a = 3.0f * ff, b = 1.1f * ff;
      else if (chr->m_grade == 2) a = 9.0f * ff, b = 1.2f * ff;
    }
    const int32_t cures = party ? CureFoodSlots(scene) : 0;
    for (int32_t k = 0; k < kConditionKinds; ++k) {
      if (cond.condTime[k] > 0.0f) {
        cond.condTime[k] -= (1.0f + resist[k] * 0.1f) * a;
        if (k <= 6)
          for (int32_t i = 0; i < cures; ++i) cond.condTime[k] *= 0.5f;
        if (cond.condBuild[k] > 0.0f) cond.condBuild[k] = std::max(0.0f, cond.condBuild[k] - 20.0f * a);
        if (cond.condTime[k] < 0.0f) {
          cond.condTime[k] = 0.0001f;
          ApplyCondition(chr, static_cast<uint32_t>(k), 0.0f, true, false, false);
        }
      } else if (cond.condBuild[k] > 0.0f) {
        float fall = RowCell(StatusRow(k), 0) * b * (1.0f + resist[k] * 0.05f);
        if (k <= 6)
          for (int32_t i = 0; i < cures; ++i) fall *= 0.5f;
        cond.condBuild[k] = std::max(0.0f, cond.condBuild[k] - fall);
      }
      if (!(cond.condTime[k] > 0.0f)) {
        cond.condFx[k] = 0;
        continue;
      }
      if (vis > 0.01f) ConditionEffectKeep(chr, k, (chr->m_kind & 4) != 0);
      if (k == 12) chr->m_unseenTime = 0.0f;
      if (k == 13 && party && !chr->m_owner && !PlayingMotion(chr, "ANI_STAGGER") && MotionId(chr, "ANI_STAGGER") >= 0)
        chr->SetMainMotionByName("ANI_STAGGER", -1, 1);
      if (k == 0) PoisonDamage(chr, scene, vis);
    }
    if (chr->m_kind == 4 && chr->m_provokeTime > 0.0f) {
      chr->m_provokeTime = std::max(0.0f, chr->m_provokeTime - a);
      if (chr->m_provoker && (!chr->m_target || (chr->m_target->m_kind & 0xb))) chr->m_target = chr->m_provoker;
    }
  }
  if (BaseHp(chr) < 1.0f && hp0 >= 1.0f && !PlayingMotion(chr, "ANI_DEAD") && !PlayingMotion(chr, "ANI_DEAD2") &&
      !PlayingMotion(chr, "ANI_DEAD_WEAK") && !PlayingMotion(chr, "ANI_DEAD_KNOCK")) {
    StopEffectsOf(chr);
    chr->SetMainMotionByName("ANI_DEAD", -1, 1);
  }
}
