#include "field/record_commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/anim_slot.h"
#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "field/field_area.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/progress_commands.h"
#include "game/script_command_context.h"
#include "game/talk_window.h"
#include "party/party_items.h"

namespace record_commands {
namespace {

constexpr int32_t kMessageWindowFirst = 2;
constexpr float kGaugeDisplayTime = 150.0f;
constexpr float kBattleEndWait = 150.0f;
constexpr uint32_t kStopFlagBattleEnd = 0x8;
constexpr int32_t kEquipBonusOmbrix = 11;

ProgressCommandHooks& H() { return GetProgressCommandHooks(); }
EventStateSnapshot& Snapshot() { return GetFieldArea().eventState; }

// A placed character the snapshot covers: one of the kinds, not a part of another.
CCharMgr* SnapshotCharacter(int32_t i) {
  CArrangeBase* o = ArrangeAt(i);
  if (!o || (o->m_kind & 0xFF) == 0) return nullptr;
  return dynamic_cast<CCharMgr*>(o);
}

// The kept references go back only to characters that are still placed.
CCharMgr* StillPlaced(CCharMgr* chr) {
  if (!chr) return nullptr;
  for (int32_t i = 0; i < ArrangeCount(); ++i)
    if (ArrangeAt(i) == chr) return chr;
  return nullptr;
}

void SaveState(const CCharMgr& c, EventStateRecord* r) {
  r->placement = c.m_placeSerial;
  r->infoFlags = c.m_flags;
  const uint8_t bytes[8] = {c.m_scriptHold, c.m_prevScriptHold, c.m_hidden, c.m_useAltYaw,
                            c.m_onGround,   c.m_falling,        c.m_inMap,  c.m_exempt};
  std::memcpy(r->bytes, bytes, sizeof bytes);
  r->moveTarget = c.m_target;
  r->lookTarget = c.m_target2;
  const float facing[12] = {c.m_yaw,          c.m_yawTarget,     c.m_yawGoal,      c.m_lastYaw,
                            c.m_yawDelta,     c.m_lookPitchOut,  c.m_lookRollOut,  c.m_lookYawOut,
                            c.m_lookRollIn,   c.m_lookAmount,    c.m_lookAmountGoal, c.m_lookSmooth};
  std::memcpy(r->facing, facing, sizeof facing);
  for (int32_t k = 0; k < kAnimSlotCount; ++k) r->motions[k] = c.m_anim[k].currentMotion;
  r->aiState = c.m_aiState;
  r->scale = c.m_scale;
}

void RestoreState(const EventStateRecord& r, CCharMgr* c) {
  c->m_flags = r.infoFlags;
  uint8_t* bytes[8] = {&c->m_scriptHold, &c->m_prevScriptHold, &c->m_hidden, &c->m_useAltYaw,
                       &c->m_onGround,   &c->m_falling,        &c->m_inMap,  &c->m_exempt};
  for (int32_t k = 0; k < 8; ++k) *bytes[k] = r.bytes[k];
  c->m_target = StillPlaced(r.moveTarget);
  c->m_target2 = StillPlaced(r.lookTarget);
  float* facing[12] = {&c->m_yaw,        &c->m_yawTarget,    &c->m_yawGoal,     &c->m_lastYaw,
                       &c->m_yawDelta,   &c->m_lookPitchOut, &c->m_lookRollOut, &c->m_lookYawOut,
                       &c->m_lookRollIn, &c->m_lookAmount,   &c->m_lookAmountGoal, &c->m_lookSmooth};
  for (int32_t k = 0; k < 12; ++k) *facing[k] = r.facing[k];
  for (int32_t k = 0; k < kAnimSlotCount; ++k) c->m_anim[k].currentMotion = r.motions[k];
  c->m_aiState = r.aiState;
  // The drawn scale, on both axes.
  c->m_scale = c->m_scaleZ = r.scale;
  // The character starts from rest where the event left it.
  c->m_velocity = Vec4{};
  c->m_motionPush = Vec4{};
  c->m_impulse = Vec4{};
  c->m_frameMove = Vec4{};
  for (Vec4& push : c->m_pushVecs) push = Vec4{};
  c->m_scaleXyzw = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
}

const uint8_t* SaveEventState(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg*, ScriptTarget*) {
  std::vector<EventStateRecord>& records = Snapshot().records;
  records.clear();
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* chr = SnapshotCharacter(i);
    if (!chr || chr->IsSubPart()) continue;
    EventStateRecord r{};
    r.object = chr;
    SaveState(*chr, &r);
    records.push_back(r);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* RestoreEventState(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                 ScriptThread*, ScriptArg*, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene())
    for (int32_t w = kMessageWindowFirst; w < kTalkWindowCount; ++w) TalkWindowClose(&scene->talkWindows[w], 1);
  std::vector<EventStateRecord>& records = Snapshot().records;
  for (const EventStateRecord& r : records) {
    // Found again by placement: the character the record was made from may be gone.
    for (int32_t i = 0; i < ArrangeCount(); ++i) {
      CCharMgr* chr = SnapshotCharacter(i);
      if (chr && chr->m_placeSerial == r.placement) {
        RestoreState(r, chr);
        break;
      }
    }
  }
  records.clear();
  records.shrink_to_fit();
  return ScriptFinish(done, run, nextPc);
}

// ---- Roaming strong enemies ---------------------------------------------------------------

void RemoveSymbol(DesperadoSymbol& s) {
  if (s.state == 1)
    s.state = 3;
  else
    s.removeRequest = 1;
}

const uint8_t* DesperadoCreate(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget*) {
  DesperadoState& d = GetDesperadoState();
  const int32_t key = ScriptArgInt(args[0]);
  if (H().desperadoCreate) {
    H().desperadoCreate(key);
    return ScriptFinish(done, run, nextPc);
  }
  for (int32_t i = 0; d.rows && i < d.rowCount; ++i) {
    const DesperadoRow& row = d.rows[i];
    if (row.groupKey != key) continue;
    DesperadoSymbol* existing = nullptr;
    for (DesperadoSymbol& s : d.symbols)
      if (s.row == &row) existing = &s;
    if (existing)
      existing->keep = 1;
    else if (H().createDesperado)
      H().createDesperado(row.id);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* DesperadoDelete(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const int32_t key = ScriptArgInt(args[0]);
  if (H().desperadoDelete) {
    H().desperadoDelete(key);
    return ScriptFinish(done, run, nextPc);
  }
  for (DesperadoSymbol& s : GetDesperadoState().symbols)
    if (s.row && s.row->groupKey == key) RemoveSymbol(s);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* DesperadoRebuild(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const bool all = ScriptArgInt(args[0]) != 0;
  if (H().desperadoRebuild) {
    H().desperadoRebuild(all ? 1 : 0);
    return ScriptFinish(done, run, nextPc);
  }
  for (DesperadoSymbol& s : GetDesperadoState().symbols) {
    if (!s.row) continue;
    if (all)
      RemoveSymbol(s);
    else
      s.keep = 0;
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* DesperadoBattleEnd(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                  ScriptThread*, ScriptArg*, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  GameScene* scene = ScriptGameScene();
  if (!c || !scene) return ScriptFinish(done, run, nextPc);
  bool finished = run->timer >= kBattleEndWait || (c->stopFlags & kStopFlagBattleEnd) != 0;
  if (!finished) {
    DesperadoState& d = GetDesperadoState();
    if (d.busy != 0) {
      if (d.endRequest == 0) d.endRequest = 1;
      return ScriptWait(done, run, nextPc);
    }
    const ScreenFade& fade = c->fade;
    const bool covered = (fade.kind == 2 || fade.kind == 3) && fade.level >= static_cast<float>(fade.frames);
    finished = covered || scene->desperado.countdown <= 0.0f;
  }
  if (!finished) return ScriptWait(done, run, nextPc);
  DesperadoValues& blend = scene->desperado;
  blend.flag = 0;
  blend.values[0] = 1.0f;
  blend.values[1] = 0.1f;
  blend.values[2] = 0.1f;
  blend.values[3] = 1.0f;
  blend.countdown = 0.0f;
  return ScriptFinish(done, run, nextPc);
}

// ---- The Ombrix gauge ---------------------------------------------------------------------

OmbrixGauge* Gauge() {
  GameScene* scene = ScriptGameScene();
  return scene ? &scene->ui.gauge : nullptr;
}

const uint8_t* InitOmbrix(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg*, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene(); scene && H().gaugeReset) H().gaugeReset(scene, 0.0f, 0.0f, 0);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* AddOmbrixMoon(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (OmbrixGauge* g = Gauge()) {
    g->moonBefore = g->moonTarget;
    g->moonTarget += ScriptArgFloat(args[0]);
    g->moonAnimate = ScriptArgInt(args[1]) != 0 ? 1 : 0;
    ScriptGameScene()->ui.gaugeHold = kGaugeDisplayTime;
  }
  return ScriptFinish(done, run, nextPc);
}

void AddPoints(float amount, float time) {
  GameScene* scene = ScriptGameScene();
  if (!scene) return;
  if (H().gaugeAddPoints) H().gaugeAddPoints(scene, amount, time);
  scene->ui.gaugeHold = kGaugeDisplayTime;
}

const uint8_t* AddOmbrixPoint(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget*) {
  float amount = ScriptArgFloat(args[0]);
  // Equipment raises gains only, in percent.
  if (amount > 0.0f)
    if (GameScene* scene = ScriptGameScene())
      amount += static_cast<float>(GetEquipBonus(scene, kEquipBonusOmbrix)) * amount * 0.01f;
  AddPoints(amount, ScriptArgFloat(args[1]));
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SubOmbrixPoint(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget*) {
  AddPoints(-ScriptArgFloat(args[0]), ScriptArgFloat(args[1]));
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* AddOmbrixStock(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene()) {
    if (H().gaugeAddStock) H().gaugeAddStock(scene, ScriptArgInt(args[0]));
    scene->ui.gaugeHold = kGaugeDisplayTime;
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SetOmbrixStockMax(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                 ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const int32_t max = ScriptArgInt(args[0]);
  if (OmbrixGauge* g = Gauge(); g && max >= 0) {
    g->stocks = 0;
    g->stockMax = max;
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* GetOmbrixPoint(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  const OmbrixGauge* g = Gauge();
  if (c && g) {
    // Nearest whole point, halves away from zero; a deficit reads as 0.
    const float p = g->points;
    int32_t value = 0;
    if (p >= 2147483647.0f)
      value = INT32_MAX;
    else if (p > 0.0f)
      value = static_cast<int32_t>(p + 0.5f);
    SetFlag(c, ScriptArgInt(args[0]), value);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* WaitOmbrixGauge(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg*, ScriptTarget*) {
  const OmbrixGauge* g = Gauge();
  if (!g) return ScriptFinish(done, run, nextPc);
  // The stock effect's handle is held until the effect has ended.
  if (g->pointsShown == g->points && g->stockEffect == 0) return ScriptFinish(done, run, nextPc);
  return ScriptWait(done, run, nextPc);
}

}  // namespace
}  // namespace record_commands

void InstallRecordCommands(ScriptHandler* table) {
  using namespace record_commands;
  const auto put = [table](int32_t opcode, ScriptHandler handler) { table[opcode - kScriptOpBase] = handler; };
  put(0x815A, SaveEventState);
  put(0x815B, RestoreEventState);
  put(0x81C5, DesperadoCreate);
  put(0x81C6, DesperadoDelete);
  put(0x81C7, DesperadoRebuild);
  put(0x8236, DesperadoBattleEnd);
  put(0x81DA, InitOmbrix);
  put(0x81DB, AddOmbrixMoon);
  put(0x81DC, AddOmbrixPoint);
  put(0x822E, SubOmbrixPoint);
  put(0x81DD, AddOmbrixStock);
  put(0x81DE, SetOmbrixStockMax);
  put(0x81DF, GetOmbrixPoint);
  put(0x822D, WaitOmbrixGauge);
}
