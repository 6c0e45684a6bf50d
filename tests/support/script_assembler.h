// Writes compiled event-script files for tests: the data tools' script writer, with the file
// written under a temporary data root and expression texts compiled as script files carry them.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "table/calc_text.h"
#include "writers/script_writer.h"

namespace script_asm {

using scp::kExpr;
using scp::kFloat;
using scp::kInt;
using scp::kText;
using Code = scp::Code;
using Function = scp::Function;

class File : public scp::File {
 public:
  // Writes "script/<name>.bin" under the data root.
  std::string Write(const TempDir& root, const std::string& name, uint32_t version = 0) const {
    return root.Write("script/" + name + ".bin", Build(version));
  }
};

// An expression text compiled as script files carry it; throws when it does not compile.
inline std::vector<uint8_t> Compile(CalcText& calc, const char* text, CalcSymbolCallback callback = nullptr,
                                    void* context = nullptr) {
  uint8_t program[256];
  const int32_t n = calc.Compile(program, text, sizeof program, 1, nullptr, callback, context);
  if (n <= 0) throw std::runtime_error(std::string("does not compile: ") + text);
  return std::vector<uint8_t>(program, program + n);
}

}  // namespace script_asm
