// The particle-effect system's one record and its run time: settings and start-up, the worker
// threads and their frame cycle, the cue ring through which every request arrives, the 64-bit
// handles and the double-buffered public state of each running effect.
//
// The workers build each played instance from its effect file's element and step it with the
// instance step; PyrelStages lets a test put its own build, step, release and draw-list calls in
// their place (an instance without an element only runs its clock).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <shared_mutex>

#include "effect/pyrel_pool.h"
#include "effect/effect_api.h"
#include "effect/effect_data.h"
#include "effect/effect_draw.h"
#include "effect/effect_maths.h"
#include "effect/model_cache.h"
#include "hal/thread.h"
#include "libmisc/maths.h"
#include "libmisc/syslock.h"
#include "render/kernel/shader_program.h"

struct RenderContext;
class CTexMgr;
struct CPyrelManager;
struct EffectElement;
class CNode;

constexpr uint32_t kPyrelMaxWorkers = 16;
constexpr int32_t kPyrelCallbackSlots = 16;
constexpr int32_t kPyrelAttributeSlots = 16;
constexpr int32_t kPyrelBatchMax = 16;
constexpr int32_t kPyrelPathSize = 260;

// Event bits of the worker group.
constexpr uint32_t kEvfWorkerBits = 0xFFFFu;
constexpr uint32_t kEvfEvenGate = 0x1000000u;
constexpr uint32_t kEvfOddGate = 0x2000000u;
constexpr uint32_t kEvfFrameClose = 0x4000000u;
constexpr uint32_t kEvfFrameStart = 0x10000000u;
constexpr uint32_t kEvfIdle = 0x20000000u;
constexpr uint32_t kEvfCuesDone = 0x40000000u;

using PyrelCallback = void*;

struct PyrelAttribute {
  int32_t attribute;
  int32_t value;
};

struct PyrelSettings {
  const char* effectRoot;
  const char* textureFolder;
  const char* objectFolder;
  const char* lightVertexShader;
  const char* lightPixelShader;
  const char* generalVertexShader;
  const char* generalPixelShader;
  int32_t lightProgramKind;
  int32_t generalProgramKind;
  CTexMgr* textures;
  RenderContext* root;
  uint32_t dataSetCapacity;
  uint32_t instanceCapacity;
  uint32_t trailCapacity;
  uint32_t drawPacketCapacity;
  int32_t objectCacheEntries;
  int32_t objectCacheLimit;
  int32_t cueCapacity;
  uint32_t listCapacity;
  uint32_t workerCount;
  uint32_t reserved;
  uint64_t stackSize;
  uint32_t affinity[kPyrelMaxWorkers];
  int32_t priority[kPyrelMaxWorkers];
  PyrelCallback callbacks[kPyrelCallbackSlots];
  PyrelAttribute attributes[kPyrelAttributeSlots];
  int32_t attributeCount;
};

// The play request.
struct PyrelPlayParams {
  uint8_t params[kEffectParamBytes];
  EffectDataHandle dataHandle;
  uint32_t effectId;
  uint64_t userValue;        // 0: the handle serves
  void* owner;
  const Matrix44* matrixA;
  const Matrix44* matrixB;
  float timeScale;
  const float* timeSource;
  Matrix44 world;
  uint8_t firstFlag;
  uint8_t secondFlag;
};

struct PyrelStopBody {
  int32_t selector;
  EffectDataHandle dataHandle;
  uint32_t effectId;
  EffectHandle handle;
  void* owner;
  void* referenced;
  uint8_t immediate;
  uint8_t releaseResources;
};

enum PyrelCueType : int32_t { kCuePlay = 1, kCueStop = 2, kCueDrawParams = 3, kCueDetach = 4, kCueRestart = 5 };

struct PyrelCue {
  int32_t type;
  EffectHandle handle;
  int32_t group;            // -1 every group
  struct EffectInstance* instance;
  Matrix44 matrixA;
  Matrix44 matrixB;
  float extraTimeScale;
  union {
    PyrelPlayParams play;
    PyrelStopBody stop;
    int32_t drawParams[4];
    void* object;
  };
};

