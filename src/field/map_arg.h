// The map argument file (its compiled "arb" twin): the records that set up a map, read in file
// order and applied at once, and the reader of one record kind out of further argument files.
#pragma once
#include <cstddef>
#include <cstdint>

struct FieldScene;

constexpr uint16_t kArbEnd = 0x7FFC;
constexpr size_t kArbHeaderBytes = 20;

// path: the arb path. 1 after reading the file, 0 when it is missing or cannot be opened.
int32_t LoadMapArg(FieldScene* scene, const char* path);
// The same over bytes in memory (the file's contents); fresh as LoadMapArg decides it.
void ApplyMapArgBytes(FieldScene* scene, const uint8_t* data, size_t size, const char* path, bool fresh);
// Reads the arb twin of a text path (last character replaced by 'b') and loads its first
// motion-set list; false when the file is missing or holds none.
bool ReadArgMotionSetList(FieldScene* scene, const char* path, bool fresh);
// The compiled twin of a text argument path.
void ArbPathOf(char* out, size_t size, const char* path);
