#include "camp/camp_root.h"

#include <cstring>
#include <new>

#include "camp/camp_area.h"
#include "camp/camp_formation.h"
#include "camp/camp_main_page.h"
#include "camp/camp_pages.h"
#include "camp/camp_panels.h"
#include "defence/defence_area.h"
#include "defence/intercept_battle.h"
#include "effect/effect_api.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_rules.h"
#include "game/object_refs.h"
#include "game/script_run_sets.h"
#include "game/menu_commands.h"
#include "game/scene_services.h"
#include "game/screen_fade.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "menu9/dialogs.h"
#include "menu9/help_balloons.h"
#include "menu9/info_bar.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu9_install.h"
#include "menu9/menu_flags.h"
#include "menu9/row_list.h"
#include "menu9/windows.h"
#include "party/party_formation.h"
#include "platform/action_bindings.h"
#include "platform/button_glyphs.h"
#include "platform/click_regions.h"
#include "player/party_roster.h"
#include "render/draw2d/ui_layout.h"
#include "sound/sound.h"
#include "table/balance.h"
#include "table/content_packs.h"

namespace {

// The modal dialog's bit of the scene state: its own frame loop runs while it is set.
constexpr uint32_t kModalDialogBit = 0x200u;

bool ModalLoopRunning() {
  const GameContext* c = Menu9Game();
  return c && (c->sceneState.load() & kModalDialogBit) != 0;
}

constexpr Menu9CampOpenRequest kNoRequest{-1, 0, -1, -1, 0};

void CloseAndForget(CMenu9BaseNode** node) {
  if (*node) (*node)->CloseTree(kMenu9CloseDelete, true, false, 0);
  *node = nullptr;
}

template <class T>
void CloseAndForgetAs(T** node) {
  CMenu9BaseNode* n = *node;
  CloseAndForget(&n);
  *node = nullptr;
}

// A help line: the data text is the format, so it takes the given numbers only when its
// conversions match them; any other text is shown as it stands.
void AddHelpLine(CMenu9OneLineHelpRootObj* help, int32_t text, std::initializer_list<FormatValue> values) {
  if (help->textCount >= kMenu9HelpItems) return;
  char line[kMenu9HelpTextBytes] = {};
  // A missing entry is an empty line, not a format fault.
  const char* format = LiteralText(text);
  if (format && *format) CheckedFormat(line, sizeof line, format, values);
  char* out = help->texts[help->textCount++];
  std::strncpy(out, line, kMenu9HelpTextBytes - 1);
  out[kMenu9HelpTextBytes - 1] = '\0';
}

int32_t PartyPositionsHeld() {
  GameScene* scene = Menu9Scene();
  int32_t n = 0;
  for (int32_t k = 0; scene && k < kPartyFormationSlots; ++k)
    if (scene->roster.formation[k] > 0) ++n;
  return n;
}

bool AnyFlag(std::initializer_list<int32_t> flags) {
  for (int32_t f : flags)
    if (CampFlag(f) != 0) return true;
  return false;
}

bool BossBattle() {
  GameScene* scene = Menu9Scene();
  return scene && IsBossBattleActive(scene, static_cast<int32_t>(0xFFFFFFFFu));
}

bool UnderLayer2(void* node) {
  Menu9System* system = Menu9Current();
  return system && system->layers[2] &&
         Menu9IsInSubtree(system->layers[2], static_cast<CMenu9BaseNode*>(node), 0);
}

}  // namespace

// ---- Shared helpers ------------------------------------------------------------------------------

Menu9EffectOwner CampEffectOwner(CMenu9BaseNode* node) {
  Menu9EffectOwner owner;
  owner.node = node;
  owner.hasEffects = &node->hasEffects;
  owner.effectFollow = &node->effectFollow;
  owner.effectGroup = &node->effectGroup;
  owner.underLayer2 = UnderLayer2;
  return owner;
}

void CampPlaySe(int32_t number) { PlaySE3D(number, 100); }

