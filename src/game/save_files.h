// The save-data service: one save buffer moved between memory and a slot folder under the
// user's Saved Games root ("Tavrek/Ze9/data0000" ...): savedata.dat (the buffer with two check
// words at its end), info.txt (title, subtitle, detail and date) and icon0.png. The slot is
// either given by the requester or picked by the player in the save-slot list, which runs
// inside the service's step. Main thread only.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr int32_t kSaveBufferSize = 1536000;
constexpr int32_t kSavePathUnits = 260;    // a path must fit with its terminator
constexpr int32_t kSaveInfoSize = 1300;
constexpr int32_t kSaveSlotMax = 256;
// The most an icon file copied into a save may be: the picture format states no bound, and this
// is far above any icon the game ships. A larger file is refused, never cut short.
constexpr int64_t kSaveIconMaxBytes = int64_t{16} << 20;

// True when an icon file of length bytes (-1: unreadable) can be copied; a larger one is logged.
bool SaveIconFits(const char* path, int64_t length);

// A save file that exists but cannot be used (what: why, for the log) is moved aside as
// "<file>.<suffix>" (".<suffix>.2" ... when that is taken), never written over, and one line
// says so. False when it could not be moved (the line says that too). keptAs (may be null)
// gets the new path.
bool SetAsideSaveFile(const char* path, const char* suffix, const char* what, char* keptAs, size_t keptSize);

// Results of SaveServiceStep.
constexpr int32_t kSaveIdle = 0;
constexpr int32_t kSaveFinishedNoFiles = 1;
constexpr int32_t kSaveDone = 2;
constexpr int32_t kSaveCheckFailed = -32;
constexpr int32_t kSaveNotReadable = -64;
constexpr int32_t kSaveNotWritable = -512;

struct SaveService {
  int32_t state = 0;       // 0 idle, 1 load requested, 2 save requested, 4 release requested
  int32_t mode = 0;        // 2 the player picks the slot in the list, 4 the requester gave it
  uint8_t* buffer = nullptr;
  int32_t size = 0;
  char folderName[16] = {};
  int32_t slotNumbers[kSaveSlotMax] = {};
  int32_t slotCount = 0;
  const char* titleText = nullptr;
  const char* subtitleText = nullptr;
  const char* detailText = nullptr;
  const uint8_t* iconBytes = nullptr;
  int32_t iconSize = 0;
  char iconFolder[260] = {};
  const char* iconFileName = "savefile/icon04.png";
  std::atomic<int32_t> rememberedSlot{-1};
  int32_t rememberFlag = 0;
  int32_t openAtRemembered = 0;
  int32_t listWrote = 0;   // the list wrote the chosen slot itself (save mode), while still shown
  double nextAutosaveMs = 0.0;
  char emptySlotText[128] = {};
};

// One visible row of the save-slot list, filled from the slot's files.
struct SaveSlotRow {
  int32_t iconTexture = -1;
  int32_t exists = 0;      // 1 info.txt found, 0 no data, 2 while a refresh moves the row
  int32_t damaged = 0;     // 1: the slot's files are there but cut, unreadable or the wrong size
  char folderName[16] = {};
  char title[128] = {};
  char subtitle[128] = {};
  char detail[1024] = {};
  char date[20] = {};
};

SaveService& GetSaveService();

// The two check words of a buffer (sums of its 32-bit little-endian words and of their
// complements, with 1 to 3 trailing bytes folded into one value).
void ComputeSaveCheckWords(const uint8_t* buffer, int32_t size, uint32_t* a, uint32_t* b);
// Makes a save request: stores the check words in the last 8 bytes, the slot (>= 0) or the
// list (mode 2). Returns 1.
int32_t SetSaveCheckWords(uint8_t* buffer, int32_t size, int32_t mode, int32_t slot);
// True when both stored words match; a buffer shorter than 8 bytes passes.
bool TestSaveCheckWords(const uint8_t* buffer, int32_t size);
// A load request (for a slot >= 0, or through the list with mode 2) and a release request.
int32_t RequestSaveLoad(uint8_t* buffer, int32_t size, int32_t mode, int32_t slot);
int32_t RequestSaveRelease();
// Advances the pending request: 0 idle or waiting for the player, 1 finished without file work,
// 2 done, -32 check words wrong, -64 savedata.dat not readable, -512 not writable, a path too
// long or the list failed.
int32_t SaveServiceStep(int32_t ticks);

// "<Saved Games>/Tavrek/Ze9/<folder>/<file>" (folder and file may be empty); false, with out
// emptied, when the root cannot be told or the path does not fit in min(size, 260) bytes.
bool SaveSlotPath(char* out, size_t size, const char* folderName, const char* fileName);
// The path of a file in the folder of the list entry's slot.
bool GetSaveFolderPath(char* out, int32_t size, int32_t listIndex, const char* fileName);
// Tests: called between the steps of a slot write, with 1 once the data, 2 once the info and 3
// once the icon lie in the staged slot, 4 once what the old slot kept is carried over and 5 once
// the new slot is in place; null ends it.
void SetSlotWriteFaultForTests(void (*hook)(int32_t step));
// "data" and the slot number in four digits.
void SaveSlotFolderName(char* out, size_t size, int32_t slot);
// Removes what interrupted writes left in the save folders (temporaries and staged slots no live
// write holds);
// the boot calls it before anything reads a save. The number removed.
int32_t RemoveStaleSaveTemporaries();
// The numbered slots the title's Continue lists after the autosaves: 1 to this.
constexpr int32_t kTitleListedSlots = 210;
// Whether a slot the title's Continue lists, an autosave's included, holds a game save.
bool AnySaveExists();
// Creates every folder before the last separator of an absolute path; true when that folder
// exists afterwards.
bool CreatePathFolders(const char* path);
void SetSaveIconFolder(const char* folder);
const char* SaveIconFolder();
// Stores the slot of folderName in rememberedSlot when rememberFlag is set.
void RememberSaveSlot();
// Removes icon0.png, info.txt and savedata.dat of a slot folder, then the folder.
void DeleteSaveSlotFiles(const char* folderName);

// The list's two file steps: the load acceptance of the row under the cursor, and the refresh
// of the ten visible rows after each tick.
void SaveListConfirmSlot();
void SaveListRefreshRows();

// The slot list the main loop builds.
int32_t* SaveSlotList();
int32_t& SaveSlotCount();
