// Stands in for the effect draw loop until it lands beside the bridge; it draws nothing.
#include "effect/effect_draw.h"

void PyrelDrawGroup(CPyrelManager*, int32_t, int32_t, int32_t, const Matrix44*, const Matrix44*, int32_t,
                    const float*, int32_t, const float*) {}
