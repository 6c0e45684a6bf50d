// Screen captures into CPU buffers and screen-size textures, and the frame hooks of the layers
// built on the kernel.
#include <atomic>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/kernel/render_state_internal.h"
#include "render/render_area.h"
#include "render/texture/tex_base.h"
#include "render/texture/tex_mgr.h"

namespace {

constexpr int32_t kTextureSlots = 3072;

// Calls fn for every command still queued in either row (from the read to the write index).
template <typename Fn>
bool AnyQueued(RenderContext* kernel, Fn fn) {
  DrawCommandBuffer& buffer = kernel->draw.commands;
  for (int32_t row = 0; row < 2; ++row) {
    if (!buffer.commands[row]) continue;
    const int32_t write = buffer.writePos[row].load(std::memory_order_acquire);
    for (int32_t i = buffer.readPos[row].load(std::memory_order_acquire); i != write;
         i = i + 1 == kRowCommands ? 0 : i + 1) {
      if (fn(buffer.commands[row][i])) return true;
    }
  }
  return false;
}

int32_t DisplayOr(int32_t value, int32_t display) { return value == -1 ? display : value; }

}  // namespace

void SetFrameHooks(const FrameHooks* hooks) { GetRenderArea().frameHooks.store(hooks, std::memory_order_release); }
const FrameHooks* GetFrameHooks() { return GetRenderArea().frameHooks.load(std::memory_order_acquire); }

uint8_t* AllocScreenBuffer(int32_t width, int32_t height) {
  const RenderContext* kernel = GetRenderContext();
  if (kernel) {
    width = DisplayOr(width, kernel->picture.displayWidth);
    height = DisplayOr(height, kernel->picture.displayHeight);
  }
  if (width <= 0 || height <= 0) return nullptr;
  return static_cast<uint8_t*>(MemCalloc(static_cast<size_t>(width) * static_cast<size_t>(height), 4));
}

void FreeAfterDraw(RenderContext* kernel, uint8_t* buffer) {
  if (!buffer) return;
  DrawCommandBuffer& commands = kernel->draw.commands;
  bool used = false;
  bool unsubmitted[2] = {};
  {
    SysLockGuard guard(&kernel->draw.drawLock);
    for (int32_t row = 0; row < 2; ++row) {
      if (!commands.commands[row]) continue;
      const int32_t write = commands.writePos[row].load(std::memory_order_acquire);
      bool rowUses = false;
      for (int32_t i = commands.readPos[row].load(std::memory_order_acquire); i != write && !rowUses;
           i = i + 1 == kRowCommands ? 0 : i + 1) {
        const DrawCommand& command = commands.commands[row][i];
        if (!command.payload) continue;
        if (command.kind == kCmdUpdateCaptureTexture)
          rowUses = static_cast<const CaptureUpdatePayload*>(command.payload)->pixels == buffer;
        else if (command.kind == kCmdReadBack)
          rowUses = static_cast<const ReadBackPayload*>(command.payload)->dest == buffer;
      }
      if (!rowUses) continue;
      used = true;
      // Commands after the row's last end of run have not been handed to the executor yet: a
      // flush alone would leave them to run on freed memory later.
      const int32_t last = write == 0 ? kRowCommands - 1 : write - 1;
      unsubmitted[row] = commands.commands[row][last].kind != kCmdEndOfRun;
    }
  }
  if (used) {
    for (int32_t row = 0; row < 2; ++row)
      if (unsubmitted[row]) SubmitRow(&commands, row);
    FlushDrawCommands(kernel);
  }
  MemFree(buffer);
}

int32_t CaptureScreenToTex(RenderContext* kernel, uint8_t* buffer) {
  const int32_t row = kernel->draw.recordingRow;
  ReadBackPayload payload{};
  payload.dest = buffer;
  payload.sourceWidth = payload.destWidth = kernel->picture.displayWidth;
  payload.sourceHeight = payload.destHeight = kernel->picture.displayHeight;
  payload.explicitTarget = 0;
  payload.offscreenIndex = static_cast<uint8_t>(kernel->frame.currentTarget);
  if (kernel->draw.stateBlock[kRow0PhaseWord + row] == 2) {
    // A started row is waited for and set again around the capture, then started again.
    SetState(kernel, row == 0 ? SS_DMA_WAIT : SS_DMA_WAIT_ROW1, 0, 0);
    SetState(kernel, row == 0 ? SS_DMA_SET : SS_DMA_SET_ROW1, 0, 0);
    PushDrawCommand(&kernel->draw.commands, kernel->draw.recordingRow, kCmdReadBack, sizeof(payload), &payload,
                    nullptr);
    SetState(kernel, row == 0 ? SS_DMA_START : SS_DMA_START_ROW1, 0, 0);
  } else {
    PushDrawCommand(&kernel->draw.commands, row, kCmdReadBack, sizeof(payload), &payload, nullptr);
    if (kernel->draw.stateBlock[kRow0PhaseWord] != 1 && kernel->draw.stateBlock[kRow1PhaseWord] != 1)
      SubmitRow(&kernel->draw.commands, row);
  }
  return 0;
}

