// Object sets: one row per loaded motion set of a character kind, shared by reference count.
// A row holds the model, the motion nodes, the named key-frame ranges, the compiled motion
// scripts and the lists the motion definition declares. The motion-set reader fills rows
// through the builders below; characters look motions up by name.
#pragma once
#include <cstddef>
#include <cstdint>

#include "libmisc/scriptvalue.h"
#include "libmisc/syslock.h"

class CNode;
class CalcText;
class CTexMgr;
class ScrOperatorBase;
struct TCMemMgr;

constexpr int32_t kObjectSetRows = 128;
constexpr int32_t kObjectSetIdBytes = 32;
constexpr int32_t kObjectSetNameBytes = 16;
constexpr int32_t kObjectSetNodeBytes = 64;
constexpr int32_t kMotionNameBytes = 32;
constexpr int32_t kSubAtariZokuCount = 68;
constexpr int32_t kSubAtariParamCount = 5;
constexpr int32_t kMotionNodeCount = 2;
constexpr int32_t kSubMotionNodeCount = 8;

struct ObjectSetTable;

constexpr int32_t kMotionStatusCompiled = -99999;

// A motion-definition reader (motion_set.h). The compiler uses the script-text manager and the
// text slot whose #define and enum symbols constant arguments may name.
struct CMotionScr {
  ScrOperatorBase* manager;
  // -99999 compiled file loaded, -1 file not found, else the key of a loaded definition text.
  int32_t textKey;
  void* game;
  ObjectSetTable* objectSets;
  char fileKey[32];         // lower-cased base name of the loaded file; empty when none
  const uint8_t* setData;   // the selected definition
  int32_t setLength;
  uint8_t* compiled;        // the whole compiled file, owned
  int32_t compiledSize;
  int32_t spare;
  int32_t mode;             // token mode "MTD_PUNC", -1 none
  int32_t lifetime;         // release class 0..2
  uint8_t busy;             // set while a build runs on this reader
};

// The 1-byte hash of a name: its bytes summed modulo 256.
inline uint8_t NameSum(const char* name) {
  uint32_t sum = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) sum += *p;
  return static_cast<uint8_t>(sum);
}

// A named key-frame range (also the .mtb record).
struct SMotionSet {
  char name[kMotionNameBytes];
  uint8_t nameSum;
  uint8_t pad[3];
  int32_t start;
  int32_t end;
};
static_assert(sizeof(SMotionSet) == 44);

struct AnimationEntry {
  char name[kMotionNameBytes];  // empty: free
  uint8_t nameSum;
  int32_t priority;
  uint8_t* stream;
  int32_t streamLength;
};

struct FaceSetEntry {
  int32_t key;   // -1: free
  int32_t slot;  // texture slot, -1: none
};

struct SSubAtariSet {
  int32_t shape;  // 0 none, 1 box, 3 cylinder, other sphere
  int32_t flags;
  int32_t stateFlag;
  float size[3];
  char node[kObjectSetNodeBytes];
  float offset[3];
  int32_t hpMode;
  int32_t hpValue;
  int32_t zoku[kSubAtariZokuCount];
  int32_t paramPercent[kSubAtariParamCount];
  int32_t paramAdd[kSubAtariParamCount];
};
static_assert(sizeof(SSubAtariSet) == 420);
static_assert(offsetof(SSubAtariSet, zoku) == 108 && offsetof(SSubAtariSet, paramPercent) == 380);
// A character keeps its sub-hitbox part count in 16 bits, so no row may hold more.
constexpr int32_t kMaxSubAtariCount = 0x7FFF;

struct SIKSet {
  int32_t type;
  char name[kObjectSetNodeBytes];
  uint8_t limitOn[3];
  uint8_t pad;
  float limit[3][2];  // x, y, z: minimum, maximum (radians)
  float reverb;
  float remainPower;
  float continuePower;
  float limitRotOneTime;
  float gravityPower;
};
static_assert(sizeof(SIKSet) == 116);

struct LightEntry {
  int32_t key;
  char node[kObjectSetNodeBytes];  // empty: free
  int32_t enabled;
  float base[3];
  uint8_t colour[3];
  float colourF[3];
  float one;
  int32_t value;
  float amplitude[3];
  float frequency[3];
};

struct SSkipNode {
  char node[kObjectSetNodeBytes];
};
using SFootNode = SSkipNode;

struct ColorNode {
  char node1[kObjectSetNodeBytes];
  char node2[kObjectSetNodeBytes];
  int32_t kind;
};
static_assert(sizeof(ColorNode) == 132);

