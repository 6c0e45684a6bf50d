// Models that effect elements draw: each model file is loaded once and counted by the element
// records that name it, and ready-made copies are lent to running instances and taken back, so
// that a copy is not rebuilt every time an effect plays. A copy is never recycled within 2
// frames of its last use, because the renderer may still draw it.
#pragma once
#include <cstdint>

#include "libmisc/syslock.h"

class CNode;
struct CPyrelManager;

struct ModelCacheEntry {
  char name[32];  // lower-cased base name; empty: free
  CNode* model;
  int32_t refCount;
};

struct ModelCopyEntry {
  char name[32];  // base name of the model it copies; empty: free
  CNode* copy;
  int32_t size;
  uint32_t lastUse;  // frame serial of the last borrow or return
  uint8_t inUse;
};

struct ModelCache {
  CPyrelManager* manager;
  SysLock lock;
  ModelCacheEntry* models;
  int32_t modelCount;
  ModelCopyEntry* copies;
  int32_t copyCount;

  // Handles are 0x0A000000 | entry index; 0 none.
  static bool Init(ModelCache* cache, int32_t modelEntries, int32_t copyEntries, CPyrelManager* manager);
  static void Destroy(ModelCache* cache);
  static uint64_t Load(ModelCache* cache, const char* modelName, const char* modelFolder);
  static void Release(ModelCache* cache, uint64_t handle, bool force);
  static CNode* Get(ModelCache* cache, uint64_t handle);
  static CNode* CreateCopy(ModelCache* cache, uint64_t handle);
  // The caller holds the lock for these two.
  static ModelCopyEntry* FindFreeCopy(ModelCache* cache, uint32_t frameSerial, const ModelCacheEntry* model);
  static ModelCopyEntry* AddCopy(ModelCache* cache, const ModelCacheEntry* model, CNode* copy, uint32_t frameSerial);
  static void ReturnCopy(ModelCache* cache, CNode* copy, uint32_t frameSerial);
  // A copy for an instance's first frame: a free one of the table, or a new one entered in it
  // (or the instance's own when the table has no room). Null without a model.
  static CNode* Borrow(ModelCache* cache, uint64_t handle, uint32_t frameSerial);
  // The model entry of a valid handle, or null.
  static ModelCacheEntry* EntryOf(ModelCache* cache, uint64_t handle);
};
