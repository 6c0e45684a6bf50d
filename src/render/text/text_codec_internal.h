// The font renderer's installation of the process-wide dictionaries.
#pragma once
#include <cstdint>

// Double-byte Shift-JIS codes: 46 lead bytes (0x81-0x9F, 0xE0-0xEE) of 188 trail bytes each.
// The S-JIS to UTF-8 table has one 4-byte entry per code. The UTF-8 to S-JIS table's keys are
// distinct UTF-8 sequences of at most three bytes, so it has at most one 8-byte entry per code
// point below 0x10000 (several characters may share a Shift-JIS form). Both follow a 4-byte count.
constexpr int64_t kSjisDoubleByteCodes = 46 * 188;
constexpr int64_t kSjisUtf8DictionaryMaxBytes = 4 + kSjisDoubleByteCodes * 4;
constexpr int64_t kUtf8SjisDictionaryMaxBytes = 4 + int64_t{0x10000} * 8;

enum TextDictionaryKind : int32_t { kDictSjisToUtf8 = 0, kDictUtf8ToSjis = 1 };
// Frees the dictionary of that kind and keeps data (a MemAlloc block) in its place.
void ReplaceTextDictionary(TextDictionaryKind kind, uint8_t* data, int64_t size);
