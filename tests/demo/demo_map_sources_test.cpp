// The map sources of the demo: the text forms of map arguments, entries and event boxes give
// their line on a fault, and the demo map's entry and event-box files read back through the
// engine's loaders as their sources say.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/arb_text.h"
#include "libmisc/entrytable.h"
#include "libmisc/filesystem.h"
#include "support/capture.h"

namespace {

TEST(DemoMapSources, FaultsGiveTheirLine) {
  enum Kind { kArg, kEntry, kBox };
  struct Case {
    const char* what;
    Kind kind;
    std::string text;
    const char* message;
  };
  const std::string entry = "entry \"a\" 1 0 0 0 1 1 1 0 \"\" -1\n";
  const Case cases[] = {
      {"no tag", kArg, "\"model\" 1\n", "line 1: a record starts with its tag"},
      {"tag out of range", kArg, "# a comment\n0x7FFC\n", "line 2: a record starts with its tag"},
      {"open quote", kArg, "0x4015 \"map:label\n", "line 1: quoted text is not closed"},
      {"not a number", kArg, "0x4029 8x\n", "line 1: \"8x\" is not a 32-bit number"},
      {"number too big", kArg, "0x4029 99999999999\n", "line 1: \"99999999999\" is not a 32-bit number"},
      {"gap outside a list", kArg, "0x4029 _\n", "line 1: \"_\" stands only in an object-list entry"},
      {"list with values", kArg, "0x4012 1\n", "line 1: 0x4012 stands alone"},
      {"list without end", kArg, "0x4012\nentry 2 \"a\"\n", "line 1: the object list has no \"end\""},
      {"other line in a list", kArg, "0x4012\n0x4029 8\n", "line 2: an object list holds"},
      {"entry kind not a number", kArg, "0x4012\nentry \"a\"\nend\n", "line 2: an object list holds"},
      {"too many fields", kArg, "0x4012\nentry 2" + [] {
         std::string f;
         for (int i = 0; i < 21; ++i) f += " 1";
         return f;
       }() + "\nend\n",
       "line 2: an entry holds at most 20 fields"},
      {"end with a value", kArg, "0x4012\nend 1\n", "line 2: \"end\" takes no values"},
      {"entry short", kEntry, "entry \"a\" 1 0 0 0\n", "line 1: expected 11 values after \"entry\", found 5"},
      {"entry text where a number goes", kEntry, "entry \"a\" \"1\" 0 0 0 1 1 1 0 \"\" -1\n",
       "line 1: value 2 must be an integer"},
      {"entry name too long", kEntry, "entry \"" + std::string(128, 'n') + "\" 1 0 0 0 1 1 1 0 \"\" -1\n",
       "line 1: the name is longer than 127 bytes"},
      {"box in an entry file", kEntry, entry + "box \"b\" \"\" 2 1 0 0 0 0 1 1 1 0\n",
       "line 2: an entry file holds \"entry\" lines"},
      {"entry in a box file", kBox, entry, "line 1: an event-box file holds \"box\" lines"},
      {"box kind a float", kBox, "box \"b\" \"\" 2.0 1 0 0 0 0 1 1 1 0\n", "line 1: value 3 must be an integer"},
      {"NUL byte", kBox, std::string("box \"b\0\"\n", 9), "line 1: the line holds a NUL byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    bool ok = true;
    if (c.kind == kArg) {
      arb::Bytes bytes;
      ok = arbtext::ParseArgText(c.text, &bytes, &error);
    } else if (c.kind == kEntry) {
      std::vector<arb::EntryRecord> records;
      ok = arbtext::ParseEntryText(c.text, &records, &error);
    } else {
      std::vector<arb::EventBoxRecord> records;
      ok = arbtext::ParseEventBoxText(c.text, &records, &error);
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// Records in file order with their lengths; values typed by their form; the list closed by a
// zero word, and the file by 0x7FFC.
TEST(DemoMapSources, ArgTextWritesTheRecordsItNames) {
  std::string error;
  arb::Bytes got;
  ASSERT_TRUE(arbtext::ParseArgText("0x4006 0.1 500.0  # clip\n\n0x4012\nentry 2 \"n\" _ 6.0 -3\nend\n0x4029 0x10\n",
                                    &got, &error))
      << error;
  arb::Writer w;
  w.Open(0x4006).F32(0.1f).F32(500.0f).Close();
  w.Open(0x4012);
  arb::ObjectEntry(w, 2, {arb::Tx("n"), arb::Bare(0), arb::Fl(6.0f), arb::In(-3)});
  w.U16(0).Close();
  w.Open(0x4029).I32(16).Close();
  w.End();
  EXPECT_TRUE(got == w.Data());
}

class DemoMapFiles : public testing::Test {
 protected:
  void SetUp() override { CaptureStdout([] { FileSystemStart(); }); }
  void TearDown() override {
    EntryTableFree(&entries_);
    EventBoxTableFree(&boxes_);
    FileSystemEnd();
  }
  EntryTable entries_{};
  EventBoxTable boxes_{};
};

TEST_F(DemoMapFiles, EntryAndEventBoxFilesReadBack) {
  const std::string root = VELMARCH_DEMO_DIR;
  ASSERT_TRUE(EntryTableLoad(&entries_, (root + "/map/entry/demo01.ent").c_str()));
  ASSERT_EQ(entries_.count, 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(entries_.records), "start");
  int32_t destination = 0;
  std::memcpy(&destination, entries_.records + 224, 4);
  EXPECT_EQ(destination, -1);  // no exit
  ASSERT_TRUE(EventBoxTableLoad(&boxes_, (root + "/map/demo01/demo01.evb").c_str()));
  ASSERT_EQ(boxes_.count, 1);
  EXPECT_EQ(EventBoxFindByName(&boxes_, "ev_demo"), 0);
}

}  // namespace
