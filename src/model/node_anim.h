#pragma once
// Key-frame animation records of a model node: tracks of keys and the five-track record a node
// points to. Shared by the node tree, the model reader and the shared motion cache.
#include <cstddef>
#include <cstdint>

#include "libmisc/maths.h"
#include "render/kernel/model_records.h"

// One key. Keys stand at integer frames in ascending order, at most one per frame.
struct CKeyFrame {
  Vec4 value;
  Vec4 intangent;   // for mode 0x20: tension, continuity, bias, 0
  Vec4 outtangent;
  int32_t frame = 0;
  int32_t mode = 0;  // interpolation from the previous key: 0x4 linear, 0x8 Hermite, 0x10 step,
                     // 0x20 tension/continuity/bias, anything else the default cubic
};

// Interpolation modes of a key.
constexpr int32_t kKeyLinear = 0x4;
constexpr int32_t kKeyHermite = 0x8;
constexpr int32_t kKeyStep = 0x10;
constexpr int32_t kKeyTcb = 0x20;

// Track flags.
constexpr int32_t kTrackWrap = 0x80;
constexpr int32_t kTrackPingPong = 0x40;

// The reader's key before it goes into a track; a new record is zero with mode linear.
struct KeyBuild {
  Vec4 value;
  Vec4 intangent;
  Vec4 outtangent;
  float tension, continuity, bias;
  int32_t mode;
};
void KeyBuildInit(KeyBuild* key);
void KeyBuildSetValue(KeyBuild* key, float x, float y, float z, float w);
void KeyBuildSetMode(KeyBuild* key, int32_t mode);

// The reader's packed key sources: parallel arrays grown together. Either frame array may be
// left null; codes may be null (every key then gets code 0).
struct PackedKeySource {
  int32_t* frames = nullptr;
  int16_t* frames16 = nullptr;
  Vec4* values = nullptr;
  uint16_t* codes = nullptr;
  uint8_t* flags = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
// Grows every array to at least count entries, keeping the old ones; false when out of memory.
bool PackedKeyGrow(PackedKeySource* source, int32_t count);
void PackedKeyFree(PackedKeySource* source);

// The curve table the packed curve codes index.
extern const float kKeyCurveTable[32];

struct CKeyTrack {
  CKeyFrame* keys = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t rottype = 0;  // 1..6 Euler orders, 8 linear quaternions, other values slerp
  int32_t flags = 0;    // 0x80 wrap into the key range, 0x40 (with 0x80) ping-pong

  // count 0 frees the keys; toMultiple rounds up to a multiple of 8 (at least 8). False only
  // when the allocation fails (the track is then unchanged).
  bool Reserve(int32_t newCount, bool toMultiple);
  // Overwrites the key at that frame or inserts one in frame order; false when out of memory.
  bool InsertKey(int32_t frame, const KeyBuild* key);
  // 0 no keys, 1 between keys, 2 on a key, 3 outside the key range. hints: a (low, high) pair
  // that narrows the search and is moved to (index - 4, index + 4).
  int32_t FindKey(float t, int32_t* index, bool floor, int32_t* hints) const;
  float WrapTime(float t) const;
  // The value at t from key index and its successor.
  void Eval(float t, int32_t index, Vec4* out) const;
  // Wrap, find and evaluate; null outputs are skipped. The result of FindKey (2 when t lands on
  // the following key).
  int32_t SampleChannel(float t, float* x, float* y, float* z, float* w, bool isRotation, bool slerp,
                        int32_t* hints) const;
  int32_t SampleChannel(float t, Vec4* out, bool isRotation, bool slerp, int32_t* hints) const {
    return SampleChannel(t, &out->x, &out->y, &out->z, &out->w, isRotation, slerp, hints);
  }
  bool Copy(const CKeyTrack& source);
  // Integer frames (source->frames) or 16-bit frames (source->frames16).
  bool BuildFromPacked(const PackedKeySource* source, bool rotation);
  bool BuildFromPacked16(const PackedKeySource* source, bool rotation);
  // A "KA3_" block of size bytes; false (empty track) for a wrong tag, version or size.
  bool LoadBlock(const void* block, size_t size);
  // Value, the in tangent's first three floats and the mode; the frame, or -1 for a bad index.
  int32_t GetKey(int32_t index, Vec4* value, Vec4* tcb, int32_t* mode) const;
  int32_t GetCount() const { return count; }
  // ORs bits into the flag word.
  void SetFlags(int32_t bits) { flags |= bits; }
  // Frees the keys and empties the track (rotation type and flags stay).
  void Free();
};

// A pose: translation, rotation quaternion, scale.
struct NodePose {
  Vec4 pos;
  Vec4 rot;
  Vec4 scale;
};

// A node's key-frame animation: translation, rotation, scale, colour multiplier, colour addend.
struct CNodeAnim : KeyMotionRecord {
  CKeyTrack tracks[5];
  CKeyTrack* m_overtrack[3] = {nullptr, nullptr, nullptr};
  Vec4 m_constpos;
  Vec4 m_constrot;
  Vec4 m_constscale;
  uint8_t m_constflags = 0;  // 0x1 translation, 0x2 rotation, 0x4 scale constant; 0x8 unit scale
  uint8_t m_hascolor = 0;
  uint8_t m_inheritcolor = 0;
  uint8_t m_hascoloradd = 0;
  uint8_t m_inheritcoloradd = 0;
  uint8_t m_rotbyte = 0;     // the reader's byte: 0 = rotation channels sampled as rotations
  int32_t m_cacheindex = -1;  // entry of the shared key-track motion cache, -1 = not cached

