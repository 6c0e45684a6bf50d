// The menu and shop commands of the event scripts: the select menu, yes/no questions, the camp,
// map, gallery, time-attack and rematch screens, shops and the shop entry menu. The screens
// themselves belong to later areas, which the commands reach through MenuCommandHooks.
#pragma once
#include <cstdint>

#include "hal/thread.h"
#include "script/script_commands.h"

struct GameContext;
struct GameScene;

// The entries a script gathers for the shop entry screen before it opens it.
constexpr int32_t kShopEnterItems = 16;
constexpr int32_t kShopEnterTextBytes = 96;
constexpr int32_t kShopEnterTextKept = 94;
struct ShopEnterRequest {
  struct Item {
    char text[kShopEnterTextBytes];
    int32_t value;
  } items[kShopEnterItems];
  int32_t count;
};

// The camp menu's open request: four ints and a byte.
struct CampMenuRequest {
  int32_t values[4];
  uint8_t flag;
};

// What the commands read and set of an open layer-1 screen's root.
struct MenuScreenFields {
  int32_t classId;
  int32_t state;          // 0 closed, 3 closing, other values open
  int32_t selectedCount;  // the shop entry screen: raised on each decision or cancel
  uint8_t keepCaption;    // the shop entry screen: keep its caption when it closes
};
// The map screen's view as the view commands set it: a pending move and zoom that the screen
// animates from their starts, and the current position and zoom of each of its two view kinds.
struct MapScreenView {
  int32_t kind;          // 1 uses the first current position and zoom, any other value the second
  float position[2][2];
  float zoom[2];
  float targetX, targetY, moveValue, startX, startY, moveProgress;
  float targetZoom, zoomValue, startZoom, zoomProgress;
};

constexpr int32_t kShopEnterClassId = 28;
constexpr int32_t kShopClassId = 31;

// The menu screens of the later areas. Every hook may be null: a screen that cannot be reached
// does not open (a null handle), a question answers its initial answer.
struct MenuCommandHooks {
  // The modal yes/no question; runs whole frames of its own until it closes, so only the frame
  // thread may call it. 1 for the first answer, 0 for the second.
  int32_t (*runModalDialog)(GameScene* scene, const char* text, int32_t defaultAnswer, int32_t allowCancel,
                            int32_t dimLevel, int32_t value) = nullptr;
  // Screens of the scene menu slot: the handle, or null when the screen could not open.
  void* (*openCampMenu)(GameScene* scene, int32_t startPage, const CampMenuRequest* request) = nullptr;
  void* (*openRematch)(GameScene* scene, int32_t a, int32_t b) = nullptr;
  void* (*openDefenceMenu)(GameScene* scene) = nullptr;
  // The menus' shop record of a shop id (their ShopRecord), null when the shop table has none.
  const void* (*findShop)(GameScene* scene, int32_t id) = nullptr;
  // A shop from its record, given the value; null when its screen did not open.
  void* (*openShop)(GameScene* scene, const void* shop, int32_t value) = nullptr;
  // Opens the shop entry screen (closing one already open) with the request's entries.
  bool (*openShopEnter)(GameScene* scene, const ShopEnterRequest* request, int32_t captionId, int32_t resultFlag,
                        float x, float y, float width, float height, bool cancelAllowed) = nullptr;
  // The open layer-1 screen whose root has that class id, or null; and its close.
  MenuScreenFields* (*findScreen)(GameScene* scene, int32_t classId) = nullptr;
  void (*closeScreen)(GameScene* scene, MenuScreenFields* screen) = nullptr;
  // The rsb menus: open the scene's menu type with the request (0 opened, 1 not playable and
  // closed again), and let the running one end.
  int32_t (*rsfOpenMenu)(GameScene* scene, int32_t kind, int32_t page) = nullptr;
  void (*endRsbMenu)(GameScene* scene) = nullptr;
  // The time-attack menu: a new menu object, then its start with four values (false: failed).
  void* (*newTimeAttackMenu)(GameScene* scene) = nullptr;
  bool (*startTimeAttackMenu)(void* menu, GameContext* context, int32_t a, int32_t b, int32_t c, int32_t d) = nullptr;
  // The map menu: open it (world flag, area, value) in the slot as type 1; the current map's
  // area; and on an open map menu its mode (0 area view, 1 world view), the view reset, the
  // cursor moved onto an area of its list, and the place selection reset onto its current place.
  void (*openMapMenu)(GameScene* scene, bool world, int32_t area, int32_t value) = nullptr;
  int32_t (*currentArea)(GameScene* scene) = nullptr;
  int32_t (*mapMenuMode)(void* menu) = nullptr;
  void (*mapMenuResetView)(void* menu) = nullptr;
  void (*mapMenuSelectArea)(void* menu, int32_t area) = nullptr;
  void (*mapMenuEnterCurrentPlace)(void* menu) = nullptr;
  // The view of an open map screen (the scene's type-1 menu), or null.
  MapScreenView* (*mapScreenView)(void* menu) = nullptr;
};

MenuCommandHooks& GetMenuCommandHooks();
// The request the shop entry commands fill.
ShopEnterRequest& GetShopEnterRequest();
// The thread that runs the frames (the one that installs the commands); a question asked from
// another thread is not shown.
hal::ThreadId& MenuFrameThread();

// Puts the menu and shop handlers into the command table.
// The scene state's bit that tells the scene a script waits on a menu or shop screen.
void SetWaitingOnMenu(GameContext* context, bool on);

void InstallMenuCommands(ScriptHandler* table);
void InstallShopCommands(ScriptHandler* table);
