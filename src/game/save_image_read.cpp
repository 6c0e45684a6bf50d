// Unpacking a save image into the running game: the upgrade of older images, the check that
// refuses damaged ones, and the load itself.
#include <cmath>
#include <cstring>

#include "game/context_services.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/ombrix_gauge.h"
#include "game/game_time.h"
#include "table/item_table.h"
#include "table/skill_equip.h"
#include "game/member_chr_hooks.h"
#include "game/member_records.h"
#include "game/save_image.h"
#include "game/save_image_io.h"
#include "game/scene_hooks.h"
#include "game/scene_object.h"
#include "game/screen_fade.h"
#include "game/side_modes.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"

using namespace save_image;

namespace {

constexpr int32_t kOldMarkersEnd = 99312 + 2000 * 36;  // 171,312

void SetVersionLow(uint8_t* image, char digit) {
  image[0] = 0;
  image[1] = static_cast<uint8_t>(digit);
}

uint8_t* NewPayload() { return static_cast<uint8_t*>(MemCalloc(1, kSavePayloadBytes)); }

void CopySecondHalf(uint8_t* out, const uint8_t* in, bool keptOnly) {
  if (!keptOnly) std::memcpy(out + kSaveImageBytes, in + kSaveImageBytes, kSaveImageBytes);
}

// The "1" -> "2" and later steps: the used part copied (533,748 bytes from "1"), the rest zero.
uint8_t* UpgradeCopy(const uint8_t* in, bool keptOnly, int32_t used, char digit) {
  uint8_t* out = NewPayload();
  if (!out) return nullptr;
  std::memcpy(out, in, static_cast<size_t>(used));
  SetVersionLow(out, digit);
  CopySecondHalf(out, in, keptOnly);
  return out;
}

bool MemberIndexOk(int32_t m) { return m == -1 || (m >= 0 && m < kPartyMembers); }

bool HasDotDot(const char* text) {
  for (const char* p = text; *p; ++p)
    if (p[0] == '.' && p[1] == '.') return true;
  return false;
}

void UnpackMarker(SceneMapMarker* m, const uint8_t* p) {
  m->kind = ReadLeS16(p);
  m->subKind = ReadLeS16(p + 2);
  m->x = ReadLeS32(p + 4);
  m->y = ReadLeS32(p + 8);
  m->mapNumber = ReadLeS32(p + 12);
  m->extraKey = ReadLeS32(p + 16);
  RFs(m->world, p + 20, 3);
  m->value = ReadLeS32(p + 32);
  m->id = ReadLeS32(p + 36);
}

void UnpackPlacement(MemberPlacement* pl, const uint8_t* p) {
  RFs(&pl->vectors[0][0], p, 12);
  pl->value8[0] = ReadLeU32(p + 48);
  pl->value8[1] = ReadLeU32(p + 52);
  pl->value = ReadLeS32(p + 56);
}

void PlaceChrAt(SceneObject* chr, const float* position) { chr->PlaceAt(position[0], position[1], position[2]); }

float ChrHp(SceneObject* chr) {
  const LevelStatus* l = MemberChrLevel(chr);
  const LevelStatus* b = MemberChrBonus(chr);
  float hp = (l ? l->hp : 0.0f) + (b ? b->hp : 0.0f);
  if (MemberChrKind(chr) == 1 && hp > 9999.0f) hp = 9999.0f;
  return hp;
}

// An id the skill table holds; a new game's skill lists give -1 for any other (ids run 1-373).
bool SkillInTable(const GameContext* context, int32_t id) {
  if (id < 1 || id >= kSkillCount || !context->skills.get()) return false;
  for (const SkillEntry& e : context->skills->entries)
    if (e.id == id) return true;
  return false;
}

void ClearItemBit(uint8_t* bits, int32_t item) {
  if (item < 0 || item >= kItemObtainedBytes * 4) return;
  bits[item / 4] = static_cast<uint8_t>(bits[item / 4] & ~(3u << (2 * (item % 4))));
}

}  // namespace