struct SHookShotTargetNode {
  float offset[4];
  char node[kObjectSetNodeBytes];
};
static_assert(sizeof(SHookShotTargetNode) == 80);

struct SEvAniSet {
  int32_t id;
  int32_t motions[5];
};
static_assert(sizeof(SEvAniSet) == 24);

struct SMtdLoDNode {
  int32_t level;
  float distance;
  char node[kObjectSetNodeBytes];
};
static_assert(sizeof(SMtdLoDNode) == 72);

struct ObjectSetRow {
  char id[kObjectSetIdBytes];
  char name[kObjectSetNameBytes];  // empty: free
  CNode* model;
  CNode* motionNodes[kMotionNodeCount];
  CNode* subMotionNodes[kSubMotionNodeCount];
  char headNode[kObjectSetNodeBytes];
  char piyoNode[kObjectSetNodeBytes];
  float piyoOffset[4];
  char iconNode[kObjectSetNodeBytes];
  char emoNode[kObjectSetNodeBytes];
  char targetNode[kObjectSetNodeBytes];
  float targetValue;
  char centerNode[kObjectSetNodeBytes];
  char lookAtNode[kObjectSetNodeBytes];
  float lookAtOffset[4];
  char balloonNode[kObjectSetNodeBytes];
  float balloonValue;
  char setInfo[32];
  float slopeLimit;
  uint8_t hasModel;
  uint8_t ready;
  SMotionSet* motionSets;
  int32_t motionSetCount;
  AnimationEntry* animations;
  int32_t animationCount;
  // The entries' name sums side by side (in the list's block), so that a lookup scans one
  // dense array; whoever writes an entry's nameSum writes it here too.
  uint8_t* animationSums;
  FaceSetEntry* faceSet;
  int32_t faceSetCount;
  SSubAtariSet* subAtari;
  int32_t subAtariCount;
  SIKSet* ikSets;
  int32_t ikSetCount;
  char (*globalTimerNodes)[kObjectSetNodeBytes];
  int32_t globalTimerCount;
  LightEntry* lights;
  int32_t lightCount;
  SSkipNode* skipNodes;
  int32_t skipNodeCount;
  ColorNode* colorNodes;
  int32_t colorNodeCount;
  SFootNode* footNodes;
  int32_t footNodeCount;
  SHookShotTargetNode* hookShotNodes;
  int32_t hookShotNodeCount;
  SEvAniSet* evAni;
  int32_t evAniCount;
  SMtdLoDNode* lod;
  int32_t lodCount;
  float clip[3];
  int32_t refCount;
};

struct ObjectSetTable {
  void* owner;                  // the game context
  ScrOperatorBase* scriptText;  // the game's script-text manager
  CalcText* calc;               // the game's expression evaluator (compiler)
  CTexMgr* textures;            // face textures; null: the current manager
  const char* dataRoot;         // folder face-texture names are relative to
  ObjectSetRow rows[kObjectSetRows];
  TCMemMgr* motScrPool;         // the motion-definition readers
  SysLock lock;                 // finding, creating and releasing rows
};

// What the table needs of the game context.
struct ObjectSetServices {
  void* owner;
  ScrOperatorBase* scriptText;
  CalcText* calc;
  CTexMgr* textures;
  const char* dataRoot;
  TCMemMgr* motScrPool;
};

// The table is large: callers keep it in a heap-owned record.
int32_t ObjectSetTableInit(ObjectSetTable* table, const ObjectSetServices& services);
int32_t ObjectSetTableDestroy(ObjectSetTable* table);

// Table operations. Row indices outside 0..127 are no row: lookups give -1, builders 0.
int32_t ObjectSetFindRow(ObjectSetTable* table, const char* id, const char* name, int32_t noReference);
// True for a new row; false for an existing one (one reference more). Index -1 when full.
bool CreateObjectSet(ObjectSetTable* table, const char* id, const char* name, int32_t* index);
// 0 nothing done, 1 reference dropped, 2 row freed.
int32_t ObjectSetRowRelease(ObjectSetTable* table, int32_t row);
int32_t ObjectSetLoadModel(ObjectSetTable* table, int32_t row, const char* path);
int32_t ObjectSetFindMotion(const ObjectSetTable* table, int32_t row, const char* name);
int32_t ObjectSetFindFrameSet(const ObjectSetTable* table, int32_t row, const char* name);
// The row, or null for an index outside the table. Inline: playback asks for rows several times
// a frame.
inline ObjectSetRow* ObjectSetRowAt(ObjectSetTable* table, int32_t row) {
  return table && row >= 0 && row < kObjectSetRows ? &table->rows[row] : nullptr;
}
inline const ObjectSetRow* ObjectSetRowAt(const ObjectSetTable* table, int32_t row) {
  return table && row >= 0 && row < kObjectSetRows ? &table->rows[row] : nullptr;
}

