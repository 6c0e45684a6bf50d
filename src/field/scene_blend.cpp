#include "field/scene_blend.h"

#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "model/node.h"

bool SceneBlendAtEnd(const SceneBlend& blend) {
  if (blend.loop) return false;
  if (blend.reverse) return blend.time <= 0.0f;
  return !blend.pingPong && blend.time >= static_cast<float>(blend.frameCount);
}

float SceneBlendFactor(const SceneBlendAttachment& a) {
  const float left = a.blendFrames - a.elapsed;
  return left > 1.0f ? 1.0f / left : 1.0f;
}

SceneBlendAttachment* SceneBlendAddAttachment(SceneBlend* blend) {
  if (blend->attachmentCount >= blend->attachmentCapacity) {
    const int32_t capacity = blend->attachmentCapacity + kSceneBlendAttachmentStep;
    auto* grown = static_cast<SceneBlendAttachment*>(
        MemRealloc(blend->attachments, sizeof(SceneBlendAttachment) * static_cast<size_t>(capacity)));
    if (!grown) return nullptr;
    blend->attachments = grown;
    blend->attachmentCapacity = capacity;
  }
  SceneBlendAttachment* a = &blend->attachments[blend->attachmentCount++];
  std::memset(static_cast<void*>(a), 0, sizeof *a);
  a->node = a->lookAtNode = a->upNode = blend->model;
  return a;
}

void SceneBlendFreeAttachments(SceneBlend* blend) {
  MemFree(blend->attachments);
  blend->attachments = nullptr;
  blend->attachmentCount = blend->attachmentCapacity = 0;
}

CNode* SceneBlendFindNode(const SceneBlend& blend, const char* text) {
  if (!blend.model || !text) return nullptr;
  int32_t counter = 0;
  return text[0] == '@' ? blend.model->FindNodePrefix(text + 1, &counter) : blend.model->FindNode(text, &counter);
}

CNode* SceneBlendNode(const SceneBlend& blend, const char* text) {
  CNode* node = SceneBlendFindNode(blend, text);
  return node ? node : blend.model;
}

SceneBlendAttachment* SceneBlendAttachmentFor(SceneBlend* blend, int32_t kind, const void* who) {
  for (int32_t i = 0; i < blend->attachmentCount; ++i) {
    SceneBlendAttachment& a = blend->attachments[i];
    if (!a.active || a.kind != kind) continue;
    if (kind == kSceneBlendCamera || (kind == kSceneBlendCharacter && a.chr == who) ||
        (kind == kSceneBlendMotion && a.modelRoot == who))
      return &a;
  }
  return SceneBlendAddAttachment(blend);
}

void SceneBlendDetach(SceneBlend* blend, SceneBlendAttachment* a) {
  a->node = a->lookAtNode = a->upNode = blend->model;
  a->fovNode = nullptr;
  a->chr = nullptr;
  a->modelRoot = nullptr;
  a->kind = kSceneBlendEmpty;
  a->active = a->computed = 0;
}

bool AttachSceneBlendChr(SceneBlend* blend, float blendFrames, float snapDistance, const char* nodeName,
                         CCharMgr* chr) {
  SceneBlendAttachment* a = SceneBlendAttachmentFor(blend, kSceneBlendCharacter, chr);
  if (!a) return false;
  a->node = SceneBlendNode(*blend, nodeName);
  a->computed = 0;
  if (!chr) {
    a->kind = kSceneBlendEmpty;
    a->active = 0;
    return false;
  }
  a->kind = kSceneBlendCharacter;
  a->blendFrames = blendFrames;
  a->snapDistance = snapDistance;
  a->elapsed = 0.0f;
  a->chr = chr;
  a->active = 1;
  return true;
}

bool AttachSceneBlendCamera(SceneBlend* blend, float blendFrames, const char* eyeNode, const char* lookAtNode,
                            const char* upNode, const char* fovNode, bool useFov, bool useClip, bool useRoll) {
  SceneBlendAttachment* a = SceneBlendAttachmentFor(blend, kSceneBlendCamera, nullptr);
  if (!a) return false;
  a->node = SceneBlendNode(*blend, eyeNode);
  a->lookAtNode = SceneBlendNode(*blend, lookAtNode);
  a->upNode = SceneBlendNode(*blend, upNode);
  a->fovNode = nullptr;
  a->useFov = useFov;
  a->useClip = useClip;
  a->useRoll = useRoll;
  if (fovNode && fovNode[0]) {
    a->fovNode = SceneBlendFindNode(*blend, fovNode);
    if (!a->fovNode) {
      ErrorLog("SceneBlendAttachCamera: not found FoVNode.\n");
      a->useFov = 0;
    }
  }
  a->kind = kSceneBlendCamera;
  a->blendFrames = blendFrames;
  a->elapsed = 0.0f;
  a->computed = 0;
  a->active = 1;
  return true;
}
