#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "libmisc/file.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "script_test_support.h"

using Tokens = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Slots: sharing by file name, reference counts, keys

TEST(ScriptTextSlots, SameFileNameSharesOneSlotWhateverTheFolderOrCase) {
  ScriptTexts t;
  const int32_t normal = t.Normal();
  const int32_t first = t.Load("a/x.txt", Crlf({"first"}), normal);
  ASSERT_GT(first, 0);
  const int32_t second = t.Load("b/X.TXT", Crlf({"second"}), 5);
  EXPECT_EQ(second, first);
  ScrTextSlot* slot = t.manager->FindSlot(first);
  ASSERT_NE(slot, nullptr);
  EXPECT_STREQ(slot->text, "first\r\n");
  EXPECT_EQ(slot->mode, normal);
  EXPECT_EQ(slot->refCount.load(), 2);
  EXPECT_STREQ(slot->name, "x.txt");

  EXPECT_EQ(t.manager->ReleaseText(first, 0), 1);
  EXPECT_EQ(t.manager->ReleaseText(first, 0), 2);
  EXPECT_EQ(t.manager->ReleaseText(first, 0), 0);
  EXPECT_EQ(t.manager->FindSlot(first), nullptr);
  EXPECT_EQ(t.manager->GoToLine(first, 0), nullptr);
  EXPECT_EQ(t.manager->GetRestLength(first, nullptr), 0);
}

TEST(ScriptTextSlots, ForcedReleaseFreesASharedTextAndKeysMoveOn) {
  ScriptTexts t;
  const int32_t a = t.Load("a.txt", "a", 0);
  t.Load("a.txt", "a", 0);
  t.Load("a.txt", "a", 0);
  EXPECT_EQ(t.manager->ReleaseText(a, 1), 2);
  EXPECT_EQ(t.manager->FindSlot(a), nullptr);
  // A reload gets a new key: keys are not reused until the counter wraps.
  const int32_t again = t.Load("a.txt", "a", 0);
  EXPECT_GT(again, a);
  EXPECT_EQ(t.manager->LoadText(t.dir.Join("missing.txt").c_str(), 0), -1);
}

// A text states no length of its own: one past the bound is refused with one line naming it and
// is never read (the sparse tail would otherwise cost its whole size in memory), and the slot
// stays free for the next file.
TEST(ScriptTextSlots, ATextLargerThanAnyScriptIsRefusedUnread) {
  ScriptTexts t;
  const std::string path = t.dir.Write("big.txt", "a b c\r\n");
  std::filesystem::resize_file(path, 3000000000ull);
  int32_t key = 0;
  const std::string log = CaptureStdout([&] { key = t.manager->LoadText(path.c_str(), 0); });
  EXPECT_EQ(key, -1);
  EXPECT_NE(log.find("cannot load " + path + ": file too large (3000000000 bytes"), std::string::npos) << log;
  // At the bound a file is read: its zeros, not its size, refuse it then.
  const std::string edge = t.dir.Write("edge.txt", "a b c\r\n");
  std::filesystem::resize_file(edge, kTextFileMaxBytes);
  const std::string read = CaptureStdout([&] { key = t.manager->LoadText(edge.c_str(), 0); });
  EXPECT_EQ(key, -1);
  EXPECT_NE(read.find("damaged at byte 7 (a zero byte in a text)"), std::string::npos) << read;
}

TEST(ScriptTextSlots, AllSlotsTakenRefusesANewFile) {
  ScriptTexts t;
  // Names are appended, not a literal plus a temporary: gcc 12 warns falsely (-Wrestrict) there.
  for (int i = 0; i < kScrTextSlots; ++i)
    ASSERT_GT(t.Load(std::string("f").append(std::to_string(i)).append(".txt"), "x", 0), 0);
  EXPECT_EQ(t.Load("one_more.txt", "x", 0), -1);
  // A name already loaded still shares its slot.
  EXPECT_GT(t.Load("f7.txt", "x", 0), 0);
}

// ---------------------------------------------------------------------------------------------
// Tokens

struct TokenCase {
  const char* text;
  bool strip;
  bool keepBackslashes;
  Tokens tokens;
};

