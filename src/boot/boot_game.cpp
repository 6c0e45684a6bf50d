#include <atomic>
#include <cstring>
#include <new>

#include "boot/boot_area.h"
#include "boot/entry.h"
#include "boot/main_loop.h"
#include "boot/root_record.h"
#include "boot/wire_music.h"
#include "osk_media/movie_player.h"
#include "chara/scene_access.h"
#include "field/field_area.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/ripples.h"
#include "game/chatter_faces.h"
#include "game/game_area.h"
#include "game/game_scene.h"
#include "boot/wire_game.h"
#include "game/map_services.h"
#include "hal/audio/audio.h"
#include "hal/clock.h"
#include "hal/crt_rand.h"
#include "hal/window.h"
#include "libmisc/asset.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/libmisc_area.h"
#include "libmisc/literal.h"
#include "libmisc/paths.h"
#include "libmisc/syslock.h"
#include "menu9/item_avail.h"
#include "menu9/menu9_system.h"
#include "party/glyph_draw.h"
#include "party/hud_sheets.h"
#include "party/sys_icon.h"
#include "platform/input.h"
#include "platform/system_service.h"
#include "platform/window.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_state.h"
#include "table/balance.h"
#include "table/content_packs.h"
#include "table/object_set.h"
#include "table/skill_equip.h"

