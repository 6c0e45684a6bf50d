#include "menu9/menu9_system.h"

#include "menu9/menu_flags.h"
#include "menu9/model3d.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "effect/effect_api.h"
#include "game/game_context.h"
#include "game/menu_commands.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "libmisc/syslock.h"
#include "menu9/item_avail.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_bases.h"
#include "menu9/menu_data.h"
#include "menu9/model3d.h"
#include "menu9/shop_tables.h"
#include "menu9/sprites.h"
#include "party/member_face.h"
#include "render/draw2d/ui_layout.h"
#include "render/texture/tex_mgr.h"

namespace {

constexpr uint64_t kSerialMask = 0xFFFFFFFFFFull;
constexpr const char* kSystemTextureNames[kMenu9SystemTextures] = {"system/menu9_00.itp", "system/menu9_01.itp",
                                                                   "system/ui_win.itp"};
constexpr const char* kMenuEffectFile = "efx_ze9/efx_menu.efh";

void SetProtected(CTexMgr* textures, int32_t slot, bool on) {
  if (!textures || slot < 0 || slot >= TexSlotCount) return;
  SysLockGuard guard(&textures->lock);
  textures->keep[slot] = on ? 2 : 0;
}

int32_t LoadMenuTexture(CTexMgr* textures, const char* name) {
  if (!textures || !name || !name[0]) return -1;
  const int32_t slot = textures->LoadTexFile(DataPath(GetPathState(), name), 0, 0);
  if (slot < 0) return -1;
  SetProtected(textures, slot, true);
  return slot;
}

CMenu9BaseNode* NewPlainNode(const char* name, int32_t follow) {
  auto* node = new (std::nothrow) CMenu9BaseNode();
  if (!node) return nullptr;
  node->SetName(name);
  node->positionFollow = node->scaleFollow = node->colourFollow = follow;
  return node;
}

// A screen type's root: the plain group root for types 0-2 unless an item registered its own.
CMenu9BaseNode* CreateRoot(int32_t type) {
  const Menu9ScreenClass& screen = GetMenu9Area().screens[type];
  if (screen.create) return screen.create();
  if (type <= 2) return new (std::nothrow) CMenu9NullBase();
  return nullptr;
}

// The open-layer record of the context: published while layer 1 or 2 holds a screen.
void PublishOpenLayer(Menu9System* system) {
  GameContext* game = GetMenu9Area().game;
  if (!game || GetMenu9Area().system != system) return;
  const bool open = (system->layers[1] && system->layers[1]->firstChild) ||
                    (system->layers[2] && system->layers[2]->firstChild);
  if (open) OpenMenuLayer(game, &system->layerRecord);
  else if (game->menuLayer == &system->layerRecord) CloseMenuLayer(game);
}

void SweepScreen(Menu9System* system, CMenu9BaseNode* screen, bool force) {
  if (screen->firstChild) Menu9SweepTree(system, screen->firstChild, force, 1);
  if (force || screen->IsTreeFinished(true, true, 0)) Menu9RemoveNode(system, screen, force);
}

void SweepLayer(Menu9System* system, int32_t layer, bool force) {
  CMenu9BaseNode* root = system->layers[layer];
  if (!root) return;
  if (!force) {
    if (CMenu9BaseNode* oldest = root->firstChild) SweepScreen(system, oldest, false);
    return;
  }
  // A forced sweep empties the layer: each screen in turn becomes the oldest.
  while (CMenu9BaseNode* oldest = root->firstChild) SweepScreen(system, oldest, true);
}

void* RequestOf(int32_t type, CMenu9BaseNode* root) {
  const Menu9ScreenClass& screen = GetMenu9Area().screens[type];
  return screen.request ? screen.request(root) : nullptr;
}

void Requested(int32_t type, CMenu9BaseNode* root) {
  const Menu9ScreenClass& screen = GetMenu9Area().screens[type];
  if (screen.requested) screen.requested(root);
}

// The root of an opened screen when its handle is valid and the root has the class.
CMenu9BaseNode* OpenedRoot(Menu9System* system, Menu9ScreenHandle handle, int32_t classId) {
  Menu9ScreenEntry* entry = Menu9ScreenByHandle(system, handle);
  CMenu9BaseNode* root = entry ? entry->node : nullptr;
  return root && root->classId == classId ? root : nullptr;
}

}  // namespace

