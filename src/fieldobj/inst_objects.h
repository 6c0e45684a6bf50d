// Instanced map objects: static scenery models (rocks, crates, statues) placed many times on a
// map and drawn by GPU instancing with levels of detail. One CSIObject of the "CSIObject" pool
// holds a model class (its level trees and every placed copy, the instances); specially named
// nodes of the model give each instance hook-shot targets ("HSTG_"), map lights ("ML_") and
// environment effects ("MEFX_"). Every frame UpdateSIObjects culls the instances, picks their
// levels with a cross-fade and fills one draw list per distinct level tree on the scene's job
// pool; CSIObject::Draw draws the lists 300 instances per call.
#pragma once
#include <cstdint>

#include "field/field_map.h"
#include "field/free_cursor.h"
#include "field/group_objects.h"
#include "libmisc/maths.h"
#include "model/lod_model.h"

class CNode;
struct ArgFieldTable;
struct FieldScene;
struct GameScene;
struct PlaceArgs;
struct RenderContext;

constexpr int32_t kInstObjNameBytes = 260;
constexpr int32_t kInstNameBytes = 32;
constexpr int32_t kSIObjectLimit = 512;
constexpr int32_t kSIGrowBy = 128;
constexpr int32_t kSIFrameSets = 9;
constexpr int32_t kSIBatch = 300;  // records per GPU buffer and draw call
constexpr int32_t kSIFadeFrames = 10;
constexpr int32_t kSILevelFar = kLodBeyondFar;  // level 6: beyond the far cut
// Follow flags of an instance that follows a model node.
constexpr int32_t kFollowPosition = 0x1, kFollowTilt = 0x2, kFollowYaw = 0x4, kFollowScale = 0x8, kFollowOnce = 0x10;

struct SIInstance {
  Vec4 position, rotation, scale;              // working values; scale w = mean of x, y, z
  Vec4 basePosition, baseRotation, baseScale;  // as placed or set by the commands
  CNode* parent;
  int32_t followFlags;
  uint8_t matrixValid, visible;
  Vec4 rotatedBox[2];  // the model's two box points, scaled and rotated
  float boundRadius;
  float worldBox[6];   // min x, y, z, max x, y, z
  int32_t quadCell[2], quadLevel;
  uint32_t quadCode[3];
  float fadeTimer;
  int32_t previousLevel, currentLevel;  // -1 before the first choice
  float depth;
  Matrix44 matrix;  // world matrix, translation in the fourth row
  uint8_t drawFlag;
  uint8_t keepFlag;  // matrix, bounds and cells kept current when not drawn
  uint8_t exists;
  uint8_t easyPlate;
  // Only a deleted slot is reused: a hidden one (exists 0) keeps its lights, targets and effects.
  uint8_t freed;
  void* owner;  // the CSIObject
  char name[kInstNameBytes];
};

// An environment effect an instance owns and the "MEFX_" node it sits on.
struct SIEnvAttachment {
  void* effect;
  CNode* node;
  int32_t instance;  // slot index
};



class CSIObject {
 public:
  bool Init(GameScene* scene, const char* name, uint32_t hash);
  SIInstance* AddInstance(const SIInstance& description);
  bool GrowInstances();
  bool DeleteInstance(SIInstance* instance);
  void SetExistState(int32_t index, const char* name, int32_t state);
  void OnInstanceMoved(SIInstance* instance);
  void ReleaseContents();
  // The frame's update; the number of instances processed (existing, drawn or kept).
  int32_t Update(bool smooth, const Vec4& eye, const Vec4& direction, const Vec4 planes[4], float nearZ, float farZ,
                 const Vec4& light);
  void Animate(float time);
  bool Draw(RenderContext* kernel, const Matrix44* view, const Matrix44* projection, int32_t drawFlags,
            const Vec4* tint, bool shadowPass, float shadowDistance);
  // The distinct level tree of a level (0..4), -1 for none or level 6.
  int32_t TreeOfLevel(int32_t level) const;
  SIInstance* InstanceAt(int32_t index) { return index >= 0 && index < usedCount ? &instances[index] : nullptr; }

  char name[kInstObjNameBytes];
  uint32_t nameHash;
  LodModel lod;
  MapSpecialNodes systemNodes;  // of the first level tree
  Vec4 boxBase;        // box centre x, y, minimum z
  float radius, height;
  float nearestDepth;
  SIInstance* instances;
  int32_t usedCount, freeCount, capacity;
  const SIInstance** drawLists[kLodLevels];
  GroupDrawRecord* drawRecords[kLodLevels];
  int32_t drawCounts[kLodLevels];
  GroupBufferNode chains[kSIFrameSets][kLodLevels];
  CNode* trees[kLodLevels];  // the distinct level trees, one per list
  int32_t listCount;
  int32_t frameSet;
  uint8_t secondClock;   // animates on the second clock
  uint8_t kessmoorView;  // shown in the Kessmoor view
  uint8_t* nodeFlags;  // the level trees' node flags, saved around the animation
  int32_t nodeFlagBytes;
  SIEnvAttachment* effects;
  int32_t effectCount, effectCapacity;
  GameScene* scene;
};

