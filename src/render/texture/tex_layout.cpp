#include "render/texture/tex_layout_internal.h"

#include <algorithm>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/le_bytes.h"
#include "libmisc/unpack.h"

namespace {

// Moves one element between its stored place and its place in the rows, when both lie inside
// the bytes present.
struct Mover {
  const uint8_t* source;
  size_t sourceBytes;
  uint8_t* target;
  size_t targetBytes;
  bool toLinear;
  size_t stored = 0;

  void operator()(size_t linear, size_t n) {
    const size_t from = toLinear ? stored : linear;
    const size_t to = toLinear ? linear : stored;
    stored += n;
    if (from + n > sourceBytes || to + n > targetBytes) return;
    switch (n) {
      case 2: std::memcpy(target + to, source + from, 2); break;
      case 4: std::memcpy(target + to, source + from, 4); break;
      case 8: std::memcpy(target + to, source + from, 8); break;
      case 16: std::memcpy(target + to, source + from, 16); break;
      default: std::memcpy(target + to, source + from, n); break;
    }
  }
};

// Bands of `rows` rows; in each, columns of `columnBytes` bytes left to right, each column's
// rows one after another. Columns and bands are cut at the level's edges.
template <typename F>
void VisitColumns(size_t rowBytes, int32_t height, size_t columnBytes, int32_t rows, F& fn) {
  for (int32_t y0 = 0; y0 < height; y0 += rows) {
    const int32_t y1 = std::min(height, y0 + rows);
    for (size_t x = 0; x < rowBytes; x += columnBytes) {
      const size_t n = std::min(columnBytes, rowBytes - x);
      for (int32_t y = y0; y < y1; ++y) fn(static_cast<size_t>(y) * rowBytes + x, n);
    }
  }
}

// Morton order over a square of `size` elements at (x0, y0), clipped to w x h. xFirst: the
// low bit of a code selects the column (x = even bits); else the row (x = odd bits).
template <typename F>
void VisitMorton(int32_t x0, int32_t y0, int32_t size, int32_t w, int32_t h, bool xFirst, size_t elementBytes,
                 size_t rowElements, F& fn) {
  if (x0 >= w || y0 >= h) return;
  if (size == 1) {
    fn((static_cast<size_t>(y0) * rowElements + x0) * elementBytes, elementBytes);
    return;
  }
  const int32_t half = size / 2;
  VisitMorton(x0, y0, half, w, h, xFirst, elementBytes, rowElements, fn);
  if (xFirst) {
    VisitMorton(x0 + half, y0, half, w, h, xFirst, elementBytes, rowElements, fn);
    VisitMorton(x0, y0 + half, half, w, h, xFirst, elementBytes, rowElements, fn);
  } else {
    VisitMorton(x0, y0 + half, half, w, h, xFirst, elementBytes, rowElements, fn);
    VisitMorton(x0 + half, y0, half, w, h, xFirst, elementBytes, rowElements, fn);
  }
  VisitMorton(x0 + half, y0 + half, half, w, h, xFirst, elementBytes, rowElements, fn);
}

int32_t TexLayoutPow2AtLeast(int32_t v) {
  int32_t p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}

// Elements of a level: pixels, or 4 x 4 blocks with the sides raised to multiples of 4.
struct Grid {
  int32_t w, h;
  size_t bytes;
};

Grid ElementGrid(int32_t width, int32_t height, int32_t bits, int32_t blockClass) {
  if (blockClass >= 1 && blockClass <= 4)
    return {(width + 3) / 4, (height + 3) / 4, static_cast<size_t>(blockClass == 1 ? 8 : 16)};
  return {width, height, static_cast<size_t>(bits / 8)};
}

template <typename F>
void VisitOrder3(const Grid& g, F& fn) {
  if (g.w <= 0 || g.h <= 0 || g.bytes == 0) return;
  VisitMorton(0, 0, TexLayoutPow2AtLeast(std::max(g.w, g.h)), g.w, g.h, false, g.bytes, static_cast<size_t>(g.w), fn);
}

template <typename F>
void VisitOrder4(const Grid& g, F& fn) {
  if (g.w <= 0 || g.h <= 0 || g.bytes == 0) return;
  for (int32_t ty = 0; ty < g.h; ty += 8)
    for (int32_t tx = 0; tx < g.w; tx += 8) {
      // The tile is cut to the level; its own origin keeps the codes within it.
      const int32_t f = std::min(8, g.w - tx);
      const int32_t rows = std::min(8, g.h - ty);
      auto shifted = [&](size_t offset, size_t n) {
        const size_t element = offset / g.bytes;
        const size_t x = element % static_cast<size_t>(g.w);
        const size_t y = element / static_cast<size_t>(g.w);
        fn(((ty + y) * static_cast<size_t>(g.w) + tx + x) * g.bytes, n);
      };
      VisitMorton(0, 0, 8, f, rows, true, g.bytes, static_cast<size_t>(g.w), shifted);
    }
}

void Relayout(const void* source, void* target, int32_t width, int32_t height, int32_t bits, size_t sourceBytes,
              size_t targetBytes, int32_t order) {
  if (!source || !target) return;
  TexRelayout(static_cast<const uint8_t*>(source), sourceBytes, static_cast<uint8_t*>(target), targetBytes, order,
              width, height, bits, 0, true);
}

}  // namespace

