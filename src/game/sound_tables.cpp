#include "game/sound_tables.h"

#include <cstdlib>
#include <cstring>

#include "libmisc/csvtable.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/file.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"
#include "libmisc/scriptvalue.h"
#include "sound/sound.h"
#include "sound/sound_area.h"
#include "sound/sound_front_end.h"
#include "table/script_text.h"
#include "table/table_file.h"

namespace {

constexpr int32_t kSeFields = 10;
constexpr int32_t kSeFieldSize = 64;

// An integer field of a setbl.tbl row through the text's own symbols; absent: the default.
int32_t Field(ScrOperatorBase* scripts, int32_t key, char (*fields)[kSeFieldSize], int32_t count, int32_t index,
              int32_t absent) {
  return index < count ? scripts->GetValueInt(key, fields[index], nullptr, nullptr) : absent;
}

// False when the row's number names nothing the text knows (a damaged row).
bool ReadSERow(SoundFrontEnd* f, ScrOperatorBase* scripts, int32_t key, char (*fields)[kSeFieldSize], int32_t count) {
  ScrValueStatus = 0;
  const int32_t number = scripts->GetValueInt(key, fields[0], nullptr, nullptr);
  if (ScrValueStatus != 0) return false;
  if (number < 0 || number >= kSeTableSize) {
    ErrorLog("SE Table Set No Okasi\n");
    return true;
  }
  SETableEntry& e = f->seTable[number];
  if (e.name[0]) ErrorLog("SE Table Taju Teigi\n");
  e = SETableEntry{};
  CopyTableName(e.name, fields[1]);
  e.reserved = static_cast<int8_t>(Field(scripts, key, fields, count, 2, 0));
  e.volume = static_cast<int8_t>(Field(scripts, key, fields, count, 3, 0));
  e.pitchStep = Field(scripts, key, fields, count, 4, 0);
  e.positionless = static_cast<int8_t>(Field(scripts, key, fields, count, 5, 0));
  e.maxPlaying = Field(scripts, key, fields, count, 6, 0);
  e.refuseAtLimit = static_cast<int8_t>(Field(scripts, key, fields, count, 7, 0));
  e.retriggerInterval = static_cast<int8_t>(Field(scripts, key, fields, count, 8, 1));
  e.reverbSend = Field(scripts, key, fields, count, 9, 0) != 0 ? 1 : 0;
  return true;
}

bool DataRow(const CsvTextReader* csv, int32_t row) {
  const char* first = TableCell(csv, row, 0);
  return first[0] != '\0' && first[0] != '/';
}

}  // namespace

int32_t LoadSETable(SoundFrontEnd* f, ScrOperatorBase* scripts, const char* path) {
  std::memset(f->seTable, 0, sizeof f->seTable);
  if (!scripts || !path) return 0;
  int32_t mode = -1;
  scripts->OpenMode(kScrNormalMode, &mode);
  const int32_t key = scripts->LoadText(path, mode);
  if (key < 0) {
    // Without its table the game plays no sound effect.
    if (!FileExists(path)) LogRefusedFile(path, "not found");
    scripts->CloseMode(mode);
    return 0;
  }
  char fields[kSeFields][kSeFieldSize];
  char* buffers[kSeFields + 1];
  for (int32_t i = 0; i < kSeFields; ++i) buffers[i] = fields[i];
  buffers[kSeFields] = nullptr;
  char line[256];
  int32_t rows = 0, damaged = -1;
  // The symbol files it includes, and the first row's name that none of them defines: the fault
  // may be in either file, so its line names both.
  char includes[128] = "";
  char undefined[kSeFieldSize] = "";
  for (int32_t i = 0; scripts->LineExists(key, i); ++i) {
    std::memset(fields, 0, sizeof fields);
    scripts->ReadLineTokens(key, i, line, sizeof line, 1, kSeFieldSize, buffers);
    // The fields run up to the line's end token or the first empty one.
    int32_t count = 0;
    while (count < kSeFields && fields[count][0] && std::strcmp(fields[count], "\r\n") != 0) ++count;
    const bool include = count > 0 && fields[0][0] == '#';
    if (include && count > 1 && std::strlen(includes) + std::strlen(fields[1]) + 3 < sizeof includes) {
      if (includes[0]) std::strcat(includes, ", ");
      std::strcat(includes, fields[1]);
    }
    if (count >= 3 && ReadSERow(f, scripts, key, fields, count)) {
      ++rows;
    } else if (count > 0 && !include && damaged < 0) {
      damaged = i;
      const unsigned char lead = static_cast<unsigned char>(fields[0][0]);
      if (count >= 3 && (lead == '_' || (lead | 0x20u) - 'a' < 26u)) SafeCopyString(undefined, fields[0], sizeof undefined);
    }
  }
  for (char& c : includes)
    if (c == '"') c = ' ';
  if (rows == 0)
    LogRefusedFile(path, "no sound effect rows in it");
  else if (damaged >= 0 && undefined[0] && includes[0])
    LogRefusedFile(path, "damaged at its row %d or in %s, which it includes (its name %s is defined in neither)",
                   damaged + 1, includes, undefined);
  else if (damaged >= 0)
    LogRefusedFile(path, "damaged at its row %d (no sound number and file name begin it)", damaged + 1);
  scripts->ReleaseText(key, 0);
  scripts->CloseMode(mode);
  return 1;
}