void Menu9RegisterScreen(int32_t type, const Menu9ScreenClass& screen) {
  if (type >= 0 && type < kMenu9ScreenTypes) GetMenu9Area().screens[type] = screen;
}

Menu9System* Menu9Current() { return GetMenu9Area().system; }

double Menu9Clock() { return GetMenu9Area().menuClock; }

// ---- Start and end -------------------------------------------------------------------------------

bool Menu9Init(Menu9System* system, GameContext* context) {
  if (!system) return false;
  Menu9Area& area = GetMenu9Area();
  area.system = system;
  area.game = context;
  Menu9FocusReset(&area.focus);
  system->serialCounter = 0;
  system->ringCursor = 0;
  for (Menu9ScreenEntry& e : system->ring) e = {nullptr, 0, 0, kMenu9EntryFree, 0, 0};
  std::memset(system->shopTables, 0, sizeof system->shopTables);
  std::memset(system->shopTableSizes, 0, sizeof system->shopTableSizes);
  std::memset(system->itemAvail, 0, sizeof system->itemAvail);
  GetShopEnterRequest().count = 0;
  const bool tables = LoadShopTables(system);
  Menu9BuildItemAvailTable(system);
  // The camp's cursor memory starts on the main page with its panels folded.
  int32_t memory[kCampMemoryWords];
  static_assert(sizeof memory <= sizeof system->campMemory);
  Menu9InitCampMemory(memory);
  std::memset(system->campMemory, 0, sizeof system->campMemory);
  std::memcpy(system->campMemory, memory, sizeof memory);
  Menu9LoadMenuEffect(system);
  for (int32_t i = 0; i < kMenu9SystemTextures; ++i)
    system->systemTextures[i] = LoadMenuTexture(context ? context->textures : nullptr, kSystemTextureNames[i]);
  for (Menu9PanelTexture& p : system->panels) {
    p.name[0] = '\0';
    p.slot = -1;
  }
  if (context) context->questBoard = 0;
  system->root = nullptr;
  for (CMenu9BaseNode*& layer : system->layers) layer = nullptr;
  if (!tables) return false;
  CMenu9BaseNode* root = NewPlainNode("RootNull", 0);
  if (!root) return false;
  system->root = root;
  root->JumpPos(0.0f, 0.0f);
  root->JumpSize(1920.0f, 1080.0f);
  root->OpenTree(true, true, false, 0);
  root->UpdateTree(0.0f, 0);
  bool all = true;
  for (int32_t j = 0; j < kMenu9Layers; ++j) {
    char name[kMenu9NameBytes];
    std::snprintf(name, sizeof name, "GroupRootNull_%d", j);
    CMenu9BaseNode* layer = NewPlainNode(name, 2);
    system->layers[j] = layer;
    if (!layer) {
      all = false;
      continue;
    }
    layer->JumpPos(0.0f, 0.0f);
    layer->JumpSize(root->width, root->height);
    layer->OpenTree(true, true, false, 0);
    layer->UpdateTree(0.0f, 0);
    Menu9AppendChild(root, layer);
  }
  return all;
}

void Menu9Shutdown(Menu9System* system) {
  if (!system) return;
  for (CMenu9BaseNode* layer : system->layers)
    if (layer) layer->KillTree(false, 0);
  Menu9SweepLayers(system, -1, true);
  if (CMenu9BaseNode* root = system->root) {
    root->KillTree(true, 0);
    if (root->firstChild) Menu9SweepTree(system, root->firstChild, true, 1);
    Menu9RemoveNode(system, root, true);
  }
  system->root = nullptr;
  for (CMenu9BaseNode*& layer : system->layers) layer = nullptr;
  if (system->menuEffect) EffectBridge::ReleaseEffectFile(Menu9Effects(), system->menuEffect, false);
  system->menuEffect = 0;
  // The deferred releases are done by now: the menu models' target goes at once.
  if (GameContext* game = Menu9Game()) Menu9ReleaseModelTarget(game->kernel, false);
  CTexMgr* textures = Menu9Textures();
  for (Menu9PanelTexture& p : system->panels) {
    if (p.slot >= 0) {
      SetProtected(textures, p.slot, false);
      Menu9ReleaseTextureSlot(p.slot, false);
    }
    p.slot = -1;
    p.name[0] = '\0';
  }
  for (int32_t& slot : system->systemTextures) {
    if (slot >= 0) {
      SetProtected(textures, slot, false);
      Menu9ReleaseTextureSlot(slot, true);
    }
    slot = -1;
  }
  Menu9FreeTables(system);
  Menu9Area& area = GetMenu9Area();
  if (area.system == system) {
    if (area.game && area.game->menuLayer == &system->layerRecord) CloseMenuLayer(area.game);
    area.system = nullptr;
    area.game = nullptr;
  }
}