namespace save_image {
void RemoveSavedItem(GameScene* scene, int32_t item) {
  if (item < 0 || item >= kItemBagCount) return;
  scene->save.bag.count[item] = 0;
  if (item < 1100) scene->saveBlocks.itemTables[0][item] = scene->saveBlocks.itemTables[1][item] = 0;
  ClearItemBit(scene->save.obtainedA.bits, item);
  ClearItemBit(scene->save.obtainedB.bits, item);
  ClearItemBit(scene->save.obtainedC.bits, item);
}
}  // namespace save_image

void UnpackLevelStatus(LevelStatus* s, const uint8_t* in) {
  s->level = ReadLeS16(in);
  s->classWord = ReadLeS16(in + 2);
  s->maxHp = ReadLeF32(in + 4);
  s->hp = ReadLeF32(in + 8);
  s->attack = ReadLeF32(in + 12);
  s->defence = ReadLeF32(in + 16);
  s->exp = ReadLeF32(in + 20);
  s->word44 = ReadLeS32(in + 24);
  RIs(&s->vectors[0][0], in + 28, 12);
}

void UnpackMemberRecords(PartyMemberRecord* members, const uint8_t* image) {
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    PartyMemberRecord& r = members[m];
    const uint8_t* main = image + kMemberMain + 616 * m;
    for (int32_t j = 0; j < kMemberSkillSlots; ++j) {
      const uint8_t* s = main + 12 * j;
      r.skillSlots[j].skillId = ReadLeS16(s);
      r.skillSlots[j].flag2 = s[2];
      r.skillSlots[j].flag3 = s[3];
      r.skillSlots[j].rank = ReadLeF32(s + 4);
      r.skillSlots[j].shortcutWord = ReadLeS32(s + 8);
    }
    R16s(r.shortcuts, main + 240, kMemberShortcuts);
    r.scriptWord = ReadLeS32(image + kMemberWord + 4 * m);
    r.orderWord = ReadLeS32(main + 256);
    r.attackType = ReadLeS32(main + 260);
    RIs(r.equipBonus, main + 264, kEquipBonusKeys);
    R16s(r.equipment, main + 536, kMemberEquipment);
    RFs(r.conditionTimes, main + 548, 5);
    RIs(r.conditionWords, main + 568, 5);
    std::memcpy(r.conditionRest, main + 588, sizeof r.conditionRest);
    UnpackPlacement(&r.placement, image + kPlacements + 60 * m);
    r.partyTimer = ReadLeS16(main + 608);
    r.objectValue = ReadLeS16(main + 610);
    r.fixedHidden = ReadLeS32(main + 612);
  }
}

void UnpackItemInstance(int32_t* baseId, uint8_t* out, const uint8_t* in) {
  *baseId = ReadLeS32(in);
  std::memcpy(out, in + 4, 4);
  std::memcpy(out + 4, in + 8, 16);
  std::memcpy(out + 20, in + 24, 8);
  std::memcpy(out + 28, in + 32, 4);
  std::memcpy(out + 32, in + 40, 32);
  std::memcpy(out + 64, in + 80, 32);
  std::memcpy(out + 96, in + 120, 16);
}

uint8_t* UpgradeSaveImageV0(const uint8_t* in, bool keptOnly) {
  uint8_t* out = NewPayload();
  if (!out) return nullptr;
  std::memcpy(out, in, kMarkers);
  // Markers grew from 36 to 40 bytes: world z (byte 28) is new, value and id move to 32.
  for (int32_t i = 0; i < kSceneMapMarkers; ++i) {
    const uint8_t* o = in + kMarkers + 36 * i;
    uint8_t* n = out + kMarkers + 40 * i;
    std::memcpy(n, o, 28);
    std::memcpy(n + 32, o + 28, 8);
  }
  std::memcpy(out + 179312, in + kOldMarkersEnd, 251676);
  std::memcpy(out + 430996, in + 422988, 525740 - 422988);
  SetVersionLow(out, '1');
  CopySecondHalf(out, in, keptOnly);
  return out;
}

