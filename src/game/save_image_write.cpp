// Packing the running game into the save image.
#include <cmath>
#include <algorithm>
#include <cstring>

#include "game/context_services.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/game_time.h"
#include "game/member_chr_hooks.h"
#include "game/save_image.h"
#include "game/save_image_io.h"
#include "game/scene_object.h"
#include "game/side_modes.h"
#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/maths.h"

using namespace save_image;

namespace {

const SaveImageBlock kLayout[] = {
    {kVersion, 4, "version word"},
    {kAreaFile, 256, "area file name"},
    {kStatus, 1520, "status records"},
    {kStatusExtra, 1520, "second status records"},
    {kMemberMain, 12320, "member records, main parts"},
    {kSupportReturn, 16, "support member's return position"},
    {kOrderPositions, 64, "party order positions"},
    {kMemberValues, 80, "per-member values"},
    {kPartyOrder, 16, "party order"},
    {kSecondIndices, 16, "second per-slot indices"},
    {kMoney, 4, "money"},
    {kMoneyNext, 4, "value after the money"},
    {kCamera, 200, "camera state"},
    {kPlayTime, 4, "play time"},
    {kValue16024, 4, "scene value"},
    {kFlags, 80000, "game flags"},
    {kItemCounts, 2232, "item counts"},
    {kAreaKey, 32, "area key"},
    {kStateA, 512, "scene state block"},
    {kStateB, 256, "scene state block"},
    {kMarkerBitsA, 251, "item marker bits A"},
    {99311, 1, "unused"},
    {kMarkers, 80000, "map markers"},
    {kMarkerValue19, 4, "marker table value 19"},
    {kExploration, 204800, "exploration grid"},
    {kBreadcrumbs, 512, "breadcrumbs"},
    {kBreadcrumbIndex, 4, "breadcrumb ring index"},
    {kBreadcrumbLayers, 256, "breadcrumb layers"},
    {kSafeVectors, 64, "safe position vectors"},
    {kCameraYaw, 2, "camera yaw"},
    {kLeaderFacing, 2, "leader facing"},
    {kMemberWord, 80, "member records, 4-byte parts"},
    {kNoGridPosition, 8, "last position without grid"},
    {kShortValues, 4, "two 16-bit scene values"},
    {385048, 24, "unused"},
    {kFaceTable, 3200, "face change table"},
    {kBonusItems, 24, "bonus item list"},
    {388296, 56, "unused"},
    {kSecondItems, 24, "second item list"},
    {388376, 56, "unused"},
    {kPlacements, 1200, "member records, placement parts"},
    {kThreeValues, 12, "three scene values"},
    {kItemInstances, 13600, "item-instance records"},
    {kSealBits, 128, "world-mapping seal bits"},
    {kFishing, 8192, "fishing records"},
    {kJumpBlock, 1324, "jump block"},
    {kCostumes, 160, "costume table"},
    {kCostumeBankTable, 320, "costume banks"},
    {kItemTables, 4400, "two per-item tables"},
    {kSceneVectors, 48, "three scene vectors"},
    {417816, 112, "unused"},
    {kMarkerBitsB, 251, "item marker bits B"},
    {kMarkerBitsC, 251, "item marker bits C"},
    {418430, 2, "unused"},
    {kItemBackup, 10880, "item backup"},
    {kItemBackupState, 224, "item backup state"},
    {kStateC, 176, "scene state block"},
    {kWorldTime, 4, "world-time value"},
    {kStateD, 1252, "scene state block"},
    {kWarpValue, 4, "warp menu value"},
    {kMarkerValues, 64, "marker table values 1-16"},
    {kGauge, 12, "percent gauge"},
    {kInterceptId, 4, "wave-defence battle id"},
    {kInterceptReturn, 288, "wave-defence return point"},
    {kMessageLog, 102400, "message log"},
    {kMarkerValues17, 8, "marker table values 17-18"},
    {kValue533748, 4, "scene value"},
    {533752, 234248, "unused"},
};

// Degrees of a yaw brought into (-180, 180].
float WrapDegrees(float degrees) {
  if (!std::isfinite(degrees)) return 0.0f;
  degrees = ReduceWholeTurns(degrees, 360.0f);
  while (degrees > 180.0f) degrees -= 360.0f;
  while (degrees <= -180.0f) degrees += 360.0f;
  return degrees;
}

void PackMarker(uint8_t* p, const SceneMapMarker& m) {
  WriteLeS16(p, m.kind);
  WriteLeS16(p + 2, m.subKind);
  WriteLeS32(p + 4, m.x);
  WriteLeS32(p + 8, m.y);
  WriteLeS32(p + 12, m.mapNumber);
  WriteLeS32(p + 16, m.extraKey);
  WFs(p + 20, m.world, 3);
  WriteLeS32(p + 32, m.value);
  WriteLeS32(p + 36, m.id);
}

void PackPlacement(uint8_t* p, const MemberPlacement& pl) {
  WFs(p, &pl.vectors[0][0], 12);
  WriteLeU32(p + 48, pl.value8[0]);
  WriteLeU32(p + 52, pl.value8[1]);
  WriteLeS32(p + 56, pl.value);
}

}  // namespace

