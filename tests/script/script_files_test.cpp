#include <atomic>
#include <thread>

#include "libmisc/le_bytes.h"
#include "script/script_machine.h"
#include "script_fixture.h"
#include "support/capture.h"
#include "support/text_cat.h"

namespace {

using script_asm::Code;
using script_asm::File;

// Two functions whose first opcodes tell them apart.
File TwoFunctions() {
  File file;
  file.Add("first").code.Op(0x8008).Int(1).Op(0x8000);
  file.Add("second").code.Op(0x8007).Text("hi").Op(0x8000);
  return file;
}

uint16_t FirstOpcode(int32_t id, int32_t index) {
  ScriptFuncContext* fc = GetScriptFunction(id, index);
  EXPECT_NE(fc, nullptr);
  if (!fc) return 0;
  const uint16_t op = ReadLeU16(fc->code);
  FreeScriptFunction(fc);
  return op;
}

TEST_F(ScriptMachineTest, LoadsShareOneRecordUntilTheLastRelease) {
  TwoFunctions().Write(root, "talk");
  EXPECT_FALSE(IsScriptLoaded("talk"));
  const int32_t id = LoadScript("talk");
  EXPECT_GE(id, 1);
  EXPECT_EQ(LoadScript("talk"), id);
  EXPECT_TRUE(IsScriptLoaded("talk"));
  EXPECT_FALSE(IsScriptLoaded("Talk"));
  EXPECT_EQ(ScriptFilesCount(Files()), 1);
  EXPECT_EQ(ScriptFilesRelease(Files(), id), 1);
  EXPECT_EQ(ScriptFilesRelease(Files(), id), 2);
  EXPECT_EQ(ScriptFilesCount(Files()), 0);
  EXPECT_FALSE(IsScriptLoaded("talk"));
  EXPECT_EQ(ScriptFilesRelease(Files(), id), 0);
  EXPECT_EQ(FindScriptFunction(id, "first"), -1);
  // Ids are never reused.
  const int32_t again = LoadScript("talk");
  EXPECT_GT(again, id);
  EXPECT_TRUE(IsCompiledScript(again));
  ReleaseScript(again);
  EXPECT_EQ(ScriptFilesCount(Files()), 0);
}

TEST_F(ScriptMachineTest, FirstIdIsOneAndTheCounterWrapsPastZero) {
  TwoFunctions().Write(root, "a");
  TwoFunctions().Write(root, "b");
  EXPECT_EQ(LoadScript("a"), 1);
  ReleaseScript(1);
  Files()->nextId = INT32_MAX;
  EXPECT_EQ(LoadScript("a"), INT32_MAX);
  EXPECT_EQ(LoadScript("b"), 1);
}

TEST_F(ScriptMachineTest, HeaderVersionsPlaceTheCount) {
  struct Case {
    uint32_t version, low;
  } cases[] = {{0, 0}, {1, 0xFFFFFF}, {2, 0}, {2, 0xABCDEF}, {0xFF, 0x000001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    root.Write("script/v.bin", TwoFunctions().Build(c.version, c.low));
    const int32_t id = LoadScript("v");
    ASSERT_GE(id, 1);
    EXPECT_EQ(FindScriptFunction(id, "second"), 1);
    EXPECT_EQ(FirstOpcode(id, 0), 0x8008);
    EXPECT_EQ(FirstOpcode(id, 1), 0x8007);
    ReleaseScript(id);
  }
}

TEST_F(ScriptMachineTest, FunctionNamesCompareExactlyAndKeep31Characters) {
  const std::string full(32, 'n');  // no zero byte in the field
  File file;
  file.Add(full).code.Op(0x8000);
  file.Add("dup").code.Op(0x8008).Op(0x8000);
  file.Add("dup").code.Op(0x8007).Op(0x8000);
  file.Add("Case").code.Op(0x8000);
  file.Write(root, "names");
  const int32_t id = LoadScript("names");
  ASSERT_GE(id, 1);
  EXPECT_EQ(FindScriptFunction(id, full.c_str()), -1);
  EXPECT_EQ(FindScriptFunction(id, full.substr(0, 31).c_str()), 0);
  EXPECT_EQ(FindScriptFunction(id, "dup"), 1);
  EXPECT_EQ(FindScriptFunction(id, "case"), -1);
  EXPECT_EQ(FindScriptFunction(id, "Case"), 3);
  EXPECT_EQ(FindScriptFunction(id + 1, "dup"), -1);
  // A file name that differs in case is another file.
  EXPECT_NE(LoadScript("Names"), id);
}

TEST_F(ScriptMachineTest, ContextsAreIndependentCopies) {
  TwoFunctions().Write(root, "c");
  const int32_t id = LoadScript("c");
  EXPECT_EQ(GetScriptFunction(id, 2), nullptr);
  EXPECT_EQ(GetScriptFunction(id, -1), nullptr);
  ScriptFuncContext* a = GetScriptFunction(id, 1);
  ScriptFuncContext* b = GetScriptFunction(id, 1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->code, b->code);
  EXPECT_STREQ(a->name, "second");
  EXPECT_EQ(a->codeLength, 2u + 6u + 2u + 2u);
  a->depth = 2;
  a->elseChain = 1;
  EXPECT_EQ(b->depth, 0);
  EXPECT_EQ(b->elseChain, 0);
  FreeScriptFunction(a);
  FreeScriptFunction(b);
}

// Files whose table or code lies outside the file are refused with a line in the log and
// leave no record; each refusal names the file and what is wrong with it.
TEST_F(ScriptMachineTest, MalformedFilesAreRefused) {
  auto withEntry = [](size_t index, int32_t field, uint32_t value) {
    std::vector<uint8_t> bytes = TwoFunctions().Build();
    WriteLeU32(&bytes[16 + 40 * index + static_cast<size_t>(field)], value);
    return bytes;
  };
  const std::vector<uint8_t> good = TwoFunctions().Build();
  const uint32_t tableEnd = 16 + 80;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* why;
  } cases[] = {
      {"bad magic", [&] { auto b = good; b[6] = 'Q'; return b; }(), "damaged at byte 0 (no script tag)"},
      {"no functions", File{}.Build(), "a script set of no functions"},
      {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 12), "cut short at byte 12"},
      {"v2 header cut", [&] { auto b = TwoFunctions().Build(2); b.resize(20); return b; }(), "cut short at byte 20"},
      {"count past the file", TwoFunctions().Build(0, 0, 3), "the function table runs past the end"},
      {"table end past the file", std::vector<uint8_t>(good.begin(), good.begin() + 60), "cut short at byte 60"},
      {"huge count", TwoFunctions().Build(0, 0, 0x80000000u), "the function table runs past the end"},
      {"offset inside the table", withEntry(1, 36, 20), "the code of function 1 lies outside"},
      {"negative offset", withEntry(1, 36, 0xFFFFFFF0u), "the code of function 1 lies outside"},
      {"offset past the end", withEntry(1, 36, static_cast<uint32_t>(good.size() + 1)), "the code of function 1 lies outside"},
      {"length past the end", withEntry(1, 32, 100), "the code of function 1 lies outside"},
      {"first length past the code area", withEntry(0, 32, static_cast<uint32_t>(good.size() - tableEnd + 1)),
       "the code of function 0 lies outside"},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A file of its own each: a file is named once a run.
    const std::string name = "bad" + std::to_string(++n);
    root.Write("script/" + name + ".bin", c.bytes);
    int32_t id = 0;
    const std::string log = CaptureStdout([&] { id = LoadScript(name.c_str()); });
    EXPECT_EQ(id, -1);
    EXPECT_EQ(ScriptFilesCount(Files()), 0);
    EXPECT_NE(log.find("cannot load " + root.Join("script/" + name + ".bin") + ": "), std::string::npos) << log;
    EXPECT_NE(log.find(c.why), std::string::npos) << log;
  }
  // A name that would lead out of the script folder is refused before anything is read.
  for (const char* name : {"../outside", "/etc/passwd", "sub/../../x", "c:evil"}) {
    const std::string log = CaptureStdout([&] { EXPECT_EQ(LoadScript(name), -1); });
    EXPECT_NE(log.find("a script name that leads outside the data's script folder"), std::string::npos) << log;
  }
  EXPECT_EQ(LoadScript("missing"), -1);
  // The failures took no ids.
  TwoFunctions().Write(root, "fine");
  EXPECT_EQ(LoadScript("fine"), 1);
}

