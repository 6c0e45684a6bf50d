#include <cstring>
#include <initializer_list>
#include <set>
#include <string>

#include "script/script_commands.h"
#include "script/script_names.h"
#include "script/text_forms.h"
#include "script_fixture.h"

namespace {

// A statement's argument texts and its slots, prepared with a mark that shows which slots the
// fill touched.
struct FormStatement {
  char texts[kScriptArgCount][kScriptArgText] = {};
  ScriptArg slots[kScriptArgCount];

  explicit FormStatement(std::initializer_list<const char*> args) {
    int32_t k = 0;
    for (const char* a : args) std::strncpy(texts[k++], a, kScriptArgText - 1);
    for (ScriptArg& slot : slots) {
      slot.value = ScriptValue{0.0f, 77, 0};
      std::strcpy(slot.text, "mark");
    }
  }
  void Fill(int32_t opcode, ScriptRunState* run = nullptr) {
    FillTextSlots(opcode, texts, slots, nullptr, run, nullptr, nullptr);
  }
  bool Untouched(int32_t k) const {
    return slots[k].value.isFloat == 0 && slots[k].value.i == 77 && std::strcmp(slots[k].text, "mark") == 0;
  }
};

void ExpectInt(const ScriptArg& slot, int32_t value, int32_t k) {
  EXPECT_EQ(slot.value.isFloat, 0) << "slot " << k;
  EXPECT_EQ(slot.value.i, value) << "slot " << k;
}
void ExpectFloat(const ScriptArg& slot, float value, int32_t k) {
  EXPECT_EQ(slot.value.isFloat, 1) << "slot " << k;
  EXPECT_FLOAT_EQ(slot.value.f, value) << "slot " << k;
}

// Every number of the command table is either a command with a form or carried out by the
// interpreter, and the form reaches as many slots as the decoder splits texts for it.
TEST(TextForms, EveryCommandHasOneFormMatchingItsArgumentTexts) {
  const std::set<int32_t> inlineOps = {0x8000, 0x807F, 0x8085, 0x804E, 0x804F, 0x8057, 0x8059, 0x807C, 0x8080,
                                       0x8081, 0x8082, 0x8083, 0x8084, 0x8086, 0x8087, 0x8088, 0x8089};
  // The decoder rewrites the counted lists (the count gets a text of its own) and splits one
  // text more than UseInsight reads.
  struct Exception {
    int32_t opcode;
    size_t formLength;
    int32_t argTexts;
  };
  const Exception exceptions[] = {{0x814F, 10, 9}, {0x820D, 11, 10}, {0x8223, 1, 2}};
  int32_t withForm = 0;
  for (int32_t opcode = kScriptOpBase; opcode < kScriptOpBase + kScriptCommandCount; ++opcode) {
    SCOPED_TRACE(std::to_string(opcode - kScriptOpBase));
    const char* form = TextFormOf(opcode);
    const ScriptCommandName& name = ScriptCommandNameOf(opcode - kScriptOpBase);
    if (inlineOps.count(opcode)) {
      EXPECT_EQ(form, nullptr);
      continue;
    }
    ASSERT_NE(form, nullptr);
    ASSERT_NE(name.name, nullptr);
    ++withForm;
    EXPECT_EQ(std::strspn(form, "TIFnfvw"), std::strlen(form)) << name.name;
    int32_t expected = static_cast<int32_t>(std::strlen(form));
    for (const Exception& e : exceptions) {
      if (e.opcode == opcode) {
        EXPECT_EQ(std::strlen(form), e.formLength) << name.name;
        expected = e.argTexts;
      }
    }
    EXPECT_EQ(name.argTexts, expected) << name.name << " " << form;
  }
  EXPECT_EQ(withForm + static_cast<int32_t>(inlineOps.size()), kScriptCommandCount);
  EXPECT_EQ(TextFormOf(kScriptOpBase - 1), nullptr);
  EXPECT_EQ(TextFormOf(kScriptOpBase + kScriptCommandCount), nullptr);
  EXPECT_EQ(TextFormOf(-1), nullptr);
}

TEST(TextForms, SampleFormsReadAsListed) {
  struct Case {
    int32_t opcode;
    const char* form;
  } cases[] = {{0x8009, ""},         {0x8001, "T"},           {0x8126, "TIIFFI"}, {0x80C8, "IIFFFFFFFI"},
               {0x814F, "TIwwwwwwww"}, {0x820D, "vTIwwwwwwww"}, {0x81A7, "vvvvvvvvvvvvvvvv"}};
  for (const Case& c : cases) EXPECT_STREQ(TextFormOf(c.opcode), c.form) << std::hex << c.opcode;
}

// One command of each kind, and the slots a form does not reach keep what they hold.
TEST_F(ScriptMachineTest, EachKindFillsItsSlotFromTheTextOfTheSameNumber) {
  struct Case {
    int32_t opcode;
    const char* text;
    int32_t isFloat;  // -1: a text slot
    int32_t i;
    float f;
  } cases[] = {
      {0x8001, "area01", -1, 0, 0.0f},  // LoadArg, T
      {0x8028, "12", 0, 12, 0.0f},      // SetStopFlag, I
      {0x8056, "3", 1, 0, 3.0f},        // HP_Recover, F
      {0x8008, "1.5", 0, 2, 0.0f},      // Wait, n: half away from zero
      {0x8008, "-1.5", 0, -2, 0.0f},
      {0x8008, "3/2.0", 0, 2, 0.0f},
      {0x816D, "1.5", 1, 0, 1.5f},      // GetExp, f
      {0x816D, "3", 1, 0, 3.0f},
      {0x8050, "1.5", 1, 0, 1.5f},      // WaitThread, v: as the expression gives it
      {0x8050, "3/2.0", 1, 0, 1.5f},
      {0x8050, "3", 0, 3, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.opcode) + " " + c.text);
    FormStatement s({c.text, "9"});
    s.Fill(c.opcode);
    if (c.isFloat < 0) {
      EXPECT_STREQ(s.slots[0].text, c.text);
      EXPECT_EQ(s.slots[0].value.i, 77);  // the value of a text slot is left as prepared
    } else if (c.isFloat) {
      ExpectFloat(s.slots[0], c.f, 0);
    } else {
      ExpectInt(s.slots[0], c.i, 0);
    }
    if (c.isFloat >= 0) {
      EXPECT_STREQ(s.slots[0].text, "mark");
    }
    for (int32_t k = 1; k < kScriptArgCount; ++k) EXPECT_TRUE(s.Untouched(k)) << k;
  }
}

