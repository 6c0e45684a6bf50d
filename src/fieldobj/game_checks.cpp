#include "fieldobj/game_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/char_atari.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/lock_on.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "chara/search_hooks.h"
#include "field/field_map.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/state_driven.h"
#include "fieldobj/target_sights.h"
#include "game/context_services.h"
#include "game/game_area.h"
#include "game/game_checks.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_rules.h"
#include "game/map_tables.h"
#include "game/member_records.h"
#include "game/object_refs.h"
#include "game/scene_services.h"
#include "game/scene_tick_hooks.h"
#include "game/side_modes.h"
#include "libmisc/entrytable.h"
#include "libmisc/errorlog.h"
#include "monster/desperado.h"
#include "platform/button_glyphs.h"
#include "player/player.h"

namespace {

constexpr int32_t kFlagBossFight = 633;
constexpr int32_t kFlagNoInsight = 620;
constexpr int32_t kFlagMapOverlay = 544;
constexpr int32_t kKeyboardGlyphs = 4;

int32_t Flag(GameContext* c, int32_t n) { return GetFlag(c, n); }

CCharMgr* Leader(GameScene* scene) { return SceneLeader(scene); }

bool InDisguise(CCharMgr* c) {
  const CPlayer* p = c ? AsCPlayer(c) : nullptr;
  return p && p->Disguised;
}

bool MovedSinceLastUpdate(CCharMgr* c) {
  const Vec4& now = *c->GetPos();
  const Vec4& before = c->m_prevPos;
  return std::fabs(now.x - before.x) > 0.001f || std::fabs(now.y - before.y) > 0.001f ||
         std::fabs(now.z - before.z) > 0.001f;
}

CCharMgr* MonsterTarget(CCharMgr* leader) {
  CCharMgr* t = leader ? leader->m_target : nullptr;
  return t && (t->m_kind & 4) ? t : nullptr;
}

// The HP ratio of a character by the pinch rule's measure (its HP first lowered to its
// maximum); false for a maximum of 0 or less.
bool HpRatio(CCharMgr* c, float* ratio) {
  const float maxHp = ShownMaxHp(c);
  if (!(maxHp > 0.0f)) return false;
  *ratio = ShownHp(c) / maxHp;
  return true;
}

struct NamedState {
  const char* name;
  bool on;
};

}  // namespace

bool PartyInPinch(GameScene* scene) {
  GameContext* c = scene->context;
  int32_t counted = 0;
  float sum = 0.0f;
  for (int32_t m : scene->save.partyOrder.member) {
    if (m < 0 || m >= kPartySlotCount) continue;
    CCharMgr* chr = ChrOf(c->objects->partySlots[m].character);
    float r = 0.0f;
    if (!chr || !HpRatio(chr, &r)) continue;
    if (r < 0.15f) return true;
    sum += r;
    ++counted;
  }
  return counted == 0 || sum / static_cast<float>(counted) < 0.3f;
}

