// The character collision pool: one shape per volume node of every character's model, at
// most 2048 live, guarded by CharAtariLock (writers exclusive and re-entrant, readers shared
// for a whole scan). Lock order: CharAtariLock first, then the pool's own semaphore.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"
#include "libmisc/syslock.h"
#include "libmisc/tcmemmgr.h"

class CNode;
class CCharMgr;

// Shape flag bits.
constexpr uint32_t kAtariActive = 0x0001;
constexpr uint32_t kAtariPushable = 0x0010;
constexpr uint32_t kAtariSolid = 0x0020;
constexpr uint32_t kAtariPinnedRule = 0x0040;  // mask bit of the contact test
constexpr uint32_t kAtariBody = 0x0100;
constexpr uint32_t kAtariHurtbox = 0x0200;
constexpr uint32_t kAtariNoContact = 0x0400;
constexpr uint32_t kAtariPart = 0x0800;
constexpr uint32_t kAtariGameUse = 0x1000;
constexpr uint32_t kAtariExclusive = 0x2000;

// Node flags of the volumes.
constexpr uint32_t kNodeBodyVolume = 0x80;
constexpr uint32_t kNodeHurtVolume = 0x100;
constexpr uint32_t kNodeBoxVolume = 0x200;
constexpr uint32_t kNodeSphereVolume = 0x400;
constexpr uint32_t kNodeCylinderVolume = 0x800;
constexpr uint32_t kNodeVolumeKinds = 0xe00;
// Second node flag word.
constexpr uint32_t kNodeContact = 0x1;
constexpr uint32_t kNodeSolidContact = 0x100;

constexpr int32_t kCharAtariCapacity = 2049;  // the pool's OverNum
constexpr int32_t kCharAtariMaxLive = 2048;

enum AtariKind : int32_t { kAtariBox = 0, kAtariSphere = 1, kAtariCylinder = 2 };
inline int32_t AtariKindOf(uint32_t nodeFlags) { return static_cast<int32_t>((nodeFlags >> 10) & 3); }

struct CharAtariShape {
  uint32_t flags;
  CCharMgr* owner;
  CNode* node;
  float factors[8];
};

// A pair test: mode 0 resolves (push outputs on contact), other values only test.
using AtariPairTest = int32_t (*)(int32_t mode, const CNode* a, const Vec4* posA, const CNode* b, const Vec4* posB,
                                  Vec4* pushA, Vec4* pushB, float sizeA, float sizeB);

// What the game context owns: the lock, the pool and the pair-test table.
struct CharAtariPool {
  CRWLock lock;  // CharAtariLock
  TCMemMgr pool;
  AtariPairTest pairTests[9];
  int32_t ready;
};

// Makes the lock, the "CharAtari" pool and the pair tests, and binds the pool to the area.
void CharAtariPoolInit(CharAtariPool* pool);
// Frees every shape left, the pool array and the lock; unbinds it.
void CharAtariPoolRelease(CharAtariPool* pool);
CharAtariPool* CharAtariBound();

// Scoped holds of CharAtariLock (nothing when no pool is bound).
class CharAtariReadHold {
 public:
  CharAtariReadHold();
  ~CharAtariReadHold();
  CharAtariReadHold(const CharAtariReadHold&) = delete;
  CharAtariReadHold& operator=(const CharAtariReadHold&) = delete;

 private:
  CharAtariPool* pool_;
};
class CharAtariWriteHold {
 public:
  CharAtariWriteHold();
  ~CharAtariWriteHold();
  CharAtariWriteHold(const CharAtariWriteHold&) = delete;
  CharAtariWriteHold& operator=(const CharAtariWriteHold&) = delete;

 private:
  CharAtariPool* pool_;
};

// Live shapes, in pool order; read under the lock.
// True when a shape's flags carry 0x201 without 0x1000: a shape that lock-on and the enemy
// gauges take.
bool ShapeLockable(uint32_t flags);
int32_t CharAtariCount();
CharAtariShape* CharAtariAt(int32_t index);

void CharAtariAdd(CCharMgr* owner, CNode* node, uint32_t flags);
void CharAtariAddTree(CCharMgr* owner, CNode* node, uint32_t flags);
void CharAtariRebuild(CCharMgr* owner, uint32_t flags);
void CharAtariSetFlags(CCharMgr* owner, uint32_t bits);
void CharAtariClearFlags(CCharMgr* owner, uint32_t bits);
void CharAtariSetPartFlags(CCharMgr* owner, const CNode* node, uint32_t bits);
void CharAtariClearPartFlags(CCharMgr* owner, const CNode* node, uint32_t bits);
void CharAtariSetOwnFlags(CCharMgr* owner, uint32_t bits);
void CharAtariClearOwnFlags(CCharMgr* owner, uint32_t bits);
void CharAtariRemoveOwner(CCharMgr* owner);
void CharAtariRemove(CharAtariShape* shape);