void Menu9FreeTables(Menu9System* system) {
  if (!system) return;
  for (int32_t i = 0; i < kMenu9ShopTables; ++i) {
    MemFree(system->shopTables[i]);
    system->shopTables[i] = nullptr;
    system->shopTableSizes[i] = 0;
  }
}

bool Menu9LoadMenuEffect(Menu9System* system) {
  if (!system) return false;
  system->menuEffect = EffectBridge::LoadEffectFile(Menu9Effects(), DataPath(GetPathState(), kMenuEffectFile));
  return system->menuEffect != 0;
}

void Menu9RefreshPanelTextures(Menu9System* system) {
  if (!system) return;
  CTexMgr* textures = Menu9Textures();
  for (int32_t i = 0; i < kMenu9PanelTextures; ++i) {
    Menu9PanelTexture& p = system->panels[i];
    const char* face = GetMemberFaceName(i, 5);
    const char* name = face ? face : "";
    if (std::strncmp(name, p.name, sizeof p.name) == 0) continue;
    if (p.slot >= 0) {
      SetProtected(textures, p.slot, false);
      Menu9ReleaseTextureSlot(p.slot, true);
    }
    p.slot = -1;
    p.name[0] = '\0';
    if (!name[0]) continue;
    const int32_t slot = LoadMenuTexture(textures, name);
    if (slot < 0) continue;
    SafeCopyString(p.name, name, sizeof p.name);
    p.slot = slot;
  }
}

// ---- Screens -------------------------------------------------------------------------------------

Menu9ScreenHandle Menu9MakeHandle(uint64_t serial, int32_t index) {
  return (kMenu9HandleTag << 56) | ((serial & kSerialMask) << 16) | static_cast<uint64_t>(index & 0xFFFF);
}

Menu9ScreenHandle Menu9OpenScreen(Menu9System* system, int32_t layer, int32_t type, bool closeSame) {
  // The layer indexes the roots and a negative type has no root class.
  if (!system || layer < 0 || layer >= kMenu9Layers || type < 0) return 0;
  CMenu9BaseNode* root = system->layers[layer];
  if (!root) return 0;
  if (closeSame) {
    for (;;) {
      CMenu9BaseNode* same = root->screenType == type ? root : Menu9FindByScreenType(root->firstChild, type, 0, 1);
      if (!same || !same->ringEntry || same->ringEntry->handle == 0) break;
      // Only an entry that names this root removes it; any other would leave it to be found again.
      const Menu9ScreenEntry* entry = Menu9ScreenByHandle(system, same->ringEntry->handle);
      if (!entry || entry->node != same) break;
      Menu9CloseScreen(system, same->ringEntry->handle);
    }
  }
  int32_t index = -1;
  for (int32_t k = 0; k < kMenu9RingEntries; ++k) {
    const int32_t i = (system->ringCursor + k) % kMenu9RingEntries;
    if (system->ring[i].state == kMenu9EntryFree) {
      index = i;
      break;
    }
  }
  if (index < 0) {
    ErrorLog("Menu9 state is full\n");
    return 0;
  }
  system->ringCursor = (index + 1) % kMenu9RingEntries;
  uint64_t serial = system->serialCounter + 1;
  if (serial == 0) serial = 1;
  system->serialCounter = serial;
  if (type >= kMenu9ScreenTypes) return 0;
  CMenu9BaseNode* screen = CreateRoot(type);
  if (!screen) return 0;
  Menu9ScreenEntry& e = system->ring[index];
  e.resultCode = e.resultValue = 0;
  e.node = screen;
  e.handle = Menu9MakeHandle(serial, index);
  e.serial = serial;
  e.state = kMenu9EntryUsed;
  screen->screenType = type;
  screen->ringEntry = &e;
  Menu9AppendChild(root, screen);
  PublishOpenLayer(system);
  return e.handle;
}