struct PyrelCueRing {
  SysLock lock;
  PyrelCue* buffer;
  uint32_t elementSize;
  uint32_t capacity;
  uint32_t start;           // first cue not yet published
  uint32_t write;
  int32_t consumedStart;    // the published region being carried out, -1 none
  int32_t consumedEnd;
};

struct PyrelTrailPoint;

// One running effect element. Only the fields the run time itself uses; the instance step adds
// its own later.
struct EffectInstance {
  EffectInstance* next;
  EffectInstance* prev;
  uint8_t params[kEffectParamBytes];
  const EffectElement* element;
  EffectInstance* parent;
  int32_t group;
  EffectHandle handle;
  uint64_t userValue;
  uint32_t elementValues[3];
  const Matrix44* matrixA;
  const Matrix44* matrixB;
  Matrix44 matrixACopy;
  Matrix44 matrixBCopy;
  float timeScale;
  float extraTimeScale;
  const float* timeSource;
  void* owner;
  Matrix44 world;
  uint8_t noWorldMatrix;
  int32_t layer;
  int32_t newLayer;          // -1 no change pending
  void* drawPackets[3];
  float time;                // -1 until the first step
  float afterTime;
  int32_t generation;
  uint8_t updated;
  uint8_t visible;
  uint8_t drawn;
  uint8_t ended;
  uint8_t released;
  uint8_t stopNow;
  // Touched only through std::atomic_ref, since children are stepped on other workers while
  // their parent steps: a child's request that its parent end (taken at the parent's next
  // step), and the parent's ended (bit 0), stopNow (bit 1) and released (bit 2) as of its
  // last step.
  uint8_t endAsked;
  uint8_t treeState;
  uint8_t firstFlag;
  uint8_t secondFlag;
  // The run time's own bookkeeping: queued for retirement, and follows a matrix or time source.
  EffectInstance* retireNext;
  uint32_t slot;               // pool slot, 0xFFFF outside the pool
  uint8_t retireQueued;
  uint8_t following;

  // The particle state of the frame step. Bound objects A and B are the followed matrices
  // above; their last known matrices are the per-frame copies.
  uint64_t rootHandle;         // the handle of the instance that owns the whole tree
  int32_t followMode;          // 0 never take the parent's matrix, 1 on the first frame, 2 every frame
  int32_t inheritMode;         // 0 position only, 1 whole matrix, 2 yaw only
  int32_t scaleMode;           // 1 multiply by the parent's draw scale
  int32_t newGeneration;       // asked through the re-layer list; -1 none
  int32_t attachKind;          // 0 world, 1 parent, 2 bound object A, 3 bound object B
  uint8_t hitTestA, hitTestB;
  uint8_t noSpawn, optionalChildren;
  int32_t soundCount;          // timed sounds still to play
  // Per event of the element, and per sound slot: done, timer (frames) and counter.
  uint8_t eventDone[16];
  float eventTimers[16];
  int32_t eventCounters[16];
  uint8_t soundDone[4];
  float soundTimers[4];
  int32_t soundCounts[4];
  PyrelTrailPoint* trailHead;
  PyrelTrailPoint* trailTail;
  int32_t trailCount;
  float trailLife;
  float lastSampleTime;
  CNode* model;                // the copy a model element draws
  uint32_t modelFrame;         // frame serial the model was last drawn at
  uint8_t modelFromCache;
  Matrix44 offsetMatrix;       // the spawn request's local matrix
  float offsetScale[3];
  int32_t offsetKind;          // 0 not classified, 1 identity, 2 translation only, 3 general
  Matrix44 attachMatrix;
  float parentYaw;
  float inheritedScale[4];
  float inheritedRoll;
  Vec4 motionVectors[8];
  Vec4 revolutionOffset;
  Vec4 rotationOffset;
  float rollOffset;
  Matrix44 previousWorld;
  Matrix44 drawMatrix;         // its fourth row is the draw position
  float drawScale[4];
  float colour[4];
  float secondColour[4];
  float texRects[4][4];        // left, top, right, bottom per texture slot
  float viewDepth;
  int32_t alphaRef;            // 1..255
  int32_t waterState;
  uint8_t waterQueried;
  float scaleW;
  float roll;                  // radians
  // The game's once-per-instance events: 0 the sound near the leader, 1 the owner's bullet.
  uint8_t gameEventDone[2];
  // Its own random draws, seeded where it starts (a root from its placement, a child from its
  // parent's stream), so its particles come out the same on any worker.
  EffectRandStream rand;
};

