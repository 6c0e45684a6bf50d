// Small models built in code: tracks from key lists, animation records, motion-list buffers.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "libmisc/heap.h"
#include "model/node.h"
#include "render/kernel/render_context.h"

namespace modeltest {

struct Key {
  int32_t frame;
  Vec4 value;
  int32_t mode = kKeyLinear;
  Vec4 in{0, 0, 0, 0};   // mode 0x20: tension, continuity, bias
  Vec4 out{0, 0, 0, 0};
};

inline void Fill(CKeyTrack* track, std::initializer_list<Key> keys, int32_t flags = 0, int32_t rottype = 0) {
  track->Free();
  track->flags = flags;
  track->rottype = rottype;
  for (const Key& k : keys) {
    KeyBuild b;
    KeyBuildInit(&b);
    b.value = k.value;
    b.mode = k.mode;
    b.intangent = k.in;
    b.outtangent = k.out;
    b.tension = k.in.x;
    b.continuity = k.in.y;
    b.bias = k.in.z;
    ASSERT_TRUE(track->InsertKey(k.frame, &b));
  }
}

// A heap animation record (the node frees it on release).
inline CNodeAnim* NewAnim() {
  void* block = MemAlloc(sizeof(CNodeAnim));
  return new (block) CNodeAnim();
}

inline void GiveAnim(CNode* node, CNodeAnim* anim) {
  node->m_animat = anim;
  node->m_flags |= kNodeKeyAnimated;
}

// A motion list: clips (name, start, end, flags), a sequence, list flags and start offset.
struct Clip {
  const char* name;
  int32_t start, end, flags;
};

inline void* NewMotionList(std::initializer_list<Clip> clips, std::initializer_list<int32_t> sequence,
                           int32_t listFlags = 1, int32_t startOffset = 0, int32_t length = kMotionListBytes) {
  const int32_t bytes = length > kMotionListBytes ? length : kMotionListBytes;
  auto* p = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(bytes)));
  std::memset(p, 0, static_cast<size_t>(bytes));
  auto put = [p](int32_t offset, int32_t v) { std::memcpy(p + offset, &v, 4); };
  put(0, length);
  put(8, listFlags);
  put(12, static_cast<int32_t>(sequence.size()));
  int32_t k = 0;
  for (int32_t c : sequence) put(16 + 4 * k++, c);
  put(524, startOffset);
  put(528, static_cast<int32_t>(clips.size()));
  k = 0;
  for (const Clip& c : clips) {
    std::strncpy(reinterpret_cast<char*>(p + 532 + 32 * k), c.name, 32);
    put(2580 + 4 * k, c.start);
    put(2836 + 4 * k, c.end);
    put(3092 + 4 * k, c.flags);
    ++k;
  }
  return p;
}

inline int32_t ListWord(const void* list, int32_t offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(list) + offset, 4);
  return v;
}

inline void ExpectVec(const Vec4& got, const Vec4& want, float tol = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
  EXPECT_NEAR(got.w, want.w, tol);
}

// Same rotation: q or -q.
inline void ExpectRotation(const Vec4& got, const Vec4& want, float tol = 1e-4f) {
  const float dot = got.x * want.x + got.y * want.y + got.z * want.z + got.w * want.w;
  EXPECT_NEAR(std::fabs(dot), 1.0f, tol) << got.x << " " << got.y << " " << got.z << " " << got.w;
}

inline Vec4 AxisQuat(float ax, float ay, float az, float radians) {
  Vec4 axis{ax, ay, az, 0};
  Vec4 q;
  QuatFromAxisAngle(&q, &axis, radians);
  return q;
}

// A render context published for the scope: animation time, motion-list hook, aim point.
struct ContextScope {
  ContextScope() : ctx(new RenderContext()) {
    ResetKernelDefaults(ctx);
    SetRenderContext(ctx);
  }
  ~ContextScope() {
    SetRenderContext(nullptr);
    delete ctx;
  }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;
  RenderContext* ctx;
};

// A root released and destroyed at scope end.
struct Model {
  CNode root;
  ~Model() { root.Release(0); }
};

}  // namespace modeltest
