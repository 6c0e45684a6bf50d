#pragma once
// Clip sequences of a node's motion lists (plug slots 6 and 7).
#include <cstdint>

class CNode;

// Position 0 starts a new sequence (and sets the start offset), -1 appends, k > 0 inserts at k.
// Returns 0.
int32_t MotionListSetClip(CNode* node, const char* clipName, int32_t startOffset, int32_t position);
// The sequence position playing at time, or -1; clip receives the clip's 32-byte name (the start
// of its entry), or null.
int32_t MotionListClipAt(const CNode* node, float time, const char** clip);
// Whether the node has a motion list, and whether every list it has already holds clipName at
// position (a list shorter than position + 1 does not).
bool MotionListHasList(const CNode* node);
bool MotionListsHoldClipAt(const CNode* node, const char* clipName, int32_t position);