TEST(ScriptTextTokens, NormalModeSplitsQuotesEscapesAndWords) {
  ScriptTexts t;
  const int32_t normal = t.Normal();
  const TokenCase cases[] = {
      {"a,b", true, false, {"a", ",", "b"}},  // the word "," wins over the separator ","
      {"x = 1", true, false, {"x", "=", "1"}},
      {"{a}", true, false, {"{", "a", "}"}},
      {"\"\"", true, false, {""}},
      {"\"\"", false, false, {"\"\""}},
      {"\"a b\" c", true, false, {"a b", "c"}},
      {"\"a b\" c", false, false, {"\"a b\"", "c"}},
      {"\"a\\\"b\"", true, false, {"a\"b"}},
      {"\"a\\\"b\"", true, true, {"a\\\"b"}},
      {"\"a\\\\b\"", true, false, {"a\\b"}},  // a doubled backslash leaves one
      {"\"a\\nb\"", true, false, {"a\\nb"}},  // backslash-n stays as written
      {"\"open", true, false, {"open"}},      // an unterminated quote runs to the end
      {"a // note\r\nb", true, false, {"a", "b"}},
      {"a/*x*/b", true, false, {"a", "b"}},
      {"\t a \xE3\x80\x80 b", true, false, {"a", "b"}},
  };
  for (const TokenCase& c : cases) {
    EXPECT_EQ(t.Tokens(normal, c.text, c.strip, false, c.keepBackslashes), c.tokens) << c.text;
  }
}

TEST(ScriptTextTokens, FileModeNestsBracketsAndStripsOnlyTheStrippedOnes) {
  ScriptTexts t;
  const int32_t mtd = t.FixtureMode("mtdpunc.txt", "MTD_PUNC");
  ASSERT_GE(mtd, 0);
  const TokenCase cases[] = {
      {"Set(a, (b))", true, false, {"Set", "a, (b)"}},
      {"Set(a, (b))", false, false, {"Set", "(a, (b))"}},
      {"x[1 [2]]", true, false, {"x", "[1 [2]]"}},  // a kept bracket keeps its delimiters
      {"Say(\"a)b\");", true, false, {"Say", "\"a)b\""}},
      {"if (k) { Go; } else if (j) {", true, false, {"if", "k", "{", "Go", "}", "else if", "j", "{"}},
      {"(unclosed", true, false, {"unclosed"}},
  };
  for (const TokenCase& c : cases) {
    EXPECT_EQ(t.Tokens(mtd, c.text, c.strip, false, c.keepBackslashes), c.tokens) << c.text;
  }
}

TEST(ScriptTextTokens, EmptyRangeClosesTheListAndReadTokensMarksUnreachedBuffers) {
  ScriptTexts t;
  const int32_t normal = t.Normal();
  char buffer[8] = "junk";
  char* outs[1] = {buffer};
  EXPECT_EQ(t.manager->GetToken(normal, "", 0, 1, outs, sizeof buffer, 1, 0, 0, 1, 0, nullptr), nullptr);
  EXPECT_STREQ(buffer, "");

  char block[4][16];
  const char* first = nullptr;
  const char* text = "  one two";
  EXPECT_EQ(t.manager->ReadTokens(normal, text, 9, 1, block[0], 16, 4, 0, 0, 1, 0, &first), nullptr);
  EXPECT_STREQ(block[0], "one");
  EXPECT_STREQ(block[1], "two");
  EXPECT_STREQ(block[2], "");   // the list is closed by an empty text
  EXPECT_STREQ(block[3], "$");  // never reached
  EXPECT_EQ(first, text + 2);
}

TEST(ScriptTextTokens, LongTokensAreCutToTheirBuffer) {
  ScriptTexts t;
  char buffer[5];
  char* outs[1] = {buffer};
  const std::string text = "abcdefgh next";
  const char* p = t.manager->GetToken(t.Normal(), text.data(), static_cast<int32_t>(text.size()), 1, outs,
                                      sizeof buffer, 1, 0, 0, 1, 0, nullptr);
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(p, text.data() + 8);
}

// Deeper nesting than the bracket stack holds: the extra openers are plain characters with a
// log line, and the token still ends at the closer that matches the first opener.
TEST(ScriptTextTokens, NestingBeyondTheBracketStackIsLoggedAndStaysBounded) {
  ScriptTexts t;
  const int32_t mtd = t.FixtureMode("mtdpunc.txt", "MTD_PUNC");
  const std::string group = std::string(40, '(') + "x" + std::string(40, ')');
  Tokens tokens;
  const std::string log = CaptureStdout([&] { tokens = t.Tokens(mtd, group + " tail", false); });
  EXPECT_NE(log.find("bracket nest over 32"), std::string::npos);
  EXPECT_EQ(tokens, (Tokens{group, "tail"}));
}