const SaveImageBlock* SaveImageLayout(int32_t* count) {
  if (count) *count = static_cast<int32_t>(std::size(kLayout));
  return kLayout;
}

int32_t SavePlayTime(double playTime) {
  if (!(playTime >= 0.5)) return 1;  // 0, negative and NaN
  if (playTime >= kPlayTimeMax) return kPlayTimeMax;
  return static_cast<int32_t>(std::floor(playTime + 0.5));
}

void PackLevelStatus(uint8_t* out, const LevelStatus& s) {
  WriteLeS16(out, s.level);
  WriteLeS16(out + 2, s.classWord);
  WriteLeF32(out + 4, s.maxHp);
  WriteLeF32(out + 8, s.hp);
  WriteLeF32(out + 12, s.attack);
  WriteLeF32(out + 16, s.defence);
  WriteLeF32(out + 20, s.exp);
  WriteLeS32(out + 24, s.word44);
  WIs(out + 28, &s.vectors[0][0], 12);
}

void PackMemberRecords(uint8_t* image, const PartyMemberRecord* members) {
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    const PartyMemberRecord& r = members[m];
    uint8_t* main = image + kMemberMain + 616 * m;
    for (int32_t j = 0; j < kMemberSkillSlots; ++j) {
      uint8_t* s = main + 12 * j;
      WriteLeS16(s, r.skillSlots[j].skillId);
      s[2] = r.skillSlots[j].flag2;
      s[3] = r.skillSlots[j].flag3;
      WriteLeF32(s + 4, r.skillSlots[j].rank);
      WriteLeS32(s + 8, r.skillSlots[j].shortcutWord);
    }
    W16s(main + 240, r.shortcuts, kMemberShortcuts);
    WriteLeS32(image + kMemberWord + 4 * m, r.scriptWord);
    WriteLeS32(main + 256, r.orderWord);
    WriteLeS32(main + 260, r.attackType);
    WIs(main + 264, r.equipBonus, kEquipBonusKeys);
    W16s(main + 536, r.equipment, kMemberEquipment);
    WFs(main + 548, r.conditionTimes, 5);
    WIs(main + 568, r.conditionWords, 5);
    std::memcpy(main + 588, r.conditionRest, sizeof r.conditionRest);
    PackPlacement(image + kPlacements + 60 * m, r.placement);
    WriteLeS16(main + 608, r.partyTimer);
    WriteLeS16(main + 610, r.objectValue);
    WriteLeS32(main + 612, r.fixedHidden);
  }
}

void PackItemInstance(uint8_t* out, int32_t baseId, const uint8_t* in) {
  WriteLeS32(out, baseId);
  std::memcpy(out + 4, in, 4);
  std::memcpy(out + 8, in + 4, 16);
  std::memcpy(out + 24, in + 20, 8);
  std::memcpy(out + 32, in + 28, 4);
  std::memcpy(out + 40, in + 32, 32);
  std::memcpy(out + 80, in + 64, 32);
  std::memcpy(out + 120, in + 96, 16);
}

