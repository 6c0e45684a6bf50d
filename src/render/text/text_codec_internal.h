// The font renderer's installation of the process-wide dictionaries.
#pragma once
#include <cstdint>

enum TextDictionaryKind : int32_t { kDictSjisToUtf8 = 0, kDictUtf8ToSjis = 1 };
// Frees the dictionary of that kind and keeps data (a MemAlloc block) in its place.
void ReplaceTextDictionary(TextDictionaryKind kind, uint8_t* data, int64_t size);
