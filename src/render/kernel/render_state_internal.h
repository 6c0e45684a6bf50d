// The recorder's bookkeeping of the rows inside the state block and the kernel's row-state word.
#pragma once
#include <cstdint>

// Bits of the kernel's row-state word.
enum RowStateBits : uint32_t {
  kRow0Set = 0x1,
  kRow1Set = 0x2,
  kLoadingFrame = 0x4,
  kRow0Started = 0x8,
  kRow1Started = 0x10,
};

// State-block words of the row phases (0 idle, 1 set, 2 started).
constexpr int32_t kRow0PhaseWord = 20;
constexpr int32_t kRow1PhaseWord = 21;
constexpr int32_t kStencilChangedWord = 28;

// The start values of a state block (kStateBlockWords words).
void ResetStateBlock(int32_t* block);
