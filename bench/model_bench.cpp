// Nodes animated per second: the tree walk of a 60-bone model with linear, Hermite and TCB
// tracks, beside a straight loop that interpolates the same key arrays linearly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "libmisc/heap.h"
#include "model/node.h"

namespace {

constexpr int32_t kBones = 60;
constexpr int32_t kKeys = 32;
constexpr int32_t kKeyStep = 4;
constexpr float kLength = static_cast<float>((kKeys - 1) * kKeyStep);

void FillTrack(CKeyTrack* track, int32_t bone, int32_t channel, int32_t mode) {
  for (int32_t k = 0; k < kKeys; ++k) {
    KeyBuild b;
    KeyBuildInit(&b);
    const float phase = 0.3f * static_cast<float>(k + bone) + static_cast<float>(channel);
    if (channel == kTrackRot) {
      Vec4 axis{0.0f, 0.0f, 1.0f, 0.0f};
      QuatFromAxisAngle(&b.value, &axis, 0.1f * static_cast<float>(k));
    } else {
      b.value = Vec4{std::sin(phase), std::cos(phase), 0.5f * phase, 1.0f};
    }
    b.mode = channel == kTrackRot ? kKeyLinear : mode;
    b.intangent = Vec4{0.1f, 0.0f, 0.0f, 0.0f};
    b.outtangent = Vec4{0.2f, 0.1f, 0.0f, 0.0f};
    b.tension = 0.25f;
    b.continuity = -0.25f;
    b.bias = 0.1f;
    track->InsertKey(k * kKeyStep, &b);
  }
  track->rottype = channel == kTrackRot ? 8 : 0;
}

// Three limbs of 20 bones under a root, each bone with translation, rotation and scale tracks.
struct Rig {
  explicit Rig(int32_t mode) {
    CNode* limbs[3] = {&root, &root, &root};
    for (int32_t bone = 0; bone < kBones; ++bone) {
      CNode*& parent = limbs[bone % 3];
      CNode* node = parent->AddChild("Bone");
      auto* anim = new (MemAlloc(sizeof(CNodeAnim))) CNodeAnim();
      for (int32_t c = 0; c < 3; ++c) FillTrack(&anim->tracks[c], bone, c, mode);
      node->m_animat = anim;
      node->m_flags |= kNodeKeyAnimated;
      anims.push_back(anim);
      parent = node;
    }
  }
  ~Rig() { root.Release(0); }
  CNode root;
  std::vector<CNodeAnim*> anims;
};

void AnimateTree(benchmark::State& state, int32_t mode) {
  Rig rig(mode);
  float t = 0.0f;
  for (auto _ : state) {
    rig.root.Animate(t, 0);
    benchmark::DoNotOptimize(rig.root.m_children[0]->m_pos);
    t += 0.37f;
    if (t >= kLength) t -= kLength;
  }
  state.counters["nodes"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBones,
                                               benchmark::Counter::kIsRate);
}

void BM_AnimateTreeLinear(benchmark::State& state) { AnimateTree(state, kKeyLinear); }
void BM_AnimateTreeHermite(benchmark::State& state) { AnimateTree(state, kKeyHermite); }
void BM_AnimateTreeTcb(benchmark::State& state) { AnimateTree(state, kKeyTcb); }

// The reference: the same key arrays, each track searched and mixed linearly.
Vec4 LerpTrack(const CKeyTrack& track, float t) {
  int32_t lo = 0;
  int32_t hi = track.count - 1;
  if (t <= static_cast<float>(track.keys[0].frame)) return track.keys[0].value;
  if (t >= static_cast<float>(track.keys[hi].frame)) return track.keys[hi].value;
  while (hi - lo > 1) {
    const int32_t mid = (lo + hi) / 2;
    if (static_cast<float>(track.keys[mid].frame) <= t)
      lo = mid;
    else
      hi = mid;
  }
  const CKeyFrame& a = track.keys[lo];
  const CKeyFrame& b = track.keys[lo + 1];
  const float u = (t - static_cast<float>(a.frame)) / static_cast<float>(b.frame - a.frame);
  return Vec4{a.value.x + (b.value.x - a.value.x) * u, a.value.y + (b.value.y - a.value.y) * u,
              a.value.z + (b.value.z - a.value.z) * u, a.value.w + (b.value.w - a.value.w) * u};
}

void BM_StraightLinearLoop(benchmark::State& state) {
  Rig rig(kKeyLinear);
  std::vector<NodePose> poses(kBones);
  float t = 0.0f;
  for (auto _ : state) {
    for (int32_t bone = 0; bone < kBones; ++bone) {
      const CNodeAnim* anim = rig.anims[static_cast<size_t>(bone)];
      poses[static_cast<size_t>(bone)] = NodePose{LerpTrack(anim->tracks[0], t), LerpTrack(anim->tracks[1], t),
                                                  LerpTrack(anim->tracks[2], t)};
    }
    benchmark::DoNotOptimize(poses.data());
    t += 0.37f;
    if (t >= kLength) t -= kLength;
  }
  state.counters["nodes"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBones,
                                               benchmark::Counter::kIsRate);
}

BENCHMARK(BM_StraightLinearLoop);
BENCHMARK(BM_AnimateTreeLinear);
BENCHMARK(BM_AnimateTreeHermite);
BENCHMARK(BM_AnimateTreeTcb);

}  // namespace

BENCHMARK_MAIN();
