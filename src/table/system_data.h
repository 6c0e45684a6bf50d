// The system save data: a 5956-byte record kept apart from the game saves (unlock flags, record
// values, carried game flags, a party that can be carried into a new game, option bytes), in
// slot 0 of the save-data store. Beside it the two per-member resources that follow the
// party's equipment: battle face icons and battle effect files.
#pragma once
#include <cstdint>

struct EquipTable;

constexpr int32_t kSystemDataSize = 5956;
constexpr uint32_t kSystemDataVersion = 0x110000u;
constexpr uint32_t kSystemDataOldVersion = 0x100000u;
constexpr int32_t kPartyMembers = 20;

// Byte offsets in the record.
namespace sysdata {
constexpr int32_t kVersion = 0;
constexpr int32_t kFlag10000Max = 4;
constexpr int32_t kFlag10001Max = 8;
constexpr int32_t kFlagPairs = 1028;  // 361 pairs: game flags 10500-11221
constexpr int32_t kCarriedValues = 5004;
constexpr int32_t kPartyList = 5028;
constexpr int32_t kPartyOrder = 5052;
constexpr int32_t kAccessories = 5068;
// The 256 option bytes, option n at kOptionBytes + n; a fresh record gives n = 3..109 their
// defaults (from kOptions on), and the system service sets 19 and 20 (kButtonA, kButtonB).
constexpr int32_t kOptionBytes = 5148;
constexpr int32_t kOptionByteCount = 256;
constexpr int32_t kClearedAtLoad = 5150;
constexpr int32_t kOptions = 5151;
constexpr int32_t kButtonA = 5167;
constexpr int32_t kButtonB = 5168;
constexpr int32_t kFlag589 = 5404;
constexpr int32_t kFlag590 = 5405;
constexpr int32_t kCarriedBytes = 5406;
constexpr int32_t kMemberValues = 5662;
constexpr int32_t kFlag599 = 5942;
constexpr int32_t kFlag657 = 5952;
}  // namespace sysdata

// The save-data store, slot 0; the game's, or a fake.
struct SystemSaveStore {
  void* user;
  // True when size bytes were read (falling back to the slot's backups).
  bool (*read)(void* user, uint8_t* buffer, int32_t size);
  bool (*write)(void* user, const uint8_t* buffer, int32_t size, const char* title, const char* subtitle,
                const char* detail);
  // Moves the stored record aside before a fresh one replaces it ("<file>.<suffix>"; what:
  // why, for the log); false when it could not, and then nothing may replace it. May be null.
  bool (*setAside)(void* user, const char* suffix, const char* what) = nullptr;
  // The stored record's file, for the lines about it; false when there is none. May be null.
  bool (*path)(void* user, char* out, int32_t size) = nullptr;
};

// The running game as the carry-over sees it: pointers into the scene, null when no scene exists.
struct SystemDataScene {
  int32_t* flags;                    // the 20000 game flags
  uint8_t* carriedBytes;             // 256
  int32_t* partyList;                // 6
  int32_t* partyOrder;               // 4
  int16_t (*accessories)[2];         // 20 members
  int16_t (*memberValues)[7];        // 20 members
  int32_t* carriedValues;            // 6
  int32_t* memberWords;              // 20, cleared by the apply
  int32_t* memberStates;             // 21, by member number 1-20
  void* user;
  void (*equipAccessory)(void* user, int32_t member, int32_t item, int32_t slot);
};

// Texture slots of the face icons and effect data sets; the game's, or fakes.
struct CharaResourceAccess {
  void* user;
  // A loaded texture's slot (holding one reference and its keep mark), below 0 on failure.
  int32_t (*loadTexture)(void* user, const char* path);
  void (*releaseTexture)(void* user, int32_t slot);
  // The base name of the texture in a slot, "" when none.
  const char* (*textureName)(void* user, int32_t slot);
  // The item a member wears as costume, -1 for none.
  int32_t (*memberCostume)(void* user, int32_t member);
  int64_t (*loadEffect)(void* user, const char* path);  // 0 on failure
  void (*releaseEffect)(void* user, int64_t handle);
  void (*stopMemberEffects)(void* user, int32_t member);
};

struct SystemDataState {
  uint8_t data[kSystemDataSize];
  uint8_t lastWritten[kSystemDataSize];
  // Unknown newer layout: the record in memory is fresh, and the slot is left alone until the
  // player saves.
  bool keptNewer;
  int32_t faceIcons[kPartyMembers];   // -1 none
  char effectNames[kPartyMembers][32];
  int64_t effects[kPartyMembers];
};

// A fresh record, with the button assignment left 0.
void SystemDataFresh(uint8_t* data);
// The 0x100000 layout to the current one.
void SystemDataConvert(uint8_t* data);

// Before anything else: face icons -1, no effects, the record empty.
void SystemDataStateInit(SystemDataState* state);
// The system service's button mode: 1, another value, or kNoSystemService when there is none.
constexpr int32_t kNoSystemService = -1;
// Reads, converts or resets, and publishes. rebuildBindings (may be null) is the game's
// refresh of its input bindings.
void LoadSystemData(SystemDataState* state, const SystemSaveStore* store, int32_t buttonMode,
                    void (*rebuildBindings)(void* user), void* user);
// Collects, and writes when the record changed. True when written. While a newer layout was
// found at load, only a save the player asked for (byPlayer) replaces it.
bool SaveSystemData(SystemDataState* state, const SystemSaveStore* store, const SystemDataScene* scene,
                    bool byPlayer = false);
void CollectSystemData(SystemDataState* state, const SystemDataScene* scene);
// The option bytes out of the record and into it (kOptionByteCount bytes).
void SystemDataGetOptions(const SystemDataState* state, uint8_t* options);
void SystemDataSetOptions(SystemDataState* state, const uint8_t* options);
void ApplySystemData(SystemDataState* state, const SystemDataScene* scene);

void LoadFaceIcons(SystemDataState* state, const EquipTable* equip, const CharaResourceAccess* access,
                   const char* dataRoot);
void LoadCharaEffectFile(SystemDataState* state, const EquipTable* equip, const CharaResourceAccess* access,
                         const char* dataRoot, int32_t member);
void ReleaseCharaEffectFile(SystemDataState* state, const CharaResourceAccess* access, int32_t member);
// The pointer-control record's default callback.
void PointerControlNone(void* user);
