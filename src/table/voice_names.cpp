#include "table/voice_names.h"

#include <cstring>

#include "libmisc/heap.h"
#include "table/scene_voice.h"
#include "table/table_file.h"

namespace {
constexpr const char* kVoiceTable = "text/voice.csv";
}  // namespace

bool LoadVoiceNames(VoiceNameTable* table, ScrOperatorBase* scripts) {
  VoiceNamesFree(table);
  TableSymbolText symbols(scripts, "script/inccc2.scp");
  CsvTextReader csv{};
  if (!TableOpen(&csv, kVoiceTable)) return false;
  table->names = static_cast<char (*)[kVoiceNameBytes]>(MemCalloc(kVoiceNumbers, kVoiceNameBytes));
  if (!table->names) {
    TableFree(&csv);
    return false;
  }
  for (int32_t row = 0; row < csv.rows; ++row) {
    if (!TableIsDataRow(&csv, row)) continue;
    const int32_t voice = symbols.Int(TableCell(&csv, row, 0));
    if (voice < 0 || voice >= kVoiceNumbers) continue;
    // The extension goes with the last '.'.
    const char* name = TableCell(&csv, row, 1);
    const char* dot = std::strrchr(name, '.');
    size_t length = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
    if (length > kVoiceNameBytes - 1) length = kVoiceNameBytes - 1;
    char* out = table->names[voice];
    std::memcpy(out, name, length);
    out[length] = 0;
  }
  TableFree(&csv);
  return true;
}

void VoiceNamesFree(VoiceNameTable* table) {
  MemFree(table->names);
  table->names = nullptr;
}

const char* VoiceName(const VoiceNameTable* table, int32_t voice) {
  if (!table || !table->names || voice < 0 || voice >= kVoiceNumbers) return nullptr;
  const char* name = table->names[voice];
  return name[0] ? name : nullptr;
}

int32_t VoiceLengthMs(const VoiceNameTable* names, const SeInfoTable* info, int32_t voice) {
  const char* name = VoiceName(names, voice);
  return name && info ? SeInfoFind(info, name) : 0;
}