Menu9ScreenEntry* Menu9ScreenByHandle(Menu9System* system, Menu9ScreenHandle handle) {
  if (!system || (handle >> 56) != kMenu9HandleTag) return nullptr;
  const uint64_t index = handle & 0xFFFF;
  if (index >= static_cast<uint64_t>(kMenu9RingEntries)) return nullptr;
  Menu9ScreenEntry& e = system->ring[index];
  return ((handle >> 16) & kSerialMask) == (e.serial & kSerialMask) ? &e : nullptr;
}

Menu9ScreenEntry* Menu9FindScreen(Menu9System* system, int32_t classId) {
  CMenu9BaseNode* root = system ? system->layers[1] : nullptr;
  if (!root) return nullptr;
  CMenu9BaseNode* node = root->classId == classId ? root : Menu9FindByClassId(root->firstChild, classId, 0, 7, 1);
  if (!node || !node->ringEntry) return nullptr;
  return Menu9ScreenByHandle(system, node->ringEntry->handle) == node->ringEntry ? node->ringEntry : nullptr;
}

void Menu9CloseScreen(Menu9System* system, Menu9ScreenHandle handle) {
  Menu9ScreenEntry* entry = Menu9ScreenByHandle(system, handle);
  CMenu9BaseNode* root = entry ? entry->node : nullptr;
  if (!root) return;
  root->KillTree(true, 0);
  if (root->firstChild) Menu9SweepTree(system, root->firstChild, true, 1);
  Menu9RemoveNode(system, root, true);
  PublishOpenLayer(system);
}

void Menu9UpdateLayer(Menu9System* system, int32_t layer, float dt) {
  // The picture cache steps once per frame whichever layer updates first, with or without a system.
  Menu9PumpTextures();
  if (!system || layer < -1 || layer >= kMenu9Layers) return;
  Menu9Area& area = GetMenu9Area();
  const int64_t frame = Menu9FrameNumber();
  if (frame != area.clockFrame) {
    area.clockFrame = frame;
    area.menuClock += dt;
  }
  CMenu9BaseNode* root = layer < 0 ? system->root : system->layers[layer];
  if (!root) return;
  root->UpdateTree(dt, 0);
  if (layer >= 0) SweepLayer(system, layer, false);
  PublishOpenLayer(system);
}

void Menu9SweepLayers(Menu9System* system, int32_t layer, bool force) {
  if (!system) return;
  if (layer == -1) {
    for (int32_t j = 0; j < kMenu9Layers; ++j) SweepLayer(system, j, force);
  } else if (layer >= 0 && layer < kMenu9Layers) {
    SweepLayer(system, layer, force);
  }
  PublishOpenLayer(system);
}

void Menu9SweepTree(Menu9System* system, CMenu9BaseNode* node, bool force, int32_t depth) {
  if (!node) return;
  if (node->firstChild) Menu9SweepTree(system, node->firstChild, force, depth + 1);
  if (depth > 0) {
    for (CMenu9BaseNode* s = node->next; s;) {
      CMenu9BaseNode* after = s->next;
      if (s->firstChild) Menu9SweepTree(system, s->firstChild, force, depth + 1);
      if (force || s->IsTreeFinished(true, true, 0)) Menu9RemoveNode(system, s, force);
      s = after;
    }
  }
  if (force || node->IsTreeFinished(true, true, 0)) Menu9RemoveNode(system, node, force);
}

void Menu9RemoveNode(Menu9System* system, CMenu9BaseNode* node, bool force) {
  if (!node) return;
  if (!force) {
    if (Menu9FindParkedAncestor(node, false)) return;  // it moves with that ancestor
    if (node->closeMode == kMenu9ClosePark) {
      CMenu9BaseNode* parking = system ? system->layers[kMenu9ParkingLayer] : nullptr;
      if (parking && node->parent != parking) {
        Menu9Unlink(node);
        Menu9AppendChild(parking, node);
      }
      return;
    }
  }
  // Children still hanging here go first, so that none keeps a pointer to a deleted parent.
  if (node->firstChild) Menu9SweepTree(system, node->firstChild, true, 1);
  Menu9Unlink(node);
  delete node;
}

