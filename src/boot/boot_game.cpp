#include <atomic>
#include <cstring>
#include <new>

#include "boot/main_loop.h"
#include "boot/root_record.h"
#include "hal/clock.h"
#include "hal/crt_rand.h"
#include "hal/window.h"
#include "libmisc/asset.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/literal.h"
#include "libmisc/paths.h"
#include "libmisc/syslock.h"
#include "menu9/item_avail.h"
#include "monster/balance.h"
#include "party/glyph_draw.h"
#include "party/sys_icon.h"
#include "platform/input.h"
#include "platform/system_service.h"
#include "platform/window.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_state.h"
#include "table/content_packs.h"

namespace {

char g_dataFolderOverride[520];
char g_exeFolderText[260];
char g_codeTablePaths[2][260];
int32_t g_rippleTextures[2] = {-1, -1};
int32_t g_weatherTextures[4] = {-1, -1, -1, -1};
uint32_t g_bootTime = 0;
LiteralTextTable g_keptTexts[2] = {};

// The screen-shot settings: the logo stamped on saved screen shots.
struct ScreenShotSettings {
  uint32_t tag;
  char texts[2][2][64];
  char logoPath[260];
  int32_t mode;
};
constexpr uint32_t kScreenShotTag = 0x53534354u;
ScreenShotSettings g_screenShot = {};

// The save side's start values.
int32_t g_saveReady = 0;
int32_t g_saveBusy = 0;
std::atomic<int32_t> g_saveRequest{0};

int32_t LoadRootTexture(RootRecord* root, const char* name) {
  char path[260];
  SafeFormat(path, sizeof path, "%s/%s", GetRootFolder(&root->kernel), name);
  return root->textures.LoadTexFile(path, 0, 0);
}

void SetSpacingOfEveryFont(FontRenderer* font) {
  for (int32_t i = 0; i < font->fontCount; ++i) SetFontSpacing(font, i, 0);
}

// Both tables start with empty texts; the rows of each file are placed by the header's values.
void ReadLiteralTexts() {
  for (LiteralTextTable& kept : g_keptTexts) LiteralTextTableFree(&kept);
  for (const char*& text : g_literalTexts) text = "";
  char header[260], csv[260];
  SafeFormat(header, sizeof header, "%s", RootPath("inc/enum_rl.h"));
  SafeFormat(csv, sizeof csv, "%s", RootPath("system/lit_rtxt.csv"));
  FillLiteralTexts(header, csv, g_literalTexts, kLiteralTextCount, &g_keptTexts[0]);
  for (const char*& text : g_altLiteralTexts) text = "";
  SafeFormat(header, sizeof header, "%s", RootPath("inc/enum_al.h"));
  SafeFormat(csv, sizeof csv, "%s", RootPath("system/lit_atxt.csv"));
  FillLiteralTexts(header, csv, g_altLiteralTexts, kAltLiteralTextCount, &g_keptTexts[1]);
}

void EmptyFrame(RootRecord* root, bool withDepthState) {
  RenderContext* kernel = &root->kernel;
  KernelBeginFrame(kernel);
  SetState(kernel, 25, 0, 0);
  if (withDepthState) SetState(kernel, 24, 0, 0);
  SetState(kernel, 22, 0, 0);
  SetState(kernel, 30, 0, 0);
  SetState(kernel, 28, 0, 0);
  EndFrame(kernel);
  root->frameBegun = 0;
  hal::CrtRand();
}

}  // namespace

void SetBootDataFolder(const char* folder) {
  SafeCopyString(g_dataFolderOverride, folder ? folder : "", sizeof g_dataFolderOverride);
}

