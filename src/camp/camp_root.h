// The camp menu's root: screen type 5 on layer 2. It builds the common panels and the pages,
// listens to every list and dialog on them, keeps the cursor memory between openings and acts
// on the exits. Pages other than the main page (0) and the formation (5) come from the page
// table, which stays empty for a page not built yet: such a page is refused.
#pragma once
#include <cstdint>

#include "camp/camp_system.h"
#include "menu9/equip_skill_lists.h"
#include "menu9/menu9_bases.h"
#include "menu9/menu9_system.h"
#include "menu9/menu_data.h"
#include "menu9/sprites.h"

class CMenu9CampMainNull;
class CMenu9CampBgObj;
class CMenu9CampMainCaptionObj;
class CMenu9CampMainMenuRootObj;
class CMenu9CampFormationRootObj;
class CMenu9OneLineHelpRootObj;
class CMenu9ItemListRootNull;
class CMenu9ItemListObj;
class CMenu9TabWindowObj1;
class CMenu9ItemInfoBarObj;
class CMenu9ShopEquipStatusListObj;
class CMenu9SkillListObj;
class CMenu9CampSkillCharBustObj;
class CMenu9EquipListRootNull;
class CMenu9EquipListObj;
class CMenu9CampCharStatusObj;
class CMenu9CampEquip3DCharObj;
struct GameScene;
struct ScriptCallQueue;
struct CampMenuRequest;

constexpr int32_t kCampClassBg = 42;
constexpr int32_t kCampClassCaption = 43;
constexpr int32_t kCampClassSupportMember = 44;
constexpr int32_t kCampClassSupportGuest = 45;
constexpr int32_t kCampClassSupportPanel = 46;
constexpr int32_t kCampClassMainRow = 47;
constexpr int32_t kCampClassMoney = 49;
constexpr int32_t kCampClassFood = 50;
constexpr int32_t kCampClassBust = 51;
constexpr int32_t kCampClassStatus = 52;
constexpr int32_t kCampClassMembersBar = 53;
constexpr int32_t kCampClassFormation = 54;
constexpr int32_t kCampClassNotesRoot = 65;

constexpr int32_t kCampPages = 9;
constexpr int32_t kCampScreenType = 5;
constexpr int32_t kCampHelpLines = 8;
// Result codes the root leaves in its ring entry.
enum CampResult : int32_t { kCampBackToField = 0, kCampToTitle = 1, kCampLeaveBattle = 2, kCampLoaded = 4, kCampWarp = 5 };

// A page another part of the camp builds: its entry, its exit and the handler of its senders
// (true asks the root for the cursor sound). A page with no build is not offered.
struct CampPageHooks {
  void (*build)(CMenu9CampMainNull* root, bool openNow, const Menu9CampOpenRequest& request) = nullptr;
  void (*leave)(CMenu9CampMainNull* root) = nullptr;
  bool (*message)(CMenu9CampMainNull* root, CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) =
      nullptr;
  // The page's part of the root's update (the system page's row refresh, the save sequence).
  void (*update)(CMenu9CampMainNull* root, float dt) = nullptr;
  // The system page's quick save from the main page: false when it cannot start.
  bool (*quickSave)(CMenu9CampMainNull* root) = nullptr;
};
CampPageHooks& CampPage(int32_t page);
// Pages 0 and 5 always; the others once their hooks are in the table.
bool CampPageBuilt(int32_t page);

