// The map menu in the running game: its services on the live scene, the scene's menu type 1
// (its step and release in front of the other menus'), the script commands' hooks and the 2D
// pass that draws it.
#include <algorithm>
#include <cstring>
#include <new>

#include "effect/effect_bridge.h"
#include "field/field_map.h"
#include "field/map_layers.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_services.h"
#include "game/menu_commands.h"
#include "game/object_refs.h"
#include "game/scene_object.h"
#include "game/scene_hooks.h"
#include "game/scene_services.h"
#include "game/scene_tick_hooks.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "libmisc/paths.h"
#include "menu9/menu_flags.h"
#include "menus/map_menu.h"
#include "menus/map_menu_install.h"
#include "menus/menus_area.h"
#include "menus/modal_dialog.h"
#include "party/party_members.h"
#include "model/node.h"
#include "model/node_draw.h"
#include "platform/action_bindings.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"
#include "sound/sound.h"
#include "table/item_tables.h"
#include "ui/ui_area.h"

namespace {

constexpr int32_t kRevealFirst = 0x100001;
constexpr int32_t kRevealLast = 0x100179;

// What the map rules read before the menu bound the live game's flags and bits.
struct BoundServices {
  bool active = false;
  int32_t* flags = nullptr;
  uint8_t* exploreBits = nullptr;
  int64_t exploreBytes = 0;
} g_bound;

FieldScene* LiveField(GameScene* scene) { return scene ? SceneField(scene) : nullptr; }

GameScene* LiveScene() {
  GameContext* c = Menu9Game();
  return c ? c->scene : nullptr;
}

bool LeaderPosition(GameScene* scene, float out[3]) {
  SceneObject* leader = scene ? GetLeaderChr(scene) : nullptr;
  const float* p = leader ? leader->Position() : nullptr;
  if (!p) return false;
  std::memcpy(out, p, 3 * sizeof(float));
  return true;
}

// The scene keeps its icons in its save area in the icon record's layout; the menu reads a copy.
MapIconEntry* IconCopy(GameScene* scene) {
  static MapIconEntry copy[kMapIconListSize];
  if (!scene) return nullptr;
  static_assert(sizeof(SceneMapMarker) == sizeof(MapIconEntry), "the icon list's records");
  for (int32_t i = 0; i < kMapIconListSize; ++i) {
    const SceneMapMarker& m = scene->save.markers[i];
    MapIconEntry& e = copy[i];
    e = MapIconEntry{};
    e.type = m.kind;
    e.spare = m.subKind;
    e.worldX = m.x;
    e.worldY = m.y;
    e.mapId = m.mapNumber;
    e.floor = m.extraKey;
    e.areaX = m.world[0];
    e.areaY = m.world[1];
    std::memcpy(&e.pin, &m.world[2], sizeof e.pin);
    e.nameEntry = m.value;
    e.iconId = m.id;
  }
  return copy;
}

bool Pad(const PadBindings* b, int32_t slot) { return b && IsPadTriggered(*b, slot, 1) == 1; }
bool PadRepeat(const PadBindings* b, int32_t slot) { return b && IsPadTriggered(*b, slot, 1) == 3; }
bool PadHeld(const PadBindings* b, int32_t slot) { return b && IsPadHeld(*b, slot, 1) != 0; }
bool Action(int32_t action) { return CheckAction(GetActionBindings(), action, kCheckPressed) != 0; }

MapMenuInput ReadInput(GameScene* scene) {
  MapMenuInput in;
  in.step = scene->gameStep > 0.0f ? scene->gameStep : 1.0f;
  const PadBindings* b = GetGamePadBindings();
  if (b) {
    in.stickX = static_cast<float>(GetLeftStickX(*b));
    in.stickY = static_cast<float>(GetLeftStickY(*b));
    in.rightY = static_cast<float>(GetRightStickY(*b));
  }
  // The pad slots the menu reads, each to its bit.
  static constexpr int32_t kSlots[] = {2, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int32_t slot : kSlots) {
    const uint32_t bit = 1u << slot;
    if (Pad(b, slot)) in.padPressed |= bit;
    if (PadRepeat(b, slot)) in.padRepeat |= bit;
    if (PadHeld(b, slot)) in.padHeld |= bit;
  }
  static constexpr struct {
    int32_t action;
    uint32_t bit;
  } kActions[] = {{8, kMapActFilterNext}, {9, kMapActFilterPrev}, {121, kMapActEnter}, {122, kMapActHome},
                  {124, kMapActPin},      {125, kMapActLegend},    {163, kMapActFloors}};
  for (const auto& a : kActions)
    if (Action(a.action)) in.actions |= a.bit;
  if (GameContext* c = scene->context) {
    in.gameState = c->sceneState.load();
    in.blocked = c->overlayWord != 0;
  }
  in.blocked = in.blocked || (scene->sceneState & 0x68u) != 0;
  return in;
}

// At rest in its first pose, under the identity.
void PoseMinimapModel(CNode* model) {
  model->ResetColor();
  model->Animate(0.0f, 0);
  model->CalcMatrix(&IdentityMatrix, &IdentityMatrix);
}

MapMenuHooks LiveHooks() {
  MapMenuHooks h;
  h.playSe = [](int32_t n) { PlaySE3D(n, 100); };
  h.runModalDialog = RunModalDialog;
  h.queueScript = [](GameScene* scene, const char* label) {
    if (scene && scene->context) PostObjectEvent(scene->context, label, nullptr);
  };
  h.loadTexture = [](const char* name) {
    CTexMgr* textures = CurrentTexMgr();
    return textures && name && *name ? textures->LoadTexFile(DataPath(GetPathState(), name), 0, 0) : -1;
  };
  h.releaseTexture = [](int32_t slot) {
    GameScene* scene = LiveScene();
    if (scene && scene->context) ReleaseHeldTexture(scene->context, &slot);
  };
  h.currentMap = [](GameScene* scene) {
    FieldScene* f = LiveField(scene);
    return f ? f->map.mapId : -1;
  };
  h.playerPosition = [](GameScene* scene, float* x, float* y) {
    float p[3];
    if (!LeaderPosition(scene, p)) return false;
    *x = p[0];
    *y = p[1];
    return true;
  };
  h.playerFloor = [](GameScene* scene) {
    FieldScene* f = LiveField(scene);
    float p[3];
    int32_t storey = 0;
    // A map without floors answers no storey: the page's floor 0.
    if (!f || !LeaderPosition(scene, p) || !GetMapFloorHeight(f, Vec4{p[0], p[1], p[2], 1.0f}, &storey)) return 0;
    return std::max(storey, 0);
  };
  h.iconList = IconCopy;
  h.loadMinimapModel = [](const char* path) -> CNode* {
    // Data without a minimap model (no map picks sub-areas) opens the menu without one.
    if (!FileExists(CurrentPath(GetPathState(), path))) return nullptr;
    auto* node = new (std::nothrow) CNode();
    if (!node) return nullptr;
    node->Init();
    if (!node->LoadIt3(path, 0, 0, 0, nullptr)) {
      node->Release(1);
      delete node;
      return nullptr;
    }
    node->PrepareLoaded(1);
    PoseMinimapModel(node);
    return node;
  };
  h.releaseMinimapModel = [](CNode* model) {
    model->Release(1);
    delete model;
  };
  h.sceneMapModel = [](GameScene* scene) -> CNode* {
    FieldScene* f = LiveField(scene);
    CNode* model = f ? f->map.mainModel : nullptr;
    if (model) PoseMinimapModel(model);
    return model;
  };
  h.warpQuestion = [] { return LiteralText(kMapTextWarpQuestion); };
  h.worldRevealed = [](GameScene* scene, int32_t revealId) {
    FieldScene* f = LiveField(scene ? scene : LiveScene());
    if (!f || revealId < kRevealFirst || revealId > kRevealLast) return false;
    const int32_t bit = revealId - kRevealFirst;
    return ((f->sealBits[bit / 32] >> (bit % 32)) & 1u) != 0;
  };
  h.worldPoint = [](GameScene* scene, float* x, float* y) {
    *x = *y = 0.0f;
    FieldScene* f = LiveField(scene);
    return f ? f->sealId : -1;
  };
  h.trail = [](GameScene* scene, const float** xy, const int32_t** floors, int32_t* next) {
    if (!scene) return false;
    *xy = &scene->save.breadcrumbs[0][0];
    *floors = scene->save.breadcrumbLayers;
    *next = scene->save.breadcrumbIndex;
    return true;
  };
  h.dataPath = [](const char* relative, char* out, int32_t size) {
    return SafeFormat(out, static_cast<size_t>(size), "%s", DataPath(GetPathState(), relative)) >= 0;
  };
  h.literal = LiteralText;
  h.mapName = [](int32_t nameId, int32_t which) -> const char* {
    GameContext* c = Menu9Game();
    const MapNameTable* names = c ? c->mapNames.get() : nullptr;
    if (!names || which < 0 || which > 2) return nullptr;
    for (int32_t i = 0; i < names->count && names->entries; ++i)
      if (names->entries[i].mapId == nameId) return names->entries[i].texts[which];
    return nullptr;
  };
  h.itemPoint = [](int32_t index, int32_t items[3], int32_t rates[3]) {
    GameContext* c = Menu9Game();
    const ItemPointTable* points = c ? c->itemPoints.get() : nullptr;
    if (!points || !points->entries || index < 0 || index >= points->count) return false;
    const ItemPointEntry& e = points->entries[index];
    items[0] = e.item1;
    items[1] = e.item2;
    items[2] = e.item3;
    rates[0] = 1000;
    rates[1] = e.byte2;
    rates[2] = e.byte3;
    return true;
  };
  h.callScript = [](GameScene* scene, const char* label, int32_t argument) {
    if (!scene || !scene->context) return false;
    int32_t out = argument;
    return CallScriptSync(scene->context, label, nullptr, &out) != 0;
  };
  h.drawModel = [](CNode* model, const Matrix44* view, const Matrix44* projection, const float colour[4]) {
    const Vec4 c{colour[0], colour[1], colour[2], colour[3]};
    if (!model) return;
    // The field camera's view records would cull the map's model: no view record, no cull.
    GameContext* game = Menu9Game();
    const int32_t savedView = game ? game->currentView : 0;
    if (game) game->currentView = -1;
    model->Draw(view, projection, -1, &c, nullptr, 0, 0);
    // A translucent draw is cued to its model pass; the 2D pass runs them at once.
    for (int32_t pass = 0; pass <= 4; ++pass) DrawModelPass(pass);
    if (game) game->currentView = savedView;
  };
  h.drawEffectLayer = [](int32_t layer, const Matrix44* view, const Matrix44* projection) {
    GameContext* c = Menu9Game();
    const RenderContext* kernel = GetRenderContext();
    if (!c || !c->effects || !kernel) return;
    const int32_t w = kernel->picture.renderWidth, h = kernel->picture.renderHeight;
    EffectBridge::DrawLayer2D(c->effects, 1, layer, view, projection, 0, -1, -1, w, h, w, h);
  };
  return h;
}

}  // namespace

