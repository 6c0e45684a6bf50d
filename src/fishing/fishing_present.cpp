#include "fishing/fishing_present.h"

#include "chara/map_query.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_system.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "game/object_refs.h"
#include "game/pad_icon.h"
#include "game/talk_window.h"
#include "party/party_items.h"
#include "platform/action_bindings.h"
#include "player/camera.h"
#include "render/kernel/frame.h"
#include "sound/sound.h"
#include "table/item_table.h"

namespace {

constexpr int32_t kItemRows = 1116;

GameScene* SceneOf(FishingSystem* system) {
  return system && system->gameContext ? system->gameContext->scene : nullptr;
}

const ItemEntry* Item(FishingSystem* system, int32_t item) {
  GameScene* scene = SceneOf(system);
  return scene && item >= 0 && item < kItemRows ? PartyItemEntry(scene, item) : nullptr;
}

FishingPresentServices Defaults() {
  FishingPresentServices s;
  // Confirm and cancel are the pad's actions, as the driver reads them; the key actions of the
  // same numbers are other keys, and with them the board never closed.
  s.confirmPressed = [](FishingSystem*) {
    const PadBindings* pad = GetGamePadBindings();
    return pad && (IsPadTriggered(*pad, 12, 1) != 0 || IsPadTriggered(*pad, 13, 1) != 0);
  };
  s.baitCount = [](FishingSystem* system) {
    GameScene* scene = SceneOf(system);
    return scene ? GetBagCount(scene, kFishingBaitItem) : 0;
  };
  s.hasScene = [](FishingSystem* system) { return SceneOf(system) != nullptr; };
  s.obtainItem = [](FishingSystem* system, int32_t item) {
    if (GameScene* scene = SceneOf(system)) ItemObtain(scene, item, true);
  };
  s.gameFlag = [](FishingSystem* system, uint32_t flag) {
    return system->gameContext && GetFlag(system->gameContext, static_cast<int32_t>(flag)) != 0;
  };
  s.itemIcon = [](FishingSystem* system, int32_t item) {
    const ItemEntry* e = Item(system, item);
    return e ? e->value7 : 0;
  };
  s.itemName = [](FishingSystem* system, int32_t item) -> const char* {
    const ItemEntry* e = Item(system, item);
    return e ? e->name : nullptr;
  };
  s.announce = [](FishingSystem* system, const char* text) {
    if (GameScene* scene = SceneOf(system)) TalkWindowSetText(&scene->talkWindows[0], nullptr, text, nullptr, nullptr, 0);
  };
  s.announceBusy = [](FishingSystem* system) {
    GameScene* scene = SceneOf(system);
    return scene && !TalkWindowIsTextDone(&scene->talkWindows[0]);
  };
  s.playSe = [](int32_t number) { PlaySE3D(number, 100); };
  s.loadSe = [](int32_t number) { LoadSE(number); };
  s.cameraOverride = [](FishingSystem* system, int32_t mode, const FramingParams* params) {
    GameScene* scene = SceneOf(system);
    if (!scene) return;
    SceneCamera* camera = &scene->sceneCamera;
    if (mode == 0 || !params) {
      CameraEndFraming(camera);
      return;
    }
    CameraStartFraming(camera, mode);
    CameraSetFramingParams(camera, params);
  };
  s.crossFade = [](FishingSystem* system, int32_t ticks) {
    if (system->gameContext && system->gameContext->kernel) StartCrossFade(system->gameContext->kernel, ticks);
  };
  s.cameraMove = [](FishingSystem* system, float duration, int32_t ease, float distance, float fov, float pitch,
                    float heightAdd) {
    if (GameScene* scene = SceneOf(system))
      CameraStartMove(&scene->sceneCamera, duration, ease, distance, fov, pitch, heightAdd);
  };
  s.cameraEye = [](FishingSystem* system, Vec4* eye) {
    GameScene* scene = SceneOf(system);
    if (!scene) return false;
    *eye = scene->sceneCamera.eye;
    return true;
  };
  s.mapRay = [](FishingSystem* system, const Vec4& from, const Vec4& along, int32_t mask, Vec4* hit) {
    GameScene* scene = SceneOf(system);
    return scene && MapRayTest(scene, nullptr, &from, &along, hit, nullptr, static_cast<uint32_t>(mask), nullptr) != 0;
  };
  s.sceneTime = [](FishingSystem* system) {
    return system->gameContext ? static_cast<float>(system->gameContext->tickTime) : 0.0f;
  };
  s.cameraRayMask = [](FishingSystem* system) {
    GameScene* scene = SceneOf(system);
    return scene ? static_cast<int32_t>(CameraRayMask(&scene->sceneCamera)) : 0;
  };
  // The spots' water probe; without water or ground below, the probe answers the point itself.
  s.surfaceHeight = [](FishingSystem* system, const Vec4& point, float* height) {
    if (!SceneOf(system)) return false;
    Vec4 hit{}, normal{};
    FishingSurfaceProbe(system, point, &hit, &normal);
    *height = hit.z;
    return true;
  };
  s.charaName = [](FishingSystem* system, int32_t kind) -> const char* {
    GameContext* c = system ? system->gameContext : nullptr;
    if (!c || !c->objects.get() || kind < 0 || kind >= kPartySlotCount) return "";
    return c->objects->partySlots[kind].display;
  };
  return s;
}

}  // namespace

FishingPresentServices& GetFishingPresentServices() {
  static FishingPresentServices services = Defaults();
  return services;
}

void ResetFishingPresentServices() { GetFishingPresentServices() = Defaults(); }

int32_t FishingActionIcon(FishingSystem* system, int32_t which) {
  const FishingPresentServices& s = GetFishingPresentServices();
  int32_t records[3][2] = {};
  if (s.controlRecord)
    for (int32_t i = 0; i < 3; ++i)
      if (!s.controlRecord(system, i, records[i])) records[i][0] = records[i][1] = 0;
  const int32_t w = which == 1 ? 1 : 0;
  const int32_t chosen = records[1][w] == -1 ? 2 : records[0][w] == -1 ? 1 : 0;
  return PadButtonIconIndex(records[chosen][w]);
}
