// The party's chatter faces, loaded once when the game starts: the captions and the backlog
// show a speaker's face from this table before they look for a texture by name.
#pragma once
#include <cstdint>

class CTexMgr;

constexpr int32_t kChatterFaces = 16;

struct ChatterFaceTable {
  int32_t slots[kChatterFaces];  // texture slots, -1 absent
};

// Every slot absent.
void ChatterFacesClear(ChatterFaceTable* table);
// Reads "<folder>/actev/<id>.itp" of every party speaker id whose file exists into its slot.
void ChatterFacesPreload(ChatterFaceTable* table, CTexMgr* textures, const char* folder);
// The slot of a table index, -1 when absent or out of range.
int32_t ChatterFaceSlot(const ChatterFaceTable* table, int32_t index);
