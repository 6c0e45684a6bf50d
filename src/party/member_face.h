// A member's face records in the equipment table (costume id, member + 1, record kind, value):
// the record of the member's current costume, else its costume-independent one (-1). Kind 8 is
// the small face (its value the cell index of "system/ui_miniface.itp"); 5 the face icon and tab
// picture, 6 the formation bust, 7 the skills page's picture (their value a text).
#pragma once
#include <cstdint>

struct EquipEntry;
struct GameScene;

constexpr int32_t kFaceKindMini = 8;

// Members 0-19; null without a scene or a record.
const EquipEntry* FindMemberFaceRecord(const GameScene* scene, int32_t member, int32_t kind = kFaceKindMini);
// The record's picture name of the running scene's member, "" for kind 8, null when the member
// has no record of that kind.
const char* GetMemberFaceName(int32_t member, int32_t kind);
// Members 0-6 and 10-15: the small-face index of the member's kind-8 record; -1 otherwise.
int32_t MemberMiniFaceIndex(const GameScene* scene, int32_t member);
// The 104 x 40 cell of the small-face sheet at column index / 10, row index % 10; nothing for a
// negative index.
void DrawMiniFace(GameScene* scene, int32_t index, float x, float y, float alpha, uint32_t colour);
