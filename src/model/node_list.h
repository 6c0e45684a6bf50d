#pragma once
// Texture-slot changes by material name, for face and expression changes.
#include <cstdint>

class CNode;

// For every node of the subtree: each draw pack whose material is named `material` (ASCII
// case-insensitive) gets `value` as the slot of its texture entry `column`. A column outside a
// pack's entries is logged and skipped. Returns 1.
int32_t SetTextureNo(CNode* node, const char* material, int32_t value, int32_t column);
