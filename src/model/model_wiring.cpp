#include "model/model_wiring.h"

#include "model/node.h"
#include "render/kernel/model_records.h"
#include "render/mesh/model_constants.h"

void InstallModelWiring() {
  // The model drawing weighs nodes by their names ("NIS_" nodes take the indoor level).
  GetModelDrawEnvironment().nodeName = [](const RenderNode* node) -> const char* {
    return static_cast<const CNode*>(node)->m_name;
  };
}

// The slots of the model area's records that the running game leaves unset. The comment over a
// group says why: the work it waits for is not built ("Waits for"), or the slot is a test seam
// whose null has a working answer. Each line goes when its slot is wired or removed; the wiring
// test fails on an unset slot listed nowhere and on a listed slot that is set or gone.
const char* const kModelSlotsNotWiredYet[] = {
    // Waits for the LOD model loader.
    "LodLoaders.load",
    // Waits for the scene's node culling and a debug view of the collision shapes; the mesh draw is a test
    // seam (null: the renderer's).
    "NodeDrawState.cullHook",
    "NodeDrawState.debugShape",
    "NodeDrawState.drawMesh",
};
const int32_t kModelSlotsNotWiredYetCount =
    static_cast<int32_t>(sizeof kModelSlotsNotWiredYet / sizeof kModelSlotsNotWiredYet[0]);
