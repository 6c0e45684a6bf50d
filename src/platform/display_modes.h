// The full-screen resolutions the options screen offers: the primary display's modes that the
// game supports (at least 720 high, wide screen, above 58 Hz), highest last.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

struct DisplayMode {
  uint32_t width;
  uint32_t height;
  uint32_t refresh;
  char label[40];  // "1920x1080@60"

  // Width, then height, then refresh.
  bool operator<(const DisplayMode& other) const;
  bool operator==(const DisplayMode& other) const;
};

struct DisplayModeList {
  std::vector<DisplayMode> modes;  // the offered modes, ascending
  std::set<DisplayMode> found;     // every accepted mode of the last enumeration
  size_t maxCount = 1;             // how many of the highest modes `modes` keeps
};

// Built on first use with a maxCount of 1; rebuild replaces the contents with a fresh list.
DisplayModeList& GetDisplayModeList(size_t maxCount, bool rebuild);
// Index of the first offered mode equal in all three values, or -1.
int32_t FindDisplayMode(uint32_t width, uint32_t height, uint32_t refresh);
void DisplayModeLabel(DisplayMode& mode);
// Builds a list from the system's modes.
void BuildDisplayModeList(DisplayModeList& list, size_t maxCount);
