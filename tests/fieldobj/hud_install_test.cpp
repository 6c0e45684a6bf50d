#include <gtest/gtest.h>

#include "chara/chara_area.h"
#include "field/area_change.h"
#include "field/field_area.h"
#include "fieldobj/damage_numbers.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/hud_objects.h"
#include "fieldobj/hud_orbs.h"
#include "fieldobj/popup_windows.h"
#include "fieldobj/ripples.h"
#include "fieldobj/target_sights.h"
#include "game/scene_tick_hooks.h"
#include "monster/monster_area.h"
#include "party/party_area.h"
#include "player/player_area.h"
#include "support/hud_world.h"

namespace {

// The installed callers reach the sub-objects, the scene's steps move them and leaving the map
// takes them all away.
TEST(HudInstall, CallersStepsAndTheAreaChange) {
  {
    HudWorld hud;
    InstallHudObjects(nullptr, nullptr);
    const Vec4 at{0, 0, 0, 1};
    GetCharaArea().statusHooks.addDamageNumber(0, 5, &at, 1.0f);
    GetPartyArea().partyHooks.services.addDamageNumber(8, 12, 0, 0, 1.5f, 1.0f);
    GetPlayerArea().services.addPopupWindow(1, 0, 2, 1);
    GetPartyArea().partyHooks.services.addPopupWindow(3);
    GetCharaArea().aiHooks.addPopupText(3, "Open");
    GetMonsterArea().services.addTargetSight("deathatk", &at, 1, 11, 0, 0);
    GetPlayerArea().hookShot.addTargetSight("HSTG00000002", &at, 0.5f, 1, 2);
    GetMonsterArea().bossMarkers.setCharMarker(nullptr, 8, 40, 0, 0, 3, 0.375f, nullptr, nullptr);
    GetCharaArea().statusHooks.spawnSpPickup(hud.scene.get(), &at, 0.0f);
    AddRipple(Vec4{100, 100, 0, 0}, 4);
    EXPECT_EQ(DamageNumberCount(), 2);
    EXPECT_EQ(PopupWindowCount(), 3);
    EXPECT_EQ(TargetSightCount(), 2);
    EXPECT_EQ(hud.scene->markers.entries[0].value, 40);
    EXPECT_EQ(HudSpriteCount(), 1);
    GetSceneTickHooks().steps[kTickDameDeShowStep](hud.scene.get(), 1.0f);
    EXPECT_FLOAT_EQ(PopupWindowAt(0)->age, 1.0f);
    EXPECT_FLOAT_EQ(HudSpriteAt(0)->elapsed, 1.0f);
    EXPECT_FLOAT_EQ(hud.scene->markers.entries[0].timer, 1.0f);
    GetFieldArea().areaChange.step(hud.scene.get(), AreaStep::kStopPlacedWork);
    EXPECT_EQ(DamageNumberCount(), 0);
    EXPECT_EQ(PopupWindowCount(), 0);
    EXPECT_EQ(RippleCount(), 0);
    EXPECT_EQ(HudSpriteCount(), 0);
    // A full change's instanced objects go through the same step; their numbers start again.
    GetFieldObjArea().envEfxSerial = 0x70000005;
    GetFieldArea().areaChange.step(hud.scene.get(), AreaStep::kReleaseInstancedObjects);
    EXPECT_EQ(GetFieldObjArea().envEfxSerial, 0x70000000);
  }
  ResetFieldArea();
  ResetPlayerArea();
  ResetMonsterArea();
  ResetPartyArea();
}

}  // namespace
