#include "game/field_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "game/object_refs.h"
#include "game/scene_achievements.h"
#include "game/scene_banner.h"
#include "game/scene_object.h"
#include "game/scene_services.h"
#include "game/scene_start.h"
#include "game/scene_state.h"
#include "game/screen_fade.h"
#include "game/script_run_sets.h"
#include "libmisc/errorlog.h"
#include "platform/action_bindings.h"
#include "render/kernel/atode.h"
#include "sound/sound.h"

namespace {

const FieldControlHooks& H() { return GetFieldControlHooks(); }

void Trace(const char* name) {
  if (H().trace) H().trace(name);
}
// A plain step of a later area, reported by name.
void Step(GameScene* scene, const char* name, float value = 0.0f) {
  Trace(name);
  if (H().step) H().step(scene, name, value);
}

int32_t& Flag(GameContext* c, int32_t n) { return c->gameFlags[n]; }
bool Pressed(int32_t action) { return CheckAction(GetActionBindings(), action, kCheckPressed) != 0; }
bool Allows(GameContext* c) { return SceneStateAllows(c, kAllowAll); }
float Hp(const SceneObject* c) { return c ? c->GetHP() : 0.0f; }
int32_t Kind(const SceneObject* c) { return c ? c->Kind() : 0; }
SceneObject* Leader(GameScene* s) { return s->context ? s->context->objects->leader : nullptr; }
SceneObject* Place(GameScene* s, int32_t p) { return PartyPlaceChr(s, p); }
int32_t Items(GameScene* s, int32_t item) { return GetItemCount(s, item); }

void PlaySe(int32_t id) {
  char line[32];
  std::snprintf(line, sizeof line, "PlaySE %d", id);
  Trace(line);
  PlaySE(id, nullptr);
}
void CrossFade(int32_t frames) {
  Trace("CrossFade");
  ScreenCrossFade(frames);
}
// The map load waits for the frames still drawing the old map (deferred request 12).
void QueueMapLoad(char* text) {
  if (GetAtodeRecord()) SetAtode(12, text, 0);
}
void ClearRequests(GameScene* scene) { std::memset(scene->menuRequests, 0, sizeof scene->menuRequests); }

void OpenCamp(GameScene* scene, int32_t page, int32_t se) {
  char line[32];
  std::snprintf(line, sizeof line, "OpenCampMenu %d", page);
  Trace(line);
  scene->menuType = 15;
  scene->menuHandle = H().openCampMenu ? H().openCampMenu(scene, page) : nullptr;
  CrossFade(10);
  scene->screenMode = 2;
  PlaySe(se);
}

void OpenActPicture(GameScene* scene) {
  CloseSceneMenu(scene);
  scene->menuType = 2;
  Trace("ActPictureMenuOpen");
  if (H().openActPictureMenu) H().openActPictureMenu(scene);
  PlaySe(1006);
  CrossFade(10);
  scene->screenMode = 2;
}

// No place holds a character with HP of at least 1, or the fourth holds one below 1.
bool FourthPlaceDown(GameScene* scene) {
  bool anyUp = false;
  for (int32_t p = 0; p < 4; ++p) anyUp = anyUp || Hp(Place(scene, p)) >= 1.0f;
  SceneObject* fourth = Place(scene, 3);
  return !anyUp || (fourth && Hp(fourth) < 1.0f);
}

struct MenuResult {
  bool acted = false;
  bool frameEnd = false;
};

MenuResult FieldMenus(GameContext* c, GameScene* scene, SceneObject* leader) {
  MenuResult r;
  int32_t* req = scene->menuRequests;
  // 1. Camp menu.
  const int32_t blocks = leader ? leader->MapBlockCounter() : 0;
  if (blocks <= 1 && (Pressed(103) || req[kRequestCamp])) {
    if (FourthPlaceDown(scene)) return r;
    OpenCamp(scene, 0, 1006);
    req[kRequestCamp] = 0;
    r.acted = r.frameEnd = true;
    return r;
  }
  // 2. Map overlay.
  const bool toggle = CheckAction(GetActionBindings(), 141, kCheckRepeat) != 0 || req[kRequestMap];
  if (toggle && H().mapHasData && H().mapHasData(scene) && scene->battleMode == 0 && Flag(c, 556) == 0 &&
      !(H().isBossPhase && H().isBossPhase(scene))) {
    Flag(c, 544) += 1;
    if (Flag(c, 544) == 1) {
      PlaySe(1009);
      Step(scene, "SetAtode 48");
      r.frameEnd = true;
      CrossFade(10);
      Flag(c, 12) = Flag(c, 535);
      Flag(c, 13) = Flag(c, 14) = 0;
      Trace("MapOverlayOpen");
      if (H().openMapOverlay) H().openMapOverlay(scene);
    } else {
      Flag(c, 544) = 0;
      PlaySe(1000);
      Trace("MapOverlayClose");
      if (H().closeMapOverlay) H().closeMapOverlay(scene);
    }
    Step(scene, "SetAtode 44");
    r.acted = true;
    return r;
  }
  // 3. Warp menu on request.
  if (req[kRequestWarp] && scene->battleMode == 0 && !IsBossBattleActive(scene, 255) && Flag(c, 579) == 0 &&
      (Items(scene, 581) > 0 || Items(scene, 579) > 0 || Flag(c, 716))) {
    CrossFade(10);
    PlaySe(1024);
    Flag(c, 626) = 0;
    Trace("system:sys_warpmenu");
    PostObjectEvent(c, "system:sys_warpmenu", nullptr);
    r.acted = true;
    return r;
  }
  // 4. Camp page 1.
  const bool page1 = (H().padActionInput && H().padActionInput(35)) || req[kRequestPage1A] || req[kRequestPage1B];
  if (Flag(c, 537) == 0 && page1 && ((Flag(c, 631) == 0 && Flag(c, 632) == 0) || Flag(c, 556))) {
    OpenCamp(scene, 1, 1008);
    r.acted = true;
    return r;
  }
  // 5. Camp page 6.
  if (Pressed(44)) {
    if (Flag(c, 666) == 0 && Flag(c, 592) == 0 && (Items(scene, 580) > 0 || Flag(c, 519))) {
      OpenCamp(scene, 6, 2555);
      r.acted = true;
    } else {
      PlaySe(1005);
    }
    return r;
  }
  // 6. Camp page 4.
  if (Pressed(43)) {
    if (Flag(c, 582) == 0 && Flag(c, 726) == 0 && Flag(c, 549) >= 0) {
      OpenCamp(scene, 4, 1008);
      r.acted = true;
    } else {
      PlaySe(1005);
    }
    return r;
  }
  // 7. The message backlog, on the same pad action the event branch reads (no key binding
  // answers action 40 itself).
  if (H().padActionInput && H().padActionInput(40) && Flag(c, 762) == 0) {
    OpenActPicture(scene);
    r.acted = r.frameEnd = true;
  }
  return r;
}

void BattleClocks(GameContext* c, GameScene* scene) {
  SceneObject* boss = c->registeredBoss;
  if ((scene->battleMode == 1 || Flag(c, 556)) && boss && Hp(boss) >= 1.0f) {
    auto clock = [scene](double& timer, int32_t& flag) {
      timer = std::min(timer + scene->baseStep, kBossTimerMax);
      const double ms = std::round(timer * (100.0 / 3.0));
      flag = static_cast<int32_t>(std::min(ms, static_cast<double>(kBattleMillisMax)));
    };
    clock(scene->bossTimer, Flag(c, 557));
    if (Flag(c, 654)) clock(scene->secondTimer, Flag(c, 655));
  } else if (scene->battleMode == 2 && Flag(c, 557) > 0) {
    Flag(c, 557) -= 1;
    if (Flag(c, 557) == 0 && scene->timedEventLabel[0]) {
      Trace(scene->timedEventLabel);
      PostObjectEvent(c, scene->timedEventLabel, nullptr);
      scene->timedEventLabel[0] = '\0';
    }
  }
}

void AutoHeal(GameContext* c, GameScene* scene, SceneObject* leader) {
  if (!Flag(c, 509) || (leader && leader->NoHeal())) return;
  for (int32_t slot = 0; slot < 20; ++slot) {
    SceneObject* m = PartySlotChr(c, slot);
    if (m) {
      Trace("AddHP");
      m->Heal();
    } else {
      Trace("StoredHP");
      if (H().healStored) H().healStored(scene, slot);
    }
  }
}

void EventSkipMode(GameContext* c, GameScene* scene) {
  FieldControlState& f = scene->fieldControl;
  (void)f;
  SceneServiceState& s = scene->services;
  if ((c->sceneState & 0x2002200u) != 0x2000000u) {
    s.eventSkipHold = 0.0f;
    return;
  }
  s.eventSkipHold += scene->baseStep;
  if (s.eventSkipHold <= 20.0f || IsPadTriggered(*c->padBindings, 34, 1) == 0) return;
  const char* on = "Skip: on";
  const char* off = "Skip: off";
  uint8_t& mode = c->eventSkipMode;
  if (mode == 255 || mode == 0) {
    mode = mode == 255 ? 2 : 1;
    PlaySe(1016);
    SceneBannerCancel(&s.banner, off);
    SceneBannerPush(&s.banner, on, 0);
    return;
  }
  if (mode == 1 || mode == 2) {
    mode = mode == 1 ? 0 : 255;
    PlaySe(1017);
  }
  SceneBannerCancel(&s.banner, on);
  SceneBannerPush(&s.banner, off, 0);
}

}  // namespace