int32_t CampFlag(int32_t n) {
  GameContext* c = Menu9Game();
  return c ? GetFlag(c, n) : 0;
}

void CampFocusListInWindow(CMenu9BaseNode* window, CMenu9BaseNode* list, CMenu9BaseNode* listener) {
  window->TweenStep(0.0f);
  window->Layout();
  list->CopyLayout(window);
  Menu9PushInputFocus(list, false);
  window->focusOwner = list;
  list->listener = listener;
}

CampPageHooks& CampPage(int32_t page) {
  static CampPageHooks none;  // the answer for a page the table has no entry for; never filled
  CampArea& area = GetCampArea();
  switch (page) {
    case 1: return area.items;
    case 2: return area.skills;
    case 3: return area.equipment;
    case 4: return area.bonus;
    case 6: return area.notes;
    case 8: return area.system;
    default:
      none = CampPageHooks{};
      return none;
  }
}

bool CampPageBuilt(int32_t page) { return page == 0 || page == 5 || CampPage(page).build != nullptr; }

bool CampSaveAllowed(bool checkFlag593) {
  if (checkFlag593 && CampFlag(593) != 0) return false;
  if (BossBattle()) return false;
  if (!Menu9Scene()) return true;
  return !AnyFlag({503, 536, 505, 556, 592, 631, 512});
}

bool CampLoadAllowed() {
  if (!Menu9Game() || !Menu9Scene()) return true;
  if (AnyFlag({593, 503, 673, 556, 592, 505})) return false;
  return CampFlag(594) == 0;
}

int32_t CampFormationBlock() {
  if (CampFlag(664) != 0 || ((CampFlag(631) != 0 || CampFlag(632) != 0) && CampFlag(556) == 0) || CampFlag(506) != 0) return 3;
  GameContext* c = Menu9Game();
  GameScene* scene = Menu9Scene();
  SceneObject* leader = c && c->objects.get() ? c->objects->leader : nullptr;
  if (!leader || !scene) return 0;
  if (StatusValueToLevel(2, leader->StatusValue(2)) >= 3) return 0;
  const bool busy = (scene->byteFlags & 0x68) != 0 || (leader->ChrFlags() & 0x10040u) == 0x10040u;
  return busy ? 3 : 0;
}

CMenu9BaseNode* CampInputOwner() {
  const Menu9FocusStack& stack = GetMenu9Area().focus;
  if (stack.top < 0 || stack.top >= kMenu9FocusEntries) return nullptr;
  CMenu9BaseNode* top = stack.entries[stack.top].node;
  if (!top || top->state == kMenu9Idle) return nullptr;
  return top->state == kMenu9Closing ? Menu9FocusedNode(false, -1) : top;
}

bool CampRowRegion(CMenu9RowListBaseObj* list, int32_t row, MouseMenuItem* out) {
  Menu9RowParams p{};
  list->GetRowParams(&p, row, 0.0f);
  if (p.visibility <= 0.0f) return false;
  out->x = static_cast<int32_t>(p.x);
  out->y = static_cast<int32_t>(p.y);
  out->w = static_cast<int32_t>(p.width);
  out->h = static_cast<int32_t>(p.height);
  out->enabled = 1;
  return true;
}

void CampTabRegion(const CMenu9TabWindowObj1* window, int32_t tab, MouseMenuItem* out) {
  const Menu9Tab& t = window->tabs[tab];
  out->x = static_cast<int32_t>(window->absX + t.x + (t.width - 112.0f) / 2.0f);
  out->y = static_cast<int32_t>(window->absY - t.height + 5.0f + (t.height - 64.0f) / 2.0f);
  out->w = 112;
  out->h = 64;
  out->enabled = 1;
}

