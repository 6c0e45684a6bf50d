// Group objects: fields of many small static props (grass, flowers, bushes) drawn by GPU
// instancing. Instances sit in rectangular cells that fade as a whole by their distance from the
// camera; each instance fades by its depth in front of the camera and by the foliage option.
// The map loader and the scatter builder create them in the field area's "GroupObj" pool.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"
#include "render/kernel/render_state.h"

class CCharMgr;
class CNode;
struct GameContext;
struct FieldScene;
struct GameScene;
struct RenderContext;

constexpr int32_t kGroupObjPool = 64;     // the "GroupObj" pool holds at most 64 groups
constexpr int32_t kGroupModels = 3;
constexpr int32_t kGroupFrameSets = 9;
constexpr int32_t kGroupBatch = 1000;      // records per GPU buffer and draw call
constexpr int32_t kGroupRecordBytes = 64;
constexpr int32_t kGroupNameBytes = 260;
constexpr int32_t kGroupGrowCells = 8;

struct GroupInstance {
  Matrix44 matrix;  // world matrix, translation in the fourth row
  Vec4 position;
  float depth;      // along the view direction, refreshed each frame
  float alpha;
  int16_t model;
  int16_t state;    // 0 gone, 1 shown, 2 thinned out by the foliage option
};

struct GroupCell {
  Vec4 boxMin, boxMax;
  float fade;
  GroupInstance* instances;
  int32_t instanceCount;  // 0 marks a free cell
  int32_t flagNumber;     // game flag recording the cell as broken; <= 0 none
  int16_t dropsMin, dropsMax;
  int16_t hits;
  int16_t shakeTimer;
  int16_t dropItemA, chanceA;
  int16_t dropItemB, chanceB;
};

// A GPU buffer of 1000 records; the binding's stride is 64, or -1 when the allocation failed.
struct GroupBufferNode {
  InstanceBufferObject binding;
  GroupBufferNode* next;
};

// A node's GPU buffer of bytes (stride 64, or -1 when the allocation failed); a chain's release:
// the head's buffer and every extra node with its buffer.
void NewGroupBuffer(GroupBufferNode* node, int32_t bytes);
void ClearGroupBufferChain(GroupBufferNode* head);

// One staged instance: three matrix columns, then (alpha, 1, 0xFFFFFFFF bits, 0).
struct GroupDrawRecord {
  float column[3][4];
  float alpha, one;
  uint32_t mask;
  float zero;
};
static_assert(sizeof(GroupDrawRecord) == kGroupRecordBytes);

struct GroupObjSetup {
  char models[kGroupModels][kGroupNameBytes];
  float cellWidthX, cellWidthY;
  int16_t kind;
  int16_t requiredItem;
  uint32_t attackMask;
  int32_t breakEffect;
  int16_t breakSound;
  int32_t hitEffect;
  int16_t hitSound;
  float damagePercent;
  int16_t hittable;
  int32_t cellCount;
};

class CGroupObj {
 public:
  CGroupObj();
  virtual ~CGroupObj();
  CGroupObj(const CGroupObj&) = delete;
  CGroupObj& operator=(const CGroupObj&) = delete;

  void Setup(const GroupObjSetup& setup, int16_t rewardFlag);
  // Null when the object has no cells or the index lies outside them (logged).
  GroupCell* AddCell(int32_t cellIndex, const Vec4& boxMin, const Vec4& boxMax, int32_t instanceCount,
                     int32_t flagNumber, int16_t dropsMin, int16_t dropsMax, int16_t itemA, int16_t chanceA,
                     int16_t itemB, int16_t chanceB, int16_t hits);
  // Eight more zeroed cells; false without memory.
  bool GrowCells();
  void PlaceInstance(int32_t cellIndex, int32_t instanceIndex, const Vec4& position, int32_t model, bool randomYaw,
                     float scaleMin, float scaleMax, const Matrix44* tilt);
  void Update(GameScene* scene, float animStep, bool smooth);

  GameContext* context = nullptr;  // whose game flags keep broken cells
  GroupCell* cells = nullptr;
  float damagePercent = 0.0f;
  int32_t cellCount = 0;
  float cellWidthX = 0.0f, cellWidthY = 0.0f;
  uint32_t attackMask = 0;
  int32_t breakEffect = -1;
  int32_t hitEffect = -1;
  int16_t rewardFlag = 0;
  int16_t requiredItem = -1;
  int16_t breakSound = -1;
  int16_t hitSound = -1;
  int16_t kind = 0;
  int16_t hittable = 0;
  int32_t visibleRadius = 0;
  CNode* models[kGroupModels] = {};
  float animPhase[kGroupModels] = {};
  int32_t frameSet = 0;
  // The models' texture references were given back when the group was queued for release.
  bool texturesReleased = false;
  GroupBufferNode chains[kGroupFrameSets][kGroupModels] = {};
  GroupDrawRecord staging[kGroupModels][kGroupBatch];

