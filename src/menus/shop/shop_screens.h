// The shop screens: the entry screen (a small list of choices an event script fills, under the
// shop's title plate) and the shop main screen (tabbed item list, information bar, money panels
// and the party's equipment list) on which the player buys, sells, mixes and ranks items up.
// Each flow runs on the screen's shared dialogs: a quantity drum roll, a yes/no confirmation and
// an equip offer. Result codes go to the script's result flag.
#pragma once
#include <cstdint>
#include <functional>

#include "game/menu_commands.h"
#include "menu9/menu9_bases.h"
#include "menu9/menu9_system.h"
#include "menu9/row_list.h"

struct ShopRecord;
struct ShopGood;
struct ItemEntry;
class CMenu9ItemListRootNull;
class CMenu9TabWindowObj1;
class CMenu9ItemListObj;
class CMenu9ItemInfoBarObj;
class CMenu9ShopTotalFeeObj;
class CMenu9ShopPossStatusObj;
class CMenu9DrumRollObj;
class CMenu9YesNoNull;
class CMenu9PlainObj;
class CMenu9WindowObj1;
class CMenu9WindowObj2;
class CMenu9ShopEquipStatusListObj;
class CMenu9ShopItemBeforeAfterObj;
class CMenu9ShopRankupResultObj;
class CMenu9ShopTypeIconObj;

constexpr int32_t kMenu9ClassShopPlate = 29;
constexpr int32_t kMenu9ClassShopEnterList = 30;
constexpr int32_t kShopEnterScreenType = 3;
constexpr int32_t kShopMainScreenType = 4;
constexpr int32_t kShopPlateNameBytes = 128;

// Result codes of the shop main screen.
enum ShopResultCode : int32_t {
  kShopResultOpened = 5001,
  kShopResultDeal = 5002,
  kShopResultEquipment = 5003,
  kShopResultOnce = 5004,
  kShopResultOnceEquipment = 5005,
  kShopResultClosedDealt = 5006,
  kShopResultClosed = 5007,
  kShopResultIdle = 5008,
};

// A child node a screen keeps: the node's watcher nulls it when the node is destroyed, and a
// new value (or null) lets go of the node held before, so a node closing behind its successor
// never clears the successor.
template <typename T>
class ShopChild {
 public:
  ShopChild() = default;
  ShopChild(const ShopChild&) = delete;
  ShopChild& operator=(const ShopChild&) = delete;
  ~ShopChild() { Release(); }
  ShopChild& operator=(T* node) {
    Release();
    node_ = node;
    if (node_) node_->watcher = &node_;
    return *this;
  }
  operator T*() const { return static_cast<T*>(node_); }
  T* operator->() const { return static_cast<T*>(node_); }

 private:
  void Release() {
    if (node_ && node_->watcher == &node_) node_->watcher = nullptr;
    node_ = nullptr;
  }
  CMenu9BaseNode* node_ = nullptr;
};

// ---- The title plate --------------------------------------------------------------------------

class CMenu9ShopEnterPlateObj : public CMenu9ObjBase {
 public:
  CMenu9ShopEnterPlateObj();
  ~CMenu9ShopEnterPlateObj() override;
  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;
  bool Open() override;

  void SetPlateName(const char* text);

  int32_t texture = -1;
  char plateName[kShopPlateNameBytes] = {};
  CMenu9PlainObj* bands[2] = {};
};

// Takes a plate out of its tree (keeping its screen position in x, y); makes a new one when the
// screen found none. taken tells which.
CMenu9ShopEnterPlateObj* ShopTakePlate(CMenu9BaseNode* screen, int32_t otherClassId, float* x, float* y, bool* taken);

// ---- The entry screen -------------------------------------------------------------------------

class CMenu9ShopEnterListObj : public CMenu9RowListBaseObj {
 public:
  CMenu9ShopEnterListObj();
  void DrawRow(const Menu9RowParams& row) override;

  const Menu9ShopEnterRequest::Row* rows = nullptr;
};

class CMenu9ShopEnterNull : public CMenu9NullBase {
 public:
  CMenu9ShopEnterNull();
  ~CMenu9ShopEnterNull() override;
  void OnMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) override;
  void OnUpdate(float dt) override;
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;

  // What the opener fills; Requested copies it into the fields below.
  Menu9ShopEnterRequest request{};
  float requestedWidth = 0.0f, requestedHeight = 0.0f;

  int32_t resultFlag = 0;
  int32_t shopId = -1;
  uint8_t cancelAllowed = 1;
  MenuScreenFields fields{};  // selectCount and keepPlate live here for the script commands
  ShopChild<CMenu9ShopEnterPlateObj> plate;
  ShopChild<CMenu9ShopEnterListObj> list;
  ShopChild<CMenu9WindowObj1> window;

 private:
  void RegisterRowRegions();
};

