#pragma once
// Level-of-detail models: up to five level files "<base>_lv<n>.<ext>" of one model, a level
// chosen each frame from the camera distance, and levels left out at load time streamed in on
// the job workers (and dropped again when the camera moves away).
#include <atomic>
#include <cstdint>

#include "libmisc/maths.h"

class CNode;
struct JobGroup;
struct PathState;

constexpr int32_t kLodLevels = 5;
constexpr int32_t kLodBeyondFar = 6;

struct LodModel {
  Vec4 centre;
  float centreOffset[3];
  float spare;
  Vec4 boundsMin, boundsMax;
  float worldCentre[3];
  float worldScale;
  float radius;      // half the bounds' diagonal, 0.5 .. 5
  float farLimit;    // above 0: not drawn beyond farLimit x world scale
  float thresholds[kLodLevels];
  float distance;    // the last measured distance
  int32_t level;     // the last chosen level: 0 finest .. 4, 6 beyond the far limit; -1 at start
  int32_t levelCap;  // -1 for none
  CNode* slotModels[kLodLevels];  // one per level file, in load order
  CNode* views[kLodLevels];       // the model each level draws
  char* paths[kLodLevels];        // each level file's path, null without a file
  char* baseName;
  int32_t levelSlots[kLodLevels];  // -1: no file for the level
  int32_t slotCount;
  uint8_t deferred[kLodLevels];    // left to streaming
  uint8_t streamedIn[kLodLevels];
  int32_t levelJobs[kLodLevels];   // job-group entry id (index + 1), 0 for none
  JobGroup* group;
};

// How a level file becomes a model; the default reads the .it3 and binds its textures, tests
// install a fake. The job form runs on a worker and watches cancel.
struct LodLoaders {
  // Loads path into root: 1, or 0 on failure.
  int32_t (*load)(CNode* root, const char* path, const char* argument) = nullptr;
};
void SetLodLoaders(const LodLoaders& loaders);

void InitLodModel(LodModel* model, JobGroup* group);
int32_t ReleaseLodModels(LodModel* model, JobGroup* group);
// A new root of the file, or null when it is empty or absent.
CNode* LoadModelFile(const char* path, const char* argument);
// paths null: the process's path state. deferTemplate may be null; when every level it defers
// exists, its coarsest one is loaded at once and loses its deferred flag there too.
void LoadLodModel(LodModel* model, const char* name, PathState* paths, LodModel* deferTemplate,
                  const char* argument);
void SetupLodModel(LodModel* model);
float ComputeLodBounds(LodModel* model);
void GetLodWorldSphere(LodModel* model, const Matrix44* world, float* out);
// drawDistance is the DrawDistance setting (callers pass GetSettings().drawDistance).
void SelectLodLevel(LodModel* model, const Matrix44* world, const Matrix44* view, uint32_t time, const Vec4* camera,
                    const Vec4* forward, float drawDistance);
// frameSerial: the kernel's frame serial now.
void StreamLodLevels(LodModel* model, const char* argument, uint8_t start, uint32_t frameSerial);
bool UnloadLodLevel(LodModel* model, int32_t level, uint32_t frameSerial);
CNode* ResolveLodLevels(LodModel* model);
int32_t SetLodBaseName(LodModel* model, const char* path);
