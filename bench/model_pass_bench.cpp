// Skinned models per second: the combined animation and matrix pass against animation
// followed by the matrix pass, on one 60-bone skinned model.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

#include "libmisc/heap.h"
#include "model/node.h"
#include "model/skin_bind.h"

namespace {

constexpr int32_t kBones = 60;
constexpr int32_t kKeys = 16;
constexpr int32_t kKeyStep = 4;
constexpr float kLength = static_cast<float>((kKeys - 1) * kKeyStep);

void FillBone(CNodeAnim* anim, int32_t bone) {
  for (int32_t k = 0; k < kKeys; ++k) {
    KeyBuild b;
    KeyBuildInit(&b);
    const float phase = 0.3f * static_cast<float>(k + bone);
    b.value = Vec4{0.1f * std::sin(phase), 0.1f * std::cos(phase), 0.5f, 0.0f};
    anim->tracks[kTrackPos].InsertKey(k * kKeyStep, &b);
    const Vec4 axis{0.2f, 0.3f, 1.0f, 0.0f};
    QuatFromAxisAngle(&b.value, &axis, 0.05f * static_cast<float>(k + bone));
    anim->tracks[kTrackRot].InsertKey(k * kKeyStep, &b);
  }
  anim->tracks[kTrackRot].rottype = 8;
}

// Four limbs of 15 bones under the hips and a mesh skinned to all of them.
struct SkinnedModel {
  SkinnedModel() {
    CNode* hips = root.AddChild("Bone_Hips");
    CNode* mesh = root.AddChild("body");
    CNode* limbs[4] = {hips, hips, hips, hips};
    CSkinBind* skin = CSkinBind::NewFull(kBones);
    std::snprintf(skin->m_rootname, kSkinNameBytes, "%s", "Bone_Hips");
    std::snprintf(skin->m_names2[0], kSkinNameBytes, "%s", "Bone_Hips");
    std::snprintf(skin->m_names[0], kSkinNameBytes, "%s", "Bone_Hips");
    for (int32_t bone = 1; bone < kBones; ++bone) {
      char name[32];
      std::snprintf(name, sizeof(name), "Bone_%02d", bone);
      CNode*& parent = limbs[bone % 4];
      CNode* node = parent->AddChild(name);
      std::snprintf(skin->m_names[bone], kSkinNameBytes, "%s", name);
      parent = node;
    }
    skin->m_bonecount = kBones;
    mesh->m_skin = skin;
    int32_t index = 0;
    Animate(hips, &index);
    root.BindBones(nullptr, nullptr, nullptr);
    root.SetupMatrix(0);
  }
  void Animate(CNode* n, int32_t* index) {
    auto* anim = new (MemAlloc(sizeof(CNodeAnim))) CNodeAnim();
    FillBone(anim, (*index)++);
    n->m_animat = anim;
    n->m_flags |= kNodeKeyAnimated;
    for (int32_t i = 0; i < n->m_childcount; ++i) Animate(n->m_children[i], index);
  }
  ~SkinnedModel() { root.Release(0); }
  CNode root;
};

template <typename Pass>
void RunPass(benchmark::State& state, Pass pass) {
  SkinnedModel model;
  Matrix44 base;
  MatrixIdentity(&base);
  float t = 0.0f;
  for (auto _ : state) {
    model.root.ResetColor();
    pass(model.root, base, t);
    benchmark::DoNotOptimize(model.root.m_children[1]->m_skin->m_bonematrices);
    t += 0.37f;
    if (t >= kLength) t -= kLength;
  }
  state.counters["models"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CombinedPass(benchmark::State& state) {
  RunPass(state, [](CNode& root, const Matrix44& base, float t) {
    root.AnimateMatrix(&base, nullptr, nullptr, t, 0, 0, nullptr, 0.0f);
  });
}

void BM_AnimateThenMatrixPass(benchmark::State& state) {
  RunPass(state, [](CNode& root, const Matrix44& base, float t) {
    root.Animate(t, 0);
    root.CalcMatrix(&base, nullptr);
  });
}

BENCHMARK(BM_CombinedPass);
BENCHMARK(BM_AnimateThenMatrixPass);

}  // namespace

BENCHMARK_MAIN();
