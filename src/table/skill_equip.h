// The skill table ("text/skill.tbl", a keyword script) and the equipment table (compiled
// "TLQE" file or its text form), which binds characters and items to models, attachments and
// UI pictures.
#pragma once
#include <cstdint>

class ScrOperatorBase;
struct DlcRegistry;

constexpr int32_t kSkillCount = 374;

struct SkillEntry {
  float length;
  int32_t levelUp[3];
  float damageMultiplier;
  int32_t id;
  int32_t id2;
  int32_t id3;
  int32_t spCost;
  int32_t icon;
  int32_t learnLevel;
  int32_t sortId;
  int32_t areaShape;
  float areaWidth;
  float areaLength;
  float areaDir;
  float areaPosX;
  float areaPosY;
  // Into the table's string block; null when the skill gives none.
  const char* name;
  const char* anime;
  const char* msg;
  const char* effectMsg;
  const char* imagePath;
  const char* paramPower;
  const char* paramStun;
  const char* paramBreak;
};

struct SkillTable {
  SkillEntry entries[kSkillCount];
  char* strings;  // MemAlloc; byte 0 is NUL
  int32_t stringSize;
};

// Reads dataRoot + "/text/skill.tbl" through the manager. 1 on success; 0 when the text cannot
// be loaded or a 375th skill is met ("skill max over\n"; the skills read so far stay).
int32_t LoadSkillTable(SkillTable* table, ScrOperatorBase* manager, const char* dataRoot);
void SkillTableFree(SkillTable* table);
// Binary search by id over the 374 entries (sorted by id); null for an id above 373 or one not
// in the table.
SkillEntry* SkillTableFindId(SkillTable* table, int32_t id);

enum EquipKind : int8_t {
  kEquipBody = 0,
  kEquipAddon = 1,
  kEquipShield = 2,
  kEquipAccessory = 3,
  kEquipFgFire = 4,
  kEquipUiCampFace = 5,
  kEquipUiCampBust = 6,
  kEquipUiCampSkill = 7,
  kEquipUiBtlFace = 8,
  kEquipUiBtlEfx = 9,
  kEquipKinds = 10,
};

// 16 bytes, as in the compiled file.
struct EquipEntry {
  int16_t item;       // -1: the character's default
  int8_t character;   // 1-based
  int8_t kind;        // EquipKind
  int8_t value;       // ADDON, SHIELD, ACCESSORY
  int8_t bodyValue;   // BODY
  uint8_t unused[2];
  int32_t textA;      // text offset, 0 = none
  int32_t textB;      // text offset, or a number for FGFIRE and UI_BTL_FACE
};
static_assert(sizeof(EquipEntry) == 16);

struct EquipTable {
  EquipEntry* entries;  // one MemAlloc block: entries, then the texts
  char* texts;          // texts[0] is the empty text; the block ends with a NUL
  int32_t count;
  int32_t textSize;
};

// The kinds whose second word is a number rather than a text offset.
inline bool EquipTextBIsNumber(int32_t kind) { return kind == kEquipFgFire || kind == kEquipUiBtlFace; }

// Empties the table, then reads it. Compiled (textMode false): path with its last character
// replaced by 'b'. Text: path as an equipment text, with the punctuation dataRoot +
// "/inc/argpunc.txt" as mode "ARG_PUNC". A missing compiled file leaves the table empty quietly;
// a bad one logs "couldn't read EquipTable.\n".
void ReadEquipTable(ScrOperatorBase* manager, const char* dataRoot, const char* path, EquipTable* table,
                    bool textMode);
void EquipTableFree(EquipTable* table);
// The text at an offset; "" for 0 or an offset outside the text block.
const char* EquipText(const EquipTable* table, int32_t offset);
// The entry of a kind for a character and item, else the character's default (item -1); null
// when neither exists.
const EquipEntry* FindEquipEntry(const EquipTable* table, int32_t character, int32_t item, int32_t kind);

// Appends the equipment texts of every pack whose items are in the item table (sub-kind 7, flag
// 0x04) to the main table. The number of packs merged.
int32_t MergePackEquipTables(DlcRegistry* registry, EquipTable* table);
// The block of `count` entries and texts of a merge: the main table followed by the packs'.
// Text offsets of the appended entries are moved past the texts before them.
bool AppendEquipTable(EquipTable* table, const EquipTable& extra);
