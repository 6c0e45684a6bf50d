// Additional-content packs: folders under data root + "/debug/dlc" named by their pack id, each
// with an info text of item rows ("init.txt") and an archive of its files ("dlc.xai"); a folder
// under data root + "/dlcpatch" may hold newer copies of both. The boot scans the 251 slots once,
// adds the packs' items to the item table, and mounts an archive whenever its content is needed.
#pragma once
#include <cstdint>

#include "libmisc/csvtable.h"

class ScrOperatorBase;

constexpr int32_t kDlcPackSlots = 251;
constexpr int32_t kDlcIdLength = 16;
constexpr int32_t kDlcPackItems = 1000;  // items 0-999 may belong to a pack

enum DlcPackState : int32_t {
  kDlcNoInfo = 0,         // present, but its info could not be kept
  kDlcAbsent = 1,         // the info file is missing
  kDlcFolderAbsent = 2,   // the pack folder itself is missing
  kDlcPresent = 3,
};

struct DlcPackEntry {
  char id[kDlcIdLength + 1];
  int32_t mountHandle;  // 0: not mounted
  int32_t state;        // DlcPackState
  int32_t source;       // 0 none, 1 pack folder, 2 patch folder
};

// The item table as the packs see it: the party code's, installed by the game (tests: a fake).
struct PackItemAccess {
  void* user;
  // Item 0..999: its pack code text (a letter and four digits), null when none.
  const char* (*codeText)(void* user, int32_t item);
  int32_t (*subKind)(void* user, int32_t item);
  uint32_t (*flags)(void* user, int32_t item);
  int32_t (*itemType)(void* user, int32_t item);
  uint32_t (*typeCategory)(void* user, int32_t type);
  // Fills the item named by column 0 of the row; its index, or -1 for no data row.
  int32_t (*readItemRow)(void* user, const CsvTextReader* table, int32_t row, ScrOperatorBase* manager, int32_t key);
  // Fills a category's detail record from the row and attaches it to the item.
  void (*readItemDetail)(void* user, uint32_t category, void* detail, int32_t item, const CsvTextReader* table,
                         int32_t row, ScrOperatorBase* manager, int32_t key);
  // Pack items of categories 0x2000 and 0x4000: the detail pointer, and sub-kind 7.
  void (*setPackDetail)(void* user, int32_t item, void* detail);
  void (*rebuildRefTable)(void* user);
};

// Mounting and releasing an archive; the asset manager's unless a test installs others.
struct PackAssetAccess {
  void* user;
  int32_t (*mount)(void* user, const char* path, const char* baseFolder, bool wait);
  bool (*release)(void* user, int32_t handle, bool wait);
};
const PackAssetAccess* DefaultPackAssets();

struct DlcRegistry {
  int32_t slotCount;
  DlcPackEntry* entries;  // MemAlloc, slotCount
  char dataRoot[260];
  char packRoot[260];     // data root + "/debug/dlc", normalised, no trailing separator
  char infoName[260];
  char archiveName[260];
  char* text;             // the joined info texts, NUL-terminated
  int32_t textSize;       // including the NUL
  uint8_t* details;       // the pack items' detail records
  int32_t detailSize;
  CsvTextReader table;    // the joined text as a table; cells point into it
  ScrOperatorBase* manager;
  const PackItemAccess* items;
  const PackAssetAccess* assets;
};

// Sets the folders and names; nothing is read.
void DlcRegistryInit(DlcRegistry* registry, const char* dataRoot, ScrOperatorBase* manager,
                     const PackItemAccess* items, const PackAssetAccess* assets);
// Releases every mount, the texts, the details and the table.
void DlcRegistryFree(DlcRegistry* registry);

// Probes every slot, reads the info texts of the packs present and adds their items. 251.
int32_t DlcPackScan(DlcRegistry* registry);
// The entry of an id (compared upper-cased, at most 16 characters), or null.
DlcPackEntry* DlcPackFind(DlcRegistry* registry, const char* id);
// The archive's asset handle; 0 when the pack is not present or the archive does not load.
int32_t DlcPackMount(DlcRegistry* registry, const char* id);
// Releases a pack's mount, if any.
void DlcPackUnmount(DlcRegistry* registry, const char* id);
// The pack id of an item's code text: "DI09ZEVOR00" + code, cut to 16 characters.
void DlcPackIdOfCode(const char* code, char out[kDlcIdLength + 1]);
// 1 mounted, -1 absent or failed, 0 for an item above 999 or without a code text.
int32_t MountItemPack(DlcRegistry* registry, int32_t item);
void UnmountItemPack(DlcRegistry* registry, int32_t item);

// Copies the file text line by line into out (capacity bytes): leading blanks dropped, blank
// and comment lines dropped, each line ended with CR LF; a NUL ends the input. Cut with
// "addcont init text size over\n" at the capacity. The length written (NUL not counted).
int32_t ReadDlcInfoText(char* out, int32_t capacity, const char* text, int64_t size);
// Reads the joined text's rows into the item table (the scan's last step).
void DlcItemTable(DlcRegistry* registry);
