// The map argument file (its compiled "arb" twin): the records that set up a map, read in file
// order and applied at once, and the reader of one record kind out of further argument files.
#pragma once
#include <cstddef>
#include <cstdint>

struct FieldScene;

constexpr uint16_t kArbEnd = 0x7FFC;
constexpr size_t kArbHeaderBytes = 20;

// The bytes of an argument file the format uses: up to and with its end tag, found by the
// records' lengths within the first kArbMaxBytes. A file whose lengths lead to no end tag there
// is read whole unless it is larger than kArbMaxBytes (refused, logged with its name). Null for
// a missing, empty or refused file or when memory runs out; the caller frees the block with
// MemFree.
constexpr int64_t kArbMaxBytes = int64_t{16} << 20;
uint8_t* ReadArbFile(const char* path, size_t* size);

// path: the arb path. 1 after reading the file, 0 when it is missing or cannot be opened.
int32_t LoadMapArg(FieldScene* scene, const char* path);
// The same over bytes in memory (the file's contents); fresh as LoadMapArg decides it.
void ApplyMapArgBytes(FieldScene* scene, const uint8_t* data, size_t size, const char* path, bool fresh);
// Reads the arb twin of a text path (last character replaced by 'b') and loads its first
// motion-set list; false when the file is missing or holds none.
bool ReadArgMotionSetList(FieldScene* scene, const char* path, bool fresh);
// The compiled twin of a text argument path.
void ArbPathOf(char* out, size_t size, const char* path);
