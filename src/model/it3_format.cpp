#include "model/it3_format.h"

#include <cstring>

#include "libmisc/file.h"
#include "libmisc/unpack.h"

namespace {

struct TagRow {
  uint32_t tag;
  It3Family family;
};

constexpr TagRow kTags[] = {
    {It3Tag("INFO"), It3Family::kInfo},        {It3Tag("INFS"), It3Family::kInfs},
    {It3Tag("INFZ"), It3Family::kInfz},        {It3Tag("CHID"), It3Family::kChildren},
    {It3Tag("BBOX"), It3Family::kBounds},      {It3Tag("ZFNK"), It3Family::kZFunc},
    {It3Tag("RTYP"), It3Family::kRenderType},  {It3Tag("RTY2"), It3Family::kRenderType},
    {It3Tag("ALTT"), It3Family::kAlphaRef},    {It3Tag("CAME"), It3Family::kCamera},
    {It3Tag("LIGT"), It3Family::kLight},       {It3Tag("LIG2"), It3Family::kLight},
    {It3Tag("LIG3"), It3Family::kLight},       {It3Tag("JNTV"), It3Family::kJoint},
    {It3Tag("CDLO"), It3Family::kCellTable},   {It3Tag("TEXI"), It3Family::kTexture},
    {It3Tag("TEX2"), It3Family::kTexture},     {It3Tag("MATE"), It3Family::kMaterial},
    {It3Tag("MAT2"), It3Family::kMaterial},    {It3Tag("MAT3"), It3Family::kMaterial},
    {It3Tag("MAT4"), It3Family::kMaterial},    {It3Tag("MAT5"), It3Family::kMaterial},
    {It3Tag("MAT6"), It3Family::kMaterial},    {It3Tag("VPAC"), It3Family::kVertexPack},
    {It3Tag("VPA2"), It3Family::kVertexPack},  {It3Tag("VPA4"), It3Family::kVertexPack},
    {It3Tag("VPA5"), It3Family::kVertexPack},  {It3Tag("VPA6"), It3Family::kVertexPack},
    {It3Tag("VPA7"), It3Family::kVertexPack},  {It3Tag("VPA8"), It3Family::kVertexPack},
    {It3Tag("VPA9"), It3Family::kVertexPack},  {It3Tag("VP11"), It3Family::kVertexPack},
    {It3Tag("VPAX"), It3Family::kVertexPack},  {It3Tag("ATRE"), It3Family::kCollision},
    {It3Tag("ATR2"), It3Family::kCollision},   {It3Tag("BONE"), It3Family::kSkin},
    {It3Tag("BON2"), It3Family::kSkin},        {It3Tag("BON3"), It3Family::kSkin},
    {It3Tag("PLUG"), It3Family::kPlug},        {It3Tag("PLU2"), It3Family::kPlug},
    {It3Tag("PLU3"), It3Family::kPlug},        {It3Tag("PLG2"), It3Family::kPlug},
    {It3Tag("KAN4"), It3Family::kKeyAnim},     {It3Tag("KAN5"), It3Family::kKeyAnim},
    {It3Tag("KAN6"), It3Family::kKeyAnim},     {It3Tag("KAN7"), It3Family::kKeyAnim},
    {It3Tag("KANI"), It3Family::kOldKeyAnim},  {It3Tag("KAN2"), It3Family::kOldKeyAnim},
    {It3Tag("KAN3"), It3Family::kOldKeyAnim},  {It3Tag("MANI"), It3Family::kMatrixAnim},
    {It3Tag("MAN2"), It3Family::kMatrixAnim},  {It3Tag("IKNG"), It3Family::kIk},
    {It3Tag("IKPW"), It3Family::kIk},          {It3Tag("CSTR"), It3Family::kConstraint},
};

}  // namespace

It3Family It3TagFamily(uint32_t tag) {
  for (const TagRow& row : kTags) {
    if (row.tag == tag) return row.family;
  }
  return It3Family::kUnknown;
}

bool It3ReadChunkHead(FileRecord* file, It3ChunkHead* head) {
  uint8_t bytes[kIt3ChunkHeadBytes];
  if (FileRead(file, bytes, 1, kIt3ChunkHeadBytes) != kIt3ChunkHeadBytes) return false;
  std::memcpy(&head->tag, bytes, 4);
  std::memcpy(&head->length, bytes + 4, 4);
  head->body = FileTell(file);
  // A zero-length chunk that is the very last thing in the file is not processed.
  if (head->length == 0 && head->body >= FileLength(file)) return false;
  return true;
}

int64_t It3NextChunk(FileRecord* file, const It3ChunkHead& head) {
  return FileSeek(file, head.body + static_cast<int64_t>(head.length), 0);
}

bool It3ChunkOverruns(FileRecord* file, const It3ChunkHead& head) {
  return head.body + static_cast<int64_t>(head.length) > FileLength(file);
}

bool It3TagIsText(uint32_t tag) {
  for (int32_t i = 0; i < 4; ++i) {
    const uint32_t c = (tag >> (8 * i)) & 0xff;
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

It3Check It3CheckChunks(FileRecord* file) {
  It3Check check;
  const int64_t length = FileLength(file);
  if (length > kIt3MaxFileBytes) {
    check.damage = It3Damage::kTooLarge;
    return check;
  }
  if (length == 0) {
    check.damage = It3Damage::kEmpty;
    return check;
  }
  FileSeek(file, 0, 0);
  It3ChunkHead head;
  int64_t at = 0;
  while (It3ReadChunkHead(file, &head)) {
    if (!It3TagIsText(head.tag)) {
      check.damage = It3Damage::kNotAChunk;
      check.at = at;
      break;
    }
    // A body that runs past the end is a file cut short: what is there would load in part.
    if (It3ChunkOverruns(file, head)) {
      check.damage = It3Damage::kCut;
      check.at = at;
      break;
    }
    at = It3NextChunk(file, head);
  }
  // Bytes left that make no chunk head: a cut in the middle of one.
  if (check.damage == It3Damage::kNone && at < length && length - at < kIt3ChunkHeadBytes) {
    check.damage = It3Damage::kCut;
    check.at = at;
  }
  FileSeek(file, 0, 0);
  return check;
}

const char* It3DamageText(It3Damage damage) {
  switch (damage) {
    case It3Damage::kNone:
      return "no fault";
    case It3Damage::kTooLarge:
      return "larger than any model file can be";
    case It3Damage::kNotAChunk:
      return "bytes that are not a chunk";
    case It3Damage::kEmpty:
      return "an empty file";
    case It3Damage::kCut:
      return "cut short in the chunk";
  }
  return "damaged";
}

int64_t It3PieceCount(int64_t n, bool vpa9) {
  if (n <= 0) return vpa9 ? 0 : 1;
  return (n + kIt3PieceBytes - 1) / kIt3PieceBytes;
}

int64_t It3ReadPacked(FileRecord* file, void* dst, int64_t n) { return ExecUnpack(file, dst, n); }

int64_t It3ReadPieced(FileRecord* file, void* dst, int64_t n, bool vpa9) {
  if (n <= 0) {
    if (!vpa9) ExecUnpack(file, nullptr, 0);
    return 0;
  }
  auto* out = static_cast<uint8_t*>(dst);
  int64_t done = 0;
  while (done < n) {
    int64_t piece = n - done < kIt3PieceBytes ? n - done : kIt3PieceBytes;
    int64_t got = ExecUnpack(file, out + done, piece);
    if (got != piece) return done + (got > 0 ? got : 0);
    done += piece;
  }
  return done;
}
