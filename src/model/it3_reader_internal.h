// Chunk bodies the model reader and the motion reader read the same way.
#pragma once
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
