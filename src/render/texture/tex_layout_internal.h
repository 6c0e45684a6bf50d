// Texture format sizes and the stored texel orders of .itp levels. Every re-layout is held to
// the bytes present in its source and to the room in its target: a level that is smaller than
// a tile, or a stream cut short, leaves the rest of the target as it was.
#pragma once
#include <cstddef>
#include <cstdint>

struct FileRecord;

// Bits per pixel of a format kind: 8 for 0, 1, 2, 7, 8, 10; 16 for 4; 32 for 5; 4 for 6.
int32_t TexFormatBits(int32_t format);
// Block class: 1 for BC1 (6), 2 for 7, 3 for 8, 4 for 10; 0 when not block-compressed.
int32_t TexBlockClass(int32_t format);

// Storage orders 1..4 into linear rows (source first, target second). Tiles at the right and
// bottom edges are cut to the level and stored without their missing part.
void UntileStrips16x8(const void* source, void* target, int32_t width, int32_t height, int32_t bits,
                      size_t sourceBytes, size_t targetBytes);
void UntileTiles32(const void* source, void* target, int32_t width, int32_t height, int32_t bits,
                   size_t sourceBytes, size_t targetBytes);
void UntileMorton8(const void* source, void* target, int32_t width, int32_t height, int32_t bits,
                   size_t sourceBytes, size_t targetBytes);
void UntileMorton(const void* source, void* target, int32_t width, int32_t height, int32_t bits,
                  size_t sourceBytes, size_t targetBytes);
// Storage order 4 of block-compressed data: 8 x 8-block tiles, Morton order inside.
void DeswizzleBlocks(void* target, const void* source, int32_t blockClass, int32_t width, int32_t height,
                     size_t sourceBytes, size_t targetBytes);

// Any storage order (0..4) of a level, either way: toLinear takes stored data into rows, else
// rows into the stored order. Orders 3 and 4 move 4 x 4 blocks when blockClass is not 0.
// False for an order outside 0..4 (nothing moved).
bool TexRelayout(const uint8_t* source, size_t sourceBytes, uint8_t* target, size_t targetBytes, int32_t order,
                 int32_t width, int32_t height, int32_t bits, int32_t blockClass, bool toLinear);

// Unpacks consecutive packed blocks from the file into target until size bytes were produced,
// the file ends, or a block would reach past size. The bytes produced.
int32_t ReadPackedBlocks(void* target, int32_t size, FileRecord* file);
