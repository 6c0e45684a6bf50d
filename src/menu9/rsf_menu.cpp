#include "menu9/rsf_menu.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/menu_commands.h"
#include "game/progress_commands.h"
#include "game/scene_hooks.h"
#include "game/scene_start.h"
#include "game/scene_tick_hooks.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"
#include "libmisc/run_trace.h"
#include "menu9/draw_prims.h"
#include "menu9/menu9_area.h"
#include "menu9/sprites.h"
#include "field/field_area.h"
#include "party/party_formation.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "chara/char_mgr.h"
#include "field/async_load.h"
#include "field/render_targets.h"
#include "game/context_services.h"
#include "menu9/menu9_node.h"
#include "model/node.h"
#include "model/node_draw.h"
#include "render/kernel/atode.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/user_target.h"

namespace {

struct SceneName {
  int32_t type;
  const char* name;
};
constexpr SceneName kSceneNames[] = {
    {3, "FLA/MENU/TEST"},    {4, "FLA/MENU/MAIN"},      {5, "FLA/MENU/SHOP"},   {6, "FLA/MENU/MEQUIP"},
    {7, "FLA/MENU/MSKILL"},  {8, "FLA/MENU/MABILITY"},  {10, "FLA/MENU/MDIARY"}, {11, "FLA/MENU/MITEM"},
    {12, "FLA/MENU/MSYS"},   {14, "FLA/MENU/MGALLERY"},
};

CTexMgr* RsfMenuTextures() {
  const GameContext* context = GetMenu9Area().game;
  return context && context->textures ? context->textures : CurrentTexMgr();
}

// Slot 10 and 9 of the players: a target of the manager, made at the render size on first use,
// or the target the 2D pass drew into before.
void SelectTarget(int32_t target) {
  const GameContext* context = GetMenu9Area().game;
  RenderContext* kernel = context ? context->kernel : nullptr;
  if (!kernel) return;
  RsfMenuManager& m = GetRsfMenuArea().manager;
  TargetSelection& cache = GetFieldArea().selection;
  GameContext* game = GetMenu9Area().game;
  if (target < 0) {
    if (!m.passSaved) return;
    if (m.passMode == RTM_USERTARGET && m.passTarget) SelectUserTarget(game, m.passTarget, m.passScale, false);
    else SelectBackBuffer(game);
    m.passSaved = false;
    return;
  }
  const int32_t w = kernel->picture.renderWidth, h = kernel->picture.renderHeight;
  if (!m.targets[target] && w > 0 && h > 0) {
    RenderTargetDesc desc;
    desc.width = w;
    desc.height = h;
    desc.alpha = 1;
    desc.name = target == 0 ? "rsfrt0" : "rsfrt1";
    m.targets[target] = CreateUserRenderTarget(kernel, &desc);
  }
  if (!m.targets[target]) return;
  if (!m.passSaved) {
    m.passSaved = true;
    m.passMode = cache.mode, m.passTarget = cache.target, m.passScale = cache.scale;
  }
  SelectUserTarget(game, m.targets[target], 0, false);
  SetState(kernel, kStateClear, 0, 0);
  SetViewport(kernel, 0, 0, w, h);
}

int32_t TargetTexture(int32_t target) {
  const UserRenderTarget* t = target >= 0 && target < 2 ? GetRsfMenuArea().manager.targets[target] : nullptr;
  return t ? t->texture : -1;
}

// Icon views are characters of the arrangement pool named "ICVIEW_" + their file, with object
// flag 8.
void* FindIconObject(const char* name) {
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  for (int32_t j = 0; pool.items && j < pool.count; ++j) {
    CCharMgr* chr = AsCharMgr(static_cast<CArrangeBase*>(pool.items[j]));
    if (chr && (chr->m_objFlags & 0x8) && std::strcmp(chr->m_name, name) == 0) return chr;
  }
  return nullptr;
}

void RequestIconObject(const char* name, const char* model, const char* motion) {
  AsyncCharRequest r;
  r.name = name;
  r.display = model;
  r.cls = "ic_obj";
  r.options = "FH---SNRAPCMT";
  r.motionSet = model;
  r.motionScript = motion;
  r.kind = 4;
  r.pos[0] = -999999.0f;
  AsyncLoadRequestAdd(r);
}

// Out of sight at once, released once the frames that may still draw it are done.
void ReleaseIconObject(void* object) {
  auto* chr = static_cast<CCharMgr*>(object);
  if (GetAtodeRecord()) SetAtode(10u, static_cast<CArrangeBase*>(chr), 0);
  chr->SetPos(-999999.0f, 0.0f, 0.0f);
}

// A model or icon view's model: the world of the view folded into its camera, then the model
// drawer's passes. An icon view's "root" subtree is shown (state bit 0x8000 cleared).
void DrawViewModel(void* model, int32_t mode, const Matrix44& world, const Matrix44& view, const Matrix44& projection,
                   float alpha) {
  CNode* root = nullptr;
  if (mode == 3) {
    auto* chr = static_cast<CCharMgr*>(model);
    root = chr ? chr->m_model : nullptr;
    int32_t counter = 0;
    if (CNode* shown = root ? root->FindNode("root", &counter) : nullptr) shown->ClearState(0x8000);
  } else {
    root = static_cast<CNode*>(model);
  }
  if (!root) return;
  Matrix44 placed;
  MatrixMultiply(&world, &placed, &view);
  const Vec4 tint{1.0f, 1.0f, 1.0f, alpha};
  root->Draw(&placed, &projection, -1, &tint, nullptr, 0, 0);
  for (int32_t pass = 0; pass <= 4; ++pass) DrawModelPass(pass);
  Menu9SetMenuStates();
}

}  // namespace

