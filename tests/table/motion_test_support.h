// A script-text manager with the motion and expression token modes, an expression evaluator,
// an object-set table over them and a motion-definition reader whose text defines a few
// symbols; and a byte builder for expected streams.
#pragma once
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libmisc/heap.h"
#include "script_test_support.h"
#include "table/calc_text.h"
#include "table/motion_stream.h"
#include "table/object_set.h"

struct MotionTexts : ScriptTexts {
  CalcText calc;
  std::unique_ptr<ObjectSetTable> table = std::make_unique<ObjectSetTable>();
  CMotionScr reader{};
  int32_t mtd = -1;

  MotionTexts() {
    calc.manager = manager.get();
    calc.mode = FixtureMode("opepunc.txt", "OPEPUNC");
    mtd = FixtureMode("mtdpunc.txt", "MTD_PUNC");
    ObjectSetServices services{};
    services.scriptText = manager.get();
    services.calc = &calc;
    ObjectSetTableInit(table.get(), services);
    dir.Write("motsym.scp", Crlf({"#define SEVEN 7", "#define HALF 0.5"}));
    reader.manager = manager.get();
    reader.textKey = Load("motion.txt", Crlf({"#include \"motsym.scp\"", "x"}), Normal());
  }
  ~MotionTexts() { ObjectSetTableDestroy(table.get()); }

  // The compiled stream of a text (its 0 counted, as the reader passes it).
  std::vector<uint8_t> Compile(const std::string& text, int32_t capacity = 1 << 16) {
    std::vector<uint8_t> out(static_cast<size_t>(capacity), 0);
    const int32_t n = MotionScriptCompile(table.get(), &reader, mtd, out.data(), capacity, text.c_str(),
                                          static_cast<int32_t>(text.size()) + 1);
    out.resize(static_cast<size_t>(n > 0 ? n : 0));
    return out;
  }
  // The program the compiler embeds for an expression text.
  std::vector<uint8_t> Program(const std::string& text) {
    uint8_t program[2048];
    const int32_t n = calc.Compile(program, text.c_str(), sizeof program, 1, nullptr, MtdSymbolValue, &reader);
    return n > 0 ? std::vector<uint8_t>(program, program + n) : std::vector<uint8_t>{};
  }
};

// Expected streams, element by element.
struct Stream {
  std::vector<uint8_t> bytes;
  Stream& W(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  Stream& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Stream& I(int32_t v) { return W(kMotTagInt).U32(static_cast<uint32_t>(v)); }
  Stream& F(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return W(kMotTagFloat).U32(bits);
  }
  Stream& S(const std::string& s) {
    W(kMotTagString).U32(static_cast<uint32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
    return *this;
  }
  Stream& E(const std::vector<uint8_t>& program) {
    W(kMotTagExpression).U32(static_cast<uint32_t>(program.size()));
    bytes.insert(bytes.end(), program.begin(), program.end());
    return *this;
  }
  // An inline condition (extra: 4 for a case label's offset, written by the caller).
  Stream& Cond(const std::vector<uint8_t>& program, uint32_t extra = 0) {
    W(kMotCondStart).U32(static_cast<uint32_t>(program.size()) + 5 + extra).W(static_cast<uint32_t>(program.size()));
    bytes.insert(bytes.end(), program.begin(), program.end());
    bytes.push_back(0);
    return W(kMotCondEnd);
  }
  Stream& Raw(const Stream& other) {
    bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
    return *this;
  }
  Stream& End() { return W(kMotEnd); }
  size_t size() const { return bytes.size(); }
};
