#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "fieldobj/char_markers.h"
#include "fieldobj/popup_windows.h"
#include "fieldobj/target_sights.h"
#include "support/hud_world.h"

namespace {

// Character jobs on several threads add the same sight, prompt and markers at once: one sight,
// one prompt, and never more markers than the table holds.
TEST(HudThreads, JobsAddSightsPromptsAndMarkersTogether) {
  HudWorld hud;
  CharMarkerTable* table = &hud.scene->markers;
  std::vector<std::thread> jobs;
  for (int32_t t = 0; t < 4; ++t) {
    jobs.emplace_back([table, t] {
      const Vec4 at{static_cast<float>(t), 0, 0, 1};
      for (int32_t i = 0; i < 200; ++i) {
        AddTargetSight("deathatk", &at, 1.0f, 11, 0, 0.0f);
        AddPopupText(3, "Open");
        SetCharMarker(table, 8, i, 0, 0, 0, 0.375f, nullptr, table);
      }
    });
  }
  for (std::thread& j : jobs) j.join();
  EXPECT_EQ(TargetSightCount(), 1);
  EXPECT_EQ(PopupWindowCount(), 1);
  int32_t used = 0;
  for (const CharMarker& m : table->entries) used += m.kind != 0;
  EXPECT_EQ(used, kCharMarkers);
}

}  // namespace
