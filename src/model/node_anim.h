#pragma once
// Key-frame animation records of a model node: tracks of keys and the five-track record a node
// points to. Shared by the node tree, the model reader and the shared motion cache.
#include <cstdint>

#include "libmisc/maths.h"

// One key. Keys stand at integer frames in ascending order, at most one per frame.
struct CKeyFrame {
  Vec4 value;
  Vec4 intangent;   // for mode 0x20: tension, continuity, bias, 0
  Vec4 outtangent;
  int32_t frame = 0;
  int32_t mode = 0;  // interpolation from the previous key: 0x4 linear, 0x8 Hermite, 0x10 step,
                     // 0x20 tension/continuity/bias, anything else the default cubic
};

struct CKeyTrack {
  CKeyFrame* keys = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t rottype = 0;  // 1..6 Euler orders, 8 linear quaternions, other values slerp
  int32_t flags = 0;    // 0x80 wrap into the key range, 0x40 (with 0x80) ping-pong
};

// A node's key-frame animation: translation, rotation, scale, colour multiplier, colour addend.
struct CNodeAnim {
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
};