void CampAddRowRegions(int32_t group, CMenu9RowListBaseObj* list, int32_t idBase,
                       const std::function<bool(int32_t)>& enabled, const std::function<void(int32_t)>& hover,
                       const std::function<void(int32_t)>& click) {
  int32_t last = 0, first = 0;
  list->VisibleRange(&last, &first);
  for (int32_t r = first; r <= last; ++r) {
    MouseMenuItem region;
    if (!CampRowRegion(list, r, &region)) continue;
    region.enabled = !enabled || enabled(r) ? 1 : 0;
    region.callback = [hover, idBase](const MouseMenuItemID& id, const MouseMenuItem&) { hover(id.id - idBase); };
    ClickRegionAdd(group, MouseMenuItemID{idBase + r, 0}, region);
    region.callback = [click, idBase](const MouseMenuItemID& id, const MouseMenuItem&) { click(id.id - idBase); };
    ClickRegionAdd(group, MouseMenuItemID{idBase + r, 1}, region);
  }
}

void CampMoveCursor(CMenu9RowListBaseObj* list, int32_t row) {
  const int32_t old = list->cursor;
  list->cursor = row;
  list->OnCursorMoved(row, old);
}

void CampActivateRegions(int32_t group) {
  ClickRegionActivate(group, true);
  if (GetClickRegionRegistry().enabled) ClickRegionUpdate(kClickGroupAll);
}

CMenu9BaseNode* CampNewInfoBar(CMenu9CampMainNull* root, CMenu9BaseNode** watcher, int32_t anchorX, bool open) {
  root->KillAllOfClass(kMenu9ClassItemInfoBar);
  *watcher = nullptr;
  auto* bar = new (std::nothrow) CMenu9ItemInfoBarObj();
  if (!bar) return nullptr;
  Menu9AppendChild(root, bar);
  bar->watcher = watcher;
  bar->anchorX = anchorX;
  bar->anchorY = 1;
  bar->JumpPos(0.0f, -32.0f);
  bar->slideKind = 4;
  bar->zoomKind = 0;
  bar->fadeMode = 1;
  Menu9SetDrawPriority(bar, 20, true, 0);
  if (open) bar->OpenTree(true, true, false, 0);
  *watcher = bar;
  return bar;
}

// ---- The root --------------------------------------------------------------------------------------

CMenu9CampMainNull::CMenu9CampMainNull() {
  classId = kMenu9ClassCamp;
  SetName("CampMainNull");
  // No field effect starts while the menu exists.
  savedEffectLimit = EffectBridge::StartLimit();
  EffectBridge::SetStartLimit(0);
  Menu9InitCampMemory(memory);
  flag659AtOpening = CampFlag(659);
  // Item scripts run here while the scene is paused in its menu state.
  GameContext* c = Menu9Game();
  itemRunner = new (std::nothrow) ScriptCallQueue();
  if (itemRunner) ScriptCallQueueInit(itemRunner, c && c->objects.get() ? &c->objects->runSet : nullptr);
}

CMenu9CampMainNull::~CMenu9CampMainNull() {
  const int32_t most = EffectBridge::MaxStartLimit();
  EffectBridge::SetStartLimit(savedEffectLimit < most ? savedEffectLimit : most);
  for (int32_t& sheet : sheets) {
    if (sheet >= 0) Menu9ReleaseTextureSlot(sheet, true);
    sheet = -1;
  }
  Menu9FlushAsyncTextures(&GetMenu9Area().asyncTextures, false);
  GameContext* c = Menu9Game();
  if (itemRunner) {
    ScriptCallQueueDestroy(itemRunner);
    delete itemRunner;
    itemRunner = nullptr;
  }
  if (packItem != -1) {
    if (c && c->dlc.get()) UnmountItemPack(c->dlc.get(), packItem);
    packItem = -1;
  }
  GameScene* scene = Menu9Scene();
  if (returnToTitle) {
    if (scene) scene->returnToTitle = 1;
  } else if (leaveBattle) {
    if (scene && scene->interceptBattle && GetDefenceArea().interceptLeave) GetDefenceArea().interceptLeave(scene);
  } else if (returnToMemories) {
    if (c) SetFlag(c, 505, 300);
  } else {
    ScreenCrossFade(1);
  }
}

