#include "render/render_wiring.h"

#include "platform/system_service.h"
#include "render/draw2d/sprite2d.h"
#include "render/kernel/render_context.h"

void InstallRenderWiring() {
  InstallSprite2DFrameHooks();
  // System events are stamped with the frame they came in, so a late subscriber is told how many
  // frames ago each happened.
  GetSystemServiceHooks().frameCounter = [](const void* kernel) {
    return kernel ? static_cast<const RenderContext*>(kernel)->frame.endFrameCount : 0;
  };
}

// The slots of the renderer's records that the running game leaves unset. The comment over a
// group says why: the work it waits for is not built ("Waits for"), or the slot is a test seam
// whose null has a working answer. Each line goes when its slot is wired or removed; the wiring
// test fails on an unset slot listed nowhere and on a listed slot that is set or gone.
const char* const kRenderSlotsNotWiredYet[] = {
    // Waits for the owners' per-node draw alpha and the scene's custom model passes (material set-up,
    // finish and custom draw).
    "ModelDrawEnvironment.ownerAlpha",
};
const int32_t kRenderSlotsNotWiredYetCount =
    static_cast<int32_t>(sizeof kRenderSlotsNotWiredYet / sizeof kRenderSlotsNotWiredYet[0]);
