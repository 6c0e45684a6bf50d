// The camp menu's system page and the two screens it opens: the system list (save, load, key
// configuration, options, the defence battle's and the memories' exits, return to the title)
// with its save and load sequence, full-screen fade and exits; the options screen over the
// option table; the key configuration screen over the key table, with its button chooser and
// key capture. The root forwards these lists' and its dialog's messages here while page 8 is up.
#pragma once
#include <cstdint>

#include "camp/camp_key_table.h"
#include "camp/camp_option_table.h"
#include "menu9/draw_prims.h"
#include "menu9/row_list.h"

class CMenu9CampMainNull;
class CMenu9TabWindowObj1;
class CMenu9ItemInfoBarObj;

constexpr int32_t kCampClassSystemList = 58;
constexpr int32_t kCampClassOptList = 59;
constexpr int32_t kCampClassKeyList = 60;
constexpr int32_t kCampClassKeyChooser = 61;
constexpr int32_t kCampSystemRows = 11;

struct SystemRow {
  int32_t id = 0;
  const char* text = nullptr;
  int32_t group = 0;
  uint8_t header = 0;
  uint8_t enabled = 1;
};

class CMenu9CampSystemListObj : public CMenu9RowListBaseObj {
 public:
  CMenu9CampSystemListObj();
  bool Open() override;
  bool IsRowDisabled(int32_t row) override;
  int32_t RowGroup(int32_t row) override;
  void DrawRow(const Menu9RowParams& row) override;

  // The row of an id, -1 when it is not listed.
  int32_t RowOfId(int32_t id) const;
  SystemRow rows[kCampSystemRows];
  int32_t rowTotal = 0;
};

// The value boxes' and cells' frame and the parts sheet both screens draw with.
struct CampCellSheets {
  Menu9WindowStyle style{};
  int32_t styleTexture = -1;
  int32_t partsTexture = -1;
  void Load();
  void Release();
};

class CMenu9CampOptListObj : public CMenu9RowListBaseObj {
 public:
  CMenu9CampOptListObj();
  ~CMenu9CampOptListObj() override;
  bool IsRowDisabled(int32_t row) override;
  int32_t RowGroup(int32_t row) override;
  void DrawRow(const Menu9RowParams& row) override;

  void FreePages();
  OptionRow* FindRow(int32_t channel);
  OptionRow* CurrentRow();
  OptionPage* CurrentPage();
  void SetPage(int32_t page);
  void SetCursorRow(int32_t row);

  OptionPage pages[kOptionPages];
  int32_t pageCount = 0;
  int32_t currentPage = 0;
  CampCellSheets sheets;
};

class CMenu9CampKeyConfigListObj : public CMenu9RowListBaseObj {
 public:
  CMenu9CampKeyConfigListObj();
  ~CMenu9CampKeyConfigListObj() override;
  void OnButton14(const int32_t* values, int32_t count) override;
  void OnButton15(const int32_t* values, int32_t count) override;
  bool IsRowDisabled(int32_t row) override;
  int32_t RowGroup(int32_t row) override;
  void DrawRow(const Menu9RowParams& row) override;

  KeyConfigRow* CurrentRow();
  void SetPage(int32_t page);
  void SetCursorRow(int32_t row);

  int32_t captureChannel = -1;
  int32_t captureColumn = 1;
  KeyConfigBook book;
  int32_t currentPage = 0;
  int32_t currentColumn = 0;
  CampCellSheets sheets;
};

constexpr int32_t kCampChooserCells = 32;

class CMenu9CampKeyConfigBtnListObj : public CMenu9RowListBaseObj {
 public:
  CMenu9CampKeyConfigBtnListObj();
  void OnButton14(const int32_t* values, int32_t count) override;
  void OnButton15(const int32_t* values, int32_t count) override;
  bool IsRowDisabled(int32_t row) override;
  int32_t RowGroup(int32_t row) override;
  void OnCursorMoved(int32_t newRow, int32_t oldRow) override;
  void DrawRow(const Menu9RowParams& row) override;

  void Clear();
  void Fill(int32_t kind);
  int32_t CurrentCell() const { return 4 * cursor + column; }
  // Cells of the current list row (4, fewer on a partial last row).
  int32_t CellsInRow() const;

  int32_t cells[kCampChooserCells];
  uint8_t cellEnabled[kCampChooserCells];
  int32_t cellCount = 0;
  int32_t column = 0;
};