TEST(ScriptTextTokens, NonAsciiOutsideQuotesIsTokenisedAfterAWarning) {
  ScriptTexts t;
  Tokens tokens;
  const std::string log = CaptureStdout([&] { tokens = t.Tokens(t.Normal(), "\xE3\x81\x82=\"\xE3\x81\x84\"", true); });
  EXPECT_EQ(tokens, (Tokens{"\xE3\x81\x82", "=", "\xE3\x81\x84"}));
  EXPECT_NE(log.find("注釈無しで、日本語が書かれているようです。"), std::string::npos);
  EXPECT_EQ(log.find("isn't UTF"), std::string::npos);
  const std::string stray = CaptureStdout([&] { t.Tokens(t.Normal(), "a\x85" "b", true); });
  EXPECT_NE(stray.find("this code isn't UTF 1st byte code."), std::string::npos);
}

// A stray byte in a loaded text is told with the name of the file that holds it, at the load and
// as its line is read; a text of no file is told as before.
TEST(ScriptTextTokens, AStrayByteOfAFileNamesTheFile) {
  ScriptTexts t;
  int32_t key = -1;
  const std::string loaded = CaptureStdout([&] { key = t.Load("stray.tbl", "A \x85 B\r\n", t.Normal()); });
  ASSERT_GE(key, 0);
  char b[4][32];
  char* buffers[] = {b[0], b[1], b[2], b[3], nullptr};
  char line[64];
  const std::string read = CaptureStdout([&] { t.manager->ReadLineTokens(key, 0, line, sizeof line, 1, 32, buffers); });
  EXPECT_NE((loaded + read).find("this code isn't UTF 1st byte code. (in stray.tbl)"), std::string::npos)
      << loaded << read;
  const std::string loose = CaptureStdout([&] { t.Tokens(t.Normal(), "a\x85" "b", true); });
  EXPECT_EQ(loose.find("(in "), std::string::npos) << loose;
}

// ---------------------------------------------------------------------------------------------
// Compaction and lines

TEST(ScriptTextLines, CompactionDropsCommentsBlankLinesAndLeadingBlanks) {
  ScriptTexts t;
  const int32_t normal = t.Normal();
  t.manager->compactMode = t.FixtureMode("rszpunc.txt", "RSZ_PUNC");
  const int32_t key = t.Load("lines.txt",
                             "\r\n  // heading\r\nA  =  1\r\n\r\n   \r\n/* block\r\n */\r\nB = \"x  y\"\r\n\t\tC\r\n",
                             normal);
  ScrTextSlot* slot = t.manager->FindSlot(key);
  ASSERT_NE(slot, nullptr);
  EXPECT_STREQ(slot->text, "A = 1\r\nB = \"x  y\"\r\nC\r\n");
  EXPECT_EQ(slot->size, static_cast<int32_t>(std::strlen(slot->text)) + 1);
  const struct {
    int32_t line;
    const char* text;  // null: no such line
  } lines[] = {{0, "A = 1"}, {1, "B = \"x  y\""}, {2, "C"}, {3, nullptr}, {2, "C"}, {0, "A = 1"}};
  for (const auto& l : lines) {
    char out[64];
    const int32_t result = t.manager->ReadLineTokens(key, l.line, out, sizeof out, 1, 0, nullptr);
    if (l.text) {
      EXPECT_EQ(result, 1) << l.line;
      EXPECT_STREQ(out, l.text) << l.line;
    } else {
      EXPECT_EQ(result, 0) << l.line;
    }
  }
}

// Inside a bracket of the compaction mode blanks and line ends stay, and so do both quotes of
// a quoted text.
TEST(ScriptTextLines, CompactionKeepsBracketsAndTheirQuotesWhole) {
  ScriptTexts t;
  int32_t mode = -1;
  ASSERT_EQ(t.manager->OpenMode("PACK", &mode), 1);
  static constexpr char kBlank[][4] = {" "};
  static constexpr char kOpen[][4] = {"("};
  static constexpr char kClose[][4] = {")"};
  t.manager->SetIgnored(mode, kBlank[0], 4, 1);
  t.manager->SetBrackets(mode, kOpen[0], kClose[0], 4, 1, 0);
  t.manager->compactMode = mode;
  const int32_t key = t.Load("say.txt", "Say  (\"a  b\" ,\r\n\r\n  x)  ;\r\n", t.Normal());
  EXPECT_STREQ(t.manager->FindSlot(key)->text, "Say (\"a  b\" ,\r\n\r\n  x) ;\r\n");
}

