// The scene menus played as UI scenes: the one menu object the scene holds for these types, the
// menu manager with its fade, and the gallery's next-entry lookup.
#pragma once
#include <cstdint>

#include "field/frame_hooks.h"
#include "menu9/rsf_player.h"
#include "table/text_tables.h"
#include "ui/blurred_picture.h"

struct GameScene;
struct GameContext;

inline constexpr uint32_t kRsfManagerClose = 0x4;
inline constexpr uint32_t kRsfManagerFullScreen = 0x100;
inline constexpr uint32_t kRsfManagerBlurOut = 0x20000;

struct UserRenderTarget;

struct RsfMenuManager {
  uint32_t flags = 0;
  uint8_t openFlag = 0;
  uint8_t openArgument[8] = {};
  RsfDrawRecord draw;
  // The two render targets scenes may draw into, made at the render size on first use, and the
  // target the 2D pass had selected before them (an unknown one: the back buffer).
  UserRenderTarget* targets[2] = {};
  bool passSaved = false;
  const UserRenderTarget* passTarget = nullptr;
  int32_t passMode = -1, passScale = 0;
};
// Gives the manager's render targets back (the program's end, a new run).
void RsfReleaseTargets();

// The blur level the menu's background moves by each drawn frame, and its bound.
inline constexpr float kRsfBlurStep = 2.5f;
inline constexpr float kRsfBlurMax = 12.0f;

// The scene's current menu object for the UI-scene types.
struct RsfMenu {
  CRsf* player = nullptr;
  RsfResourceRecord* record = nullptr;
  GameScene* scene = nullptr;
  // The screen behind the menu, captured when it opened (the 3D pass draws no world under most
  // scene menus): drawn first, blurring in while the menu runs.
  BlurredPicture picture;
  int32_t captureSlot = -1;
  float blurLevel = 0.0f;
  uint8_t picturePresent = 0;
  uint8_t pictureEnabled = 0;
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
// The game's textures, render targets, icon objects and model drawer for a runtime.
void RsfBindGameHooks(RsfRuntime* runtime);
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
// The menu's background step and draw: the blur level moves by kRsfBlurStep toward 0 (the
// manager's blur-out flag) or kRsfBlurMax, only while the picture is present, enabled and the
// menu running.
void RsfDrawBackground(RsfMenu* menu);
void RsfDrawMenu(GameScene* scene);

// False with the next unlocked entry after key's in its group; true when there is none. An entry
// is unlocked when its flag is -1 or names a set byte of unlocked (count bytes).
bool GalleryFindEntry(const GalleryEntry* entries, int32_t count, const uint8_t* unlocked, int32_t unlockedCount,
                      int32_t key, int32_t* out);
// The same over the game context's gallery (its notes' gallery rows and unlock bytes).
bool GalleryFindEntry(const GameContext* context, int32_t key, int32_t* out);

void InstallRsfMenuHooks();