bool CMenu9CampMainNull::IsTreeFinished(bool self, bool recurse, int32_t depth) {
  // The modal dialog's own loop keeps the root alive until it returns to the menu's frame.
  if (self && ModalLoopRunning()) return false;
  return CMenu9ScreenRootNullBase::IsTreeFinished(self, recurse, depth);
}

bool CMenu9CampMainNull::Open() {
  if (!CMenu9ScreenRootNullBase::Open()) return false;
  const bool questBoard = startPage == 6 && (request.notesOnly & 0xFF) != 0;
  if (GameScene* scene = Menu9Scene()) {
    FixPartyFormation(scene);
    SyncMemberVariants(scene);
  }
  if (request.mainRow != -1) mainRowToRestore = request.mainRow;
  else if (memory[kCampMainRow] >= 0 && memory[kCampMainRow] <= 7) mainRowToRestore = memory[kCampMainRow];
  PlaceFullScreen(4.0f);
  const char* names[2] = {"system/menu9_00.itp", "system/menu9_01.itp"};
  for (int32_t k = 0; k < 2; ++k) {
    const int32_t slot = Menu9LoadTexture(names[k]);
    sheets[k] = slot >= 0 ? slot : -1;
  }
  BuildBackground(questBoard);
  BuildBands(questBoard);
  BuildHelpRoot();
  if (!questBoard) {
    if (auto* c = new (std::nothrow) CMenu9CampMainCaptionObj()) {
      Menu9AppendChild(this, c);
      c->slideKind = 2;
      c->fadeMode = 1;
      c->priority = -998;
      c->page = currentPage;
      caption = c;
    }
  }
  SwitchPage(startPage, startPage == 5, &request);
  if (!questBoard) {
    const auto row = BalanceRowId::MENU9_CAMP_EFX_BG;
    // A table value is data: only a whole number in range names an effect.
    const float effect = GetBalanceValue(row, 0);
    const uint32_t id = effect >= 0.0f && effect < 2147483648.0f ? static_cast<uint32_t>(effect) : 0u;
    Menu9PlayEffect(CampEffectOwner(this), id, 960.0f + GetBalanceValue(row, 1),
                    540.0f + GetBalanceValue(row, 2), GetBalanceValue(row, 3));
  }
  return true;
}

bool CMenu9CampMainNull::Close(int32_t depth, int32_t mode) {
  if (state == kMenu9Idle || state == kMenu9Closing) return false;
  if (!CMenu9ScreenRootNullBase::Close(depth, mode)) return false;
  // Every close forgets the pages' places; only the items' first tab and the notes are kept.
  memory[kCampMainRow] = 0;
  for (int32_t page : {1, 2, 3, 8}) Menu9ResetCampMemoryPage(memory, page);
  memory[kCampSystemRow] = 0;
  CommitMemory();
  if (mode == kMenu9CloseDelete) {
    background = nullptr;
    designs[0] = designs[1] = bands[0] = bands[1] = nullptr;
    caption = nullptr;
    mainList = nullptr;
    supportPanel = moneyPanel = foodPanel = nullptr;
    helpRoot = nullptr;
    messagePopup = yesNo = nullptr;
    formation = nullptr;
    notesRoot = nullptr;
    for (CMenu9BaseNode*& n : pageNodes) n = nullptr;
    systemPage.ForgetNodes();
    itemListRoot = nullptr;
    itemTabs = nullptr;
    itemList = nullptr;
    itemInfo = itemMembers = nullptr;
    skillAssignTabs = skillAllTabs = nullptr;
    skillAssignList = skillAllList = skillSingle = nullptr;
    skillInfo = skillBust = nullptr;
    equipSlotRoot = nullptr;
    equipSlotTabs = equipItemTabs = nullptr;
    equipSlotList = nullptr;
    equipItemRoot = nullptr;
    equipItemList = nullptr;
    equipSingle = equipInfo = equipStatus = equip3D = nullptr;
  }
  return true;
}

