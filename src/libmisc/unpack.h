// Packed files: the program's own LZ containers, read from the current position of an open
// FileRecord. Two layouts: a single bit-stream (first word: its length) and a multi-block
// form (first word 0x80000000 | method) whose blocks use a plain token coding. Packed data
// is outside input: every write is held to the destination and every read to the input.
#pragma once
#include <cstdint>

struct FileRecord;

constexpr uint32_t kPackedMaxUnpacked = 4120832;
constexpr int32_t kPackedBlockLimit = 0x3FFF0;

// Unpacks the packed file at the record's position into dst, which holds `expected` bytes.
// The bytes unpacked; 0 for a closed record or fewer than 4 bytes; -1 when a block of the
// multi-block form is refused by its decoder. A size other than expected is logged, so a
// corrupt file gives a log line and a short or negative count, never a write past dst.
int64_t ExecUnpack(FileRecord* record, void* dst, int64_t expected);

// One bit-stream of `length` bytes into dst (capacity bytes). Its unpacked size U on
// success; 0 on failure (U out of range, corrupt or short data; the last two logged).
int64_t UnpackBitStream(const uint8_t* src, int64_t length, uint8_t* dst, int64_t capacity);

// One method-1 token block of `length` bytes into dst (capacity bytes). `history` bytes of
// earlier output lie before dst and may be copied from. Bytes written; 0 when length < 4;
// -1 when the block is corrupt (logged).
int64_t UnpackTokenBlock(uint8_t* dst, int64_t capacity, int64_t history, const uint8_t* block, int64_t length);

// The unpacked size of the packed file at the position; the position does not move.
int64_t PackedSizeOf(FileRecord* record);
// The most bytes the packed file at the position can unpack to, from the bytes the record has
// left: a bit-stream at most kPackedMaxUnpacked, the multi-block form at most 65,536 bytes for
// every 3 bytes of its tokens. The position does not move.
int64_t PackedSizeBound(FileRecord* record);
// Moves the record just past the packed file at the position; the new position.
int64_t SkipPacked(FileRecord* record);
