// Reading .it3 model files into node trees, loading models by path and making instances, and
// applying motion-only files to a loaded model.
#pragma once
#include <cstdint>

struct FileRecord;

// Texture slots a read loaded, handed to the loader so it can drop the reader's references
// once the materials have bound their textures by name. Grows as needed: every slot is kept.
struct TexHandOver {
  int32_t* slots = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  // False when out of memory (logged; the slot is then not recorded).
  bool Push(int32_t slot);
  void Free();
};

// What the model reader passes through to the texture manager and the post-read steps.
struct It3ReadOptions {
  uint32_t loadFlags = 0;        // kModelLoad* below
  int32_t drawPrep = 0;          // not used by the reader
  int32_t texArg = 0;            // the texture manager's load argument
  TexHandOver* textures = nullptr;  // null: loaded slots are not recorded
};

// Load flags.
constexpr uint32_t kModelLoadPrivateMesh = 0x1;    // never take packs from the mesh cache
constexpr uint32_t kModelLoadUncachedColl = 0x2;   // node flag 0x4 nodes stay out of the mesh cache

// Node limit of one file: the root and 4095 more.
constexpr int32_t kIt3MaxNodes = 4096;

// Model load guard: serialises loads of one (upper-cased base) name across threads.
struct ModelLoadGuardEntry;
ModelLoadGuardEntry* ModelLoadGuardEnter(const char* name);
void ModelLoadGuardLeave(ModelLoadGuardEntry* entry);
// Test probe: how many entries the guard list holds now.
int32_t ModelLoadGuardCount();

// Motion fit flags.
constexpr uint32_t kMotionFitScale = 0x1;
constexpr uint32_t kMotionFitAnchor = 0x2;
constexpr uint32_t kMotionFitPerAxis = 0x4;
constexpr uint32_t kMotionFitNoScale = 0x8;
