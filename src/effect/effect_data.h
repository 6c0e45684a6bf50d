// A loaded effect file and its elements: the records the effect-file reader fills, the mesh
// builders and the run time read. Names of 32 bytes keep a 33rd byte that is always 0, so a
// name that uses all 32 bytes is still a terminated string.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "model/node_anim.h"

struct CPyrelManager;
class CNode;
class CTexMgr;
struct FileRecord;
struct ModelCache;

enum EffectTrackId : int32_t {
  kTrackPOSI = 0,
  kTrackREVO,
  kTrackROTA,
  kTrackRT2D,
  kTrackSCAL,
  kTrackCOLO,
  kTrackSPEC,
  kTrackATES,
  kTrackCOLL,
  kTrackVIBR,
  kTrackUR00,
  kTrackUS00,
  kTrackUR01,
  kTrackUS01,
  kTrackUR02,
  kTrackUS02,
  kTrackUR03,
  kTrackUS03,
  kTrackSDSP,
  kTrackSDRA,
  kTrackSDCA,
  kTrackSDDT,
  kTrackSDDS,
  kEffectTrackCount
};

constexpr int32_t kElementNameBytes = 32;  // bytes a file may give a texture, model, sound or sub-effect name
constexpr int32_t kElementLongNameBytes = 64;
constexpr int32_t kElementEventCapacity = 16;
constexpr int32_t kElementSubEffectCapacity = 8;
constexpr int32_t kElementFlagPairCapacity = 32;
constexpr int32_t kElementMeshVertexBytes = 56;

// Motion slots.
enum ElementMotionSlot : int32_t {
  kMotionPosition = 0,
  kMotionVelocity,
  kMotionAcceleration,
  kMotionRollSpeed,
  kMotionRevolutionSpeed,
  kMotionRotationSpeed,
  kMotionScale,
  kMotionGravity,
  kElementMotionCount
};

struct ElementMotion {
  float a[4];      // the value
  float b[4];      // the random ranges
  uint32_t flags;  // 1 randomise, 2 copy x into y and z, 4 one factor for all axes, 8 symmetric range
};

struct ElementShaderParam {
  float values[4];
  float scalar;
};

struct ElementTexSlot {
  char name[kElementNameBytes + 1];
  int32_t texId;     // -1 until loaded
  float uvRect[4];
  uint32_t texFlags; // 1 cell animation, 2 swap u and v, 4 polar mapping (without bit 0)
  uint32_t cellsX;
  uint32_t cellsY;
  float cellRate;    // cells per second
  uint32_t cellMode; // 0 loop, 1 ping-pong, 2 hold
  uint32_t cellFirst;
  uint32_t cellLast;
};

// Vertices in the data set's vertex block; primitive 0 triangle list, 1 strip, 4 line list,
// 5 line strip.
struct ElementMesh {
  uint8_t* vertices;
  int32_t count;
  int32_t primitiveKind;
};

struct EffectTrack {
  uint32_t trackFlags;  // bit 0: the track is used
  uint32_t loopMode;
  CKeyTrack keys;
};

struct ElementEvent {
  int32_t kind;
  int32_t values[5];
};

struct ElementSubEffect {
  int32_t value0;
  int32_t value1;
  char name[kElementNameBytes + 1];  // an effect file loaded as a sub-effect
};

struct ElementSoundKey {
  int32_t frame;
  float value;
};

struct ElementSoundSlot {
  char name[kElementNameBytes + 1];
  float params[4];      // volume, pitch, audible radius (negative: no limit), range factor
  float delay;          // frames before the first play
  int32_t count;        // plays; negative: endless
  float interval;       // frames between plays
  uint32_t soundFlags;  // 1 the slot is used, 2 the key bytes name a second sound
  uint32_t option;      // play flags for the sound hook
  ElementSoundKey keys[4];
};
static_assert(sizeof(ElementSoundKey[4]) == 32, "the key bytes double as a 32-byte name");

struct EffectDataSet;