void BgmStateFlagsUpdate(GameScene* scene) {
  GameContext* c = scene ? scene->context : nullptr;
  StateDrivenSystem* system = GetStateDriven();
  if (!c) return;
  CCharMgr* leader = Leader(scene);
  const bool boss = c->registeredBoss != nullptr || Flag(c, kFlagBossFight) != 0;
  CCharMgr* target = MonsterTarget(leader);
  const CPlayer* player = leader ? AsCPlayer(leader) : nullptr;
  const int32_t desperado = DesperadoBattleState();
  const int32_t battle = SideDefence().MusicStates(scene);
  const bool disguised = leader && InDisguise(leader);
  // The pinch rule writes a member's HP back to its maximum, whether or not the list has the state.
  const bool pinch = PartyInPinch(scene);
  const NamedState states[] = {
      {"STATE_GAME_WAIT", leader && !MovedSinceLastUpdate(leader)},
      {"STATE_GAME_MOVE", leader && IsMovingIntent(leader)},
      {"STATE_GAME_BATTLE",
       leader && (scene->lockOnTarget || boss || (leader->m_battleMode && target))},
      {"STATE_GAME_PINCH", pinch},
      {"STATE_GAME_MENU", scene->menuHandle != nullptr},
      {"STATE_GAME_GAMEOVER", scene->gameOverStage >= 3 && scene->gameOverStage <= 8},
      {"STATE_GAMESUB_HUGEMONS", target && BaseStatus(target).classWord >= 2},
      {"STATE_GAMESUB_BOSS", boss},
      {"STATE_GAMESUB_DESPERADO", desperado >= 3 && desperado <= 5},
      {"STATE_GAMESUB_VEXARI", !disguised},
      {"STATE_GAMESUB_DISGUISE", disguised},
      {"STATE_GAMESUB_INSIGHT",
       player && Flag(c, kFlagNoInsight) == 0 && player->InsightState != 0 && player->InsightTime > 0.0f},
      {"STATE_GAMESUB_KESSMOOR", (battle & kBattleMusicFighting) != 0},
      {"STATE_BGM_SURPRISEATK", (battle & kBattleMusicSurprise) != 0},
      {"STATE_BGM_SURPRISEATK_BACK", (battle & kBattleMusicAfterSurprise) != 0},
  };
  if (!system) return;
  for (const NamedState& s : states) {
    const int32_t index = FindStateIndex(&system->states, s.name);
    if (index >= 0) SetState(&system->states, index, s.on);
  }
}

// ---- The waiting event ------------------------------------------------------------------

void FireScriptWait(GameScene* scene, int32_t mode) {
  struct ScriptWait& w = scene->scriptWait;
  if (mode != w.mode) return;
  GameContext* c = scene->context;
  PostObjectEvent(c, w.eventName, c->objects->leader);
  w = {};
  w.armed = 1;
}

namespace {

bool BossBelow(GameScene* scene, float fraction) {
  CCharMgr* boss = ChrOf(scene->context->registeredBoss);
  if (!boss) return false;
  // The HP is read before the pinch rule lowers it to the maximum.
  const float hp = ShownHp(boss);
  const float maxHp = ShownMaxHp(boss);
  return maxHp > 0.0f && hp / maxHp < fraction;
}

bool TakeNotice(int32_t* word, int32_t parameter) {
  if (*word == 0 || (parameter >= 0 && parameter != *word)) return false;
  *word = 0;
  return true;
}

bool BonusItemHeld(GameScene* scene, int32_t item) {
  if (item < 0 || item > 1115) return false;
  for (int32_t b : scene->party.bonusItems)
    if (b == item) return GetItemCount(scene, item) > 0;
  return false;
}

bool LeaderInZone(GameScene* scene, int32_t id) {
  CCharMgr* leader = Leader(scene);
  const FieldScene* field = SceneField(scene);
  if (!leader || !field) return false;
  const Vec4& p = *leader->GetPos();
  const float point[3] = {p.x, p.y, p.z + 1.0f};
  const EventBoxTable& zones = field->boxes;
  for (int32_t i = 0; i < zones.count; ++i) {
    if (id != -1 && i != id) continue;
    if (EntryHitTest(&zones, point, leader->m_radius, i)) return true;
  }
  return false;
}

bool WaitHolds(GameScene* scene, struct ScriptWait& w) {
  GameContext* c = scene->context;
  switch (w.mode) {
    case 1: {
      const auto choice = GetFieldObjArea().checkHooks.menuChoice;
      int32_t state = -1, selected = -1;
      return scene->menuHandle && scene->menuType == 1 && choice && choice(scene, &state, &selected) && state == 0 &&
             selected == w.parameter;
    }
    case 2: return TakeNotice(&c->eventNotice[0], w.parameter);
    case 3: return static_cast<int64_t>(Flag(c, 545)) >= static_cast<int64_t>(w.parameter) * 100000;
    case 4: return BossBelow(scene, static_cast<float>(w.parameter) * 0.01f);
    case 5: return GetItemCount(scene, w.parameter) != w.count;
    case 6: return Flag(c, 582) == 0 && BonusItemHeld(scene, w.parameter);
    case 7:
      if (w.armed) {
        w.armed = 0;
        w.frames = w.parameter;
        return false;
      }
      return w.frames <= 0.0;
    case 8:
      if (w.parameter > 19999) {
        ErrorLog("GetFlag flag_no over\n");
        return w.count != 0;
      }
      return Flag(c, w.parameter) != w.count;
    case 10: return TakeNotice(&c->eventNotice[1], w.parameter);
    case 11: return LeaderInZone(scene, w.parameter);
    case 12:
    case 13: {
      CCharMgr* boss = ChrOf(c->registeredBoss);
      return boss && (w.mode == 12 ? boss->m_stunTime > 0.0f : boss->m_stunTime <= 0.0f);
    }
    default: return false;
  }
}

}  // namespace

