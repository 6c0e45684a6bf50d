#include "field/area_change.h"

#include <cmath>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/map_query.h"
#include "field/async_load.h"
#include "field/attached_args.h"
#include "field/chara_lights.h"
#include "field/dungeon_floor.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/field_queries.h"
#include "field/group_objects.h"
#include "field/map_arg.h"
#include "field/map_model_ops.h"
#include "field/node_groups.h"
#include "game/context_services.h"
#include "game/env_efx.h"
#include "game/env_se.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/key_animes.h"
#include "game/map_markers.h"
#include "game/map_regions.h"
#include "game/object_refs.h"
#include "game/pad_vibration.h"
#include "game/save_image.h"
#include "game/scene_services.h"
#include "game/script_run_sets.h"
#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/run_trace.h"
#include "model/node.h"
#include "motion/effect_commands.h"
#include "libmisc/paths.h"
#include "render/kernel/atode.h"
#include "render/texture/tex_mgr.h"
#include "game/loading_screen.h"
#include "game/side_modes.h"
#include "game/tips.h"
#include "sound/sound.h"

namespace {

constexpr int32_t kVanishingMap = 856;  // its exploration and markers do not outlast a visit
constexpr int32_t kEntryStart = 100;
constexpr int32_t kModeNamedWarp = 102;

// Flags a full change zeroes.
constexpr int32_t kZeroedFlags[] = {507, 509, 510, 512, 534, 538, 541, 553, 563, 585, 594, 612, 623, 624, 627, 629, 639,
                                    641, 642, 643, 647, 653, 660, 718, 719, 721, 722, 723, 724, 725, 727, 748, 752};
// Field parameters 600-611 while a controlled character exists.
constexpr int32_t kFieldDefaults[12] = {60, 10, 20, 30, -1, 1, 1, 50, 40, 2, 20, 75};

struct Change {
  GameScene* scene;
  GameContext* context;
  FieldScene* field;
  AreaChangeState* state;
  const AreaChangeHooks* hooks;
  bool fromSave;
  bool full;
};

int32_t F(const Change& c, int32_t n) { return c.context->gameFlags[n]; }
void S(const Change& c, int32_t n, int32_t v) { c.context->gameFlags[n] = v; }

void Step(const Change& c, AreaStep step) {
  if (c.hooks->step) c.hooks->step(c.scene, step);
}

// The controlled character; null without one.
CArrangeBase* Leader(const Change& c) {
  SceneObject* leader = c.context->objects.get() ? c.context->objects->leader : nullptr;
  return leader ? ArrangeOf(leader) : nullptr;
}

// The character record keeps no special-state byte, so a present leader is never in that state.
bool Controlled(const Change& c, Vec4* position, bool* special) {
  CArrangeBase* leader = Leader(c);
  if (position) *position = leader ? *leader->GetPos() : Vec4{};
  if (special) *special = false;
  return leader != nullptr;
}

// The character of a party order slot; null for an empty slot or a slot without character.
CArrangeBase* MemberChr(const Change& c, int32_t slot) {
  if (slot < 0 || slot >= kPartyOrderSlots) return nullptr;
  SceneObject* chr = PartySlotChr(c.context, c.scene->save.partyOrder.member[slot]);
  return chr ? ArrangeOf(chr) : nullptr;
}

bool Member(const Change& c, int32_t slot, Vec4* position = nullptr) {
  CArrangeBase* chr = MemberChr(c, slot);
  if (position) *position = chr ? *chr->GetPos() : Vec4{};
  return chr != nullptr;
}

void PlaceMember(const Change& c, int32_t slot, const Vec4& position) {
  if (CArrangeBase* chr = MemberChr(c, slot)) chr->SetPosV(&position);
}

int32_t PlacedCount(const Change& c) { return c.hooks->placedCount && c.hooks->placed ? c.hooks->placedCount(c.scene) : 0; }

// Polls with 1 ms sleeps while busy; the limit keeps a loader that never finishes from hanging
// the change.
void WaitMapObjectsIdle(const Change& c) {
  if (!c.hooks->anyMapObjectBusy) return;
  int32_t polls = 0;
  while (c.hooks->anyMapObjectBusy(c.scene)) {
    if (++polls > c.hooks->waitLimit) {
      ErrorLog("AreaChange: map objects still busy after %d ms\n", c.hooks->waitLimit);
      return;
    }
    if (c.hooks->refreshMapObjects) c.hooks->refreshMapObjects(c.scene);
    hal::SleepMs(1);
  }
}

void WaitObjectSet(const Change& c) {
  for (int32_t polls = 0;; ++polls) {
    if (polls > c.hooks->waitLimit) {
      ErrorLog("AreaChange: the map object set is still loading after %d polls\n", c.hooks->waitLimit);
      break;
    }
    const int32_t queued = c.hooks->objectSetLoadStep ? c.hooks->objectSetLoadStep(c.scene) : 0;
    const bool adding = AsyncLoadCount() > 0;
    if (adding || queued > 0) {
      hal::SleepMs(1);
      if (queued > 0) continue;
    }
    if (!c.hooks->objectSetLoading || !c.hooks->objectSetLoading(c.scene)) break;
    hal::SleepMs(1);
  }
  WaitMapObjectsIdle(c);
}

bool ValidFlag(int32_t n) { return n >= 1 && n < kGameFlagCount; }

// Tips whose conditions hold become available; an entry naming a flag past the array is skipped.
void UnlockTips(const Change& c) {
  const TipsTable& tips = *c.context->tips;
  for (int32_t i = 0; tips.records && i < tips.count; ++i) {
    const TipRecord& t = tips.records[i];
    if (t.noteFlag <= 0) continue;
    if (t.noteFlag >= kGameFlagCount || t.needFlag >= kGameFlagCount || t.blockFlag1 >= kGameFlagCount ||
        t.blockFlag2 >= kGameFlagCount)
      continue;
    if (F(c, t.noteFlag) != 0) continue;
    if (ValidFlag(t.needFlag) && F(c, t.needFlag) == 0) continue;
    if (ValidFlag(t.blockFlag1) && F(c, t.blockFlag1) != 0) continue;
    if (ValidFlag(t.blockFlag2) && F(c, t.blockFlag2) != 0) continue;
    S(c, t.noteFlag, 1);
  }
}

const char* AreaKey(const Change& c) { return c.scene->map.areaName; }

void RefreshSupportReturn(const Change& c, const Vec4& member) {
  SceneSaveArea& save = c.scene->save;
  SafeFormat(save.supportReturnKey, sizeof save.supportReturnKey, "%s", AreaKey(c));
  save.supportReturn[0] = member.x;
  save.supportReturn[1] = member.y;
  save.supportReturn[2] = member.z;
  save.supportReturn[3] = member.w;
}

int32_t SupportKind(const Change& c, bool returnMode) {
  int32_t kind;
  Vec4 member;
  if (c.scene->save.partyOrder.member[3] < 0) {
    kind = 0;
  } else if (c.fromSave) {
    kind = 3;
  } else if (!Member(c, 3, &member)) {
    kind = 0;
  } else if (std::strncmp(c.scene->save.supportReturnKey, AreaKey(c), sizeof c.scene->save.supportReturnKey) != 0) {
    kind = 1;
  } else {
    Vec4 leader{};
    Controlled(c, &leader, nullptr);
    const float dx = member.x - leader.x, dy = member.y - leader.y, dz = member.z - leader.z;
    if (dx * dx + dy * dy + dz * dz < 400.0f) {
      kind = 2;
    } else {
      kind = 1;
      RefreshSupportReturn(c, member);
    }
  }
  if (returnMode && kind != 0) kind = 2;
  return kind;
}

void ClearFullChangeFlags(const Change& c) {
  for (int32_t n : kZeroedFlags) S(c, n, 0);
  S(c, 648, -1);
  S(c, 649, -1);
  // A wave-defence battle whose wave is not over keeps the retry counter while it runs or while
  // its wave is in state 4.
  const DefenceView battle = SideDefence().View(c.scene);
  const int32_t waveState = battle.waveState;
  const bool battleKeeps = battle.exists && waveState != 9 && (battle.activeInWave || waveState == 4);
  if (!battleKeeps && F(c, 581) == 0) S(c, 580, 0);
  S(c, 581, 0);
  if (!c.fromSave) S(c, 651, 0);
}

void RestoreDefeated(const Change& c) {
  const int32_t count = PlacedCount(c);
  for (int32_t i = 0; i < count; ++i) {
    AreaPlacedView v{};
    if (!c.hooks->placed(c.scene, i, &v) || !(v.kind & 4u) || v.flagSlot < 19000 || v.flagSlot > 19990) continue;
    const int32_t timer = F(c, v.flagSlot);
    if (timer >= 1 && timer <= 53799 && c.hooks->restoreDefeated)
      c.hooks->restoreDefeated(c.scene, i, static_cast<float>(timer));
  }
}

void OpenNearbyDoors(const Change& c) {
  Vec4 leader{};
  if (!Controlled(c, &leader, nullptr)) return;
  const int32_t count = PlacedCount(c);
  for (int32_t i = 0; i < count; ++i) {
    AreaPlacedView v{};
    if (!c.hooks->placed(c.scene, i, &v) || !(v.kind & 8u) || !v.isDoor || !v.doorCanOpen) continue;
    if (c.hooks->prepareDoor) c.hooks->prepareDoor(c.scene, i);
    if (!(v.doorState == 0 || (v.doorState == 1 && v.closedMotion))) continue;
    const float dx = v.position.x - leader.x, dy = v.position.y - leader.y;
    if (std::fabs(v.position.z - leader.z) <= 2.0f && dx * dx + dy * dy < 9.0f && c.hooks->openDoor)
      c.hooks->openDoor(c.scene, i);
  }
}

void PlaceAtEntry(const Change& c, const AreaEntryPoint& e) {
  Vec4 leader{};
  bool special = false;
  const bool present = Controlled(c, &leader, &special);
  float d = e.offset;
  const int32_t f616 = F(c, 616);
  const bool spacingAllowed = f616 != 1 || !present || !special;
  const bool returnArrival = F(c, 509) != 0 && (!present || special);
  const bool specialArrival = (c.context->sceneState & 2u) == 0 && present && special;
  if (f616 == 2 || (spacingAllowed && (returnArrival || specialArrival))) d += 0.8f;
  int32_t n = 0;
  for (int32_t slot = 0; slot < kPartyOrderSlots; ++slot) n += Member(c, slot) ? 1 : 0;
  const float r = static_cast<float>(n) * 0.45f + d - 0.5f;
  const float ux = std::sin(kPi - e.angle), uy = -std::cos(kPi - e.angle);
  Vec4 arrival{e.position.x - ux * r, e.position.y - uy * r, e.position.z + 1.0f, 0.0f};
  Vec4 hit{};
  const Vec4 below{arrival.x, arrival.y, arrival.z - 1.5f, 0.0f};
  if (AreaMapRayTest(c.scene, arrival, below, &hit)) arrival = hit;
  c.state->arrival = arrival;
  const bool backwards = std::strstr(e.name, "#M") != nullptr;
  for (int32_t slot = 0; slot < kPartyOrderSlots; ++slot) {
    CArrangeBase* chr = MemberChr(c, slot);
    if (!chr || chr->IsParked()) continue;
    const float back = static_cast<float>(slot) * 0.5f - (backwards ? 2.0f : 0.0f);
    PlaceMember(c, slot, Vec4{arrival.x + ux * back, arrival.y + uy * back, arrival.z, 0.0f});
  }
  OpenNearbyDoors(c);
}

void Arrive(const Change& c) {
  AreaChangeState& st = *c.state;
  const int32_t entry = st.pendingEntry;
  Vec4 support;
  const bool supportPresent = Member(c, 3, &support);
  if (entry < 0) {
    if ((st.supportKind == 1 || st.supportKind == 2) && supportPresent) RefreshSupportReturn(c, support);
  } else {
    S(c, 542, entry);
    st.supportKind = st.supportKind != 0 ? 2 : 0;
    const AreaEntryPoint* table = nullptr;
    const int32_t count = c.hooks->entryPoints ? c.hooks->entryPoints(c.scene, &table) : 0;
    if (table && entry < count) {
      PlaceAtEntry(c, table[entry]);
      if (supportPresent && st.supportKind == 2 && Member(c, 3, &support)) RefreshSupportReturn(c, support);
    } else {
      if (entry == kEntryStart && F(c, 506) == kModeNamedWarp && c.hooks->placeLeaderAtStart)
        c.hooks->placeLeaderAtStart(c.scene);
      if (st.supportKind != 0 && supportPresent && Member(c, 3, &support)) RefreshSupportReturn(c, support);
    }
  }
  if (st.supportKind == 3 && supportPresent) {
    const float* p = c.scene->save.supportReturn;
    if (std::strncmp(c.scene->save.supportReturnKey, AreaKey(c), sizeof c.scene->save.supportReturnKey) == 0)
      PlaceMember(c, 3, Vec4{p[0], p[1], p[2], p[3]});
    else
      PlaceMember(c, 3, Vec4{p[0], p[1], -100000.0f, 0.0f});
  }
}

// What the releases so far queued (model trees, blocks) goes before the next step. Inside a
// running pass this is a nested pass over the entries queued during it.
void RunReleasePass() {
  if (AtodeRecord* atode = GetAtodeRecord()) CalcAtode(atode, 0, 0);
}

// The party's model textures are kept; every other texture of the group-released kinds goes
// with the old map.
void ReleaseMapTextures(const Change& c) {
  CTexMgr* textures = c.context->textures;
  if (!textures) return;
  for (int32_t i = 0; c.context->objects.get() && i < kPartySlotCount; ++i) {
    const PartySlotRef& slot = c.context->objects->partySlots[i];
    CCharMgr* chr = slot.character ? AsCharMgr(ArrangeOf(slot.character)) : nullptr;
    if (chr && chr->m_model) chr->m_model->ProtectTextures();
  }
  textures->ReleaseGroup(1);
}

void ReapplySealBit(const Change& c) {
  WorldSeal& seal = c.context->seal;
  for (int32_t i = 0; c.context->seals && i < c.context->sealCount; ++i) {
    const SealEntry& e = c.context->seals[i];
    if (e.id != seal.id) continue;
    if (e.target == -1) return;
    if (e.target >= kMonsterTypeFirst && e.target <= kMonsterTypeLast) {
      const int32_t bit = e.target - kMonsterTypeFirst;
      seal.monsterTypes[bit / 32] |= 1u << (bit % 32);
    } else {
      ErrorLog("SetWorldMapping SealID is over.\n");
    }
    return;
  }
}

}  // namespace