void RsfBindGameHooks(RsfRuntime* runtime) {
  runtime->loadTexture = [](const char* path) {
    CTexMgr* t = RsfMenuTextures();
    return t ? t->LoadTexFile(path, 0, 0) : -1;
  };
  runtime->releaseTexture = [](int32_t slot) { Menu9ReleaseTextureSlot(slot, true); };
  runtime->textureWidth = [](int32_t slot) {
    CTexMgr* t = RsfMenuTextures();
    return t ? TexWidth(t, slot) : 0;
  };
  runtime->textureHeight = [](int32_t slot) {
    CTexMgr* t = RsfMenuTextures();
    return t ? TexHeight(t, slot) : 0;
  };
  runtime->selectTarget = SelectTarget;
  runtime->findIconObject = FindIconObject;
  runtime->findTexture = [](const char* name) {
    CTexMgr* t = RsfMenuTextures();
    const int32_t slot = t ? FindTexByName(t, name, 1) : -1;
    if (slot >= 0) AddTexRef(t, slot);
    return slot;
  };
  runtime->drawModel = DrawViewModel;
  runtime->requestIconObject = RequestIconObject;
  runtime->releaseIconObject = ReleaseIconObject;
  runtime->targetTexture = TargetTexture;
}

namespace {

// The last finished picture into the shared "mencap" texture, and the menu's blurred picture of
// it; without a kernel or textures the menu has no background.
void CaptureBackground(RsfMenu* menu) {
  const GameContext* context = GetMenu9Area().game;
  RenderContext* kernel = context ? context->kernel : nullptr;
  CTexMgr* textures = RsfMenuTextures();
  if (!kernel || !textures) return;
  int32_t slot = FindTexByName(textures, "mencap", 1);
  if (slot >= 0)
    AddTexRef(textures, slot);
  else
    slot = CreateScreenTex(kernel, nullptr, "mencap", -1, -1);
  if (slot < 0) return;
  CopyScreenToTex(kernel, slot);
  menu->captureSlot = slot;
  BlurredPictureCreate(&menu->picture, textures, slot);
  menu->picturePresent = 1;
  menu->pictureEnabled = 1;
}

void ReleaseBackground(RsfMenu* menu) {
  if (menu->picturePresent) BlurredPictureRelease(&menu->picture);
  menu->picturePresent = 0;
  if (menu->captureSlot >= 0) Menu9ReleaseTextureSlot(menu->captureSlot, true);
  menu->captureSlot = -1;
}

RsfMenu* MenuOf(GameScene* scene) {
  return scene && RsfIsSceneMenuType(scene->menuType) ? static_cast<RsfMenu*>(scene->menuHandle) : nullptr;
}

bool RsfMenuStep(GameScene* scene, int32_t, int32_t, float) {
  if (!scene || !scene->menuHandle) return false;
  if (RsfRuntime* runtime = GetRsfMenuArea().runtime) {
    runtime->context.step = scene->baseStep > 0.0f ? scene->baseStep : 1.0f;
    runtime->frameStep = runtime->context.step;
  }
  return RsfMenuUpdate(static_cast<RsfMenu*>(scene->menuHandle)) == 1;
}

void RsfReleaseMenu(GameScene*, int32_t, void* handle) { RsfCloseMenu(static_cast<RsfMenu*>(handle)); }

void RsfFramePass(GameScene* scene, FramePass pass, int32_t arg) {
  if (pass == FramePass::kMenuScene) {
    RsfDrawMenu(scene);
    return;
  }
  if (auto next = GetRsfMenuArea().nextFramePass) next(scene, pass, arg);
}

}  // namespace

