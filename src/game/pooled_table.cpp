#include "game/pooled_table.h"

#include <cstring>

#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"

namespace {

}  // namespace

bool ReadPooledTable(const char* name, uint32_t version, int32_t recordBytes, const int32_t* textWords,
                     int32_t textWordCount, PooledTable* out) {
  *out = PooledTable{};
  char path[kPathSize];
  SafeFormat(path, sizeof path, "%s/%s", GetPathState()->rootFolder, name);
  FileRecord file;
  FileRecordInit(&file);
  if (!FileOpenNeeded(&file, path)) return false;
  uint8_t head[24];
  if (FileRead(&file, head, 1, sizeof head) != static_cast<int64_t>(sizeof head) || ReadLeU32(head) != version) {
    FileClose(&file);
    LogRefusedFile(path, "no header of version %u", version);
    return false;
  }
  const int64_t count = ReadLeU32(head + 4);
  const int64_t poolSize = ReadLeU32(head + 20);
  std::memcpy(out->header, head, sizeof head);
  if (count == 0) {
    FileClose(&file);
    return true;
  }
  // A short file is refused before anything is allocated for it.
  const int64_t bytes = count * recordBytes + poolSize;
  const int64_t left = FileLength(&file) - FileTell(&file);
  auto* block = bytes <= left ? static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(bytes))) : nullptr;
  const bool read = block && FileRead(&file, block, 1, bytes) == bytes;
  FileClose(&file);
  const uint8_t* pool = block ? block + count * recordBytes : nullptr;
  bool ok = read && (textWordCount == 0 || (poolSize > 0 && pool[poolSize - 1] == 0));
  for (int64_t i = 0; ok && i < count; ++i)
    for (int32_t k = 0; ok && k < textWordCount; ++k)
      ok = ReadLeU32(block + i * recordBytes + textWords[k] * 4) < poolSize;
  if (!ok) {
    MemFree(block);
    LogRefusedFile(path, read ? "a text outside its text pool" : "cut short (%lld records and a %lld-byte pool named)",
                   static_cast<long long>(count), static_cast<long long>(poolSize));
    return false;
  }
  out->block = block;
  out->count = static_cast<uint32_t>(count);
  out->poolSize = static_cast<uint32_t>(poolSize);
  return true;
}

const char* PooledText(const char* pool, uint32_t poolSize, uint32_t offset) {
  return pool && offset < poolSize ? pool + offset : "";
}
