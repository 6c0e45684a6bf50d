#include "menu9/list_roots.h"

#include <new>

#include "menu9/list_helpers.h"
#include "menu9/menu9_system.h"
#include "menu9/sprites.h"
#include "menu9/windows.h"

namespace {

// A tab window and a list in it, laid out under a root: the window at (0, 64) with margins 48 and
// 56 down to the root's bottom, the list at (48, 0) the window's width less 104.
bool BuildPair(CMenu9BaseNode* root, CMenu9TabWindowObj1** outWindow, CMenu9RowListBaseObj* list, float topMargin,
               float bottomMargin) {
  auto* window = new (std::nothrow) CMenu9TabWindowObj1();
  if (!window || !list) {
    delete window;
    delete list;
    return false;
  }
  window->priority = root->priority;
  window->anchorX = window->anchorY = 0;
  window->JumpPos(0.0f, 64.0f);
  window->margins[0] = 48.0f;
  window->margins[2] = 56.0f;
  Menu9AppendChild(root, window);
  window->TweenStep(0.0f);
  window->Layout();
  window->JumpSize(root->finalWidth, root->finalHeight - window->absY);
  window->TweenStep(0.0f);
  window->Layout();
  list->anchorX = list->anchorY = 0;
  list->JumpPos(48.0f, 0.0f);
  list->margins[1] = topMargin;
  list->margins[3] = bottomMargin;
  list->JumpSize(window->finalWidth - 104.0f, window->finalHeight);
  Menu9AppendChild(window, list);
  list->TweenStep(0.0f);
  list->Layout();
  *outWindow = window;
  return true;
}

// Clears the window's tabs and the pictures their labels held.
void ClearTabs(CMenu9TabWindowObj1* window) {
  for (Menu9Tab& tab : window->tabs) {
    Menu9ReleaseTextureSlot(tab.picture, true);
    tab = Menu9Tab{};
  }
  window->tabCount = 0;
}

int32_t Clamped(int32_t value, int32_t count) {
  if (value > count - 1) value = count - 1;
  return value < 0 ? 0 : value;
}

bool OpenGroup(CMenu9BaseNode* root, uint8_t built, int32_t rows, void (*build)(CMenu9BaseNode*, int32_t)) {
  if (root->state != kMenu9Idle) return false;
  root->state = kMenu9Opening;
  root->SetTimer(0.0f);
  if (!built) build(root, rows);
  return true;
}

bool CloseGroup(CMenu9BaseNode* root, int32_t mode, CMenu9TabWindowObj1** window, CMenu9RowListBaseObj** list) {
  if (root->state != kMenu9Opening && root->state != kMenu9Open) return false;
  root->state = kMenu9Closing;
  root->SetTimer(0.0f);
  if (mode == kMenu9CloseDelete) {
    *window = nullptr;
    *list = nullptr;
  }
  return true;
}

}  // namespace

// ---- The item list root -----------------------------------------------------------------------

CMenu9ItemListRootNull::CMenu9ItemListRootNull() {
  classId = kMenu9ClassItemListRoot;
  SetName("ItemListRootNull");
}

void CMenu9ItemListRootNull::Build(int32_t rows) {
  JumpSize(720.0f, static_cast<float>(rows) * 72.0f + 312.0f);
  slideKind = 2;
  zoomKind = 0;
  fadeMode = 0;
  TweenStep(0.0f);
  Layout();
  auto* items = new (std::nothrow) CMenu9ItemListObj();
  if (!BuildPair(this, &tabWindow, items, 32.0f, 216.0f)) return;
  list = items;
  built = 1;
}

void CMenu9ItemListRootNull::Refresh(const Menu9ItemFilter& filter, bool rebuildTabs) {
  if (!list) return;
  list->Fill(filter, true);
  if (!rebuildTabs || !tabWindow) return;
  ClearTabs(tabWindow);
  for (int32_t t = 0; t < list->tabCount; ++t) tabWindow->AddTab(list->tabs[t].label);
  tabWindow->SetTab(Clamped(list->currentTab, list->tabCount));
}