RsfMenuArea& GetRsfMenuArea() {
  static RsfMenuArea area;
  return area;
}

RsfRuntime* RsfCurrentRuntime() {
  RsfMenuArea& area = GetRsfMenuArea();
  if (area.runtime) return area.runtime;
  const PathState* paths = GetPathState();
  const char* folder = paths && paths->dataFolder[0] ? paths->dataFolder : ".";
  char path[512];
  SafeFormat(path, sizeof path, "%s/%s", folder, kRsfNameTableFile);
  RsfNameEntry* rows = nullptr;
  const int32_t count = RsfReadNameTable(path, &rows);
  area.runtime = RsfRuntimeCreate(rows, count);
  delete[] rows;
  if (area.runtime) {
    SafeCopyString(area.runtime->dataFolder, folder, sizeof area.runtime->dataFolder);
    RsfBindGameHooks(area.runtime);
  }
  return area.runtime;
}

void RsfSetRuntime(RsfRuntime* runtime) {
  RsfMenuArea& area = GetRsfMenuArea();
  if (area.runtime && area.runtime != runtime) RsfRuntimeDestroy(area.runtime);
  area.runtime = runtime;
}

const char* RsfMenuSceneName(int32_t type) {
  for (const SceneName& s : kSceneNames) {
    if (s.type == type) return s.name;
  }
  return nullptr;
}

bool RsfIsSceneMenuType(int32_t type) { return (type >= 3 && type <= 12 && type != 9) || type == 14; }

int32_t RsfOpenMenu(GameScene* scene, const uint8_t* argument) {
  if (!scene) return 1;
  // The caller names the new menu's type before the old menu goes.
  const int32_t type = scene->menuType;
  CloseSceneMenu(scene);
  scene->menuType = type;
  scene->screenMode = 1;
  if (!scene->menuHandle) {
    auto* menu = new (std::nothrow) RsfMenu();
    if (!menu) return 1;
    menu->scene = scene;
    scene->menuHandle = menu;
    FixPartyFormation(scene);
    RsfRuntime* runtime = RsfCurrentRuntime();
    const char* name = RsfMenuSceneName(type);
    const int32_t index = name && runtime ? RsfFindSceneName(runtime, name) : -1;
    if (index < 0) {
      ErrorLog("!!! invalid menu\n");
      // Closed here: the scene's release passes types that are no scene menus to other areas.
      RsfCloseMenu(menu);
      scene->menuHandle = nullptr;
      scene->menuType = 0;
      scene->screenMode = 0;
      scene->menuActive = 0;
      return 1;
    }
    RsfMenuManager& manager = GetRsfMenuArea().manager;
    manager.flags &= ~kRsfManagerClose;
    manager.openFlag = argument ? 1 : 0;
    if (argument) std::memcpy(manager.openArgument, argument, sizeof manager.openArgument);
    auto* player = new (std::nothrow) CRsf();
    RsfBlock* block = RsfAlloc(&runtime->heap, sizeof(RsfResourceRecord), false);
    if (player && block) {
      player->Initialise(runtime);
      player->draw = &manager.draw;
      auto* record = new (RsfPayload(block)) RsfResourceRecord{};
      record->kind = kRsfSubScene;
      record->id = static_cast<uint16_t>(index);
      record->resource = RsfAcquire(runtime, nullptr, record, nullptr);
      RsfRecordUse(record);
      player->record = record;
      RsfSceneRecord* sceneRecord = record->resource ? record->resource->scene : nullptr;
      if (sceneRecord) {
        player->scene = &sceneRecord->scene;
        player->top = RsfInstantiate(player, record);
        menu->player = player;
        menu->record = record;
        CaptureBackground(menu);
        RUN_TRACE_EVENT("scene menu open %s", name);
      } else {
        RsfRecordUnuse(record);
        RsfFree(record);
        delete player;
      }
    } else {
      delete player;
      if (block) RsfFree(RsfPayload(block));
    }
    menu->running = 0;
  }
  scene->menuActive = 0;
  return 0;
}

