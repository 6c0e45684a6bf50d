// The batched sine against the long-double sine rounded once to float.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "field/sine_batch.h"

namespace {

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(SineBatch, NearestFloatOverTheFastRange) {
  // Every 4999th float from 0 to 64 and its negative, plus the turn points and the ends of a
  // light's phase.
  std::vector<float> in;
  const uint32_t top = std::bit_cast<uint32_t>(64.0f);
  for (uint32_t bits = 0; bits <= top; bits += 4999) {
    in.push_back(std::bit_cast<float>(bits));
    if (bits) in.push_back(-std::bit_cast<float>(bits));  // -0 gives +0, which is still 0
  }
  for (float x : {0.0f, 1e-30f, 1.5707964f, 3.1415927f, 3.1415925f, 4.712389f, 6.283185f, 6.283186f, -3.1415927f,
                  64.0f, -64.0f})
    in.push_back(x);
  std::vector<float> out(in.size());
  SineBatch(in.data(), out.data(), static_cast<int32_t>(in.size()));
  int32_t wrong = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    const float want = static_cast<float>(std::sin(static_cast<long double>(in[i])));
    if (!SameBits(out[i], want) && ++wrong <= 5) ADD_FAILURE() << std::hexfloat << in[i] << " -> " << out[i] << ", want " << want;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(SineBatch, OutsideTheFastRangeAndOddInputs) {
  const float inf = std::numeric_limits<float>::infinity();
  const float in[] = {0.5f, 64.5f, -1000.0f, 1e20f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 2.0f};
  float out[8];
  SineBatch(in, out, 8);
  for (int i = 0; i < 8; ++i) {
    // The in-range lanes of a mixed batch stay on the fast path.
    const float want = std::fabs(in[i]) <= 64.0f ? static_cast<float>(std::sin(static_cast<long double>(in[i])))
                                                 : std::sin(in[i]);
    if (std::isnan(want))
      EXPECT_TRUE(std::isnan(out[i])) << i;
    else
      EXPECT_TRUE(SameBits(out[i], want)) << i << ": " << out[i] << " vs " << want;
  }
  SineBatch(in, out, 0);  // nothing to do, nothing touched
}

}  // namespace
