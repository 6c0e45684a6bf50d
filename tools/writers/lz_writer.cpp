#include "writers/lz_writer.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace lz {

namespace {

void Put16(Bytes* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Hash chains over 3-byte prefixes; finds the longest earlier match within a window.
class Matcher {
 public:
  Matcher(const uint8_t* data, size_t n) : data_(data), n_(n), head_(1u << 16, -1), prev_(n, -1) {}

  size_t Find(size_t i, size_t lowest, size_t maxDistance, size_t maxLength, size_t* distance) {
    while (inserted_ < i) Insert(inserted_++);
    if (i + 3 > n_ || maxLength < 2) return 0;
    size_t best = 0;
    int steps = 0;
    for (int32_t c = head_[Hash(i)]; c >= 0 && steps < 64; c = prev_[c], ++steps) {
      size_t cand = static_cast<size_t>(c);
      if (cand < lowest || i - cand > maxDistance) break;
      size_t len = 0;
      while (len < maxLength && data_[cand + len] == data_[i + len]) ++len;
      if (len > best) {
        best = len;
        *distance = i - cand;
        if (len == maxLength) break;
      }
    }
    return best;
  }

 private:
  uint32_t Hash(size_t p) const {
    uint32_t v = data_[p] | (data_[p + 1] << 8) | (data_[p + 2] << 16);
    return (v * 2654435761u) >> 16;
  }
  void Insert(size_t p) {
    if (p + 3 > n_) return;
    uint32_t h = Hash(p);
    prev_[p] = head_[h];
    head_[h] = static_cast<int32_t>(p);
  }

  const uint8_t* data_;
  size_t n_;
  size_t inserted_ = 0;
  std::vector<int32_t> head_;
  std::vector<int32_t> prev_;
};

}  // namespace

void BitStreamWriter::BeginBlock() {
  blockStart_ = body_.size();
  Put16(&body_, 0);  // length, set by EndBlock
  body_.push_back(0);  // not read by the decoder
  flagPos_ = body_.size();
  body_.push_back(0);  // the first 8 flags
  flagUsed_ = 0;
  flagBits_ = 8;
}

void BitStreamWriter::Bit(uint32_t bit) {
  if (bit) body_[flagPos_ + flagUsed_ / 8] |= static_cast<uint8_t>(1u << (flagUsed_ % 8));
  if (++flagUsed_ == flagBits_) {
    flagPos_ = body_.size();
    Put16(&body_, 0);
    flagUsed_ = 0;
    flagBits_ = 16;
  }
}

void BitStreamWriter::Bits(uint32_t value, int n) {
  for (int i = n - 1; i >= 0; --i) Bit((value >> i) & 1u);
}

void BitStreamWriter::Length(uint32_t length) {
  if (length <= 5) {
    for (uint32_t l = 2; l < length; ++l) Bit(0);
    Bit(1);
  } else if (length <= 13) {
    Bits(0, 4);
    Bit(1);
    Bits(length - 6, 3);
  } else {
    Bits(0, 5);
    Byte(static_cast<uint8_t>(length - 14));
  }
}

void BitStreamWriter::Literal(uint8_t byte) {
  Bit(0);
  Byte(byte);
}

void BitStreamWriter::ShortMatch(uint32_t distance, uint32_t length) {
  Bit(1);
  Bit(0);
  Byte(static_cast<uint8_t>(distance));
  Length(length);
}

void BitStreamWriter::LongMatch(uint32_t distance, uint32_t length) {
  Bit(1);
  Bit(1);
  Bits(distance >> 8, 5);
  Byte(static_cast<uint8_t>(distance));
  Length(length);
}

void BitStreamWriter::Fill(uint8_t value, uint32_t count, bool longForm) {
  Bit(1);
  Bit(1);
  Bits(0, 5);
  Byte(1);
  uint32_t n = count - 14;
  if (!longForm && n < 16) {
    Bit(0);
    Bits(n, 4);
  } else {
    Bit(1);
    Bits(n >> 8, 4);
    Byte(static_cast<uint8_t>(n));
  }
  Byte(value);
}

void BitStreamWriter::EndBlock() {
  Bit(1);
  Bit(1);
  Bits(0, 5);
  Byte(0);
  size_t length = body_.size() - blockStart_ - 2;
  body_[blockStart_] = static_cast<uint8_t>(length);
  body_[blockStart_ + 1] = static_cast<uint8_t>(length >> 8);
}

void BitStreamWriter::Continue(uint8_t flag) { Byte(flag); }

Bytes BitStreamWriter::Stream(uint32_t unpacked) const {
  Bytes out;
  out.reserve(8 + body_.size());
  Put32(&out, unpacked);
  Put32(&out, 0);
  out.insert(out.end(), body_.begin(), body_.end());
  return out;
}

Bytes BitStreamWriter::PackedFile(uint32_t unpacked) const {
  Bytes stream = Stream(unpacked);
  Bytes out;
  out.reserve(4 + stream.size());
  Put32(&out, static_cast<uint32_t>(stream.size()));
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

TokenBlockWriter::TokenBlockWriter(uint8_t mode) : mode_(mode), block_{mode, 0, 0, 0} {}

void TokenBlockWriter::Match(uint32_t n, uint32_t d, uint8_t literal) {
  Put16(&block_, (d << mode_) | n);
  block_.push_back(literal);
}

void TokenBlockWriter::Literals(const uint8_t* bytes, uint32_t count) {
  Put16(&block_, count << mode_);
  block_.insert(block_.end(), bytes, bytes + count);
}

Bytes MultiBlockFile(const std::vector<TokenBlock>& blocks, uint32_t method) {
  uint32_t recordBytes = 0;
  uint32_t largest = 0;
  uint32_t total = 0;
  for (const TokenBlock& b : blocks) {
    recordBytes += 8 + static_cast<uint32_t>(b.packed.size());
    largest = std::max(largest, static_cast<uint32_t>(b.packed.size()));
    total += b.unpacked;
  }
  Bytes out;
  Put32(&out, 0x80000000u | method);
  Put32(&out, static_cast<uint32_t>(blocks.size()));
  Put32(&out, recordBytes);
  Put32(&out, largest);
  Put32(&out, total);
  for (const TokenBlock& b : blocks) {
    Put32(&out, static_cast<uint32_t>(b.packed.size()));
    Put32(&out, b.unpacked);
    out.insert(out.end(), b.packed.begin(), b.packed.end());
  }
  return out;
}

TokenBlock StoredBlock(const uint8_t* data, size_t n) {
  TokenBlock block;
  block.packed.assign(4 + n, 0);  // a zero mode word, then the bytes as they are
  if (n > 0) std::memcpy(block.packed.data() + 4, data, n);
  block.unpacked = static_cast<uint32_t>(n);
  return block;
}

Bytes SampleText(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"the ",     "party ",   "camp ", "sword ",   "of ",     "Velmarch ",
                                       "\n",       "monster ", "item=", "0x10088,", "      ", "script "};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    const char* w = kWords[rng() % 12];
    out.insert(out.end(), w, w + std::strlen(w));
    if (rng() % 50 == 0) out.insert(out.end(), 20 + rng() % 100, static_cast<uint8_t>(rng()));
    if (rng() % 7 == 0) out.push_back(static_cast<uint8_t>(rng()));
  }
  out.resize(n);
  return out;
}