 private:
  void DropModel(int32_t variant);
};

// The position hash: the bits of v mixed into a float in [0, 1).
float GroupPositionHash(float v);

// The first group in pool order whose first model's root node is named so; null for none.
CGroupObj* FindGroupObj(const char* name);
// A new group in the pool, or null when the pool refuses it (logged) or there is no memory.
CGroupObj* CreateGroupObj(GameContext* context);
// The add of the "GroupObj" pool: the object, or null when it is null or the pool is full (the
// refused object is destroyed).
CGroupObj* MapObjectPoolAdd(CGroupObj* group);
int32_t GroupObjectCount();
CGroupObj* GroupObjectAtIndex(int32_t index);
// Releases every group object of the pool.
void ReleaseGroupObjects();
// The deferred request (purged after handling) that destroys a group queued below.
constexpr int32_t kGroupObjRelease = 25;
// Leaving a map: every group leaves the pool at once, so neither the new map's placement nor the
// frame's step and drawing find it, gives back its texture references, and is destroyed by a
// release pass once the frames that may still draw it are done (at once without a release
// record). The pool's own release never sees a queued group.
void QueueGroupObjectsRelease();

// The frame's step of every group on the scene's group job pool, five groups per job; smooth
// false snaps every fade to its end value.
void UpdateGroupObjs(GameScene* scene, float animStep, bool smooth);
// Records the drawing of every group for the current pass; the number of groups that drew.
int32_t DrawGroupObjs(GameScene* scene, RenderContext* kernel, const Matrix44* view, const Matrix44* projection,
                      bool shadowPass, const Vec4* tint);
// The visible radius after a change of the graphics options: 4 x int(DrawDistance x 40).
void RefreshGroupObjRadius();
// A group of the map file's group records: the model name and its eight values (cell widths,
// required item, attack mask, break effect and sound, hit effect and sound); kind 1, blocking,
// harmless, eight free cells, four times the visible radius.
void PlaceMapGroupObject(FieldScene* scene, const char* name, const int32_t* values);
// One prop of the map's object list added to the group whose first model is named so: the first
// free cell (the cells grow by eight once when none is free) gets a box around the position and
// the values hits, flag number, drops minimum and maximum, item A, chance A, item B, chance B.
void PlaceGroupObjRow(const char* name, const Vec4& at, const int32_t* values);
// The map loader's group hook and the scene's group-update step.
void InstallGroupObjects();

// Contact and breaking. The instance states, hit counters and shake timers are changed with
// atomic operations: effect workers strike cells while the main thread touches them.

// What the contact operations reach in later areas; null entries do nothing.
struct GroupObjHooks {
  // Launches a screen sprite from a world position in a direction near the angle.
  void (*spawnScreenSprite)(GameScene* scene, const Vec4& position, float angle) = nullptr;
  // The repel motion "ANI_HAJIKARE" of a character: -1 missing, 0 already playing, 1 started.
  // Called on the main thread only (PlayQueuedRepels).
  int32_t (*playRepelMotion)(CCharMgr* character, const char* motion) = nullptr;
};

// An attack effect's hit as the group objects read it.
struct GroupEffectHit {
  CCharMgr* owner;
  uint32_t attackBits;     // the instance's attribute bits OR its element's
  bool fieldObjectFlag;    // the effect may strike field objects
  Vec4 point;              // its hit point
  float radius;            // its hit sphere's radius
};

// The controlled character walks into instances: soft kinds break, others hurt. 1 when it touched.
int32_t TouchGroupObjs(CCharMgr* character);
// A party attack without a group's attribute is repelled: the request is queued (the strike runs
// on an effect worker) and played by PlayQueuedRepels.
void HitGroupObjsByEffect(const GroupEffectHit& hit);
// On the main thread: plays the queued repels (motion, facing away from the instance, push and
// sound) and empties the queue. The group step runs it first.
void PlayQueuedRepels();
// Drops the queued repels of a character that goes away (null: every one).
void ForgetQueuedRepels(CCharMgr* character);
// 1 when an instance blocks the character at the position.
int32_t HitTestGroupObjs(CCharMgr* character, const Vec4* position);
// Removes (new state 0) or restores (non-zero) the instances near a point, without flags, drops
// or rewards; square tests a box of the cell widths instead of the radius.
void DestroyGroupObjsNear(GameScene* scene, const Vec4& point, float radius, bool effects, bool kind1Only, bool square,
                          int16_t newState);