void Menu9DrawLayer(Menu9System* system, int32_t layer, float factor) {
  if (!system || layer < 0 || layer >= kMenu9Layers) return;
  if (CMenu9BaseNode* root = system->layers[layer]) root->DrawTree(factor, true);
}

void Menu9CloseAllLayers(Menu9System* system) {
  if (system) {
    for (CMenu9BaseNode* layer : system->layers)
      if (layer) layer->KillTree(false, 0);
    Menu9SweepLayers(system, -1, true);
  }
  // Nothing draws the menus' pictures any more: they go, after any load under way has finished.
  Menu9FlushAsyncTextures(&GetMenu9Area().asyncTextures, true);
}

// ---- Openers -------------------------------------------------------------------------------------

bool Menu9OpenShopEnter(Menu9System* system, int32_t a, int32_t b, float x, float y, float width, float height,
                        bool flag) {
  const Menu9ScreenHandle handle = Menu9OpenScreen(system, 1, 3, true);
  CMenu9BaseNode* root = OpenedRoot(system, handle, kMenu9ClassShopEnter);
  if (!root) return false;
  if (auto* request = static_cast<Menu9ShopEnterRequest*>(RequestOf(3, root))) {
    request->a = a;
    request->b = b;
    request->flag = flag ? 1 : 0;
    const ShopEnterRequest& rows = GetShopEnterRequest();
    const int32_t count = rows.count < 0 ? 0 : (rows.count > kShopEnterItems ? kShopEnterItems : rows.count);
    for (int32_t i = 0; i < count; ++i) {
      if (request->count >= kMenu9ShopEnterRows) {
        ErrorLog("ShopEnterMenu max item num is %d\n", kMenu9ShopEnterRows);
        continue;
      }
      Menu9ShopEnterRequest::Row& row = request->rows[request->count++];
      row.id = rows.items[i].value;
      SafeCopyString(row.name, rows.items[i].text, kMenu9ShopEnterNameKept + 1);
    }
    Requested(3, root);
  }
  // Placed in the safe area without the platform notice.
  root->anchorX = 10;
  root->anchorY = 11;
  root->JumpPos(x >= 0.0f ? x : 96.0f, y >= 0.0f ? y : 128.0f);
  root->JumpSize(width, height);
  root->OpenTree(true, true, true, 0);
  return true;
}

Menu9ScreenHandle Menu9OpenRematch(Menu9System* system, int32_t a, int32_t b) {
  const Menu9ScreenHandle handle = Menu9OpenScreen(system, 2, 7, true);
  CMenu9BaseNode* root = OpenedRoot(system, handle, kMenu9ClassRematch);
  if (!root) return 0;
  if (auto* request = static_cast<Menu9RematchRequest*>(RequestOf(7, root))) {
    request->a = a;
    request->b = b;
    Requested(7, root);
  }
  root->OpenTree(true, true, true, 0);
  return handle;
}

Menu9ScreenHandle Menu9OpenCampMenu(Menu9System* system, int32_t startPage, const CampMenuRequest* request) {
  const Menu9ScreenHandle handle = Menu9OpenScreen(system, 2, 5, true);
  CMenu9BaseNode* root = OpenedRoot(system, handle, kMenu9ClassCamp);
  if (!root) return 0;
  if (auto* camp = static_cast<Menu9CampRequest*>(RequestOf(5, root))) {
    std::memcpy(camp->memory, system->campMemory, sizeof camp->memory);
    camp->startPage = startPage;
    if (request) {
      std::memcpy(camp->values, request->values, sizeof camp->values);
      camp->flag = request->flag;
    } else {
      const int32_t none[4] = {-1, 0, -1, -1};
      std::memcpy(camp->values, none, sizeof camp->values);
      camp->flag = 0;
    }
    Requested(5, root);
  }
  root->OpenTree(true, true, true, 0);
  GetUiLayout()->menuFlag = 1;
  return handle;
}
