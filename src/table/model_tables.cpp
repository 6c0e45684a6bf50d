#include "table/model_tables.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"
#include "libmisc/unpack.h"
#include "model/node.h"
#include "table/motion_pool.h"

namespace {

// The ".tbb" twin: the path with its last character replaced by 'b'.
void TwinPath(char* out, size_t size, const char* root, const char* name) {
  std::snprintf(out, size, "%s/%s", root ? root : ".", name);
  const size_t n = std::strlen(out);
  if (n > 0) out[n - 1] = 'b';
}

bool ReadWhole(const char* path, std::vector<uint8_t>* out, int64_t maxSize) {
  FileRecord file;
  FileRecordInit(&file);
  if (!FileOpen(&file, path, "rb")) return false;
  const int64_t size = FileLength(&file);
  bool ok = size >= 0 && !FileTooLarge(path, size, maxSize);
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = size == 0 || FileRead(&file, out->data(), 1, size) == size;
  }
  FileClose(&file);
  return ok;
}

void FreeNode(CNode* node) {
  node->Release(1);
  node->~CNode();
  MemFree(node);
}

CNode* NewNode() {
  void* block = MemAlloc(sizeof(CNode));
  if (!block) return nullptr;
  CNode* node = new (block) CNode();
  node->Init();
  return node;
}

void PrepareForDrawing(CNode* node) {
  node->BindBones(node, nullptr, nullptr);
  node->SetupMatrix(0);
  node->ResolveAttach(node);
  node->PreDraw(1);
  node->BuildNodeList();
}

void ClearTreeState(CNode* node, uint32_t bits) {
  node->ClearState(bits);
  for (int32_t i = 0; node->m_children && i < node->m_childcount; ++i)
    if (node->m_children[i]) ClearTreeState(node->m_children[i], bits);
}

bool HeldElsewhere(const IconModelTable* table, int32_t slot, const CNode* model) {
  for (int32_t i = 0; i < kIconModelSlots; ++i)
    if (i != slot && table->models[i] == model) return true;
  return false;
}

}  // namespace

int32_t LoadPcTable(PcTable* table, const char* root, TCMemMgr* pool, ObjectSetTable* objectSets) {
  std::memset(table->entries, 0, sizeof table->entries);
  char path[kPathSize];
  TwinPath(path, sizeof path, root, "text/pc.tbl");
  FileRecord file;
  FileRecordInit(&file);
  if (!FileOpen(&file, path, "rb")) {
    // The party's records come from it; FileOpen names a file that is there and cannot be opened.
    if (!FileExists(path)) LogRefusedFile(path, "not found");
    return 1;
  }
  uint8_t count = 0;
  bool ok = FileSeek(&file, 16, 0) == 16 && FileRead(&file, &count, 1, 1) == 1;
  for (int32_t i = 0; ok && i < count; ++i) {
    uint8_t length = 0;
    char name[256];
    ok = FileRead(&file, &length, 1, 1) == 1 && FileRead(&file, name, 1, length) == length;
    if (!ok) break;
    name[length] = '\0';
    char full[kPathSize];
    std::snprintf(full, sizeof full, "%s/%s", root ? root : ".", name);
    if (pool) {
      TellMissingMotionSet(full, path);
      MotionPoolLoad(pool, objectSets, full, 2);
    }
  }
  if (!ok) {
    LogRefusedFile(path, "ends inside its name list");
  } else {
    std::vector<uint8_t> records(static_cast<size_t>(kPcEntryCount) * kPcRecordBytes);
    const int64_t expected = static_cast<int64_t>(records.size());
    if (ExecUnpack(&file, records.data(), expected) == expected) {
      for (int32_t i = 0; i < kPcEntryCount; ++i)
        std::memcpy(table->entries[i].data, records.data() + static_cast<size_t>(i) * kPcRecordBytes, kPcEntryBytes);
    } else {
      LogRefusedFile(path, "damaged (its %d records do not unpack)", kPcEntryCount);
      std::memset(table->entries, 0, sizeof table->entries);
    }
  }
  FileClose(&file);
  for (PcEntry& e : table->entries) e.character = nullptr;
  table->end = -1;
  return 1;
}