namespace {

int32_t LoadRootTexture(RootRecord* root, const char* name) {
  char path[260];
  SafeFormat(path, sizeof path, "%s/%s", GetRootFolder(&root->kernel), name);
  return root->textures.LoadTexFile(path, 0, 0);
}

void SetSpacingOfEveryFont(FontRenderer* font) {
  for (int32_t i = 0; i < font->fontCount; ++i) SetFontSpacing(font, i, 0);
}

void EmptyFrame(RootRecord* root, bool withNoOpState) {
  RenderContext* kernel = &root->kernel;
  KernelBeginFrame(kernel);
  SetState(kernel, SS_DMA_SET, 0, 0);
  if (withNoOpState) SetState(kernel, kStateNoOp, 0, 0);
  SetState(kernel, kStateClear, 0, 0);
  SetState(kernel, SS_DMA_START, 0, 0);
  SetState(kernel, SS_DMA_WAIT, 0, 0);
  GetBootArea().frameShown.store(1);
  EndFrame(kernel);
  root->frameBegun = 0;
  hal::CrtRand();
}

// The steps of the start-up, each a row of the table below.

void NameThreadAndFolders(RootRecord* root) {
  RenderContext* kernel = &root->kernel;
  SetThreadName("MainThread");
  const char* override = GetBootArea().dataFolderOverride;
  if (override[0]) SafeCopyString(root->exeFolder, override, sizeof root->exeFolder);
  else GetExeFolder(root->exeFolder);
  PathStateSetAllFolders(&kernel->paths, root->exeFolder);
  SafeCopyString(GetBootArea().exeFolderText, root->exeFolder, sizeof GetBootArea().exeFolderText);
  SafeFormat(root->mapPictureFolder, sizeof root->mapPictureFolder, "%s/%s", GetRootFolder(kernel), "map/images");
}

// Loaded to memory whole; a failed load is tried once more after closing.
void MountSystemArchive(RootRecord* root) {
  RenderContext* kernel = &root->kernel;
  char archive[260];
  SafeFormat(archive, sizeof archive, "%s/%s", GetRootFolder(kernel), "subast99.xai");
  const int32_t handle = AssetMount(archive, GetRootFolder(kernel), true, true);
  if (!handle) {
    NoteLoadError(archive, "the system archive cannot be opened");
    return;
  }
  if (!AssetLoadToMemory(handle, true)) AssetCloseFile(handle);
  if (!AssetLoadToMemory(handle, true)) NoteLoadError(archive, "the system archive cannot be read");
}

void LoadGlyphSheets(RootRecord* root) {
  root->uiTextures[0] = LoadRootTexture(root, kPadGlyphSheetPath);
  root->uiTextures[1] = LoadRootTexture(root, kKeyGlyphSheetPath);
}

// The font renderer with its code dictionaries, the text renderer on it, the glyph drawers and
// the hooks through which formatted text reaches the game.
void StartFontsAndText(RootRecord* root) {
  RenderContext* kernel = &root->kernel;
  {
    char sjisToUtf8[260], utf8ToSjis[260];
    SafeFormat(sjisToUtf8, sizeof sjisToUtf8, "%s/%s", GetRootFolder(kernel), "system/fontdat/sjisutf8.dat");
    SafeFormat(utf8ToSjis, sizeof utf8ToSjis, "%s/%s", GetRootFolder(kernel), "system/fontdat/utf8sjis.dat");
    if (!InitFontRenderer(&root->font, kernel, sjisToUtf8, utf8ToSjis))
      NoteLoadError(sjisToUtf8, "a code dictionary (this or utf8sjis.dat) is missing or broken");
  }
  TextRenderer& text = root->text;
  text.owner = &root->textures;
  text.bitmapFontTexture = -1;
  text.smallFontTexture = static_cast<int16_t>(root->defaultTextures[kDefaultWhite]);
  text.padGlyphSheet = static_cast<int16_t>(root->uiTextures[0]);
  text.keyGlyphSheet = static_cast<int16_t>(root->uiTextures[1]);
  text.font = &root->font;
  root->font.currentFont = -1;
  {
    char fontPath[260];
    SafeFormat(fontPath, sizeof fontPath, "%s/%s", GetRootFolder(kernel), "system/fontdat/font.itf");
    const int32_t index = LoadFont(&root->font, fontPath);
    const bool valid = index >= 0 && index < root->font.fontCount && root->font.fonts[index].data;
    root->font.currentFont = valid ? index : -1;
    if (!valid) NoteLoadError(fontPath, "the font is missing or broken");
  }
  SetSpacingOfEveryFont(&root->font);
  SetGlyphSheets(root->uiTextures[1], root->uiTextures[0]);
  InstallGlyphDrawHooks();
  InstallUiTextureLoader();
  for (int32_t i = 0; i < kButtonGlyphCount; ++i) root->buttonGlyphs[i] = i < 32 ? i : -1;
  text.DrawIconHook = DrawIconHook;
  text.ItemLookupHook = ItemLookupHook;
  text.NumberQueryHook = NumberQueryHook;
  SetSpacingOfEveryFont(&root->font);
}

void CreateGameContext(RootRecord* root) {
  void* block = MemCalloc(1, sizeof(GameContext));
  GameContext* game = block ? new (block) GameContext{} : nullptr;
  root->game = game;
  if (!game) return;
  game->kernel = &root->kernel;
  game->font = &root->font;
  game->textures = &root->textures;
  game->sceneSlots = root->procs;
  game->padState = &root->pad;
  game->inputMask = &root->inputMask;
  game->pointer = &root->pointer;
  game->platformMode = GetPlatformRecord().mode;
  WireSceneSteps();
  GameContextCreate(game);
}

// Both tables start with empty texts; the rows of each file are placed by the header's values.
void ReadLiteralTexts(RootRecord*) {
  LiteralTextTable* tables = GetLibmiscArea().literalTables;
  for (int32_t i = 0; i < 2; ++i) LiteralTextTableFree(&tables[i]);
  for (const char*& text : GetLibmiscArea().literalTexts) text = "";
  char header[260], csv[260];
  SafeFormat(header, sizeof header, "%s", RootPath("inc/enum_rl.h"));
  SafeFormat(csv, sizeof csv, "%s", RootPath("system/lit_rtxt.csv"));
  if (!FillLiteralTexts(header, csv, GetLibmiscArea().literalTexts, kLiteralTextCount, &tables[0]))
    NoteLoadError(csv, "the literal texts are missing or broken");
  for (const char*& text : GetLibmiscArea().altLiteralTexts) text = "";
  SafeFormat(header, sizeof header, "%s", RootPath("inc/enum_al.h"));
  SafeFormat(csv, sizeof csv, "%s", RootPath("system/lit_atxt.csv"));
  if (!FillLiteralTexts(header, csv, GetLibmiscArea().altLiteralTexts, kAltLiteralTextCount, &tables[1]))
    NoteLoadError(csv, "the literal texts are missing or broken");
}

// The scene services read rows by key: up to capacity values, the row's count, -1 for a row the
// file did not fill.
int32_t PublishedBalanceByKey(const char* key, float* values, int32_t capacity) {
  const BalanceTable* table = GetBalanceTable();
  const int32_t row = FindBalanceRow(key);
  if (!table || !table->block || row < 0 || table->block[row].columns <= 0) return -1;
  const BalanceRowHeader& h = table->block[row];
  for (int32_t i = 0; i < capacity && i < h.columns; ++i) values[i] = h.values[i];
  return h.columns;
}


void ReadBalanceTable(RootRecord* root) {
  GameContext* game = root->game;
  if (!game) return;
  game->balance = static_cast<BalanceTable*>(MemCalloc(1, sizeof(BalanceTable)));
  if (!game->balance) return;
  LoadBalanceTable(game->balance);
  PublishBalanceTable(game->balance);
  BalanceRowHook() = PublishedBalanceByKey;
}

void StartInputDevices(RootRecord* root) {
  std::memset(root->inputConfig.tables, 0, sizeof root->inputConfig.tables);
  root->inputConfig.words[0] = 1;
  root->inputConfig.words[1] = 16;
  root->inputConfig.words[2] = 1;
  PollXInputPad();
  GestureRecogniserInit(root->gesture);
  GestureRecogniserReset(root->gesture);
  GestureEnableKinds(root->gesture, 2, 2);
  GestureEnableKinds(root->gesture, 60, -1);
  InitPointerControl(root->pointer, &root->gesture);
}

// Item icons, the small font, the skill icons and the other system pictures: UI textures 2-16.
void LoadUiTextures(RootRecord* root) {
  const char* names[] = {"system/itmicon1.itp", "system/itmicon2.itp", "system/ascii2l.itp", "system/if_intc2.itp",
                         nullptr, nullptr, "system/sys_cdir.itp", "system/d8_ori.zov", "system/foodeff.itp",
                         "system/map_icon.itp", "system/miniback.itp", "system/itempalette.itp",
                         "system/ui_sel_menu.itp", "system/sys_sb.itp", "system/sys_nx.itp"};
  for (int32_t i = 0; i < 15; ++i) {
    char skill[32];
    const char* name = names[i];
    if (!name) {
      SafeFormat(skill, sizeof skill, "system/sklicon%d.itp", i - 3);
      name = skill;
    }
    root->uiTextures[2 + i] = LoadRootTexture(root, name);
  }
  SetSysIconSheets(root->uiTextures[2], root->uiTextures[3]);
  // The skill icons as the map rules' icon cells read them.
  MapServices& services = GetMapServices();
  services.itemIconSheets[0] = root->uiTextures[6];
  services.itemIconSheets[1] = root->uiTextures[7];
  // The sheets of the HUD's drawers, the minimap and the menus' widgets.
  HudSheets& hud = GetHudSheets();
  hud.cameraCone = root->uiTextures[8];
  hud.mapIcons = root->uiTextures[11];
  hud.plates = root->uiTextures[14];
  hud.food = root->uiTextures[10];
  hud.battle = LoadRootTexture(root, "system/ui_btl.itp");
  hud.window = LoadRootTexture(root, "system/ui_win.itp");
  hud.miniFace = LoadRootTexture(root, "system/ui_miniface.itp");
  hud.digits = LoadRootTexture(root, "system/system01.itp");
  hud.conditions = LoadRootTexture(root, "system/cond1.itp");
  hud.white = root->defaultTextures[kDefaultWhite];
  if (root->game) {
    root->game->minimapBackTexture = root->uiTextures[12];
    root->game->fieldIconTexture = root->uiTextures[13];
    // The game's system UI sheet (the autosave label), kept for the run like the sheets above.
    root->game->uiSystemTexture = LoadRootTexture(root, "system/ui_system.itp");
    hud.system = root->game->uiSystemTexture;
  }
}

// The button glyph table from the current bindings, the code-table paths, and the save side.
void StartButtonGlyphsAndSaves(RootRecord* root) {
  if (GameContext* game = root->game) {
    int32_t table[kButtonGlyphCount];
    BuildButtonGlyphTable(game, table);
    std::memcpy(root->buttonGlyphs, table, sizeof table);
  }
  BootArea& area = GetBootArea();
  SafeCopyString(area.codeTablePaths[0], DataPath(&root->kernel.paths, "system/utf2jis.bin"),
                 sizeof area.codeTablePaths[0]);
  SafeCopyString(area.codeTablePaths[1], DataPath(&root->kernel.paths, "system/jis2utf.bin"),
                 sizeof area.codeTablePaths[1]);
  SaveMenuInit(&root->kernel, &root->font);
  GameArea& game = GetGameArea();
  game.saveReady = 1;
  game.saveBusy = 0;
  game.saveRequest.store(-1);
  SetSaveIconFolder(RootPath(""));
  // The save-slot list opens on the last slot used; the system data may name it later.
  SaveService& saves = GetSaveService();
  saves.openAtRemembered = 1;
  saves.rememberedSlot.store(-1);
  const char* empty = LiteralText(146);
  SafeCopyString(saves.emptySlotText, empty ? empty : "", sizeof saves.emptySlotText);
}

void CreateCaptureAndDefaultTextures(RootRecord* root) {
  root->menuCapture = AllocScreenBuffer(-1, -1);
  CreateDefaultTextures(root);
  root->text.smallFontTexture = static_cast<int16_t>(root->defaultTextures[kDefaultWhite]);
  // The HUD orbs' two pictures.
  const int32_t orbs[2] = {LoadRootTexture(root, "system/sys_ripple.itp"),
                           LoadRootTexture(root, "system/sys_ripple.itp")};
  SetHudOrbTextures(orbs);
  int32_t* weather = GetFieldObjArea().weatherTextures;
  const char* const names[4] = {"system/sy_rain.itp", "system/sy_snow.itp", "system/sy_spore.itp",
                                "system/sy_rippl.itp"};
  for (int32_t i = 0; i < 4; ++i) weather[i] = -1;
  for (int32_t i = 0; i < 4; ++i) weather[i] = LoadRootTexture(root, names[i]);
}

// Set up once per process: a second boot keeps the settings and says so.
void SetUpScreenShots(RootRecord* root) {
  ScreenShotSettings& shot = GetBootArea().screenShot;
  if (shot.tag == kScreenShotTag) {
    ErrorLog("CScreenShotCtrl has already initialized\n");
    return;
  }
  if (shot.tag != ~kScreenShotTag) std::memset(shot.texts, 0, sizeof shot.texts);
  shot.tag = kScreenShotTag;
  const char* logo = root->kernel.picture.displayHeight <= 1080 ? "savefile/sslogo.png" : "savefile/sslogo2.png";
  SafeCopyString(shot.logoPath, RootPath(logo), sizeof shot.logoPath);
  shot.mode = 3;
}

hal::WindowHandle GameWindowHandle() { return GetGameWindow() ? GetGameWindow()->hwnd : nullptr; }

void ShowGameWindow(RootRecord* root) {
  if (hal::WindowHandle window = GameWindowHandle()) {
    hal::ShowWindow(window, hal::ShowCommand::kShow);
    hal::SetFocus(window);
  }
  root->bootTime = hal::TickCountMs();
}

// The output the command line chose: the capture file, the device or the null sink.
// A capture file that cannot be written is said once and fails the run (the sound plays on
// through the null sink). Called on the sound engine's thread.
// A headless run's sound clocks: the run's loop frames, a 60th of a second each (6000 counts a
// second, so a 10 ms pass is 60 of them); their sleep waits a millisecond for the next frame.
// The sound threads read the frames the main loop has begun to mix, the sink the frames it may
// mix.
class CaptureFrameClock final : public hal::Clock {
 public:
  explicit CaptureFrameClock(const std::atomic<int64_t>* frames) : frames_(frames) {}
  int64_t Counter() const override { return frames_->load(std::memory_order_acquire) * 100; }
  int64_t Frequency() const override { return 6000; }
  void Sleep(uint32_t ms) const override { hal::SystemClock().Sleep(ms); }
  void SleepUntil(int64_t counter) const override {
    if (Counter() < counter) hal::SystemClock().Sleep(1);
  }

