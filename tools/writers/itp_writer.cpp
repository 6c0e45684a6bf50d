#include "writers/itp_writer.h"

#include <algorithm>
#include <cstring>

#include "writers/lz_writer.h"

namespace itp {

namespace {

void Put16(Bytes* out, int32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Append(Bytes* out, const Bytes& linear, size_t at, size_t n) {
  for (size_t i = 0; i < n; ++i) out->push_back(at + i < linear.size() ? linear[at + i] : 0);
}

// Column strips: bands of `rows` rows, columns of `columnBytes` cut at the edges.
Bytes Strips(const Bytes& linear, size_t rowBytes, int32_t height, size_t columnBytes, int32_t rows) {
  Bytes out;
  for (int32_t band = 0; band < height; band += rows)
    for (size_t x = 0; x < rowBytes; x += columnBytes)
      for (int32_t y = band; y < std::min(height, band + rows); ++y)
        Append(&out, linear, static_cast<size_t>(y) * rowBytes + x, std::min(columnBytes, rowBytes - x));
  return out;
}

uint32_t EvenBits(uint32_t k) {
  uint32_t v = 0;
  for (int b = 0; b < 16; ++b) v |= ((k >> (2 * b)) & 1u) << b;
  return v;
}
uint32_t OddBits(uint32_t k) { return EvenBits(k >> 1); }

}  // namespace

int32_t FormatBits(int32_t format) {
  switch (format) {
    case 4: return 16;
    case 5: return 32;
    case 6: return 4;
    case 0: case 1: case 2: case 7: case 8: case 10: return 8;
    default: return 0;
  }
}

Bytes TileLevel(const Bytes& linear, int32_t order, int32_t width, int32_t height, int32_t bits, int32_t blockClass) {
  const size_t rowBytes = static_cast<size_t>(width) * bits / 8;
  if (order == 1) return Strips(linear, rowBytes, height, 16, 8);
  if (order == 2) return Strips(linear, rowBytes, height, static_cast<size_t>(32) * bits / 8, 32);
  if (order != 3 && order != 4) return linear;
  int32_t w = width, h = height;
  size_t e = static_cast<size_t>(bits / 8);
  if (blockClass) {
    w = (width + 3) / 4;
    h = (height + 3) / 4;
    e = blockClass == 1 ? 8 : 16;
  }
  Bytes out;
  auto put = [&](uint32_t x, uint32_t y) { Append(&out, linear, (static_cast<size_t>(y) * w + x) * e, e); };
  if (order == 3) {
    // Codes run on; those outside the level take no room.
    const size_t total = static_cast<size_t>(w) * h;
    size_t placed = 0;
    for (uint32_t k = 0; placed < total; ++k) {
      const uint32_t x = OddBits(k), y = EvenBits(k);
      if (x < static_cast<uint32_t>(w) && y < static_cast<uint32_t>(h)) {
        put(x, y);
        ++placed;
      }
    }
    return out;
  }
  for (int32_t ty = 0; ty < h; ty += 8)
    for (int32_t tx = 0; tx < w; tx += 8) {
      const uint32_t f = static_cast<uint32_t>(std::min(8, w - tx));
      const uint32_t g = static_cast<uint32_t>(std::min(8, h - ty));
      for (uint32_t k = 0; k < 64; ++k) {
        const uint32_t x = EvenBits(k), y = OddBits(k);
        if (x < f && y < g) put(tx + x, ty + y);
      }
    }
  return out;
}

Bytes Chunk(const char* tag, const Bytes& body) {
  Bytes out(tag, tag + 4);
  Put32(&out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes IhdrChunk(const Options& o) {
  Bytes body;
  Put32(&body, 0);
  Put32(&body, static_cast<uint32_t>(o.width));
  Put32(&body, static_cast<uint32_t>(o.height));
  Put32(&body, 0);
  Put16(&body, 3);  // reserved word 7
  Put16(&body, o.format);
  Put16(&body, o.storage);
  Put16(&body, o.layout);
  Put16(&body, o.compression);
  Put16(&body, 0);  // reserved word 6
  Put32(&body, 0);
  return Chunk("IHDR", body);
}

Bytes LevelChunk(int32_t level, const Bytes& payload) {
  Bytes body;
  Put32(&body, 0);
  Put16(&body, 0);
  Put16(&body, level);
  body.insert(body.end(), payload.begin(), payload.end());
  return Chunk("IDAT", body);
}

Bytes LevelPayload(const Options& o, const Bytes& linear, int32_t level) {
  const int32_t w = o.width >> level, h = o.height >> level;
  const int32_t blockClass = (o.format >= 6 && o.format <= 10 && o.format != 9 && o.storage >= 3)
                                 ? (o.format == 6 ? 1 : o.format == 7 ? 2 : o.format == 8 ? 3 : 4)
                                 : 0;
  Bytes stored = TileLevel(linear, o.storage, w, h, FormatBits(o.format), blockClass);
  if (o.compression == 1 || o.compression == 3) return lz::PackSingle(stored.data(), stored.size());
  if (o.compression == 2) {
    Bytes out;
    for (size_t at = 0; at < stored.size(); at += o.blockBytes) {
      const size_t n = std::min<size_t>(o.blockBytes, stored.size() - at);
      Bytes block = lz::PackSingle(stored.data() + at, n);
      out.insert(out.end(), block.begin(), block.end());
    }
    return out;
  }
  return stored;
}

Bytes Write(const Options& o, const std::vector<Bytes>& levels) {
  Bytes out = {'I', 'T', 'P', 'F'};
  auto add = [&](const Bytes& chunk) { out.insert(out.end(), chunk.begin(), chunk.end()); };
  add(IhdrChunk(o));
  if (o.alphaClass != -2) {
    Bytes body;
    Put32(&body, 0);
    Put16(&body, o.alphaClass);
    Put16(&body, 0);
    add(Chunk("IALP", body));
  }
  if (o.mipCount >= 0) {
    Bytes body;
    Put32(&body, 0);
    Put16(&body, o.mipMode);
    Put16(&body, o.mipCount);
    Put16(&body, o.detailOffset);
    Put16(&body, 0);
    add(Chunk("IMIP", body));
  }
  if (o.hash) {
    Bytes body;
    Put32(&body, 0);
    Put16(&body, 0);
    Put16(&body, 0);
    Put32(&body, static_cast<uint32_t>(o.hashValue));
    Put32(&body, static_cast<uint32_t>(o.hashValue >> 32));
    add(Chunk("IHAS", body));
  }
  if (o.unknownChunk) add(Chunk("IXYZ", Bytes(13, 0xEE)));
  for (size_t l = 0; l < levels.size(); ++l)
    add(LevelChunk(static_cast<int32_t>(l), LevelPayload(o, levels[l], static_cast<int32_t>(l))));
  if (o.ext) add(Chunk("IEXT", Bytes(8, 0)));
  if (o.end) add(Chunk("IEND", {}));
  return out;
}

}  // namespace itp