TEST_F(ScriptMachineTest, FormsWithoutSlotsOrWithoutAFormTouchNothing) {
  // ClearDebris (no slots), the end of a function, ExecuteCmd, a number outside the table, and
  // UseInsight, whose second text is split but never read.
  struct Case {
    int32_t opcode;
    int32_t filled;
  } cases[] = {{0x801E, 0}, {0x8000, 0}, {0x804E, 0}, {0x823A, 0}, {0x8223, 1}};
  for (const Case& c : cases) {
    FormStatement s({"4", "5", "6"});
    s.Fill(c.opcode);
    for (int32_t k = c.filled; k < kScriptArgCount; ++k) EXPECT_TRUE(s.Untouched(k)) << std::hex << c.opcode << " " << k;
  }
}

// Ints stay ints and floats floats whatever the written numbers look like.
TEST_F(ScriptMachineTest, SetFogSlotsTakeTheirKindsNotTheirSpelling) {
  FormStatement s({"1", "2", "3", "4.5", "5", "6", "7", "8", "9", "10"});
  s.Fill(0x80C8);
  for (int32_t k = 0; k < 10; ++k) {
    if (k < 2 || k == 9) {
      ExpectInt(s.slots[k], k + 1, k);
    } else {
      ExpectFloat(s.slots[k], k == 3 ? 4.5f : static_cast<float>(k + 1), k);
    }
  }
  for (int32_t k = 10; k < kScriptArgCount; ++k) EXPECT_TRUE(s.Untouched(k)) << k;
}