int32_t CreateScreenTex(RenderContext* kernel, const uint8_t* pixels, const char* name, int32_t width,
                        int32_t height) {
  if (!name || !*name) return -1;
  if (!kernel->textureManager) return -1;
  width = DisplayOr(width, kernel->picture.displayWidth);
  height = DisplayOr(height, kernel->picture.displayHeight);
  const int32_t slot = CreateTex(kernel->textureManager, name, width, height, pixels, nullptr, 8);
  return slot >= 0 ? slot : -1;
}

int32_t UploadScreenBuffer(RenderContext* kernel, int32_t slot, const uint8_t* buffer, int32_t width, int32_t height,
                           int32_t force) {
  CaptureUpdatePayload payload{};
  payload.slot = slot;
  payload.source = -1;
  payload.pixels = buffer;
  payload.width = DisplayOr(width, kernel->picture.displayWidth);
  payload.height = DisplayOr(height, kernel->picture.displayHeight);
  payload.force = force;
  return PushDrawCommand(&kernel->draw.commands, kernel->draw.recordingRow, kCmdUpdateCaptureTexture, sizeof(payload),
                         &payload, nullptr);
}

int32_t CopyScreenToTex(RenderContext* kernel, int32_t slot) {
  CaptureUpdatePayload payload{};
  payload.slot = slot;
  // The off-screen target of the last finished frame, as CaptureScreenToTex reads it.
  payload.source = (kernel->frame.currentTarget & 1) ^ 1;
  // The copy runs in draw order on the device, after every draw that used the texture.
  payload.force = 1;
  return PushDrawCommand(&kernel->draw.commands, kernel->draw.recordingRow, kCmdUpdateCaptureTexture, sizeof(payload),
                         &payload, nullptr);
}

int32_t CopyCurrentFrameToTex(RenderContext* kernel, int32_t slot, uint8_t* buffer, int32_t width, int32_t height) {
  CaptureUpdatePayload payload{};
  payload.slot = slot;
  payload.source = kernel->frame.currentTarget & 1;
  payload.pixels = buffer;
  payload.width = width;
  payload.height = height;
  payload.force = 1;
  return PushDrawCommand(&kernel->draw.commands, kernel->draw.recordingRow, kCmdUpdateCaptureTexture, sizeof(payload),
                         &payload, nullptr);
}

void ReleaseCaptureTex(RenderContext* kernel, int32_t slot) {
  CTexMgr* manager = kernel->textureManager;
  if (!manager) return;
  if (TexSlotRefCount(manager, slot) > 1) {
    ReleaseTex(manager, slot, 0);
    return;
  }
  CTexBase* texture = slot >= 0 && slot < kTextureSlots ? ReadyTexSlot(manager, slot) : nullptr;
  if (texture) {
    bool queued;
    {
      SysLockGuard guard(&kernel->draw.drawLock);
      queued = AnyQueued(kernel, [slot](const DrawCommand& command) {
        return command.kind == kCmdBindTexture && command.payload &&
               static_cast<const BindTexturePayload*>(command.payload)->slot == slot;
      });
    }
    const uint32_t counter = kernel->settings.submittedFrames.load(std::memory_order_acquire);
    if (!queued && counter - texture->lastUseStamp.load(std::memory_order_acquire) >= 2) {
      ReleaseTex(manager, slot, 0);
      return;
    }
  }
  if (texture && texture->width > 0) {
    ErrorLog("ReleaseCaptureTex : Texture is using.\n");
    FlushDrawCommands(kernel);
  }
  ReleaseTex(manager, slot, 0);
}

void RecreateCaptureTextures(RenderContext* kernel) {
  if (kernel->frame.crossFadeBuffer) {
    if (kernel->frame.crossFadeTexture >= 0) ReleaseCaptureTex(kernel, kernel->frame.crossFadeTexture);
    FreeAfterDraw(kernel, kernel->frame.crossFadeBuffer);
    kernel->frame.crossFadeBuffer = AllocScreenBuffer(-1, -1);
    kernel->frame.crossFadeTexture = CreateScreenTex(kernel, kernel->frame.crossFadeBuffer, "_xfade", -1, -1);
  }
  const FrameHooks* hooks = GetFrameHooks();
  if (hooks && hooks->recreateGameCaptures) hooks->recreateGameCaptures(kernel);
}