class CMenu9CampMainNull : public CMenu9ScreenRootNullBase {
 public:
  CMenu9CampMainNull();
  ~CMenu9CampMainNull() override;
  bool IsTreeFinished(bool self, bool recurse, int32_t depth) override;
  void OnMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) override;
  void OnUpdate(float dt) override;
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;

  // The shared services of the pages.
  bool SwitchPage(int32_t page, bool openNow, const Menu9CampOpenRequest* request);
  void SetHelp(int32_t kind, int32_t flags);
  void ShowMessage(const char* text);
  CMenu9BaseNode* AskYesNo(const char* text, int32_t defaultRow, int32_t purpose);
  void CommitMemory();
  // Writes the result, closes the root and lets go of the pointer and the menu flag.
  void EndMenu(int32_t resultCode);

  // The main page (camp_main_page.cpp) and the formation root (camp_formation.cpp).
  void BuildMainPage(bool openNow);
  void BuildMainMenuList(bool openNow);
  void BuildMoneyPanel(bool openNow);
  void BuildFoodPanel(bool openNow);
  bool OnMainMenuMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload);
  bool OnMainMenuDecide(CMenu9CampMainMenuRootObj* list);
  bool OnMainMenuCancel();
  void OpenFormationRoot(bool open);
  bool OnFormationMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload);
  // The items page (camp_items_page.cpp).
  CMenu9BaseNode* BuildItemsPage(bool openNow);
  void BuildItemList(bool openNow);
  void LeaveItemsPage();
  void RefreshItemInfo();
  bool OnItemListMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload);
  bool OnItemMemberMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload);
  bool RunItemScript(int32_t item, int32_t member);
  void PollItemScript();
  void RefreshItemList();
  // The skills page (camp_skills_page.cpp).
  void EnterSkillsPage(bool openNow);
  void LeaveSkillsPage();
  void OpenSkillAssignList(bool open);
  void CloseSkillAssignList();
  void OpenSkillChoiceLists();
  void CloseSkillChoiceLists();
  void RefreshSkillInfo();
  void RefreshSkillTabMarks(int32_t member);
  void OpenSkillBust(bool open);
  bool OnSkillAssignListMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload);
  bool OnSkillChoiceListMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload);
  void HoverSkillChoiceRow(int32_t row);
  void MarkSkillSeen(CMenu9SkillListObj* list, int32_t row);
  // The equipment and bonus item pages (camp_equip_page.cpp).
  void EnterEquipPage(bool openNow, int32_t mode);
  void LeaveEquipPage(int32_t mode);
  void OpenEquipSlotList(bool open, int32_t mode);
  void CloseEquipSlotList();
  void OpenEquipItemList(int32_t mode);
  void CloseEquipItemList();
  void OpenEquipInfoBar(bool open);
  void OpenEquipStatus(bool open, float slideStrength);
  void RebuildEquipStatus();
  void OpenEquip3DChar(bool open, float slideStrength);
  void CloseEquip3DChar(float slideStrength);
  void RefreshEquipInfo();
  bool OnEquipSlotListMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload);
  bool OnEquipItemListMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload);
  // The common panels (camp_panels.cpp).
  void BuildBackground(bool questBoard);
  void BuildBands(bool questBoard);
  void BuildHelpRoot();

  int32_t currentPage = -1;
  int32_t startPage = 0;
  Menu9CampOpenRequest request{-1, 0, -1, -1, 0};
  int32_t memory[kCampMemoryWords] = {};
  int32_t savedEffectLimit = 0;
  int32_t sheets[2] = {-1, -1};
  CMenu9CampBgObj* background = nullptr;
  CMenu9BaseNode* designs[2] = {};
  CMenu9BaseNode* bands[2] = {};
  CMenu9CampMainCaptionObj* caption = nullptr;
  CMenu9CampMainMenuRootObj* mainList = nullptr;
  int32_t mainRowToRestore = -1;
  CMenu9BaseNode* supportPanel = nullptr;
  CMenu9BaseNode* moneyPanel = nullptr;
  CMenu9BaseNode* foodPanel = nullptr;
  CMenu9OneLineHelpRootObj* helpRoot = nullptr;
  CMenu9BaseNode* messagePopup = nullptr;
  CMenu9BaseNode* yesNo = nullptr;
  int32_t yesNoPurpose = 0;
  CMenu9CampFormationRootObj* formation = nullptr;
  // The notes root while page 6 shows (camp_notes.h).
  CMenu9BaseNode* notesRoot = nullptr;
  // Nodes a page of the table keeps (its own meaning per page).
  CMenu9BaseNode* pageNodes[8] = {};
  uint8_t returnToTitle = 0, leaveBattle = 0, returnToMemories = 0;
  int32_t flag659AtOpening = 0;
  int32_t difficultyAtOpening = 2;
  // Page 8 and its screens.
  CampSystemState systemPage;
  // The items page: its nodes, the runner of item scripts and what a running script holds.
  CMenu9ItemListRootNull* itemListRoot = nullptr;
  CMenu9TabWindowObj1* itemTabs = nullptr;
  CMenu9ItemListObj* itemList = nullptr;
  CMenu9BaseNode* itemInfo = nullptr;
  CMenu9BaseNode* itemMembers = nullptr;
  ScriptCallQueue* itemRunner = nullptr;
  CMenu9BaseNode* scriptDummy = nullptr;
  int32_t packItem = -1;
  uint8_t scriptRunning = 0;
  // The skills page.
  Menu9SkillSet skillSet{};
  CMenu9TabWindowObj1* skillAssignTabs = nullptr;
  CMenu9SkillListObj* skillAssignList = nullptr;
  CMenu9TabWindowObj1* skillAllTabs = nullptr;
  CMenu9SkillListObj* skillAllList = nullptr;
  CMenu9SkillListObj* skillSingle = nullptr;
  CMenu9BaseNode* skillInfo = nullptr;
  CMenu9BaseNode* skillBust = nullptr;
  // The equipment and bonus item pages (they share these).
  CMenu9EquipListRootNull* equipSlotRoot = nullptr;
  CMenu9TabWindowObj1* equipSlotTabs = nullptr;
  CMenu9EquipListObj* equipSlotList = nullptr;
  CMenu9BaseNode* equipSingle = nullptr;
  CMenu9ItemListRootNull* equipItemRoot = nullptr;
  CMenu9TabWindowObj1* equipItemTabs = nullptr;
  CMenu9ItemListObj* equipItemList = nullptr;
  CMenu9BaseNode* equipInfo = nullptr;
  CMenu9BaseNode* equipStatus = nullptr;
  CMenu9BaseNode* equip3D = nullptr;
  // What Menu9OpenCampMenu copies in before the tree opens.
  Menu9CampRequest opened{};
};

// Screen type 5's root class in the registration table.
void CampRegisterScreen();
// The callers' opener: null when the start page is not built or the menu cannot open.
void* CampOpenMenu(GameScene* scene, int32_t page, const CampMenuRequest* request);
// The scene's poll: -1 while the root lives, else the result code its entry keeps (0 without one).
int32_t CampCloseCode(GameScene* scene);
// Drops the backgrounds a warp parked.
void CampCloseParkedBackgrounds();
// The frame copy of the open menu's background, the picture a manual save keeps; -1 without one.
int32_t CampSavePictureSlot();

// Whether saving, loading and the formation are possible now.
bool CampSaveAllowed(bool checkFlag593);
bool CampLoadAllowed();
int32_t CampFormationBlock();

// A game flag (0 without a game).
int32_t CampFlag(int32_t n);
// Settles a page's window and lays out the list inside it, then gives the list the input focus
// and its messages to the listener.
void CampFocusListInWindow(CMenu9BaseNode* window, CMenu9BaseNode* list, CMenu9BaseNode* listener);
// Sheet A ("system/menu9_00.itp") and the other camp sheets are this many texels square.
constexpr float kCampSheet = 2048.0f;

// The effect owner of a menu node.
Menu9EffectOwner CampEffectOwner(CMenu9BaseNode* node);
void CampPlaySe(int32_t number);
