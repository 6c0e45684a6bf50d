// Writes compiled event-script files for tests: statements with tagged arguments, labels whose
// jump offsets are counted from the end of the jumping statement (or from a table argument's
// own tag), inline blocks, text lists, and the file with its header and function table.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "libmisc/le_bytes.h"
#include "support/temp_dir.h"
#include "table/calc_text.h"

namespace script_asm {

constexpr uint16_t kInt = 0x82DD, kFloat = 0x82DE, kText = 0x82DF, kExpr = 0x82E0;

// The statements of one function or of one inline block.
class Code {
 public:
  // Starts a statement.
  Code& Op(uint16_t opcode) {
    U16(opcode);
    statementEnds_.push_back(bytes_.size());
    return *this;
  }
  Code& Int(int32_t v) {
    U16(kInt);
    U32(static_cast<uint32_t>(v));
    return Arg();
  }
  Code& Float(float v) {
    U16(kFloat);
    uint8_t b[4];
    WriteLeF32(b, v);
    bytes_.insert(bytes_.end(), b, b + 4);
    return Arg();
  }
  Code& Text(const std::string& text) {
    U16(kText);
    U32(static_cast<uint32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return Arg();
  }
  // A compiled expression program.
  Code& Expr(const std::vector<uint8_t>& program) {
    U16(kExpr);
    U32(static_cast<uint32_t>(program.size()));
    bytes_.insert(bytes_.end(), program.begin(), program.end());
    return Arg();
  }
  // An int argument: the label's position minus the end of this statement's arguments.
  Code& JumpTo(const std::string& label) {
    U16(kInt);
    fixups_.push_back({bytes_.size(), label, statementEnds_.size() - 1, 0});
    U32(0);
    return Arg();
  }
  // An int argument: the label's position minus the position of this argument's tag.
  Code& TableTo(const std::string& label) {
    const size_t tag = bytes_.size();
    U16(kInt);
    fixups_.push_back({bytes_.size(), label, SIZE_MAX, tag});
    U32(0);
    return Arg();
  }
  Code& Label(const std::string& name) {
    labels_[name] = bytes_.size();
    return *this;
  }
  // ExecuteCmd with its inline block (the statement's length argument is the block's size).
  Code& ExecuteCmd(int32_t id, const Code& block) {
    const std::vector<uint8_t> inner = block.Bytes();
    Op(0x804E).Int(id).Int(static_cast<int32_t>(inner.size()));
    return Raw(inner);
  }
  // The text list of a TalkPopup statement: the word, n, L, the offsets and the text area.
  Code& TextList(int32_t n, int32_t length, const std::vector<int32_t>& offsets, const std::string& area) {
    U16(0);
    U32(static_cast<uint32_t>(n));
    U32(static_cast<uint32_t>(length));
    for (int32_t o : offsets) U32(static_cast<uint32_t>(o));
    bytes_.insert(bytes_.end(), area.begin(), area.end());
    return *this;
  }
  // The list of the given texts, each ended by a zero byte.
  Code& TextList(const std::vector<std::string>& texts) {
    std::vector<int32_t> offsets;
    std::string area;
    for (const std::string& t : texts) {
      offsets.push_back(static_cast<int32_t>(area.size()));
      area += t;
      area.push_back('\0');
    }
    return TextList(static_cast<int32_t>(texts.size()), static_cast<int32_t>(area.size()), offsets, area);
  }
  Code& Raw(const std::vector<uint8_t>& raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    return *this;
  }
  Code& U16(uint16_t v) {
    uint8_t b[2];
    WriteLeU16(b, v);
    bytes_.insert(bytes_.end(), b, b + 2);
    return *this;
  }
  Code& U32(uint32_t v) {
    uint8_t b[4];
    WriteLeU32(b, v);
    bytes_.insert(bytes_.end(), b, b + 4);
    return *this;
  }

  size_t Size() const { return bytes_.size(); }
  // Where a label lies from the start of the code.
  size_t At(const std::string& label) const { return labels_.at(label); }

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out = bytes_;
    for (const Fixup& f : fixups_) {
      auto it = labels_.find(f.label);
      if (it == labels_.end()) throw std::runtime_error("no label " + f.label);
      const size_t base = f.statement == SIZE_MAX ? f.tag : statementEnds_[f.statement];
      WriteLeS32(&out[f.at], static_cast<int32_t>(static_cast<int64_t>(it->second) - static_cast<int64_t>(base)));
    }
    return out;
  }

 private:
  struct Fixup {
    size_t at;
    std::string label;
    size_t statement;  // SIZE_MAX: counted from tag
    size_t tag;
  };
  Code& Arg() {
    if (!statementEnds_.empty()) statementEnds_.back() = bytes_.size();
    return *this;
  }
  std::vector<uint8_t> bytes_;
  std::map<std::string, size_t> labels_;
  std::vector<Fixup> fixups_;
  std::vector<size_t> statementEnds_;  // end of each statement's arguments
};

struct Function {
  std::string name;  // the name field's bytes (up to 32; 32 leaves no zero)
  Code code;
  std::optional<uint32_t> length;  // the entry's code length instead of the code's size
  std::optional<int32_t> offset;   // the entry's code offset instead of the code's place
};

// A whole file: the header of the given format version (top byte of the format word; low:
// the word's other bits), the function table and the code area.
class File {
 public:
  Function& Add(const std::string& name) {
    functions_.push_back(Function{name, Code{}, {}, {}});
    return functions_.back();
  }
  Function& operator[](size_t i) { return functions_[i]; }

  std::vector<uint8_t> Build(uint32_t version = 0, uint32_t low = 0,
                             std::optional<uint32_t> count = std::nullopt) const {
    const size_t header = version <= 1 ? 16 : 24;
    const size_t tableEnd = header + 40 * functions_.size();
    std::vector<uint8_t> out(tableEnd, 0);
    std::memcpy(out.data(), "ZU7_SCP", 8);
    WriteLeU32(&out[8], version << 24 | (low & 0xFFFFFF));
    const uint32_t n = count.value_or(static_cast<uint32_t>(functions_.size()));
    if (version <= 1) WriteLeU32(&out[12], n);
    else {
      WriteLeU32(&out[12], 0xDEADBEEF);  // not read
      WriteLeU32(&out[20], n);
    }
    for (size_t i = 0; i < functions_.size(); ++i) {
      const Function& f = functions_[i];
      const std::vector<uint8_t> code = f.code.Bytes();
      uint8_t* entry = &out[header + 40 * i];
      std::memcpy(entry, f.name.data(), f.name.size() < 32 ? f.name.size() : 32);
      WriteLeU32(entry + 32, f.length.value_or(static_cast<uint32_t>(code.size())));
      WriteLeS32(entry + 36, f.offset.value_or(static_cast<int32_t>(out.size())));
      out.insert(out.end(), code.begin(), code.end());
    }
    return out;
  }

  // Writes "script/<name>.bin" under the data root.
  std::string Write(const TempDir& root, const std::string& name, uint32_t version = 0) const {
    return root.Write("script/" + name + ".bin", Build(version));
  }

 private:
  std::vector<Function> functions_;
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