void SyncPartyMemberRecords(GameScene* scene) {
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    SceneObject* chr = MemberChrOf(scene, m);
    if (!chr) continue;
    PartyMemberRecord& r = scene->save.members[m];
    if (const MemberPlacement* a = chr->Placement(0)) r.placement = *a;
    r.partyTimer = static_cast<int16_t>(scene->saveBlocks.shortValues[0]);
    if (const int16_t* v = chr->Value16()) r.objectValue = *v;
  }
}

void ApplyPartyMemberRecords(GameScene* scene, int32_t withValue) {
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    SceneObject* chr = MemberChrOf(scene, m);
    if (!chr) continue;
    const PartyMemberRecord& r = scene->save.members[m];
    if (MemberPlacement* a = chr->Placement(0)) *a = r.placement;
    if (withValue) {
      if (int16_t* v = chr->Value16()) *v = r.objectValue;
    }
  }
}

void SaveImagePack(GameScene* scene, uint8_t* image) {
  GameContext* context = scene->context;
  const SaveImageHooks& hooks = GetGameArea().saveImageHooks;
  SceneSaveArea& save = scene->save;
  SceneSaveBlocks& blocks = scene->saveBlocks;

  // Positions of the four party places.
  float positions[kPartyOrderSlots][4];
  for (int32_t s = 0; s < kPartyOrderSlots; ++s) {
    const int32_t m = save.partyOrder.member[s];
    SceneObject* chr = MemberChrOf(scene, m);
    const float* p = MemberChrPosition(chr);
    if (p) {
      for (int32_t k = 0; k < 4; ++k) positions[s][k] = p[k];
    } else {
      positions[s][0] = -200000.0f;
      positions[s][1] = positions[s][2] = positions[s][3] = 0.0f;
    }
  }
  // Leader facing and camera yaw, in whole degrees.
  float yaw = 0.0f;
  blocks.leaderFacing = 0;
  if (hooks.leaderYaw && hooks.leaderYaw(scene, &yaw))
    blocks.leaderFacing = static_cast<int16_t>(RoundHalfAwayPinLargest(WrapDegrees(yaw * 57.29578f)));
  if (hooks.cameraYaw && hooks.cameraYaw(scene, &yaw))
    blocks.cameraYaw = static_cast<int16_t>(static_cast<int32_t>(WrapDegrees(yaw * 57.29578f)));
  // The members' status records from their characters.
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    SceneObject* chr = MemberChrOf(scene, m);
    if (!chr) continue;
    if (const LevelStatus* l = MemberChrLevel(chr)) save.levelStatus[m] = *l;
    if (const LevelStatus* b = MemberChrBonus(chr)) save.levelStatusExtra[m] = *b;
  }
  // The support member's return position.
  const int32_t support = save.partyOrder.member[3];
  if (support < 0) {
    std::memset(save.supportReturnKey, 0, sizeof save.supportReturnKey);
    std::memset(save.supportReturn, 0, sizeof save.supportReturn);
  } else if (std::strncmp(save.supportReturnKey, scene->map.areaName, sizeof save.supportReturnKey) == 0) {
    SceneObject* chr = MemberChrOf(scene, support);
    if (!chr) chr = MemberChrOf(scene, save.partyOrder.member[0]);
    const float* p = MemberChrPosition(chr);
    if (p) std::memcpy(save.supportReturn, p, sizeof save.supportReturn);
  }
  if (hooks.flagStep) hooks.flagStep(scene);
  // A running wave-defence battle's stage goes into flags 9606 and 9607.
  int32_t phase = 0, stage = 0, second = 0;
  if (hooks.interceptStage && hooks.interceptStage(scene, &phase, &stage, &second) && phase < 2) {
    SetFlag(context, 9606, stage);
    SetFlag(context, 9607, second);
  } else {
    SetFlag(context, 9606, -1);
    SetFlag(context, 9607, 0);
  }

  WriteLeU32(image + kVersion, save.versionWord);
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    PackLevelStatus(image + kStatus + 76 * m, save.levelStatus[m]);
    PackLevelStatus(image + kStatusExtra + 76 * m, save.levelStatusExtra[m]);
  }
  SyncPartyMemberRecords(scene);
  PackMemberRecords(image, save.members);

  WFs(image + kSupportReturn, save.supportReturn, 4);
  WFs(image + kOrderPositions, &positions[0][0], 16);
  std::memcpy(blocks.orderPositions, positions, sizeof positions);
  WIs(image + kMemberValues, save.memberState, kPartyMembers);
  for (int32_t s = 0; s < kPartyOrderSlots; ++s) {
    int32_t m = save.partyOrder.member[s];
    if (m >= 10 && m <= 15) {
      // The base member's word holds the alternative form's value.
      uint8_t* a = image + kMemberValues + 4 * m;
      uint8_t* b = image + kMemberValues + 4 * (m - 10);
      uint8_t t[4];
      std::memcpy(t, a, 4);
      std::memcpy(a, b, 4);
      std::memcpy(b, t, 4);
      m -= 10;
    }
    WriteLeS32(image + kPartyOrder + 4 * s, m);
    const int32_t second = save.secondSlotIndex[s];
    WriteLeS32(image + kSecondIndices + 4 * s, second > 14 ? second - 10 : second);
  }
  WriteLeU32(image + kMoney, save.money);
  WriteLeS32(image + kMoneyNext, save.moneyNext);
  if (hooks.cameraSave) hooks.cameraSave(scene, blocks.camera);
  std::memcpy(image + kCamera, blocks.camera, kCameraBlockBytes);
  // The two names are always terminated.
  image[kCamera + 72 + 63] = 0;
  image[kCamera + 136 + 63] = 0;
  {
    // The loading screen's thread adds play time meanwhile.
    std::lock_guard<std::mutex> hold(GetGameArea().gameTime.playTimeLock);
    WriteLeS32(image + kPlayTime, SavePlayTime(save.totalPlayTime));
    WIs(image + kFlags, context->gameFlags, kGameFlagCount);
  }
  WriteLeS32(image + kValue16024, blocks.value16024);
  W16s(image + kItemCounts, save.bag.count, kItemBagCount);
  W16s(image + kItemTables, &blocks.itemTables[0][0], 2200);
  WText(image + kAreaFile, save.areaFileName, 256);
  WText(image + kAreaKey, save.supportReturnKey, 32);
  std::memcpy(image + kMarkerBitsA, save.obtainedA.bits, kItemObtainedBytes);
  std::memcpy(image + kMarkerBitsB, save.obtainedB.bits, kItemObtainedBytes);
  std::memcpy(image + kMarkerBitsC, save.obtainedC.bits, kItemObtainedBytes);

  CRWLock::ReadLock(&scene->markerLock);
  for (int32_t i = 0; i < kSceneMapMarkers; ++i) PackMarker(image + kMarkers + 40 * i, save.markers[i]);
  CRWLock::ReadUnlock(&scene->markerLock);

  WIs(image + kMarkerValues, save.markerValues, 16);
  WIs(image + kMarkerValues17, save.markerValues + 16, 2);
  WriteLeS32(image + kMarkerValue19, save.markerValues[18]);
  std::memcpy(image + kExploration, save.exploration, kSceneExplorationBytes);
  WFs(image + kBreadcrumbs, &save.breadcrumbs[0][0], 2 * kSceneBreadcrumbs);
  WriteLeS32(image + kBreadcrumbIndex, save.breadcrumbIndex);
  WIs(image + kBreadcrumbLayers, save.breadcrumbLayers, kSceneBreadcrumbs);
  WFs(image + kSafeVectors, &blocks.safeVectors[0][0], 16);
  WriteLeS16(image + kCameraYaw, blocks.cameraYaw);
  WriteLeS16(image + kLeaderFacing, blocks.leaderFacing);
  WFs(image + kNoGridPosition, blocks.noGridPosition, 2);
  W16s(image + kShortValues, blocks.shortValues, 2);
  std::memcpy(image + kFaceTable, blocks.faceTable, sizeof blocks.faceTable);
  std::memcpy(image + kBonusItems, blocks.bonusItems, sizeof blocks.bonusItems);
  std::memcpy(image + kSecondItems, blocks.secondItems, sizeof blocks.secondItems);
  WIs(image + kThreeValues, blocks.threeValues, 3);
  const ContextSaveState& cs = *context->saveState;
  for (int32_t i = 0; i < kItemInstanceRecords; ++i)
    PackItemInstance(image + kItemInstances + 136 * i, cs.itemBaseIds[i], cs.itemInstances[i]);
  std::memcpy(image + kSealBits, save.sealBits, sizeof save.sealBits);
  // Images start 16-byte aligned, so the fishing block is 4-byte aligned in place.
  SideFishing().WriteSaveBlock(context, image + kFishing);
  std::memcpy(image + kJumpBlock, blocks.jumpBlock, sizeof blocks.jumpBlock);
  W16s(image + kCostumes, &save.costumes.slot[0][0], kPartyMembers * kCostumeSlots);
  W16s(image + kCostumeBankTable, &save.costumeBanks.slot[0][0][0], kPartyMembers * kCostumeBanks * kCostumeSlots);
  WFs(image + kSceneVectors, &blocks.sceneVectors[0][0], 12);
  std::memcpy(image + kItemBackup, save.itemBackup, sizeof save.itemBackup);
  std::memcpy(image + kItemBackupState, save.itemBackupState, sizeof save.itemBackupState);
  std::memcpy(image + kStateA, blocks.stateA, sizeof blocks.stateA);
  std::memcpy(image + kStateB, blocks.stateB, sizeof blocks.stateB);
  std::memcpy(image + kStateC, blocks.stateC, sizeof blocks.stateC);
  WriteLeF32(image + kWorldTime, blocks.worldTime);
  std::memcpy(image + kStateD, blocks.stateD, sizeof blocks.stateD);
  WriteLeS32(image + kWarpValue, blocks.warpValue);
  const OmbrixGauge& gauge = scene->ui.gauge;
  WriteLeF32(image + kGauge, gauge.points);
  WriteLeF32(image + kGauge + 4, gauge.moonTarget);
  WriteLeS16(image + kGauge + 8, static_cast<int16_t>(std::clamp(gauge.stockMax, -32768, 32767)));
  WriteLeS32(image + kInterceptId, blocks.interceptId);
  std::memcpy(image + kInterceptReturn, blocks.interceptReturn, sizeof blocks.interceptReturn);
  CreateMessageLogSaveBuffer(scene, image + kMessageLog);
  WriteLeS32(image + kValue533748, blocks.value533748);
}