// A left-out argument arrives as "$" and is read like any other text.
TEST_F(ScriptMachineTest, LeftOutArgumentsAreEvaluatedAsTheirText) {
  FormStatement i({"$"});
  i.Fill(0x8028);  // SetStopFlag, I
  ExpectInt(i.slots[0], EvalScriptInt(nullptr, "$", nullptr), 0);
  FormStatement n({"$"});
  n.Fill(0x8008);  // Wait, n
  ScriptValue v;
  ExpectInt(n.slots[0], ScriptValueToInt(EvalScriptExpr(nullptr, &v, "$", nullptr, nullptr, nullptr)), 0);
}

// The count slot decides how many of the eight list slots take a value; the others become int 0
// and no list slot gets a text. Only the list's slots are touched.
TEST_F(ScriptMachineTest, CountedListsFillAsManyItemsAsTheCountSays) {
  struct Case {
    int32_t opcode;
    std::initializer_list<const char*> texts;
    int32_t listStart;
    int32_t filled;  // list slots with a value: list item j holds j + 1, or 1.5 for the text "1.5"
  } cases[] = {
      // CallFunc "f", 1, 2: the texts after the count are rewritten by the decoder.
      {0x814F, {"f", "2", "1", "2", "$", "$", "$", "$", "$", "$"}, 2, 2},
      // More texts than the count: the rest are not read.
      {0x814F, {"f", "1", "1", "2", "3"}, 2, 1},
      {0x814F, {"f", "8", "1", "2", "3", "4", "5", "6", "7", "8"}, 2, 8},
      // A count beyond the list touches only the list's eight slots.
      {0x814F, {"f", "12", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, 2, 8},
      {0x814F, {"f", "-1", "1"}, 2, 0},
      // SoundScript key, "name", no list arguments.
      {0x820D, {"3", "name", "0", "$", "$", "$", "$", "$", "$", "$", "$"}, 3, 0},
      {0x820D, {"3", "name", "3", "1", "2", "3", "4"}, 3, 3},
  };
  for (const Case& c : cases) {
    FormStatement s(c.texts);
    s.Fill(c.opcode);
    SCOPED_TRACE(std::string(s.texts[c.listStart - 1]) + " items");
    ExpectInt(s.slots[c.listStart - 1], EvalScriptInt(nullptr, s.texts[c.listStart - 1], nullptr), c.listStart - 1);
    EXPECT_STREQ(s.slots[c.listStart - 2].text, c.opcode == 0x814F ? "f" : "name");
    for (int32_t j = 0; j < 8; ++j) {
      const ScriptArg& slot = s.slots[c.listStart + j];
      ExpectInt(slot, j < c.filled ? j + 1 : 0, c.listStart + j);
      EXPECT_STREQ(slot.text, "mark") << "slot " << c.listStart + j;
    }
    for (int32_t k = c.listStart + 8; k < kScriptArgCount; ++k) EXPECT_TRUE(s.Untouched(k)) << k;
  }
  // The SoundScript key is an expression and list items keep their float values.
  FormStatement s({"1.5", "name", "1", "1.5"});
  s.Fill(0x820D);
  ExpectFloat(s.slots[0], 1.5f, 0);
  ExpectFloat(s.slots[3], 1.5f, 3);
  ExpectInt(s.slots[4], 0, 4);
}

// Expressions read the run's work values, so a run state given to the fill reaches them.
TEST_F(ScriptMachineTest, ExpressionSlotsReadTheRunState) {
  ScriptRunState run{};
  run.work[0] = ScriptValue{0.0f, 4, 0};
  FormStatement s({"TWORK[1] * 2"});
  s.Fill(0x8050, &run);  // WaitThread, v
  ExpectInt(s.slots[0], 8, 0);
}

}  // namespace
