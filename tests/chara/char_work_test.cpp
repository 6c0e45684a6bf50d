#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/char_work_party.h"
#include "party/party_skills.h"
#include "chara/chara_area.h"
#include "fishing/fishing_area.h"
#include "support/side_modes.h"
#include "game/game_context.h"
#include "support/contact_world.h"
#include "support/map_world.h"

namespace {

ScriptValue Int(int32_t i) { return ScriptValue{0.0f, i, 0}; }
ScriptValue Flt(float f) { return ScriptValue{f, 0, 1}; }

// What a read gives: the kind and the value; unknown codes leave the caller's value.
struct Expect {
  bool isFloat;
  float value;
};

ScriptValue Read(CCharMgr* c, int32_t code, int32_t* known = nullptr) {
  ScriptValue v = Int(code);  // as the evaluator hands it in: the index
  const int32_t r = c->GetChrWork(&v, code);
  if (known) *known = r;
  return v;
}

void Check(const ScriptValue& v, Expect e, const std::string& what) {
  EXPECT_EQ(v.isFloat != 0, e.isFloat) << what;
  if (e.isFloat) EXPECT_NEAR(v.f, e.value, 1e-3f) << what;
  else EXPECT_EQ(v.i, static_cast<int32_t>(std::clamp<long long>(std::llround(e.value), INT32_MIN, INT32_MAX))) << what;
}

}  // namespace

