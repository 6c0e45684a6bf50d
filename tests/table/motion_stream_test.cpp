#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "motion_test_support.h"
#include "support/capture.h"

namespace {

using MotionStreamBytes = std::vector<uint8_t>;

struct Walked {
  std::vector<MotionStatement> statements;
  int32_t result;
};

Walked Walk(const MotionStreamBytes& s) {
  Walked w;
  w.result = MotionStreamWalk(s.data(), static_cast<int32_t>(s.size()), [&](const MotionStatement& st) {
    w.statements.push_back(st);
    return true;
  });
  return w;
}

bool Valid(const MotionStreamBytes& s, const char** why = nullptr) {
  return MotionStreamValidate(s.data(), static_cast<int32_t>(s.size()), nullptr, why) == 1;
}

}  // namespace

TEST(MotionStream, OddOffsetsEmptyBlocksAndLabels) {
  MotionTexts t;
  // A string of odd length puts the next opcode at an odd offset.
  const MotionStreamBytes odd = t.Compile("Next(abc);\r\nWait(4);");
  Walked w = Walk(odd);
  ASSERT_EQ(w.result, 1);
  ASSERT_EQ(w.statements.size(), 3u);
  EXPECT_EQ(w.statements[0].args[0].size, 3u);
  EXPECT_EQ(w.statements[1].position, 12);
  EXPECT_EQ(w.statements[1].word, 0xC001);
  EXPECT_EQ(w.statements[1].args[0].intValue, 4);
  EXPECT_EQ(w.statements[2].kind, kStmtEnd);
  EXPECT_TRUE(Valid(odd));

  // An empty if block: B = 2, and skipping it lands right after its closing word.
  const MotionStreamBytes empty = t.Compile("if (1) { }\r\nWait(9);");
  w = Walk(empty);
  ASSERT_EQ(w.result, 1);
  const MotionStatement& cond = w.statements[0];
  EXPECT_EQ(cond.kind, kStmtCondition);
  EXPECT_EQ(cond.afterArgs, 2);  // the statement reader stops at the condition
  EXPECT_EQ(static_cast<int32_t>(empty[cond.blockField]), 2);
  EXPECT_EQ(cond.blockEnd, cond.next + 2);
  EXPECT_EQ(w.statements[2].position, cond.blockEnd);
  EXPECT_EQ(w.statements[2].word, 0xC001);
  EXPECT_TRUE(Valid(empty));

  // Labels chain: case 1 -> case 2 -> default -> the closing word.
  const MotionStreamBytes labels = t.Compile("switch (2) { case 1: Wait(1), break; case 2: Wait(2), break; default: Wait(3) }");
  w = Walk(labels);
  ASSERT_EQ(w.result, 1);
  std::vector<const MotionStatement*> chain;
  for (const MotionStatement& st : w.statements)
    if (st.kind == kStmtCase || st.kind == kStmtDefault) chain.push_back(&st);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0]->labelTarget, chain[1]->position);
  EXPECT_EQ(chain[1]->labelTarget, chain[2]->position);
  const int32_t close = w.statements[0].blockEnd - 2;
  EXPECT_EQ(chain[2]->labelTarget, close);
  EXPECT_EQ(labels[static_cast<size_t>(close)], 0x56);
  EXPECT_TRUE(Valid(labels));
  // A label outside any block leads to the end word.
  const MotionStreamBytes loose = t.Compile("default: Wait(1);");
  w = Walk(loose);
  EXPECT_EQ(w.statements[0].labelTarget, static_cast<int32_t>(loose.size()) - 2);
  EXPECT_TRUE(Valid(loose));
}

