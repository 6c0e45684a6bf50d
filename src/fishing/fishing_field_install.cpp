// The field layer's reach into the characters, the map and the effects, and its two steps in
// the field tick and the area change.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/map_probe.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/fish_sign.h"
#include "field/area_change.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/async_load.h"
#include "field/place_objects.h"
#include "fishing/fishing_area.h"
#include "fishing/fishing_driver.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_line.h"
#include "game/context_services.h"
#include "game/field_control.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/heap.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"
#include "model/node.h"
#include "party/party_area.h"
#include "party/party_skills.h"
#include "platform/frame_timer.h"
#include "player/camera.h"
#include "player/player_area.h"
#include "render/kernel/atode.h"
#include "table/balance.h"
#include "table/motion_pool.h"
#include "table/status_table.h"

namespace {

// The spots' generator stream ("FISH"), apart from the objects' streams (their ids).
constexpr uint32_t kSpotStream = 0x46495348u;

CCharMgr* Char(SceneObject* object) { return dynamic_cast<CCharMgr*>(static_cast<CArrangeBase*>(object)); }

bool ActorOf(SceneObject* object, FishingActorView* out) {
  CCharMgr* c = Char(object);
  if (!c) return false;
  out->position = *c->GetPos();
  out->yaw = c->GetYaw();
  out->radius = c->m_radius;
  float life = c->m_baseHp + c->m_bonusHp;
  if (c->m_kind == 1 && life > 9999.0f) life = 9999.0f;
  out->life = life;
  out->timers[0] = c->m_stopTime;
  out->timers[1] = c->m_timers.actionHold;
  out->timers[2] = c->m_timers.afterMove;
  out->airborne = c->m_jumpActive;
  out->grounded = c->m_onGround;
  out->actionWord = c->m_action;
  out->statusBits = c->m_flags;
  const int32_t motion = c->m_anim[0].currentMotion;
  const MotionSlotIndex& m = c->m_motionIndex;
  out->fishingMotion = motion >= 0 && (motion == m.wait || motion == m.run || motion == m.walk || motion == m.hagihagi);
  out->kindWord = static_cast<uint32_t>(c->m_kind);
  out->name = c->m_name;
  out->deathCounter = c->m_dyingTime > 0.0f ? 1 : 0;
  out->deathFade = c->m_deathFade;
  out->deadMotion = motion >= 0 && motion == m.dead2;
  return true;
}

bool RayTest(GameScene* scene, const Vec4* start, const Vec4* move, uint32_t mask, Vec4* hit, Vec4* normal) {
  return MapRayTest(scene, nullptr, start, move, hit, normal, mask, nullptr) != 0;
}

bool VerticalRay(GameScene* scene, const Vec4* point, float length, uint32_t mask, Vec4* hit) {
  Vec4 normal{};
  return MapVerticalRayTest(scene, nullptr, point, length, hit, &normal, mask) != 0;
}

bool SphereTest(GameScene* scene, const Vec4* centre, float radius, uint32_t mask, Vec4* hit) {
  Vec4 normal{};
  return MapSphereTest(scene, nullptr, centre, radius, hit, mask, &normal) != 0;
}

const char* MapName(GameScene* scene) {
  FieldMap* map = scene && scene->fieldMap ? SceneFieldMap(scene) : nullptr;
  return map ? map->mapName : nullptr;
}

CFishSignObj* CreateSign(GameScene* scene, const FishingSignRequest& r) {
  GameContext* context = scene ? scene->context : nullptr;
  if (!context) return nullptr;
  TCMemMgr* pool = &GamePool(kPoolMotScr);
  char base[64];
  PathFileName(base, r.motionFile, sizeof base);
  if (char* dot = std::strrchr(base, '.')) *dot = '\0';
  if (!MotionPoolFind(pool, base)) {
    char full[kPathSize];
    SafeFormat(full, sizeof full, "%s/%s", GetPathState()->rootFolder, r.motionFile);
    char normal[kPathSize];
    NormalizePath(normal, full, sizeof normal);
    MotionPoolLoad(pool, context->objectSets.get(), normal, 0);
  }
  char className[32] = "FISHSIGN";
  auto* sign = dynamic_cast<CFishSignObj*>(CreateCharacterByName(className));
  if (!sign) return nullptr;
  SetupPlacedChar(sign, r.look, 1, r.position.x, r.position.y, r.position.z, r.heading, 1.0f, "FH-ZGSN--PCMT",
                  r.material, "", "", "", 8, false);
  FinishCharSetup(sign, 8);
  SetCharRole(sign, 8);
  SetCharName(sign, r.name, r.look, 8);
  return sign;
}

CNode* SignNode(CFishSignObj* sign, const char* name) {
  CNode* model = sign ? sign->m_model : nullptr;
  return model ? model->FindNode(name, nullptr) : nullptr;
}

SceneObject* PartySlot(GameScene* scene, int32_t i, int32_t* role) {
  *role = i == 0 ? 2 : 1;
  return ScenePartyMember(scene, i);
}

int32_t CharacterCount(GameScene* scene) {
  const PartyChrHooks& h = GetPartyArea().partyHooks.chr;
  return h.sceneChrCount ? h.sceneChrCount(scene) : 0;
}

SceneObject* CharacterAt(GameScene* scene, int32_t i) {
  const PartyChrHooks& h = GetPartyArea().partyHooks.chr;
  return h.sceneChr ? h.sceneChr(scene, i) : nullptr;
}

void PlayVoice(GameScene* scene, SceneObject* speaker, int32_t key) {
  const PartyServiceHooks& h = GetPartyArea().partyHooks.services;
  CCharMgr* c = Char(speaker);
  if (h.playSceneVoice && scene && c) h.playSceneVoice(scene->context, c->TypeId(), key);
}

void ParkMonster(SceneObject* monster) {
  CCharMgr* c = Char(monster);
  if (!c) return;
  c->SetPos(kFishParked, 0.0f, 0.0f);
  c->m_scale = c->m_scaleZ = 1.0f;
  c->m_scaleXyzw = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
  c->ClearMovement(0);
}

CNode* LoadModel(const char* file) {
  auto* root = new CNode();
  root->Init();
  if (!root->LoadIt3(file, 0, 0, 0, nullptr)) {
    root->Release(0);
    delete root;
    return nullptr;
  }
  root->PrepareLoaded(0);
  return root;
}

bool RequestMonster(GameScene*, const FishingMonsterRequest& m) {
  AsyncCharRequest r;
  r.name = m.name;
  r.display = m.displayName;
  r.cls = m.keyName;
  r.options = "--------AP---";
  r.motionSet = m.motionSet;
  r.motionScript = m.motionFile;
  r.kind = 4;
  r.actionText = "MONSFISH";
  r.pos[0] = kFishParked;
  r.value = 1;
  r.level = -1;
  return AsyncLoadRequestAdd(r);
}

void EffectStart(GameContext*, int32_t id, const Matrix44* attach) {
  SpawnEffectAtSystem(0, id, nullptr, nullptr, nullptr, attach, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      1.0f, 1.0f);
}

void EffectStop(GameContext* context, int32_t id) {
  if (!context || !context->effects) return;
  const EffectDataHandle set = ResolveEffectSet("SYSTEM", id, nullptr);
  EffectBridge::StopEffectId(context->effects, 0, set, static_cast<uint32_t>(id), false, nullptr);
}

int32_t BalanceFirst(const char* row) {
  const int32_t index = FindBalanceRow(row);
  return index < 0 ? 0 : GetBalanceInt(index, 0);
}

void ReleaseModel(GameContext*, CNode* model) {
  if (GetAtodeRecord()) SetAtode(14, model, 0);
}

// The field tick's step and the area change's step of fishing, ahead of those installed before.
void FishingFieldStep(GameScene* scene, const char* name, float value) {
  if (name && std::strcmp(name, "FishingSetMode") == 0) {
    if (FishingSystem* system = scene ? FishingSystemOf(scene->context) : nullptr)
      FishingSetMode(system, SceneLeader(scene));
    return;
  }
  if (auto next = GetFishingArea().nextFieldStep) next(scene, name, value);
}

void FishingAreaStep(GameScene* scene, AreaStep step) {
  if (step == AreaStep::kFishingAreaChanged && scene && scene->field) {
    if (FishingSystem* system = FishingSystemOf(scene->context)) {
      // A new area ends a running fishing mode first: its places and lure belong to the old one.
      if (system->fishingState.load() != 0) FishingModeEnd(system, SceneLeader(scene));
      FieldScene* field = SceneField(scene);
      system->areaKind = field->fishingKind;
      // Seeded at the first change, once the run's seed is set.
      if (system->spotRandState == 0) system->spotRandState = hal::CrtStreamSeed(kSpotStream) | 1u;
      const hal::CrtRandScope own(&system->spotRandState);
      FishingAreaChanged(system, field->areaChange.fromSave);
    }
  }
  if (auto next = GetFishingArea().nextAreaStep) next(scene, step);
}

void FishingFramePass(GameScene* scene, FramePass pass, int32_t arg) {
  if (pass == FramePass::kFishing3D) {
    if (FishingSystem* system = scene ? FishingSystemOf(scene->context) : nullptr) FishingDraw3D(system);
    return;
  }
  if (auto next = GetFishingArea().nextFramePass) next(scene, pass, arg);
}

}  // namespace