TEST(ScriptTextLines, ReadLineTokensCountsTheTokensOfALine) {
  ScriptTexts t;
  const int32_t key = t.Load("pairs.txt", "A = B\r\nBLOCK {\r\nlast line", t.Normal());
  char b[4][32];
  char* buffers[] = {b[0], b[1], b[2], b[3], nullptr};
  char line[64];
  EXPECT_EQ(t.manager->ReadLineTokens(key, 0, line, sizeof line, 1, 32, buffers), 3);
  EXPECT_STREQ(b[0], "A");
  EXPECT_STREQ(b[1], "=");
  EXPECT_STREQ(b[2], "B");
  EXPECT_STREQ(b[3], "\r\n");
  EXPECT_STREQ(line, "A = B");
  // A line that ends with a word leaves the line end undelivered.
  EXPECT_EQ(t.manager->ReadLineTokens(key, 1, line, sizeof line, 1, 32, buffers), -1);
  EXPECT_STREQ(b[1], "{");
  // The last line, without a line end, is not readable by line, but its tokens are delivered.
  EXPECT_EQ(t.manager->ReadLineTokens(key, 2, line, sizeof line, 1, 32, buffers), 0);
  const char* start = t.manager->GoToLine(key, 2);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(t.Tokens(t.Normal(), start, true), (Tokens{"last", "line"}));
}

TEST(ScriptTextLines, LineExistsAndTheLineCache) {
  ScriptTexts t;
  std::vector<std::string> rows;
  for (int i = 0; i < 40; ++i) rows.push_back("row" + std::to_string(i));
  const int32_t key = t.Load("rows.txt", Crlf(rows), t.Normal());
  const char* text = t.manager->FindSlot(key)->text;
  const struct {
    int32_t line;
    int32_t offset;  // -1: no such line
  } cases[] = {{0, 0}, {1, 6}, {39, -2}, {40, -3}, {41, -1}, {-1, -1}, {10, 60}, {12, 74}};
  for (const auto& c : cases) {
    const char* p = t.manager->LineExists(key, c.line);
    if (c.offset == -1) {
      EXPECT_EQ(p, nullptr) << c.line;
    } else if (c.offset == -3) {
      EXPECT_EQ(p, text + std::strlen(text)) << c.line;  // just after the last line end
    } else if (c.offset == -2) {
      EXPECT_EQ(std::strncmp(p, "row39\r\n", 7), 0) << c.line;
    } else {
      EXPECT_EQ(p, text + c.offset) << c.line;
    }
  }
  int32_t found = 0;
  EXPECT_EQ(t.manager->FindCachedLine(key, 11, &found), text + 60);
  EXPECT_EQ(found, 10);
  EXPECT_EQ(t.manager->CacheLine(key, 10, text), 0);  // already cached
  EXPECT_EQ(t.manager->CacheLine(key, 0, text), 0);
  EXPECT_EQ(t.manager->LineExists(999, 0), nullptr);
}

TEST(ScriptTextLines, FindTokenAndFindName) {
  ScriptTexts t;
  const int32_t key = t.Load("named.txt", "KIND = 1\r\nNAME = \"hero\"\r\nNAMEPLATE = 2\r\n", t.Normal());
  const char* text = t.manager->FindSlot(key)->text;
  EXPECT_EQ(t.manager->FindName(key), text + 10);
  EXPECT_EQ(t.manager->FindTokenInText(key, "NAMEP", text, 5), text + 25);
  EXPECT_EQ(t.manager->FindTokenInText(key, "MISSING", text, 0), nullptr);
  EXPECT_EQ(t.manager->FindToken(t.Normal(), text, "\"hero\"", static_cast<int32_t>(std::strlen(text)), 0),
            text + 17);
}

// ---------------------------------------------------------------------------------------------
// Modes

TEST(ScriptTextModes, ModeFilesGiveTheirClasses) {
  ScriptTexts t;
  const int32_t ope = t.FixtureMode("opepunc.txt", "OPEPUNC");
  ASSERT_GE(ope, 0);
  const ScrTokenMode* m = t.manager->Mode(ope);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->separators.count, 1);
  EXPECT_STREQ(m->separators.items[0], ",");
  ASSERT_EQ(m->ignored.count, 3);
  EXPECT_STREQ(m->ignored.items[1], "\t");
  EXPECT_STREQ(m->ignored.items[2], "\xE3\x80\x80");
  EXPECT_EQ(m->strippedCount, 4);
  EXPECT_STREQ(m->openers.items[1], "IsExistAnime(");
  EXPECT_STREQ(m->closers.items[1], ")");
  // A second load of the same mode only takes a reference.
  EXPECT_EQ(t.FixtureMode("opepunc.txt", "OPEPUNC"), ope);
  EXPECT_EQ(t.manager->modes[ope].refCount, 2);

  const int32_t mtd = t.FixtureMode("mtdpunc.txt", "MTD_PUNC");
  EXPECT_EQ(t.manager->Mode(mtd)->strippedCount, 1);
  EXPECT_EQ(t.manager->Mode(mtd)->openers.count, 2);
  EXPECT_EQ(t.manager->Mode(t.FixtureMode("rszpunc.txt", "RSZ_PUNC"))->separators.count, 0);
}