int32_t LoadVoiceTable(SoundFrontEnd* f, ScrOperatorBase* scripts) {
  TableSymbolText numbers(scripts, "script/inccc.scp");
  TableSymbolText names(scripts, "script/inccc2.scp");
  CsvTextReader csv{};
  if (!TableOpenNeeded(&csv, "text/voice.csv")) return 0;
  for (int32_t row = 0; row < csv.rows; ++row) {
    if (!DataRow(&csv, row)) continue;
    const int32_t index = names.Int(TableCell(&csv, row, 0));
    if (index < 0 || index >= kVoiceTableSize) continue;
    VoiceTableEntry& e = f->voiceTable[index];
    CopyTableName(e.name, TableCell(&csv, row, 1));
    e.reserved = TableDecimalInt(TableCell(&csv, row, 2));
    e.volume = static_cast<int8_t>(TableDecimalInt(TableCell(&csv, row, 3)));
    e.positionless = static_cast<int8_t>(TableDecimalInt(TableCell(&csv, row, 4)));
    e.samePlayingPolicy = static_cast<int8_t>(names.Int(TableCell(&csv, row, 5)));
    e.voiceNumber = numbers.Int(TableCell(&csv, row, 6));
    e.reverbSend = numbers.Int(TableCell(&csv, row, 7)) != 0 ? 1 : 0;
  }
  TableFree(&csv);
  return 1;
}

int32_t LoadSoundEnvTable(SoundFrontEnd* f, ScrOperatorBase* scripts) {
  for (SoundEnvRecord& r : f->soundEnvTable) SetSoundEnvDefaults(&r);
  TableSymbolText symbols(scripts, "script/inccc2.scp");
  CsvTextReader csv{};
  if (!TableOpenNeeded(&csv, "text/soundefx.csv")) return 0;
  for (int32_t row = 0; row < csv.rows; ++row) {
    if (!DataRow(&csv, row)) continue;
    const int32_t index = symbols.Int(TableCell(&csv, row, 0));
    // A negative index from the file would write before the table.
    if (index < 0 || index >= kSoundEnvRecords) continue;
    SoundEnvRecord& r = f->soundEnvTable[index];
    const char* alias = TableCell(&csv, row, 1);
    r.alias = alias[0] == '\0' || alias[0] == '/' ? -1 : TableDecimalInt(alias);
    for (int32_t p = 0; p < kSoundEnvParams; ++p)
      r.params[p] = static_cast<float>(std::atof(TableCell(&csv, row, 2 + p)));
  }
  TableFree(&csv);
  return 1;
}

int32_t InitSoundFrontEnd(SoundFrontEnd* f, ScrOperatorBase* scripts) {
  ResetSoundFrontEnd(f, &GetSoundArea().rootEngine, GetPathState());
  char path[260];
  SafeFormat(path, sizeof path, "%s/%s", GetPathState()->dataFolder, "text/setbl.tbl");
  if (!LoadSETable(f, scripts, path)) return 0;
  if (!LoadVoiceTable(f, scripts)) return 0;
  if (!LoadSoundEnvTable(f, scripts)) return 0;
  f->currentSoundEnv = 0;
  return 1;
}
