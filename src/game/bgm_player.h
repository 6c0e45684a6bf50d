// Background music on the game side: the music table ("text/bgmtbl.csv"), the state table
// ("text/bgmstate.csv") and the automatic selection over them, BgmPlay on the two banks of
// eight stream channels, and the music level: script fades, ducking and the volume option.
// Everything reaches the sound engine through MusicSoundApi; the game's situation is read
// through BgmWorld, whose functions the boot installs.
#pragma once
#include <cstdint>

#include "libmisc/csvtable.h"

struct BgmGroupSetup;
struct SoundRequest;

constexpr int32_t kBgmTracks = 8;
constexpr int32_t kBgmModulations = 10;
constexpr int32_t kBgmVolumeEntries = 8;
constexpr int32_t kBgmNoMusic = 999;
constexpr int32_t kBgmHoldRow = 99999999;
constexpr int32_t kBgmNothingPicked = -99999999;

// The calls of the sound engine the music makes; the engine's adapter or a test's fake.
class MusicSoundApi {
 public:
  virtual ~MusicSoundApi() = default;
  virtual bool Running() = 0;
  virtual int32_t StopBgm(int32_t channel, int32_t fadeMs) = 0;
  virtual int32_t PauseBgm(int32_t channel) = 0;
  virtual int32_t PlayBgmGroup(const BgmGroupSetup& setup) = 0;
  // A request for the BGM queue (the volume requests of type 18).
  virtual void PostBgmRequest(const SoundRequest& request) = 0;
  // The movie sound's bus, set at once.
  virtual void SetCallbackBusVolume(float volume) = 0;
};

class CSound;
// The engine's music calls for BgmPlayer::sound.
class CSoundMusicApi final : public MusicSoundApi {
 public:
  explicit CSoundMusicApi(CSound* sound) : sound_(sound) {}
  bool Running() override;
  int32_t StopBgm(int32_t channel, int32_t fadeMs) override;
  int32_t PauseBgm(int32_t channel) override;
  int32_t PlayBgmGroup(const BgmGroupSetup& setup) override;
  void PostBgmRequest(const SoundRequest& request) override;
  void SetCallbackBusVolume(float volume) override;

 private:
  CSound* sound_;
};

// What the music reads of the game.
struct BgmWorld {
  bool (*hasScene)() = nullptr;
  int32_t (*gameFlag)(int32_t flag) = nullptr;
  const char* (*mapName)() = nullptr;  // the current map's name ("" for none)
  // Whether the named game state exists and is active.
  bool (*stateActive)(const char* name) = nullptr;
  float (*musicParameter)(int32_t kind) = nullptr;  // the scene's music parameter 1..9
  // The balance table's value (row, column); 0 where the row has no such value.
  float (*balanceValue)(int32_t row, int32_t column) = nullptr;
  bool (*chatterPlaying)() = nullptr;
  // The scene's music ducking mode (MusicDuckMode); unset: BgmPlayer::musicDuckMode.
  int32_t (*duckMode)() = nullptr;
  // Whether a file opens for reading, packed files included (the ".ogg" probe).
  bool (*fileOpens)(const char* path) = nullptr;
  const char* dataRoot = "";
};

struct BgmTableEntry {
  int32_t id;
  uint8_t loop;
  int32_t loopStart, loopEnd;
  const char* tracks[kBgmTracks];  // "" = no such track
  int32_t volumes[kBgmTracks];     // percent
};

struct BgmFlagList {
  int32_t count;
  const int32_t* flags;
};
struct BgmModulation {
  int32_t kind;   // 1..9
  int32_t track;  // 0..7
  float scale;    // percent
};
struct BgmStateEntry {
  const char* name;
  int32_t piece;
  int32_t priority;
  const char* map;
  int32_t flag633;
  const char* state;
  BgmFlagList required, forbidden;
  float fade;  // frame-step units
  float overrides[kBgmTracks];  // negative: the table's volume
  BgmModulation modulations[kBgmModulations];
};

struct BgmVolumeEntry {
  int32_t value;  // target attenuation, or the piece id of a delayed start
  int32_t duration;
  int32_t start;
  int32_t startFrame;
};
enum : uint8_t { kBgmEntryIdle = 0, kBgmEntryFade = 1, kBgmEntryDelayed = 2 };

