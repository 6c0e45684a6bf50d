// Writer of .itp texture files for tests and benchmarks: chunks, levels in any storage order
// (written as the inverse of the reader's de-tiling), packed levels, and the optional chunks.
// Plain standard C++ so that benchmarks and the fuzzer's seed maker can build it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace itp {

using Bytes = std::vector<uint8_t>;

struct Options {
  int32_t width = 4;
  int32_t height = 4;
  int32_t format = 5;
  int32_t storage = 0;
  int32_t layout = 5;
  int32_t compression = 0;      // 0 raw, 1 or 3 one packed stream, 2 packed blocks
  uint32_t blockBytes = 4096;   // unpacked bytes per packed block of compression 2
  int32_t alphaClass = -2;      // -2: no IALP chunk
  int32_t mipCount = -1;        // -1: no IMIP chunk
  int32_t mipMode = 0;
  int32_t detailOffset = 0;
  bool hash = false;
  uint64_t hashValue = 0;
  bool ext = false;             // an IEXT chunk
  bool unknownChunk = false;    // a chunk "IXYZ" between IHDR and the first IDAT
  bool end = true;              // an IEND chunk
};

// Bits per pixel of a format (as the reader counts them).
int32_t FormatBits(int32_t format);
// Linear rows of one level into a storage order (1..4; 0 copies). blockClass: 0 for pixels.
Bytes TileLevel(const Bytes& linear, int32_t order, int32_t width, int32_t height, int32_t bits, int32_t blockClass);
// One chunk: tag, body size, body.
Bytes Chunk(const char* tag, const Bytes& body);
// An IDAT chunk with the level's stored payload.
Bytes LevelChunk(int32_t level, const Bytes& payload);
// The payload of one level as the options store it (tiled, then packed).
Bytes LevelPayload(const Options& options, const Bytes& linear, int32_t level);
// A whole file from linear levels 0..n-1 (each width >> l by height >> l).
Bytes Write(const Options& options, const std::vector<Bytes>& levels);
Bytes IhdrChunk(const Options& options);

}  // namespace itp