  // hints: three pointers to (low, high) pairs, one per channel; null or null entries = none.
  static void SamplePose(const CNodeAnim* anim, float t, NodePose* outPose, int32_t* const* hints);
  static void PoseMatrix(const CNodeAnim* anim, Matrix44* outMatrix, const NodePose* pose);
  // pose becomes the value at tEval of a transition over frames frames from pose to the sample at
  // tSample. spare is not read.
  static int32_t BlendToPose(const CNodeAnim* anim, float tSample, float tEval, int32_t frames, void* spare,
                             NodePose* pose, int32_t* const* hints);
  static int32_t FoldConstantTracks(CNodeAnim* anim);
  // Frees the key arrays of the five tracks (the record itself stays).
  static void FreeTracks(CNodeAnim* anim);
};

enum NodeTrack : int32_t { kTrackPos = 0, kTrackRot, kTrackScale, kTrackColor, kTrackColorAdd };

// Euler angles in radians by the axis order of rotation types 1..6 (others as 1).
void EulerToQuat(Vec4* out, const Vec4* angles, int32_t type);
void EulerToMatrix(const Vec4* angles, Matrix44* out, int32_t type);

// The two-key track of lead-ins.
struct LeadTrack {
  int32_t frames[2];
  Vec4 values[2];
  uint8_t modes[2];
  int16_t count;
};
void LeadTrackInit(LeadTrack* track);
// Mode 0; a key at the frame of one present goes after it, so the later insert wins from that
// frame on. A third key is dropped.
void LeadTrackInsert(LeadTrack* track, int32_t frame, const Vec4* value);
void LeadTrackEval(const LeadTrack* track, float t, float* x, float* y, float* z, float* w, bool slerp);
void LeadTrackEval(const LeadTrack* track, int32_t t, float* x, float* y, float* z, float* w, bool slerp);
inline void LeadTrackEval(const LeadTrack* track, float t, Vec4* out, bool slerp) {
  LeadTrackEval(track, t, &out->x, &out->y, &out->z, &out->w, slerp);
}

// Motion lists: the plug-slot buffers tagged kMotionListTag.
constexpr int32_t kMotionListTag = 323123;
constexpr int32_t kMotionListBytes = 3348;   // the layout's end; a shorter buffer is no list
constexpr int32_t kMotionListMaxSeq = 127;
constexpr int32_t kMotionListMaxClips = 64;
constexpr int32_t kMotionListClipName = 32;

// The time within the clip sequence of a list (t mapped, as a frame of the list's clips); index
// receives the sequence position (-1 when none). A buffer that is no motion list gives t back.
float MotionListLocalTime(const void* list, float t, int32_t* index);
// Whether a buffer is long enough to be a motion list.
bool MotionListValid(const void* list);
