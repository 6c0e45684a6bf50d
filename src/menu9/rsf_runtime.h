// The UI scene runtime: one record per program with the scene heap, the resource cache shared by
// every scene, the name table that resource ids index, and the player context that instances,
// timelines and command streams run in. One thread only (the game thread); the read thread
// writes nothing but a pending load's state word and its bytes.
#pragma once
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "libmisc/maths.h"
#include "menu9/rsb_scene.h"
#include "menu9/rsf_heap.h"

struct RsfRuntime;
struct RsfInstance;
struct RsfTimeline;
class CRsfBase;

// Runtime flag word.
inline constexpr uint32_t kRsfFlagAbort = 0x200;
inline constexpr uint32_t kRsfFlagRunning = 0x400;
inline constexpr uint32_t kRsfFlagRenderToTexture = 0x800;
inline constexpr uint32_t kRsfFlagDrawTarget0 = 0x1000;
inline constexpr uint32_t kRsfFlagDrawTarget1 = 0x2000;
inline constexpr uint32_t kRsfFlagWantTarget0 = 0x4000;
inline constexpr uint32_t kRsfFlagWantTarget1 = 0x8000;
inline constexpr uint32_t kRsfFlagAfterDraw = 0x80000;

inline constexpr int32_t kRsfOpcodes = 444;
inline constexpr uint16_t kRsfExpressionEnd = 0xFFFF;
// Commands one frame of a top instance and everything below it may run.
inline constexpr int32_t kRsfFrameCommands = 65536;

// The project's opcodes (docs/rsb.md); every other opcode takes no operands and logs once.
enum RsfOpcode : uint16_t {
  kRsfOpEndKey = 0,        // clears the running flag
  kRsfOpStartTimeline = 1, // n
  kRsfOpIntResult = 2,     // low word, high word
  kRsfOpFloatResult = 3,   // low word, high word of the float's bits
  kRsfOpStoreVariable = 4, // i: the last result into variable i
  kRsfOpEndInstance = 5,
  kRsfOpRerun = 6,
  kRsfOpAbort = 7,
};

enum RsfResourceKind : uint8_t { kRsfTexture = 0, kRsfSubScene = 1, kRsfValues = 2, kRsfIconView = 3, kRsfCsv = 4 };

class CRsfAsyncRsc;

struct RsfResource {
  int32_t references = 0;
  uint8_t state = 0;  // 2 ready, 1 loading, 0 released
  uint8_t stale = 0;
  float fadeIn = 0.0f;
  // Content by kind.
  int32_t texture = -1;
  struct RsfSceneRecord* scene = nullptr;
  uint64_t* values = nullptr;
  void* object = nullptr;
  uint8_t kind = 0, flags = 0;
  uint16_t id = 0;
  CRsfAsyncRsc* loader = nullptr;
  RsfResource* next = nullptr;
};

// A parsed scene as a resource holds it: the key it was made for, its T0 entry in the parent
// and the file image when this record read it.
struct RsfSceneRecord {
  RsfScene scene;
  uint8_t kind, flags;
  uint16_t id;
  uint32_t subScene;
  uint8_t* ownedImage;  // general heap, or null for an image inside another scene's
};

// One pending load. The read thread writes state (0 reading, 1 arrived, -1 failed).
class CRsfAsyncRsc {
 public:
  std::atomic<int32_t> state{-2};  // -2 not started, 0 reading, 1 arrived, -1 given up
  uint8_t* data = nullptr;
  RsfResource* resource = nullptr;
  uint8_t groupLimit = 0;
  uint8_t group = 0;
  uint32_t size = 0;
  // True once the load is complete.
  bool Load(RsfRuntime* runtime, int32_t inFlight[256]);

 private:
  // An icon view's start: its object found, or requested from the object loader.
  bool StartIcon(RsfRuntime* runtime);
};

struct RsfAcquireOptions {
  uint8_t async = 0;
  uint8_t groupLimit = 0;
  uint8_t group = 0;
  uint32_t arrayLength = 0;
};

inline constexpr int32_t kRsfNameBytes = 64;
inline constexpr int32_t kRsfFileBytes = 32;
inline constexpr int32_t kRsfDynamicNames = 128;
struct RsfNameEntry {
  char scene[kRsfNameBytes];
  char file[kRsfFileBytes];
};

// A value-expression result.
struct RsfResult {
  uint8_t isFloat = 0;
  int32_t i = 0;
  float f = 0.0f;
  float AsFloat() const { return isFloat ? f : static_cast<float>(i); }
};

inline constexpr int32_t kRsfButtons = 26;

struct RsfCameraValues;
struct RsfContext;
using RsfHandler = void (*)(RsfContext* context, const uint8_t* operands);
struct RsfOpcodeEntry {
  uint8_t operandWords = 0;
  RsfHandler handler = nullptr;
};