void BossSideStep(GameScene*, float) {}

int32_t PlayerFieldTick(GameContext* c, GameScene* scene) {
  if (!c || !scene) return 0;
  SceneObject* leader = Leader(scene);
  const bool anyInput = IsAnyInputActive(*c->padBindings, 0x3F) != 0;
  ClearAchievementHoldOnInput(c, anyInput);
  // 1.
  if (!(c->sceneState & 0x20000u)) scene->fastForward = 0;
  SceneObject* boss = c->registeredBoss;
  if ((scene->battleMode == 1 || Flag(c, 556)) && boss && Hp(boss) < 1.0f &&
      !(c->seal.id == 80 && !EventInProgress(c))) {
    CheckFlag9510Achievement(scene);
    CheckBattleTimeAchievement(scene);
  }
  Step(scene, "DesperadoUpdate", scene->baseStep);
  Step(scene, "HudFadeStep", scene->baseStep);
  Step(scene, "MapObjSetLoadStep", 1.0f);
  // 2. An event holds the player.
  if (c->sceneState & 0x1u) {
    Step(scene, "FallFadeStep");
    Step(scene, "SetInsightViewOff");
    scene->fastForward = 0;
    EventSkipMode(c, scene);
    if (H().padActionInput && H().padActionInput(40) && (c->sceneState & 0x2200u) == 0 && Flag(c, 762) == 0) {
      OpenActPicture(scene);
      ClearRequests(scene);
      ClearGameInput(c);
      return kFieldEndsBranch | kFieldEndsFrame;
    }
    scene->itemObtainedMark = 0;
    return 0;
  }
  // 3. The player has control.
  c->sceneState &= 0xFF7FF7FFu;
  scene->services.eventSkipHold = 0.0f;
  if (c->confirmHeld && anyInput) c->confirmHeld = 0;
  if (scene->returnToTitle) return 0;
  // 3.1.
  Step(scene, "RecordSafePosition");
  Step(scene, "FallRecovery");
  float floor = 0.0f;
  if (leader && leader->FloorHeight(&floor)) std::memcpy(&Flag(c, 535), &floor, sizeof floor);
  // 3.2.
  if (Flag(c, 506) != 0 || !Allows(c)) {
    Step(scene, "FallFadeStep");
    Step(scene, "SetInsightViewOff");
    ClearRequests(scene);
    Step(scene, "CameraZoomReset");
    scene->playerRequestByte = 0;
    if (Flag(c, 506) != 0) Step(scene, "UpdateFollowHeight");
  } else {
    // 3.3 - 3.7.
    BattleClocks(c, scene);
    for (const char* name : {"SceneTimerPairStep", "PartyTimersStep", "EventAreaListClear", "UpdatePartyChrs",
                             "PlayerControlStep", "SceneSystemCueStep", "CutSceneCollision"})
      Step(scene, name, scene->gameStep);
    float mx = 0.0f, my = 0.0f;
    if (H().moveInput) H().moveInput(&mx, &my);
    if (anyInput && std::fabs(mx) + std::fabs(my) > 0.001f) {
      CheckCharacterTimeAchievementOfKind(scene, Kind(leader));
      CheckMapAchievement(scene);
      CheckDistanceAchievement(scene);
    }
    Step(scene, "FishingSetMode");
    AutoHeal(c, scene, leader);
    // 3.8.
    if (scene->sceneState != 0) return kFieldEndsBranch;
    // 3.9.
    for (int32_t p = 0; p < 4; ++p) {
      SceneObject* m = Place(scene, p);
      if (m && m != leader && Kind(m) == 1 && H().targetSight) H().targetSight(scene, m);
    }
    // 3.10.
    const MenuResult menus = FieldMenus(c, scene, leader);
    ClearRequests(scene);
    if (menus.acted) {
      ClearGameInput(c);
      return kFieldEndsBranch | (menus.frameEnd ? kFieldEndsFrame : 0);
    }
    if (menus.frameEnd) return kFieldEndsFrame;
  }
  // 3.11.
  if (c->sceneState & 0x200400u) Step(scene, "UpdateFollowHeight");
  return 0;
}