TEST(ScriptTextModes, SectionsNeedBothTagsAndBracketNNeedsBracket) {
  ScriptTexts t;
  const std::string path = t.dir.Write("inc/odd.txt", Crlf({"[SEPARATOR]", "\";\"", "[IGNORE]", "\" \"",
                                                             "[IGNORE_END]", "[BRACKET_N]", "\"<\" \">\"",
                                                             "[BRACKET_N_END]"}));
  const int32_t mode = t.manager->LoadModeFile(path.c_str(), "ODD");
  ASSERT_GE(mode, 0);
  const ScrTokenMode* m = t.manager->Mode(mode);
  EXPECT_EQ(m->separators.count, 0);  // no end tag
  EXPECT_EQ(m->ignored.count, 1);
  EXPECT_EQ(m->openers.count, 0);  // [BRACKET_N] without [BRACKET]
  EXPECT_EQ(m->words.count, 0);    // no [WORD] section
  EXPECT_EQ(t.manager->LoadModeFile(t.dir.Join("inc/none.txt").c_str(), "NONE"), -1);
}

// A mode whose file cannot be read keeps no slot: a later load under that name reads its file.
TEST(ScriptTextModes, UnreadableModeFileLeavesNoMode) {
  ScriptTexts t;
  EXPECT_EQ(t.manager->LoadModeFile(t.dir.Join("inc/late.txt").c_str(), "LATE"), -1);
  for (const ScrTokenMode& m : t.manager->modes) EXPECT_STRNE(m.name, "LATE");
  const std::string path = t.dir.Write("inc/late.txt", Crlf({"[WORD]", "\"==\"", "[WORD_END]"}));
  const int32_t mode = t.manager->LoadModeFile(path.c_str(), "LATE");
  ASSERT_GE(mode, 0);
  EXPECT_EQ(t.manager->Mode(mode)->words.count, 1);
  EXPECT_EQ(t.manager->modes[mode].refCount, 1);
}

TEST(ScriptTextModes, EightModesAtMost) {
  ScriptTexts t;
  int32_t index = -1;
  // Appended as above, for gcc 12's false -Wrestrict warning.
  for (int i = 1; i < kScrModes; ++i)
    EXPECT_EQ(t.manager->OpenMode(std::string("M").append(std::to_string(i)).c_str(), &index), 1);
  EXPECT_EQ(t.manager->OpenMode("ONE_MORE", &index), 0);
  EXPECT_EQ(t.FixtureMode("argpunc.txt", "ARG_PUNC"), -1);
  EXPECT_EQ(t.manager->OpenMode("M3", &index), 2);
  t.manager->CloseMode(index);
  t.manager->CloseMode(index);
  EXPECT_EQ(t.manager->Mode(index), nullptr);
  EXPECT_EQ(t.manager->OpenMode("FRESH", &index), 1);
  // Setting a list with no entries, or on a free mode, changes nothing.
  EXPECT_EQ(t.manager->SetWords(index, "x", 2, 0), 0);
  t.manager->FreeMode(index);
  EXPECT_EQ(t.manager->SetWords(index, "x", 2, 1), 0);
}

