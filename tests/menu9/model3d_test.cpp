// The menu models' supersampling target on the reference device: made at twice the render size,
// kept while the size stays, remade after a resolution change with the old one queued for the
// deferred release.
#include "menu9/model3d.h"

#include <gtest/gtest.h>

#include "libmisc/filesystem.h"
#include "menu9/menu9_area.h"
#include "render/render_area.h"
#include "render/texture/user_target.h"
#include "support/capture.h"
#include "support/deferred_releases.h"
#include "support/kernel_harness.h"
#include "ui/blurred_picture.h"

namespace model3d_test {
namespace {

TEST(Menu9ModelTarget, FollowsTheRenderSize) {
  CaptureStdout([] { FileSystemStart(); });
  ResetRenderArea();
  ResetMenu9Area();
  {
    KernelHarness harness;
    ASSERT_EQ(harness.Start(), 1);
    ASSERT_EQ(harness.Frame(0xFF000000u), 1);
    RenderContext* k = harness.kernel();
    DeferredReleases deferred;
    UserRenderTarget* first = Menu9ModelTargetFor(k, 320, 180);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 640);
    EXPECT_EQ(first->height, 360);
    EXPECT_EQ(Menu9ModelTargetFor(k, 320, 180), first) << "the same size keeps the target";
    UserRenderTarget* second = Menu9ModelTargetFor(k, 400, 300);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->width, 800);
    EXPECT_EQ(second->height, 600);
    int32_t queued = 0;
    for (int32_t g = 0; g < kAtodeGroups; ++g)
      for (int32_t i = 0; i < kAtodeEntries; ++i)
        queued += deferred.record->types[g][i] == kAtodeBlurTarget && deferred.record->objects[g][i] == first;
    EXPECT_EQ(queued, 1) << "the old target waits for the frames in flight";
    deferred.Clear();
    ReleaseUserRenderTarget(k, first);
    Menu9ReleaseModelTarget(k, false);
    EXPECT_EQ(GetMenu9Area().modelTarget, nullptr);
  }
  ResetMenu9Area();
  FileSystemEnd();
}

}  // namespace
}  // namespace model3d_test
