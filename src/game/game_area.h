// The game area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "game/dialog_services.h"
#include "game/map_regions.h"
#include "game/map_services.h"
#include "game/map_tables.h"
#include "game/menu_commands.h"
#include "game/progress_commands.h"
#include "game/model_draw_hooks.h"
#include "game/save_files.h"
#include "game/save_list.h"
#include "game/game_time.h"
#include "game/save_image.h"
#include "game/system_values.h"
#include "game/attack_marker.h"
#include "game/char_icon.h"
#include "game/notice_panel.h"
#include "game/pad_vibration.h"
#include "game/portraits.h"
#include "game/scene_state.h"
#include "game/current_map.h"
#include "game/context_services.h"
#include "game/env_efx.h"
#include "game/loading_screen.h"
#include "game/scene_banner.h"
#include "game/object_refs.h"
#include "libmisc/tcmemmgr.h"
#include "game/member_chr_hooks.h"
#include "game/scene_hooks.h"
#include "game/scene_requests.h"
#include "game/scene_records.h"
#include "game/scene_services.h"
#include "game/game_over.h"
#include "game/field_control.h"
#include "game/scene_tick_hooks.h"
#include "game/script_work.h"
#include "game/side_modes.h"
#include "game/party_panel.h"
#include "game/stop_flags.h"
#include "game/game_area_reset.h"
#include "libmisc/jobs.h"
#include "libmisc/syslock.h"

struct GameScene;
struct PictureReader;
struct ScreenFade;
struct SelectMenu;

struct GameArea {
  ScreenFade* boundFade = nullptr;       // the game context's fade record, when one is bound
  bool (*fadeHeld)() = nullptr;          // holds the fade while the scene asks for it
  int32_t nextAutosave = 250;
  int32_t saveMenuOpen = 0;              // 1 while the save-slot list is open, 0 after a load
  // Headless runs wait for the character passes as soon as they are entered; a window lets the
  // main thread's first steps overlap them and waits before the steps that read the characters
  // (the event checks), so both schedules play the same game.
  bool lockstepPasses = false;
  // The save side's state: ready once the boot has set it up, busy while a save runs, and the
  // requested slot (-1 none).
  int32_t saveReady = 0;
  int32_t saveBusy = 0;
  std::atomic<int32_t> saveRequest{0};
  // The save-data service (slot list, icon folder, remembered slot), the save-slot list, and
  // which system save slots 0-3 have been set up.
  SaveService saveService;
  SaveList saveList;
  uint8_t saveMemorySetUp[4] = {};
  // A damaged memory.dat that could not be set aside: never written over.
  uint8_t saveMemoryHeld[4] = {};
  // The map tables and map data loaded at set-up, and what they read of the game.
  MapServices mapServices;
  MapTableSet mapTables = {};
  MapRangeTable mapRange = {};
  SubAreaTable subAreas = {};
  SealRegionData sealRegions = {};
  // The dialogs' hooks and the values the game keeps for them.
  DialogServices dialogs;
  SelectMenu* selectMenuOwners[4] = {};  // which select menu holds each list-menu slot
  // Scene services: the hooks of areas not built yet (null: the empty answer), the bound
  // vibration manager and the off-screen attack markers.
  bool (*fishingActive)() = nullptr;
  BalanceRowLookup balanceRow = nullptr;
  SceneRenderSize sceneRenderSize;
  VibrationRecord* vibration = nullptr;
  VibrationHooks vibrationHooks;
  // The script key-animation pool's own lock, held by every pool operation.
  SysLock keyAnimeLock{};
  CharIconHooks charIconHooks;
  float (*cameraDistance)() = nullptr;  // the scene camera's eye-to-target distance; null: no scene
  MarkerList markers;
  NoticeHooks noticeHooks;
  // The context's 35 object pools (process-wide records), whether their exit release is
  // registered, and the hooks of the life cycle.
  TCMemMgr pools[kGamePoolCount] = {};
  uint8_t exitPoolsRegistered = 0;
  ContextHooks contextHooks;
  EnvEfxHooks envEfxHooks;  // where environment effects find the controlled character and camera
  // The scene the party's operations without a scene argument work on (set by the scene's start,
  // cleared at its end).
  GameScene* partyScene = nullptr;
  // The members' characters as the game and the party ask about them (filled by the characters).
  MemberChrHooks memberChrHooks{};
  // The side modes above the gameplay areas, installed by the boot (null: the default answers).
  FishingSideMode* fishingMode = nullptr;
  DefenceSideMode* defenceMode = nullptr;
  // The scene's process-wide locks and worker pool (created by the scene start, deleted by the
  // teardown), the character-update lock, and the hooks of the later areas the scene calls.
  SysLock sceneResourceLock{};
  SysLock sharedLocks[3]{};
  SysLock charUpdateLock{};
  UserLevelThread sharedPool{};
  SceneHooks sceneHooks;
  GameContext* sceneContext = nullptr;  // the context of the running scene, for DifficultyLevel
  // Placed objects as the game asks them (filled by the character area), and the field objects
  // and battle the object events reach.
  ObjectHooks objectHooks{};
  // The model-draw hooks' state: the bound context, the default material record and the
  // default constant buffer.
  ModelDrawHookState modelDrawHooks{};
  // The scene tick's, frame step's and scene requests' reach into later areas.
  SceneTickHooks tickHooks;
  SceneRequestHooks requestHooks;
  SceneRequestState requestState;
  // The loading screen's reach into the renderer and the context whose screen is up.
  LoadingScreenHooks loadingHooks{};
  GameContext* loadingContext = nullptr;
  // The file access of the scripts' background texture loads; null: the disk.
  const PictureReader* scriptTextureReader = nullptr;
  // The portraits' blurred copies, which the UI keeps.
  PortraitHooks portraitHooks{};
  // Saving and loading: the hooks of later areas, and the game clock's state.
  SaveImageHooks saveImageHooks{};
  GameTimeState gameTime{};
  SystemValueHooks systemValues{};
  // The current map as the front end reads it (answered by the map area).
  CurrentMapHooks currentMapHooks{};
  // Records, scene services, game over and field control: the tables behind the rates and the
  // reach into later areas.
  RecordSources recordSources{};
  std::vector<int32_t> minimapMapIds;  // what recordSources.minimapMaps points at once the tables load
  SceneServiceHooks serviceHooks{};
  GameOverHooks gameOverHooks{};
  FieldControlHooks fieldHooks{};
  // The menus' party panel.
  PartyPanelHooks partyPanel{};
  // What setting and clearing the stop flags does to characters, the camera and the objects.
  StopFlagHooks stopFlags{};
  // Set by the command line: the title decides on a new game at NORMAL by itself.
  uint8_t autoNewGame = 0;
  // The roaming strong enemies' switches, which event scripts set.
  RoamingEnemySwitches roaming{};
  // The menu and shop commands: the screens of later areas, the shop entry request the scripts
  // fill, and the thread that runs the frames.
  MenuCommandHooks menuCommands{};
  ProgressCommandState progressCommands{};
  ShopEnterRequest shopEnterRequest{};
  hal::ThreadId menuFrameThread = 0;
};

GameArea& GetGameArea();