void SaveImageWrite(GameScene* scene, int32_t mode) {
  if (!scene || !scene->context) return;
  GameContext* context = scene->context;
  ContextSaveState& cs = *context->saveState;
  uint8_t* image = nullptr;
  if (mode == 1) {
    if (!scene->keptImage) scene->keptImage = static_cast<uint8_t*>(MemAlloc(kSaveImageBytes));
    if (!scene->keptImage) {
      ErrorLog("SaveImageWrite: no memory for the kept image\n");
      return;
    }
    image = scene->keptImage;
    std::memset(image, 0, kSaveImageBytes);
    if (GetFlag(context, 593) == 0 && GetFlag(context, 512) == 0) cs.quickAutosaveRequest = 1;
  } else if (mode == 2) {
    if (!scene->snapshot) scene->snapshot = static_cast<uint8_t*>(MemAlloc(kSavePayloadBytes));
    if (!scene->snapshot) {
      ErrorLog("SaveImageWrite: no memory for the snapshot\n");
      return;
    }
    image = scene->snapshot;
    std::memset(image, 0, kSavePayloadBytes);
    if (scene->keptImage) std::memcpy(image + kSaveImageBytes, scene->keptImage, kSaveImageBytes);
  } else {
    while (GetFlag(context, 503) != 0) {
      GameTimeTick(context, 1, 1);
      hal::YieldThread();
    }
    // The value 1 marks a release request, not a buffer.
    if (context->savePending != reinterpret_cast<uint8_t*>(1)) MemFree(context->savePending);
    context->savePending = static_cast<uint8_t*>(MemCalloc(1, kSavePayloadBytes));
    if (!context->savePending) {
      ErrorLog("SaveImageWrite: no memory for the save buffer\n");
      return;
    }
    image = context->savePending;
    if (scene->keptImage) std::memcpy(image + kSaveImageBytes, scene->keptImage, kSaveImageBytes);
    SetFlag(context, 651, 0);
  }
  SaveImagePack(scene, image);
  if (mode == 0 && GetFlag(context, 592) == 0) cs.systemSaveRequest = 1;
}