int32_t BootGame(RootRecord* root) {
  RenderContext* kernel = &root->kernel;
  BootTrace("BootGame");
  // 1-3: thread name, folders.
  SetThreadName("MainThread");
  if (g_dataFolderOverride[0]) SafeCopyString(root->exeFolder, g_dataFolderOverride, sizeof root->exeFolder);
  else GetExeFolder(root->exeFolder);
  PathStateSetAllFolders(&kernel->paths, root->exeFolder);
  SafeCopyString(g_exeFolderText, root->exeFolder, sizeof g_exeFolderText);
  SafeFormat(root->mapPictureFolder, sizeof root->mapPictureFolder, "%s/%s", GetRootFolder(kernel), "map/images");

  // 4: the system archive, into memory.
  BootTrace("AssetMount");
  {
    char archive[260];
    SafeFormat(archive, sizeof archive, "%s/%s", GetRootFolder(kernel), "subast99.xai");
    const int32_t handle = AssetMount(archive, GetRootFolder(kernel), true, true);
    if (handle) {
      if (!AssetLoadToMemory(handle, true)) AssetCloseFile(handle);
      AssetLoadToMemory(handle, true);
    }
  }

  // 5-7: glyph sheets, fonts, the button glyph table and the text hooks.
  root->uiTextures[0] = LoadRootTexture(root, kPadGlyphSheetPath);
  root->uiTextures[1] = LoadRootTexture(root, kKeyGlyphSheetPath);
  BootTrace("InitFontRenderer");
  {
    char sjisToUtf8[260], utf8ToSjis[260];
    SafeFormat(sjisToUtf8, sizeof sjisToUtf8, "%s/%s", GetRootFolder(kernel), "system/fontdat/sjisutf8.dat");
    SafeFormat(utf8ToSjis, sizeof utf8ToSjis, "%s/%s", GetRootFolder(kernel), "system/fontdat/utf8sjis.dat");
    InitFontRenderer(&root->font, kernel, sjisToUtf8, utf8ToSjis);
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

  // 8: the game context.
  BootTrace("GameContextCreate");
  void* block = MemCalloc(1, sizeof(GameContext));
  GameContext* game = block ? new (block) GameContext{} : nullptr;
  root->game = game;
  if (game) {
    game->kernel = kernel;
    game->font = &root->font;
    game->textures = &root->textures;
    game->sceneSlots = root->procs;
    game->padState = &root->pad;
    GameContextCreate(game);
  }

  // 9-10: literal texts, the balance table.
  BootTrace("LiteralTexts");
  ReadLiteralTexts();
  BootTrace("LoadBalanceTable");
  if (game) {
    game->balance = static_cast<BalanceTable*>(MemCalloc(1, sizeof(BalanceTable)));
    if (game->balance) LoadBalanceTable(game->balance);
  }

  // 11: input configuration, pads, gestures, pointer.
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

  // 12: the UI textures.
  BootTrace("LoadUiTextures");
  {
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
  }

  // 13-15: button glyphs from the bindings, code tables, the save side.
  if (game) {
    int32_t table[kButtonGlyphCount];
    BuildButtonGlyphTable(game, table);
    std::memcpy(root->buttonGlyphs, table, sizeof table);
  }
  SafeCopyString(g_codeTablePaths[0], DataPath(&kernel->paths, "system/utf2jis.bin"), sizeof g_codeTablePaths[0]);
  SafeCopyString(g_codeTablePaths[1], DataPath(&kernel->paths, "system/jis2utf.bin"), sizeof g_codeTablePaths[1]);
  SaveMenuInit(kernel, &root->font);
  g_saveReady = 1;
  g_saveBusy = 0;
  g_saveRequest.store(-1);
  SetSaveIconFolder(RootPath(""));

  // 16-17: menu capture, default textures, ripple and weather textures.
  root->menuCapture = AllocScreenBuffer(-1, -1);
  CreateDefaultTextures(root);
  text.smallFontTexture = static_cast<int16_t>(root->defaultTextures[kDefaultWhite]);
  g_rippleTextures[0] = LoadRootTexture(root, "system/sys_ripple.itp");
  g_rippleTextures[1] = LoadRootTexture(root, "system/sys_ripple.itp");
  for (int32_t& t : g_weatherTextures) t = -1;
  {
    const char* weather[] = {"system/sy_rain.itp", "system/sy_snow.itp", "system/sy_spore.itp", "system/sy_rippl.itp"};
    for (int32_t i = 0; i < 4; ++i) g_weatherTextures[i] = LoadRootTexture(root, weather[i]);
  }

  // 18: screen-shot settings.
  if (g_screenShot.tag != kScreenShotTag) {
    if (g_screenShot.tag != ~kScreenShotTag) std::memset(g_screenShot.texts, 0, sizeof g_screenShot.texts);
    g_screenShot.tag = kScreenShotTag;
    const char* logo = kernel->picture.displayHeight <= 1080 ? "savefile/sslogo.png" : "savefile/sslogo2.png";
    SafeCopyString(g_screenShot.logoPath, RootPath(logo), sizeof g_screenShot.logoPath);
    g_screenShot.mode = 3;
  } else {
    ErrorLog("CScreenShotCtrl has already initialized\n");
  }

  // 19-21: the window shown, the sound engine, the current folder.
  hal::WindowHandle window = GetGameWindow() ? GetGameWindow()->hwnd : nullptr;
  if (window) {
    hal::ShowWindow(window, hal::ShowCommand::kShow);
    hal::SetFocus(window);
  }
  g_bootTime = hal::TickCountMs();
  BootTrace("CSoundInit");
  root->sound.Init(window);
  SetCurrentFolder(&kernel->paths, root->exeFolder);

  // 22: two empty frames.
  EmptyFrame(root, true);
  EmptyFrame(root, false);

  // 23-24.
  if (!GetSystemServiceCore()) ErrorLog("SystemServiceCore is unavailable!!\n");
  {
    CTexMgr& textures = root->textures;
    SysLockGuard guard(&textures.lock);
    for (int32_t i = 0; i < TexSlotCount; ++i)
      if (textures.names[i][0] && textures.keep[i] == 0) textures.keep[i] = 1;
  }

  // 25-26: the game context's start and the additional content, each under a loading screen.
  if (game) {
    BootTrace("GameContextInit");
    BeginLoadingScreen(game, 1);
    GameContextInit(game);
    root->bootStepFlag = 0;
    RunAfterLoadList(game);
    EndLoadingScreen(game);

    const int32_t picture = game->loadingPicture;
    game->loadingFlag = 1;
    game->loadingPicture = 45;
    BeginLoadingScreen(game, 2);
    DlcPackScan();
    MergePackEquipTables();
    EndLoadingScreen(game);
    game->loadingFlag = 0;
    game->loadingPicture = picture;

    // 27.
    BootTrace("Menu9BuildItemAvailTable");
    game->menu = static_cast<MenuData*>(MemCalloc(1, sizeof(MenuData)));
    if (game->menu) Menu9BuildItemAvailTable(game->menu);
  }
  return 0;
}
