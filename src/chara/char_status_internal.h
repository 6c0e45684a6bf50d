// Shared pieces of the status, HP, condition and death files.
#pragma once
#include <atomic>
#include <cstdint>

#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "libmisc/atomic_update.h"

// The base HP word is read by the searches on other workers: relaxed atomic access.
inline float BaseHp(const CCharMgr* c) {
  return std::atomic_ref<float>(const_cast<float&>(c->m_baseHp)).load(std::memory_order_relaxed);
}
inline void SetBaseHp(CCharMgr* c, float hp) {
  std::atomic_ref<float>(c->m_baseHp).store(hp, std::memory_order_relaxed);
}

CCharMgr* SlotChr(GameScene* scene, int32_t slot);
int32_t MemberWordOf(GameScene* scene, const CCharMgr* chr, int32_t word);
int32_t WeaknessLevel(const CCharMgr* chr);
bool InterceptLive(GameScene* scene);
void PlaySe(GameScene* scene, int32_t id, const Vec4* position, float volume);
bool PlayVoice(GameScene* scene, int32_t member, int32_t situation);
uint64_t SpawnOn(GameScene* scene, CCharMgr* chr, int32_t effectId, int32_t node, float yaw);
void StopEffectsOf(CCharMgr* chr);
int32_t MotionId(CCharMgr* chr, const char* name);
bool PlayingMotion(CCharMgr* chr, const char* name);