struct RsfContext {
  RsfRuntime* runtime = nullptr;
  RsfOpcodeEntry opcodes[kRsfOpcodes];
  const uint8_t* position = nullptr;
  const uint8_t* operands = nullptr;
  const uint8_t* base = nullptr;
  const uint8_t* end = nullptr;    // null: the stream runs to the image's end
  const uint8_t* limit = nullptr;  // the image's end
  RsfResult result;
  RsfInstance* instance = nullptr;
  RsfTimeline* timeline = nullptr;
  const uint8_t* entry = nullptr;
  float step = 1.0f;
  uint8_t rerun = 0;
  uint8_t updating = 0;
  int32_t budget = kRsfFrameCommands;  // commands left in this frame
  int32_t counter = 0;
  // The input block: two words, then per button the frames it has been held (1 on the first)
  // and two rows of bytes, the first the buttons' trigger bytes.
  int32_t input[2] = {};
  int32_t held[kRsfButtons] = {};
  uint8_t trigger[kRsfButtons] = {};
  uint8_t triggerRow2[kRsfButtons] = {};
  bool loggedOpcode[kRsfOpcodes] = {};
  // Strings a text's '$s' argument names by index.
  const char* const* strings = nullptr;
  int32_t stringCount = 0;
};

struct RsfRuntime {
  RsfContext context;
  uint32_t flags = 0;
  RsfHeap heap;
  RsfResource* resources = nullptr;
  RsfNameEntry* names = nullptr;
  int32_t nameCount = 0;      // entries, the dynamic ones included
  int32_t staticNames = 0;    // rows read from the file; the dynamic part follows
  char dataFolder[256] = ".";
  float frameStep = 1.0f;     // the scene's frame step, for fade-ins
  bool releaseAtOnce = true;  // textures released now, not after the frames in flight
  // Texture loads and releases: a slot, or -1.
  int32_t (*loadTexture)(const char* path) = nullptr;
  void (*releaseTexture)(int32_t slot) = nullptr;
  bool (*textureInUse)(int32_t slot) = nullptr;
  int32_t (*textureWidth)(int32_t slot) = nullptr;
  int32_t (*textureHeight)(int32_t slot) = nullptr;
  // Render targets 0 and 1 of the menu manager: selecting one (-1 the back buffer) with the
  // viewport over the full render size, and the texture slot of one (-1 none).
  void (*selectTarget)(int32_t target) = nullptr;
  int32_t (*targetTexture)(int32_t target) = nullptr;
  // Icon views are character objects named "ICVIEW_" + their file name: the one of a name (null
  // none), a request to load one (name, model, motion file), and its deferred release, which
  // also moves it out of sight. The icon loader does one load at a time, and a released icon's
  // name stays pending until its object is gone.
  void* (*findIconObject)(const char* name) = nullptr;
  void (*requestIconObject)(const char* name, const char* model, const char* motion) = nullptr;
  void (*releaseIconObject)(void* object) = nullptr;
  bool iconLoaderBusy = false;
  // A texture by name with a reference taken (-1 none), and a model or icon view's model drawn
  // with a camera (its world turned and shifted by the node): mode 3 an icon's character object,
  // 4 a node's model.
  int32_t (*findTexture)(const char* name) = nullptr;
  void (*drawModel)(void* model, int32_t mode, const Matrix44& world, const Matrix44& view,
                    const Matrix44& projection, float alpha) = nullptr;
  char pendingIcon[kRsfFileBytes + 8] = {};
  // The player camera's values for the scenes; null: none (zeros).
  bool (*cameraValues)(RsfCameraValues* out) = nullptr;
};

// A float of file data as an integer, truncated toward zero: NaN gives 0, values beyond the
// range its end.
inline int32_t RsfToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Makes the runtime: its permanent pools, the context with the project's opcode table, and a
// name table of the given rows plus the dynamic part. Null when memory runs out.
RsfRuntime* RsfRuntimeCreate(const RsfNameEntry* rows, int32_t rowCount);
// Releases every resource (waiting for reads in flight) and the runtime.
void RsfRuntimeDestroy(RsfRuntime* runtime);
// The name table file: one row per line, scene name and file name separated by blanks; '#'
// starts a comment. A missing file gives no rows (logged); overlong or short rows are skipped.
int32_t RsfReadNameTable(const char* path, RsfNameEntry** rows);
// Index of the scene name in the table, or -1 (exact, case-sensitive).
int32_t RsfFindSceneName(const RsfRuntime* runtime, const char* scene);
const char* RsfFileName(const RsfRuntime* runtime, uint32_t id);

RsfResource* RsfAcquire(RsfRuntime* runtime, RsfScene* scene, RsfResourceRecord* key,
                        const RsfAcquireOptions* options);
bool RsfRelease(RsfRuntime* runtime, RsfResource* resource);
RsfResourceRecord* RsfResourceOf(RsfRuntime* runtime, RsfScene* scene, uint32_t index,
                                 const RsfAcquireOptions* options);