struct EffectElement {
  int32_t id;
  float life;  // frames; negative: endless
  char name[kElementLongNameBytes];
  int32_t sortKey0;
  int32_t shapeType;
  uint32_t shapeFlags;
  uint32_t attributeId;
  int32_t attributeFlag;
  uint32_t drawKey;
  int32_t sortKey1;
  int32_t sortKey2;
  int32_t mainShortA;
  int32_t mainShortB;
  int32_t segmentsU;
  int32_t segmentsV;
  uint32_t refWidth;
  uint32_t refHeight;
  float size[3];
  float pivot[3];
  float angleDeg;
  int32_t modeA;
  int32_t modeB;
  int32_t modeC;
  uint32_t mainFlags;
  uint32_t flagWord;
  uint32_t flagPairs[kElementFlagPairCapacity][2];
  ElementMotion motions[kElementMotionCount];
  int32_t shaderType;
  int32_t shaderVariant;
  uint32_t shaderFlags;
  ElementShaderParam shaderParams[5];
  ElementTexSlot texSlots[4];
  ElementMesh meshes[3];  // shape, collision view, vibration view
  char modelName[kElementNameBytes + 1];
  uint64_t modelHandle;
  float modelFrameRate;
  float modelStartFrame;
  EffectTrack tracks[kEffectTrackCount];
  int32_t collisionKind;
  uint32_t collisionFlags;  // 1 on, 2 characters, 4 and 8 the map
  float collisionValue;     // frames between two hits on one target
  ElementEvent events[kElementEventCapacity];
  int32_t eventCount;
  ElementSubEffect subEffects[kElementSubEffectCapacity];
  int32_t subEffectCount;
  ElementSoundSlot soundSlots[4];
  uint32_t vibValue;
  float vibRange;  // negative: the default radius
  uint32_t vibFlags;
  uint32_t vibExtra;
  EffectDataSet* owner;

  static void SetDefaults(EffectElement* element);
  // Loads the textures of the used slots from the folder (ending in '/'); true when one loaded.
  static bool LoadTextures(EffectElement* element, const char* textureFolder, CTexMgr* textures);
  // The texture slots its shader set uses: 0 the light set's count, 1 the general set's, else 0.
  static int32_t UsedTexSlots(const EffectElement* element);
};

// The second sound name that a slot with sound flag bit 1 keeps in its key bytes, terminated.
void ElementSoundKeyName(const ElementSoundSlot& slot, char out[kElementNameBytes + 1]);

struct ElementIdIndex {
  int64_t id;
  EffectElement* element;
};
int32_t CompareElementIds(const void* a, const void* b);

// The 16 bytes before every chunk body: the tag's four letters in file order, the body size,
// the chunk version and the element index (-1: none).
struct EffectChunkHead {
  char tag[4];
  uint32_t size;
  uint32_t version;
  int32_t element;
};

struct EffectDataSet {
  char name[32];  // lower-cased base name of the file; empty: a free table entry
  int32_t refCount;
  uint8_t texturesResolved;
  uint8_t modelsResolved;
  uint8_t meshesBuilt;
  std::atomic<uint8_t> ready;  // loading (sub-effects included) has finished
  char effectName[kElementLongNameBytes];
  CPyrelManager* manager;
  EffectElement* elements;
  int32_t elementCount;
  ElementIdIndex* idIndex;
  int32_t idIndexCount;
  uint8_t* vertexBuffer;  // every element mesh's 56-byte vertices
  int32_t vertexCount;
  int32_t serial;
  uint32_t headerValue;

  // Every field 0 or null, headerValue 0xFFFF.
  static void Clear(EffectDataSet* set);
  // Reads the file into a cleared set; false when it could not be read (the caller releases
  // what was filled).
  static bool Load(EffectDataSet* set, const char* path);
  static bool ReadChunks(EffectDataSet* set, FileRecord* file);
  // Readers of single chunks; the element may be absent (the chunk then fails).
  static bool ReadMainChunk(FileRecord* file, const EffectChunkHead& head, EffectElement* element);
  static bool ReadShaderChunk(FileRecord* file, const EffectChunkHead& head, EffectElement* element);
  static bool ReadTrackChunk(FileRecord* file, const EffectChunkHead& head, EffectElement* element);
  static EffectElement* FindElement(const EffectDataSet* set, int32_t id);
  // Frees everything the set holds and clears it; the previous value of ready.
  static uint8_t Release(EffectDataSet* set, CTexMgr* textures, ModelCache* models);
  // What the elements bind beyond their records: textures, models, meshes and the vertex
  // block. True when anything was released.
  static bool ReleaseResources(EffectDataSet* set, CTexMgr* textures, ModelCache* models);
  // Hands every used, named sound slot to the manager's sound preload; true when one went.
  static bool PreloadSounds(EffectDataSet* set);
  // Marks the set's textures (and its models' textures) as protected by effects, or clears
  // that mark; the number of textures marked.
  static int32_t ProtectTextures(EffectDataSet* set, CTexMgr* textures, ModelCache* models);
  static int32_t UnprotectTextures(EffectDataSet* set, CTexMgr* textures, ModelCache* models);
  // Every element's shape mesh and wire views, in one block; false when memory ran out.
  static bool BuildMeshes(EffectDataSet* set);
};

