// The running game's wiring: a new game starts from the title on the demo data, headless, and
// plays a few hundred frames; then every slot of every hook record is read. A slot left unset
// must be one an area's wiring lists as not wired yet, and a listed slot must be unset and
// exist, so removing an installer line fails here, and so does a list that no longer holds. The
// side modes' two interfaces must be installed as well.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "boot/wire_game.h"
#include "boot_fixture.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/char_status.h"
#include "chara/scene_access.h"
#include "defence/defence_area.h"
#include "field/field_map.h"
#include "field/map_lights.h"
#include "fieldobj/warp_point.h"
#include "fishing/fishing_area.h"
#include "fishing/fishing_present.h"
#include "game/backlog.h"
#include "game/context_services.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/field_control.h"
#include "game/game_scene.h"
#include "game/map_services.h"
#include "game/notice_panel.h"
#include "game/object_refs.h"
#include "game/scene_hooks.h"
#include "game/scene_requests.h"
#include "game/scene_tick_hooks.h"
#include "game/title_screen.h"
#include "hal/input.h"
#include "libmisc/entrytable.h"
#include "player/player_area.h"
#include "render/mesh/model_constants.h"
#include "script/script_area.h"
#include "table/calc_queries.h"
#include "table/calc_text.h"
#include "table/script_text.h"
#include "libmisc/syslock.h"
#include "hook_slots.h"

