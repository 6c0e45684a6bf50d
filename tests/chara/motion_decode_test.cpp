#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../table/script_test_support.h"
#include "chara/char_mgr.h"
#include "support/status_world.h"

namespace motion_decode_test {
namespace {

constexpr int32_t kBuffers = 16;
constexpr int32_t kBufferBytes = 64;

// A character over a script-text manager with the motion token mode; decodes the statements
// of a text one call at a time.
struct Decoder {
  ScriptTexts texts;
  statusworld::World world;
  statusworld::TestChr* c = nullptr;
  int32_t mode = -1;
  std::string text;
  char buffers[kBuffers][kBufferBytes];

  Decoder() {
    mode = texts.FixtureMode("mtdpunc.txt", "MTD_PUNC");
    world.context->scriptText = texts.manager.get();
    c = world.Add(2, 1.0f, 1.0f);
  }
  ~Decoder() { world.context->scriptText = nullptr; }

  void Start(const std::string& t) {
    text = t;
    AnimSlot& s = c->m_anim[0];
    s.script.scriptBase = s.script.position = reinterpret_cast<const uint8_t*>(text.data());
    s.script.scriptLength = static_cast<int32_t>(text.size());
  }
  // The next statement: its opcode; the position moves on to where decoding goes on.
  uint16_t Next() {
    for (auto& b : buffers) std::strcpy(b, "junk");
    AnimSlot& s = c->m_anim[0];
    const uint8_t* next = nullptr;
    const uint16_t op = c->DecodeMotionStatement(mode, &s, &next, buffers[0], kBufferBytes);
    if (next) s.script.position = next;
    return op;
  }
  // What is left of the text.
  std::string Rest() const {
    const AnimSlot& s = c->m_anim[0];
    return text.substr(static_cast<size_t>(s.script.position - s.script.scriptBase));
  }
  std::vector<std::string> Words(int32_t n) const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; ++i) out.emplace_back(buffers[i]);
    return out;
  }
};

using Words = std::vector<std::string>;

}  // namespace

// A command by its name, its words in order; words the statement does not give read "$" (the
// tokenizer closes the list with an empty first one), buffers past the command's words are not
// touched.
TEST(MotionDecode, CommandsAndTheirWords) {
  const struct {
    const char* text;
    uint16_t op;
    Words words;
  } cases[] = {
      {"ForceJump(0, 5.5);", 0xC021, {"0", "5.5", "junk"}},
      {"Jump(-1, 2);", 0xC020, {"-1", "2", "junk"}},
      {"ForceDashKey(1, 2, 3);", 0xC017, {"1", "2", "3", "junk"}},
      {"Animation(walk, x);", 0xC000, {"walk", "x", "", "$", "junk"}},
      {"Wait();", 0xC001, {"", "junk"}},
      {"WaitAnimation();", 0xC002, {"junk"}},
      {"Next(\"done\");", 0xC00B, {"done", "junk"}},
      {"SetChrWork(30, 2, 1.5);", 0xC04B, {"30", "2", "1.5", "junk"}},
      // These two read one word in their text form.
      {"StopAnimation(2, 9);", 0xC00D, {"2", "junk"}},
      {"ResetAtariFlag(body, 1);", 0xC043, {"body", "junk"}},
  };
  Decoder d;
  for (const auto& c : cases) {
    d.Start(c.text);
    EXPECT_EQ(d.Next(), c.op) << c.text;
    EXPECT_EQ(d.Words(static_cast<int32_t>(c.words.size())), c.words) << c.text;
    EXPECT_EQ(d.Rest(), ";") << c.text;
  }
}

// CallScript and SoundScript: the key or filter and the text, then the count of the values
// given (at most eight) as text, then the values.
TEST(MotionDecode, CountedValueLists) {
  Decoder d;
  d.Start("CallScript(-1, \"npc.scp:talk\", 1.5, SEVEN);");
  EXPECT_EQ(d.Next(), 0xC09B);
  EXPECT_EQ(d.Words(6), (Words{"-1", "npc.scp:talk", "2", "1.5", "SEVEN", ""}));
  d.Start("SoundScript(4, \"se:step\");");
  EXPECT_EQ(d.Next(), 0xC0B5);
  EXPECT_EQ(d.Words(4), (Words{"4", "se:step", "0", ""}));
  d.Start("CallScript(0, \"a:b\", 1, 2, 3, 4, 5, 6, 7, 8, 9);");
  EXPECT_EQ(d.Next(), 0xC09B);
  EXPECT_EQ(d.Words(12), (Words{"0", "a:b", "8", "1", "2", "3", "4", "5", "6", "7", "8", "junk"}));
}

