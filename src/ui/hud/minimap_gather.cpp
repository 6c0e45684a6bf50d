// What one minimap draw reads of the running game, gathered into a MinimapScene.
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "chara/char_mgr.h"
#include "defence/intercept_scene.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/frame_draw2d.h"
#include "field/map_layers.h"
#include "field/map_list.h"
#include "field/map_model_ops.h"
#include "field/minimap_render.h"
#include "game/context_services.h"
#include "game/game_checks.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_state.h"
#include "game/map_rules.h"
#include "game/map_tables.h"
#include "game/member_chr_hooks.h"
#include "game/scene_object.h"
#include "game/side_modes.h"
#include "libmisc/heap.h"
#include "libmisc/literal.h"
#include "libmisc/syslock.h"
#include "libmisc/tcmemmgr.h"
#include "party/canvas2d.h"
#include "party/hud_sheets.h"
#include "party/hud_widgets.h"
#include "party/party_members.h"
#include "player/camera.h"
#include "render/draw2d/prim_batch.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/user_target.h"
#include "table/balance.h"
#include "ui/hud/minimap_draw.h"
#include "ui/popups/minimap_popups.h"
#include "ui/ui_area.h"

namespace {

// The floor layer and explored flag each placed object keeps once it has been drawn, by object.
struct ObjectCache {
  int32_t id = 0;
  int32_t floor = -1;
  uint8_t explored = 0;
};
struct MinimapCaches {
  int32_t mapId = -1;
  std::unordered_map<const void*, ObjectCache> objects;
};
MinimapCaches& Caches() {
  static MinimapCaches caches;
  return caches;
}

struct GatherUser {
  GameScene* scene;
  FieldScene* field;
  // The current map's grid, the player's reveal's own, worked out once a draw.
  MinimapMap map{};
  bool hasMap = false;
};

int32_t FloorLayerAt(void* user, float x, float y, float z) {
  auto* u = static_cast<GatherUser*>(user);
  int32_t storey = -1;
  if (u->field && u->field->map.storeyCount >= 1 && GetMapFloorHeight(u->field, Vec4{x, y, z, 1.0f}, &storey))
    return storey;
  return -1;
}

// Only the answer: revealing the grid here would also lay a trail point at the object.
bool ExploreAt(void* user, float x, float y, float z, int32_t layer) {
  auto* u = static_cast<GatherUser*>(user);
  return MinimapIsExplored(u->scene, Vec4{x, y, z, 1.0f}, layer, u->hasMap ? &u->map : nullptr);
}

// The explored cells over the miniback picture, then the map's pop-ups.
void FullMapPicture(void* user, float span) {
  auto* u = static_cast<GatherUser*>(user);
  GameContext* context = u->scene->context;
  SceneCamera& cam = u->scene->sceneCamera;
  if (u->field && span > 0.0f) {
    const Vec4& c = cam.minimapTarget;
    const float r = span * 0.5f;
    int32_t count = 0;
    const float k = cam.minimapZoom > 0.001f ? cam.minimapZoom : 1.0f;
    ShadeVertex* vertices =
        BuildExploredShade(u->scene, c.x - r, c.y - r, c.x + r, c.y + r, c.z, 1.0f, k, 0.015f,
                           u->field->map.mapListRow, u->field->map.menuMapId, GetFlag(context, 535), &count);
    static constexpr float kScale[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    static constexpr float kOffset[4] = {0.05f, 0.05f, 0.05f, 0.25f};
    if (vertices && count > 0) {
      if (auto mesh = GetCanvas2D().mesh3D)
        mesh(context->minimapBackTexture, &cam.minimapView, &cam.minimapProjection, vertices, count,
             kPrimTriangleStrip, kScale, kOffset);
    }
    MemFree(vertices);
  }
  MMapPopupProject();
  MMapPopupDraw();
}

void FloorListOf(void* user, float alpha) {
  auto* u = static_cast<GatherUser*>(user);
  if (!u->field) return;
  MapListRow row{};
  if (!MapListRowAt(u->scene->context, u->field->map.mapListRow, &row)) return;
  DrawFloorList(u->field, row.floorNames, row.floors, 126.0f, 224.0f, alpha, u->scene->status.shownFloor,
                GetFlag(u->scene->context, 535), 0.0f);
}

void GatherObjects(GameScene* scene, MinimapScene& s) {
  MinimapCaches& caches = Caches();
  if (caches.mapId != s.mapId) caches.objects.clear(), caches.mapId = s.mapId;
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  s.objects.reserve(static_cast<size_t>(pool.count > 0 ? pool.count : 0));
  for (int32_t i = 0; i < pool.count; ++i) {
    auto* object = static_cast<SceneObject*>(pool.items[i]);
    if (!object) continue;
    const uint32_t kind = static_cast<uint32_t>(object->Kind());
    if (!(kind & (2u | 4u | 8u))) continue;
    const float* p = object->Position();
    MinimapObject o{};
    o.hidden = !p || p[0] < -20000.0f;
    if (p) o.x = p[0], o.y = p[1], o.z = p[2];
    o.classBits = kind;
    o.typeId = object->TypeId();
    o.life = object->GetHP();
    const char* name = object->ObjectName();
    o.named = name && std::strchr(name, ':');
    o.dashName = name && name[0] == '-';
    if (const CCharMgr* chr = AsCharMgr(static_cast<CArrangeBase*>(object))) o.noMapIcon = chr->m_work.minimapHide != 0;
    ObjectCache& cache = caches.objects[object];
    if (cache.id != object->ObjectId()) cache = ObjectCache{object->ObjectId(), -1, 0};
    o.floorCache = &cache.floor;
    o.exploredCache = &cache.explored;
    s.objects.push_back(o);
  }
  (void)scene;
}

void GatherParty(GameScene* scene, MinimapScene& s) {
  SceneObject* leader = GetLeaderChr(scene);
  auto add = [&](SceneObject* chr) {
    const float* p = chr ? chr->Position() : nullptr;
    if (!p) return;
    MinimapMember m{};
    m.x = p[0], m.y = p[1], m.z = p[2];
    m.leader = chr == leader;
    m.life = chr->GetHP();
    m.playerClass = chr->IsPlayerClass() != 0;
    if (const CCharMgr* c = AsCharMgr(static_cast<CArrangeBase*>(chr))) {
      m.facing = c->m_yaw;
      m.hideValue = c->m_work.minimapHide != 0;
    }
    m.floor = -1;
    s.party.push_back(m);
  };
  if (scene->partyLeaderLock >= 0) {
    add(leader);
    return;
  }
  const PartyOrder& order = scene->save.partyOrder;
  for (int32_t i = kPartyOrderSlots - 1; i >= 0; --i)
    if (order.member[i] >= 0) add(MemberChrOf(scene, order.member[i]));
  bool seen = false;
  for (const MinimapMember& m : s.party) seen = seen || m.leader;
  if (!seen) add(leader);
}

}  // namespace

int32_t MinimapDraw(GameContext* context, float x, float y, int32_t anchorX, int32_t anchorY) {
  GameScene* scene = context ? context->scene : nullptr;
  if (!scene) return 0;
  FieldScene* field = SceneField(scene);
  GatherUser user{scene, field};
  user.hasMap = CurrentMinimapMap(field, &user.map);
  MinimapScene s;
  s.fade = &scene->minimapFade;
  s.visibility = scene->minimapVisibility;
  s.floorFade = scene->status.floorFade;
  s.mode = scene->minimapSize;
  // Before the minimap pass has drawn once its view follows game flag 544 at once.
  s.viewKind = context->minimapViewKind != 0 ? context->minimapViewKind : GetFlag(context, 544) + 1;
  s.orientation = context->minimapOrientation;
  s.heightArrows = context->minimapIconHeight != 0;
  s.stateBits = context->sceneState;
  // A map with a row in the map list has a minimap (its picture needs the row's layer model).
  s.hasMapData = field && field->map.mapListRow >= 0;
  s.eventByte = scene->stopValues.eventByte != 0;
  s.bossPhase = IsBossPhase(scene);
  const DefenceView battle = SideDefence().View(scene);
  s.waveBattle = battle.exists;
  s.waveRunning = IsInterceptPhase(scene, 1, false);
  s.waveStage4 = battle.stageKind == 4;
  s.flags13 = GetFlag(context, 13), s.flag510 = GetFlag(context, 510), s.flag519 = GetFlag(context, 519);
  s.flag533 = GetFlag(context, 533), s.flag534 = GetFlag(context, 534), s.flag535 = GetFlag(context, 535);
  s.flag578 = GetFlag(context, 578), s.flag641 = GetFlag(context, 641), s.flag642 = GetFlag(context, 642);
  s.flag643 = GetFlag(context, 643), s.flag752 = GetFlag(context, 752), s.flag766 = GetFlag(context, 766);
  s.tint = scene->minimap2DTint;
  s.cameraYaw = CameraYaw(&scene->sceneCamera);
  s.cameraZoom = scene->sceneCamera.minimapZoom;
  s.mapZoom = scene->mapView.zoom > 0.0f ? scene->mapView.zoom : 1.0f;
  const Vec4& c = scene->sceneCamera.minimapTarget;
  s.centre[0] = c.x, s.centre[1] = c.y, s.centre[2] = c.z;
  s.shownFloor = scene->status.shownFloor;
  s.floorListOpen = scene->mapView.floorMode;
  s.floorListFade = scene->mapView.floorListAlpha;
  s.radius = GetBalanceValue(BalanceRowId::MINIMAP_SIZE, 0);
  for (int32_t i = 0; i < 4; ++i) s.range[i] = GetBalanceValue(BalanceRowId::MINIMAP_RANGE, i);
  s.crumbDistance = GetBalanceValue(BalanceRowId::CRUMBS_DISTANCE, 0);
  s.crumbDrawNum = static_cast<int32_t>(std::lround(GetBalanceValue(BalanceRowId::CRUMBS_DRAW_NUM, 0)));
  if (context->minimapTarget) {
    s.mapTexture = context->minimapTarget->texture;
    s.mapTextureSize[0] = static_cast<float>(context->minimapTarget->width);
    s.mapTextureSize[1] = static_cast<float>(context->minimapTarget->height);
  }
  char name[64] = "";
  MapListRow row{};
  if (field) {
    s.mapId = field->map.mapId;
    s.northAngle = field->map.mapListValue;
    int32_t seal = 0;
    if (FindAreaName(context, field->map.areaId, name, &seal)) s.mapName = name;
    if (MapListRowAt(context, field->map.mapListRow, &row)) {
      s.floors = row.floors;
      s.floorNames = row.floorNames;
      s.floorNameCount = 15;
      s.darkTint = row.altTint != 0;
    }
  }
  s.user = &user;
  s.floorLayer = FloorLayerAt;
  s.explore = ExploreAt;
  s.floorList = FloorListOf;
  s.fullMapPicture = FullMapPicture;
  GatherObjects(scene, s);
  GatherParty(scene, s);
  const GoalSlot& goal = scene->checks.goals[GetFlag(context, 716) != 0 ? 1 : 0];
  s.goal.present = goal.markerIndex != -2;
  s.goal.x = goal.position[0], s.goal.y = goal.position[1], s.goal.z = goal.position[2];
  s.goal.otherMap = goal.mapId >= 0 && goal.mapId != s.mapId;
  MapIconsOfMap(s.mapId, [](void* out, const EventMarkerRecord& r) {
    MinimapTableIcon icon{};
    icon.x = r.worldX, icon.y = r.worldY, icon.z = 0.0f;
    icon.kind = r.icon.type;
    icon.floor = r.floor;
    icon.removed = r.hidden != 0;
    icon.linkActive = true;
    static_cast<MinimapScene*>(out)->tableIcons.push_back(icon);
  }, &s);
  s.crumbs = scene->save.breadcrumbs;
  s.crumbFloors = scene->save.breadcrumbLayers;
  s.crumbIndex = scene->save.breadcrumbIndex;
  CRWLock::ReadLock(&scene->markerLock);
  s.markers = scene->save.markers;
  s.markerCount = kSceneMapMarkers;
  const int32_t drawn = MinimapDrawScene(s, x, y, anchorX, anchorY, nullptr, scene);
  CRWLock::ReadUnlock(&scene->markerLock);
  // The minimap pass keeps its picture up to date only while the radar or the panel shows it.
  if (drawn && s.viewKind != 2 && context) context->minimapPictureShown = 1;
  return drawn;
}

void DrawFloorNamePlate(GameScene* scene, int32_t mapNameKey, int32_t mapIndex, float x, float y, float alpha) {
  if (!scene || mapNameKey == -1) return;
  GameContext* context = scene->context;
  char name[64] = "";
  int32_t seal = 0;
  if (!FindAreaName(context, mapNameKey, name, &seal) || !name[0]) return;
  FieldScene* field = SceneField(scene);
  if (!field) return;
  MapListRow row{};
  if (!MapListRowAt(context, mapIndex == -1 ? field->map.mapListRow : mapIndex, &row)) return;
  DrawNamePlate(scene, FloorPlateName(row.floors, GetFlag(context, 535), GetFlag(context, 752), row.floorNames, 15), x,
                y, alpha, nullptr);
}

void MapIconsOfMap(int32_t mapId, void (*visit)(void* user, const EventMarkerRecord& record), void* user) {
  if (mapId < 0 || !visit) return;
  for (const EventMarkerRecord* r = FindEventMarker(0, 0, mapId, nullptr); r; r = FindEventMarker(0, 0, mapId, r))
    visit(user, *r);
}

void InstallFloorListDrawHooks() {
  FieldHooks& hooks = GetFieldArea().hooks;
  hooks.textWidth = [](const char* text, float size) { return CanvasTextWidth(text, size); };
  hooks.drawPanel = [](int32_t kind, float left, float top, float right, float bottom, uint32_t argb) {
    const float rect[4] = {left, top, right, bottom};
    if (auto soft = GetCanvas2D().softRect)
      soft(kind, rect, 8.0f, 8.0f, argb & 0xFFFFFFu, static_cast<float>(argb >> 24) / 255.0f);
  };
  hooks.drawText = [](const char* text, float x, float y, float size, uint32_t argb) {
    if (auto draw = GetCanvas2D().text) draw(text, x, y, size, 1.0f, 1.0f, argb, 1);
  };
  hooks.drawIconCell = [](int32_t icon, float x, float y, float width, float height, float alpha) {
    const int32_t sheet = GetHudSheets().mapIcons;
    float w = 0.0f, h = 0.0f;
    CanvasTextureSize(sheet, &w, &h);
    const IconUV uv = IconCellUVFor(icon, w, h);
    CanvasSprite(sheet, x, y, x + width, y + height, uv.u0, uv.v0, uv.u1, uv.v1, alpha);
  };
  hooks.drawMarker = [](float x, float y, float alpha) { DrawMarkerSprite(nullptr, x, y, alpha); };
  hooks.hiddenFloorText = []() { return LiteralText(kLiteralHiddenFloor); };
}