int32_t TexFormatBits(int32_t format) {
  switch (format) {
    case 0: case 1: case 2: case 7: case 8: case 10: return 8;
    case 4: return 16;
    case 5: return 32;
    case 6: return 4;
    default: return 0;
  }
}

int32_t TexBlockClass(int32_t format) {
  switch (format) {
    case 6: return 1;
    case 7: return 2;
    case 8: return 3;
    case 10: return 4;
    default: return 0;
  }
}

bool TexRelayout(const uint8_t* source, size_t sourceBytes, uint8_t* target, size_t targetBytes, int32_t order,
                 int32_t width, int32_t height, int32_t bits, int32_t blockClass, bool toLinear) {
  if (order < 0 || order > 4) return false;
  if (!source || !target || width <= 0 || height <= 0 || bits <= 0) return true;
  Mover mover{source, sourceBytes, target, targetBytes, toLinear};
  const size_t rowBytes = static_cast<size_t>(width) * bits / 8;
  switch (order) {
    case 0:
      std::memcpy(target, source, std::min(sourceBytes, targetBytes));
      break;
    case 1:
      // 4 words (16 bytes) by 8 rows.
      VisitColumns(rowBytes, height, 16, 8, mover);
      break;
    case 2: {
      const size_t tileRow = static_cast<size_t>(32) * bits / 8;
      VisitColumns(rowBytes, height, tileRow, 32, mover);
      break;
    }
    case 3:
      VisitOrder3(ElementGrid(width, height, bits, blockClass), mover);
      break;
    case 4:
      VisitOrder4(ElementGrid(width, height, bits, blockClass), mover);
      break;
  }
  return true;
}

void UntileStrips16x8(const void* source, void* target, int32_t width, int32_t height, int32_t bits,
                      size_t sourceBytes, size_t targetBytes) {
  Relayout(source, target, width, height, bits, sourceBytes, targetBytes, 1);
}

void UntileTiles32(const void* source, void* target, int32_t width, int32_t height, int32_t bits,
                   size_t sourceBytes, size_t targetBytes) {
  Relayout(source, target, width, height, bits, sourceBytes, targetBytes, 2);
}

void UntileMorton8(const void* source, void* target, int32_t width, int32_t height, int32_t bits,
                   size_t sourceBytes, size_t targetBytes) {
  Relayout(source, target, width, height, bits, sourceBytes, targetBytes, 4);
}

void UntileMorton(const void* source, void* target, int32_t width, int32_t height, int32_t bits,
                  size_t sourceBytes, size_t targetBytes) {
  Relayout(source, target, width, height, bits, sourceBytes, targetBytes, 3);
}

void DeswizzleBlocks(void* target, const void* source, int32_t blockClass, int32_t width, int32_t height,
                     size_t sourceBytes, size_t targetBytes) {
  if (blockClass < 1 || blockClass > 4 || !source || !target) return;
  TexRelayout(static_cast<const uint8_t*>(source), sourceBytes, static_cast<uint8_t*>(target), targetBytes, 4, width,
              height, blockClass == 1 ? 4 : 8, blockClass, true);
}

int32_t ReadPackedBlocks(void* target, int32_t size, FileRecord* file) {
  auto* out = static_cast<uint8_t*>(target);
  int32_t produced = 0;
  while (produced < size && !FileIsEof(file)) {
    const int64_t at = FileTell(file);
    uint8_t head[8];
    if (FileRead(file, head, 1, 8) < 8) break;
    FileSeek(file, at, 0);
    const uint32_t want = ReadLeU32(head + 4);
    // A block that claims more than the level has room for is damage, not data.
    if (want == 0 || want > static_cast<uint32_t>(size - produced)) {
      ErrorLog("ReadPackedBlocks : block size hen (%u, %d left)", want, size - produced);
      break;
    }
    const int64_t got = ExecUnpack(file, out + produced, want);
    if (got <= 0 || FileTell(file) <= at) break;
    produced += static_cast<int32_t>(std::min<int64_t>(got, want));
  }
  return produced;
}