// A hover and a click region (ids idBase + row, kinds 0 and 1) over each visible row of a list in
// a click group; act gets the row and whether it was the click.
void ShopAddRowRegions(int32_t group, CMenu9RowListBaseObj* list, int32_t idBase, int32_t rowLimit,
                       const std::function<bool(int32_t)>& enabled, const std::function<void(int32_t, bool)>& act);

// The entry screen's rows and plate geometry, for the open and its tests.
int32_t ShopEnterRows(int32_t count, float requestedHeight);
float ShopPlateShift(float x, float width);

// ---- The shop main screen ---------------------------------------------------------------------

class CMenu9ShopMainNull : public CMenu9NullBase {
 public:
  CMenu9ShopMainNull();
  ~CMenu9ShopMainNull() override;
  void OnMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) override;
  void OnUpdate(float dt) override;
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;

  void Refresh();
  void PostMessage(const char* text);
  void OpenQuantity(int32_t a, int32_t b);
  void OpenConfirm(const char* text, float gap, bool dimmed);
  void ShowOverlay(const char* text);
  void OfferEquip(int32_t item);
  void EndEquipChoice();
  void OpenDimmer();
  void OpenRankupResult(int32_t product);

  // The decide handlers by shop type (sender: the list, the drum roll, the confirmation or the
  // rank-up result window; answer: the confirmation's row, 0 for yes).
  void ShopBuyDecide(CMenu9BaseNode* sender, int32_t row);
  void ShopSellDecide(CMenu9BaseNode* sender, int32_t row);
  void ShopMixDecide(CMenu9BaseNode* sender, int32_t row);
  void ShopRankupDecide(CMenu9BaseNode* sender, int32_t row);
  // n makings of the good's recipe; true when at least one succeeded.
  bool ShopMix(const ShopGood* good, int32_t n, bool free);

  // Fields in the order of the record.
  const ShopRecord* shop = nullptr;
  int32_t resultFlag = -1;
  int32_t quantity = 1;
  ShopChild<CMenu9ShopEnterPlateObj> plate;
  ShopChild<CMenu9ShopTypeIconObj> typeIcon;
  ShopChild<CMenu9ItemListRootNull> itemListRoot;
  ShopChild<CMenu9TabWindowObj1> tabWindow;
  ShopChild<CMenu9ItemListObj> itemList;
  float leftOffset = 32.0f;
  ShopChild<CMenu9ItemInfoBarObj> infoBar;
  char messageTitle[256] = {};
  char messageText[1024] = {};
  uint8_t messagePending = 0;
  ShopChild<CMenu9ShopTotalFeeObj> feeWindow;
  ShopChild<CMenu9ShopPossStatusObj> possWindow;
  ShopChild<CMenu9DrumRollObj> drumRoll;
  ShopChild<CMenu9YesNoNull> confirm;
  ShopChild<CMenu9PlainObj> dimmer;
  ShopChild<CMenu9WindowObj2> overlay;
  ShopChild<CMenu9ShopEquipStatusListObj> equipList;
  int32_t rankupProduct = -1;
  ShopChild<CMenu9ShopItemBeforeAfterObj> beforeAfter;
  ShopChild<CMenu9ShopRankupResultObj> rankupResult;
  float idleTimer = 0.0f;
  uint8_t dealt = 0;
  ShopChild<CMenu9BaseNode> keyDummy;

  MenuScreenFields fields{};
  int32_t offeredItem = -1;  // the item of the open equip offer
  char overlayText[1024] = {};

 private:
  void ResultCode(int32_t code);
  void DrawIdle();
  void Cursor(CMenu9BaseNode* sender, const Menu9Payload& p);
  void Cancel(CMenu9BaseNode* sender);
  void SwitchTab(int32_t step);
  void EquipDecide(int32_t row);
  void Refuse(const char* text);
  void FinishDeal(const ShopGood& good, int32_t item);
  void AskQuantity(int32_t n, const ItemEntry* entry);
  void ForgetConfirm();
  void ForgetDrumRoll();
  void RegisterListRegions(int32_t group);
  void RegisterEquipRegions();
};

// The idle timer's draw: (rand() mod 1000) x 2.25 + 1350 frames.
float ShopIdleFrames();
// What one copy of an item sells for: a quarter of its alias entry's price; 0 for an alias outside
// the item table.
int32_t ShopSellPrice(int32_t item);

// Screen types 3 and 4, and the two command hooks that open them.
void ShopRegisterScreens();
void* ShopOpenMain(GameScene* scene, const void* shop, int32_t resultFlag);
bool ShopOpenEnter(GameScene* scene, const ShopEnterRequest* request, int32_t shopId, int32_t resultFlag, float x,
                   float y, float width, float height, bool cancelAllowed);
