// The field monsters' action table: 8 root entries and 64 follow-up cells of conditions and
// act commands, walked once per logic tick. An entry that fires starts its act command, arms
// its cooldown, may set an act variable and names the cell tested next.
#pragma once
#include <cstddef>
#include <cstdint>

class CCharMgr;
class CMonster;
struct GameScene;
struct MonsterActEntry;

// Where the entries start in the ".sab" file and where the AI settings block lies.
constexpr int32_t kActTableFileEntries = 72;
constexpr int32_t kActTableSettingsAt = 20;

// Copies the AI settings block of a whole ".sab" image (11016 bytes) into the monster and,
// unless its own-AI byte is 1, the entries into storage (72 entries, kept by the caller) as the
// monster's table. A root start index outside 0-7 is logged here, once per table. False, with
// a log and nothing changed, for an image of another size.
bool ApplyActionTableFile(CMonster* monster, const uint8_t* file, size_t size, MonsterActEntry* storage);

// True for an empty inline expression (first byte 0) and for one whose program ends within its
// 32 bytes: a table whose expression runs past its field cannot be evaluated.
bool ActExpressionFits(const uint8_t* expr);

// One tick of the table; 1 when the monster was sent home, else 0.
int32_t RunMonsterActionTable(CMonster* monster);
// The condition of a kind on other (the monster itself when other is null).
int32_t TestActCondition(CMonster* monster, int32_t kind, CCharMgr* other);
int32_t TestActVariable(CMonster* monster, int32_t code, int32_t value);
void SetActVariable(CMonster* monster, int32_t code, int32_t value);
bool AttackerLimitAllows(CMonster* monster, const MonsterActEntry* entry);
void SelectFollowUpCell(CMonster* monster, int32_t code);
// A wave-defence interception runs in the scene (a wave record, its state not 9, the battle
// active).
bool WaveInterceptRunning(GameScene* scene);
// The cell a follow-up code of 1-64 selects (the file stores cells column by column); -1 else.
int32_t FollowUpCellOfCode(int32_t code);
