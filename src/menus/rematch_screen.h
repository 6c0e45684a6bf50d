// The stage rematch screen (screen type 7 in layer 2): in list mode the cleared wave-defence
// stages on the right and the stage's panel on the left, then a confirmation list; in confirm
// mode only the panel of one given stage and the confirmation list, with a yes/no question
// before the start. It starts no battle: its result (the stage id, 0, -1 or -2) goes to the
// caller's result flag when it closes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "defence/intercept_stage.h"
#include "menu9/draw_prims.h"
#include "menu9/menu9_bases.h"
#include "menu9/menu9_system.h"
#include "menu9/row_list.h"
#include "menus/shop/shop_screens.h"
#include "menus/side_menus.h"

class CMenu9CampBgObj;
class CMenu9CampMainCaptionObj;
class CMenu9PlainObj;
class CMenu9WindowObj1;
class CMenu9YesNoNull;
struct GameScene;

constexpr int32_t kRematchScreenType = 7;
constexpr int32_t kRematchClassInfo = 67;
constexpr int32_t kRematchClassList = 68;
constexpr int32_t kRematchClassConfirm = 69;
constexpr int32_t kRematchStages = 18;
constexpr int32_t kRematchClickGroup = 26;
constexpr int32_t kRematchConfirmRows = 3;
constexpr int32_t kRematchRowTextBytes = 256;

// The best score as the panel shows it: "-" for a negative score, "," between groups of three.
void RematchFormatScore(char* out, size_t size, int32_t score);
// The rank icon (1-5, 0 none) of a record's rank code.
int32_t RematchRankIcon(int32_t rankCode);

class CMenu9KessRematchStageInfoObj : public CMenu9ObjBase {
 public:
  CMenu9KessRematchStageInfoObj();
  ~CMenu9KessRematchStageInfoObj() override;
  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;

  void SetStage(int32_t stageId);
  void ReleasePicture();

  Menu9WindowStyle style{};
  int32_t windowTexture = -1;
  int32_t sheetTexture = -1;
  char pictureName[260] = {};
  float pictureFade = 0.0f;
  const CInterceptStage* stages = nullptr;
  int32_t stageId = 0;
  int32_t numberA = 0, numberB = 0;
  int32_t rankIcon = 0;
  int32_t bestScore = 0;
  const char* stageName = "";
  const char* description = "";
  const char* shortText = "";
  const char* hint = "";
};

class CMenu9KessRematchStageListObj : public CMenu9SideMenuListObj {
 public:
  struct Row {
    int32_t stageId;
    int32_t rankIcon;
    const char* name;
  };
  CMenu9KessRematchStageListObj();
  void DrawRow(const Menu9RowParams& row) override;

  void FillRows(const CInterceptStage* table);
  // The stage of a row, 0 outside the rows.
  int32_t StageOfRow(int32_t row) const;

  const CInterceptStage* stages = nullptr;
  Row rows[kRematchStages] = {};
  int32_t sheetTexture = -1;
};

class CMenu9KessRematchConfirmObj : public CMenu9RowListBaseObj {
 public:
  struct Row {
    char text[kRematchRowTextBytes];
    int32_t value;
  };
  CMenu9KessRematchConfirmObj();
  ~CMenu9KessRematchConfirmObj() override;
  void OnDraw(float factor) override;
  bool Open() override;
  void DrawRow(const Menu9RowParams& row) override;

  void AddRow(const char* text, int32_t value);
  // The value of a row; 0 (start) outside the rows.
  int32_t ValueOfRow(int32_t row) const;

  Menu9WindowStyle style{};
  int32_t windowTexture = -1;
  Row rows[kRematchConfirmRows] = {};
  int32_t rowTotal = 0;
  int32_t initialValue = 0;
};

class CMenu9KessRematchRootNull : public CMenu9SideMenuRootNull {
 public:
  CMenu9KessRematchRootNull();
  ~CMenu9KessRematchRootNull() override;
  void OnMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) override;
  void OnUpdate(float dt) override;
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;

  void BuildCaption();
  void BuildStageInfo();
  void BuildStageList(bool openNow, int32_t keptRow);
  void ReturnToList();
  void AcceptStage();
  void OpenStartDialog(const char* text);
  void BuildConfirm(bool withSecondChoice);

  Menu9RematchRequest request{0, -1};
  ShopChild<CMenu9KessRematchStageInfoObj> stageInfo;
  ShopChild<CMenu9KessRematchStageListObj> stageList;
  CInterceptStage stages{};
  int32_t requestedStage = -1;
  uint8_t confirmMode = 0;
  int32_t result = -1;
  int32_t resultFlag = 0;
  ShopChild<CMenu9YesNoNull> startDialog;
  ShopChild<CMenu9KessRematchConfirmObj> confirmList;
  float closingWait = 0.0f;
  uint8_t closingPending = 0;

 private:
  void RegisterRegions(CMenu9RowListBaseObj* list);
  void CentrePanel(float duration);
  void SetBackgroundColour(float level, float duration);
};

void RematchRegisterScreen();
// MenuCommandHooks.openRematch: list mode unless the stage is 1-18; the scene's menu slot.
void* RematchOpen(GameScene* scene, int32_t resultFlag, int32_t stage);