// The textures of a model tree marked as protected by effects, or that mark cleared.
int32_t ProtectModelTextures(CNode* model, CTexMgr* textures);
int32_t UnprotectModelTextures(CNode* model, CTexMgr* textures);

// A version-1 event record (kind, p1, p2, p3) in its version-2 form.
void UpgradeEventRecord(ElementEvent* out, const int32_t in[4]);

// ---- Tracks and texture cells ----
// 0 no keys (outputs 0), 1 between keys, 2 on a key, 3 outside the key range. Null outputs are
// skipped.
int32_t EvalEffectTrack(const CKeyTrack* track, float time, float* out0, float* out1, float* out2, float* out3);
// The values of a track that has no keys; false (zeros) for an id outside the table.
bool EffectTrackDefaults(int32_t track, float* out0, float* out1, float* out2, float* out3);
// The cell a texture slot shows at a time in frames.
int32_t TextureCellIndex(uint32_t cellMode, float time, float cellRate, int32_t cellCount);

// ---- Element meshes ----
// One mesh vertex as the draw builders upload it.
struct EffectMeshVertex {
  float position[3];
  float u[4];
  float v[4];
  uint8_t colour[4];
  int8_t normal[4];
  int8_t tangent[4];
};
static_assert(sizeof(EffectMeshVertex) == kElementMeshVertexBytes, "mesh vertices are 56 bytes");

// Each builder writes into vertices (null: only counts) and returns the vertex count.
int32_t BuildElementMesh(EffectMeshVertex* vertices, int32_t* kind, const EffectElement* element, int32_t which);
int32_t BuildShapeMesh(EffectMeshVertex* vertices, int32_t* kind, const EffectElement* element);
int32_t MeshAxisCross(EffectMeshVertex* vertices, int32_t* kind);
int32_t MeshPlane(EffectMeshVertex* vertices, int32_t* kind, int32_t segU, int32_t segV, bool soft);
int32_t MeshCrossedPlanes(EffectMeshVertex* vertices, int32_t* kind, int32_t segU, int32_t segV, bool soft);
// polarSlots: bit k set when texture slot k uses the polar mapping; tangentSlot: the
// normal-map slot whose polar mapping steers the tangents, or -1.
int32_t MeshTube(EffectMeshVertex* vertices, int32_t* kind, int32_t segU, int32_t segV, bool soft,
                 uint32_t polarSlots, int32_t tangentSlot);
int32_t MeshHalfTube(EffectMeshVertex* vertices, int32_t* kind, int32_t segU, int32_t segV, bool soft,
                     bool fadedSeams, uint32_t polarSlots, int32_t tangentSlot);
int32_t MeshSphere(EffectMeshVertex* vertices, int32_t* kind, int32_t segU, int32_t segV, bool soft,
                   uint32_t polarSlots, int32_t tangentSlot);
int32_t MeshDome(EffectMeshVertex* vertices, int32_t* kind, int32_t segU, int32_t segV, bool soft,
                 uint32_t polarSlots, int32_t tangentSlot);
int32_t WireSphere(EffectMeshVertex* vertices, int32_t* kind, uint8_t red, uint8_t green, uint8_t blue);
int32_t WireCylinder(EffectMeshVertex* vertices, int32_t* kind, uint8_t red, uint8_t green);
int32_t WireCapsule(EffectMeshVertex* vertices, int32_t* kind, float radius, float length, uint8_t red,
                    uint8_t green);
int32_t WireSector(EffectMeshVertex* vertices, int32_t* kind, float angle, uint8_t red, uint8_t green);
int32_t WireTorus(EffectMeshVertex* vertices, int32_t* kind, float ringRadius, float tubeRadius, uint8_t red,
                  uint8_t green);
void PackNormalTangent(EffectMeshVertex* vertex, const float normal[3], const float reference[3]);
void SwapMeshUV(EffectMeshVertex* vertices, int32_t count, const uint32_t texFlags[4], int32_t normalMapSlot);
