#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "libmisc/heap.h"
#include "support/capture.h"
#include "support/motion_player.h"
#include "support/temp_dir.h"
#include "support/text_cat.h"

namespace {

// ShadowPush stands in as a recording statement: Mark(n) appends n to the trace.
constexpr uint32_t kMarkOp = 0xC01E;

class Marks {
 public:
  explicit Marks(MotionRuntime& rt) : rt_(rt), saved_(rt.handlers[kMarkOp - kMotionOpcodeFirst]) {
    Current() = this;
    rt_.handlers[kMarkOp - kMotionOpcodeFirst] = [](CCharMgr*, MotionCommandContext& ctx) {
      Current()->trace.push_back(ScriptArgInt(ctx.args[0]));
      return kMotionGoOn;
    };
  }
  ~Marks() {
    rt_.handlers[kMarkOp - kMotionOpcodeFirst] = saved_;
    Current() = nullptr;
  }
  Marks(const Marks&) = delete;
  Marks& operator=(const Marks&) = delete;
  std::string Take() {
    std::string out;
    for (int32_t v : trace) out += Cat(out.empty() ? "" : " ", v);
    trace.clear();
    return out;
  }
  std::vector<int32_t> trace;

 private:
  static Marks*& Current() {
    static Marks* current = nullptr;  // test-only: the installed recorder
    return current;
  }
  MotionRuntime& rt_;
  MotionHandler saved_;
};

// Mark(...) in the texts below is written as ShadowPush.
std::string Marked(std::string text) {
  for (size_t at = text.find("Mark("); at != std::string::npos; at = text.find("Mark(", at))
    text.replace(at, 4, "ShadowPush");
  return text;
}

// A motion set with ranges walk 0-10, run 0-30 and pose 5-5 and the given ANIMATION lines.
struct Play {
  TempDir dir{"flow"};
  MotionPlayer p{VELMARCH_DEMO_SOURCE};
  int32_t row = -1;
  Marks marks{GetCharaArea().motion};

  explicit Play(const std::vector<std::string>& animations) {
    std::string text = "[MOTIONSET]\r\nNAME \"hero\"\r\nSET (walk, 0, 10)\r\nSET (run, 0, 30)\r\nSET (pose, 5, 5)\r\n";
    for (const std::string& a : animations) text += Marked(a) + "\r\n";
    text += "[MOTIONSET_END]\r\n";
    CaptureStdout([&] { row = p.Load(dir.Write("hero.mtd", text), "hero"); });
  }
  CCharMgr* C() { return p.Character(); }
  AnimSlot& S(int i = 0) { return C()->m_anim[i]; }
  int32_t M(const char* name) { return p.Motion(name); }
  const AnimationEntry& Entry(const char* name) { return p.Row()->animations[M(name)]; }
  // Starts motion a and runs the frames; the log of the run.
  std::string Run(int frames, const char* start = "a") {
    if (!C()->SetMainMotionByName(start, 0, 1)) return "no motion";
    return CaptureStdout([&] {
      for (int i = 0; i < frames; ++i) p.Step(1.0f);
    });
  }
  // Runs one main-slot script pass on a stream of its own.
  std::string RunStream(const std::vector<uint8_t>& bytes) {
    AnimSlot& s = S(2);
    s.currentMotion = 0;
    s.script.scriptBase = s.script.position = bytes.data();
    s.script.scriptLength = static_cast<int32_t>(bytes.size());
    s.blocks.blockDepth = 0;
    return CaptureStdout([&] { C()->RunMotionScript(&s, 1, 0, -1, 0, 0, 1.0f, 1.0f); });
  }
};

size_t Count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

}  // namespace