void CMenu9CampMainNull::CommitMemory() {
  if (Menu9System* system = Menu9Current()) std::memcpy(system->campMemory, memory, sizeof system->campMemory);
  // The notes words go with the game, so a kept area change can give them back.
  if (GameContext* c = Menu9Game())
    std::memcpy(c->campMenuWords, &memory[kCampNotesKept], sizeof c->campMenuWords);
  // The system record keeps the option bytes; it is written only when something changed.
  if (auto save = GetCampArea().saveServices.saveSystemData) save();
}

void CMenu9CampMainNull::EndMenu(int32_t resultCode) {
  if (ringEntry) {
    ringEntry->resultCode = resultCode;
    ringEntry->resultValue = 0;
  }
  CloseTree(kMenu9CloseDelete, true, false, 0);
  ClickRegionDeactivateAll(true);
  GetUiLayout()->menuFlag = 0;
}

bool CMenu9CampMainNull::SwitchPage(int32_t page, bool openNow, const Menu9CampOpenRequest* given) {
  if (!CampPageBuilt(page)) return false;
  const Menu9CampOpenRequest r = given ? *given : kNoRequest;
  // Leave the page shown now.
  if (currentPage == 5) {
    if (formation) formation->LeavePage();
  } else if (currentPage > 0 && currentPage < kCampPages && CampPage(currentPage).leave) {
    CampPage(currentPage).leave(this);
  }
  // A menu opened on another page ends when that page goes back.
  if (startPage != 0 && page == 0) {
    EndMenu(kCampBackToField);
    return false;
  }
  Menu9ResetCampMemoryPage(memory, page);
  if (caption) {
    caption->page = page;
    caption->subMode = -1;
    caption->custom = 0;
  }
  if (page != 0) {
    if (mainList) mainRowToRestore = mainList->cursor;
    CloseAndForgetAs(&mainList);
    CloseAndForget(&supportPanel);
    CloseAndForget(&moneyPanel);
    CloseAndForget(&foodPanel);
    if (page != 5) CloseAndForgetAs(&formation);
    else if (!formation) OpenFormationRoot(openNow);
  } else {
    BuildMainPage(openNow);
    if (!formation) OpenFormationRoot(openNow);
  }
  if (page == 5) {
    if (formation) {
      formation->EnterPage(r.formationCursor);
      SetHelp(7, 0);
      Menu9PushInputFocus(formation, false);
      formation->focusOwner = formation;
      formation->listener = this;
    }
  } else if (page != 0 && CampPage(page).build) {
    CampPage(page).build(this, openNow, r);
  }
  currentPage = page;
  return true;
}

void CMenu9CampMainNull::OnMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) {
  if (!sender) return;
  bool cursorSound = false;
  switch (sender->classId) {
    case kMenu9ClassCampMainList:
      cursorSound = OnMainMenuMessage(sender, code, payload);
      break;
    case kCampClassFormation:
      cursorSound = OnFormationMessage(sender, code, payload);
      break;
    case kCampClassNotesRoot:
      if (!CampPageBuilt(6)) return;
      if (code == 16 && payload.values[0] == 0) {
        CampPlaySe(SwitchPage(0, true, nullptr) ? 1007 : 1000);
      } else if (code == 16 && payload.values[0] == 1) {
        SetHelp(9, payload.values[1]);
      } else {
        cursorSound = true;
      }
      break;
    default:
      // The other senders belong to the page shown; a page not built has none.
      if (currentPage > 0 && currentPage < kCampPages && CampPage(currentPage).message)
        cursorSound = CampPage(currentPage).message(this, sender, code, payload);
      break;
  }
  if (cursorSound) Menu9PlayCursorSe(code, payload);
}

