// rsb UI scene files, read in place: the scene record that points into the file image, the
// run-time tables built from the scene heap, and little-endian views of the file's records.
// RsbParse checks every offset, count and index the runtime follows against the image, so a
// scene it accepts can be walked without further bounds checks on the tables (command streams
// still end at the image's end).
// Our own choices in the layout: header word 0x10 is the number of timelines in T4 (at least
// timeline 0); a track that writes a scene variable names, in its channel bits, the T5 entry
// whose upper 16 bits are the variable's index.
#pragma once
#include <cstddef>
#include <cstdint>

#include "menu9/rsf_heap.h"

struct RsfResource;
struct RsfScene;

inline constexpr uint32_t kRsbHeaderBytes = 48;
inline constexpr uint32_t kRsbSubSceneBytes = 8;
inline constexpr uint32_t kRsbResourceBytes = 4;
inline constexpr uint32_t kRsbElementBytes = 212;
inline constexpr uint32_t kRsbTimelineBytes = 32;
inline constexpr uint32_t kRsbEventKeyBytes = 8;
inline constexpr uint32_t kRsbTrackBytes = 8;
inline constexpr uint32_t kRsbKeyItemBytes = 20;
inline constexpr uint32_t kRsbChannels = 48;

inline constexpr uint8_t kRsbResourceEmbedded = 0x10;
inline constexpr uint8_t kRsbResourceDeferred = 0x04;
inline constexpr uint32_t kRsbTrackChannelMask = 0x7FFF;
inline constexpr uint32_t kRsbTrackVariable = 0x8000;
inline constexpr uint32_t kRsbTrackSmooth = 0x10000;

// One T1 entry at run time (and the records the runtime adds after them).
struct RsfResourceRecord {
  RsfResource* resource;
  uint8_t kind;
  uint8_t flags;  // only the embedded flag is kept
  uint16_t id;
  RsfResourceRecord* next;
  uint32_t uses;
  uint8_t rawFlags;
};

// One T3 entry at run time.
struct RsfElementRef {
  const uint8_t* raw;
  RsfResourceRecord* record;
};

struct RsfScene {
  const uint8_t* image;
  size_t imageSize;
  int32_t subSceneCount;  // T0 entries minus one
  uint32_t resourceCount;
  uint16_t variableCount;
  uint16_t integerVariables;
  uint32_t elementCount;
  uint32_t timelineCount;  // header word 0x10
  uint32_t t5Count;
  const uint8_t* t0;
  const uint8_t* t1;
  const uint8_t* t2;
  const uint8_t* t3;
  const uint8_t* t4;
  const uint8_t* t5;
  const uint8_t* data;  // right after T5
  const uint8_t* rawT1;
  const uint8_t* rawT3;
  RsfResourceRecord* records;  // resourceCount records, linked in order
  RsfElementRef* elements;     // elementCount references
};

// Called by RsbParse for every resource reference (from 1) without the deferred flag.
struct RsbParseOptions {
  void (*acquire)(void* context, RsfScene* scene, uint32_t index) = nullptr;
  void* context = nullptr;
};

// Fills the scene from the image (kept, not copied; the caller owns it). False, with one
// ErrorLog line naming what is wrong and the scene left zeroed, when the image breaks a bound
// or the heap cannot hold the tables.
bool RsbParse(RsfHeap* heap, RsfScene* scene, const uint8_t* image, size_t size,
              const RsbParseOptions* options = nullptr);
// Gives the parse's tables back to the heap (the image stays the caller's).
void RsbReleaseTables(RsfScene* scene);

// Little-endian reads at p.
inline uint16_t RsbU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t RsbU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
float RsbF32(const uint8_t* p);

struct RsbSubScene {
  uint8_t nameIndex;
  uint32_t offset;  // of an embedded scene's image; entry 0: the scene lies inside another file
};
struct RsbElement {
  uint8_t kind;
  uint8_t nested;  // kind 5: instances made at load
  uint32_t resource;
  const uint8_t* raw;
};
struct RsbTimeline {
  uint8_t keep;
  uint16_t length;
  uint16_t eventKeys;
  uint16_t tracks;
  uint32_t eventOffset;
  uint16_t keyItems;
  uint32_t trackOffset;
  uint32_t itemOffset;
};
struct RsbEventKey {
  uint32_t frame;
  uint32_t stream;
};
struct RsbTrack {
  uint8_t element;
  uint8_t links;
  uint16_t keys;
  uint32_t flags;
};
struct RsbKeyItem {
  uint16_t frame;
  uint8_t easing;
  float value;
  uint32_t expression;
  float tangentOut;
  float tangentIn;
};

RsbSubScene RsbReadSubScene(const RsfScene& scene, uint32_t index);
RsbElement RsbReadElement(const RsfScene& scene, uint32_t index);
RsbTimeline RsbReadTimeline(const RsfScene& scene, uint32_t index);
RsbEventKey RsbReadEventKey(const RsfScene& scene, const RsbTimeline& timeline, uint32_t index);
RsbTrack RsbReadTrack(const RsfScene& scene, const RsbTimeline& timeline, uint32_t index);
// Key items are numbered over all tracks of the timeline.
RsbKeyItem RsbReadKeyItem(const RsfScene& scene, const RsbTimeline& timeline, uint32_t index);
// A channel is an integer only when typed 1; every other type is a float.
bool RsbChannelIsInteger(const uint8_t* rawElement, uint32_t channel);
uint32_t RsbChannelInitial(const uint8_t* rawElement, uint32_t channel);
// The scene variable a variable track writes: picked by the T5 entry the track's channel bits
// name (its upper 16 bits).
uint32_t RsbTrackVariable(const RsfScene& scene, const RsbTrack& track);