// Compiled scripts along their paths: the marks passed in the first frame.
TEST(MotionFlow, CompiledScriptsTakeTheirPaths) {
  const struct {
    const char* what;
    std::vector<std::string> animations;
    const char* expected;
  } cases[] = {
      {"four-branch chain, the second else if taken",
       {"ANIMATION a 1 { if (0) { Mark(1); } else if (0) { Mark(2); } else if (1) { Mark(3); } else { Mark(4); } "
        "Mark(9); Wait(100); }"},
       "3 9"},
      {"true if skips its else",
       {"ANIMATION a 1 { if (1) { Mark(1); } else { Mark(2); } Mark(9); Wait(100); }"}, "1 9"},
      {"false if runs its else",
       {"ANIMATION a 1 { if (0) { Mark(1); } else { Mark(2); } Mark(9); Wait(100); }"}, "2 9"},
      {"else if not evaluated after a taken if",
       {"ANIMATION a 1 { if (1) { Mark(1); } else if (1) { Mark(2); } else { Mark(3); } Mark(9); Wait(100); }"},
       "1 9"},
      {"else not directly after its block is skipped",
       {"ANIMATION a 1 { if (0) { Mark(1); } Mark(5); else { Mark(2); } Mark(9); Wait(100); }"}, "5 9"},
      {"nested if inside a taken block",
       {"ANIMATION a 1 { if (1) { if (0) { Mark(1); } else { Mark(2); } Mark(3); } Mark(9); Wait(100); }"},
       "2 3 9"},
      {"switch: default before case 1 is the entry",
       {"ANIMATION a 1 { switch (1) { default: Mark(0); break; case 1: Mark(1); break; } Mark(9); Wait(100); }"},
       "0 9"},
      {"switch: no match and no default skips the block",
       {"ANIMATION a 1 { switch (7) { case 1: Mark(1); break; case 2: Mark(2); break; } Mark(9); Wait(100); }"},
       "9"},
      {"switch: a float value 2.4 takes case 2",
       {"ANIMATION a 1 { switch (2.4) { case 1: Mark(1); break; case 2: Mark(2); break; } Mark(9); Wait(100); }"},
       "2 9"},
      {"switch: nested blocks in an earlier case body",
       {"ANIMATION a 1 { switch (2) { case 1: switch (1) { case 1: Mark(11); break; case 2: Mark(12); break; } "
        "if (1) { Mark(13); } while (0) { Mark(14); } break; case 2: if (1) { Mark(2); } break; default: Mark(3); "
        "break; } Mark(9); Wait(100); }"},
       "2 9"},
      {"switch: nested switch in the entered body",
       {"ANIMATION a 1 { switch (1) { case 1: switch (2) { case 1: Mark(11); break; case 2: Mark(12); break; } "
        "Mark(1); break; case 2: Mark(2); break; } Mark(9); Wait(100); }"},
       "12 1 9"},
      {"switch of eight cases, the last taken",
       {"ANIMATION a 1 { switch (8) { case 1: Mark(1); break; case 2: Mark(2); break; case 3: Mark(3); break; "
        "case 4: Mark(4); break; case 5: Mark(5); break; case 6: Mark(6); break; case 7: Mark(7); break; "
        "case 8: Mark(8); break; } Mark(9); Wait(100); }"},
       "8 9"},
      {"while false at first skips its block",
       {"ANIMATION a 1 { while (0) { Mark(1); } Mark(9); Wait(100); }"}, "9"},
      {"while with break in an inner if",
       {"ANIMATION a 1 { while (1) { Mark(1); if (1) { Mark(2); break; } Mark(3); } Mark(9); Wait(100); }"},
       "1 2 9"},
      {"break with no loop empties the stack and goes on",
       {"ANIMATION a 1 { if (1) { Mark(1); break; Mark(2); } Mark(9); Wait(100); }"}, "1 2 9"},
      {"nested calls return to the first callee, then to the caller",
       {"ANIMATION a 1 { Mark(1); CallAnimation(b); Mark(4); Wait(100); }",
        "ANIMATION b 1 { Mark(2); CallAnimation(c); Mark(3); }", "ANIMATION c 1 { Mark(5); }"},
       "1 2 5 3 4"},
      {"break in a called motion outside a loop returns to the caller",
       {"ANIMATION a 1 { Mark(1); CallAnimation(b); Mark(4); Wait(100); }",
        "ANIMATION b 1 { Mark(2); break; Mark(7); }"},
       "1 2 4"},
      {"a call inside a loop returns into the loop",
       {"ANIMATION a 1 { while (1) { CallAnimation(b); Mark(3); break; } Mark(9); Wait(100); }",
        "ANIMATION b 1 { Mark(2); }"},
       "2 3 9"},
      {"an unknown called motion is passed over",
       {"ANIMATION a 1 { CallAnimation(nowhere); Mark(9); Wait(100); }"}, "9"},
  };
  for (const auto& c : cases) {
    Play play(c.animations);
    ASSERT_GE(play.row, 0) << c.what;
    play.Run(1);
    EXPECT_EQ(play.marks.Take(), c.expected) << c.what;
    EXPECT_EQ(play.S().blocks.blockDepth, 0) << c.what;
    EXPECT_EQ(play.S().currentMotion, play.M("a")) << c.what;
  }
}