// Builders (object_set_build.cpp). Each Create builder frees the row's previous list first.
int32_t CreateMotionSet(ObjectSetTable* table, int32_t row, int32_t count);
int32_t CreateAnimationSet(ObjectSetTable* table, int32_t row, int32_t count);
int32_t CreateFaceSet(ObjectSetTable* table, int32_t row, int32_t count);
int32_t AddFaceTexture(ObjectSetTable* table, int32_t row, int32_t key, const char* file);
int32_t CreateGlobalTimerSet(ObjectSetTable* table, int32_t row, int32_t count);
int32_t AddGlobalTimerNode(ObjectSetTable* table, int32_t row, const char* node);
int32_t CreateSubAtariSet(ObjectSetTable* table, int32_t row, int32_t count);
int32_t SetSubAtariSet(ObjectSetTable* table, int32_t row, int32_t mode, CMotionScr* reader, int32_t index,
                       const char* body, int32_t length);
int32_t CreateIKSet(ObjectSetTable* table, int32_t row, int32_t count);
int32_t SetIKSet(ObjectSetTable* table, int32_t row, CMotionScr* reader, int32_t mode, int32_t index,
                 const char* chainName, const char* body, int32_t length);
int32_t CreateLightSet(ObjectSetTable* table, int32_t row, int32_t count);
int32_t SetLightSet(ObjectSetTable* table, int32_t row, int32_t key, const char* node, float base1, float base2,
                    float base3, int32_t red, int32_t green, int32_t blue, int32_t value);
int32_t SetLightShake(ObjectSetTable* table, int32_t row, int32_t key, float amplitude1, float frequency1,
                      float amplitude2, float frequency2, float amplitude3, float frequency3);
int32_t CreateSkipNode(ObjectSetTable* table, int32_t row, int32_t count);
int32_t CreateFootNode(ObjectSetTable* table, int32_t row, int32_t count);
int32_t CreateColorNode(ObjectSetTable* table, int32_t row, int32_t count);
int32_t CreateHookShotTargetNode(ObjectSetTable* table, int32_t row, int32_t count);
int32_t CreateEvAniSet(ObjectSetTable* table, int32_t row, int32_t count);
int32_t CreateLoDInfo(ObjectSetTable* table, int32_t row, int32_t count);
int32_t ObjectSetLoadMotion(ObjectSetTable* table, int32_t row, int32_t index, const char* node, const char* file,
                            int32_t value, int32_t flagA, int32_t flagB, int32_t kind);
int32_t ObjectSetLoadSubMotion(ObjectSetTable* table, int32_t row, int32_t index, const char* node,
                               const char* file);

// Expressions of motion definitions (motion_compile.cpp). The symbol callback's context is the
// CMotionScr; 0 when the token is no constant.
int32_t MtdSymbolValue(const char* token, ScriptValue* out, void* reader, int32_t size);
// 1 when an argument token must be compiled as an expression.
int32_t IsExpressionText(const char* text);
// Writes 0xFFFC, the program length and the program; the bytes written, or -1 when the
// program does not compile or does not fit capacity.
int32_t EmitExpressionArg(uint8_t* output, int32_t capacity, const char* text, CMotionScr* reader, CalcText* calc);

// Compiles one motion script into output (capacity bytes, at least 2). Returns the stream's
// length, end word included. A script that cannot be compiled safely is refused with a log
// and becomes the empty stream F9 FF.
int32_t MotionScriptCompile(ObjectSetTable* table, CMotionScr* reader, int32_t mode, uint8_t* output,
                            int32_t capacity, const char* text, int32_t length);
// Fills the row's first free animation entry with the motion and its compiled script.
// Copies every animation entry's nameSum into the dense array (for lists filled as raw records).
void ObjectSetRefreshNameSums(ObjectSetTable* table, int32_t row);
// Moves the streams of all named entries into one block, the first entry's stream; releasing
// the row frees that block once.
int32_t ObjectSetJoinStreams(ObjectSetTable* table, int32_t row);
int32_t AddAnimationEntry(ObjectSetTable* table, CMotionScr* reader, int32_t mode, int32_t row, const char* name,
                          int32_t priority, const char* text, int32_t length);
