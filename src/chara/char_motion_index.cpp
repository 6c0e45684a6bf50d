#include "chara/char_bind.h"

#include <cstring>

#include "chara/chara_area.h"
#include "game/game_context.h"
#include "table/object_set.h"

namespace {

struct Lookup {
  const ObjectSetTable* table;
  int32_t row;
  int32_t operator()(const char* name) const { return ObjectSetFindMotion(table, row, name); }
};

int32_t Or(int32_t own, int32_t fallback) { return own >= 0 ? own : fallback; }

}  // namespace

void ClearStandardMotionIndices(CCharMgr* chr) { std::memset(&chr->m_motionIndex, 0xFF, sizeof chr->m_motionIndex); }

void FillStandardMotionIndices(CCharMgr* chr) {
  GameContext* game = GetCharaArea().game;
  const Lookup find{game ? game->objectSets.get() : nullptr, chr->m_objSetIndex};
  MotionSlotIndex& m = chr->m_motionIndex;
  m.dead = find("ANI_DEAD");
  m.dead2 = find("ANI_DEAD2");
  m.deadWeak = find("ANI_DEAD_WEAK");
  m.deadKnock = find("ANI_DEAD_KNOCK");
  m.run = find("ANI_RUN");
  m.runR = find("ANI_RUN_R");
  m.runL = find("ANI_RUN_L");
  m.runB = find("ANI_RUN_B");
  m.rotateR = find("ANI_ROTATE_R");
  m.rotateL = find("ANI_ROTATE_L");
  m.walk = find("ANI_WALK");
  m.walkR = find("ANI_WALK_R");
  m.walkL = find("ANI_WALK_L");
  m.walkB = find("ANI_WALK_B");
  m.wait = find("ANI_WAIT");
  m.init = Or(find("ANI_INIT"), m.wait);
  m.hagihagi = find("ANI_HAGIHAGI");
  m.tameAtk1 = find("ANI_TAMEATK1");
  m.swoonS = find("ANI_SWOON_S");
  m.swoon = find("ANI_SWOON");
  m.swoonE = find("ANI_SWOON_E");
  m.jump = find("ANI_JUMP");
  m.damageF = find("ANI_DAMAGE_F");
  m.damageR = find("ANI_DAMAGE_R");
  m.damageL = find("ANI_DAMAGE_L");
  m.damageB = find("ANI_DAMAGE_B");
  m.knockdownF = find("ANI_KNOCKDOWN_F");
  m.knockdownR = find("ANI_KNOCKDOWN_R");
  m.knockdownL = find("ANI_KNOCKDOWN_L");
  m.knockdownB = find("ANI_KNOCKDOWN_B");
  m.disappear = find("ANI_DISAPPEAR");
  m.disappear2 = find("ANI_DISAPPEAR2");
  m.jumpStart = find("ANI_JUMP_START");
  m.weakDamage = find("ANI_WEAK_DAMAGE");
  m.sleep = Or(find("ANI_SLEEP"), m.wait);

  m.runR = Or(m.runR, m.run);
  m.runL = Or(m.runL, m.run);
  m.runB = Or(m.runB, m.run);
  m.walkR = Or(m.walkR, m.walk);
  m.walkL = Or(m.walkL, m.walk);
  m.walkB = Or(m.walkB, m.walk);
  // The general name first for each direction, then the front for the other three.
  if (m.damageF < 0 || m.damageR < 0 || m.damageL < 0 || m.damageB < 0) {
    const int32_t general = find("ANI_DAMAGE");
    for (int32_t* d : {&m.damageF, &m.damageR, &m.damageL, &m.damageB}) *d = Or(*d, general);
    for (int32_t* d : {&m.damageR, &m.damageL, &m.damageB}) *d = Or(*d, m.damageF);
  }
  if (m.knockdownF < 0 || m.knockdownR < 0 || m.knockdownL < 0 || m.knockdownB < 0) {
    const int32_t general = find("ANI_KNOCKDOWN");
    for (int32_t* d : {&m.knockdownF, &m.knockdownR, &m.knockdownL, &m.knockdownB}) *d = Or(*d, general);
    for (int32_t* d : {&m.knockdownR, &m.knockdownL, &m.knockdownB}) *d = Or(*d, m.knockdownF);
  }
  m.weakDamage = Or(m.weakDamage, m.knockdownF);

  // The behaviour steps' own copies of the common roles.
  CCharMgr::MotionIds& a = chr->m_ani;
  a.wait = m.wait;
  a.sleep = m.sleep;
  a.jump = m.jump;
  a.jumpStart = m.jumpStart;
  a.rotateR = m.rotateR;
  a.rotateL = m.rotateL;
  a.run = m.run;
  a.runR = m.runR;
  a.runL = m.runL;
  a.runB = m.runB;
  a.walk = m.walk;
  a.walkR = m.walkR;
  a.walkL = m.walkL;
  a.walkB = m.walkB;
  a.hagihagi = m.hagihagi;

  if (!chr->IsPlayerClass()) return;

  struct Named {
    int32_t* slot;
    const char* name;
  } const group2[] = {
      {&m.bom1, "ANI_BOM1"}, {&m.bom2, "ANI_BOM2"}, {&m.bom3, "ANI_BOM3"}, {&m.fearS, "ANI_FEAR_S"},
      {&m.fear, "ANI_FEAR"}, {&m.stepF, "ANI_STEP_F"}, {&m.stepB, "ANI_STEP_B"}, {&m.stagger, "ANI_STAGGER"},
      {&m.guard, "ANI_GUARD"}, {&m.dashS, "ANI_DASH_S"}, {&m.dashL, "ANI_DASH_L"}, {&m.dashAtk, "ANI_DASH_ATK"},
      {&m.slide, "ANI_SLIDE"}, {&m.slideL, "ANI_SLIDE_L"}, {&m.slideR, "ANI_SLIDE_R"},
      {&m.airLanding, "ANI_AIR_LANDING"}, {&m.climbGrip, "ANI_CLIMB_GRIP"},
      {&m.climbGripDown, "ANI_CLIMB_GRIPDOWN"}, {&m.climbPart, "ANI_CLIMB_PART"},
      {&m.climbReach, "ANI_CLIMB_REACH"}, {&m.climbWait, "ANI_CLIMB_WAIT"}, {&m.climbUp, "ANI_CLIMB_UP"},
      {&m.climbDown, "ANI_CLIMB_DOWN"}, {&m.climbRight, "ANI_CLIMB_RIGHT"}, {&m.climbLeft, "ANI_CLIMB_LEFT"},
      {&m.climbRightUp, "ANI_CLIMB_RIGHTUP"}, {&m.climbRightDown, "ANI_CLIMB_RIGHTDOWN"},
      {&m.climbLeftUp, "ANI_CLIMB_LEFTUP"}, {&m.climbLeftDown, "ANI_CLIMB_LEFTDOWN"},
      {&m.talent1Start, "ANI_TALENT1_START"}, {&m.talent1Cancel, "ANI_TALENT1_CANCEL"},
      {&m.talent1Loop, "ANI_TALENT1_LOOP"}, {&m.talent1End, "ANI_TALENT1_END"},
      {&m.talent2Start, "ANI_TALENT2_START"}, {&m.talent2Loop, "ANI_TALENT2_LOOP"},
      {&m.talent2End, "ANI_TALENT2_END"}, {&m.talent2End2, "ANI_TALENT2_END2"},
      {&m.talent2EndNg, "ANI_TALENT2_END_NG"}, {&m.talent3Start, "ANI_TALENT3_START"},
      {&m.talent3Loop, "ANI_TALENT3_LOOP"}, {&m.talent3End, "ANI_TALENT3_END"},
      {&m.talent4Start, "ANI_TALENT4_START"}, {&m.talent4Loop, "ANI_TALENT4_LOOP"},
      {&m.talent4End, "ANI_TALENT4_END"}, {&m.talent5Start, "ANI_TALENT5_START"},
      {&m.talent6Start, "ANI_TALENT6_START"}, {&m.talent6Loop, "ANI_TALENT6_LOOP"},
      {&m.talent6End, "ANI_TALENT6_END"}, {&m.talent6End2, "ANI_TALENT6_END2"},
  };
  static_assert(sizeof group2 / sizeof group2[0] == kMotionSlotGroup2);
  for (const Named& n : group2) *n.slot = find(n.name);
  for (int32_t* s : {&m.slide, &m.slideL, &m.slideR, &m.airLanding}) *s = Or(*s, m.wait);
  m.talent1Cancel = Or(m.talent1Cancel, m.talent1End);
  m.talent2EndNg = Or(m.talent2EndNg, Or(m.talent2End, m.run));
  m.talent6End2 = Or(m.talent6End2, m.talent6End);
}
