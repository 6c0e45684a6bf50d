// The time-attack menu: rank tabs, a party size and the list of bosses with their best times and
// the parties that made them. The event script opens it with four game flags (rank, mode, boss,
// result) and reads the choice back from them once the scene has closed it (menu type 13).
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/list_menu.h"

class CMenu9BaseNode;
struct GameContext;
struct GameScene;
struct TimeAttackTable;
struct TimeAttackRecord;

constexpr int32_t kTimeAttackLockedText = 506;
constexpr int32_t kTimeAttackAskText = 507;
constexpr int32_t kTimeAttackCaptionText = 555;
constexpr int32_t kTimeAttackGuideText = 543;
constexpr int32_t kTimeAttackClickGroup = 24;

// What the menu plays, reads and asks; the defaults are the sound front end, the action
// bindings, the pad, the modal dialog, the texture manager and the asynchronous reader.
struct TimeAttackServices {
  void (*sound)(int32_t number) = nullptr;
  bool (*pressed)(int32_t action) = nullptr;
  bool (*cancelPressed)() = nullptr;
  // The yes/no question; 1 yes.
  int32_t (*ask)(GameScene* scene, const char* text) = nullptr;
  // Runs on the reader thread: a texture slot, -1 when missing.
  int32_t (*loadTexture)(const char* path) = nullptr;
  // Queues job(argument) on the reader thread; false when refused.
  bool (*queueJob)(void (*job)(void*), void* argument) = nullptr;
};
TimeAttackServices DefaultTimeAttackServices();

struct TimeAttackMenu {
  GameContext* context = nullptr;
  TimeAttackTable* table = nullptr;
  int32_t rankFlag = 0, modeFlag = 0, bossFlag = 0, resultFlag = 0;
  int32_t rank = 1, mode = 0;
  int32_t result = 0;  // 0 cancelled, 1 start the chosen boss, 2 the second confirm action
  int32_t chosenBoss = -1;
  uint8_t opened = 0;  // the open succeeded: the close writes the flags
  uint8_t started = 0, closing = 0, dialogOpen = 0, secondAction = 0;
  float clock = 0.0f, fade = 0.0f, listFade = 0.0f, listAlpha = 0.0f;
  float lamps[3] = {};
  int32_t party[3] = {};  // member codes 1-6, 0 none
  int32_t backTex = -1, sheetTex = -1;
  float achievementDelay = 15.0f;
  int32_t closeCounter = 0;
  int32_t listSlot = -1;
  ListMenuItem* rows = nullptr;
  int32_t rowCount = 0;
  int32_t currentRow = 0;
  int32_t wantedBoss = -1, shownBoss = -1, loadingBoss = -1;
  int32_t topicTex = -1, nameTex = -1;
  int32_t newTopicTex = -1, newNameTex = -1;
  std::atomic<int32_t> picturesLoaded{0};
  int32_t loaderState = 0;  // 0 idle, 1 loading
  float pictureFade = 0.0f;
  char guideText[128] = {};
  // The Menu9 nodes; each pointer is cleared when its node goes.
  CMenu9BaseNode* anchor = nullptr;
  CMenu9BaseNode* tabWindow = nullptr;
  CMenu9BaseNode* bands[2] = {};
  CMenu9BaseNode* caption = nullptr;
};

bool TimeAttackMenuOpen(TimeAttackMenu* menu, GameContext* context, TimeAttackTable* table, int32_t rankFlag,
                        int32_t modeFlag, int32_t bossFlag, int32_t resultFlag);
// 1 when the scene is to close it.
int32_t TimeAttackMenuUpdate(TimeAttackMenu* menu, float step);
void TimeAttackMenuClose(TimeAttackMenu* menu);
void TimeAttackMenuDraw(TimeAttackMenu* menu);

void TimeAttackSelectBoss(TimeAttackMenu* menu, int32_t id);
// True while a picture load is queued or running.
bool TimeAttackPictureStep(TimeAttackMenu* menu, float step);
void TimeAttackSelectListRow(TimeAttackMenu* menu, int32_t id);
void TimeAttackLamps(TimeAttackMenu* menu, float step);
void TimeAttackDecide(const ListMenuEvent* event);
void TimeAttackAchievements(TimeAttackMenu* menu);
// Whether a boss may be shown by name and chosen: no note, or its monster met at least once.
bool TimeAttackBossUnlocked(const TimeAttackMenu* menu, const TimeAttackRecord* record);
// "%3d:%02d:%03d" of minutes, seconds and milliseconds; " --:--:---" for 0 or less.
void TimeAttackFormatTime(int32_t ms, char* out, int32_t size);
// The first rank shown: the rank flag's value when 0-5, else by the difficulty setting.
int32_t TimeAttackOpenRank(const GameContext* context, int32_t rankFlag);

// The scene's menu type 13: its step, release and 2D pass, and the script command's hooks.
void InstallTimeAttackMenu();