// One table over the classes of codes: each row prepares the character, writes a value (or
// not) and reads a code back.
TEST(CharWork, CodeClasses) {
  contact::World w;
  struct Row {
    const char* what;
    std::function<void(CCharMgr*, CCharMgr*)> prepare;  // character, its target
    int32_t writeCode;                                    // -1: no write
    ScriptValue written;
    int32_t readCode;
    Expect expect;
  };
  const Row rows[] = {
      // The six register ranges and their types; each range has registers of its own.
      {"float register from an int", nullptr, kChrWorkFloatRegs, Int(3), kChrWorkFloatRegs, {true, 3.0f}},
      {"int register rounds 2.5 up", nullptr, kChrWorkIntRegs, Flt(2.5f), kChrWorkIntRegs, {false, 3}},
      {"int register rounds -2.5 down", nullptr, kChrWorkIntRegs + 15, Flt(-2.5f), kChrWorkIntRegs + 15, {false, -3}},
      {"int write does not touch register 0", [](CCharMgr* c, CCharMgr*) {
         ScriptValue v = Flt(7.0f);
         c->SetChrWork(&v, kChrWorkFloatRegs);
       }, kChrWorkIntRegs, Int(9), kChrWorkFloatRegs, {true, 7.0f}},
      {"second float range", nullptr, kChrWorkFloatRegs2 + 9, Flt(1.25f), kChrWorkFloatRegs2 + 9, {true, 1.25f}},
      {"second int range", nullptr, kChrWorkIntRegs2 + 14, Int(-4), kChrWorkIntRegs2 + 14, {false, -4}},
      {"third float range", nullptr, kChrWorkFloatRegs3, Int(6), kChrWorkFloatRegs3, {true, 6.0f}},
      {"third int range", nullptr, kChrWorkIntRegs3 + 9, Flt(8.4f), kChrWorkIntRegs3 + 9, {false, 8}},
      // Angles go in and out in degrees; the alias shares the FB command's field.
      {"bullet yaw in degrees", nullptr, kChrWorkBulletYaw, Flt(90.0f), kChrWorkBulletYaw, {true, 90.0f}},
      {"bullet effect id", nullptr, kChrWorkBulletEffectId, Flt(41.5f), kChrWorkBulletEffectId, {false, 42}},
      {"bullet reflect flag", nullptr, kChrWorkBulletReflectFlag, Int(5), kChrWorkBulletReflectFlag, {false, 1}},
      {"perception angle in degrees", nullptr, kChrWorkNoticeAngle, Flt(45.0f), kChrWorkNoticeAngle, {true, 45.0f}},
      {"radius stored squared", nullptr, kChrWorkRadius158, Flt(3.0f), kChrWorkRadius158, {true, 3.0f}},
      {"byte field keeps the low 8 bits", nullptr, kChrWorkField95, Int(0x1FF), kChrWorkField95, {false, -1}},
      {"flag byte", nullptr, kChrWorkScriptFlagA, Int(-7), kChrWorkScriptFlagA, {false, 1}},
      // Party codes answer their neutral value for other kinds and ignore writes.
      {"equipment of a non-party character", nullptr, kChrWorkPartyField9, Int(4), kChrWorkEquipWeapon, {false, -1}},
      {"attack attribute of a non-party character", nullptr, kChrWorkAttrOverride, Int(4), kChrWorkAttrOverride,
       {false, 0}},
      // Code 7 lowers HP to the maximum; code 6 reads as code 7 under both stop bits.
      {"code 7 reads the maximum", [](CCharMgr* c, CCharMgr*) {
         c->m_baseMaxHp = 50.0f;
         c->m_baseHp = 80.0f;
       }, -1, {}, kChrWorkMaxHp, {true, 50.0f}},
      {"reading code 7 lowered HP", [](CCharMgr* c, CCharMgr*) {
         c->m_baseMaxHp = 50.0f;
         c->m_baseHp = 80.0f;
         ScriptValue v{};
         c->GetChrWork(&v, kChrWorkMaxHp);
       }, -1, {}, kChrWorkHp, {true, 50.0f}},
      {"code 6 under the stop bits", [](CCharMgr* c, CCharMgr*) {
         c->m_baseMaxHp = 50.0f;
         c->m_baseHp = 80.0f;
         GetCharaArea().game->sceneState = 3;
       }, -1, {}, kChrWorkHp, {true, 50.0f}},
      // Bearings: target 90 degrees to the right of a character facing 0 (heading (0, -1)).
      {"bearing of the target", [](CCharMgr* c, CCharMgr* t) {
         c->m_target = t;
         t->SetPos(-5.0f, 0.0f, 0.0f);
       }, -1, {}, kChrWorkTargetBearing, {true, 90.0f}},
      {"bearing without target or leader reads 0", nullptr, -1, {}, kChrWorkLeaderBearing, {true, 0.0f}},
      {"camera heading relative to the facing", [](CCharMgr* c, CCharMgr*) {
         c->m_yaw = 0.5f;
         GetCharaArea().moveHooks.cameraYaw = 0.25f;
       }, -1, {}, kChrWorkCameraHeading, {true, -0.75f * 57.29578f}},
      {"fishing pose out of fishing", nullptr, -1, {}, kChrWorkFishingPose, {false, 0}},
      {"fishing pose while casting", [](CCharMgr*, CCharMgr*) {
         GetFishingArea().contextSystem.fishingState.store(15);
       }, -1, {}, kChrWorkFishingPose, {false, 1}},
      {"fishing pose while a monster comes out", [](CCharMgr*, CCharMgr*) {
         GetFishingArea().contextSystem.fishingState.store(17);
         GetFishingArea().contextSystem.bout.fish.group = 3;
       }, -1, {}, kChrWorkFishingPose, {false, 11}},
      // A huge float and a NaN through an integer code.
      {"huge float saturates", nullptr, kChrWorkIntRegs + 4, Flt(1e20f), kChrWorkIntRegs + 4, {false, 2147483647.0f}},
      {"negative huge float saturates", nullptr, kChrWorkIntRegs + 4, Flt(-1e20f), kChrWorkIntRegs + 4,
       {false, -2147483648.0f}},
      {"NaN reads as 0", nullptr, kChrWorkIntRegs + 4, Flt(std::numeric_limits<float>::quiet_NaN()),
       kChrWorkIntRegs + 4, {false, 0}},
      // Unknown and none codes leave the caller's value, which is the index.
      {"code 92", nullptr, 92, Int(5), 92, {false, 92}},
      {"code 230", nullptr, 230, Int(5), 230, {false, 230}},
      {"code 263 writes but does not read", nullptr, kChrWorkIgnorePlayerPush, Int(1), kChrWorkIgnorePlayerPush,
       {false, 263}},
      {"code 292", nullptr, 292, Int(5), 292, {false, 292}},
      {"code -1", nullptr, -1, {}, -1, {false, -1}},
  };
  for (const Row& r : rows) {
    GetCharaArea().game->sceneState = 0;
    // The context's fishing manager, as the fishing mode's context start sets it.
    InstallSideModes();
    GetFishingArea().contextOwner = GetCharaArea().game;
    GetFishingArea().contextSystem.fishingState.store(0);
    GetFishingArea().contextSystem.bout.fish.group = 0;
    GetCharaArea().moveHooks.cameraYaw = 0.0f;
    auto* c = w.Add(2, 0.0f, 0.0f);
    auto* t = w.Add(4, 50.0f, 50.0f);
    if (r.prepare) r.prepare(c, t);
    if (r.writeCode >= 0) c->SetChrWork(&r.written, r.writeCode);
    Check(Read(c, r.readCode), r.expect, r.what);
  }
  GetFishingArea().contextOwner = nullptr;
  RemoveSideModes();
}