bool CMenu9ItemListRootNull::Open() {
  return OpenGroup(this, built, 11, [](CMenu9BaseNode* n, int32_t rows) { static_cast<CMenu9ItemListRootNull*>(n)->Build(rows); });
}

bool CMenu9ItemListRootNull::Close(int32_t, int32_t mode) {
  CMenu9RowListBaseObj* l = list;
  const bool closed = CloseGroup(this, mode, &tabWindow, &l);
  if (!l) list = nullptr;
  return closed;
}

// ---- The equipment list root ------------------------------------------------------------------

CMenu9EquipListRootNull::CMenu9EquipListRootNull() {
  classId = kMenu9ClassEquipListRoot;
  SetName("EquipListRootNull");
}

void CMenu9EquipListRootNull::Build(int32_t rows) {
  JumpSize(720.0f, static_cast<float>(rows) * 80.0f + 312.0f);
  slideKind = 1;
  zoomKind = 0;
  fadeMode = 1;
  TweenStep(0.0f);
  Layout();
  auto* equip = new (std::nothrow) CMenu9EquipListObj();
  if (!BuildPair(this, &tabWindow, equip, 8.0f, 240.0f)) return;
  list = equip;
  built = 1;
}

void CMenu9EquipListRootNull::Refresh(int32_t mode, bool rebuildTabs) {
  if (!list) return;
  list->Fill(mode, -1, 0);
  if (!rebuildTabs || !tabWindow) return;
  ClearTabs(tabWindow);
  for (int32_t p = 0; p < list->pageCount; ++p) tabWindow->AddTab(list->pages[p].label);
  tabWindow->SetTab(Clamped(list->currentPage, list->pageCount));
}

bool CMenu9EquipListRootNull::Open() {
  return OpenGroup(this, built, 11, [](CMenu9BaseNode* n, int32_t rows) { static_cast<CMenu9EquipListRootNull*>(n)->Build(rows); });
}

bool CMenu9EquipListRootNull::Close(int32_t, int32_t mode) {
  CMenu9RowListBaseObj* l = list;
  const bool closed = CloseGroup(this, mode, &tabWindow, &l);
  if (!l) list = nullptr;
  return closed;
}

// ---- The skill views --------------------------------------------------------------------------

bool Menu9CreateSkillWindow(CMenu9TabWindowObj1** outWindow, CMenu9SkillListObj** outList) {
  if (outWindow) *outWindow = nullptr;
  if (outList) *outList = nullptr;
  auto* window = new (std::nothrow) CMenu9TabWindowObj1();
  auto* list = new (std::nothrow) CMenu9SkillListObj();
  if (!window || !list) {
    delete window;
    delete list;
    return false;
  }
  window->priority = 0;
  window->anchorX = window->anchorY = 0;
  window->margins[0] = 32.0f;
  window->margins[2] = 40.0f;
  window->JumpSize(720.0f, 980.0f);
  window->TweenStep(0.0f);
  window->Layout();
  list->priority = 0;
  list->anchorX = list->anchorY = 0;
  list->JumpPos(32.0f, 0.0f);
  list->margins[1] = 80.0f;
  list->margins[3] = 324.0f;
  list->JumpSize(window->finalWidth - 72.0f, window->finalHeight);
  Menu9AppendChild(window, list);
  list->TweenStep(0.0f);
  list->Layout();
  if (outWindow) *outWindow = window;
  if (outList) *outList = list;
  return true;
}

namespace {

void KillViews(std::initializer_list<const char*> names) {
  Menu9System* system = Menu9Current();
  if (!system) return;
  for (const char* name : names)
    for (CMenu9BaseNode* layer : system->layers)
      if (layer) layer->KillAllNamed(name);
  Menu9SweepLayers(system, -1, false);
}

// The record of the member: -1 the first; a member not found (or no records) record 0 and false.
int32_t RecordOf(const Menu9SkillSet* set, int32_t member, bool* found) {
  *found = true;
  if (!set || set->count <= 0) {
    *found = false;
    return 0;
  }
  if (member == -1) return 0;
  for (int32_t i = 0; i < set->count; ++i)
    if (set->records[i].member == member) return i;
  *found = false;
  return 0;
}

void Settle(CMenu9SkillListObj* list) {
  list->Relayout();
  Menu9LandListView(list);
}

}  // namespace