// A case body without break stops on the next label and logs every frame; its level stays.
TEST(MotionFlow, CaseWithoutBreakStopsOnTheNextLabel) {
  Play play({"ANIMATION a 1 { switch (1) { case 1: Mark(1); case 2: Mark(2); break; } Mark(9); }"});
  const std::string log = play.Run(3);
  EXPECT_EQ(play.marks.Take(), "1");
  EXPECT_EQ(Count(log, "AO_CASE\n"), 3u) << log;
  EXPECT_EQ(play.S().blocks.blockDepth, 1);
}

// A loop across frames: the block end returns to the while, a Wait in the body holds the frame.
TEST(MotionFlow, WhileLoopsAcrossFrames) {
  Play play({"ANIMATION a 1 { while (1) { Mark(1); Wait(0); } }"});
  play.Run(3);
  EXPECT_EQ(play.marks.Take(), "1 1 1");
  EXPECT_EQ(play.S().blocks.blockDepth, 1);
}

// A motion that calls itself: the 65th level is refused and the script ends; nothing past the
// stack's 64 levels is written.
TEST(MotionFlow, CallsBeyondTheStackEndTheScript) {
  Play play({"ANIMATION a 1 { Mark(1); CallAnimation(a); }"});
  const std::string log = play.Run(1);
  EXPECT_EQ(play.marks.trace.size(), 65u);
  EXPECT_NE(log.find("more than 64 open blocks and calls"), std::string::npos) << log;
  EXPECT_EQ(play.S().script.scriptBase, nullptr);
  EXPECT_LE(play.S().blocks.blockDepth, kSlotBlockLevels);
}

// A return to a caller that is no longer a motion of the row ends the script.
TEST(MotionFlow, ReturnToAVanishedCallerEndsTheScript) {
  Play play({"ANIMATION a 1 { CallAnimation(b); Mark(4); Wait(100); }", "ANIMATION b 1 { Wait(1); Mark(2); }"});
  play.Run(1);
  ASSERT_EQ(play.S().blocks.blockDepth, 1);
  ASSERT_EQ(play.S().blocks.blockIsCall[0], 1);
  play.S().blocks.blockResume[0].call.caller = 999;
  const std::string log = CaptureStdout([&] {
    for (int i = 0; i < 3 && play.S().script.scriptBase; ++i) play.p.Step(1.0f);
  });
  EXPECT_EQ(play.marks.Take(), "2");
  EXPECT_NE(log.find("calling motion 999 is gone"), std::string::npos) << log;
  EXPECT_EQ(play.S().script.scriptBase, nullptr);
}

namespace {

// Little-endian stream bytes.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& W(uint32_t w) {
    b.push_back(static_cast<uint8_t>(w));
    b.push_back(static_cast<uint8_t>(w >> 8));
    return *this;
  }
  Bytes& D(uint32_t d) { return W(d & 0xFFFF).W(d >> 16); }
  Bytes& Raw(const std::vector<uint8_t>& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

// The inline condition of the first statement of a compiled script: marker through 0xFFFB.
std::vector<uint8_t> ConditionOf(const AnimationEntry& e) {
  const uint8_t* p = e.stream + 2;
  const int32_t n = p[6] | (p[7] << 8);
  return std::vector<uint8_t>(p, p + 8 + n + 3);
}

}  // namespace

// Broken streams: no condition, no block start, a search running to the stream's end, a block
// offset out of the stream. Each logs and ends the slot's script; nothing is read past the end.
TEST(MotionFlow, BrokenConditionsEndTheScript) {
  Play play({"ANIMATION cond 1 { if (1) { Mark(1); } }"});
  const std::vector<uint8_t> cond = ConditionOf(play.Entry("cond"));
  const struct {
    const char* what;
    std::vector<uint8_t> stream;
    const char* message;
  } cases[] = {
      {"end word before the condition", Bytes().W(0xC036).W(0xFFF9).b, "GET_BRSTART...\n"},
      {"condition end before the condition", Bytes().W(0xC039).W(0x0000).W(0xFFFB).W(0xFFF9).b, "GET_BRSTART...\n"},
      {"no block start after the condition", Bytes().W(0xC036).Raw(cond).W(0x1234).W(0xFFF9).b,
       "BRACKET_END not found\n"},
      {"else without its block start", Bytes().W(0xC038).W(0x0000).W(0xFFF9).b, "BRACKET_END not found\n"},
      {"search runs to the stream end", Bytes().W(0xC09E).W(0x0000).W(0x0001).b, "runs past the stream end"},
      {"text length past the end", Bytes().W(0xC036).W(0xFFFF).D(0x7FFFFFF0).b, "runs past the stream end"},
      {"block offset out of the stream", Bytes().W(0xC036).Raw(cond).W(0xC059).D(0x100000).W(0xFFF9).b,
       "block offset leaves the stream"},
      {"switch block without its closing word", Bytes().W(0xC039).Raw(cond).W(0xC059).D(4).W(0xC057).W(0).W(0).b,
       "switch block runs past the stream end"},
  };
  for (const auto& c : cases) {
    const std::string log = play.RunStream(c.stream);
    EXPECT_NE(log.find(c.message), std::string::npos) << c.what << ": " << log;
    EXPECT_EQ(play.S(2).script.scriptBase, nullptr) << c.what;
    EXPECT_EQ(play.marks.Take(), "") << c.what;
  }
  AnimSlotClear(&play.S(2));
}