Bytes PackSingle(const uint8_t* data, size_t n) {
  constexpr size_t kBlockOutput = 32768;  // keeps a block's length field well inside 16 bits
  constexpr size_t kWindow = 8191;
  constexpr size_t kMaxMatch = 269;
  constexpr size_t kMaxFill = 4109;
  BitStreamWriter w;
  Matcher matcher(data, n);
  size_t i = 0;
  for (;;) {
    w.BeginBlock();
    const size_t blockStart = i;
    while (i < n && i - blockStart < kBlockOutput) {
      size_t run = 1;
      while (i + run < n && run < kMaxFill && data[i + run] == data[i]) ++run;
      size_t distance = 0;
      size_t length = matcher.Find(i, 0, kWindow, std::min(kMaxMatch, n - i), &distance);
      if (run >= 14 && run > length) {
        w.Fill(data[i], static_cast<uint32_t>(run));
        i += run;
      } else if (length >= 3 || (length == 2 && distance < 256)) {
        if (distance < 256) {
          w.ShortMatch(static_cast<uint32_t>(distance), static_cast<uint32_t>(length));
        } else {
          w.LongMatch(static_cast<uint32_t>(distance), static_cast<uint32_t>(length));
        }
        i += length;
      } else {
        w.Literal(data[i]);
        ++i;
      }
    }
    w.EndBlock();
    if (i >= n) break;
    w.Continue(1);
  }
  return w.PackedFile(static_cast<uint32_t>(n));
}

Bytes PackMulti(const uint8_t* data, size_t n, size_t blockSize, uint8_t mode) {
  std::vector<TokenBlock> blocks;
  Matcher matcher(data, n);
  for (size_t start = 0; start < n; start += blockSize) {
    const size_t end = std::min(n, start + blockSize);
    if (mode == 0) {
      blocks.push_back(StoredBlock(data + start, end - start));
      continue;
    }
    const size_t maxN = (1u << mode) - 1;
    const size_t maxLiterals = (1u << (16 - mode)) - 1;
    TokenBlockWriter w(mode);
    size_t literalStart = start;
    auto flush = [&](size_t upTo) {
      while (literalStart < upTo) {
        size_t count = std::min(maxLiterals, upTo - literalStart);
        w.Literals(data + literalStart, static_cast<uint32_t>(count));
        literalStart += count;
      }
    };
    size_t i = start;
    while (i < end) {
      size_t distance = 0;
      // Each match is followed by one literal, which must lie inside the block.
      size_t room = end - i > 0 ? end - i - 1 : 0;
      size_t length = matcher.Find(i, start, maxLiterals + 1, std::min(maxN, room), &distance);
      if (length >= 3) {
        flush(i);
        w.Match(static_cast<uint32_t>(length), static_cast<uint32_t>(distance - 1), data[i + length]);
        i += length + 1;
        literalStart = i;
      } else {
        ++i;
      }
    }
    flush(end);
    blocks.push_back(TokenBlock{w.Block(), static_cast<uint32_t>(end - start)});
  }
  return MultiBlockFile(blocks, 1);
}

}  // namespace lz