int32_t RsfMenuUpdate(RsfMenu* menu) {
  if (!menu) return 1;
  menu->running = 0;
  CRsf* player = menu->player;
  if (!player) {
    // A scene that could not be read ends its menu instead of holding the scene for good.
    if (!menu->loggedEmpty) ErrorLog("rsb menu without a scene: closed\n");
    menu->loggedEmpty = 1;
    return 1;
  }
  RsfMenuManager& manager = GetRsfMenuArea().manager;
  RsfRuntime* runtime = RsfRuntimeOf(player);
  auto ends = [&] { return runtime && (runtime->flags & kRsfFlagAbort) ? 0 : 1; };
  if ((manager.flags & kRsfManagerClose) || !player->context) return ends();
  RsfService(runtime);
  if (runtime->flags & kRsfFlagAbort) return 0;
  if (!player->scene || !player->top || !player->top->scene) return ends();
  if (player->PreUpdate() && !player->context->updating) {
    player->context->updating = 1;
    RsfUpdateInstance(player, player->top, false);
    player->context->updating = 0;
    if (runtime->flags & kRsfFlagAbort) return 0;
    if (!player->top) return ends();
    player->context->counter = 0;
  }
  menu->running = 1;
  if ((manager.flags & kRsfManagerFullScreen) && menu->scene) menu->scene->screenMode = 4;
  return 0;
}

void RsfCloseMenu(RsfMenu* menu) {
  if (!menu) return;
  RsfRuntime* runtime = GetRsfMenuArea().runtime;
  if (CRsf* player = menu->player) {
    RUN_TRACE_EVENT("scene menu close");
    RsfDestroyInstance(player->top);
    player->top = nullptr;
    if (player->record) {
      RsfRecordUnuse(player->record);
      RsfFree(player->record);
    }
    player->scene = nullptr;
    player->record = nullptr;
    delete player;
  }
  ReleaseBackground(menu);
  delete menu;
  RsfReleaseTargets();
  if (runtime) RsfService(runtime);
}

void RsfReleaseTargets() {
  RsfMenuManager& m = GetRsfMenuArea().manager;
  const GameContext* context = GetMenu9Area().game;
  for (UserRenderTarget*& t : m.targets) {
    // A frame in flight may still read the target: the release waits for it when it can.
    if (t && GetAtodeRecord()) SetAtode(kAtodeBlurTarget, t, 1);
    else if (t && context && context->kernel) ReleaseUserRenderTarget(context->kernel, t);
    t = nullptr;
  }
  m.passSaved = false;
}

void RsfDrawFade() {
  RsfDrawRecord& d = GetRsfMenuArea().manager.draw;
  if (d.steps <= 0) return;
  if (d.fadeIn) {
    if (d.step < d.steps) ++d.step;
  } else if (d.step > 0) {
    --d.step;
  }
  const float alpha = d.maxAlpha * static_cast<float>(d.step) / static_cast<float>(d.steps);
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  const int32_t white = canvas.defaultTexture ? canvas.defaultTexture() : -1;
  const float black[4] = {0.0f, 0.0f, 0.0f, static_cast<float>(static_cast<int32_t>(alpha * 255.0f)) / 255.0f};
  Menu9Vertex v[6];
  const int32_t n = Menu9BuildQuad(v, 0, 0, 1920, 1080, 0, 0, 0, 0, 1, 1, nullptr);
  Menu9DrawQuad(white, v, n, 0, black, nullptr);
}