void ScriptWaitCheck(GameScene* scene) {
  if (!scene || !scene->context) return;
  struct ScriptWait& w = scene->scriptWait;
  if (WaitHolds(scene, w)) FireScriptWait(scene, w.mode);
}

// ---- Mission caption, lock-on target, goals -----------------------------------------------

void UpdateMissionCaption(GameScene* scene) {
  GameContext* c = scene ? scene->context : nullptr;
  if (!c) return;
  GameCheckState& k = scene->checks;
  const float tick = scene->gameStep;
  int32_t id = Flag(c, 649);
  if (GetControllerGlyphType() == kKeyboardGlyphs) {
    if (id == 513) id = 401;
    else if (id == 514) id = 402;
    else if (id == 516) id = 403;
  }
  if (id == -1 || id != k.missionCaptionId) {
    if (k.missionCaptionTimer > 0.0f) k.missionCaptionTimer = std::max(k.missionCaptionTimer - tick, 0.0f);
    if (k.missionCaptionTimer <= 0.0f) k.missionCaptionId = id;
  } else {
    const uint32_t flags = c->sceneState.load(std::memory_order_relaxed);
    if ((flags & 0x401u) || scene->menuHandle || Flag(c, kFlagMapOverlay) == 1)
      k.missionCaptionTimer = std::max(k.missionCaptionTimer - tick, 0.0f);
    else
      k.missionCaptionTimer = std::min(k.missionCaptionTimer + tick, 7.0f);
  }
  const int32_t until = Flag(c, 648);
  if (until > 0 && scene->save.totalPlayTime >= until) {
    SetFlag(c, 648, -1);
    SetFlag(c, 649, -1);
  }
}

namespace {

bool OwnShapeActive(CCharMgr* c) {
  for (int32_t i = 0; i < c->m_ownShapeCount; ++i)
    if (c->m_ownShapes && c->m_ownShapes[i] && ShapeLockable(c->m_ownShapes[i]->flags)) return true;
  return false;
}

bool ConditionRuns(const CCharMgr* c) {
  for (int32_t i = 0; i < kConditionKinds; ++i)
    if (c->m_conditions.condTime[i] > 0.0f || c->m_conditions.condFxTime[i] > 0.0f) return true;
  return false;
}

void SightMarker(CCharMgr* t) {
  char key[16];
  std::snprintf(key, sizeof key, "ifm%05d", t->m_objectId);
  Vec4 point;
  t->GetBodyPoint(&point);
  int32_t kind = 3;
  const bool held = t->m_conditions.condTime[6] > 0.0f;
  for (const CharAttrPair& p : t->m_attrPairs) {
    if (p.code >= 24 && p.code <= 26) {
      kind = p.code - 20 + (held ? 3 : 0);
      break;
    }
  }
  const auto actionFlags = GetCharaArea().searchHooks.actionFlags;
  if (!(actionFlags && (actionFlags(t) & (1u << 14))))
    AddTargetSight(key, &point, 1.0f, kind, 0, 1.0f - t->m_fadeAlpha * 0.001f);
  if (HudElement* e = FindHudElement(6510)) {
    e->x = e->y = 0.0f;
    e->width = 480.0f;
    e->height = 272.0f;
    e->on = 1;
  }
}

float PanelHeight(GameScene* scene, CCharMgr* t) {
  GameContext* c = scene->context;
  CCharMgr* measured = t->IsSubPart() && t->m_owner && t->m_owner == c->registeredBoss ? t->m_owner : t;
  float h = ConditionRuns(measured) ? 83.0f : 47.0f;
  if (!(measured == c->registeredBoss && !IsBossPhase(scene))) h += 32.0f;
  return h;
}

}  // namespace

