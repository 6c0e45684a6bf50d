// The voice lines' file names by voice number ("text/voice.csv", columns 0 and 1): what the
// caption timings need to find a line's length in the sound-effect info table.
#pragma once
#include <cstdint>

class ScrOperatorBase;
struct SeInfoTable;

constexpr int32_t kVoiceNumbers = 10001;  // voice numbers 0..10000
constexpr int32_t kVoiceNameBytes = 32;

struct VoiceNameTable {
  char (*names)[kVoiceNameBytes];  // kVoiceNumbers names; empty: no line; null before a load
};

// Frees the old names and reads the table; column 0 may name a symbol of "script/inccc2.scp"
// (scripts may be null: numbers only). False, with no names, when the table cannot be opened.
bool LoadVoiceNames(VoiceNameTable* table, ScrOperatorBase* scripts);
void VoiceNamesFree(VoiceNameTable* table);
// The file name of a voice number; null when the number is outside 0..10000 or has no line.
const char* VoiceName(const VoiceNameTable* table, int32_t voice);
// The line's length in ms from the sound-effect info table; 0 when unknown.
int32_t VoiceLengthMs(const VoiceNameTable* names, const SeInfoTable* info, int32_t voice);
