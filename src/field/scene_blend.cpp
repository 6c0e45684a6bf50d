#include "field/scene_blend.h"

#include <cstring>

#include "libmisc/heap.h"
#include "model/node.h"

bool SceneBlendAtEnd(const SceneBlend& blend) {
  if (blend.loop) return false;
  if (blend.reverse) return blend.frame <= 0.0f;
  return !blend.pingPong && blend.frame >= blend.endFrame;
}

SceneBlendBinding* SceneBlendAddBinding(SceneBlend* blend) {
  if (blend->bindingCount >= blend->bindingCapacity) {
    const int32_t capacity = blend->bindingCapacity + kSceneBlendBindingStep;
    auto* grown = static_cast<SceneBlendBinding*>(
        MemRealloc(blend->bindings, sizeof(SceneBlendBinding) * static_cast<size_t>(capacity)));
    if (!grown) return nullptr;
    blend->bindings = grown;
    blend->bindingCapacity = capacity;
  }
  SceneBlendBinding* b = &blend->bindings[blend->bindingCount++];
  std::memset(static_cast<void*>(b), 0, sizeof *b);
  return b;
}

void SceneBlendFreeBindings(SceneBlend* blend) {
  MemFree(blend->bindings);
  blend->bindings = nullptr;
  blend->bindingCount = blend->bindingCapacity = 0;
}

CNode* SceneBlendFindNode(const SceneBlend& blend, const char* text) {
  if (!blend.root) return nullptr;
  int32_t counter = 0;
  return text[0] == '@' ? blend.root->FindNodePrefix(text + 1, &counter) : blend.root->FindNode(text, &counter);
}

CNode* SceneBlendNode(const SceneBlend& blend, const char* text) {
  CNode* node = SceneBlendFindNode(blend, text);
  return node ? node : blend.root;
}