// Code that ends exactly at the end of the file, and a function of no code, are whole.
TEST_F(ScriptMachineTest, CodeUpToTheEndOfTheFileLoads) {
  File file;
  file.Add("empty");
  file.Add("last").code.Op(0x8000);
  file.Write(root, "edge");
  const int32_t id = LoadScript("edge");
  ASSERT_GE(id, 1);
  ScriptFuncContext* fc = GetScriptFunction(id, 0);
  ASSERT_NE(fc, nullptr);
  EXPECT_EQ(fc->codeLength, 0u);
  FreeScriptFunction(fc);
  EXPECT_EQ(FirstOpcode(id, 1), 0x8000);
}

// The pool holds 32 files; the 33rd load is refused before its file is read, so it takes no id.
TEST_F(ScriptMachineTest, AFullPoolRefusesTheLoad) {
  for (int i = 0; i < 33; ++i) TwoFunctions().Write(root, Cat("f", i));
  for (int i = 0; i < 32; ++i) ASSERT_EQ(LoadScript(("f" + std::to_string(i)).c_str()), i + 1);
  int32_t id = 0;
  const std::string log = CaptureStdout([&] { id = LoadScript("f32"); });
  EXPECT_LT(id, 0);
  EXPECT_NE(log.find("OverNum 33"), std::string::npos);
  EXPECT_EQ(ScriptFilesCount(Files()), 32);
  ReleaseScript(5);
  EXPECT_EQ(LoadScript("f32"), 33);
}

// Several workers load, find, copy and release the same and different files at once.
TEST_F(ScriptMachineTest, ConcurrentUsersShareTheFiles) {
  TwoFunctions().Write(root, "shared");
  TwoFunctions().Write(root, "own0");
  TwoFunctions().Write(root, "own1");
  TwoFunctions().Write(root, "own2");
  std::atomic<int32_t> failures{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&, w] {
      MemInit();
      const std::string own = "own" + std::to_string(w);
      for (int i = 0; i < 200; ++i) {
        const char* name = i % 2 ? "shared" : own.c_str();
        const int32_t id = LoadScript(name);
        const int32_t k = FindScriptFunction(id, "second");
        ScriptFuncContext* fc = GetScriptFunction(id, k);
        if (id < 1 || k != 1 || !fc || ReadLeU16(fc->code) != 0x8007) failures.fetch_add(1);
        FreeScriptFunction(fc);
        ReleaseScript(id);
      }
    });
  }
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(ScriptFilesCount(Files()), 0);
}

}  // namespace
