#include "libmisc/libcpu/block_arena.h"

#include <climits>

#include "libmisc/heap.h"

namespace {

// Room kept per request: the alignment of the result and the rounding of its end.
constexpr int32_t kSlack = 32;

void FreeChain(BlockArena* node) {
  while (node) {
    BlockArena* next = node->next;
    MemFree(node->block);
    MemFree(node);
    node = next;
  }
}

}  // namespace

void BlockArenaInit(BlockArena* node, int32_t size) {
  node->block = size > 0 ? MemAlloc(GetThreadHeap(), static_cast<size_t>(size)) : nullptr;
  // Without a block the node has no room and the first allocation appends a new node.
  node->capacity = node->block ? size : 0;
  node->used = 0;
  node->next = nullptr;
}

void* BlockArenaAlloc(BlockArena* node, int32_t size) {
  if (!node || size < 0 || size > INT32_MAX - 2 * kSlack) return nullptr;
  const int32_t need = size + kSlack;
  while (node->capacity - node->used < need) {
    if (!node->next) {
      const int32_t capacity = need > node->capacity ? need : node->capacity;
      auto* added = static_cast<BlockArena*>(MemAlloc(GetThreadHeap(), sizeof(BlockArena)));
      if (!added) return nullptr;
      added->block = MemAlloc(GetThreadHeap(), static_cast<size_t>(capacity));
      if (!added->block) {
        MemFree(added);
        return nullptr;
      }
      added->capacity = capacity;
      added->used = 0;
      added->next = nullptr;
      node->next = added;
    }
    node = node->next;
  }
  const uintptr_t base = reinterpret_cast<uintptr_t>(node->block);
  const uintptr_t result = (base + static_cast<uintptr_t>(node->used) + 15) & ~uintptr_t{15};
  node->used = static_cast<int32_t>(((result - base) + static_cast<uintptr_t>(size) + 15) & ~uintptr_t{15});
  return reinterpret_cast<void*>(result);
}

void BlockArenaReset(BlockArena* node) {
  FreeChain(node->next);
  node->next = nullptr;
  node->used = 0;
}

void BlockArenaDestroy(BlockArena* node) {
  FreeChain(node->next);
  MemFree(node->block);
  node->block = nullptr;
  node->used = 0;
  node->capacity = 0;
  node->next = nullptr;
}