void RsfDrawBackground(RsfMenu* menu) {
  if (!menu->picturePresent || !menu->pictureEnabled || !menu->running) return;
  const bool out = (GetRsfMenuArea().manager.flags & kRsfManagerBlurOut) != 0;
  menu->blurLevel = std::clamp(menu->blurLevel + (out ? -kRsfBlurStep : kRsfBlurStep), 0.0f, kRsfBlurMax);
  BlurredPictureDraw(&menu->picture, menu->blurLevel, 0xFFFFFFu);
}

void RsfDrawMenu(GameScene* scene) {
  RsfMenu* menu = MenuOf(scene);
  if (!menu || !menu->player) return;
  // The equipment, skill and ability scenes (6-8) are not drawn by the 2D pass.
  const int32_t type = scene->menuType;
  if (type >= 6 && type <= 8) return;
  RsfDrawBackground(menu);
  menu->player->Draw();
  RsfDrawFade();
}

bool GalleryFindEntry(const GalleryEntry* entries, int32_t count, const uint8_t* unlocked, int32_t unlockedCount,
                      int32_t key, int32_t* out) {
  bool found = false;
  for (int32_t i = 0; entries && i < count; ++i) {
    const GalleryRow r = GalleryRowOf(entries[i]);
    if (i > 0) {
      const GalleryRow before = GalleryRowOf(entries[i - 1]);
      if ((r.group != before.group || r.subGroup != before.subGroup) && found) return true;
    }
    if (r.id == key) {
      found = true;
      continue;
    }
    if (found) {
      const bool open = r.flag == -1 || (r.flag >= 0 && r.flag < unlockedCount && unlocked && unlocked[r.flag] != 0);
      if (open) {
        if (out) *out = r.id;
        return false;
      }
    }
  }
  return true;
}

bool GalleryFindEntry(const GameContext* context, int32_t key, int32_t* out) {
  const TextTables* notes = context ? context->notes.get() : nullptr;
  if (!notes) return true;
  return GalleryFindEntry(notes->galleries, notes->galleryCount, context->galleryUnlocked, kGalleryUnlockBytes, key,
                          out);
}

void InstallRsfMenuHooks() {
  RsfMenuArea& area = GetRsfMenuArea();
  // Each run reads its own name table; the last run's textures went with its texture manager.
  if (area.runtime) {
    area.runtime->releaseTexture = nullptr;
    RsfSetRuntime(nullptr);
  }
  area.manager = RsfMenuManager{};
  SceneTickHooks& tick = GetSceneTickHooks();
  SceneHooks& scene = GetSceneHooks();
  FrameDrawHooks& frame = GetFieldArea().frameHooks;
  for (int32_t type = 1; type < kSceneMenuTypeCount; ++type) {
    if (!RsfIsSceneMenuType(type)) continue;
    tick.menuSteps[type] = RsfMenuStep;
    scene.releaseMenus[type] = RsfReleaseMenu;
  }
  // The frame pass is chained once per process, in front of the passes installed before (the
  // hook record outlives a run).
  if (!area.hooksChained) {
    area.hooksChained = true;
    area.nextFramePass = frame.pass;
    frame.pass = RsfFramePass;
  }
  frame.menuPlayerOpen = [](GameScene* s) {
    RsfMenu* menu = MenuOf(s);
    const int32_t type = s ? s->menuType : 0;
    return menu && menu->player && (type == 4 || (type >= 10 && type <= 12)) &&
           (GetRsfMenuArea().manager.flags & kRsfManagerFullScreen) != 0;
  };
  MenuCommandHooks& commands = GetMenuCommandHooks();
  commands.rsfOpenMenu = [](GameScene* s, int32_t kind, int32_t page) {
    uint8_t argument[8];
    std::memcpy(argument, &kind, 4);
    std::memcpy(argument + 4, &page, 4);
    return RsfOpenMenu(s, argument);
  };
  commands.endRsbMenu = [](GameScene*) { GetRsfMenuArea().manager.flags |= kRsfManagerClose; };
  GetProgressCommandHooks().galleryNextEntry = [](int32_t entry, int32_t* next) {
    return !GalleryFindEntry(GetMenu9Area().game, entry, next);
  };
}
