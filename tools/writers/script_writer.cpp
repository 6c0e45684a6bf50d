#include "writers/script_writer.h"

#include <cstring>
#include <stdexcept>

namespace scp {

namespace {

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

Code& Code::Op(uint16_t opcode) {
  U16(opcode);
  statementEnds_.push_back(bytes_.size());
  return *this;
}

Code& Code::Int(int32_t v) {
  U16(kInt);
  U32(static_cast<uint32_t>(v));
  return Arg();
}

Code& Code::Float(float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  U16(kFloat);
  U32(u);
  return Arg();
}

Code& Code::Text(const std::string& text) {
  U16(kText);
  U32(static_cast<uint32_t>(text.size()));
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  return Arg();
}

Code& Code::Expr(const std::vector<uint8_t>& program) {
  U16(kExpr);
  U32(static_cast<uint32_t>(program.size()));
  bytes_.insert(bytes_.end(), program.begin(), program.end());
  return Arg();
}

Code& Code::JumpTo(const std::string& label) {
  U16(kInt);
  fixups_.push_back({bytes_.size(), label, statementEnds_.size() - 1, 0});
  U32(0);
  return Arg();
}

Code& Code::TableTo(const std::string& label) {
  const size_t tag = bytes_.size();
  U16(kInt);
  fixups_.push_back({bytes_.size(), label, SIZE_MAX, tag});
  U32(0);
  return Arg();
}

Code& Code::Label(const std::string& name) {
  labels_[name] = bytes_.size();
  return *this;
}

Code& Code::ExecuteCmd(int32_t id, const Code& block) {
  const std::vector<uint8_t> inner = block.Bytes();
  Op(0x804E).Int(id).Int(static_cast<int32_t>(inner.size()));
  return Raw(inner);
}

Code& Code::TextList(int32_t n, int32_t length, const std::vector<int32_t>& offsets, const std::string& area) {
  U16(0);
  U32(static_cast<uint32_t>(n));
  U32(static_cast<uint32_t>(length));
  for (int32_t o : offsets) U32(static_cast<uint32_t>(o));
  bytes_.insert(bytes_.end(), area.begin(), area.end());
  return *this;
}

Code& Code::TextList(const std::vector<std::string>& texts) {
  std::vector<int32_t> offsets;
  std::string area;
  for (const std::string& t : texts) {
    offsets.push_back(static_cast<int32_t>(area.size()));
    area += t;
    area.push_back('\0');
  }
  return TextList(static_cast<int32_t>(texts.size()), static_cast<int32_t>(area.size()), offsets, area);
}

Code& Code::Raw(const std::vector<uint8_t>& raw) {
  bytes_.insert(bytes_.end(), raw.begin(), raw.end());
  return *this;
}

Code& Code::U16(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v));
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
  return *this;
}

Code& Code::U32(uint32_t v) {
  uint8_t b[4];
  PutU32(b, v);
  bytes_.insert(bytes_.end(), b, b + 4);
  return *this;
}

std::vector<uint8_t> Code::Bytes() const {
  std::vector<uint8_t> out = bytes_;
  for (const Fixup& f : fixups_) {
    auto it = labels_.find(f.label);
    if (it == labels_.end()) throw std::runtime_error("no label " + f.label);
    const size_t base = f.statement == SIZE_MAX ? f.tag : statementEnds_[f.statement];
    const auto offset = static_cast<int32_t>(static_cast<int64_t>(it->second) - static_cast<int64_t>(base));
    PutU32(&out[f.at], static_cast<uint32_t>(offset));
  }
  return out;
}

Code& Code::Arg() {
  if (!statementEnds_.empty()) statementEnds_.back() = bytes_.size();
  return *this;
}

Function& File::Add(const std::string& name) {
  functions_.push_back(Function{name, Code{}, {}, {}});
  return functions_.back();
}

std::vector<uint8_t> File::Build(uint32_t version, uint32_t low, std::optional<uint32_t> count) const {
  const size_t header = version <= 1 ? 16 : 24;
  const size_t tableEnd = header + 40 * functions_.size();
  std::vector<uint8_t> out(tableEnd, 0);
  std::memcpy(out.data(), "ZU7_SCP", 8);
  PutU32(&out[8], version << 24 | (low & 0xFFFFFF));
  const uint32_t n = count.value_or(static_cast<uint32_t>(functions_.size()));
  if (version <= 1) {
    PutU32(&out[12], n);
  } else {
    PutU32(&out[12], 0xDEADBEEF);  // not read
    PutU32(&out[20], n);
  }
  for (size_t i = 0; i < functions_.size(); ++i) {
    const Function& f = functions_[i];
    const std::vector<uint8_t> code = f.code.Bytes();
    uint8_t* entry = &out[header + 40 * i];
    std::memcpy(entry, f.name.data(), f.name.size() < 32 ? f.name.size() : 32);
    PutU32(entry + 32, f.length.value_or(static_cast<uint32_t>(code.size())));
    PutU32(entry + 36, static_cast<uint32_t>(f.offset.value_or(static_cast<int32_t>(out.size()))));
    out.insert(out.end(), code.begin(), code.end());
  }
  return out;
}

}  // namespace scp
