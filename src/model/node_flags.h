// A node tree's flag words written to and read from a caller's buffer: 4 bytes per node, depth
// first. The walk never goes past the buffer: a node whose word does not fit stops it.
#pragma once
#include <cstdint>

class CNode;

// Bytes written (0 for a null buffer or a size of 0 or less).
int32_t SaveNodeFlags(const CNode* node, void* buffer, int32_t size);
// Bytes read back into the flag words.
int32_t LoadNodeFlags(CNode* node, const void* buffer, int32_t size);