// An object waiting for the frames that may still draw it (the "PyrelAtode" pool).
struct PyrelReleaseNode {
  PyrelReleaseNode* next;
  std::atomic<uint32_t> busy;
  uint32_t frameSerial;
  void* object;
  void (*destroy)(void* object);
  uint8_t pooled;
};

// One sample of a trail ("Locus" pool), linked from the newest toward the oldest.
struct PyrelTrailPoint {
  PyrelTrailPoint* older;
  PyrelTrailPoint* newer;
  float time;
  Vec4 edgeA;
  Vec4 edgeB;
  float tex[4][4];        // per layer: A along, A across, B along, B across
  int32_t layerCount;
  float fade;
  uint8_t colour[4];      // R, G, B, current alpha
  uint8_t baseAlpha;
  int8_t normal[3];
  int8_t tangent[3];
  uint8_t normalStale;
  uint8_t wantNormals;
  uint8_t sampled;
  uint8_t smoothed;
};
// A vertex chunk ("DrawCueBuff"): bump-allocated memory of one group on one worker.
struct PyrelDrawBuffer {
  PyrelDrawBuffer* next;
  void* memory;
  uint64_t size;      // capacity in bytes
  uint64_t used;      // bytes handed out, from the block's start
  int32_t group;
  uint32_t lastUse;   // frame serial
};

struct PyrelScratchList {
  Matrix44* matrices;
  uint64_t* values;
  uint32_t* a;
  uint32_t* b;
  uint32_t count;
  uint32_t capacity;
};

// The children a worker started in the current pass wait in its staging rows until the leader
// gives them pool slots after the pass, in the order of their keys (the parent's place in the
// pass, then the child's place among the parent's children). Which children a short pool keeps,
// their handles and their places in the lists then follow from the lists alone, never from
// which worker stepped which parent.
struct PyrelWorkerArea {
  EffectInstance* staged;
  uint64_t* stagedKeys;
  uint32_t stagedCount;
  uint32_t stagedCapacity;
  uint32_t stagedLimit;        // no more children than the pool could take at the pass start
  uint64_t stepKey;            // the key of the next child of the instance being stepped
  PyrelScratchList lists[2];
  float vibration[2];
  PyrelDrawBuffer* drawBuffers;
  PyrelReleaseNode* releaseList;
  EffectInstance* retireList;   // released instances the leader retires at the end of the frame
};

struct PyrelFrameView {
  Matrix44 view;
  Matrix44 projection;
  Matrix44 derived[3];
  void* objectCache;
  CPyrelMemoryPool* releasePool;
  int32_t mode;
  float frameTime;
  uint32_t frameSerial;
  uint8_t normalFrame;
  uint8_t resetStatistics;
  PyrelWorkerArea workers[kPyrelMaxWorkers];
};

struct PyrelWorker {
  CPyrelManager* manager;
  uint32_t index;
  std::atomic<int32_t> exitRequest;
  uint8_t leader;
  hal::ThreadHandle thread;  // 0 none
  uint32_t affinity;
  int32_t priority;
  uint64_t stackSize;
  char name[32];
};

// The state table: two copies per pool slot, so readers see the copy written last while the
// workers write the other one.
struct PyrelStateTable {
  std::shared_mutex lock;
  EffectState* copies[2];
  uint8_t* writerSelect;
  uint8_t* publishedSelect;
  uint8_t* changed;
  uint32_t capacity;
};

struct PyrelStatistics {
  float updateMs;
  float updateMsTotal;
  uint32_t instancesInUse;
  uint32_t trailPointsInUse;
  uint32_t packetsInUse;
  int32_t layersInUse;
  uint32_t frames;
};

struct PyrelShaderSet {
  ShaderProgramFiles program;
  uint8_t loaded;
  char vertexPath[kPyrelPathSize];
  char pixelPath[kPyrelPathSize];
  int32_t kind;
};