TEST(ScriptTextModes, MatchWordAndMatchCloser) {
  ScriptTexts t;
  const int32_t mtd = t.FixtureMode("mtdpunc.txt", "MTD_PUNC");
  const int32_t ope = t.FixtureMode("opepunc.txt", "OPEPUNC");
  const struct {
    int32_t mode;
    const char* text;
    int32_t word;
  } cases[] = {{mtd, "}", 1},        {mtd, "} else", 1}, {mtd, "else if (x)", 7}, {mtd, "else", 0},
               {mtd, "Go", 0},       {mtd, "", 0},       {ope, ">= 1", 2},       {ope, "> 1", 1},
               {ope, "rand()+1", 6}, {-1, "}", 0},       {kScrModes, "}", 0}};
  for (const auto& c : cases) EXPECT_EQ(t.manager->MatchWord(c.mode, c.text, 0), c.word) << c.text;
  EXPECT_EQ(t.manager->MatchWord(mtd, "else if", 4), 0);  // bounded by the length
  EXPECT_EQ(t.manager->MatchCloser(mtd, "]]"), 1);
  EXPECT_EQ(t.manager->MatchCloser(mtd, "x]"), 0);
  int32_t which = 0;
  EXPECT_EQ(t.manager->MatchBracketCloser(mtd, "]", 1, -1, &which), 1);
  EXPECT_EQ(which, 1);
  EXPECT_EQ(t.manager->MatchBracketCloser(mtd, ")", 1, 5, &which), 0);
}

// The demo data folder is written, byte for byte, from the same sources as these fixtures.
TEST(ScriptTextModes, FixturesAreTheDemoFiles) {
  const char* files[][2] = {{"opepunc.txt", "demo/inc/opepunc.txt"}, {"rszpunc.txt", "demo/inc/rszpunc.txt"},
                            {"mtdpunc.txt", "demo/inc/mtdpunc.txt"}, {"argpunc.txt", "demo/inc/argpunc.txt"},
                            {"inccc.scp", "demo/script/inccc.scp"},  {"inccc3.scp", "demo/script/inccc3.scp"},
                            {"voicedef.scp", "demo/script/voicedef.scp"}};
  for (const auto& f : files) {
    const std::vector<uint8_t> fixture = ReadWholeFile(FixturePath(f[0]));
    EXPECT_FALSE(fixture.empty()) << f[0];
    EXPECT_EQ(fixture, ReadWholeFile(std::string(VELMARCH_SOURCE_DIR) + "/" + f[1])) << f[0];
    EXPECT_EQ(fixture, ReadWholeFile(std::string(VELMARCH_DEMO_DIR) + "/" + (f[1] + 5))) << f[0];
  }
}

// ---------------------------------------------------------------------------------------------
// Threads: four loaders share texts and modes, tokenise them and let them go.

TEST(ScriptTextThreads, FourThreadsLoadShareAndReleaseTexts) {
  ScriptTexts t;
  std::vector<std::string> rows;
  for (int i = 0; i < 30; ++i) rows.push_back("KEY" + std::to_string(i) + " = " + std::to_string(i));
  const std::string shared = t.dir.Write("shared.txt", Crlf(rows));
  const std::string symbols = t.dir.Write("sym.scp", Crlf({"#define SHARED_VALUE 42"}));
  const std::string user = t.dir.Write("user.txt", Crlf({"#include \"sym.scp\"", "x"}));
  const std::string opepunc = FixturePath("opepunc.txt");
  std::atomic<int32_t> failures{0};
  std::vector<std::thread> threads;
  for (int n = 0; n < 4; ++n) {
    threads.emplace_back([&, n] {
      for (int round = 0; round < 25; ++round) {
        const int32_t ope = t.manager->LoadModeFile(opepunc.c_str(), "OPEPUNC");
        const int32_t key = t.manager->LoadText(shared.c_str(), 0);
        const int32_t userKey = t.manager->LoadText(user.c_str(), 0);
        const std::string own = t.dir.Join("own" + std::to_string(n) + ".txt");
        const int32_t ownKey = t.manager->LoadText(own.c_str(), 0);
        char b[4][32];
        char* buffers[] = {b[0], b[1], b[2], b[3], nullptr};
        const int32_t line = (round * 7 + n) % 30;
        if (ope < 0 || key < 0 || userKey < 0 ||
            t.manager->ReadLineTokens(key, line, nullptr, 0, 1, 32, buffers) != 3 ||
            std::string(b[2]) != std::to_string(line) || t.manager->GetValueInt(userKey, "SHARED_VALUE", nullptr,
                                                                              nullptr) != 42 ||
            t.manager->MatchWord(ope, ">=", 0) != 2) {
          failures.fetch_add(1);
        }
        if (ownKey >= 0) failures.fetch_add(1);  // never written: must fail cleanly
        t.manager->ReleaseText(key, 0);
        t.manager->ReleaseText(userKey, 0);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  for (const ScrTextSlot& slot : t.manager->slots) EXPECT_EQ(slot.text, nullptr);
  EXPECT_EQ(t.manager->defSubPool.count, 0);
  EXPECT_EQ(t.manager->defPool.count, 0);
}
