// The Menu9 system: the one record that owns the menu trees. A root holds five layer roots
// (0 tips, 1 shops, 2 full-screen menus, 3 the modal dialog, 4 the parking root); screens are
// subtrees opened by type under a layer and named by a validated 64-bit handle into a ring of
// 64 entries, which keeps a screen's result readable after its root is gone until the ring
// hands the entry out again. The game context holds the record (GameContext::menu); the boot
// creates it with Menu9Init and ends it with Menu9Shutdown.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/area_records.h"
#include "menu9/menu9_node.h"
#include "menu9/menu_layer.h"

struct GameContext;
struct CampMenuRequest;
struct MenuScreenFields;

using Menu9ScreenHandle = uint64_t;
using Menu9EffectFile = uint64_t;

constexpr int32_t kMenu9Layers = 5;
constexpr int32_t kMenu9ParkingLayer = 4;
constexpr int32_t kMenu9RingEntries = 64;
constexpr int32_t kMenu9ScreenTypes = 10;
constexpr int32_t kMenu9ItemAvail = 1000;
constexpr int32_t kMenu9CampMemory = 256;
constexpr int32_t kMenu9PanelTextures = 20;
constexpr int32_t kMenu9ShopTables = 6;
constexpr uint64_t kMenu9HandleTag = 0x99;

enum Menu9EntryState : int32_t { kMenu9EntryUsed = 1, kMenu9EntryFree = 2 };

// A screen's ring entry: the screen writes its result code and value here before it closes.
struct Menu9ScreenEntry {
  CMenu9BaseNode* node;  // the screen root; null once destroyed
  Menu9ScreenHandle handle;
  uint64_t serial;
  int32_t state;
  int32_t resultCode;
  int32_t resultValue;
};

struct Menu9PanelTexture {
  char name[260];
  int32_t slot;
};

// The system textures, in load order.
enum Menu9SystemTexture : int32_t { kMenu9SheetMenu00, kMenu9SheetMenu01, kMenu9SheetWindow, kMenu9SystemTextures };

struct Menu9System : GameMenuBase {
  CMenu9BaseNode* root;
  CMenu9BaseNode* layers[kMenu9Layers];
  uint64_t serialCounter;
  Menu9ScreenEntry ring[kMenu9RingEntries];
  int32_t ringCursor;
  // The shop and mixing tables (loaded by LoadShopTables, freed by Menu9FreeTables).
  void* shopTables[kMenu9ShopTables];
  size_t shopTableSizes[kMenu9ShopTables];
  uint8_t itemAvail[kMenu9ItemAvail];  // 1: the item id may be offered
  uint8_t itemAvailBuilt;
  uint8_t campMemory[kMenu9CampMemory];  // what the camp screen keeps between openings
  Menu9EffectFile menuEffect;
  int32_t systemTextures[kMenu9SystemTextures];
  Menu9PanelTexture panels[kMenu9PanelTextures];
  // The context's open-layer record, published while a screen of layer 1 or 2 is open.
  MenuLayerRecord layerRecord;
};

// What a screen type's root class gives the system. create builds the root (null when it
// cannot); fields is what the script commands read and set of a layer-1 root; request is the
// opener's record for the type (below); requested lets the root take its state from it.
struct Menu9ScreenClass {
  CMenu9BaseNode* (*create)() = nullptr;
  MenuScreenFields* (*fields)(CMenu9BaseNode* root) = nullptr;
  void* (*request)(CMenu9BaseNode* root) = nullptr;
  void (*requested)(CMenu9BaseNode* root) = nullptr;
};

// The openers' records, by screen type: 3 the shop entry, 5 the camp menu, 7 the rematch.
constexpr int32_t kMenu9ShopEnterRows = 16;
constexpr int32_t kMenu9ShopEnterNameKept = 94;
struct Menu9ShopEnterRequest {
  int32_t a, b;
  uint8_t flag;
  struct Row {
    char name[96];
    int32_t id;
  } rows[kMenu9ShopEnterRows];
  int32_t count;
};
struct Menu9CampRequest {
  uint8_t memory[kMenu9CampMemory];
  int32_t startPage;
  int32_t values[4];
  int32_t flag;
};
struct Menu9RematchRequest {
  int32_t a, b;
};

// Types 0-2 are plain group roots; the screen items register 3-9 (an empty class gives handle 0).
void Menu9RegisterScreen(int32_t type, const Menu9ScreenClass& screen);

// Builds the system into the record and makes it the current one. False when the shop tables
// fail to load or a root cannot be made (the roots are then null).
bool Menu9Init(Menu9System* system, GameContext* context);
void Menu9Shutdown(Menu9System* system);
void Menu9FreeTables(Menu9System* system);
// The system the menus use (null before Menu9Init and after Menu9Shutdown).
Menu9System* Menu9Current();

Menu9ScreenHandle Menu9MakeHandle(uint64_t serial, int32_t index);
// A screen of a type under a layer, idle (the caller opens it); 0 when it cannot be made.
// closeSame first closes every screen of that type in the layer.
Menu9ScreenHandle Menu9OpenScreen(Menu9System* system, int32_t layer, int32_t type, bool closeSame);
// The entry a handle names, or null; valid after the root is gone until the entry is reused.
Menu9ScreenEntry* Menu9ScreenByHandle(Menu9System* system, Menu9ScreenHandle handle);
// The entry of the layer-1 screen whose root has the class id, or null.
Menu9ScreenEntry* Menu9FindScreen(Menu9System* system, int32_t classId);
// Kills and removes a screen at once.
void Menu9CloseScreen(Menu9System* system, Menu9ScreenHandle handle);
// One frame of a layer: the menu clock, the tree's update and, for layers 0-4, the sweep of its
// oldest screen. Layer -1 updates every layer and sweeps nothing.
void Menu9UpdateLayer(Menu9System* system, int32_t layer, float dt);
// The oldest screen of a layer (0-4, or -1 for all five) is swept; with force every screen of
// the layer is removed whatever its state.
void Menu9SweepLayers(Menu9System* system, int32_t layer, bool force);
void Menu9SweepTree(Menu9System* system, CMenu9BaseNode* node, bool force, int32_t depth);
void Menu9RemoveNode(Menu9System* system, CMenu9BaseNode* node, bool force);
// DrawTree on a layer root (0-4) with the factor.
void Menu9DrawLayer(Menu9System* system, int32_t layer, float factor);
// The scene teardown's close: every layer killed and swept by force.
void Menu9CloseAllLayers(Menu9System* system);

// The screen openers.
bool Menu9OpenShopEnter(Menu9System* system, int32_t a, int32_t b, float x, float y, float width, float height,
                        bool flag);
Menu9ScreenHandle Menu9OpenRematch(Menu9System* system, int32_t a, int32_t b);
Menu9ScreenHandle Menu9OpenCampMenu(Menu9System* system, int32_t startPage, const CampMenuRequest* request);
bool Menu9LoadMenuEffect(Menu9System* system);
// The members' face pictures (kind 5) of party slots 0-19, reloaded where a name changed.
void Menu9RefreshPanelTextures(Menu9System* system);
// The menu clock that pulsing draws read (advanced once per frame by the layer updates).
double Menu9Clock();
