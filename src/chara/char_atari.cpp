#include "chara/char_atari.h"

#include <cstring>

#include "chara/atari_pair.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "model/node.h"

namespace {

TCMemMgr* AtariPool() {
  CharAtariPool* p = GetCharaArea().atari;
  return p ? &p->pool : nullptr;
}


// Applies op to every pool shape of the owner, under the write lock.
template <typename Op>
void ForOwnerShapes(CCharMgr* owner, Op op) {
  CharAtariWriteHold hold;
  TCMemMgr* pool = AtariPool();
  if (!pool || !pool->items) return;
  for (int32_t i = 0; i < pool->count; ++i) {
    auto* shape = static_cast<CharAtariShape*>(pool->items[i]);
    if (shape->owner == owner) op(shape);
  }
}

void SolidRule(CharAtariShape* shape) {
  if (shape->flags & kAtariSolid) shape->flags = (shape->flags & ~kAtariPushable) | kAtariExclusive;
}

}  // namespace

void CharAtariPoolInit(CharAtariPool* pool) {
  std::memset(static_cast<void*>(pool), 0, sizeof(*pool));
  CRWLock::Init(&pool->lock);
  TCMemMgr::Create(&pool->pool, kCharAtariCapacity, "CharAtari");
  AtariFillPairTests(pool->pairTests);
  pool->ready = 1;
  GetCharaArea().atari = pool;
}

void CharAtariPoolRelease(CharAtariPool* pool) {
  if (!pool->ready) return;
  if (GetCharaArea().atari == pool) GetCharaArea().atari = nullptr;
  TCMemMgr::Release(&pool->pool);
  CRWLock::Release(&pool->lock);
  pool->ready = 0;
}

CharAtariPool* CharAtariBound() { return GetCharaArea().atari; }

CharAtariReadHold::CharAtariReadHold() : pool_(GetCharaArea().atari) {
  if (pool_) CRWLock::ReadLock(&pool_->lock);
}
CharAtariReadHold::~CharAtariReadHold() {
  if (pool_) CRWLock::ReadUnlock(&pool_->lock);
}
CharAtariWriteHold::CharAtariWriteHold() : pool_(GetCharaArea().atari) {
  if (pool_) CRWLock::WriteLock(&pool_->lock);
}
CharAtariWriteHold::~CharAtariWriteHold() {
  if (pool_) CRWLock::WriteUnlock(&pool_->lock);
}

int32_t CharAtariCount() {
  TCMemMgr* pool = AtariPool();
  return pool && pool->items ? pool->count : 0;
}

CharAtariShape* CharAtariAt(int32_t index) {
  TCMemMgr* pool = AtariPool();
  if (!pool || !pool->items || index < 0 || index >= pool->count) return nullptr;
  return static_cast<CharAtariShape*>(pool->items[index]);
}

void CharAtariAdd(CCharMgr* owner, CNode* node, uint32_t flags) {
  CharAtariWriteHold hold;
  TCMemMgr* pool = AtariPool();
  if (!pool) return;
  if (pool->count >= kCharAtariMaxLive) {
    ErrorLog("AtariMaxOver\n");
    return;
  }
  auto* shape = static_cast<CharAtariShape*>(MemAlloc(sizeof(CharAtariShape)));
  if (!shape) {
    ErrorLog("TCMemMgr::Add() : p = NULL.\n");
    return;
  }
  // Filled before it is published; readers are shut out by the write lock anyway.
  shape->flags = flags;
  shape->owner = owner;
  shape->node = node;
  if (node->m_flags2 & kNodeSolidContact) shape->flags = (flags & ~kAtariPushable) | kAtariSolid | kAtariExclusive;
  for (float& f : shape->factors) f = 1.0f;
  TCMemMgr::Add(pool, shape);
}