uint8_t* UpgradeSaveImage(const uint8_t* image, bool keptOnly, uint32_t* steps, bool* known) {
  if (steps) *steps = 0;
  const uint8_t version = image[1];
  if (known) *known = version >= '0' && version <= '4';
  if (version < '0' || version >= '4') return nullptr;
  uint8_t* current = nullptr;
  const uint8_t* from = image;
  for (int32_t v = version - '0'; v < 4; ++v) {
    uint8_t* next = v == 0 ? UpgradeSaveImageV0(from, keptOnly)
                           : UpgradeCopy(from, keptOnly, v == 1 ? 533748 : kSaveImageUsedBytes,
                                         static_cast<char>('0' + v + 1));
    MemFree(current);
    if (!next) {
      ErrorLog("SaveImageRead: no memory to upgrade the image\n");
      if (known) *known = false;
      return nullptr;
    }
    // An upgraded kept image has no second half.
    keptOnly = false;
    current = next;
    from = next;
    if (steps) *steps |= 1u << v;
  }
  return current;
}

bool SaveImageValid(const uint8_t* image) {
  if (image[1] != kSaveVersionCurrent) {
    ErrorLog("SaveImageRead: image version %d unknown\n", image[1]);
    return false;
  }
  if (!std::memchr(image + kAreaFile, 0, 256)) {
    ErrorLog("SaveImageRead: area name not terminated\n");
    return false;
  }
  const char* area = reinterpret_cast<const char*>(image + kAreaFile);
  if (area[0] == '/' || area[0] == '\\' || HasDotDot(area)) {
    ErrorLog("SaveImageRead: area name refused\n");
    return false;
  }
  for (int32_t s = 0; s < kPartyOrderSlots; ++s) {
    if (!MemberIndexOk(ReadLeS32(image + kPartyOrder + 4 * s)) || !MemberIndexOk(ReadLeS32(image + kSecondIndices + 4 * s))) {
      ErrorLog("SaveImageRead: party index out of range\n");
      return false;
    }
  }
  const int32_t ring = ReadLeS32(image + kBreadcrumbIndex);
  if (ring < 0 || ring >= kSceneBreadcrumbs) {
    ErrorLog("SaveImageRead: breadcrumb index out of range\n");
    return false;
  }
  // The message log: a count the block cannot hold, or a text outside it.
  const uint8_t* log = image + kMessageLog;
  if (ReadLeS32(log) == kMessageLogFormat) {
    const int32_t n = ReadLeS32(log + 4);
    if (n < 0 || n > kBacklogEntries || n > (kMessageLogBlockBytes - 8) / 28) {
      ErrorLog("SaveImageRead: message log count %d\n", n);
      return false;
    }
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* e = log + 8 + 28 * i;
      for (int32_t k : {20, 24}) {
        const int32_t offset = ReadLeS32(e + k);
        if (offset < 0 || offset >= kMessageLogBlockBytes) {
          ErrorLog("SaveImageRead: message log text outside the block\n");
          return false;
        }
      }
    }
  }
  return true;
}

bool SavePayloadValid(const uint8_t* payload, int32_t size) {
  if (!payload || size < kSaveImageBytes) return false;
  uint32_t steps = 0;
  bool known = false;
  uint8_t* upgraded = UpgradeSaveImage(payload, size < kSavePayloadBytes, &steps, &known);
  const bool ok = known && SaveImageValid(upgraded ? upgraded : payload);
  MemFree(upgraded);
  return ok;
}