// What the root keeps for page 8 and its screens.
struct CampSystemState {
  CMenu9BaseNode* systemWindow = nullptr;
  CMenu9CampSystemListObj* systemList = nullptr;
  CMenu9TabWindowObj1* optWindow = nullptr;
  CMenu9CampOptListObj* optList = nullptr;
  CMenu9TabWindowObj1* keyWindow = nullptr;
  CMenu9CampKeyConfigListObj* keyList = nullptr;
  CMenu9BaseNode* chooserWindow = nullptr;
  CMenu9CampKeyConfigBtnListObj* chooser = nullptr;
  CMenu9ItemInfoBarObj* helpBar = nullptr;
  int32_t optPage = 0, optRow = 0, keyPage = 0, keyRow = 0;
  // The save and load sequence: 0 idle, steps 1-6; kind 1 save, 2 load.
  CMenu9BaseNode* saveFocus = nullptr;
  float saveTimer = 0.0f;
  int32_t saveStep = 0;
  int32_t saveKind = 0;
  CMenu9BaseNode* fade = nullptr;

  // Every node pointer forgotten (the tree that held them is gone).
  void ForgetNodes();
};

// Page 8's entries of the camp page table.
void CampInstallSystemPage();

// The services the page reaches beyond the menu: the save and the load (the game's, or fakes).
struct CampSaveServices {
  // Starts the manual save of the game context's buffer; false when it could not start.
  bool (*startSave)() = nullptr;
  bool (*startLoad)() = nullptr;
  // Writes the system save record (its option bytes from the game's) when it changed.
  void (*saveSystemData)() = nullptr;
};
CampSaveServices& GetCampSaveServices();

// The settings both paged screens share: a list of full-width rows of the given height with
// section jumps, the cursor frame, arrow and scroll bar; the cells' sheets loaded.
void CampSetUpPagedList(CMenu9RowListBaseObj* list, CampCellSheets* sheets, float rowHeight);
// The cursor on a row (the next enabled one), the scroll at its end at once.
void CampPlaceListCursor(CMenu9RowListBaseObj* list, int32_t row);
// The tab window of a paged screen, appended to the root; the help bar below it, open.
CMenu9TabWindowObj1* CampMakeTabWindow(CMenu9CampMainNull* root, const char* name, float bottomMargin, float height);
CMenu9ItemInfoBarObj* CampOpenHelpBar(CMenu9CampMainNull* root);
// A screen over the system page opened (the caption's sub-title, the system window slid aside)
// or closed (the page's help and caption back, the window home again, the closing sound).
void CampScreenOpened(CMenu9CampMainNull* root, int32_t subTitle);
void CampScreenClosed(CMenu9CampMainNull* root);

// fn(row, params) for each row of the list's visible range below `rows` that shows at all (the
// rows the pointer regions cover).
template <class F>
void CampEachShownRow(CMenu9RowListBaseObj* list, int32_t rows, F fn) {
  int32_t last = 0, first = 0;
  list->VisibleRange(&last, &first);
  for (int32_t row = first; row <= last && row < rows; ++row) {
    Menu9RowParams p{};
    list->GetRowParams(&p, row, 1.0f);
    if (p.visibility > 0.0f) fn(row, p);
  }
}

// The root's yes/no dialog closed and forgotten; a question asked with its sound.
void CampCloseDialog(CMenu9CampMainNull* root);
void CampAsk(CMenu9CampMainNull* root, int32_t text, int32_t defaultRow, int32_t purpose);

// ---- The root's operations (camp_system_page.cpp, camp_options_screen.cpp, camp_key_screen.cpp)

CMenu9BaseNode* CampBuildSystemPage(CMenu9CampMainNull* root, bool openNow);
void CampRefreshSystemRows(CMenu9CampMainNull* root);
bool CampOnSystemMessage(CMenu9CampMainNull* root, CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload);
bool CampStartSaveSequence(CMenu9CampMainNull* root, int32_t kind);
void CampStepSaveSequence(CMenu9CampMainNull* root, float dt);
void CampReturnToTitle(CMenu9CampMainNull* root);
void CampFadeScreen(CMenu9CampMainNull* root, const float colour[4]);

void CampBuildOptionsScreen(CMenu9CampMainNull* root);
void CampUpdateOptionHelp(CMenu9CampMainNull* root);
bool CampOnOptionsMessage(CMenu9CampMainNull* root, CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload);
void CampOptionsClickScaleStep(CMenu9CampMainNull* root, int32_t stepId);

void CampBuildKeyConfigScreen(CMenu9CampMainNull* root);
void CampUpdateKeyConfigHelp(CMenu9CampMainNull* root);
bool CampOnKeyConfigMessage(CMenu9CampMainNull* root, CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload);