void CMenu9CampMainNull::OnUpdate(float dt) {
  if (currentPage > 0 && currentPage < kCampPages && CampPage(currentPage).update) CampPage(currentPage).update(this, dt);
  CampArea& area = GetCampArea();
  const int32_t family = GetControllerGlyphType();
  if (!area.familyKnown) {
    area.familyKnown = 1;
    area.glyphFamily = family;
  }
  if (helpRoot && family != area.glyphFamily) {
    // The equipment pages' help names buttons of the family in use.
    if (equipSlotList) {
      const int32_t mode = equipSlotList->listMode;
      area.equipHelpMark = mode != 1 ? (mode == 0 || mode == 2 ? 1 : area.equipHelpMark) : 0;
      SetHelp(mode == 1 ? 0 : area.equipHelpMark ? 5 : 0, 0);
    } else if (equipItemRoot) {
      SetHelp(area.equipHelpMark ? 5 : 0, 0);
    }
  }
  if (helpRoot) area.glyphFamily = family;
  if (itemRunner && !ModalLoopRunning()) {
    GameScene* scene = Menu9Scene();
    ScriptCallQueueProcess(itemRunner, scene ? scene->baseStep : dt, false);
    if (scene) SyncMemberVariants(scene);
  }
  PollItemScript();
  if (IsIdle()) KillTree(true, 0);
  // The scene is paused in its menu state: the menu's own effects run here.
  if (CPyrelManager* effects = Menu9Effects()) {
    Menu9System* system = Menu9Current();
    const bool layer2 = system && parent == system->layers[2];
    const GameScene* scene = Menu9Scene();
    const Matrix44& view = scene ? scene->sceneCamera.view : IdentityMatrix;
    const Matrix44& projection = scene ? scene->sceneCamera.projection : IdentityMatrix;
    EffectBridge::Update(effects, layer2 ? 1 : 0, 1.0f, &view, &projection, 1, 1, 0);
    EffectBridge::Sync(effects);
  }
}

void CMenu9CampMainNull::SetHelp(int32_t kind, int32_t helpFlags) {
  CMenu9OneLineHelpRootObj* help = helpRoot;
  if (!help) return;
  help->textCount = 0;
  switch (kind) {
    case 1:
      if (CampFlag(664) == 0 && PartyPositionsHeld() >= 2) AddHelpLine(help, 1178, {19});
      if (!BossBattle() && !AnyFlag({503, 536, 505, 556, 592, 631, 512})) AddHelpLine(help, 1179, {48});
      break;
    case 2:
    case 11:
      AddHelpLine(help, 1180, {65, 18});
      break;
    case 5: {
      AddHelpLine(help, 1180, {65, 18});
      AddHelpLine(help, 1182, {16, 17});
      const bool keyboard = GetControllerGlyphType() == 4;
      if (GetClickRegionRegistry().enabled && keyboard) AddHelpLine(help, 1184, {74, 13});
      else AddHelpLine(help, 1183, {13});
      if (keyboard || ActionBindingsKey1(116) > 0 || ActionBindingsPadSlot(116) >= 0) AddHelpLine(help, 1185, {41});
      break;
    }
    case 8:
      AddHelpLine(help, 1188, {9, 8});
      break;
    case 9:
    case 10:
      if (helpFlags & 1) AddHelpLine(help, 1180, {65, 18});
      if (helpFlags & 2) AddHelpLine(help, 1181, {66});
      break;
    case 12:
    case 14:
      AddHelpLine(help, 1180, {65, 18});
      AddHelpLine(help, 1189, {72});
      AddHelpLine(help, 1190, {73});
      break;
    case 13:
      AddHelpLine(help, 1180, {65, 18});
      AddHelpLine(help, 1190, {73});
      break;
    default:
      break;
  }
  Menu9RefreshOneLineHelp(help);
}

void CMenu9CampMainNull::BuildHelpRoot() {
  KillAllOfClass(kMenu9ClassHelpRoot);
  helpRoot = nullptr;
  auto* help = new (std::nothrow) CMenu9OneLineHelpRootObj();
  if (!help) return;
  help->SetName("OneLineHelpRootObj");
  help->JumpSize(0.0f, 32.0f);
  Menu9AppendChild(this, help);
  help->anchorX = 6;
  help->anchorY = 9;
  help->JumpPos(16.0f, 0.0f);
  help->slideKind = 2;
  help->fadeMode = 1;
  help->priority = 1001;
  helpRoot = help;
}

