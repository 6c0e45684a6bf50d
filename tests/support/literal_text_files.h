// Literal texts for a test, written as the game's two files (the enum header and the CSV of
// name and text) and read through the loader into the literal-text array; the earlier texts
// come back when it goes.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "libmisc/filesystem.h"
#include "libmisc/libmisc_area.h"
#include "libmisc/literal.h"
#include "support/capture.h"
#include "support/temp_dir.h"

class LiteralTextFiles {
 public:
  // (number, text) pairs; the texts may hold commas only when quoted by the caller.
  explicit LiteralTextFiles(const std::vector<std::pair<int32_t, std::string>>& texts) : dir_("literals") {
    std::string header = "enum {\n";
    std::string csv;
    for (const auto& [n, text] : texts) {
      const std::string name = "LT_TEST_" + std::to_string(n);
      header += " " + name + " = " + std::to_string(n) + ",\n";
      csv += name + "," + text + "\n";
    }
    header += "};\n";
    const std::string h = dir_.Write("inc/enum_rl.h", header);
    const std::string c = dir_.Write("system/lit_rtxt.csv", csv);
    LibmiscArea& area = GetLibmiscArea();
    for (int32_t i = 0; i < kLiteralTextCount; ++i) saved_.push_back(area.literalTexts[i]);
    // The reader needs the file system; one already running is left as it is.
    const bool started = FileSystemStarted();
    if (!started) CaptureStdout([] { FileSystemStart(); });
    loaded = FillLiteralTexts(h.c_str(), c.c_str(), area.literalTexts, kLiteralTextCount, &kept_);
    if (!started) FileSystemEnd();
  }
  ~LiteralTextFiles() {
    LibmiscArea& area = GetLibmiscArea();
    for (int32_t i = 0; i < kLiteralTextCount; ++i) area.literalTexts[i] = saved_[static_cast<size_t>(i)];
    LiteralTextTableFree(&kept_);
  }
  LiteralTextFiles(const LiteralTextFiles&) = delete;
  LiteralTextFiles& operator=(const LiteralTextFiles&) = delete;

  bool loaded = false;

 private:
  TempDir dir_;
  LiteralTextTable kept_{};
  std::vector<const char*> saved_;
};