// The label walk steps over expression arguments whole: raw operands that look like tags or
// block words (an integer -1, floats whose high half is 0xC056 or 0xC059) do not move it.
TEST(MotionFlow, SwitchWalkStepsOverExpressionArguments) {
  const char* operands[] = {"FLAG[0] + 0xFFFFFFFF", "FLAG[0] + 0xC0560000", "FLAG[0] + 0xC0590000"};
  for (const char* operand : operands) {
    // The text argument between them shifts the second one by a byte.
    const std::string body = std::string("Mark(") + operand + "); Next(ab); Mark(" + operand + ");";
    // The walk reads the bodies after the entry label value by value.
    Play play({"ANIMATION a 1 { switch (1) { case 1: Mark(1); break; case 2: " + body + " " + body + " " + body +
               " break; } Mark(9); Wait(100); }"});
    // The case body does hold an expression argument.
    const AnimationEntry& e = play.Entry("a");
    bool expression = false;
    for (int32_t i = 0; i + 1 < e.streamLength; ++i)
      if (e.stream[i] == 0xFC && e.stream[i + 1] == 0xFF) expression = true;
    ASSERT_TRUE(expression) << operand;
    const std::string log = play.Run(1);
    EXPECT_EQ(play.marks.Take(), "1 9") << operand << log;
  }
}

// A hand-made case body, walked after the entry label, whose expression argument holds
// FF FF FF FF, 56 C0 and 59 C0 at both alignments.
TEST(MotionFlow, SwitchWalkHandMadeExpressionOperands) {
  Play play({"ANIMATION c 1 { switch (1) { case 2: Mark(1); break; } }"});
  const AnimationEntry& ce = play.Entry("c");
  const uint8_t* cs = ce.stream;
  // The case label's condition (value 2) through its 0xFFFB word.
  int32_t at = 2;
  while (at + 1 < ce.streamLength && !(cs[at] == 0x57 && cs[at + 1] == 0xC0)) ++at;
  ASSERT_LT(at + 9, ce.streamLength);
  const int32_t n = cs[at + 8] | (cs[at + 9] << 8);
  const std::vector<uint8_t> caseCond(cs + at + 2, cs + at + 2 + 8 + n + 3);
  const std::vector<uint8_t> switchCond = ConditionOf(ce);
  const std::vector<uint8_t> junk = {0xFF, 0xFF, 0xFF, 0xFF, 0x56, 0xC0, 0x00, 0x59, 0xC0, 0x56, 0xC0, 0xFF, 0xFF};
  // switch (1) { default: Mark(7); break; case 2: Mark(<junk>); break; } Mark(9);
  Bytes s;
  s.W(0xC039).Raw(switchCond).W(0xC059);
  const size_t blockField = s.b.size();
  s.D(0);
  const size_t blockStart = s.b.size();
  s.W(0xC058);
  size_t label = s.b.size();
  s.D(0).W(0xC01E).W(0xFFFE).D(7).W(0xC055);
  s.b[label] = static_cast<uint8_t>(s.b.size() - label);
  s.W(0xC057).Raw(caseCond);
  label = s.b.size();
  s.D(0).W(0xC01E).W(0xFFFC).D(static_cast<uint32_t>(junk.size())).Raw(junk).W(0xC055);
  s.b[label] = static_cast<uint8_t>(s.b.size() - label);
  s.W(0xC056);
  const uint32_t offset = static_cast<uint32_t>(s.b.size() - blockStart);
  for (int i = 0; i < 4; ++i) s.b[blockField + i] = static_cast<uint8_t>(offset >> (8 * i));
  s.W(0xC01E).W(0xFFFE).D(9).W(0xFFF9);
  const std::string log = play.RunStream(s.b);
  EXPECT_EQ(play.marks.Take(), "7 9") << log;
  AnimSlotClear(&play.S(2));
}