void UpdateLockTarget(GameScene* scene) {
  GameContext* c = scene ? scene->context : nullptr;
  if (!c) return;
  GameCheckState& k = scene->checks;
  const float tick = scene->gameStep;
  // 1.
  for (int32_t i = 0; i < kGlowTimers; ++i) {
    k.glowTimer[i] = k.glowRequest[i] ? std::min(k.glowTimer[i] + tick, 5.0f) : std::max(k.glowTimer[i] - tick, 0.0f);
    k.glowRequest[i] = 0;
  }
  // 2.
  const uint32_t flags = c->sceneState.load(std::memory_order_relaxed);
  CCharMgr* t = ChrOf(scene->lockOnTarget);
  CCharMgr* tested = t && t->IsSubPart() && t->m_owner ? t->m_owner : t;
  bool alive = false;
  if (t && (!(tested->m_kind & 0xE) || !(tested->m_unseenTime > 0.0f) || (flags & 0x4000u))) {
    scene->lockOnTarget = t = tested = nullptr;
  } else if (t) {
    CharAtariReadHold hold;
    if (t->IsSubPart()) {
      alive = OwnShapeActive(t);
    } else if (t->m_subParts && t->m_subPartCount > 0) {
      for (int32_t i = 0; i < t->m_subPartCount; ++i) {
        CCharMgr* part = t->m_subParts[i];
        if (part && OwnShapeActive(part)) {
          scene->lockOnTarget = t = tested = part;
          alive = true;
          break;
        }
      }
    } else {
      alive = true;
    }
    if (tested->IsParked() || BaseStatus(tested).hp < 1.0f) alive = false;
  }
  // 3.
  const bool quiet = (flags & 0x200401u) || c->overlayWord != 0 || (scene->sceneState & 0x68u) ||
                     scene->gameOverStage != 0;
  if (t && !quiet) {
    if (!alive) {
      scene->lockOnTarget = t = nullptr;
      if (!ContextOption(c, 3)) scene->lockOnTargetLost = 1;
    } else if (!IsInLockOnView(scene, t)) {
      scene->lockOnTarget = t = nullptr;
    } else {
      SightMarker(t);
    }
  }
  // 5.
  if (!t) {
    k.lockPanelHeight = 0.0f;
    return;
  }
  const float want = PanelHeight(scene, t);
  const float was = k.lockPanelHeight;
  k.lockPanelHeight += (want - k.lockPanelHeight) * 0.2f;
  if (was == 0.0f || std::fabs(want - k.lockPanelHeight) <= 0.01f) k.lockPanelHeight = want;
}

void DropStaleGoals(GameScene* scene) {
  if (!scene) return;
  int32_t count = 0;
  const EventMarkerRecord* records = EventMarkerRecords(&count);
  for (GoalSlot& g : scene->checks.goals) {
    if (g.markerIndex == -2 || g.state != 1) continue;
    if (!records || g.markerIndex < 0 || g.markerIndex >= count) continue;
    if (CheckFlagCondition(&records[g.markerIndex])) continue;
    std::memset(g.position, 0, sizeof g.position);
    g.markerIndex = -2;
    g.mapId = -1;
    std::memset(g.worldMapPosition, 0, sizeof g.worldMapPosition);
    g.remaining = 0;
  }
}

void GameChecksInstall() {
  SceneTickHooks& tick = GetSceneTickHooks();
  tick.steps[kTickScriptWaitCheck] = [](GameScene* scene, float) { ScriptWaitCheck(scene); };
  tick.steps[kTickUpdateLockTarget] = [](GameScene* scene, float) { UpdateLockTarget(scene); };
  tick.steps[kTickDropStaleGoals] = [](GameScene* scene, float) { DropStaleGoals(scene); };
  tick.steps[kTickUpdateMissionCaption] = [](GameScene* scene, float) { UpdateMissionCaption(scene); };
  tick.steps[kTickBgmStateFlagsUpdate] = [](GameScene* scene, float) { BgmStateFlagsUpdate(scene); };
}
