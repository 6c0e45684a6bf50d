// The .it3 model container: a plain run of chunks (8-byte head: four-character tag, body
// length), no file header, no end marker. Tags, record sizes, the chunk walk and the pieced
// packed runs that the model reader builds on.
#pragma once
#include <cstdint>

struct FileRecord;

// The little-endian word of a four-character tag, as the reader compares it.
constexpr uint32_t It3Tag(const char (&t)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) | static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24;
}

constexpr int32_t kIt3ChunkHeadBytes = 8;
constexpr int32_t kIt3NameBytes = 64;
constexpr int32_t kIt3InfoBytes = 140;
constexpr int32_t kIt3InfsBytes = 12;
constexpr int32_t kIt3InfzBytes = 16;
constexpr int32_t kIt3BboxBytes = 48;
constexpr int32_t kIt3RtypBytes = 16;
constexpr int32_t kIt3Rty2Bytes = 17;
constexpr int32_t kIt3CameBytes = 5;
constexpr int32_t kIt3LigtBytes = 17;
constexpr int32_t kIt3Lig2Bytes = 21;
constexpr int32_t kIt3Lig3Bytes = 37;
constexpr int32_t kIt3JntvBytes = 20;
constexpr int32_t kIt3CdloBytes = 6144;
constexpr int32_t kIt3TexiNameBytes = 36;
constexpr int32_t kIt3Vpa8PackBytes = 116;    // pack header + 4 spare bytes
constexpr int32_t kIt3Vpa8IndexBytes = 12;    // ownership word, index count, spare word
constexpr int32_t kIt3TriangleBytes = 76;     // ATRE and ATR2
constexpr int32_t kIt3TreeNodeBytes = 32;     // ATRE
constexpr int32_t kIt3TreeNode2Bytes = 40;    // ATR2
constexpr int32_t kIt3BoneEntryBytes = 192;   // BONE: bind matrix and two spare matrices
constexpr int32_t kIt3BoneEntries = 68;
constexpr int32_t kIt3Bon2MatrixBytes = 4352; // BON2: 68 matrices
constexpr int32_t kIt3KeyBytes = 21;          // KAN4 key: frame, Vec4, type byte
constexpr int32_t kIt3AnimHeadBytes = 40;     // KAN5 to KAN7: five counts, five channel bytes
constexpr int32_t kIt3TrackImageHead = 64;    // KAN7 track image head ("KA3_")
constexpr int32_t kIt3TrackImageKey = 72;
constexpr int32_t kIt3IkLimitBytes = 32;
constexpr int32_t kIt3IkWeightBytes = 20;
constexpr int32_t kIt3ConstraintBytes = 116;
constexpr int32_t kIt3PlugSlots = 16;
// Pieced runs: packed blocks of this many bytes, the last one holding the remainder.
constexpr int64_t kIt3PieceBytes = 0x40000;

// What a tag's chunk carries; kUnknown for tags the reader skips (VPA3 among them).
enum class It3Family : int32_t {
  kUnknown,
  kInfo,
  kInfs,
  kInfz,
  kChildren,
  kBounds,
  kZFunc,
  kRenderType,
  kAlphaRef,
  kCamera,
  kLight,
  kJoint,
  kCellTable,
  kTexture,
  kMaterial,
  kVertexPack,
  kCollision,
  kSkin,
  kPlug,
  kKeyAnim,
  kOldKeyAnim,  // KANI, KAN2, KAN3: rejected as old data
  kMatrixAnim,
  kIk,
  kConstraint,
};
It3Family It3TagFamily(uint32_t tag);

struct It3ChunkHead {
  uint32_t tag = 0;
  uint32_t length = 0;
  int64_t body = 0;  // file position of the body
};

// Reads the head at the current position. False at the end of the file, for a short head, and
// for a zero-length head that ends the file (nothing left to process).
bool It3ReadChunkHead(FileRecord* file, It3ChunkHead* head);
// Moves to the next chunk's head, whatever the handler read; the new position.
int64_t It3NextChunk(FileRecord* file, const It3ChunkHead& head);
// True when the body's stated length reaches past the end of the file (logged by the caller).
bool It3ChunkOverruns(FileRecord* file, const It3ChunkHead& head);
// Every writer makes tags of four printable ASCII characters; anything else at a chunk head
// (a zero-filled stretch, overwritten bytes) is not a chunk.
bool It3TagIsText(uint32_t tag);

// Largest file the loaders take. Chunk lengths are 32-bit and the loaders stage a file in one
// file-cache block, whose length is a 32-bit signed count; a file past that is not a model.
constexpr int64_t kIt3MaxFileBytes = 0x7fffffff;

// What a walk over the chunk heads (seeks only, no bodies) found wrong with a file.
// An empty file is a run of no chunks and passes.
enum class It3Damage : int32_t { kNone, kTooLarge, kNotAChunk, kEmpty, kCut };
struct It3Check {
  It3Damage damage = It3Damage::kNone;
  int64_t at = 0;  // kNotAChunk, kCut: file position of the head that is wrong or cut
};
// Walks the heads from the start and leaves the position at the start again. Time goes with
// the number of chunks, never with the bytes in their bodies.
It3Check It3CheckChunks(FileRecord* file);
// A short phrase for the log ("not a chunk", ...).
const char* It3DamageText(It3Damage damage);

// Number of packed blocks of a pieced run of n bytes: n / 0x40000 rounded up; for n = 0 one
// empty block, except in VPA9 chunks, which have none.
int64_t It3PieceCount(int64_t n, bool vpa9);
// Unpacks a pieced run of n bytes into dst (n bytes). The bytes produced; a short or bad
// block is logged by the unpacker and ends the run.
int64_t It3ReadPieced(FileRecord* file, void* dst, int64_t n, bool vpa9);
// One packed block of exactly n bytes (n = element size x count).
int64_t It3ReadPacked(FileRecord* file, void* dst, int64_t n);