bool Menu9OpenSkillAssignList(Menu9SkillSet* set, CMenu9TabWindowObj1** outWindow, CMenu9SkillListObj** outList,
                              int32_t member, int32_t shortcutRow) {
  KillViews({"SkillWndObjAssign", "SkillListObjAssign"});
  CMenu9TabWindowObj1* window = nullptr;
  CMenu9SkillListObj* list = nullptr;
  if (!Menu9CreateSkillWindow(&window, &list)) return false;
  window->SetName("SkillWndObjAssign");
  list->SetName("SkillListObjAssign");
  list->mode = 0;
  bool found = false;
  const int32_t index = RecordOf(set, member, &found);
  list->memberTab = index;
  list->skills = set && set->count > 0 ? &set->records[index] : nullptr;
  list->cursor = found ? (shortcutRow < 0 ? 0 : shortcutRow > 3 ? 3 : shortcutRow) : 0;
  for (int32_t i = 0; set && i < set->count; ++i) window->AddTab(set->records[i].label);
  window->SetTab(index);
  Settle(list);
  if (outWindow) *outWindow = window;
  if (outList) *outList = list;
  return true;
}

bool Menu9OpenSkillListAll(Menu9SkillSet* set, CMenu9TabWindowObj1** outWindow, CMenu9SkillListObj** outList,
                           int32_t member, int32_t slot) {
  KillViews({"SkillWndObjOnes", "SkillListObjOnes"});
  CMenu9TabWindowObj1* window = nullptr;
  CMenu9SkillListObj* list = nullptr;
  if (!Menu9CreateSkillWindow(&window, &list)) return false;
  window->SetName("SkillWndObjOnes");
  list->SetName("SkillListObjOnes");
  list->margins[1] = 40.0f;
  list->mode = 1;
  bool found = false;
  const int32_t index = RecordOf(set, member, &found);
  list->memberTab = index;
  const Menu9SkillData* r = set && set->count > 0 ? &set->records[index] : nullptr;
  list->skills = r;
  list->cursor = 0;
  for (int32_t i = 0; found && r && i < r->count; ++i)
    if (r->entries[i].slot == slot) {
      list->cursor = i;
      break;
    }
  ClearTabs(window);
  window->SetTab(0);
  Settle(list);
  if (outWindow) *outWindow = window;
  if (outList) *outList = list;
  return true;
}

bool Menu9OpenSkillSingle(Menu9SkillSet* set, CMenu9SkillListObj** outList, int32_t member, int32_t slot,
                          int32_t shortcut) {
  KillViews({"SkillListObjSingle"});
  if (outList) *outList = nullptr;
  auto* list = new (std::nothrow) CMenu9SkillListObj();
  if (!list) return false;
  list->SetName("SkillListObjSingle");
  list->priority = 1;
  list->anchorX = list->anchorY = 0;
  list->JumpSize(648.0f, 144.0f);
  list->mode = 2;
  list->shortcut = shortcut;
  bool found = false;
  const int32_t index = RecordOf(set, member, &found);
  const Menu9SkillData* r = found ? &set->records[index] : nullptr;
  list->skills = r;
  list->memberTab = index;
  list->entryIndex = 0;
  for (int32_t i = 0; r && i < r->count; ++i)
    if (r->entries[i].slot == slot) {
      list->entryIndex = i;
      break;
    }
  list->cursor = 0;
  Settle(list);
  if (outList) *outList = list;
  return true;
}

void Menu9SelectSkillMember(Menu9SkillSet* set, CMenu9TabWindowObj1* window, CMenu9SkillListObj* list,
                            int32_t index) {
  if (window) window->SetTab(index);
  if (!list) return;
  list->skills = set && index >= 0 && index < set->count ? &set->records[index] : nullptr;
  list->memberTab = index;
}