void MapMenuSceneRelease(GameScene* scene, int32_t, void* handle) {
  if (!scene || scene->menuType == 1) ReleaseMapMenu(scene, handle);
  if (!g_bound.active) return;
  MapServices& services = GetMapServices();
  services.flags = g_bound.flags;
  services.exploreBits = g_bound.exploreBits;
  services.exploreBytes = g_bound.exploreBytes;
  g_bound = {};
}

bool MapMenuSceneStep(GameScene* scene) {
  // Only the scene's own map menu: another menu's handle is no map menu record.
  if (!scene || scene->menuType != 1) return false;
  if (!scene->menuHandle) return true;
  return MapMenuProcess(scene, static_cast<MapMenuState*>(scene->menuHandle), ReadInput(scene)) != 0;
}

void InstallMapMenu() {
  SetMapMenuHooks(LiveHooks());
  // The scene's menu type 1.
  GetSceneTickHooks().menuSteps[1] = [](GameScene* scene, int32_t, int32_t, float) { return MapMenuSceneStep(scene); };
  GetSceneHooks().releaseMenus[1] = MapMenuSceneRelease;
  GetFrontEndArea().mapMenuPass = [](GameScene* scene) {
    if (scene && scene->menuType == 1 && scene->menuHandle)
      DrawMapMenu(scene, static_cast<MapMenuState*>(scene->menuHandle));
  };
  SceneTickHooks& tick = GetSceneTickHooks();
  MenuCommandHooks& commands = GetMenuCommandHooks();
  commands.openMapMenu = [](GameScene* scene, bool world, int32_t mapId, int32_t value) {
    if (!scene) return;
    // The map rules read the live game's flags and exploration bits while the menu is open.
    MapServices& services = GetMapServices();
    if (!g_bound.active) g_bound = {true, services.flags, services.exploreBits, services.exploreBytes};
    if (scene->context) services.flags = scene->context->gameFlags;
    services.exploreBits = scene->save.exploration;
    services.exploreBytes = static_cast<int64_t>(sizeof scene->save.exploration);
    OpenMapMenu(scene, world ? 1 : 0, mapId, value);
  };
  commands.currentArea = [](GameScene* scene) {
    FieldScene* f = LiveField(scene);
    return f ? f->map.mapId : -1;
  };
  commands.mapMenuMode = [](void* menu) { return menu ? static_cast<MapMenuState*>(menu)->mode : -1; };
  commands.mapMenuResetView = [](void* menu) {
    if (menu) MapMenuResetView(static_cast<MapMenuState*>(menu));
  };
  commands.mapMenuSelectArea = [](void* menu, int32_t mapId) {
    if (menu) MapMenuSelectArea(static_cast<MapMenuState*>(menu), mapId);
  };
  commands.mapMenuEnterCurrentPlace = [](void* menu) {
    if (menu) MapMenuEnterCurrentPlace(LiveScene(), static_cast<MapMenuState*>(menu));
  };
  // Return-to-camp: the menu's word when it closes.
  tick.mapMenuAction = [](GameScene* scene) {
    return scene && scene->menuType == 1 && scene->menuHandle
               ? static_cast<MapMenuState*>(scene->menuHandle)->returnToCamp
               : 0;
  };
}