// A party character's party codes read and write its member record; the record's neutral
// answers stand for a record field the code has no value in.
TEST(CharWork, PartyCodesAnswerFromTheMemberRecord) {
  contact::World w;
  GetCharaArea().workHooks.partyWorkGet = PartyWorkGet;
  GetCharaArea().workHooks.partyWorkSet = PartyWorkSet;
  CCharMgr* c = w.Add(1, 0, 0);
  c->m_partyIndex = 2;
  PartyMemberRecord& r = w.scene->save.members[2];
  r.attackType = 25;
  r.orderWord = 4;
  r.scriptWord = 11;
  for (int32_t k = 0; k < kMemberEquipment; ++k) r.equipment[k] = static_cast<int16_t>(k == 3 ? -1 : 100 + k);
  r.shortcuts[0] = -1;
  r.shortcuts[1] = kCommonSkill;  // no skill table: no skill 373
  r.shortcuts[2] = 25;            // past the skill slots
  Check(Read(c, kChrWorkAttackAttr), {false, 25}, "attack attribute");
  Check(Read(c, kChrWorkPartyField9), {false, 5}, "order word + 1");
  Check(Read(c, kChrWorkEquipWeapon), {false, 100}, "weapon");
  Check(Read(c, kChrWorkEquipAccessory1), {false, -1}, "empty accessory");
  Check(Read(c, kChrWorkEquipAccessory2), {false, 104}, "second accessory");
  for (int32_t k = 0; k < 3; ++k) Check(Read(c, kChrWorkShortcut0 + k), {false, -1}, "shortcut without a skill");
  Check(Read(c, kChrWorkPartyField175), {false, 11}, "display word");
  Check(Read(c, kChrWorkAttrOverride), {false, 0}, "override without a record field");
  ScriptValue v = Int(9);
  c->SetChrWork(&v, kChrWorkPartyField9);
  EXPECT_EQ(r.orderWord, 8);
  v = Flt(6.5f);
  c->SetChrWork(&v, kChrWorkPartyField175);
  EXPECT_EQ(r.scriptWord, 7);
  // Another kind keeps the neutral values and leaves the record alone.
  CCharMgr* npc = w.Add(2, 5, 0);
  npc->m_partyIndex = 2;
  Check(Read(npc, kChrWorkEquipWeapon), {false, -1}, "equipment of a non-party character");
  c->m_partyIndex = -1;
  Check(Read(c, kChrWorkAttackAttr), {false, 0}, "a party character without a member");
  GetCharaArea().workHooks.partyWorkGet = nullptr;
  GetCharaArea().workHooks.partyWorkSet = nullptr;
}

TEST(CharWork, ImmunityTimeIsRaisedOnly) {
  contact::World w;
  CCharMgr* c = w.Add(2, 0, 0);
  ScriptValue v = Flt(30.4f);
  c->SetChrWork(&v, kChrWorkImmunity);
  v = Int(10);
  c->SetChrWork(&v, kChrWorkImmunity);
  Check(Read(c, kChrWorkImmunity), {true, 30.0f}, "the larger rounded value stays");
}