 private:
  const std::atomic<int64_t>* frames_;
};

const CaptureFrameClock& SoundFrameClock() {
  static const CaptureFrameClock frames(&GetBootArea().captureFrames);
  return frames;
}

const CaptureFrameClock& MixFrameClock() {
  static const CaptureFrameClock frames(&GetBootArea().mixFrames);
  return frames;
}

std::unique_ptr<hal::audio::Sink> BootAudioSink(void*) {
  BootArea& area = GetBootArea();
  int error = 0;
  auto sink = hal::audio::MakeSink(static_cast<hal::audio::SinkChoice>(area.audioSink), area.audioCapturePath, &error,
                                   area.soundInStep ? &MixFrameClock() : nullptr);
  if (error != 0) {
    LogOutputRefusal("--audio-capture", area.audioCapturePath, error);
    area.audioCaptureFailed.store(true);
  }
  if (area.soundInStep) area.stepSink.store(sink.get());
  return sink;
}

// AppActive: the window procedure's last activation state (main thread) read by the Sound thread.
int32_t BootAppActive() {
  CWindow* window = GetGameWindow();
  if (!window || !window->hwnd) return 1;  // no window: nothing can deactivate the program
  return std::atomic_ref<int32_t>(window->appActive).load(std::memory_order_relaxed);
}

// The sound engine on the chosen output, then the executable's folder as the current one.
void StartSound(RootRecord* root) {
  SoundEngineConfig config;
  config.makeSink = BootAudioSink;
  config.appActive = BootAppActive;
  // Fades, and how old a play request may grow, count the frames too.
  if (GetBootArea().soundInStep) config.clock = &SoundFrameClock();
  root->sound.Configure(config);
  root->sound.Init();
  SetMovieSound(&root->sound);
  SetCurrentFolder(&root->kernel.paths, root->exeFolder);
}

void DrawTwoEmptyFrames(RootRecord* root) {
  EmptyFrame(root, true);
  EmptyFrame(root, false);
}

// Textures loaded so far stay through the group releases of later scenes.
void KeepBootTextures(RootRecord* root) {
  if (!GetSystemServiceCore()) ErrorLog("SystemServiceCore is unavailable!!\n");
  CTexMgr& textures = root->textures;
  SysLockGuard guard(&textures.lock);
  for (int32_t i = 0; i < TexSlotCount; ++i)
    if (textures.names[i][0] && textures.keep[i] == 0) textures.keep[i] = 1;
}

void StartGameContext(RootRecord* root) {
  GameContext* game = root->game;
  if (!game) return;
  BeginLoadingScreen(game, 1);
  BindGameMusic(root);
  BindGameSound();
  GameContextInit(game);
  // The menu system lives with the context: its trees, screens, textures and effect file.
  if (auto* menu = new (std::nothrow) Menu9System()) {
    game->menu = menu;
    Menu9Init(menu, game);
  }
  // The dungeon parts close the context's start-up tables (the field is loaded after the game).
  LoadRandomDungeonParts(game->objectSets->scriptText, "text/randun_parts.csv", "text/randun_data.dat");
  root->bootStepFlag = 0;
  RunAfterLoadList(game);
  EndLoadingScreen(game);
}

// Additional content packs, under their own loading picture.
void LoadContentPacks(RootRecord* root) {
  GameContext* game = root->game;
  if (!game) return;
  const int32_t picture = game->loadingPicture;
  game->loadingFlag = 1;
  game->loadingPicture = 45;
  BeginLoadingScreen(game, 2);
  DlcPackScan(game->dlc.get());
  MergePackEquipTables(game->dlc.get(), game->equip.get());
  EndLoadingScreen(game);
  game->loadingFlag = 0;
  game->loadingPicture = picture;
}

// Once more now that the script texts are loaded.
void BuildItemAvailability(RootRecord* root) {
  if (GameContext* game = root->game) Menu9BuildItemAvailTable(static_cast<Menu9System*>(game->menu));
}

// A step of the start-up: its name, shown in the call log when traced, and what it does. A new
// subsystem adds its row here.
struct BootStep {
  const char* name;
  bool traced;
  void (*start)(RootRecord* root);
};

constexpr BootStep kBootSteps[] = {
    {"thread name and folders", false, NameThreadAndFolders},
    {"AssetMount", true, MountSystemArchive},
    {"glyph sheets", false, LoadGlyphSheets},
    {"InitFontRenderer", true, StartFontsAndText},
    {"GameContextCreate", true, CreateGameContext},
    {"LiteralTexts", true, ReadLiteralTexts},
    {"LoadBalanceTable", true, ReadBalanceTable},
    {"input devices", false, StartInputDevices},
    {"LoadUiTextures", true, LoadUiTextures},
    {"button glyphs and saves", false, StartButtonGlyphsAndSaves},
    {"capture and default textures", false, CreateCaptureAndDefaultTextures},
    {"screen shots", false, SetUpScreenShots},
    {"show the window", false, ShowGameWindow},
    {"CSoundInit", true, StartSound},
    {"two empty frames", false, DrawTwoEmptyFrames},
    {"keep boot textures", false, KeepBootTextures},
    {"effect system", false, WireEffects},
    {"GameContextInit", true, StartGameContext},
    {"script machine", false, WireScriptMachine},
    {"content packs", false, LoadContentPacks},
    {"Menu9BuildItemAvailTable", true, BuildItemAvailability},
    {"character area", false, WireCharacters},
    // Before the front end, whose frame pass then leads to the menus'.
    {"menu system", false, WireMenu9},
    {"front-end pop-ups", false, [](RootRecord* root) {
       WireFrontEnd(root);
       if (root->game) {
         const PathState* paths = GetPathState();
         ChatterFacesPreload(root->game->chatterFaces.get(), &root->textures, paths ? paths->dataFolder : ".");
       }
     }},
    {"area change", false, WireAreaChange},
    {"field and party", false, WireFieldParty},
};

}  // namespace

void SetBootDataFolder(const char* folder) {
  BootArea& area = GetBootArea();
  SafeCopyString(area.dataFolderOverride, folder ? folder : "", sizeof area.dataFolderOverride);
}

int32_t BootGame(RootRecord* root) {
  BootTrace("BootGame");
  for (const BootStep& step : kBootSteps) {
    if (step.traced) BootTrace(step.name);
    step.start(root);
  }
  return 0;
}
