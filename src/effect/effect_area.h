// The effect area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

struct CPyrelManager;

struct EffectArea {
  // EffectRand's counter: bit 32 set once seeded, the low word counts the draws.
  std::atomic<uint64_t> randState{0};
  // Set by EffectInstall: the game's context may start the system.
  bool bridgeOn = false;
  // The manager the bridge started; the hook forwarders find it here.
  CPyrelManager* manager = nullptr;
  // Where the effect system's blocks come from; null: the general heap. Tests make it fail.
  void* (*allocHook)(size_t size, void* user) = nullptr;
  void* allocUser = nullptr;
  // The bridge's seven paths (effect root, textures, objects, four shaders), kept for the run.
  char paths[7][260] = {};
};

EffectArea& GetEffectArea();
void ResetEffectArea();

// Blocks of the effect system (through the area's hook when one is set); null on failure.
void* EffectAlloc(size_t size);
void EffectFree(void* block);