// Every cut of a stream stops the walk inside its bytes and fails validation.
TEST(MotionStream, TruncatedStreamsStopSafely) {
  MotionTexts t;
  const MotionStreamBytes full = t.Compile(
      "if (FLAG[1]) { Animation(idle, run, 1.5, (2)); } else { switch (3) { case 1: Next(x), break; default: } }\r\n"
      "CallScript(1, fn, 2, 3);");
  ASSERT_TRUE(Valid(full));
  for (size_t n = 0; n < full.size(); ++n) {
    const MotionStreamBytes cut(full.begin(), full.begin() + static_cast<ptrdiff_t>(n));  // exact size: ASan sees overreads
    const char* why = nullptr;
    EXPECT_FALSE(Valid(cut, &why)) << n;
    Walked w;
    CaptureStdout([&] { w = Walk(cut); });
    for (const MotionStatement& st : w.statements) EXPECT_LE(st.next, static_cast<int32_t>(n)) << n;
  }
}

TEST(MotionStream, HostileStreamsAreRefused) {
  const struct {
    const char* what;
    Stream stream;
    const char* reason;
  } cases[] = {
      {"string of 256", Stream().W(0xC00B).W(kMotTagString).U32(256), "string of 256 bytes or more"},
      {"huge expression", Stream().W(0xC001).W(kMotTagExpression).U32(0x7FFFFFFF).End(), "expression past the end"},
      {"backward block", Stream().W(0xC038).W(0xC059).U32(static_cast<uint32_t>(-8)).W(0xC056).End(),
       "block offset outside the stream"},
      {"block into a statement", Stream().W(0xC038).W(0xC059).U32(4).W(0xC001).I(1).W(0xC056).End(),
       "offset lands inside a statement"},
      {"block not closed", Stream().W(0xC038).W(0xC059).U32(8).W(0xC001).I(1).End(),
       "block does not end with its closing word"},
      {"label past the end", Stream().W(0xC058).U32(100).End(), "label offset outside the stream"},
      {"label into itself", Stream().W(0xC058).U32(0).End(), "label offset outside the stream"},
      {"condition length", Stream().W(0xC036).W(kMotCondStart).U32(9).W(2).W(0x1D).W(0).W(kMotCondEnd), "condition"},
      {"no block start", Stream().W(0xC036).Cond({0x1D, 0}).W(0xC001).End(), "block start missing"},
      {"two end words", Stream().End().End(), "end word before the end"},
      {"no end word", Stream().W(0xC001).I(1), "statement past the end"},
      {"empty handler", Stream().W(0xC04E).End(), "opcode outside the table"},
      {"goto", Stream().W(0xC05A).End(), "opcode outside the table"},
      {"bare block start", Stream().W(0xC059).End(), "opcode outside the table"},
      {"past the table", Stream().W(0xC0BB).End(), "opcode outside the table"},
      {"zero word", Stream().W(0).End(), "not a statement"},
      {"arguments on break", Stream().W(0xC055).I(1).End(), "arguments on a control word"},
      {"string without 0", Stream().W(0xC00B).W(kMotTagString).U32(1).W(0x4141).End(), "string without its 0"},
  };
  for (const auto& c : cases) {
    const char* why = nullptr;
    EXPECT_FALSE(Valid(c.stream.bytes, &why)) << c.what;
    EXPECT_NE(std::string(why ? why : "").find(c.reason), std::string::npos) << c.what << ": " << (why ? why : "");
  }
  Stream many;
  many.W(0xC001);
  for (int i = 0; i < 17; ++i) many.I(i);
  EXPECT_FALSE(Valid(many.End().bytes));
  // The walker passes over a 0 word, and logs where a statement breaks.
  Walked w = Walk(Stream().W(0).W(0xC001).I(2).End().bytes);
  EXPECT_EQ(w.result, 1);
  EXPECT_EQ(w.statements[0].kind, kStmtNone);
  EXPECT_EQ(w.statements[1].args[0].intValue, 2);
  const std::string log = CaptureStdout([&] { w = Walk(Stream().W(0xC00B).W(kMotTagString).U32(300).bytes); });
  EXPECT_EQ(w.result, 0);
  EXPECT_NE(log.find("motion stream broken at 0: string of 256 bytes or more"), std::string::npos);
}
