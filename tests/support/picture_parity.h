// The agreement two graphics devices owe each other on one picture: they may round differently
// and place edge pixels differently, not shade differently. At least 99.5 % of the pixels lie
// within 3 levels in every channel, and a pixel off by more than 32 lies on an edge of the
// reference picture (a neighbour there differs from it by more than 32).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace parity {

struct Report {
  int64_t pixels = 0;
  int64_t off = 0;         // more than 3 levels apart
  int64_t offInside = 0;   // more than 32 apart away from an edge
  std::string first;       // where the first such pixel is
  bool Holds() const { return off * 200 <= pixels && offInside == 0; }
};

// Pixels as 32-bit words with channels in any fixed byte order; `channels` low bytes compared.
inline Report Compare(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, int width, int height,
                      int channels = 4) {
  Report r;
  if (got.size() != want.size() || want.size() != static_cast<size_t>(width) * height) {
    r.pixels = 1, r.off = 1, r.offInside = 1, r.first = "pictures of different sizes";
    return r;
  }
  auto diff = [channels](uint32_t a, uint32_t b) {
    int d = 0;
    for (int c = 0; c < channels; ++c)
      d = std::max(d, std::abs(static_cast<int>((a >> (8 * c)) & 0xFF) - static_cast<int>((b >> (8 * c)) & 0xFF)));
    return d;
  };
  r.pixels = static_cast<int64_t>(want.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      const int d = diff(got[i], want[i]);
      if (d <= 3) continue;
      ++r.off;
      if (d <= 32) continue;
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy)
        for (int dx = -1; dx <= 1 && !edge; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          edge = diff(want[static_cast<size_t>(ny) * width + nx], want[i]) > 32;
        }
      if (!edge && r.offInside++ == 0)
        r.first = "pixel " + std::to_string(x) + "," + std::to_string(y) + " off by " + std::to_string(d);
    }
  }
  return r;
}

inline std::string Describe(const Report& r) {
  return std::to_string(r.off) + " of " + std::to_string(r.pixels) + " pixels off by more than 3 levels, " +
         std::to_string(r.offInside) + " off by more than 32 away from an edge" +
         (r.first.empty() ? std::string() : " (first: " + r.first + ")");
}

}  // namespace parity