FishingWorldHooks& GetFishingWorldHooks() { return GetFishingArea().world; }

double FishingGameClockMs() { return GetFrameTimer()->fixedStep ? 0.0 : FrameTimerNowMs(); }

bool FishingSceneMenuOpen(GameScene* scene) { return scene && (scene->menuType != 0 || scene->menuHandle != nullptr); }

bool FishingSceneStopped(GameScene* scene) { return scene && scene->timeStopFrames > 0; }

bool FishingSceneVoiceOverride(GameScene*) { return false; }

const void* FishingStatusBody(const StatusTable* table, const char* name, float* radius, float* height) {
  const StatusEntry* row = table && name ? FindStatusEntry(table, name) : nullptr;
  if (!row) return nullptr;
  // The radius is the column the spawn gives a character; the height the body column after it.
  // A hostile row must not send the point search across the map or into NaN.
  auto body = [](float v, float fallback) { return std::isfinite(v) && v > 0.0f ? std::min(v, 100.0f) : fallback; };
  if (radius) *radius = body(row->stats46[1], 0.5f);
  if (height) *height = body(row->stats46[3], 2.0f);
  return row;
}

int32_t FishingFlag(const FishingSystem* system, int32_t n) {
  return system && system->gameContext ? GetFlag(system->gameContext, n) : 0;
}

