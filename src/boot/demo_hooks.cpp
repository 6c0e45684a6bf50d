#include "boot/demo_hooks.h"

#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "field/area_change.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/spawn_party.h"
#include "fieldobj/fieldobj_area.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_hooks.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"
#include "player/camera.h"
#include "player/leader_start.h"
#include "player/player.h"
#include "boot/root_record.h"

namespace {

void DemoAreaChange(GameScene* scene, const char* mapName) {
  char path[260];
  SafeFormat(path, sizeof path, "%s/map/%s/%s.arg", GetPathState()->rootFolder, mapName, mapName);
  AreaChange(scene, path, 0, 0);
}

SceneObject* SpawnAtStart(GameScene* scene, PartySlotRef* entry, float yaw) {
  CCharMgr* chr = SpawnPartyMember(scene, entry);
  if (!chr) return nullptr;
  if (scene->field) {
    const Vec4& start = SceneField(scene)->map.start;
    const Vec4 at{start.x, start.y, start.z, 0.0f};
    chr->SetPosV(&at);
    chr->m_homePos = *chr->GetPos();
  }
  chr->m_yaw = chr->m_yawGoal = yaw;
  return chr;
}

SceneObject* FindPlaced(GameScene*, const char* name) {
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CArrangeBase* o = ArrangeAt(i);
    if (o && std::strcmp(o->m_name, name) == 0) return o;
  }
  return nullptr;
}

bool StartMotion(SceneObject* object, const char* motion) {
  auto* chr = dynamic_cast<CCharMgr*>(object);
  return chr && chr->SetMainMotionByName(motion, 0, 1) != 0;
}

// The camera behind the leader, settled at once.
void DemoCameraReset(GameScene* scene) {
  SceneCamera* cam = SceneCameraOf(scene);
  auto* leader = scene && scene->context ? dynamic_cast<CCharMgr*>(scene->context->objects.leader) : nullptr;
  if (!cam || !leader) return;
  CameraFollowCharacter(cam, leader);
  CameraReset(cam, 0);
  CameraSnapToIdeal(cam, 1);
  CameraSetHeading(cam, -(leader->m_yaw + kPi));
  CameraSaveState(cam);
  CameraRecenter(cam);
}

GameContext* Game() {
  RootRecord* root = GetRootRecord();
  return root ? root->game : nullptr;
}

// The area-name table (text/mapname.csv) by area id: its name and seal id.
bool FindAreaName(int32_t areaId, char* name, int32_t* seal) {
  const GameContext* game = Game();
  if (!game) return false;
  const MapNameTable& t = game->mapNames;
  for (int32_t i = 0; i < t.count; ++i) {
    if (t.entries[i].mapId != areaId) continue;
    SafeCopyString(name, t.entries[i].texts[0] ? t.entries[i].texts[0] : "", 64);
    *seal = t.entries[i].number;
    return true;
  }
  return false;
}

bool MapListRowAt(int32_t index, MapListRow* row) {
  const GameContext* game = Game();
  if (!game || index < 0 || index >= game->minimap.count) return false;
  const MinimapEntry& e = game->minimap.entries[index];
  *row = MapListRow{};
  row->value = e.rotation;
  row->floors = e.textCount;
  row->altTint = e.flag;
  for (int32_t i = 0; i < e.textCount && i < 15; ++i)
    row->floorNames[i] = e.texts[2 + i] && e.texts[2 + i][0] ? e.texts[2 + i] : nullptr;
  // Column 8: the argument file placed with the map's own objects.
  row->attachedFile = e.texts[1];
  return true;
}

// The map list (text/minimap.csv) by map id: the row's index, -1 none.
int32_t FindMapListRow(int32_t mapId, MapListRow* row) {
  const GameContext* game = Game();
  if (!game) return -1;
  for (int32_t i = 0; i < game->minimap.count; ++i)
    if (game->minimap.entries[i].mapId == mapId) return MapListRowAt(i, row) ? i : -1;
  return -1;
}

}  // namespace

void InstallDemoStart() {
  DemoStartHooks& demo = GetGameArea().demoStart;
  demo.areaChange = DemoAreaChange;
  demo.spawnAtStart = SpawnAtStart;
  demo.findObject = FindPlaced;
  demo.startMotion = StartMotion;
  demo.cameraReset = DemoCameraReset;

  SpawnPartyHooks& spawn = GetFieldArea().spawnParty;
  spawn.bindMember = [](CCharMgr* chr, int32_t index, PartyMemberRecord* record, bool) {
    if (auto* player = dynamic_cast<CPlayer*>(chr)) {
      player->PartySlot = index;
      player->PartyRecord = record;
    }
  };
  spawn.collectMarkedNodes = [](CCharMgr* chr) {
    if (auto* player = dynamic_cast<CPlayer*>(chr)) CollectMarkedNodes(player);
  };
  spawn.updateMarkedNodes = [](CCharMgr* chr) {
    if (auto* player = dynamic_cast<CPlayer*>(chr)) UpdateMarkedNodes(player);
  };
  GetSceneHooks().releaseField = FieldSceneDetach;
  // The characters' map queries test the current map's collision meshes.
  GetCharaArea().mapMeshes = [](void*, GameScene* scene) -> const CollisionMeshList* {
    const FieldScene* field = scene ? SceneField(scene) : nullptr;
    return field && field->map.collision.count > 0 ? &field->map.collision : nullptr;
  };
  // The parameter spawn builds the status table's characters.
  if (GameContext* game = Game()) GetFieldObjArea().statusTable = &game->statusTable;
  FieldHooks& field = GetFieldArea().hooks;
  field.findAreaName = FindAreaName;
  field.findMapListRow = FindMapListRow;
  field.mapListRowAt = MapListRowAt;
}