void CMenu9CampMainNull::ShowMessage(const char* text) {
  KillAllNamed("CampMsgPopup");
  messagePopup = nullptr;
  auto* popup = new (std::nothrow) CMenu9PopupMessageNull();
  if (!popup) return;
  Menu9AppendChild(this, popup);
  popup->watcher = &messagePopup;
  popup->windowStyle = 13;
  popup->SetName("CampMsgPopup");
  std::strncpy(popup->message, text ? text : "", sizeof popup->message - 1);
  popup->fontSize = 38.0f;
  popup->continueMark = 1;
  popup->continueMarkOffset[0] = 8.0f;
  popup->continueMarkOffset[1] = -12.0f;
  popup->priority = 2010;
  popup->OpenTree(true, true, false, 0);
  messagePopup = popup;
}

CMenu9BaseNode* CMenu9CampMainNull::AskYesNo(const char* text, int32_t defaultRow, int32_t purpose) {
  KillAllOfClass(kMenu9ClassYesNo);
  yesNo = nullptr;
  auto* dialog = new (std::nothrow) CMenu9YesNoNull();
  if (!dialog) return nullptr;
  Menu9AppendChild(this, dialog);
  Menu9DialogSetQuestion(dialog, text ? text : "");
  dialog->takesFocus = 1;
  dialog->closesItself = 0;
  dialog->listener = this;
  dialog->defaultRow = defaultRow;
  dialog->OpenTree(true, true, false, 0);
  Menu9SetDrawPriority(dialog, 2001, true, 0);
  yesNoPurpose = purpose;
  yesNo = dialog;
  return dialog;
}

// ---- Screen type 5 and its callers ------------------------------------------------------------------

void CampRegisterScreen() {
  Menu9ScreenClass screen;
  screen.create = []() -> CMenu9BaseNode* { return new (std::nothrow) CMenu9CampMainNull(); };
  screen.request = [](CMenu9BaseNode* root) -> void* { return &static_cast<CMenu9CampMainNull*>(root)->opened; };
  screen.requested = [](CMenu9BaseNode* node) {
    auto* root = static_cast<CMenu9CampMainNull*>(node);
    std::memcpy(root->memory, root->opened.memory, sizeof root->memory);
    root->startPage = root->opened.startPage;
    root->request = Menu9CampOpenRequest{root->opened.values[0], root->opened.values[1], root->opened.values[2],
                                         root->opened.values[3], root->opened.flag & 0xFF};
  };
  Menu9RegisterScreen(kCampScreenType, screen);
}

void* CampOpenMenu(GameScene*, int32_t page, const CampMenuRequest* request) {
  if (!CampPageBuilt(page)) return nullptr;
  const Menu9ScreenHandle handle = Menu9OpenCampMenu(Menu9Current(), page, request);
  return handle ? Menu9HandleToSlot(handle) : nullptr;
}

int32_t CampCloseCode(GameScene* scene) {
  if (!scene) return 0;
  const Menu9ScreenEntry* entry = Menu9ScreenByHandle(Menu9Current(), Menu9SlotToHandle(scene->menuHandle));
  if (!entry) return 0;
  return entry->node ? -1 : entry->resultCode;
}

int32_t CampSavePictureSlot() {
  Menu9System* system = Menu9Current();
  if (!system) return -1;
  // A live background only: a parked one keeps the picture of an earlier menu.
  for (CMenu9BaseNode* layer : system->layers)
    if (CMenu9BaseNode* bg = Menu9FindByClassId(layer, kCampClassBg, 0, 0, 0))
      return static_cast<CMenu9CampBgObj*>(bg)->captureSlot;
  return -1;
}

void CampCloseParkedBackgrounds() {
  Menu9System* system = Menu9Current();
  CMenu9BaseNode* parking = system ? system->layers[kMenu9ParkingLayer] : nullptr;
  if (!parking) return;
  while (CMenu9BaseNode* bg = Menu9FindByClassId(parking->firstChild, kCampClassBg, 0, 7, 1)) {
    static_cast<CMenu9CampBgObj*>(bg)->keep = 0;
    Menu9RemoveNode(system, bg, true);
  }
}
