#include "defence/intercept_commands.h"

#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "defence/defence_area.h"
#include "defence/intercept_battle.h"
#include "defence/intercept_lifecycle.h"
#include "defence/intercept_scene.h"
#include "field/field_map.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_tables.h"
#include "game/object_refs.h"
#include "game/scene_services.h"
#include "game/script_command_context.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"

namespace intercept_commands {
namespace {

constexpr float kRadiansPerDegree = 0.0174533f;
constexpr uint32_t kFlagShowParty = 0x400u;
constexpr uint32_t kFlagsHiddenInactive = 0x100004u;
constexpr float kAwayX = -999999.0f;

InterceptBattle* Battle(GameScene* scene) { return SceneInterceptBattle(scene); }

// The leader's position and facing (radians); false without a leader character.
bool LeaderPoint(GameContext* c, float* out) {
  SceneObject* leader = c->objects->leader;
  CCharMgr* chr = leader ? AsCharMgr(ArrangeOf(leader)) : nullptr;
  if (!chr) return false;
  const Vec4* p = chr->GetPos();
  out[0] = p->x;
  out[1] = p->y;
  out[2] = p->z;
  out[3] = chr->m_yaw;
  return true;
}

// The return point from the current area and the leader's place.
void ReturnPointHere(GameContext* c, GameScene* scene, InterceptReturnPoint* point) {
  SafeFormat(point->mapPath, sizeof point->mapPath, "%s", scene->save.areaFileName);
  float here[4];
  if (!LeaderPoint(c, here)) return;
  point->position[0] = here[0];
  point->position[1] = here[1];
  point->position[2] = here[2];
  point->position[3] = 0.0f;
  point->yaw = here[3];
  point->valid = 1;
}

// The wave-defence values: the score words and the current stage; cleared with a dropped battle.
void ClearWaveDefenceValues(GameScene* scene) {
  std::memset(scene->services.battleWords, 0, sizeof scene->services.battleWords);
  scene->services.rememberedStage = -1;
}

// Entering the battle map: a clearing fade from the coverage the running fade has reached.
void BattleEntryFade(ScreenFade* fade) {
  const float t = fade->level;
  const int32_t n = fade->frames;
  float time = 30.0f;
  if (t != static_cast<float>(n)) {
    const int32_t k = fade->kind;
    const bool clearing = k == 0 || k == 1 || k == 4 || k == 5 || k == 6 || k == 9 || k == 10;
    const float span = clearing ? 31.0f : 30.0f;
    if (n == 0)
      time = clearing ? 31.0f : 0.0f;
    else
      time = (1.0f - t / static_cast<float>(n)) * span;
  }
  fade->kind = 0;
  fade->frames = 31;
  fade->level = time;
}

const uint8_t* InterceptStart(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  GameScene* scene = c ? c->scene : nullptr;
  if (!scene) return ScriptFinish(done, run, nextPc);
  const InterceptBattle* old = Battle(scene);
  int32_t stage = ScriptArgInt(args[0]);
  if (stage == -1 && old) stage = old->stageId;
  // The old battle's return point goes over to the new one; else it is taken here.
  const bool kept = old && old->returnPoint.valid;
  float here[4];
  const bool placed = LeaderPoint(c, here);
  StartInterceptBattleAt(scene, stage, ScriptArgInt(args[1]) != 0 ? 1 : 0, placed ? here : nullptr,
                         kept ? old->returnPoint.fromScript : 0);
  if (InterceptBattle* battle = Battle(scene)) {
    if (!kept) {
      SafeFormat(battle->returnPoint.mapPath, sizeof battle->returnPoint.mapPath, "%s", scene->save.areaFileName);
      battle->returnPoint.position[3] = 0.0f;
    }
    // The point is kept in the scene too, and the party goes to the battle map.
    SetInterceptReturnPoint(battle, &battle->returnPoint, false);
  }
  BattleEntryFade(&c->fade);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* Intercept(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                         ScriptArg* args, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene()) StartInterceptBattle(scene, ScriptArgInt(args[0]), ScriptArgInt(args[1]));
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* InterceptStop(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameScene* scene = ScriptGameScene();
  if (!scene) return ScriptFinish(done, run, nextPc);
  InterceptBattle* battle = Battle(scene);
  const bool release = ScriptArgInt(args[0]) != 0;
  if (battle && (battle->state == kInterceptConstructed || battle->state == kInterceptPrepared)) {
    // A prepared battle without its value is dropped by the next area load.
    battle->prepareValue = 0;
    if (release) {
      ClearWaveDefenceValues(scene);
      EndInterceptBattle(scene, false);
    }
  } else if (release) {
    ClearWaveDefenceValues(scene);
    if (battle) EndInterceptBattle(scene, true);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* InterceptResume(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg*, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  GameScene* scene = c ? c->scene : nullptr;
  InterceptBattle* battle = Battle(scene);
  if (!battle || battle->state != kInterceptSuspended) return ScriptFinish(done, run, nextPc);
  const DefenceArea& defence = GetDefenceArea();
  const char* path = defence.battleMapPath ? defence.battleMapPath(battle) : nullptr;
  char base[64];
  PathBaseName(base, path ? path : "", sizeof base);
  const FieldMap* map = SceneFieldMap(scene);
  if (map && base[0] && std::strcmp(map->mapName, base) == 0) {
    SetInterceptState(battle, kInterceptFighting);
    if (defence.placeParty) defence.placeParty(battle);
  } else {
    SetInterceptState(battle, kInterceptResumed);
    if (battle->returnPoint.mapPath[0])
      battle->returnPoint.valid = 1;
    else
      ReturnPointHere(c, scene, &battle->returnPoint);
    // The party goes back to the battle map, which builds the battle again.
    SetInterceptReturnPoint(battle, &battle->returnPoint, false);
  }
  if (IsInterceptFighting(battle)) scene->services.rememberedStage = battle->stageId;
  if (IsWavesExhausted(battle, battle->waveNumber)) {
    c->fade.kind = 2;
    c->fade.frames = 2;
    c->fade.level = 2.0f;
    battle->waveTimer = 0.0f;
    battle->resumeFinish = 1;
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* InterceptInitParty(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                  ScriptThread*, ScriptArg*, ScriptTarget*) {
  InterceptBattle* battle = Battle(ScriptGameScene());
  if (battle && GetDefenceArea().placeParty) GetDefenceArea().placeParty(battle);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* InterceptSetRetMap(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                  ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (InterceptBattle* battle = Battle(ScriptGameScene())) {
    InterceptReturnPoint& r = battle->returnPoint;
    SafeFormat(r.mapPath, sizeof r.mapPath, "%s", args[0].text);
    r.position[0] = ScriptArgFloat(args[1]);
    r.position[1] = ScriptArgFloat(args[2]);
    r.position[2] = ScriptArgFloat(args[3]);
    r.position[3] = 0.0f;
    r.yaw = ScriptArgFloat(args[4]) * kRadiansPerDegree;
    r.valid = 1;
    r.fromScript = 1;
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* InterceptRemoveObj(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                  ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (InterceptBattle* battle = Battle(ScriptGameScene())) {
    const int32_t first = ScriptArgInt(args[0]) != 0 ? 0 : kInterceptBases;
    for (int32_t i = first; i < kInterceptDefended; ++i) {
      CCharMgr* chr = battle->objects[i] ? AsCharMgr(ArrangeOf(battle->objects[i])) : nullptr;
      if (!chr) continue;
      chr->SetPos(kAwayX, 0.0f, 0.0f);
      chr->m_flags = (chr->m_flags & ~kFlagShowParty) | kFlagsHiddenInactive;
    }
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* GetInterceptRank(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  GameScene* scene = c ? c->scene : nullptr;
  if (!scene) return ScriptFinish(done, run, nextPc);
  const int32_t stage = ScriptArgInt(args[0]);
  int32_t rank = -1;
  for (const InterceptStageRecord& r : scene->services.stageRecords)
    if (r.stage != 0 && r.stage == stage) {
      rank = r.bits & 0x0F;
      break;
    }
  SetFlag(c, ScriptArgInt(args[1]), rank);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* GetCoopEvPeopleNum(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                  ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  if (!c) return ScriptFinish(done, run, nextPc);
  const int32_t key = ScriptArgInt(args[0]);
  int32_t count = 0;
  const CoopEventRecord* records = CoopEventRecords(&count);
  int32_t people = 0;
  for (int32_t i = 0; records && i < count; ++i)
    if (records[i].id == key) {
      people = records[i].people;
      break;
    }
  SetFlag(c, ScriptArgInt(args[1]), people);
  return ScriptFinish(done, run, nextPc);
}

}  // namespace
}  // namespace intercept_commands

void InstallInterceptCommands(ScriptHandler* table) {
  using namespace intercept_commands;
  table[0x8147 - kScriptOpBase] = InterceptStart;
  table[0x8148 - kScriptOpBase] = Intercept;
  table[0x814C - kScriptOpBase] = InterceptStop;
  table[0x815D - kScriptOpBase] = InterceptResume;
  table[0x822F - kScriptOpBase] = InterceptInitParty;
  table[0x8171 - kScriptOpBase] = InterceptSetRetMap;
  table[0x8235 - kScriptOpBase] = InterceptRemoveObj;
  table[0x815C - kScriptOpBase] = GetInterceptRank;
  table[0x815F - kScriptOpBase] = GetCoopEvPeopleNum;
}
