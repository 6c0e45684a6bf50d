// The scene-voice table ("text/vo_scene.tbb": voice lines per situation key, each guarded by a
// game flag and bound to a speaker) with its player and delayed-voice pages, and the
// sound-effect info table ("text/seinfo.dat": file names to numbers by a hashed search).
#pragma once
#include <cstdint>

constexpr int32_t kSceneVoiceRecordSize = 36;
constexpr int32_t kSceneVoicePages = 4;
constexpr int32_t kSceneVoicePageSlots = 8;
constexpr int32_t kSeInfoEntrySize = 40;

struct SceneVoiceRecord {
  int32_t speaker;
  int32_t key;
  int32_t voice;     // below 0: none
  int32_t flag;      // game flag that must be set; below 0: none
  int32_t text1;     // offsets into the text block, 0 = none
  int32_t text2;
  int32_t popup1;
  int32_t popup2;
  int32_t popupFlag;
};

struct SceneVoiceSlot {
  int32_t record;  // -1 free
  float delay;
  int32_t atCharacter;
  int32_t number1;
  int32_t number2;
};

struct SceneVoicePage {
  SceneVoiceSlot slots[kSceneVoicePageSlots];
};

// What the player reaches of the game; the game installs it (tests: fakes).
struct SceneVoiceAccess {
  void* user;
  // Game flags 0..flagCount-1; an index outside reads as not set.
  const int32_t* flags;
  int32_t flagCount;
  int32_t (*frameSerial)(void* user);
  // Queues a voiced caption (caption, voice, speaker, chatter type, time-out, cue length,
  // caption duration, duck flag); false when refused.
  bool (*queueCaption)(void* user, const char* caption, int32_t voice, const char* speaker, int32_t chatterType,
                       int32_t timeOut, int32_t cueLength, int32_t duration, int32_t duck);
  // The first active character of a type id; null when none. position: its x, y, z, w.
  void* (*findCharacter)(void* user, int32_t typeId);
  const float* (*characterPosition)(void* user, void* character);
  // Plays a sound for a character (or none), at a position (or none), volume 100.
  void (*playSound)(void* user, void* character, int32_t sound, const float* position, float parameter);
};

struct SceneVoiceTable {
  uint8_t* block;                 // records, then the texts
  int32_t blockSize;
  SceneVoiceRecord* records;      // decoded, separate block
  int32_t count;
  const char* texts;
  int32_t textSize;
  SceneVoicePage* pages[kSceneVoicePages];
};

struct SeInfoEntry {
  char name[32];
  int32_t hash;
  int32_t value;
};

struct SeInfoTable {
  SeInfoEntry* entries;
  int32_t count;
};

// Free the old table and read dataRoot + "/text/vo_scene.tbb". True when loaded.
bool LoadSceneVoiceTable(SceneVoiceTable* table, const char* dataRoot);
void SceneVoiceTableFree(SceneVoiceTable* table);
// The text at an offset: null for 0, an offset outside the block, or one without a NUL before
// the block's end.
const char* SceneVoiceText(const SceneVoiceTable* table, int32_t offset);

// The chosen record's index, or -1. speaker: a character type id, null for any.
int32_t PlaySceneVoice(SceneVoiceTable* table, const SceneVoiceAccess* access, const int32_t* speaker, int32_t key,
                       int32_t atCharacter, int32_t number1, int32_t number2, int32_t delayFrames);
bool PlaySceneVoiceRecord(SceneVoiceTable* table, const SceneVoiceAccess* access, int32_t record,
                          int32_t atCharacter, int32_t number2, int32_t number1);
bool QueueSceneVoice(SceneVoiceTable* table, int32_t record, float delay, int32_t atCharacter, int32_t number1,
                     int32_t number2);
void TickSceneVoices(SceneVoiceTable* table, const SceneVoiceAccess* access, float step);

bool LoadSeInfoTable(SeInfoTable* table, const char* dataRoot);
void SeInfoTableFree(SeInfoTable* table);
// The hash of a folded name: h = h * 33 XOR byte from 0x12345678.
uint32_t SeInfoHash(const char* folded);
// The value of the entry for a file name, 0 when absent.
int32_t SeInfoFind(const SeInfoTable* table, const char* name);