TEST(CharWork, DistanceCacheHoldsWithinAFrame) {
  contact::World w;
  CCharMgr* c = w.Add(2, 0, 0);
  CCharMgr* t = w.Add(4, 3, 4);
  c->m_target = t;
  Check(Read(c, kChrWorkTargetDistance), {true, 5.0f}, "first read measures");
  Check(Read(c, kChrWorkTargetDistanceXY), {true, 5.0f}, "horizontal distance");
  t->SetPos(6, 8, 0);
  Check(Read(c, kChrWorkTargetDistance), {true, 5.0f}, "same frame: the stored value");
  c->ResetFrameCache();
  Check(Read(c, kChrWorkTargetDistance), {true, 10.0f}, "after the reset");
  c->m_target = nullptr;
  c->ResetFrameCache();
  Check(Read(c, kChrWorkTargetDistance), {true, 999999.0f}, "no target");
}

TEST(CharWork, MonsterAttributeBits) {
  contact::World w;
  CCharMgr* m = w.Add(4, 0, 0);
  m->m_attrPairs[0] = CharAttrPair{25, 50.0f};
  m->m_attrPairs[1] = CharAttrPair{3, 10.0f};
  ScriptValue v = Int(5);
  m->SetChrWork(&v, kChrWorkAttrBits);
  EXPECT_EQ(m->m_attrPairs[0].code, 24);
  EXPECT_EQ(m->m_attrPairs[0].value, 100.0f);
  EXPECT_EQ(m->m_attrPairs[1].code, 3) << "other ids stay";
  EXPECT_EQ(m->m_attrPairs[2].code, 26);
  Check(Read(m, kChrWorkAttrBits), {false, 5}, "bits of ids 24 and 26");
  // With no free entry nothing is added.
  for (int i = 0; i < 6; ++i) m->m_attrPairs[i] = CharAttrPair{3 + i, 1.0f};
  v = Int(7);
  m->SetChrWork(&v, kChrWorkAttrBits);
  Check(Read(m, kChrWorkAttrBits), {false, 0}, "full list");
}

TEST(CharWork, BattleModeNeedsFreeControl) {
  contact::World w;
  auto* p = w.Add<contact::PlayerBody>(1, 0, 0);
  // Scene flag 616 at 2 takes the player's control away.
  auto setFree = [&](bool free) { w.scene->flags[616] = free ? 0 : 2; };
  setFree(true);
  ScriptValue v = Int(1);
  p->SetChrWork(&v, kChrWorkBattleMode);
  Check(Read(p, kChrWorkBattleMode), {false, 1}, "set while free");
  // The code is the character's own weapon-out byte, which the stance change and the music's
  // battle state read: one flag, whichever side writes it.
  EXPECT_EQ(p->m_battleMode, 1);
  p->m_battleMode = 0;
  Check(Read(p, kChrWorkBattleMode), {false, 0}, "the stance's clear is seen");
  p->SetChrWork(&v, kChrWorkBattleMode);
  setFree(false);
  Check(Read(p, kChrWorkBattleMode), {false, 0}, "read clears it");
  setFree(true);
  Check(Read(p, kChrWorkBattleMode), {false, 0}, "stays cleared");
  setFree(false);
  p->SetChrWork(&v, kChrWorkBattleMode);
  setFree(true);
  Check(Read(p, kChrWorkBattleMode), {false, 0}, "a write without free control clears");
}

TEST(CharWork, GroundKindIsTheScenesAnswer) {
  contact::World w;
  CCharMgr* c = w.Add(4, 0, 0);
  // No map surface under the character: the scene's default ground kind.
  w.scene->services.defaultGroundKind = 7;
  Check(Read(c, kChrWorkGroundKind), {false, 7}, "default ground");
}

// The height above ground is a real ray down into the map: over a floor the distance to it,
// past the floor's edge (or above 999.5 units of nothing) 1000.
TEST(CharWork, HeightAboveGroundFollowsTheMap) {
  contact::World w;
  mapworld::World map;
  map.AddMapMesh("CA_floor", mapworld::Floor(0.0f, 0.0f, 4.0f, -2.0f));
  CCharMgr* c = w.Add(4, 0, 0, 0.5f, false, false, 1.5f);
  Check(Read(c, kChrWorkHeightAboveGround), {true, 3.5f}, "over the floor");
  c->SetPos(10.0f, 0.0f, 1.5f);
  Check(Read(c, kChrWorkHeightAboveGround), {true, 1000.0f}, "past its edge");
  c->SetPos(0.0f, 0.0f, 1200.0f);
  Check(Read(c, kChrWorkHeightAboveGround), {true, 1000.0f}, "too far above");
}