AreaChangeHooks& GetAreaChangeHooks() { return GetFieldArea().areaChange; }

bool AreaMapRayTest(GameScene* scene, const Vec4& from, const Vec4& to, Vec4* hit) {
  if (!scene || !hit) return false;
  const Vec4 move{to.x - from.x, to.y - from.y, to.z - from.z, 0.0f};
  Vec4 pos{}, normal{};
  if (MapRayTest(scene, nullptr, &from, &move, &pos, &normal, kMapAttrFloor | kMapAttrCT, nullptr) == 0) return false;
  *hit = Vec4{pos.x, pos.y, pos.z, from.w};
  return true;
}

AreaChangeState* SceneAreaState(GameScene* scene) {
  if (!scene || (!scene->field && !FieldSceneAttach(scene, scene->context))) return nullptr;
  return &SceneField(scene)->areaChange;
}

void AreaChange(GameScene* scene, const char* path, int32_t fromSave, uint8_t forceReload) {
  if (!scene || !scene->context || !path) return;
  GameContext* context = scene->context;
  if (!scene->field && !FieldSceneAttach(scene, context)) return;
  const AreaChangeHooks& hooks = GetAreaChangeHooks();
  Change c{scene, context, SceneField(scene), &SceneField(scene)->areaChange, &hooks, fromSave != 0, true};
  AreaChangeState& st = *c.state;
  st.fromSave = c.fromSave ? 1 : 0;
  EffectMapHitsClear(&scene->hit);
  // A game over that waits on no menu ends with the area change: a wave-defence fall (stage 2)
  // leaves for its return point, a carried-out choice (stage 8) for the area it asked for. Left
  // set, the new area would never give the player back the field.
  if (scene->gameOverStage == 2 || scene->gameOverStage == 8) {
    scene->gameOverStage = 0;
    scene->gameOverTimer = scene->gameOverCursorTimer = 0;
  }

  char copy[260];
  std::strncpy(copy, path, sizeof copy - 1);
  copy[sizeof copy - 1] = 0;
  if (runtrace::Tracing()) {
    char name[kMapNameBytes];
    MapNameOf(name, copy);
    runtrace::Event("area %s", name);
  }
  const int32_t rememberedSeal = c.fromSave && context->seal.id > 0 ? context->seal.id : 0;
  BeginLoadingScreen(context, context->fade.level > 0.0f && context->fade.kind == 3 ? 2 : 1);
  // While the change loads the sound engine reads no sound file from disk.
  struct SoundLoadingMark {
    SoundLoadingMark() { SetAreaChangeLoading(1); }
    ~SoundLoadingMark() { SetAreaChangeLoading(0); }
  } soundLoading;
  char base[32];
  PathBaseName(base, copy, sizeof base);
  const int32_t oldNumber = st.mapNumber;
  Vec4 leader{};
  bool special = false;
  const bool controlled = Controlled(c, &leader, &special);
  const bool returnMode = F(c, 509) != 0 && (!controlled || special);
  const bool sameMap = !fromSave && !forceReload && !scene->interceptBattle &&
                       c.field->map.mainModel != nullptr &&
                       std::strcmp(st.mapName, base) == 0;
  c.full = !sameMap;

  const int32_t saved745 = F(c, 745);
  S(c, 745, 0);
  WaitMapObjectsIdle(c);
  S(c, 745, saved745);
  Step(c, AreaStep::kStopPlacedWork);
  if (hooks.resetMenus) hooks.resetMenus(scene, c.fromSave);
  // The old map's event key animations stop with its scripts.
  ClearAllKeyAnimes();
  UnlockTips(c);
  S(c, 670, 0);

  if (c.full) {
    if (!c.fromSave) SaveRespawnTimers(context);
    ClearFullChangeFlags(c);
    Step(c, AreaStep::kObjectSetReleaseAll);
  } else {
    Step(c, AreaStep::kObjectSetDrop);
  }
  S(c, 543, 1);
  st.supportKind = SupportKind(c, returnMode);
  if (!(F(c, 663) != 0 && !c.fromSave)) StopAllVibration(0.0f);
  S(c, 663, 0);
  if (controlled)
    for (int32_t i = 0; i < 12; ++i) S(c, 600 + i, kFieldDefaults[i]);
  if (F(c, 546) == 0) StopAllSE(1000);
  // The old map's environment sounds end with it.
  StopAllEnvSE(context->envSe.get());
  S(c, 546, 0);
  // Footsteps of the old map hold back none of the new one's.
  MotionFootstepReset();
  // An event's kept character state belongs to the map it ran on.
  GetFieldArea().eventState.records.clear();

  if (c.full) {
    Step(c, AreaStep::kReleaseOldMap);
    // The arrangement load gives the map record new model trees; the old ones go first.
    if (c.field->map.mainModel) ReleaseFieldMap(c.field, c.field->map.mapName);
    // The old map's kept scripts go with it; the new map's argument file names its own.
    ReleaseAreaScripts(scene);
    RunReleasePass();
    ReleaseNonPartyObjects();
    // Character lights may follow the old map's objects; the node groups point into its models.
    RemoveAllCharaLights();
    RemoveAllLoDNodes();
    Step(c, AreaStep::kReleaseInstancedObjects);
    // Environment effects may follow nodes of the old map's models.
    DestroyAllEnvEffects();
    RunReleasePass();
    ReleaseMapTextures(c);
    if (!c.fromSave)
      for (int32_t n = 0; n < 490; ++n) S(c, n, 0);
    for (int32_t n = 490; n < 498; ++n) S(c, n, 0);
    QueueGroupObjectsRelease();
  }
  S(c, 671, 0);

  int32_t newNumber = oldNumber;
  if (c.full) {
    // The relative path: what follows the data root and its separator.
    const PathState* paths = GetPathState();
    const char* relative = copy;
    const size_t rootLength = paths ? std::strlen(paths->dataFolder) : 0;
    if (rootLength && std::strncmp(copy, paths->dataFolder, rootLength) == 0) {
      relative = copy + rootLength;
      if (*relative == '/' || *relative == '\\') ++relative;
    }
    std::strncpy(st.relativePath, relative, sizeof st.relativePath - 1);
    st.relativePath[sizeof st.relativePath - 1] = 0;
    // A save records the area under the same name.
    const size_t keep = strnlen(st.relativePath, sizeof scene->save.areaFileName - 1);
    std::memcpy(scene->save.areaFileName, st.relativePath, keep);
    scene->save.areaFileName[keep] = 0;
    if (c.fromSave)
      for (int32_t slot = 0; slot < kPartyOrderSlots; ++slot) Member(c, slot, &st.savedPositions[slot]);
    // A dungeon floor is generated before the map's lists place its parts.
    DungeonLayout* floor = BeginDungeonFloor(static_cast<uint32_t>(F(c, kDungeonFlag)));
    char arb[260];
    ArbPathOf(arb, sizeof arb, copy);
    st.loaded = static_cast<uint8_t>(hooks.loadArg ? hooks.loadArg(scene, arb) : LoadMapArg(c.field, arb));
    if (!st.loaded) ErrorLog("LoadArg : file not found\n");
    SnapshotEnvironment(&c.field->envBlend);
    SetupMapModel(c.field);
    EndDungeonFloor(scene, floor, static_cast<uint32_t>(F(c, kDungeonFlag)));
    newNumber = c.field->map.mapId;
    std::strncpy(st.mapName, base, sizeof st.mapName - 1);
    st.mapName[sizeof st.mapName - 1] = 0;
    st.mapNumber = newNumber;
    scene->map.mapNumber = newNumber;
    if (c.fromSave)
      for (int32_t slot = 0; slot < kPartyOrderSlots; ++slot)
        PlaceMember(c, slot, st.savedPositions[slot]);
    if (!c.fromSave && (oldNumber == -2 || newNumber != oldNumber || newNumber == 0 || newNumber == -1)) {
      S(c, 535, 0);
      if (oldNumber == kVanishingMap) {
        ClearMapExploration(kVanishingMap);
        RemoveMapMarkersOfMap(scene, kVanishingMap);
      }
    }
    RestoreDefeated(c);
  }

  LoadChrEffectFiles(scene);
  if (c.fromSave) {
    S(c, 563, 1);
  } else {
    S(c, 542, -1);
  }
  Arrive(c);
  st.pendingEntry = -1;

  if (c.fromSave && rememberedSeal) SetWorldMapping(context, rememberedSeal);
  if (c.full) RunEventScripts(context, 0, 0, scene->baseStep);
  ReapplySealBit(c);
  if (c.full) Step(c, AreaStep::kFishingAreaChanged);
  S(c, 672, F(c, 672) & ~1);
  if (c.full && F(c, 719)) Step(c, AreaStep::kBuildRouteGraph);
  Step(c, AreaStep::kCameraReset);
  RecordSafePosition(scene);
  // The arrival is a checkpoint: the scene update keeps the game there for a retry, which also
  // asks for the quick autosave. A loaded game is its own checkpoint and starts the quick
  // autosave's clock afresh.
  ContextSaveState& saves = *context->saveState;
  if (c.fromSave) {
    saves.quickAutosaveRequest = 0;
    saves.quickAutosaveCounter = 0.0f;
  } else if (F(c, 593) == 0 && F(c, 512) == 0) {
    S(c, 547, 1);
    Step(c, AreaStep::kRequestAutosave);
  }
  if (F(c, 592) == 0) {
    saves.systemSaveRequest = 1;
    Step(c, AreaStep::kRequestSystemSave);
  }

  Step(c, AreaStep::kObjectSetStart);
  if (hooks.refreshMapObjects) hooks.refreshMapObjects(scene);
  if (F(c, 745) == 0) WaitObjectSet(c);
  Step(c, AreaStep::kPlaceParty);
  if (hooks.interceptAreaLoaded) hooks.interceptAreaLoaded(scene);
  ++st.changes;
  Step(c, AreaStep::kDone);
}