int32_t SaveImageRead(GameScene* scene, int32_t mode, int32_t keepPlacement) {
  if (!scene || !scene->context) return 0;
  GameContext* context = scene->context;
  ContextSaveState& cs = *context->saveState;
  SceneSaveArea& save = scene->save;
  SceneSaveBlocks& blocks = scene->saveBlocks;
  const SaveImageHooks& hooks = GetGameArea().saveImageHooks;

  // The source, upgraded and checked before anything of the running game is touched.
  const uint8_t* source = mode == 1 ? scene->keptImage : mode == 2 ? scene->snapshot : context->savePending;
  if (!source) {
    ErrorLog("SaveImageRead: no image for mode %d\n", mode);
    return 0;
  }
  uint32_t steps = 0;
  bool known = false;
  uint8_t* converted = UpgradeSaveImage(source, mode == 1, &steps, &known);
  const uint8_t* image = converted ? converted : source;
  if (!known || !SaveImageValid(image)) {
    ErrorLog("SaveImageRead: the image is damaged; nothing loaded\n");
    MemFree(converted);
    return 0;
  }

  // Tear the running field down.
  if (hooks.teardownField) hooks.teardownField(scene);
  blocks.transition[0] = blocks.transition[1] = 0;
  cs.postLoadHold = 1;
  context->sceneState = 0;
  if (mode == 0) blocks.timeAttackState = 0;
  for (int32_t n = 0; n <= 497; ++n) context->gameFlags[n] = 0;

  // Unpack in table order.
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    UnpackLevelStatus(&save.levelStatus[m], image + kStatus + 76 * m);
    UnpackLevelStatus(&save.levelStatusExtra[m], image + kStatusExtra + 76 * m);
  }
  UnpackMemberRecords(save.members, image);
  RFs(save.supportReturn, image + kSupportReturn, 4);
  RFs(&blocks.orderPositions[0][0], image + kOrderPositions, 16);
  RIs(save.memberState, image + kMemberValues, kPartyMembers);
  PartyOrder savedOrder;
  for (int32_t s = 0; s < kPartyOrderSlots; ++s) {
    savedOrder.member[s] = save.partyOrder.member[s] = ReadLeS32(image + kPartyOrder + 4 * s);
    save.secondSlotIndex[s] = ReadLeS32(image + kSecondIndices + 4 * s);
  }
  save.money = ReadLeU32(image + kMoney);
  save.moneyNext = ReadLeS32(image + kMoneyNext);
  std::memcpy(blocks.camera, image + kCamera, kCameraBlockBytes);
  blocks.camera[72 + 63] = 0;
  blocks.camera[136 + 63] = 0;
  {
    std::lock_guard<std::mutex> hold(GetGameArea().gameTime.playTimeLock);
    save.totalPlayTime = ReadLeS32(image + kPlayTime);
    RIs(context->gameFlags, image + kFlags, kGameFlagCount);
  }
  blocks.value16024 = ReadLeS32(image + kValue16024);
  R16s(save.bag.count, image + kItemCounts, kItemBagCount);
  R16s(&blocks.itemTables[0][0], image + kItemTables, 2200);
  RText(save.areaFileName, image + kAreaFile, 256);
  RText(save.supportReturnKey, image + kAreaKey, 32);
  std::memcpy(save.obtainedA.bits, image + kMarkerBitsA, kItemObtainedBytes);
  std::memcpy(save.obtainedB.bits, image + kMarkerBitsB, kItemObtainedBytes);
  std::memcpy(save.obtainedC.bits, image + kMarkerBitsC, kItemObtainedBytes);
  CRWLock::WriteLock(&scene->markerLock);
  for (int32_t i = 0; i < kSceneMapMarkers; ++i) UnpackMarker(&save.markers[i], image + kMarkers + 40 * i);
  CRWLock::WriteUnlock(&scene->markerLock);
  RIs(save.markerValues, image + kMarkerValues, 16);
  RIs(save.markerValues + 16, image + kMarkerValues17, 2);
  save.markerValues[18] = ReadLeS32(image + kMarkerValue19);
  std::memcpy(save.exploration, image + kExploration, kSceneExplorationBytes);
  RFs(&save.breadcrumbs[0][0], image + kBreadcrumbs, 2 * kSceneBreadcrumbs);
  save.breadcrumbIndex = ReadLeS32(image + kBreadcrumbIndex);
  RIs(save.breadcrumbLayers, image + kBreadcrumbLayers, kSceneBreadcrumbs);
  RFs(&blocks.safeVectors[0][0], image + kSafeVectors, 16);
  blocks.cameraYaw = ReadLeS16(image + kCameraYaw);
  blocks.leaderFacing = ReadLeS16(image + kLeaderFacing);
  RFs(blocks.noGridPosition, image + kNoGridPosition, 2);
  R16s(blocks.shortValues, image + kShortValues, 2);
  std::memcpy(blocks.faceTable, image + kFaceTable, sizeof blocks.faceTable);
  std::memcpy(blocks.bonusItems, image + kBonusItems, sizeof blocks.bonusItems);
  std::memcpy(blocks.secondItems, image + kSecondItems, sizeof blocks.secondItems);
  RIs(blocks.threeValues, image + kThreeValues, 3);
  for (int32_t i = 0; i < kItemInstanceRecords; ++i)
    UnpackItemInstance(&cs.itemBaseIds[i], cs.itemInstances[i], image + kItemInstances + 136 * i);
  std::memcpy(save.sealBits, image + kSealBits, sizeof save.sealBits);
  SideFishing().ReadSaveBlock(context, image + kFishing);
  std::memcpy(blocks.jumpBlock, image + kJumpBlock, sizeof blocks.jumpBlock);
  R16s(&save.costumes.slot[0][0], image + kCostumes, kPartyMembers * kCostumeSlots);
  R16s(&save.costumeBanks.slot[0][0][0], image + kCostumeBankTable, kPartyMembers * kCostumeBanks * kCostumeSlots);
  RFs(&blocks.sceneVectors[0][0], image + kSceneVectors, 12);
  std::memcpy(save.itemBackup, image + kItemBackup, sizeof save.itemBackup);
  std::memcpy(save.itemBackupState, image + kItemBackupState, sizeof save.itemBackupState);
  std::memcpy(blocks.stateA, image + kStateA, sizeof blocks.stateA);
  std::memcpy(blocks.stateB, image + kStateB, sizeof blocks.stateB);
  std::memcpy(blocks.stateC, image + kStateC, sizeof blocks.stateC);
  blocks.worldTime = ReadLeF32(image + kWorldTime);
  std::memcpy(blocks.stateD, image + kStateD, sizeof blocks.stateD);
  blocks.warpValue = ReadLeS32(image + kWarpValue);
  // The gauge comes back as saved, without its animation.
  GaugeReset(&scene->ui.gauge, ReadLeF32(image + kGauge), ReadLeF32(image + kGauge + 4),
             ReadLeS16(image + kGauge + 8));
  blocks.interceptId = ReadLeS32(image + kInterceptId);
  std::memcpy(blocks.interceptReturn, image + kInterceptReturn, sizeof blocks.interceptReturn);
  RestoreMessageLog(scene, image + kMessageLog);
  blocks.value533748 = ReadLeS32(image + kValue533748);
  // A file or a snapshot brings its checkpoint with it.
  if (mode != 1) {
    if (!scene->keptImage) scene->keptImage = static_cast<uint8_t*>(MemAlloc(kSaveImageBytes));
    if (scene->keptImage) {
      std::memcpy(scene->keptImage, source + kSaveImageBytes, kSaveImageUsedBytes);
      std::memset(scene->keptImage + kSaveImageUsedBytes, 0, kSaveImageBytes - kSaveImageUsedBytes);
    }
  }

  RebuildPadBindings(context);
  if (mode != 1) SceneServiceCall(kSvcApplySystemDataFlags, scene);
  if (hooks.refreshItemInstance)
    for (int32_t i = 0; i < kItemInstanceRecords; ++i)
      if (cs.itemBaseIds[i] >= 0) hooks.refreshItemInstance(context, 1000 + i, cs.itemBaseIds[i]);
  RebuildItemRefTable(context->items.get());
  if (mode == 1) {
    SetFlag(context, 651, 1);
  } else {
    std::lock_guard<std::mutex> hold(GetGameTimeState().playTimeLock);
    for (int32_t m = 0; m < kPartyMembers; ++m) save.playTimes[m] = context->gameFlags[9908 + m];
  }

  // Skill slots without a skill get their owner's default id, when the skill table has it: a
  // slot the new game left empty for want of the skill stays empty, as it was saved.
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    for (int32_t j = 0; j < kMemberSkillSlots; ++j) {
      MemberSkillSlot& slot = save.members[m].skillSlots[j];
      if (slot.skillId < 1 || slot.shortcutWord < 0) {
        const int32_t id = SkillOwner(m) * 62 + j + 1;
        slot.skillId = static_cast<int16_t>(SkillInTable(context, id) ? id : -1);
        slot.shortcutWord = -1;
      }
    }
  }

  // The context's (value, limit) pair.
  if (cs.pairValue != cs.pairLimit) {
    const bool eleven = cs.pairKind >= 0 && cs.pairKind < 32 && ((1651u >> cs.pairKind) & 1u);
    if (cs.pairLimit > 0.0f)
      cs.pairValue = (eleven ? 11.0f : 10.0f) * (1.0f - cs.pairValue / cs.pairLimit);
    else
      cs.pairValue = eleven ? 11.0f : 0.0f;
  } else {
    cs.pairValue = 10.0f;
  }
  cs.pairLimit = 11.0f;

  // The members: levels, the characters' records, the fallen ones.
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    LevelStatus& level = save.levelStatus[m];
    const float hp = level.hp;
    const float exp = level.exp;
    SetMemberLevel(scene, &level, m, level.level);
    level.hp = hp;
    level.exp = exp;
  }
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    SceneObject* chr = MemberChrOf(scene, m);
    if (!chr) continue;
    if (LevelStatus* l = MemberChrLevel(chr)) *l = save.levelStatus[m];
    if (LevelStatus* b = MemberChrBonus(chr)) *b = save.levelStatusExtra[m];
    chr->ClearCombat();
    if (ChrHp(chr) < 1.0f) chr->StartMotion("ANI_DEAD2");
    if (keepPlacement) {
      const float full = MemberMaxHp(scene, m);
      save.levelStatus[m].hp = full;
      if (LevelStatus* l = MemberChrLevel(chr)) l->hp = full;
    }
  }

  // A wave-defence battle that was running restarts at its stage.
  if (GetFlag(context, 9606) > 0) {
    const int32_t wave = GetFlag(context, 9607);
    if (hooks.startIntercept) hooks.startIntercept(scene, GetFlag(context, 9606), wave > 0 ? wave : 0);
    SetFlag(context, 9606, -1);
    SetFlag(context, 9607, 0);
  }
  if (!keepPlacement) {
    SceneObject* leader = MemberChrOf(scene, save.partyOrder.member[0]);
    if (leader) PlaceChrAt(leader, blocks.orderPositions[0]);
    if (blocks.interceptId != 0) {
      if (hooks.startInterceptAt) hooks.startInterceptAt(scene, blocks.interceptId, blocks.interceptReturn);
    } else {
      char path[kPathSize];
      SafeFormat(path, sizeof path, "%s/%s", GetPathState()->dataFolder, save.areaFileName);
      if (hooks.areaChange) hooks.areaChange(scene, path);
    }
    const bool parkOthers = GetFlag(context, 558) != 0;
    bool anyStanding = false;
    bool anyPlaced = false;
    for (int32_t s = 0; s < kPartyOrderSlots; ++s) {
      SceneObject* chr = MemberChrOf(scene, save.partyOrder.member[s]);
      if (!chr) continue;
      anyPlaced = true;
      const float parked[4] = {-100000.0f, 0.0f, 0.0f, 0.0f};
      PlaceChrAt(chr, s > 0 && parkOthers ? parked : blocks.orderPositions[s]);
      if (ChrHp(chr) >= 1.0f) anyStanding = true;
    }
    if (anyPlaced && !anyStanding && leader) {
      leader->StartMotion("ANI_WAIT");
      if (LevelStatus* l = MemberChrLevel(leader)) l->hp = 1.0f;
    }
  }
  ApplyPartyMemberRecords(scene, 1);
  if (std::memcmp(&savedOrder, &save.partyOrder, sizeof savedOrder) != 0 && hooks.placePartyAroundLeader)
    hooks.placePartyAroundLeader(scene);
  if (hooks.cameraLoad) hooks.cameraLoad(scene, blocks.camera);

  // Items withdrawn by later versions.
  if (GetFlag(context, 5145) != 0) {
    if (steps & (1u << 2))
      for (int32_t item = 885; item <= 889; ++item) RemoveSavedItem(scene, item);
    if (steps & (1u << 3))
      for (int32_t item = 895; item <= 897; ++item) RemoveSavedItem(scene, item);
  }
  ClampMemberTable(scene);
  MemFree(converted);
  if (hooks.partyRefresh) hooks.partyRefresh(scene);
  // A file loaded from the title arrives under the covering fade the title left: the scene's
  // start stops before its fade for a load, and no start script runs. The saved field fades in
  // as an arrival by warp does, instead of staying black behind the talk window.
  if (mode == 0 && !keepPlacement && ScreenFadeCovered()) ScreenFadeIn(0, 10);
  TraceLoadedParty(scene);
  return 1;
}