GameScene* FishingScene(const FishingSystem* system) {
  return system && system->gameContext ? system->gameContext->scene : nullptr;
}

int32_t FishingRandom() {
  const FishingWorldHooks& h = GetFishingWorldHooks();
  // A fixed-step run draws from the generator alone, so a replay places the same spots.
  const double ms = h.nowMs ? h.nowMs() : FishingGameClockMs();
  const auto a = static_cast<uint32_t>(hal::CrtRand()) + static_cast<uint32_t>(static_cast<int64_t>(ms));
  const auto b = static_cast<uint32_t>(hal::CrtRand()) + static_cast<uint32_t>(static_cast<int64_t>(ms * 1000.0));
  return static_cast<int32_t>(((b << 16) & 0x7fff0000u) | (a & 0xffffu));
}

float FishingRandomFraction() {
  return static_cast<float>(FishingRandom() % 1048577) * (1.0f / 1048576.0f);
}

void FishingFieldInit(FishingSystem* system) {
  system->spotTable = FishSpotTable{};
  system->spotRandState = 0;
  system->placeList = nullptr;
  system->placeCount = 0;
  system->currentPlace = nullptr;
  system->spotScanIndex = 0;
  system->spotVoiceCooldown = 0.0f;
  FishingBoutReset(&system->bout, system);
  system->monsFish = MonsFish{};
  system->monsFish.gameContext = system->gameContext;
  for (MonsFishSlot& slot : system->monsFish.slots) slot.gameContext = system->gameContext;
  system->rod = CatchHolder{};
  system->rod.gameContext = system->gameContext;
  MatrixIdentity(&system->rod.matrix);
  for (float& c : system->rod.color) c = 1.0f;
  system->rod.scale = system->rod.frameRate = system->rod.alpha = 1.0f;
  for (FileSlot& slot : system->fileSlots) {
    slot.state = kFileSlotIdle;
    slot.progress.store(0);
    slot.data = nullptr;
    slot.size = 0;
    slot.path[0] = '\0';
    slot.releaseWhenDone = 0;
  }
  system->lureOut = 0;
  system->lurePosition = system->castPosition = Vec4{kFishParked, 0.0f, 0.0f, 0.0f};
}