struct BgmPlayer {
  BgmTableEntry* rows = nullptr;
  int32_t rowCount = 0;
  uint8_t* musicBank = nullptr;  // the root record's bank byte; null: ownBank
  MusicSoundApi* sound = nullptr;
  const BgmWorld* world = nullptr;
  int32_t delayCountdown = 0;
  BgmVolumeEntry entries[kBgmVolumeEntries] = {};
  uint8_t entryStates[kBgmVolumeEntries] = {};
  int32_t optionAttenuation = 0;
  int32_t currentAttenuation = 0;
  int32_t currentId = 0;
  int32_t previousId = 0;
  int32_t frameCounter = 0;
  int32_t holdPaused = 0;
  // 0 follows chatter, 1 and 2 duck, 3 leaves the level to the script fade, 4 and up never duck.
  int32_t musicDuckMode = 0;
  uint8_t ownBank = 0;
  void* block = nullptr;
  CSoundMusicApi engineApi{nullptr};  // what sound points at in the running game

  uint8_t& Bank() { return musicBank ? *musicBank : ownBank; }
};

struct BgmStateMachine {
  BgmStateEntry* rows = nullptr;
  int32_t rowCount = 0;
  const BgmStateEntry* current = nullptr;
  int32_t holdValue = kBgmNothingPicked;
  float fadeRemaining = 0.0f;
  void* block = nullptr;
};

// Reads "text/bgmtbl.csv" and "text/bgmstate.csv"; true when at least one row was taken.
bool LoadBgmTable(BgmPlayer* player);
bool LoadBgmStateTable(BgmStateMachine* machine);
// The same from parsed tables; symbols is null or reads a cell's number or symbol.
struct BgmCellReader {
  int32_t (*readInt)(void* user, const char* text) = nullptr;
  float (*readFloat)(void* user, const char* text) = nullptr;
  void* user = nullptr;
};
bool LoadBgmTableFrom(BgmPlayer* player, const CsvTextReader& csv, const BgmCellReader* symbols);
bool LoadBgmStateTableFrom(BgmStateMachine* machine, const CsvTextReader& csv, const BgmCellReader* symbols);
void FreeBgmTable(BgmPlayer* player);
void FreeBgmStateTable(BgmStateMachine* machine);

// The row the situation picks, null for none.
const BgmStateEntry* PickBgmState(const BgmStateMachine* machine, const BgmWorld* world);
void BgmPlay(BgmPlayer* player, int32_t id, int32_t fade, const int32_t* volumes);
void BgmStateStep(BgmStateMachine* machine, BgmPlayer* player, float frameStep);
void BgmVolumeStep(BgmPlayer* player);
void SetBgmVolumeOption(BgmPlayer* player, int32_t level);
void PostMusicBusVolume(BgmPlayer* player, int32_t attenuation);
// The event-script music commands. A script play or stop holds the automatic selection with no
// current row; AutoBGM hands the music back to it.
void BgmScriptPlay(BgmStateMachine* machine, BgmPlayer* player, int32_t id, int32_t fade);
void BgmScriptStop(BgmStateMachine* machine, BgmPlayer* player, int32_t fadeUnits);
void BgmAutoSelect(BgmStateMachine* machine);
// Holds the row named like the current one (the first of that name); without one, holds no
// row and fades the music out over a second.
void BgmHoldCurrentRow(BgmStateMachine* machine, BgmPlayer* player);
// The current bank faded out over fadeMs; the piece playing is remembered as the previous one.
void BgmStop(BgmPlayer* player, int32_t fadeMs);
// The script's fade of the music level to percent of the option level over frames (at least 1):
// the other level fades are cancelled, ducking is left to it (duck mode 3). False when no entry
// is free.
bool BgmStartFade(BgmPlayer* player, int32_t percent, int32_t frames);
// The running game's music: the engine adapter on sound, the bank byte and the world the boot
// gives (kept by pointer).
void BindBgmEngine(BgmPlayer* player, CSound* sound, uint8_t* musicBank, const BgmWorld* world);
// n frame-step units in milliseconds.
constexpr int32_t BgmUnitsToMs(int32_t n) { return n * 33 + n / 3; }

