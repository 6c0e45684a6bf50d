// BlockArena: an unlocked chain of linear blocks that grows by appending blocks and is reset
// to its first block or destroyed as a whole. Its owner serialises all use.
#pragma once
#include <cstdint>

struct BlockArena {
  void* block;
  int32_t used;
  int32_t capacity;
  BlockArena* next;  // null at the end of the chain
};

void BlockArenaInit(BlockArena* node, int32_t size);
// 16-byte aligned; null when a new node cannot be had or size is out of range.
void* BlockArenaAlloc(BlockArena* node, int32_t size);
// Frees every node after the first; the first block stays, empty.
void BlockArenaReset(BlockArena* node);
// Frees the whole chain and clears the node.
void BlockArenaDestroy(BlockArena* node);