void CharAtariAddTree(CCharMgr* owner, CNode* node, uint32_t flags) {
  if (!node) return;
  CharAtariWriteHold hold;
  for (int32_t i = 0; i < node->m_childcount; ++i) CharAtariAddTree(owner, node->m_children[i], flags);
  if ((node->m_flags & kNodeVolumeKinds) == 0) return;
  uint32_t f = flags;
  if (node->m_flags & kNodeBodyVolume) f |= kAtariBody;
  if (node->m_flags & kNodeHurtVolume) f |= kAtariHurtbox;
  CharAtariAdd(owner, node, f);
  owner->m_ownShapeCount += 1;
}

void CharAtariRebuild(CCharMgr* owner, uint32_t flags) {
  CharAtariWriteHold hold;
  if (owner->m_ownShapes) MemFree(owner->m_ownShapes);
  owner->m_ownShapes = nullptr;
  owner->m_ownShapeCount = 0;
  if (owner->m_model) CharAtariAddTree(owner, owner->m_model, flags);
  const int32_t wanted = owner->m_ownShapeCount;
  owner->m_ownShapeCount = 0;
  if (wanted == 0) return;
  auto** list = static_cast<CharAtariShape**>(MemAlloc(sizeof(CharAtariShape*) * static_cast<size_t>(wanted)));
  if (!list) {
    ErrorLog("TCMemMgr::Add() : p = NULL.\n");
    return;
  }
  int32_t filled = 0;
  const int32_t count = CharAtariCount();
  for (int32_t i = 0; i < count && filled < wanted; ++i) {
    CharAtariShape* shape = CharAtariAt(i);
    if (shape->owner == owner) list[filled++] = shape;
  }
  if (filled == 0) {
    MemFree(list);
    return;
  }
  owner->m_ownShapes = list;
  owner->m_ownShapeCount = filled;
}

void CharAtariSetFlags(CCharMgr* owner, uint32_t bits) {
  ForOwnerShapes(owner, [bits](CharAtariShape* s) {
    s->flags |= bits;
    SolidRule(s);
  });
}

void CharAtariClearFlags(CCharMgr* owner, uint32_t bits) {
  ForOwnerShapes(owner, [bits](CharAtariShape* s) { s->flags &= ~bits; });
}

void CharAtariSetPartFlags(CCharMgr* owner, const CNode* node, uint32_t bits) {
  ForOwnerShapes(owner, [node, bits](CharAtariShape* s) {
    if (s->node == node) s->flags |= bits;
  });
}

void CharAtariClearPartFlags(CCharMgr* owner, const CNode* node, uint32_t bits) {
  ForOwnerShapes(owner, [node, bits](CharAtariShape* s) {
    if (s->node == node) s->flags &= ~bits;
  });
}

void CharAtariSetOwnFlags(CCharMgr* owner, uint32_t bits) {
  CharAtariWriteHold hold;
  for (int32_t i = 0; i < owner->m_ownShapeCount; ++i) owner->m_ownShapes[i]->flags |= bits;
}

void CharAtariClearOwnFlags(CCharMgr* owner, uint32_t bits) {
  CharAtariWriteHold hold;
  for (int32_t i = 0; i < owner->m_ownShapeCount; ++i) owner->m_ownShapes[i]->flags &= ~bits;
}

void CharAtariRemoveOwner(CCharMgr* owner) {
  CharAtariWriteHold hold;
  for (int32_t i = CharAtariCount() - 1; i >= 0; --i) {
    CharAtariShape* shape = CharAtariAt(i);
    if (shape && shape->owner == owner) CharAtariRemove(shape);
  }
  if (owner->m_ownShapes) MemFree(owner->m_ownShapes);
  owner->m_ownShapes = nullptr;
  owner->m_ownShapeCount = 0;
}

void CharAtariRemove(CharAtariShape* shape) {
  CharAtariWriteHold hold;
  if (TCMemMgr* pool = AtariPool()) TCMemMgr::Remove(pool, shape);
}
