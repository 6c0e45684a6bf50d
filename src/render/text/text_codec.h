// Conversions between Shift-JIS and UTF-8, and a guess at a text's encoding. The two
// dictionaries are process-wide buffers read whole from the font folder; the routines take
// them as they are (with their sizes, so a short file is never read past its end).
#pragma once
#include <cstdint>

// A dictionary file held in memory.
struct TextDictionary {
  const uint8_t* data;
  int64_t size;
};

// Bytes consumed, 0 at the end of the text.
int32_t DecodeUtf8Char(uint32_t* code, const char* text);
// Bytes of the text consumed (1 or 2), 0 when the text ends. out gets a NUL-terminated UTF-8
// form of at most 4 bytes.
int32_t SjisCharToUtf8(const char* text, const TextDictionary* sjisToUtf8, char out[5]);
// Bytes written; out holds 255 bytes and a NUL.
int32_t Utf8ToSjis(char* out, const char* text, const TextDictionary* utf8ToSjis);
// 0 empty, 1 ASCII only, 2 Shift-JIS, 3 UTF-8.
int32_t DetectTextEncoding(const char* text);

// The process-wide dictionaries (null data when not loaded).
const TextDictionary* SjisUtf8Dictionary();
const TextDictionary* Utf8SjisDictionary();
