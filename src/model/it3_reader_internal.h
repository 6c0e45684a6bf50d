// Chunk bodies the model reader and the motion reader read the same way.
#pragma once
#include <cstddef>
#include <cstdint>

struct FileRecord;
struct CNodeAnim;
struct Matrix44;
class CNode;

// Each reads from the current position and never past end (the chunk's end); false when the
// body is cut short or asks for more than it can hold.
bool ReadPlugChunk(CNode* node, FileRecord* file, int64_t end, uint32_t tag);
bool ReadKeyTracks(CNodeAnim* anim, FileRecord* file, int64_t end, uint32_t tag, uint8_t* scratch, int64_t scratchBytes);
bool ReadMatrixFrames(FileRecord* file, int64_t end, bool packed, int32_t* outCount, Matrix44** outFrames);
void LogMatrixAnimWarning(const CNode* node);

// Path helpers of the two loaders (model_load.cpp).
// ASCII letters to lower case from `from` on; Shift-JIS pairs are kept as they are.
void LowerPathFrom(char* path, size_t from);
void UpperAscii(char* text);
// Opens path ("rb", up to attempts tries) and stages it in the file cache unless the file layer
// serves it from memory already; true when it was staged (the caller removes it after). A file
// that is too large or not a run of chunks is logged once and left closed.
bool OpenStaged(FileRecord* file, const char* path, int32_t attempts, bool* opened);
