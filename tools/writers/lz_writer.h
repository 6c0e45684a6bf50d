// Writers of packed files for tests and benchmarks: a token-level writer of the bit-stream
// form, a token-level writer of method-1 blocks, and simple greedy encoders for both forms.
// Plain standard C++ only, so benchmarks can build it without the test framework.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lz {

using Bytes = std::vector<uint8_t>;

// Writes a bit-stream token by token. Flag words are placed where the decoder refills them:
// right after the last bit of the previous word was written.
class BitStreamWriter {
 public:
  void BeginBlock();
  void Literal(uint8_t byte);
  // distance 0-255 (short form); length 2-269.
  void ShortMatch(uint32_t distance, uint32_t length);
  // distance 2-8191 (long form); length 2-269.
  void LongMatch(uint32_t distance, uint32_t length);
  // count 14-4109; the short form (4 bits) when count - 14 < 16 unless longForm.
  void Fill(uint8_t value, uint32_t count, bool longForm = false);
  // The end-of-block token; sets the block's length field.
  void EndBlock();
  // A continuation byte (0: no further block).
  void Continue(uint8_t flag);
  // The bytes written after the 8-byte head so far.
  const Bytes& Body() const { return body_; }
  // The bit-stream: U, a zero word, the blocks.
  Bytes Stream(uint32_t unpacked) const;
  // The packed file: the stream's length, then the stream.
  Bytes PackedFile(uint32_t unpacked) const;

 private:
  void Bit(uint32_t bit);
  void Bits(uint32_t value, int n);
  void Byte(uint8_t value) { body_.push_back(value); }
  void Length(uint32_t length);

  Bytes body_;
  size_t blockStart_ = 0;  // offset of the block's length field
  size_t flagPos_ = 0;     // offset of the current flag word
  int flagUsed_ = 0;
  int flagBits_ = 0;
};

// Writes the tokens of one method-1 block of mode m (1-15).
class TokenBlockWriter {
 public:
  explicit TokenBlockWriter(uint8_t mode);
  // n bytes from distance d + 1 back, then one literal byte.
  void Match(uint32_t n, uint32_t d, uint8_t literal);
  // Up to (1 << (16 - mode)) - 1 literal bytes in one token.
  void Literals(const uint8_t* bytes, uint32_t count);
  void Raw(uint8_t byte) { block_.push_back(byte); }
  const Bytes& Block() const { return block_; }

 private:
  uint8_t mode_;
  Bytes block_;
};

struct TokenBlock {
  Bytes packed;       // the P bytes (mode byte, three spare bytes, tokens)
  uint32_t unpacked;  // Q
};

// The multi-block file: head (0x80000000 | method, N, bytes of the records, largest P, total
// unpacked) and the block records.
Bytes MultiBlockFile(const std::vector<TokenBlock>& blocks, uint32_t method = 1);
// A stored block (mode 0).
TokenBlock StoredBlock(const uint8_t* data, size_t n);

// Text-like sample data: words, numbers, runs and stray bytes, as game tables and scripts are.
Bytes SampleText(size_t n, uint32_t seed);

// Greedy encoders. The bit-stream form holds at most 4,120,832 bytes.
Bytes PackSingle(const uint8_t* data, size_t n);
Bytes PackMulti(const uint8_t* data, size_t n, size_t blockSize = 65536, uint8_t mode = 8);

}  // namespace lz
