#include "fieldobj/ripples.h"

#include <gtest/gtest.h>

#include "fieldobj/fieldobj_area.h"

// The boot hands over the ripple pictures; the set stays empty and the reset forgets them.
TEST(Ripples, TexturesAreHeldAndTheSetStaysEmpty) {
  EXPECT_EQ(RippleTextures()[0], -1);
  const int32_t ids[2] = {7, 9};
  SetRippleTextures(ids);
  EXPECT_EQ(RippleTextures()[0], 7);
  EXPECT_EQ(RippleTextures()[1], 9);
  UpdateRipples(1, 1.0f);
  DrawRipples2D();
  EXPECT_EQ(RippleCount(), 0);
  ResetFieldObjArea();
  EXPECT_EQ(RippleTextures()[1], -1);
}