void PartyActionMarks(GameContext* c, GameScene* scene) {
  if (!c || !scene) return;
  FieldControlState& f = scene->fieldControl;
  if (Flag(c, 506) != 0 || !Allows(c)) {
    f.partyActionWords[0] = f.partyActionWords[1] = 0;
    f.partySceneScale = std::max(f.partySceneScale, 1.0f);
    f.partyActionWord = 0;
    Step(scene, "ClearSpecialMoves");
    return;
  }
  f.partyActionWord = 0;
  for (int32_t p = 0; p < 4; ++p) {
    SceneObject* m = Place(scene, p);
    if (m && Kind(m) == 1 && m->SpecialMoveMark()) {
      f.partyActionWord = 2;
      return;
    }
  }
}

namespace {

bool NamedWarp(GameContext* c, GameScene* scene) {
  FieldControlState& f = scene->fieldControl;
  WarpTarget* target = f.warpTarget;
  int32_t& mode = Flag(c, 506);
  if (!target || (mode != 101 && mode != 102)) {
    mode = 0;
    return false;
  }
  target->counter += 1;
  bool frameEnd = false;
  if (mode == 101) {
    if (target->counter == 1) ScreenFadeOut(0, 10);
    if (ScreenFadeCovered() || !BoundScreenFade()) {
      f.warpEntry = 100;
      std::snprintf(f.warpMapText, sizeof f.warpMapText, "%s", target->mapText);
      Trace("SetAtode 12");
      QueueMapLoad(f.warpMapText);
      mode = 102;
      if (H().cameraStep) H().cameraStep(scene, "CameraLookAtSetup", nullptr);
      target->counter = 0;
    }
    return frameEnd;
  }
  const bool held = (c->sceneState & 0x1u) != 0;
  if (target->counter == 1) {
    Step(scene, "PlaceLeaderAtStart");
    Step(scene, "UpdateWarpPoint");
    if (!held) Step(scene, "ArrivalEffect");
    Step(scene, "PartyToGround");
  } else if (target->counter == 5 && !held) {
    ScreenFadeIn(0, 10);
  } else if (target->counter >= 15) {
    f.warpEntry = -1;
    delete target;
    f.warpTarget = nullptr;
    mode = 0;
  }
  return frameEnd;
}

void PartyMotions(GameContext* c, GameScene* scene, const MapEntry& entry, bool moveOnly, int32_t state) {
  SceneObject* leader = Leader(scene);
  for (int32_t p = 0; p < 4; ++p) {
    SceneObject* m = Place(scene, p);
    if (!m || (scene->partyLeaderLock >= 0 && m != leader)) continue;
    const bool keep = m->PartyKeep();
    const char* motion;
    if (Hp(m) < 1.0f) {
      motion = "ANI_DOWN";
    } else if (moveOnly || (state == 1 && keep && m != leader)) {
      motion = "ANI_RUN";
    } else {
      motion = (keep || p == 3) ? "ANI_WALK" : "ANI_JOG";
      m->PlaceAtEntry(entry, motion, Flag(c, 506) != 0 ? 0.4f : 1.0f);
      continue;
    }
    m->StartMotion(motion);
  }
}

}  // namespace

