// The item list shared by the camp items and equipment screens and the shops: a root group
// (CMenu9ItemListRootNull) holding a tab window and the list (CMenu9ItemListObj). The list builds
// its rows from a shop's goods or from the party's possessions, sorts them into tabs by item
// class, puts a heading before each run of one group, and draws each row as icon, name and a
// count or price whose colour says whether the row can be chosen.
#pragma once
#include <cstdint>

#include "menu9/menu9_bases.h"
#include "menu9/row_list.h"
#include "menu9/sprites.h"

struct ShopRecord;
struct ShopGood;
struct MixRecipe;
class CMenu9TabWindowObj1;

constexpr int32_t kMenu9ClassItemList = 13;
constexpr int32_t kMenu9ClassItemListRoot = 14;
constexpr int32_t kItemListTabs = 8;
constexpr int32_t kItemListRows = 1116;
constexpr int32_t kItemSpecialRowBase = 11000;
constexpr int32_t kItemGroupNone = 18;
constexpr int32_t kItemGroupSpecial = 9999;
constexpr int32_t kItemAllTabLabel = 16;

// How the list was filled.
enum Menu9ItemListMode : int32_t {
  kItemListGoods = 0,
  kItemListRecipes = 1,
  kItemListUpgrades = 2,
  kItemListPossessions = 3,
};

struct Menu9ItemRow {
  const ShopGood* good;     // goods rows
  const MixRecipe* recipe;  // made-by-recipe and upgrade rows
  int32_t item;             // -1 on goods rows and headings; 11000 + n on the special row
  int32_t member;           // whose worn item the row is, -1 none
  int32_t group;            // heading group
  int32_t category;         // the item type's category bit; 0 on headings
  uint8_t enabled;
  uint8_t listed;           // upgrade rows: the shop offers the recipe
};

// The equipment part of a filter: flag bits 1-7 ask for item categories, bit 0 for an item the
// member may wear in the slot.
struct Menu9EquipFilter {
  int32_t flags = 0;
  int32_t member = -1;
  int32_t slot = 0;
};

struct Menu9ItemFilter {
  const ShopRecord* shop = nullptr;  // null: the party's possessions
  Menu9EquipFilter equip;
  uint8_t singleTab = 0;             // possessions in one tab of label 10
  int32_t specialRow = 0;            // n > 0: a row 11000 + n first in every tab
};

struct Menu9ItemTab {
  int32_t label;  // the tab window's label; on the merged tab the rows' headings
  Menu9ItemRow* rows;
  int32_t count;
};

class CMenu9ItemListObj : public CMenu9RowListBaseObj {
 public:
  CMenu9ItemListObj();
  ~CMenu9ItemListObj() override;

  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;
  void OnDecide(const int32_t* values, int32_t count) override;
  void OnCancel(const int32_t* values, int32_t count) override;
  bool Open() override;
  bool IsRowDisabled(int32_t row) override;
  int32_t RowGroup(int32_t row) override;
  void OnCursorMoved(int32_t newRow, int32_t oldRow) override;
  void DrawRow(const Menu9RowParams& row) override;

  // The filter is taken by copy: Refill passes the stored one, which Clear empties.
  void Fill(Menu9ItemFilter filter, bool resetCursor);
  void Refill();
  void SelectTab(int32_t tab, bool resetCursor, bool markSeen);
  void RefreshEnabled();
  void Clear();
  void MarkRowSeen(int32_t tab, int32_t row);
  void RefreshMemberPictures();

  // The row of the current tab, null outside it.
  const Menu9ItemRow* Row(int32_t row) const;

  int32_t listMode = kItemListPossessions;
  Menu9ItemTab tabs[kItemListTabs] = {};
  int32_t tabCount = 0;
  int32_t currentTab = 0;
  uint8_t possession = 0;
  uint8_t freeUpgrade = 0;
  Menu9ItemFilter stored;
  int32_t menuPicture = -1;
  struct MemberPicture {
    int32_t slot = -1;
    char name[kMenu9PictureName] = {};
  } memberPictures[20];

 private:
  enum class PossessionKind { kSell, kUpgrade, kPossessions };
  void BuildShopTabs(const ShopRecord& shop);
  void MergeIntoAllTab(const Menu9ItemTab& source);
  void BuildPossessionTabs(const ShopRecord* shop, PossessionKind kind, const Menu9ItemFilter& filter);
  void AddItemRow(const ShopRecord* shop, PossessionKind kind, int32_t tab, int32_t item,
                  const Menu9EquipFilter& filter, int32_t member);
  void HideArrowWhileEmpty();
  void DrawHeading(const Menu9RowParams& p, const Menu9ItemRow& r);
};

bool Menu9ItemPassesFilter(int32_t item, const Menu9EquipFilter& filter);
bool Menu9ShopEntryVisible(const ShopGood& good, int32_t item);