int32_t RsfAddNamedResource(RsfRuntime* runtime, RsfScene* scene, const char* name, uint8_t kind, bool fresh);
void RsfService(RsfRuntime* runtime);
void RsfSceneRelease(RsfRuntime* runtime, RsfSceneRecord* record);
// A record counts one more use; the first use adds a reference to its resource.
void RsfRecordUse(RsfResourceRecord* record);
// A record counts one use fewer; the last lets go of the resource.
void RsfRecordUnuse(RsfResourceRecord* record);
// Parses an image into a scene record owned by the runtime's heap (RsbParse acquiring the
// scene's resources). Null, logged, when the image is refused.
RsfSceneRecord* RsfParseScene(RsfRuntime* runtime, const uint8_t* image, size_t size, uint8_t* owned);

// ---- Instances and timelines ----------------------------------------------------------------

// Bounds on what one file can make a player hold.
inline constexpr uint32_t kRsfTimelinesPerInstance = 64;
inline constexpr int32_t kRsfExpressionCommands = 16;
inline constexpr uint32_t kRsfInstancesPerTree = 1024;

inline constexpr uint32_t kRsfInstanceHidden = 0x1;
inline constexpr uint32_t kRsfInstanceFrozen = 0x2;

union RsfCell {
  uint64_t bits;
  struct {
    union {
      int32_t i;
      float f;
      uint32_t u;
    };
    uint32_t high;
  };
};

struct RsfNode {
  Matrix44 matrix;
  RsfCell channels[kRsbChannels];
  uint32_t flags = 0;  // effective
  const RsfElementRef* element = nullptr;
  RsfResourceRecord* record = nullptr;
  // Drawing values.
  int32_t key = 0;
  float alpha = 0, r = 0, g = 0, b = 0;
  float add[4] = {};  // intensity, r, g, b
  uint32_t corners[4] = {};
  uint32_t status = 0;
  const char* text = nullptr;
  RsfInstance* owner = nullptr;   // root node: the nested instance
  RsfNode* holder = nullptr;      // root node: the holding element's node
  RsfInstance* nested = nullptr;  // kinds 5 and 6: the first nested instance
  void* model = nullptr;          // kind 4: the model a command gave it
};

// A timeline's copy of one key item, as in the file: a smooth track's curve coefficients take
// the places of the expression and the tangents once the curves are built.
struct RsfKey {
  uint16_t frame;
  uint8_t easing;
  uint8_t unused;
  float value;
  union {
    uint32_t expression;
    float c1;
  };
  union {
    float tangentOut;
    float c2;
  };
  union {
    float tangentIn;
    float c3;
  };
};
static_assert(sizeof(RsfKey) == kRsbKeyItemBytes);
// A key of the given frame, easing and value, no expression, tangents 0.
inline RsfKey RsfMakeKey(uint16_t frame, uint8_t easing, float value) {
  RsfKey k{};
  k.frame = frame;
  k.easing = easing;
  k.value = value;
  return k;
}

struct RsfTimeline {
  RsfTimeline* next = nullptr;
  RsfTimeline* previous = nullptr;
  float previousTime = 0, time = 0, lastKeyTime = 0;
  RsfKey* keys = nullptr;
  void* plan = nullptr;  // what evaluation keeps of each track
  uint32_t index = 0;
  RsbTimeline entry{};
  uint8_t state = 0;  // 1 started, 2 playing, 3 ended, 0 stopped
  uint32_t itemCount = 0;
};

struct RsfInstance {
  RsfInstance* next = nullptr;
  RsfInstance* parent = nullptr;
  RsfScene* scene = nullptr;
  uint32_t flags = 0;
  RsfResourceRecord* record = nullptr;
  RsfTimeline* timelines = nullptr;
  RsfNode* nodes = nullptr;
  RsfNode* root = nullptr;
  RsfCell* variables = nullptr;
  bool ended = false;  // set when a command ends it
};

RsfInstance* RsfInstantiate(CRsfBase* player, RsfResourceRecord* record);
RsfTimeline* RsfStartTimeline(RsfRuntime* runtime, RsfInstance* instance, uint32_t index);
bool RsfUpdateInstance(CRsfBase* player, RsfInstance* instance, bool rerun);
void RsfAdvanceTimeline(CRsfBase* player, RsfTimeline* timeline, float step);
void RsfBuildCurves(CRsfBase* player);
void RsfEvaluateTracks(CRsfBase* player, RsfKey* keys);
void RsfDestroyInstance(RsfInstance* instance);
RsfNode* RsfAllocNodes(RsfHeap* heap, uint32_t count);
// The value at time t of one track's keys (count of them), as the evaluation computes it.
float RsfTrackValue(const RsfKey* keys, uint32_t count, bool smooth, float t);
// Runs one value expression at offset of the image; false when it does not end in the image.
bool RsfRunExpression(RsfContext* context, const RsfScene& scene, uint32_t offset, RsfResult* out);
