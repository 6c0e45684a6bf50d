#include "platform/display_modes.h"

#include <algorithm>
#include <mutex>

#include "hal/window.h"
#include "libmisc/format.h"
#include "platform/platform_area.h"

namespace {

// Enumeration stops at the first index the system refuses; this only guards a system that
// would never refuse.
constexpr int32_t kMaxModes = 4096;

DisplayMode MakeMode(uint32_t width, uint32_t height, uint32_t refresh) {
  DisplayMode mode{width, height, refresh, {}};
  DisplayModeLabel(mode);
  return mode;
}

}  // namespace

bool DisplayMode::operator<(const DisplayMode& other) const {
  if (width != other.width) return width < other.width;
  if (height != other.height) return height < other.height;
  return refresh < other.refresh;
}

bool DisplayMode::operator==(const DisplayMode& other) const {
  return width == other.width && height == other.height && refresh == other.refresh;
}

void DisplayModeLabel(DisplayMode& mode) {
  SafeFormat(mode.label, sizeof mode.label, "%ux%u@%u", mode.width, mode.height, mode.refresh);
}

void BuildDisplayModeList(DisplayModeList& list, size_t maxCount) {
  list.found.clear();
  list.modes.clear();
  list.maxCount = maxCount;
  hal::DisplayModeInfo info{};
  for (int32_t index = 0; index < kMaxModes; ++index) {
    info = {};
    if (!hal::EnumDisplayMode(index, &info)) break;
    if (info.height < 720 || info.refresh <= 58) continue;
    if (static_cast<double>(info.width) / static_cast<double>(info.height) < 1.45) continue;
    list.found.insert(MakeMode(info.width, info.height, info.refresh));
  }
  // 59 Hz is the same screen as 60 Hz where both are offered.
  for (auto it = list.found.begin(); it != list.found.end();) {
    if (it->refresh == 59 && list.found.count(MakeMode(it->width, it->height, 60)))
      it = list.found.erase(it);
    else
      ++it;
  }
  const size_t keep = std::min(maxCount, list.found.size());
  auto first = list.found.begin();
  std::advance(first, static_cast<std::ptrdiff_t>(list.found.size() - keep));
  list.modes.assign(first, list.found.end());
  const DisplayMode fallback = MakeMode(1280, 720, 60);
  if (list.modes.empty())
    list.modes.push_back(fallback);
  else if (std::find(list.modes.begin(), list.modes.end(), fallback) == list.modes.end())
    list.modes.front() = fallback;
}

DisplayModeList& GetDisplayModeList(size_t maxCount, bool rebuild) {
  PlatformArea& area = GetPlatformArea();
  std::lock_guard<std::mutex> lock(area.displayModeLock);
  if (!area.displayModesBuilt) {
    BuildDisplayModeList(area.displayModes, 1);
    area.displayModesBuilt = true;
  }
  if (rebuild) {
    DisplayModeList fresh;
    BuildDisplayModeList(fresh, maxCount);
    area.displayModes = std::move(fresh);
  }
  return area.displayModes;
}

int32_t FindDisplayMode(uint32_t width, uint32_t height, uint32_t refresh) {
  const DisplayModeList& list = GetDisplayModeList(1, false);
  for (size_t i = 0; i < list.modes.size(); ++i) {
    const DisplayMode& m = list.modes[i];
    if (m.width == width && m.height == height && m.refresh == refresh) return static_cast<int32_t>(i);
  }
  return -1;
}
