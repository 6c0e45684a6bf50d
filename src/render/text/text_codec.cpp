#include "render/text/text_codec.h"

#include <algorithm>
#include <cstring>

#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "render/render_area.h"
#include "render/text/text_codec_internal.h"

namespace {

// The white square U+25A0 in UTF-8 and in Shift-JIS.
constexpr char kSquareUtf8[] = "\xE2\x96\xA0";
constexpr uint8_t kSquareSjis[2] = {0x81, 0xA1};
constexpr int32_t kSjisOutBytes = 255;

// The entry count of a dictionary, clamped to the entries its bytes hold.
int64_t Entries(const TextDictionary* dict, int64_t entryBytes) {
  if (!dict || !dict->data || dict->size < 4) return 0;
  return std::min<int64_t>(ReadLeU32(dict->data), (dict->size - 4) / entryBytes);
}

bool SjisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEE); }
bool SjisTrail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
bool Continuation(uint8_t b) { return b >= 0x80 && b <= 0xBF; }

// Length of a UTF-8 sequence by its lead byte, 0 for a byte that cannot lead a sequence of
// two to four bytes.
int32_t SequenceLength(uint8_t b) {
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 0;
}

// Shift-JIS bytes of a packed UTF-8 key; null when the key is not in the dictionary.
const uint8_t* LookUp(const TextDictionary* dict, uint32_t key) {
  const int64_t n = Entries(dict, 8);
  const uint8_t* entries = dict->data + 4;
  auto keyAt = [&](int64_t i) { return ReadLeU32(entries + i * 8); };
  // The first entry whose key is not below the wanted one, in falling strides.
  int64_t i = 0;
  for (const int64_t stride : {1000, 100, 10, 1})
    while (i + stride - 1 < n && keyAt(i + stride - 1) < key) i += stride;
  if (i >= n || keyAt(i) != key) return nullptr;
  return entries + i * 8 + 4;
}

}  // namespace

int32_t DecodeUtf8Char(uint32_t* code, const char* text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  *code = 0;
  const uint8_t b = p[0];
  if (b == 0) return 0;
  if (b < 0x80) {
    *code = b;
    return 1;
  }
  int32_t follow;
  uint32_t value;
  if ((b & 0xE0) == 0xC0) {
    follow = 1;
    value = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    follow = 2;
    value = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    follow = 3;
    value = b & 0x07;
  } else if ((b & 0xFC) == 0xF8) {
    follow = 4;
    value = b & 0x03;
  } else {
    *code = 0x25A0;
    return 1;
  }
  for (int32_t i = 1; i <= follow; ++i) {
    if (p[i] == 0) return 0;  // a truncated sequence ends the text
    value = value << 6 | (p[i] & 0x3F);
  }
  *code = value;
  return follow + 1;
}

int32_t SjisCharToUtf8(const char* text, const TextDictionary* sjisToUtf8, char out[5]) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  std::memset(out, 0, 5);
  const uint8_t b = p[0];
  if (b == 0) return 0;
  if (SjisLead(b)) {
    if (p[1] == 0) return 0;
    if (SjisTrail(p[1])) {
      const int32_t row = b <= 0x9F ? b - 0x81 : b - 0xC1;
      const int32_t column = p[1] <= 0x7E ? p[1] - 0x40 : p[1] - 0x41;
      const int64_t index = static_cast<int64_t>(row) * 188 + column;
      if (index < Entries(sjisToUtf8, 4))
        std::memcpy(out, sjisToUtf8->data + 4 + index * 4, 4);
      else
        std::memcpy(out, kSquareUtf8, 3);
      return 2;
    }
  }
  if (b >= 0xA1 && b <= 0xBF) {
    out[0] = '\xEF';
    out[1] = '\xBD';
    out[2] = static_cast<char>(b);
  } else if (b >= 0xC0 && b <= 0xDF) {
    out[0] = '\xEF';
    out[1] = '\xBE';
    out[2] = static_cast<char>(b - 0x40);
  } else {
    out[0] = static_cast<char>(b);
  }
  return 1;
}