// A test's own calls in place of the built-in ones; each is called on the worker threads.
struct PyrelStages {
  // After the instance was built from a play cue: false refuses it (its state reads 0).
  bool (*build)(CPyrelManager* manager, const PyrelCue* cue, EffectInstance* instance, void* user);
  // One frame of one instance. Null: only the clock runs.
  void (*step)(CPyrelManager* manager, EffectInstance* instance, uint32_t worker, void* user);
  // Returns what the instance holds; called for every retired instance.
  void (*release)(CPyrelManager* manager, EffectInstance* instance, uint32_t worker, void* user);
  // Builds the draw list (leader only) when a draw-list cue asked for it.
  void (*drawList)(CPyrelManager* manager, void* user);
  void* user;
};

struct CPyrelManager {
  SysLock lock;
  CTexMgr* textures;
  RenderContext* root;
  PyrelWorker workers[kPyrelMaxWorkers];
  PyrelFrameView frame;
  void* scratchBlock;
  uint32_t frameCounter;      // never 0
  uint32_t drawnFrame;
  uint32_t workerCount;        // workers running
  hal::EventFlags evf;
  uint32_t processId;

  CPyrelMemoryPool instances;  // "ParticleVariable": the leader's row and the callers' row
  SysLock instanceLock;
  CPyrelMemoryPool trails;     // "Locus"
  char effectRoot[kPyrelPathSize];
  char textureFolder[kPyrelPathSize];
  char objectFolder[kPyrelPathSize];

  EffectDataSet* dataSets;
  uint32_t dataSetCapacity;

  EffectInstance** layers;     // list heads, instanceCapacity entries
  uint32_t layerCapacity;
  int32_t layersInUse;
  std::atomic<uint32_t> workCounter;
  int32_t passCount;           // instances selected in the current pass
  int32_t passLayer;           // the layer of the current pass; -1 once the passes are over
  // Every layer's instances in list order, layer after layer, so that the workers index their
  // batches instead of walking the lists; rebuilt by the leader when a list changed. Without
  // it (a failed allocation) the passes walk the lists.
  EffectInstance** order;
  uint32_t* orderStart;        // layer capacity + 1 entries
  uint8_t orderDirty;
  uint32_t followers;          // instances that follow a matrix or a time source

  CPyrelMemoryPool releaseNodes;  // "PyrelAtode"

  PyrelCueRing ring;
  uint8_t releaseResources;

  PyrelCallback callbacks[kPyrelCallbackSlots];
  PyrelAttribute attributes[kPyrelAttributeSlots];
  int32_t attributeCount;

  PyrelStateTable states;
  std::atomic<uint64_t> playCounter;
  uint32_t instanceCapacity;
  uint32_t listCapacity;

  PyrelShaderSet shaders[2];   // light, general
  int32_t flatNormalTexture;   // "*flat_n*"
  int32_t transparentTexture;  // "*trans*"

  CPyrelMemoryPool drawPackets;   // "DrawPacket"
  CPyrelMemoryPool drawBuffers;   // "DrawCueBuff"
  int32_t drawParams[4];          // feature mask, three draw parameters
  uint8_t drawListRequest;
  void** packetPointers;
  uint32_t drawPacketCapacity;

  Matrix44 drawMatrices[3];
  float drawScales[2];
  float inv255;
  PyrelDrawState drawState;       // the programs' constant blocks and the batch matrix stack
  uint32_t collectedPackets;      // sorted in the first half of packetPointers
  uint32_t drawListCount;         // list entries in the second half
  PyrelDrawStatistics drawStats;  // the main thread's
  PyrelDrawStatistics publishedDraw;  // under statsLock

  SysLock statsLock;
  PyrelStatistics stats;       // published under statsLock
  PyrelStatistics running;     // the leader's
  int64_t counterFrequency;
  int64_t timeStamps[4];

  const float* defaultTimeSource;
  PyrelStages stages;
  ModelCache modelCache;        // the models of model elements and their lent copies
};

// Start-up and shutdown (settings are clamped in place); true only when everything started.
bool PyrelInit(CPyrelManager* manager, PyrelSettings* settings);
void PyrelShutdown(CPyrelManager* manager);
bool PyrelLoadShaders(CPyrelManager* manager);
void PyrelStampTime(CPyrelManager* manager, int32_t index);
float PyrelElapsedMs(CPyrelManager* manager, int32_t index);

