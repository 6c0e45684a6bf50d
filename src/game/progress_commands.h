// The script commands of the game's larger flow: game over and the return to the title, the
// system save, the test for an earlier title's save data, achievements, the diary's time stamps
// and character bits, counters scripts read back, the countdown timer, the leader's insight and
// the replayed gallery events. What later areas own (the notes' tables, the gallery, the insight
// switch, the roaming enemies and the gauge's animation) is reached through
// ProgressCommandHooks; the field's handlers of the same topic share the record.
#pragma once
#include <cstdint>

#include "script/script_commands.h"

struct GameContext;
struct GameScene;
struct PersonEntry;
class SceneObject;

struct ProgressCommandHooks {
  // The diary's character table (key, number, successor); its entry count in *count.
  const PersonEntry* (*characterTable)(int32_t* count) = nullptr;
  // How many rows of the quest list the notes show now.
  int32_t (*questRowsShown)(GameContext* context) = nullptr;
  // The next unlocked entry of the entry's gallery group in *next; false when there is none.
  bool (*galleryNextEntry)(int32_t entry, int32_t* next) = nullptr;
  // No movie is loaded and the player's state word is 1.
  bool (*movieIdle)() = nullptr;
  // The leader's insight mode on or off, with its script calls and motions.
  void (*setInsightMode)(SceneObject* leader, bool on) = nullptr;
  // A roaming-enemy symbol for the table row with this symbol id; false when none was made.
  bool (*createDesperado)(int32_t id) = nullptr;
  // The gauge's own operations: a reset, adding points (negative takes) over an animation
  // time, adding stocks (negative uses them).
  void (*gaugeReset)(GameScene* scene, float points, float moon, int32_t stockMax) = nullptr;
  void (*gaugeAddPoints)(GameScene* scene, float amount, float time) = nullptr;
  void (*gaugeAddStock)(GameScene* scene, int32_t stocks) = nullptr;
  // Roaming strong enemies: when set, the commands act on the live symbols through these
  // (create by symbol id, answering how many were made; delete by symbol id; rebuild).
  int32_t (*desperadoCreate)(int32_t id) = nullptr;
  void (*desperadoDelete)(int32_t id) = nullptr;
  void (*desperadoRebuild)(int32_t mode) = nullptr;
};

// The roaming strong enemies' symbols as the commands see them: each symbol's table row (id
// and group key), its state (1 on the map, 3 to be removed by the next update), its keep and
// remove-request bytes; the table's rows; the busy word (a battle against one is being set up
// or ended) and the end request.
constexpr int32_t kDesperadoSymbols = 64;
struct DesperadoRow {
  int32_t id;
  int32_t groupKey;
};
struct DesperadoSymbol {
  const DesperadoRow* row;  // null: a free symbol
  int32_t state;
  uint8_t keep;
  uint8_t removeRequest;
};
struct DesperadoState {
  DesperadoSymbol symbols[kDesperadoSymbols];
  const DesperadoRow* rows;
  int32_t rowCount;
  int32_t busy;
  uint8_t endRequest;
};

struct ProgressCommandState {
  ProgressCommandHooks hooks{};
  DesperadoState desperado{};
  int32_t galleryEntry = 0;  // the gallery entry a replay runs
};

ProgressCommandHooks& GetProgressCommandHooks();
DesperadoState& GetDesperadoState();
ProgressCommandState& GetProgressCommandState();

// Sets or clears bit n of the packed bit range of game flags first..last (32 bits a flag);
// a bit outside the range changes nothing.
void Menu9SetFlagBit(GameContext* context, int32_t first, int32_t last, int32_t bit, bool value);

// The time stamp a diary flag gets at a scene clock: never 0, at most 107999970.
int32_t DiaryTimeStamp(double clock);

// Writes the context's system save data, with the game's option bytes, when what it holds
// changed (the script's system save, the scene's own saves, the camp menu's closing); false
// when nothing was written.
bool SaveContextSystemData(GameContext* context);

// Puts the handlers into the command table.
void InstallProgressCommands(ScriptHandler* table);