// What FindOrCreateInstObj is asked for.
struct InstObjRequest {
  const char* modelName;
  const char* instanceName;
  CNode* parent;
  Vec4 position;
  Vec4 rotation;  // radians
  Vec4 scale;
  uint8_t drawFlag;
  uint8_t keepFlag;
  uint8_t attachHookPoints;
  uint8_t attachLights;
  uint8_t attachEffects;
  int32_t groundFlags;  // 0x1 snap to the ground; 0x10, 0x100 tilt to it
  int32_t followFlags;
};

// An environment effect an instance's "MEFX_" node asks for.
struct InstEnvEfxRequest {
  int32_t effect;
  int32_t mode;        // 4
  int32_t uniqueId;    // 0x70000000 .. 0x70FFFFFE
  uint8_t playing;     // 1
  float interval;      // at least 1
  Vec4 position;       // the node's world position
  float radius;        // at least 1
  CNode* node;
};

// The environment-effect service the instances reach in the effect area; null entries do nothing.
struct InstObjHooks {
  // CEnvEfx::Create: the new effect, or null.
  void* (*createEnvEfx)(GameScene* scene, const InstEnvEfxRequest& request) = nullptr;
  // The effect's owner and scale vector (both live in the instance).
  void (*setEnvEfxOwner)(void* effect, void* owner, const Vec4* scale) = nullptr;
  void (*moveEnvEfx)(void* effect, const Vec4& position) = nullptr;
  // Queues its stop, detaches it from running effects, clears its playing byte and releases it.
  void (*releaseEnvEfx)(void* effect) = nullptr;
};

// Rotate-7 hash: for each character (a signed byte v) hash = rotl(hash, 7) + v * 32.
uint32_t InstObjNameHash(const char* name);
// "@prefix" matches names beginning with prefix (an empty prefix: only "@" itself); any other
// pattern only the name itself.
bool InstNameMatches(const char* pattern, const char* name);

// The fields of an attachment node name ("ML_tag_N1_N2_N3_N4", "MEFX_tag_effect_interval_radius").
struct InstLightName {
  int32_t number, secondIntensity, intensity, rate;  // N1, N2, N3, N4 (defaults 0, 0, 100, 30)
};
struct InstEffectName {
  int32_t effect;  // -1 when missing
  float interval, radius;
};
// False when the name does not begin with the prefix.
bool ParseInstLightName(const char* nodeName, InstLightName* out);
bool ParseInstEffectName(const char* nodeName, InstEffectName* out);
// The map light's name: 7 characters of the instance name, then the node name up to its second
// underscore, at most 19 characters.
void InstLightNameOf(char* out, int32_t size, const char* instanceName, const char* nodeName);
// The hook-shot target's name: 8 characters of the instance name, then the node name, at most 16.
void InstHookNameOf(char* out, int32_t size, const char* instanceName, const char* nodeName);

// Finds or creates the model class by name and adds an instance; null when the pool refuses the
// class or there is no memory.
SIInstance* FindOrCreateInstObj(GameScene* scene, const InstObjRequest& request);
void GetInstFollowTransform(SIInstance* instance, Vec4* position, Vec4* rotation, Vec4* scale);
void ReleaseAllSIObjects();
// Leaving a map: every class goes and the environment effects' unique numbers start again.
void ReleaseAreaInstancedObjects();

int32_t InstObjSetCount();
CSIObject* InstObjSetAt(int32_t index);

// The frame's pass over the pool on the scene's job pool, ten classes per job.
void UpdateSIObjects(GameScene* scene, const Vec4& eye, float clockA, float clockB, bool smooth, const Vec4& direction,
                     float fovY, float aspect, float nearZ, float farZ, const Vec4& light);
// The map pass: every class in pool order; the number of classes that drew.
int32_t DrawSIObjects(GameScene* scene, const Matrix44* view, const Matrix44* projection, int32_t mask,
                      const Vec4* tint);
// The map placement's instanced object (kind 0x5000000): model and instance names S0, S1, the
// position F2..F4 (placed), rotation F5..F7, scale F8..F10, drawn I11, kept I12, ground I13
// (1 snap and tilt both ways, 2 snap and tilt along, 3 snap and tilt across, 4 snap), hook points
// I14, lights and effects always.
bool PlaceMapInstObj(FieldScene* field, const ArgFieldTable& table, const PlaceArgs& args);
// The free cursor's candidates: each existing instance of a class with a model, posed by its
// world matrix, at its stored position.
void VisitFreeCursorInstances(GameScene* scene, FreeCursorInstanceVisit visit, void* user);
// The scene's hooks: the frame update, the map pass, the scene's release of the pool, the free
// cursor's instances.
void InstallInstObjects();