bool MapJumpStep(GameContext* c, GameScene* scene) {
  if (!c || !scene) return false;
  if (scene->sceneState != 0 || scene->returnToTitle || scene->gameOverStage != 0 || Flag(c, 506) == 0) return false;
  if (Flag(c, 506) > 99) return NamedWarp(c, scene);
  FieldControlState& f = scene->fieldControl;
  int32_t& mode = Flag(c, 506);
  MapEntry entry{};
  if (f.warpEntry == -1 || !H().entryAt || !H().entryAt(f.warpEntry, &entry)) {
    mode = 0;
    ScreenFadeIn(0, 0);
    ErrorLog("Not Found Entry No\n");
    return false;
  }
  const bool moveOnly = std::strstr(entry.mapName, "#M") != nullptr;
  const int32_t state = mode;
  bool frameEnd = false;
  if (state == 1) {
    f.warpTimer += scene->gameStep;
    if (f.warpTimer >= 0.0f) {
      f.warpTimer = 12.0f;
      f.warpEntry = entry.targetEntry;
      std::snprintf(f.warpMapText, sizeof f.warpMapText, "map/%s/%s.arg", entry.mapName, entry.mapName);
      Trace("SetAtode 12");
      QueueMapLoad(f.warpMapText);
      mode = 2;
      frameEnd = true;
      if (H().cameraStep) H().cameraStep(scene, "CameraLookAtSetup", &entry);
    }
  } else if (state == 2) {
    f.warpTimer = 12.0f;
    SceneObject* leader = Leader(scene);
    const int32_t count = H().sceneChrCount ? H().sceneChrCount(scene) : 0;
    for (int32_t i = 0; i < count; ++i) {
      SceneObject* m = H().sceneChr ? H().sceneChr(scene, i) : nullptr;
      if (!m) continue;
      if (Hp(m) >= 1.0f) {
        m->StartMotion("ANI_WAIT");
        if (!m->PartyKeep()) m->ClearBusy();
        if (m == leader) m->ReapplyCondition();
      } else if (Flag(c, 509)) {
        Trace("AddHP");
        m->Heal();
        m->StartMotion("ANI_WAIT");
        m->ClearBusy();
      } else {
        bool inParty = false;
        for (int32_t p = 0; p < 4; ++p) inParty = inParty || Place(scene, p) == m;
        if (inParty) m->PlaceAt(0.0f, 0.0f, -10000.0f);
        else m->PlaceAt(-100000.0f, 0.0f, 0.0f);
      }
    }
  } else if (state == 3) {
    f.warpTimer -= scene->gameStep;
  }
  // 5.
  if (f.warpTimer < 0.0f || (c->sceneState & 0x1u) || (moveOnly && f.warpTimer <= 5.0f)) {
    mode = 0;
    f.warpEntry = -1;
    f.warpTimer = 0.0f;
  }
  if (mode == 2 && state == 2) {
    ScreenFadeUpdate(scene->baseStep);
    ScreenCrossFade(10);
    mode = 3;
    for (const char* name : {"CameraSnapToIdeal", "CameraSetHeading", "CameraPlaceEye", "CameraReset"})
      if (H().cameraStep) H().cameraStep(scene, name, &entry);
  }
  // 6.
  if (mode != 0) PartyMotions(c, scene, entry, moveOnly, state);
  else Step(scene, "RestorePartySpeeds");
  return frameEnd;
}
