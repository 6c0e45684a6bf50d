// The two small modal widgets: the yes/no dialog (a question window over a two-row choice list,
// on an optional full-screen shade; the root of screen type 6 and a child of other screens) and
// the pop-up message (one centred text window that reports decide or cancel).
#pragma once
#include <cstdint>

#include "menu9/menu9_bases.h"
#include "menu9/row_list.h"

class CMenu9WindowObj1;
class CMenu9WindowObj2;
class CMenu9PlainObj;

constexpr int32_t kMenu9ClassYesNoList = 19;
constexpr int32_t kMenu9ClassPopupMessage = 20;
constexpr int32_t kMenu9ScreenYesNo = 6;
constexpr int32_t kMenu9YesNoClickGroup = 12;
constexpr int32_t kMenu9YesNoRegionBase = 10000;
constexpr int32_t kMenu9DialogQuestionBytes = 1024;
constexpr int32_t kMenu9DialogLabelBytes = 256;
constexpr int32_t kMenu9TextYes = 601;
constexpr int32_t kMenu9TextNo = 602;

class CMenu9YesNoListObj : public CMenu9RowListBaseObj {
 public:
  CMenu9YesNoListObj();
  ~CMenu9YesNoListObj() override;
  void DrawRow(const Menu9RowParams& row) override;

  const char* label1 = nullptr;
  const char* label2 = nullptr;
};

class CMenu9YesNoNull : public CMenu9NullBase {
 public:
  CMenu9YesNoNull();
  ~CMenu9YesNoNull() override;
  void OnMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) override;
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;

  CMenu9WindowObj2* questionWindow = nullptr;
  CMenu9WindowObj1* choiceWindow = nullptr;
  CMenu9YesNoListObj* list = nullptr;
  CMenu9PlainObj* backdrop = nullptr;
  int32_t defaultRow = 0;
  float gap = 32.0f;
  float backdropColour[4] = {0.0f, 0.0f, 0.0f, 0.66f};
  char question[kMenu9DialogQuestionBytes] = {};
  char label1[kMenu9DialogLabelBytes] = {};
  char label2[kMenu9DialogLabelBytes] = {};
  uint8_t takesFocus = 0;
  uint8_t closesItself = 0;
  uint8_t cancelAllowed = 1;
  uint8_t decideSound = 1;
  uint8_t cancelSound = 1;
  int32_t result = 0;
  uint8_t cancelled = 0;
  float spareValue = 0.0f;  // a caller's number kept with the dialog

 private:
  void RegisterRowRegions();
  bool regionsMade_ = false;
};

class CMenu9PopupMessageNull : public CMenu9NullBase {
 public:
  CMenu9PopupMessageNull();
  ~CMenu9PopupMessageNull() override;
  void OnUpdate(float dt) override;
  void OnDecide(const int32_t* values, int32_t count) override;
  void OnCancel(const int32_t* values, int32_t count) override;
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;

  CMenu9WindowObj2* window = nullptr;
  int32_t windowStyle = 2;
  float fontSize = 38.0f;
  char message[kMenu9DialogQuestionBytes] = {};
  uint8_t modal = 1;
  uint8_t continueMark = 1;
  float continueMarkOffset[2] = {};
};

// Choice labels (255 bytes kept, no UTF-8 sequence cut); null or empty restores yes or no.
void Menu9DialogSetText1(CMenu9YesNoNull* dialog, const char* text);
void Menu9DialogSetText2(CMenu9YesNoNull* dialog, const char* text);
// 0 without a buffer or for kind 0 (emptied); 1 for kinds 1-3 (literal 775, 776, 1315 copied)
// and for other kinds (untouched). The buffer holds kMenu9DialogQuestionBytes.
int32_t Menu9PopupTextOfKind(char* buffer, int32_t kind);
// Copies a question into a dialog (1023 bytes at most, no UTF-8 sequence cut).
void Menu9DialogSetQuestion(CMenu9YesNoNull* dialog, const char* text);

// Screen type 6's root class.
void Menu9RegisterYesNoScreen();
