// The defence-item screen (screen type 8 in layer 2): the five defence items in a list on the
// right, the chosen one's panel on the left with its model turning in a 3D view, its marks,
// level and bonuses against the next rank, and the materials that rank costs. Deciding on an
// item asks first with the model in the middle; "yes" waits for the next rank's model to be on
// screen, then writes the new state, takes the materials and shows the result.
#pragma once
#include <cstddef>
#include <cstdint>

#include "menu9/menu9_bases.h"
#include "menu9/model3d.h"
#include "menu9/row_list.h"
#include "menus/defence_items.h"
#include "menus/defence_view.h"
#include "menus/shop/shop_screens.h"
#include "menus/side_menus.h"

class CMenu9CampBgObj;
class CMenu9CampMainCaptionObj;
class CMenu9PlainObj;
class CMenu9WindowObj1;
class CMenu9YesNoNull;
class CMenu9PopupMessageNull;
class CMenu9MaterialListObj;
struct GameScene;

constexpr int32_t kDefenceScreenType = 8;
constexpr int32_t kDefenceClassList = 70;
constexpr int32_t kDefenceClassInfo = 71;
constexpr int32_t kDefenceClassStatus = 72;
constexpr int32_t kDefenceClassView = 73;
constexpr int32_t kDefenceClickGroup = 25;
constexpr int32_t kDefenceViewReady = 16;


// The three status lines of a record against the next rank (null: none); each text draws at
// the running x. Colours: current, empty, next.
struct DefenceLineColours {
  float current[4];
  float empty[4];
  float next[4];
};
void DrawDefenceItemPips(float x, float y, const DefenceLineColours& c, const DefenceItemRecord* record,
                         const DefenceItemRecord* next);
void DrawDefenceItemLevelPips(float x, float y, const DefenceLineColours& c, const DefenceItemRecord* record,
                              const DefenceItemRecord* next);
void DrawDefenceItemBonuses(float x, float y, const DefenceLineColours& c, const DefenceItemRecord* record,
                            const DefenceItemRecord* next);
// Bonus b (0-6) by name; null for others.
const char* DefenceBonusName(int32_t bonus);
// The list row's level text: 1266 not obtained, 1268 with the level's ordinal, 1267 at the top.
void DefenceLevelText(char* out, size_t size, const DefenceItemRecord& record);

class CMenu9KessDefenceItem3DObj : public CMenu9Model3DBaseObj {
 public:
  CMenu9KessDefenceItem3DObj();
  ~CMenu9KessDefenceItem3DObj() override;
  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;
  bool Close(int32_t depth, int32_t mode) override;

  void SetRecord(const DefenceItemRecord* record, float delay);
  void UpdateModel(float dt);
  void SetZoomTarget(float target);
  // Effect draw layers first to last, two passes each, with the view's camera.
  void DrawEffects(int32_t firstLayer, int32_t lastLayer);

  const DefenceItemRecord* record = nullptr;
  const char* modelFile = nullptr;
  float fade = 0.0f;
  float timer = 0.0f;
  float effectWait = 0.0f;
  const Matrix44* effectMatrix = nullptr;
  Menu9TweenChannel zoom{3, 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f / 6.0f};
  float startDelay = 0.0f;
  CNode* built = nullptr;
  // A rank-up waits for the requested record's model: it is told also when none comes.
  uint8_t announceEmpty = 0;
  float minimumDistance = 0.25f;

 private:
  void Announce();
  // The model drawn into the view's render target, that picture drawn darkened over the node.
  void DrawSilhouette(float alpha);
};

class CMenu9KessDefenceItemListObj : public CMenu9SideMenuListObj {
 public:
  CMenu9KessDefenceItemListObj();
  void DrawRow(const Menu9RowParams& row) override;

  void FillRows(const DefenceItemTable& table);
  const DefenceItemRecord* RecordOfRow(int32_t row) const;

  const DefenceItemRecord* rows[kDefenceKinds] = {};
};

class CMenu9KessDefenceItemInfoObj : public CMenu9ObjBase {
 public:
  CMenu9KessDefenceItemInfoObj();
  ~CMenu9KessDefenceItemInfoObj() override;
  void OnDraw(float factor) override;
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;

  void SetPopMode(int32_t mode);
  void FillMaterials(const DefenceItemRecord* shown);
  void BuildView();
  // Record and next rank together, the materials refilled and the view showing the record.
  void Show(const DefenceItemRecord* shown, const DefenceItemRecord* following, float delay);

  int32_t sheetTexture = -1;
  const DefenceItemRecord* record = nullptr;
  const DefenceItemRecord* nextRank = nullptr;
  ShopChild<CMenu9MaterialListObj> materials;
  ShopChild<CMenu9KessDefenceItem3DObj> view;
  int32_t popMode = 0;
  CMenu9BaseNode* pendingListener = nullptr;
};

class CMenu9KessDefenceItemRankupStatusObj : public CMenu9ObjBase {
 public:
  CMenu9KessDefenceItemRankupStatusObj();
  ~CMenu9KessDefenceItemRankupStatusObj() override;
  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;

  int32_t sheetTexture = -1;
  const DefenceItemRecord* record = nullptr;
  Menu9TweenChannel pulse{1, 0, 1, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f / 30.0f};
};

class CMenu9KessDefenceRootNull : public CMenu9SideMenuRootNull {
 public:
  CMenu9KessDefenceRootNull();
  ~CMenu9KessDefenceRootNull() override;
  void OnMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) override;
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;

  void BuildItemList(bool openNow, int32_t keptRow);
  void BuildItemInfo();
  void SelectItem();
  void ReturnToList();
  void ExecuteRankUp();
  void CloseResult();
  void ShowResult(const DefenceItemRecord* shown);
  void ShowRankupStatus(const DefenceItemRecord* shown);
  void ShowMessage(const char* text);
  void OpenQuestion(const char* text, const char* line1, const char* line2);
  void PointListRow(int32_t regionId);
  void BuildItemTable() { BuildDefenceItemTable(&table); }
  const DefenceItemRecord* FindNextRank(const DefenceItemRecord* shown) const {
    return FindNextDefenceRank(table, shown);
  }

  ShopChild<CMenu9KessDefenceItemListObj> itemList;
  const DefenceItemRecord* selected = nullptr;
  uint8_t rankupPending = 0;
  ShopChild<CMenu9KessDefenceItemInfoObj> info;
  ShopChild<CMenu9WindowObj1> infoWindow;
  ShopChild<CMenu9PopupMessageNull> resultPopup;
  char resultText[128] = {};
  ShopChild<CMenu9KessDefenceItemRankupStatusObj> status;
  ShopChild<CMenu9PopupMessageNull> messagePopup;
  ShopChild<CMenu9YesNoNull> question;
  DefenceItemTable table;

 private:
  CMenu9PopupMessageNull* Popup(const char* name, const char* text, float y, int32_t priority);
  void RegisterRegions();
  void Refuse(int32_t text);
};

void DefenceRegisterScreen();
// MenuCommandHooks.openDefenceMenu: the scene's menu slot, or null.
void* DefenceOpen(GameScene* scene);