void FishingFieldRelease(FishingSystem* system) {
  for (FileSlot& slot : system->fileSlots) FileSlotRelease(&slot, true);
  for (MonsFishSlot& slot : system->monsFish.slots) {
    slot.monster = nullptr;
    slot.name[0] = '\0';
    slot.state = kMonsFishFree;
  }
  // The effect system may already be gone at release; its instances go with it. The model is
  // the holder's own.
  const FishingWorldHooks& h = GetFishingWorldHooks();
  if (system->rod.model && h.releaseModel) h.releaseModel(system->gameContext, system->rod.model);
  system->rod.model = nullptr;
  system->rod.effectPlaying = 0;
  FishingSpotTableFree(system);
  MemFree(system->placeList);
  system->placeList = nullptr;
  system->placeCount = 0;
  system->currentPlace = nullptr;
}

void FishingFieldInstall() {
  FishingArea& fishing = GetFishingArea();
  FishingWorldHooks& h = fishing.world;
  h = FishingWorldHooks{};
  h.actor = ActorOf;
  h.characterCount = CharacterCount;
  h.characterAt = CharacterAt;
  h.rayTest = RayTest;
  h.verticalRay = VerticalRay;
  h.sphereTest = SphereTest;
  h.cameraRayMask = [](GameScene* scene) { return CameraRayMask(SceneCameraOf(scene)); };
  h.mapName = MapName;
  h.createSign = CreateSign;
  h.signNode = SignNode;
  h.playVoice = PlayVoice;
  h.partySlot = PartySlot;
  h.parkMonster = ParkMonster;
  h.loadModel = LoadModel;
  h.releaseModel = ReleaseModel;
  h.requestMonster = RequestMonster;
  h.effectStart = EffectStart;
  h.effectStop = EffectStop;
  h.balanceValue = BalanceFirst;
  h.partyIndex = [](SceneObject* object) { return PartyTypeIndex(object->TypeId()); };
  h.findStatus = [](const char* name, float* radius, float* height) {
    return FishingStatusBody(GetFieldObjArea().statusTable, name, radius, height);
  };
  h.menuOpen = FishingSceneMenuOpen;
  h.sceneStopped = FishingSceneStopped;
  h.voiceOverride = FishingSceneVoiceOverride;
  h.worldToScreen = [](GameScene*, const Vec4* world, float* sx, float* sy) {
    SceneCameraLink link;
    return link.WorldToScreen(world, sx, sy);
  };
  FieldControlHooks& field = GetFieldControlHooks();
  if (field.step != FishingFieldStep) {
    fishing.nextFieldStep = field.step;
    field.step = FishingFieldStep;
  }
  AreaChangeHooks& area = GetAreaChangeHooks();
  if (area.step != FishingAreaStep) {
    fishing.nextAreaStep = area.step;
    area.step = FishingAreaStep;
  }
}

void FishingFramePassInstall() {
  FishingArea& fishing = GetFishingArea();
  FrameDrawHooks& frame = GetFieldArea().frameHooks;
  if (!fishing.framePassChained) {
    fishing.framePassChained = true;
    fishing.nextFramePass = frame.pass;
    frame.pass = FishingFramePass;
  }
}
