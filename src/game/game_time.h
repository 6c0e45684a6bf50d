// The game clock and save scheduler: play time, one step of the save-data service per frame,
// the busy flag every save requester waits on, the quick autosave into slot 255 and the timed
// autosave every five minutes into slots 250-254; and the save and load requests themselves.
#pragma once
#include <cstdint>
#include <mutex>

namespace hal {
class Clock;
}
struct GameContext;

constexpr double kAutosaveIntervalMs = 300000.0;
constexpr double kAutosaveRunMs = 2000.0;
constexpr double kAutosaveGapMs = 200.0;
constexpr float kQuickAutosaveCounterMin = 450.0f;

// The clock's own state (one per process, in the game area's record).
struct GameTimeState {
  const hal::Clock* clock = nullptr;   // null: the save list's clock, else the system clock
  bool timedStarted = false;
  double lastTickMs = 0.0;
  double runStartMs = 0.0;
  // The loading thread notes the real time since its previous tick under this lock; the main
  // thread adds it to the play time (under the lock as well) at its next tick.
  std::mutex playTimeLock;
  bool loadingStarted = false;
  double loadingLastMs = 0.0;
  double loadingPendingTicks = 0.0;
};

// Called once per frame by the main loop with the frame's tick count and onMainThread 1, by the
// loading-screen thread with (2, 0) (which only notes the time), and by save requesters waiting
// with (1, 1).
void GameTimeTick(GameContext* context, int32_t ticks, int32_t onMainThread);
// Frees the texts and the picture of the last save request (the context's end).
void ReleaseSaveRequestBuffers(GameContext* context);
// The clock's milliseconds.
double GameTimeNowMs();
// Requests the save of a payload (autosave: into slot; manual: the player picks).
void WriteSaveSlotInfo(GameContext* context, uint8_t* payload, int32_t autosave, int32_t slot);
void BuildSaveSlotList(GameContext* context, int32_t withAutosaves, int32_t extended);
// Requests a load through the list; the list's open result.
int32_t RequestSaveLoad(GameContext* context, int32_t extended);
void RequestSaveRelease(GameContext* context);
void BuildSaveInfoTexts(GameContext* context, int32_t autosave, int32_t slot);
// "Play Time %3d:%02d:%02d\n" of a play time (rounded, clamped to 1 .. 107,999,970).
void FormatPlayTime(char* out, int32_t size, double playTime);
// The difficulty name's index (0 EASY .. 5 LUNATIC) and the names.
int32_t SaveDifficultyIndex(GameContext* context);
extern const char* const kDifficultyNames[6];

// The game clock's state.
GameTimeState& GetGameTimeState();