namespace wiring_test {
namespace {

constexpr int32_t kGameFrames = 300;

struct Drive {
  uint16_t heldKey = 0;
  int32_t releaseAt = -1, nextAt = 0;
  int32_t gameFrames = 0;
  bool collected = false;
  std::vector<HookSlot> slots;
  // The tables filled by index, as (table, entry, set).
  struct Indexed {
    std::string table, entry;
    bool set;
  };
  std::vector<Indexed> indexed;
  bool sideModesInstalled = false;
  int32_t fishingDecideIcon = -1, fishingCancelIcon = -1;  // the prompts of fishing's help bar
  // What the wired answers show in the running field: the leader's two torch lights, the HUD
  // faded in, the leader's level record holding its HP.
  int32_t torches = 0;
  float hudAlpha = -1.0f;
  bool levelRecordHp = false;
  // The members' no-jump question over the demo's event box (kind 2), and over it as kind 8.
  int32_t noJumpAsEventBox = -1, noJumpInside = -1, noJumpBeside = -1;
  // A warp arrival's named field step on a warp point placed at the leader: its heal countdown.
  int32_t warpCountdown = -1;
  // Expressions as scripts and tables ask them of the running game: a flag against the context's
  // flag, the bag's count of an item against the scene's bag, a character found by name, and the
  // leader's own move speed and work value through the character reads.
  int32_t exprFlag = -99, wantFlag = -98, exprBag = -99, wantBag = -98, exprChara = -1, exprNoChara = -1;
  float exprSpeed = -99.0f, wantSpeed = -98.0f;
  bool calcInstalled = false;
  // What the model draw callbacks read of the field frame: the fog ranges (first range from the
  // field fog, second from the back fog), the clip distances, and the field's own values.
  bool drawSceneSet = false;
  float drawFog[8] = {}, drawClip[2] = {};
  float fieldFar[2] = {}, fieldClip[2] = {};
  // Plain reads of the running game: the loaded map's list row (demo map 1: step 1, no floors),
  // the map an NPC's markers come from, the leader's HP and maximum as the low-HP level reads
  // them, and the EX key's refusal by the scene's EX-cost switch and the gauge.
  bool mapListFound = false;
  MapListInfo mapListInfo{-1, -1};
  int32_t markerMap = -2, fieldMap = -3;
  float pinchHp = -1.0f, pinchMaxHp = -1.0f, leaderHp = -2.0f, leaderMaxHp = -2.0f;
  bool exRefusedSwitchOff = true, exRefusedEmpty = false, exRefusedCharged = true;
  // A notice line as the scene's message log keeps it (kind and layout height; -1: not logged),
  // and whether the log switch (game flag 761) kept a second line out.
  int32_t noticeKind = -1;
  float noticeHeight = -1.0f;
  bool suppressedNoticeLogged = true;
};

// Asks the installed no-jump question for a probe character at a point of the running field.
int32_t NoJumpAt(float x, float y, float z) {
  auto* probe = static_cast<CCharMgr*>(AddArrangeObject(new CCharMgr));
  probe->SetPos(x, y, z);
  const bool inside = GetPlayerArea().companion.inNoJumpBox(probe);
  delete probe;
  return inside ? 1 : 0;
}

Drive& D() {
  static Drive drive;  // test-only: what the frame hook saw and pressed
  return drive;
}

// The scene request kinds the request handler hands to a hook of the table; 12, 31, 33 and 54
// it answers itself and 13, 19, 20 and 44 it ignores.
bool KindReachesHook(int32_t kind) {
  for (int32_t own : {12, 13, 19, 20, 31, 33, 44, 54})
    if (kind == own) return false;
  return kind >= kSceneRequestFirst && kind <= kSceneRequestLast;
}

std::vector<Drive::Indexed> CollectIndexed() {
  std::vector<Drive::Indexed> out;
  const SceneTickHooks& tick = GetSceneTickHooks();
  for (int32_t i = 0; i < kSceneTickStepCount; ++i)
    out.push_back({"SceneTickHooks.steps", SceneTickStepName(static_cast<SceneTickStep>(i)), tick.steps[i] != nullptr});
  const SceneHooks& scene = GetSceneHooks();
  for (int32_t i = 0; i < kSceneServiceCount; ++i)
    out.push_back({"SceneHooks.services", SceneServiceName(static_cast<SceneService>(i)), scene.services[i] != nullptr});
  const SceneRequestHooks& requests = GetSceneRequestHooks();
  for (int32_t kind = kSceneRequestFirst; kind <= kSceneRequestLast; ++kind)
    if (KindReachesHook(kind)) out.push_back({"SceneRequestHooks.kinds", std::to_string(kind), requests.kinds[kind] != nullptr});
  // A menu type is wired when both its step and its release are.
  for (int32_t type = 1; type < kSceneMenuTypeCount; ++type)
    out.push_back({"scene menu types", std::to_string(type), tick.menuSteps[type] && scene.releaseMenus[type]});
  return out;
}

// Unset and not listed, listed but set, listed but no such entry: each a line per name.
struct ListCheck {
  std::string unsetButImplemented, listedButSet, listedButGone;
};

ListCheck CheckAgainstList(const std::set<std::string>& seen, const std::set<std::string>& set,
                           const std::set<std::string>& notYet) {
  ListCheck c;
  for (const std::string& name : seen) {
    const bool isSet = set.count(name) != 0;
    if (!isSet && !notYet.count(name)) c.unsetButImplemented += "  " + name + "\n";
    if (isSet && notYet.count(name)) c.listedButSet += "  " + name + "\n";
  }
  for (const std::string& name : notYet)
    if (!seen.count(name)) c.listedButGone += "  " + name + "\n";
  return c;
}

std::set<std::string> Listed(const char* const* names, int32_t count) {
  return std::set<std::string>(names, names + count);
}

std::set<std::string> Listed(const std::vector<const char*>& names) {
  return std::set<std::string>(names.begin(), names.end());
}

void Press(uint16_t key, int32_t frame) {
  hal::headless::PushKey(key, true);
  D().heldKey = key;
  D().releaseAt = frame + 2;
  D().nextAt = frame + 6;
}

// Presses through the title into a new game, places a leader (the demo's new game has no party
// yet), plays, reads the slots and stops.
void OnFrame(int32_t frame) {
  Drive& d = D();
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (!game || d.collected) return;
  if (d.heldKey && frame >= d.releaseAt) {
    hal::headless::PushKey(d.heldKey, false);
    d.heldKey = 0;
  }
  if (game->scene && game->titleState == kTitleStateGame) {
    if (!game->objects->leader) {
      auto* leader = static_cast<CCharMgr*>(AddArrangeObject(new CCharMgr));
      SetCharName(leader, "leader", "", 8);
      leader->m_registered = 1;
      leader->m_kind = 1;
      game->objects->leader = leader;
    }
    if (++d.gameFrames >= kGameFrames) {
      d.slots = CollectHookSlots();
      d.indexed = CollectIndexed();
      GameScene* scene = game->scene;
      d.calcInstalled = GetCalcQueries() != nullptr;
      if (ScrOperatorBase* texts = GetScriptArea().texts) {
        CalcText calc;
        calc.manager = texts;
        calc.mode = GetScriptArea().exprMode;
        const auto eval = [&](const char* text, CalcSubject* who) {
          ScriptValue v{};
          calc.Calc(&v, text, who, nullptr, nullptr);
          return v;
        };
        game->gameFlags[4321] = 77;
        d.wantFlag = 77;
        d.exprFlag = eval("FLAG[4321]", nullptr).i;
        scene->save.bag.count[12] = 3;
        d.wantBag = 3;
        d.exprBag = eval("ITEMWORK[12]", nullptr).i;
        d.exprChara = eval("IsExistChara(npc_demo)", nullptr).i;
        d.exprNoChara = eval("IsExistChara(nobody_here)", nullptr).i;
        auto* leader = static_cast<CCharMgr*>(game->objects->leader);
        leader->m_moveSpeed = 0.25f;
        d.wantSpeed = 0.25f;
        d.exprSpeed = eval("GetMoveSpd()", leader).f;
      }
      if (FieldScene* field = SceneField(scene)) {
        d.hudAlpha = field->frame.hudAlpha;
        for (int32_t id : scene->player.torchLightId) {
          if (!field->mapLights || id < 0) continue;
          SysLockGuard guard(&field->mapLights->lock);
          const MapLight* l = GetMapLightById(field->mapLights, id);
          d.torches += l && std::strncmp(l->name, "--NL_LIGHT", 10) == 0 && l->owner == game->objects->leader;
        }
      }
      if (FieldScene* field = SceneField(scene); field && GetPlayerArea().companion.inNoJumpBox) {
        const int32_t box = EventBoxFindByName(&field->boxes, "ev_demo");
        uint8_t* kind = box >= 0 ? field->boxes.records + box * kEventBoxRecordSize + 128 : nullptr;
        if (kind) {
          d.noJumpAsEventBox = NoJumpAt(0.0f, 10.0f, 0.5f);
          const uint8_t saved = *kind;
          *kind = 8;
          d.noJumpInside = NoJumpAt(0.0f, 10.0f, 0.5f);
          d.noJumpBeside = NoJumpAt(0.0f, 13.0f, 0.5f);
          *kind = saved;
        }
      }
      // The field tick's "UpdateWarpPoint" step (a warp arrival) runs down the chain of named
      // steps every area installed, and forces the warp point nearest the leader: a step that
      // sets the chain's head without passing on loses the points' step.
      if (CCharMgr* leader = SceneLeader(scene); leader && GetFieldControlHooks().step) {
        auto* point = static_cast<CWarpPt*>(AddArrangeObject(new CWarpPt));
        const Vec4 at = *leader->GetPos();
        point->SetPosV(&at);
        GetFieldControlHooks().step(scene, "UpdateWarpPoint", 0.0f);
        d.warpCountdown = point->m_healCountdown;
        delete point;
      }
      if (FieldScene* field = SceneField(scene)) {
        const ModelDrawEnvironment& env = GetModelDrawEnvironment();
        d.drawSceneSet = env.scene != nullptr && env.settings != nullptr;
        if (env.scene) {
          GetSceneFogRanges(env.scene, 0, d.drawFog, 1.0f, 0.0f, 0.0f, 0.0f);
          d.drawClip[0] = env.scene->cameraValues[0];
          d.drawClip[1] = env.scene->cameraValues[1];
        }
        d.fieldFar[0] = field->fog[0].currentValues[1];
        d.fieldFar[1] = field->fog[1].currentValues[1];
        d.fieldClip[0] = field->camera.nearClip;
        d.fieldClip[1] = field->camera.farClip;
      }
      if (FieldScene* field = SceneField(scene)) {
        d.mapListFound = MapListLookup(field->map.mapId, &d.mapListInfo);
        d.fieldMap = field->map.mapId;
        if (GetCharaArea().modelHooks.currentMapId) d.markerMap = GetCharaArea().modelHooks.currentMapId();
      }
      if (auto* leader = static_cast<CCharMgr*>(game->objects->leader)) {
        if (GetSceneTickHooks().leaderHp) GetSceneTickHooks().leaderHp(scene, &d.pinchHp, &d.pinchMaxHp);
        d.leaderHp = GetStatusValue(leader, 2);
        d.leaderMaxHp = GetStatusValue(leader, 1);
        if (auto refused = GetCharaArea().motion.exGaugeEmpty) {
          const uint8_t savedSwitch = scene->exCostSwitch;
          const int32_t savedGauge = game->tensionGaugeValue();
          game->tensionGauge().store(0);
          scene->exCostSwitch = 0;
          d.exRefusedSwitchOff = refused(leader);
          scene->exCostSwitch = 1;
          d.exRefusedEmpty = refused(leader);
          game->tensionGauge().store(1);
          d.exRefusedCharged = refused(leader);
          scene->exCostSwitch = savedSwitch;
          game->tensionGauge().store(savedGauge);
        }
      }
      {
        auto logged = [&](const char* text) -> int32_t {
          for (int32_t i = 0; i < kBacklogEntries; ++i)
            if (std::strcmp(scene->messageLog.entries[i].text, text) == 0) return i;
          return -1;
        };
        NoticeAddLine(&scene->notice, "Wiring notice");
        if (const int32_t at = logged("Wiring notice"); at >= 0) {
          d.noticeKind = scene->messageLog.entries[at].kind;
          d.noticeHeight = scene->messageLog.layouts[at].height;
        }
        const int32_t saved = game->gameFlags[761];
        game->gameFlags[761] = 1;
        NoticeAddLine(&scene->notice, "Hidden notice");
        game->gameFlags[761] = saved;
        d.suppressedNoticeLogged = logged("Hidden notice") >= 0;
      }
      const LevelStatus* level = game->objects->leader->LevelRecord();
      d.levelRecordHp = level && level->hp == game->objects->leader->GetHP();
      d.sideModesInstalled = GetGameArea().fishingMode == &GetFishingArea().side &&
                             GetGameArea().defenceMode == &GetDefenceArea().side;
      d.fishingDecideIcon = FishingActionIcon(nullptr, 0);
      d.fishingCancelIcon = FishingActionIcon(nullptr, 1);
      d.collected = true;
      root->kernel.frame.stopRequest = 1;
    }
    return;
  }
  if (!game->title || frame < d.nextAt || d.heldKey) return;
  switch (game->titleState) {
    case kTitleStateMenu:
      if (game->title->introTime <= 5.0f) break;
      Press(game->title->cursor != 0 ? 'W' : 13, frame);
      break;
    case kTitleStateIntro:
    case kTitleStateDifficultyList:
    case kTitleStateOptionA:
    case kTitleStateOptionB:
    case 27:
      Press(13, frame);
      break;
    default:
      break;
  }
}

TEST_F(BootRun, EveryImplementedHookSlotIsSetInTheRunningGame) {
  D() = Drive{};
  UseSmallPicture();
  StateOnly();
  SetBootFrameHook(OnFrame);
  std::string out = CaptureStdout([&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "3000"}), 0); });
  SetBootFrameHook(nullptr);
  ASSERT_TRUE(D().collected) << out;

  const std::set<std::string> notYet = Listed(SlotsNotWiredYet());
  // A record reached two ways (two instances) counts as set when any instance is.
  std::set<std::string> set, seen, unreachable;
  for (const HookSlot& s : D().slots) {
    if (!s.reachable) {
      unreachable.insert(s.record);
      continue;
    }
    const std::string name = std::string(s.record) + "." + s.slot;
    seen.insert(name);
    if (s.set) set.insert(name);
  }
  EXPECT_TRUE(unreachable.empty()) << "hook records no accessor reaches: " << *unreachable.begin();
  const ListCheck slots = CheckAgainstList(seen, set, notYet);
  EXPECT_TRUE(slots.unsetButImplemented.empty())
      << "unset in the running game, not in its area's list of slots not wired yet:\n" << slots.unsetButImplemented;
  EXPECT_TRUE(slots.listedButSet.empty()) << "listed as not wired yet, but set:\n" << slots.listedButSet;
  EXPECT_TRUE(slots.listedButGone.empty()) << "listed as not wired yet, but no such slot:\n" << slots.listedButGone;

  // The tables filled by index, each against its own list.
  struct Table {
    const char* name;
    std::set<std::string> notYet;
  };
  const Table tables[] = {
      {"SceneTickHooks.steps", Listed(kTickStepsNotWiredYet, kTickStepsNotWiredYetCount)},
      {"SceneHooks.services", Listed(kSceneServicesNotWiredYet, kSceneServicesNotWiredYetCount)},
      {"SceneRequestHooks.kinds", Listed(kRequestKindsNotWiredYet, kRequestKindsNotWiredYetCount)},
      {"scene menu types", Listed(kSceneMenuTypesNotWiredYet, kSceneMenuTypesNotWiredYetCount)},
  };
  for (const Table& t : tables) {
    std::set<std::string> entries, filled;
    for (const Drive::Indexed& e : D().indexed) {
      if (e.table != t.name) continue;
      entries.insert(e.entry);
      if (e.set) filled.insert(e.entry);
    }
    EXPECT_FALSE(entries.empty()) << t.name;
    const ListCheck c = CheckAgainstList(entries, filled, t.notYet);
    EXPECT_TRUE(c.unsetButImplemented.empty())
        << t.name << ": unset in the running game, not on its list of entries not wired yet:\n" << c.unsetButImplemented;
    EXPECT_TRUE(c.listedButSet.empty()) << t.name << ": listed as not wired yet, but set:\n" << c.listedButSet;
    EXPECT_TRUE(c.listedButGone.empty()) << t.name << ": listed as not wired yet, but no such entry:\n" << c.listedButGone;
  }
  // Script and table expressions read the running game, not zeros.
  EXPECT_TRUE(D().calcInstalled);
  EXPECT_EQ(D().exprFlag, D().wantFlag);
  EXPECT_EQ(D().exprBag, D().wantBag);
  EXPECT_EQ(D().exprChara, 1);
  EXPECT_EQ(D().exprNoChara, 0);
  EXPECT_EQ(D().exprSpeed, D().wantSpeed);
  // The side modes' interfaces are classes, not slot records: the running game has both.
  EXPECT_TRUE(D().sideModesInstalled);
  // Fishing's help names decide (prompt 0, the east face) and cancel (prompt 1, the south face):
  // "Put away" and "Give up" take the button that does them.
  EXPECT_EQ(D().fishingDecideIcon, 0);
  EXPECT_EQ(D().fishingCancelIcon, 1);
  EXPECT_EQ(D().torches, 2);
  EXPECT_EQ(D().hudAlpha, 1.0f);
  EXPECT_TRUE(D().levelRecordHp);
  // The field frame hands its fog and clip values to the model drawing.
  EXPECT_TRUE(D().drawSceneSet);
  EXPECT_GT(D().fieldFar[0], 0.0f);  // the demo map's field fog ends at 400
  EXPECT_EQ(D().drawFog[5], D().fieldFar[0]);
  EXPECT_EQ(D().drawFog[1], D().fieldFar[1]);
  EXPECT_GT(D().fieldClip[1], D().fieldClip[0]);
  EXPECT_EQ(D().drawClip[0], D().fieldClip[0]);
  EXPECT_EQ(D().drawClip[1], D().fieldClip[1]);
  EXPECT_TRUE(D().mapListFound);
  EXPECT_EQ(D().mapListInfo.floorCount, 1);  // the demo field's one floor, "Ground"
  EXPECT_EQ(D().mapListInfo.floorStride, 1);
  EXPECT_EQ(D().markerMap, D().fieldMap);
  EXPECT_GT(D().leaderMaxHp, 0.0f);
  EXPECT_EQ(D().pinchHp, D().leaderHp);
  EXPECT_EQ(D().pinchMaxHp, D().leaderMaxHp);
  EXPECT_FALSE(D().exRefusedSwitchOff);
  EXPECT_TRUE(D().exRefusedEmpty);
  EXPECT_FALSE(D().exRefusedCharged);
  // A notice is a system message of the log (the backlog's second tab); the log switch keeps it out.
  EXPECT_EQ(D().noticeKind, 3);
  EXPECT_EQ(D().noticeHeight, 65.0f);
  EXPECT_FALSE(D().suppressedNoticeLogged);
  // Party members make no jumps inside a kind-8 event box, and only there.
  EXPECT_EQ(D().noJumpAsEventBox, 0);
  EXPECT_EQ(D().noJumpInside, 1);
  EXPECT_EQ(D().noJumpBeside, 0);
  // The warp arrival's step reaches the warp points.
  EXPECT_EQ(D().warpCountdown, kWarpHealRest);
}

}  // namespace
}  // namespace wiring_test
