// Writer of compiled event-script files: statements with tagged arguments, labels whose jump
// offsets are counted from the end of the jumping statement (or from a table argument's own
// tag), inline blocks, text lists, and the file with its header and function table. Plain
// standard C++, shared by the script assembler tool and the tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace scp {

constexpr uint16_t kInt = 0x82DD, kFloat = 0x82DE, kText = 0x82DF, kExpr = 0x82E0;

// The statements of one function or of one inline block.
class Code {
 public:
  // Starts a statement.
  Code& Op(uint16_t opcode);
  Code& Int(int32_t v);
  Code& Float(float v);
  Code& Text(const std::string& text);
  // A compiled expression program.
  Code& Expr(const std::vector<uint8_t>& program);
  // An int argument: the label's position minus the end of this statement's arguments.
  Code& JumpTo(const std::string& label);
  // An int argument: the label's position minus the position of this argument's tag.
  Code& TableTo(const std::string& label);
  Code& Label(const std::string& name);
  // ExecuteCmd with its inline block (the statement's length argument is the block's size).
  Code& ExecuteCmd(int32_t id, const Code& block);
  // The text list of a TalkPopup statement: the word, n, L, the offsets and the text area.
  Code& TextList(int32_t n, int32_t length, const std::vector<int32_t>& offsets, const std::string& area);
  // The list of the given texts, each ended by a zero byte.
  Code& TextList(const std::vector<std::string>& texts);
  Code& Raw(const std::vector<uint8_t>& raw);
  Code& U16(uint16_t v);
  Code& U32(uint32_t v);

  size_t Size() const { return bytes_.size(); }
  // Where a label lies from the start of the code.
  size_t At(const std::string& label) const { return labels_.at(label); }
  bool HasLabel(const std::string& label) const { return labels_.count(label) != 0; }

  // The code with every jump resolved; throws std::runtime_error for a label never placed.
  std::vector<uint8_t> Bytes() const;

 private:
  struct Fixup {
    size_t at;
    std::string label;
    size_t statement;  // SIZE_MAX: counted from tag
    size_t tag;
  };
  Code& Arg();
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
  Function& Add(const std::string& name);
  Function& operator[](size_t i) { return functions_[i]; }
  size_t Count() const { return functions_.size(); }

  std::vector<uint8_t> Build(uint32_t version = 0, uint32_t low = 0,
                             std::optional<uint32_t> count = std::nullopt) const;

 private:
  std::vector<Function> functions_;
};

}  // namespace scp
