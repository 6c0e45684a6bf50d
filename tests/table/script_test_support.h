// A script-text manager over a temporary data folder, with the fixture token modes at hand.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "support/temp_dir.h"
#include "table/script_text.h"

// Lines joined with CR LF, each line ended (the texts' line end).
inline std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

inline std::string FixturePath(const char* name) { return std::string(VELMARCH_TABLE_DATA) + "/" + name; }

class ScriptTexts {
 public:
  ScriptTexts() : manager(std::make_unique<ScrOperatorBase>()), dir("script") {
    MemInit();
    if (!FileSystemStarted()) FileSystemStart();
    manager->Init();
    const std::string root = dir.path() + "/";
    SafeRoot(root);
  }
  ~ScriptTexts() { manager->Shutdown(); }

  int32_t Normal() const {
    int32_t index = -1;
    manager->OpenMode(kScrNormalMode, &index);
    manager->CloseMode(index);
    return index;
  }
  // A mode from one of the fixture files.
  int32_t FixtureMode(const char* file, const char* name) const {
    return manager->LoadModeFile(FixturePath(file).c_str(), name);
  }
  // Writes a text under the data folder and loads it.
  int32_t Load(const std::string& relative, const std::string& text, int32_t mode) const {
    return manager->LoadText(dir.Write(relative, text).c_str(), mode);
  }
  // Every token of a text, one call at a time.
  std::vector<std::string> Tokens(int32_t mode, const std::string& text, bool strip, bool lineEnds = false,
                                  bool keepBackslashes = false) const {
    std::vector<std::string> tokens;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    char buffer[256];
    char* outs[1] = {buffer};
    while (p) {
      p = manager->GetToken(mode, p, static_cast<int32_t>(end - p), strip, outs, sizeof buffer, 1, lineEnds, 0, 1,
                            keepBackslashes, nullptr);
      if (p || buffer[0]) tokens.push_back(buffer);
    }
    return tokens;
  }

  std::unique_ptr<ScrOperatorBase> manager;
  TempDir dir;

 private:
  void SafeRoot(const std::string& root) {
    root.copy(manager->dataRoot, sizeof manager->dataRoot - 1);
    manager->dataRoot[std::min(root.size(), sizeof manager->dataRoot - 1)] = '\0';
  }
};
