// The scene menus played as UI scenes: the one menu object the scene holds for these types, the
// menu manager with its fade, and the gallery's next-entry lookup.
#pragma once
#include <cstdint>

#include "field/frame_hooks.h"
#include "menu9/rsf_player.h"

struct GameScene;

inline constexpr uint32_t kRsfManagerClose = 0x4;
inline constexpr uint32_t kRsfManagerFullScreen = 0x100;
inline constexpr uint32_t kRsfManagerBlurOut = 0x20000;

struct RsfMenuManager {
  uint32_t flags = 0;
  uint8_t openFlag = 0;
  uint8_t openArgument[8] = {};
  RsfDrawRecord draw;
};

// The scene's current menu object for the UI-scene types.
struct RsfMenu {
  CRsf* player = nullptr;
  RsfResourceRecord* record = nullptr;
  GameScene* scene = nullptr;
  uint8_t running = 0;
  uint8_t loggedEmpty = 0;
};

// The menu area's record: the runtime (made on first use from the name table file), the
// manager and the links of the hooks it chained in front of.
struct RsfMenuArea {
  RsfRuntime* runtime = nullptr;
  RsfMenuManager manager;
  bool hooksChained = false;
  void (*nextFramePass)(GameScene* scene, FramePass pass, int32_t arg) = nullptr;
};
RsfMenuArea& GetRsfMenuArea();

// The name table the runtime reads, below the data folder.
inline constexpr const char* kRsfNameTableFile = "system/rsb_names.txt";

// The runtime of the running program, made on first use; null when memory runs out.
RsfRuntime* RsfCurrentRuntime();
// Replaces the runtime (tests; the old one is destroyed).
void RsfSetRuntime(RsfRuntime* runtime);

// The scene name a scene-menu type plays, or null.
const char* RsfMenuSceneName(int32_t type);
bool RsfIsSceneMenuType(int32_t type);

// 0 opened; 1 the type or name is not playable and the menu was closed.
int32_t RsfOpenMenu(GameScene* scene, const uint8_t* argument);
// 1 when the menu has ended and must be closed.
int32_t RsfMenuUpdate(RsfMenu* menu);
// The menu object's release, from the scene's menu close.
void RsfCloseMenu(RsfMenu* menu);
void RsfDrawFade();
void RsfDrawMenu(GameScene* scene);

struct RsfGalleryRow {
  int32_t group, subGroup, flag, id;
};
// False with the next unlocked entry after key's in its group; true when there is none.
bool GalleryFindEntry(const RsfGalleryRow* rows, int32_t count, const int32_t* flags, int32_t flagCount, int32_t key,
                      int32_t* out);

void InstallRsfMenuHooks();