// The processor mask of the workers: all ones from 32 processors up.
uint32_t PyrelProcessorMask(int32_t processors);
bool PyrelStartWorkers(CPyrelManager* manager, uint32_t count, uint64_t stackSize, const int32_t* priorities,
                       const uint32_t* affinity);
// Mode -1 every group, else that group. Returns once the frame's cues ran (the wait's result,
// 1), or 0 at once when no worker runs.
int32_t PyrelUpdate(CPyrelManager* manager, int32_t mode, float frameTime, const Matrix44* view,
                    const Matrix44* projection, uint8_t normalFrame, uint8_t resetStatistics);
void PyrelSync(CPyrelManager* manager);
// False when no worker runs or a part the frame needs is missing: Update and Sync then return
// at once.
bool PyrelFrameReady(const CPyrelManager* manager);
// Wakes the workers with the leader's exit request; they all leave their loops.
void PyrelStopWorkers(CPyrelManager* manager);
// Leader, around each layer pass: the staging rows open empty, each for at most as many
// children as the pool could take now; after the pass the staged children, smallest key first,
// get a pool slot and a handle and go to the head of their layer (those the pool cannot take are
// dropped).
void PyrelOpenStaging(CPyrelManager* manager);
void PyrelLinkStagedChildren(CPyrelManager* manager);
// Frees the workers' staging rows (the workers stopped).
void PyrelFreeStaging(CPyrelManager* manager);

// Cues: any thread.
bool PyrelAddCue(CPyrelManager* manager, const PyrelCue* cue);
void PyrelRunCue(CPyrelManager* manager, const PyrelCue* cue, uint32_t worker);
bool PyrelStopEffectData(CPyrelManager* manager, EffectDataHandle handle);
bool PyrelStopGroup(CPyrelManager* manager, int32_t group, uint8_t releaseResources);
bool PyrelStopHandle(CPyrelManager* manager, EffectHandle handle, bool immediate);
// Every instance lets go of the object (its matrices, time source and owner) when the cue runs.
bool PyrelDetachObject(CPyrelManager* manager, void* object);
bool PyrelQueueGlobalParams(CPyrelManager* manager);
bool PyrelHasGroup0Cue(CPyrelManager* manager);
// Cues were added since the last update published the ring.
bool PyrelHasUnpublishedCue(CPyrelManager* manager);

// Handles and state: any thread.
EffectHandle PyrelPlayEffect(CPyrelManager* manager, int32_t group, const PyrelPlayParams* params);
int32_t PyrelGetEffectState(CPyrelManager* manager, EffectHandle handle, EffectState* out);
void PyrelInvalidateState(CPyrelManager* manager, const EffectInstance* instance);
void PyrelPublishState(CPyrelManager* manager, const EffectInstance* instance);
// Both copies of a slot's state as a play request leaves them (block null: zeros).
void InitEffectState(EffectState* state, EffectHandle handle, int32_t group, void* owner, const uint8_t* block);
EffectDataHandle PyrelDataHandleOf(const CPyrelManager* manager, const EffectDataSet* set);
bool PyrelDataHandleLive(const CPyrelManager* manager, EffectDataHandle handle);
constexpr EffectHandle PyrelMakeHandle(uint32_t slot, uint64_t serial) {
  return (uint64_t{1} << 63) | (uint64_t{slot & 0xFFFFu} << 47) | (serial & 0x7FFFFFFFFFFFull);
}
constexpr uint32_t PyrelHandleSlot(EffectHandle handle) { return static_cast<uint32_t>((handle >> 47) & 0xFFFFu); }

// Worker side (leader): a play cue becomes an instance at the head of layer 0.
void PyrelAddEffect(CPyrelManager* manager, const PyrelCue* cue, uint32_t worker);
bool PyrelAnyInstance(const CPyrelManager* manager);
// Queues a released instance for retirement at the end of the frame (once).
void PyrelQueueRetire(CPyrelManager* manager, EffectInstance* instance, uint32_t worker);
