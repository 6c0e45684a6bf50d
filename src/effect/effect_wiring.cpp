#include "effect/effect_wiring.h"

// The slots of the effect system's records that the running game leaves unset. The comment over a
// group says why: the work it waits for is not built ("Waits for"), or the slot is a test seam
// whose null has a working answer. Each line goes when its slot is wired or removed; the wiring
// test fails on an unset slot listed nowhere and on a listed slot that is set or gone.
const char* const kEffectSlotsNotWiredYet[] = {
    // A test seam: null takes the general heap.
    "EffectArea.allocHook",
};
const int32_t kEffectSlotsNotWiredYetCount =
    static_cast<int32_t>(sizeof kEffectSlotsNotWiredYet / sizeof kEffectSlotsNotWiredYet[0]);
