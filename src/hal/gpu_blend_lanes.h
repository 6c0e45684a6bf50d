// A blend operation on eight float lanes, shared by the 2D filter's and the 3D path's
// eight-pixel writers: each lane gives the one-pixel operation's result.
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>

#include "hal/gpu.h"

namespace hal::gpu::detail {

[[gnu::target("avx2"), gnu::always_inline]] inline __m256 BlendCombine8(BlendOp op, __m256 s, __m256 d) {
  switch (op) {
    case BlendOp::kSubtract: return _mm256_sub_ps(s, d);
    case BlendOp::kRevSubtract: return _mm256_sub_ps(d, s);
    case BlendOp::kMin: return _mm256_min_ps(d, s);
    case BlendOp::kMax: return _mm256_max_ps(d, s);
    default: return _mm256_add_ps(s, d);
  }
}

}  // namespace hal::gpu::detail
#endif
