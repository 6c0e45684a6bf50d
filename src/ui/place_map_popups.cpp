#include "ui/place_map_popups.h"

#include "chara/scene_access.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/place_objects.h"
#include "fieldobj/inst_objects.h"
#include "game/current_map.h"
#include "game/game_scene.h"
#include "ui/popups/minimap_popups.h"

namespace {

// The game scene that holds this field scene; null when it is not the current one.
GameScene* OwnerScene(FieldScene* field) {
  GameScene* scene = CurrentScene();
  return scene && scene->field == field ? scene : nullptr;
}

bool PlaceMapPopup(FieldScene* field, int32_t kind, const ArgFieldTable& t, const PlaceArgs& args) {
  switch (kind) {
    case 0x800000: {
      const Vec4 p = PlaceTransform(args, t.f[1], t.f[2], t.f[3]);
      MMapPopupAdd(t.i[0], Vec4{p.x, p.y, p.z, 0.0f}, t.S(4) ? t.S(4) : "", t.i[5],
                   static_cast<uint32_t>(t.i[6]) | 0xFF000000u, t.i[7]);
      return true;
    }
    case 0xB00000: {
      const Vec4 p = PlaceTransform(args, t.f[2], t.f[3], t.f[4]);
      ArgMarkAdd(OwnerScene(field), t.i[0], t.i[1], p.x, p.y, p.z, t.f[5], t.i[6]);
      return true;
    }
    case 0x5000000: return PlaceMapInstObj(field, t, args);
    default: return false;
  }
}

bool CurrentMap(GameScene* scene, CurrentMapRecord* out) {
  const FieldScene* field = scene ? SceneField(scene) : nullptr;
  if (!field || (!field->map.mainModel && !field->map.mapName[0])) return false;
  *out = CurrentMapRecord{};
  out->originX = field->menuOrigin[0];
  out->originY = field->menuOrigin[1];
  out->mapId = field->map.mapId;
  // The map view draws with the scene camera until it has its own.
  out->view = scene->sceneCamera.view;
  out->projection = scene->sceneCamera.projection;
  return true;
}

}  // namespace

void InstallPlaceMapPopups() {
  GetFieldArea().place.mapObject = PlaceMapPopup;
  GetCurrentMapHooks().get = CurrentMap;
}