int32_t Utf8ToSjis(char* out, const char* text, const TextDictionary* utf8ToSjis) {
  out[0] = 0;
  if (!text || !utf8ToSjis || !utf8ToSjis->data) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
  int32_t written = 0;
  // Appends a whole character, or reports that it does not fit.
  auto put = [&](const uint8_t* bytes, int32_t count) {
    if (written + count > kSjisOutBytes) return false;
    std::memcpy(out + written, bytes, static_cast<size_t>(count));
    written += count;
    return true;
  };
  while (*p) {
    const uint8_t b = *p;
    if (b < 0x80) {
      if (!put(p, 1)) break;
      ++p;
      continue;
    }
    if (Continuation(b)) {
      if (!put(kSquareSjis, 2)) break;
      ++p;
      continue;
    }
    if (b >= 0xF0) {
      if (!put(kSquareSjis, 2)) break;
      int32_t used = 1;
      while (used < 6 && p[used] != 0 && Continuation(p[used])) ++used;
      p += used;
      continue;
    }
    const int32_t length = b >= 0xE0 ? 3 : 2;
    uint32_t key = static_cast<uint32_t>(b) << 24;
    bool truncated = false;
    for (int32_t i = 1; i < length; ++i) {
      if (p[i] == 0) {
        truncated = true;
        break;
      }
      key |= static_cast<uint32_t>(p[i]) << (24 - 8 * i);
    }
    if (truncated) break;
    uint8_t single;
    if (key >= 0xEFBDA100u && key <= 0xEFBDBF00u) {
      single = static_cast<uint8_t>(key >> 8);
      if (!put(&single, 1)) break;
    } else if (key >= 0xEFBE8000u && key <= 0xEFBE9F00u) {
      single = static_cast<uint8_t>((key >> 8) + 0x40);
      if (!put(&single, 1)) break;
    } else if (const uint8_t* sjis = LookUp(utf8ToSjis, key)) {
      int32_t count = 0;
      while (count < 4 && sjis[count] != 0) ++count;
      if (!put(sjis, count)) break;
    } else if (!put(kSquareSjis, 2)) {
      break;
    }
    p += length;
  }
  out[written] = 0;
  return written;
}

int32_t DetectTextEncoding(const char* text) {
  if (!text || !*text) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return 3;
  int64_t ascii = 0, halfKana = 0, sequences = 0, codes = 0;
  size_t i = 0;
  while (p[i]) {
    const uint8_t b = p[i];
    const uint8_t next = p[i + 1];
    if (b >= 0x20 && b <= 0x7E) {
      ++ascii;
      ++i;
      continue;
    }
    if (b >= 0xA1 && b <= 0xDF && !Continuation(next)) {
      ++halfKana;
      ++i;
      continue;
    }
    if ((b & 0xE0) == 0xC0 && Continuation(next)) return 3;
    if (b >= 0x81 && b <= 0x9F && SjisTrail(next)) return 2;
    if ((b & 0xF8) == 0xF0) return 3;
    if ((b & 0xF0) != 0xE0) {
      ++i;
      continue;
    }
    // Ambiguous: read on as UTF-8 and as Shift-JIS and see which holds.
    size_t u = i;
    int64_t utfKana = 0;
    for (;;) {
      const int32_t length = SequenceLength(p[u]);
      if (!length) break;
      int32_t k = 1;
      while (k < length && Continuation(p[u + k])) ++k;
      if (k < length) break;
      ++sequences;
      if (p[u] == 0xE3 && p[u + 1] >= 0x81 && p[u + 1] <= 0x83) ++utfKana;
      u += static_cast<size_t>(length);
    }
    size_t s = i;
    int64_t sjisKana = 0;
    for (;;) {
      const uint8_t lead = p[s];
      if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF)) || !SjisTrail(p[s + 1])) break;
      ++codes;
      const uint32_t code = static_cast<uint32_t>(lead) << 8 | p[s + 1];
      if (code >= 0x829F && code <= 0x8394) ++sjisKana;
      s += 2;
    }
    if (u == i && s == i) {
      ++i;
      continue;
    }
    const bool utfEnd = p[u] == 0, sjisEnd = p[s] == 0;
    if (utfEnd && !sjisEnd) return 3;
    if (sjisEnd && !utfEnd) return 2;
    return sjisKana > utfKana ? 2 : 3;
  }
  if (sequences) return sequences >= codes ? 3 : 2;
  if (codes || halfKana) return 2;
  return ascii ? 1 : 0;
}

const TextDictionary* SjisUtf8Dictionary() { return &GetRenderArea().sjisUtf8; }
const TextDictionary* Utf8SjisDictionary() { return &GetRenderArea().utf8Sjis; }

void ReplaceTextDictionary(TextDictionaryKind kind, uint8_t* data, int64_t size) {
  RenderArea& area = GetRenderArea();
  TextDictionary& dict = kind == kDictSjisToUtf8 ? area.sjisUtf8 : area.utf8Sjis;
  if (dict.data) MemFree(const_cast<uint8_t*>(dict.data));
  dict.data = data;
  dict.size = size;
}
