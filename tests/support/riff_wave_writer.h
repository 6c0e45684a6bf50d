// Builds RIFF WAVE byte images chunk by chunk, for tests of the WAVE reader and of loading.
// Chunks are written in the order added, each as declared (a size may be given that differs
// from the bytes, to make truncated or lying images).
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class RiffWaveWriter {
 public:
  // A chunk of any id with its bytes; declaredSize < 0: the bytes' own size.
  RiffWaveWriter& Chunk(const char* id, const std::vector<uint8_t>& bytes, int64_t declaredSize = -1) {
    out_.insert(out_.end(), id, id + 4);
    Put32(declaredSize < 0 ? static_cast<uint32_t>(bytes.size()) : static_cast<uint32_t>(declaredSize));
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // A 16-byte fmt chunk; blockAlign 0xFFFF: channels x bits / 8.
  RiffWaveWriter& Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t blockAlign = 0xFFFF) {
    return Chunk("fmt ", FmtBytes(tag, channels, rate, bits, blockAlign));
  }
  // A 40-byte extensible fmt chunk.
  RiffWaveWriter& FmtExtensible(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t validBits, uint32_t mask,
                                uint8_t subFormatFirst = 1) {
    std::vector<uint8_t> b = FmtBytes(0xFFFE, channels, rate, bits, 0xFFFF);
    Append16(b, 22);
    Append16(b, validBits);
    Append32(b, mask);
    std::vector<uint8_t> guid(16, 0);
    guid[0] = subFormatFirst;
    b.insert(b.end(), guid.begin(), guid.end());
    return Chunk("fmt ", b);
  }
  RiffWaveWriter& Data(const std::vector<uint8_t>& pcm, int64_t declaredSize = -1) {
    return Chunk("data", pcm, declaredSize);
  }
  RiffWaveWriter& Fact(uint32_t frames) {
    std::vector<uint8_t> b;
    Append32(b, frames);
    return Chunk("fact", b);
  }
  struct Loop {
    uint32_t start, end;
  };
  // A sampler chunk with these loops; size < 0: the full 36 + 24 x loops bytes, else cut or
  // padded to size.
  RiffWaveWriter& Smpl(const std::vector<Loop>& loops, int64_t size = -1) {
    std::vector<uint8_t> b(36, 0);
    uint32_t n = static_cast<uint32_t>(loops.size());
    std::memcpy(b.data() + 28, &n, 4);
    for (const Loop& l : loops) {
      std::vector<uint8_t> rec(24, 0);
      std::memcpy(rec.data() + 8, &l.start, 4);
      std::memcpy(rec.data() + 12, &l.end, 4);
      b.insert(b.end(), rec.begin(), rec.end());
    }
    if (size >= 0) b.resize(static_cast<size_t>(size), 0);
    return Chunk("smpl", b);
  }

  // "RIFF", the size, "WAVE" and the chunks.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> image = {'R', 'I', 'F', 'F'};
    Append32(image, static_cast<uint32_t>(out_.size() + 4));
    image.insert(image.end(), {'W', 'A', 'V', 'E'});
    image.insert(image.end(), out_.begin(), out_.end());
    return image;
  }

  // Frames of 16-bit PCM: a ramp, so copies can be checked sample by sample.
  static std::vector<uint8_t> Pcm16(int channels, int frames) {
    std::vector<uint8_t> b;
    for (int i = 0; i < channels * frames; ++i) Append16(b, static_cast<uint16_t>(i * 37));
    return b;
  }

  static void Append16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  }
  static void Append32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }

 private:
  static std::vector<uint8_t> FmtBytes(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                       uint32_t blockAlign) {
    uint16_t align = blockAlign == 0xFFFF ? static_cast<uint16_t>(channels * bits / 8) : static_cast<uint16_t>(blockAlign);
    std::vector<uint8_t> b;
    Append16(b, tag);
    Append16(b, channels);
    Append32(b, rate);
    Append32(b, rate * align);
    Append16(b, align);
    Append16(b, bits);
    return b;
  }
  void Put32(uint32_t v) { Append32(out_, v); }

  std::vector<uint8_t> out_;
};