// Control words: the condition whole in buffer 0; a word that only begins like "if" is none;
// else and break take only their word, so what follows them is the next statement; a closing
// bracket is a block end and a statement after it on the same line comes next.
TEST(MotionDecode, ControlWordsAndBlockEnds) {
  Decoder d;
  d.Start("if (HP > 3 && IsKey()) { Wait(1); } else if (k) { break; } else { } while (1) { }");
  EXPECT_EQ(d.Next(), 0xC036);
  EXPECT_STREQ(d.buffers[0], "HP > 3 && IsKey()");
  EXPECT_EQ(d.Rest(), " { Wait(1); } else if (k) { break; } else { } while (1) { }");
  EXPECT_EQ(d.Next(), 0xC056);  // the opening bracket is a word of the mode's list too
  EXPECT_EQ(d.Next(), 0xC001);
  EXPECT_STREQ(d.buffers[0], "1");
  EXPECT_EQ(d.Next(), 0xC056);
  EXPECT_EQ(d.Rest(), "else if (k) { break; } else { } while (1) { }");
  EXPECT_EQ(d.Next(), 0xC037);
  EXPECT_STREQ(d.buffers[0], "k");
  EXPECT_EQ(d.Next(), 0xC056);
  EXPECT_EQ(d.Next(), 0xC055);
  EXPECT_EQ(d.Rest(), "; } else { } while (1) { }");
  EXPECT_EQ(d.Next(), 0xC056);
  EXPECT_EQ(d.Next(), 0xC038);
  EXPECT_EQ(d.Rest(), " { } while (1) { }");
  EXPECT_EQ(d.Next(), 0xC056);
  EXPECT_EQ(d.Next(), 0xC056);
  EXPECT_EQ(d.Next(), 0xC09E);
  EXPECT_STREQ(d.buffers[0], "1");

  d.Start("} Wait(3); switch (x) {");
  EXPECT_EQ(d.Next(), 0xC056);
  EXPECT_EQ(d.Rest(), "Wait(3); switch (x) {");
  EXPECT_EQ(d.Next(), 0xC001);
  EXPECT_STREQ(d.buffers[0], "3");
  EXPECT_EQ(d.Next(), 0xC039);
  EXPECT_STREQ(d.buffers[0], "x");

  d.Start("iffy(1); Wait(2);");
  EXPECT_EQ(d.Next(), 0);
  EXPECT_EQ(d.Rest(), "; Wait(2);");
  EXPECT_EQ(d.Next(), 0xC001);
}

// Words the decoder does not know, the compiler's case and default among them, are passed over
// with 0; at the end of the text it answers 0 and leaves the position alone.
TEST(MotionDecode, UnknownWordsAndTheEndOfTheText) {
  Decoder d;
  d.Start("Foo(1); case 1: default: Wait(2);");
  EXPECT_EQ(d.Next(), 0);
  EXPECT_EQ(d.Rest(), "; case 1: default: Wait(2);");
  EXPECT_EQ(d.Next(), 0);  // case
  EXPECT_EQ(d.Next(), 0xC056);  // its colon is a word of the list
  EXPECT_EQ(d.Next(), 0);  // default
  EXPECT_EQ(d.Next(), 0xC001);

  for (const char* end : {"", "   ", "// note"}) {
    d.Start(end);
    EXPECT_EQ(d.Next(), 0) << end;
    EXPECT_EQ(d.Rest(), end) << end;
  }
  // The text stops at its zero byte.
  d.Start(std::string("Wait(1);\0Jump(0, 1);", 20));
  EXPECT_EQ(d.Next(), 0xC001);
  const AnimSlot& s = d.c->m_anim[0];
  const uint8_t* before = s.script.position;
  EXPECT_EQ(d.Next(), 0);
  EXPECT_EQ(s.script.position, before);
}

}  // namespace motion_decode_test
