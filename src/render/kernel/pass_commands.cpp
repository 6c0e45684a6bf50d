#include "render/kernel/pass_commands.h"

#include <cstring>

#include "libmisc/errorlog.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_base.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/user_target.h"

namespace {

int32_t Push(RenderContext* kernel, int32_t kind, int32_t size, const void* payload) {
  return PushDrawCommand(&kernel->draw.commands, kernel->draw.recordingRow, kind, size, payload, nullptr);
}

}  // namespace

int32_t PushPassBegin(RenderContext* kernel, const char* name) {
  struct {
    char name[kPassNameBytes];
    int32_t tail;
  } payload{};
  static_assert(sizeof payload == 132);
  if (name) std::strncpy(payload.name, name, kPassNameBytes - 1);
  payload.tail = -1;
  return Push(kernel, kCmdFieldData, sizeof payload, &payload);
}

int32_t PushPassEnd(RenderContext* kernel) {
  const int32_t zero = 0;
  return Push(kernel, kCmdFieldMarker, sizeof zero, &zero);
}

int32_t PushAmbientOcclusion(RenderContext* kernel, const AmbientOcclusionRequest& request) {
  return Push(kernel, kCmdAmbientOcclusion, sizeof request, &request);
}

int32_t PushRasterVariant(RenderContext* kernel, int32_t a, int32_t b) {
  const DepthBiasPayload payload{a, b};
  return Push(kernel, kCmdDepthBiasSet, sizeof payload, &payload);
}

bool PushAddRenderTarget(RenderContext* kernel, const UserRenderTarget* target) {
  if (kernel->picture.renderTargetMode != RTM_USERTARGET) {
    ErrorLog("AddRenderTarget() can't use except RenderTargetMode RTM_USERTARGET.");
    return false;
  }
  if (!target) {
    ErrorLog("AddRenderTarget() require \"info\" isn't NULL.");
    return false;
  }
  Push(kernel, kCmdAddRenderTarget, sizeof target, &target);
  if (target->texture >= 0 && kernel->textureManager) {
    if (CTexBase* texture = ReadyTexSlot(kernel->textureManager, target->texture))
      texture->lastUseStamp.store(kernel->settings.submittedFrames.load(std::memory_order_acquire),
                                  std::memory_order_release);
  }
  return true;
}