int32_t LoadIconModels(IconModelTable* table, const char* root, const char* name) {
  FreeIconModels(table);
  char path[kPathSize];
  TwinPath(path, sizeof path, root, name ? name : "text/3dicon.tbl");
  std::vector<uint8_t> bytes;
  // A later record of a slot replaces the earlier, so no file needs more than one record per slot,
  // each naming one model path.
  constexpr int64_t kMaxBytes = 8 + int64_t{kIconModelSlots} * (8 + kPathSize);
  if (!ReadWhole(path, &bytes, kMaxBytes)) return 1;
  const int64_t size = static_cast<int64_t>(bytes.size());
  int64_t at = 8;
  while (at + 8 <= size) {
    const int32_t slot = ReadLeS32(&bytes[static_cast<size_t>(at)]);
    const int32_t length = ReadLeS32(&bytes[static_cast<size_t>(at + 4)]);
    if (length < 0 || length > size - at - 8) {
      ErrorLog("LoadIconModels: record at %lld of [%s] runs past the file\n", static_cast<long long>(at), path);
      break;
    }
    char model[kPathSize];
    const int32_t n = length < static_cast<int32_t>(sizeof model) - 1 ? length : static_cast<int32_t>(sizeof model) - 1;
    std::memcpy(model, &bytes[static_cast<size_t>(at + 8)], static_cast<size_t>(n));
    model[n] = '\0';
    if (slot >= 0 && slot < kIconModelSlots) SetIconModel(table, root, slot, model);
    at += 8 + length;
  }
  return 1;
}

void SetIconModel(IconModelTable* table, const char* root, int32_t slot, const char* name) {
  if (slot < 0 || slot >= kIconModelSlots || !name) return;
  if (CNode* old = table->models[slot]) {
    table->models[slot] = nullptr;
    if (!HeldElsewhere(table, slot, old)) FreeNode(old);
  }
  table->names[slot][0] = '\0';
  char base[32];
  PathBaseName(base, name, sizeof base);
  for (int32_t i = 0; i < kIconModelSlots; ++i) {
    if (i == slot || !table->models[i] || std::strcmp(table->names[i], base) != 0) continue;
    table->models[slot] = table->models[i];
    std::memcpy(table->names[slot], base, sizeof base);
    return;
  }
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%s/%s", root ? root : ".", name);
  if (!FileExists(path)) return;
  CNode* model = NewNode();
  if (!model) return;
  model->LoadIt3(path, 0, 0, 0, nullptr);
  PrepareForDrawing(model);
  model->BackupFlags();
  model->BackupState();
  table->models[slot] = model;
  std::memcpy(table->names[slot], base, sizeof base);
}

void FreeIconModels(IconModelTable* table) {
  for (int32_t i = 0; i < kIconModelSlots; ++i) {
    CNode* model = table->models[i];
    table->models[i] = nullptr;
    table->names[i][0] = '\0';
    // A model shared with a later slot is released there, once.
    if (model && !HeldElsewhere(table, i, model)) FreeNode(model);
  }
}

CNode* CreateIconModelInstance(IconModelTable* table, int32_t slot) {
  if (slot < 0 || slot >= kIconModelSlots || !table->models[slot]) return nullptr;
  CNode* copy = NewNode();
  if (!copy) return nullptr;
  copy->CopyFrom(table->models[slot], 0, 0);
  PrepareForDrawing(copy);
  copy->ResetColor();
  ClearTreeState(copy, 0x20);
  ClearTreeState(copy, 0x40);
  copy->BackupFlags();
  copy->BackupState();
  return copy;
}

int32_t LoadShop2Table(Shop2Table* table, const char* root) {
  FreeShop2Table(table);
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%s/%s", root ? root : ".", "text/shop2.tbb");
  FileRecord file;
  FileRecordInit(&file);
  if (!FileOpen(&file, path, "rb")) return 1;
  int32_t count = 0;
  uint8_t word[4];
  if (FileRead(&file, word, 1, 4) == 4) count = ReadLeS32(word);
  const int64_t unpacked = PackedSizeOf(&file);
  const int64_t bytes = static_cast<int64_t>(count) * kShopRecordBytes;
  // No packed block unpacks to more than kPackedMaxUnpacked bytes: a larger claim is refused
  // before its records are allocated.
  if (count <= 0 || bytes > unpacked || bytes > kPackedMaxUnpacked) {
    ErrorLog("LoadShop2Table: %d shops do not fit the %lld bytes of [%s]\n", count, static_cast<long long>(unpacked),
             path);
  } else if (auto* records = static_cast<uint8_t*>(MemCalloc(1, static_cast<size_t>(bytes)))) {
    if (ExecUnpack(&file, records, bytes) == bytes) {
      table->records = records;
      table->count = count;
    } else {
      MemFree(records);
    }
  }
  FileClose(&file);
  return 1;
}

void FreeShop2Table(Shop2Table* table) {
  MemFree(table->records);
  table->records = nullptr;
  table->count = 0;
}
