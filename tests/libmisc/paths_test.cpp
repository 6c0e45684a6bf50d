#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hal/file.h"
#include "libmisc/paths.h"
#include "support/capture.h"
#include "support/text_cat.h"

namespace {

std::string Normalized(const char* src, size_t size = 260) {
  char out[260];
  NormalizePath(out, src, size);
  return out;
}

std::string BaseName(const char* path, size_t size = 260) {
  char out[260] = "untouched";
  PathBaseName(out, path, size);
  return out;
}

std::string FileName(const char* path, size_t size = 260) {
  char out[260] = "untouched";
  PathFileName(out, path, size);
  return out;
}

// A fresh path state, installed for RootPath and removed afterwards.
struct FreshPaths {
  std::unique_ptr<PathState> state{new PathState()};
  FreshPaths() {
    PathStateClear(state.get());
    InstallPathState(state.get());
  }
  ~FreshPaths() {
    InstallPathState(nullptr);
    for (int i = 0; i < hal::kCaseFoldRootSlots; ++i) hal::SetCaseFoldRoot(i, nullptr);
  }
};

}  // namespace

TEST(NormalizePath, RewritesSeparatorsAndDotSegments) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\a\\.\\b\\..\\c", "C:/a/c"},
      {"C:x", "C:/x"},
      {"a//b", "a/b"},
      {"//server/share", "//server/share"},  // a leading "//" survives
      {"a/b/../../c", "c"},
      {"C:/../x", "C:/x"},  // the drive is kept
      {"../x", "x"},
      {"./a/./b", "a/b"},
      {"a/b/", "a/b/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Normalized(c.in), c.out) << c.in;
  EXPECT_EQ(Normalized(nullptr), "");
}

TEST(NormalizePath, WorksInPlaceAndStaysInsideTheDestination) {
  char text[260] = "data\\\\map\\..\\chr\\m01.it3";
  NormalizePath(text, text, sizeof text);
  EXPECT_STREQ(text, "data/chr/m01.it3");

  char small[8];
  std::memset(small, 'x', sizeof small);
  NormalizePath(small, "abcdefghijkl", 6);
  EXPECT_STREQ(small, "abcde");
  EXPECT_EQ(small[6], 'x');

  // A source longer than 259 characters is cut to 259.
  std::string longName(400, 'a');
  EXPECT_EQ(Normalized(longName.c_str()).size(), 259u);
}

TEST(NormalizePath, KeepsShiftJisCharactersWhole) {
  // 0x95 0x5C is one character whose second byte is '\\': neither turned into '/' nor a separator.
  EXPECT_EQ(Normalized("ab\x95\x5C" "cd\\e"), "ab\x95\x5C" "cd/e");
  // A lead byte with no valid trail byte is a character of its own, and '\\' after it converts.
  EXPECT_EQ(Normalized("a\x81 \\b"), "a\x81 /b");
  // A double-byte character that does not fit is dropped whole.
  char out[4];
  NormalizePath(out, "ab\x95\x5C", 4);
  EXPECT_STREQ(out, "ab");
}

TEST(PathNames, BaseAndFileNames) {
  EXPECT_EQ(BaseName("Chr/Mon/M0010.IT3"), "m0010");
  EXPECT_EQ(FileName("Chr/Mon/M0010.IT3"), "m0010.it3");
  EXPECT_EQ(BaseName("dir.old/name"), "name");
  EXPECT_EQ(BaseName("dir\\sub\\File.Tar.GZ"), "file.tar");
  EXPECT_EQ(BaseName(".x"), "");
  EXPECT_EQ(BaseName("plain"), "plain");
  EXPECT_EQ(BaseName("Chr/Mon/M0010.IT3", 3), "m0");
  EXPECT_EQ(BaseName("abc", 0), "untouched");
  PathBaseName(nullptr, "abc", 10);  // a null destination is allowed
  // Shift-JIS: a '\\' trail byte is no separator and trail bytes are not lower-cased.
  EXPECT_EQ(FileName("Dir\\\x95\x5C\x82\x41.TXT"), "\x95\x5C\x82\x41.txt");
  EXPECT_EQ(BaseName("\x95\x5C" "ABC", 2), "");  // the pair does not fit in one byte
}

TEST(PathNames, SplitPathLengths) {
  char path[] = "Data/Chr.D/M01.IT3";
  int32_t dot = -1, name = -1;
  SplitPathLengths(path, &dot, &name);
  EXPECT_STREQ(path, "data/chr.d/m01.it3");
  EXPECT_EQ(dot, 14);
  EXPECT_EQ(name, 11);
  char plain[] = "a\\B";
  SplitPathLengths(plain, &dot, nullptr);
  EXPECT_EQ(dot, 3);  // no dot: the whole length
  SplitPathLengths(plain, nullptr, &name);
  EXPECT_EQ(name, 2);
  EXPECT_STREQ(plain, "a\\b");
}

TEST(PathState, FoldersLoseOneTrailingSeparator) {
  FreshPaths paths;
  PathState* s = paths.state.get();
  SetCurrentFolder(s, "a/b/");
  EXPECT_STREQ(s->currentFolder, "a/b");
  SetCurrentFolder(s, "a/b//");
  EXPECT_STREQ(s->currentFolder, "a/b/");
  SetBaseFolder(s, "save\\slot\\");
  EXPECT_STREQ(s->baseFolder, "save\\slot");
  SetCurrentFolder(s, "a/b");
  EXPECT_STREQ(CurrentPath(s, ""), "a/b/");
  EXPECT_STREQ(CurrentPath(s, "m.it3"), "a/b/m.it3");
  EXPECT_STREQ(BasePath(s, "savedata.dat"), "save\\slot/savedata.dat");
}

TEST(PathState, BootSetsEveryFolderAndTheDataRoots) {
  FreshPaths paths;
  PathState* s = paths.state.get();
  PathStateSetAllFolders(s, "/games/Velmarch/");
  for (const char* f : {s->baseFolder, s->currentFolder, s->spareFolder, s->dataFolder, s->rootFolder})
    EXPECT_STREQ(f, "/games/Velmarch");
  EXPECT_STREQ(DataPath(s, "text/t_item.tbb"), "/games/Velmarch/text/t_item.tbb");
  EXPECT_STREQ(RootPath("map/images"), "/games/Velmarch/map/images");
  EXPECT_EQ(hal::CaseFoldRootLength("/games/velmarch/text/a.tbb"), 15u);
}

TEST(PathState, BuffersRotate) {
  FreshPaths paths;
  PathState* s = paths.state.get();
  PathStateSetAllFolders(s, "d");
  const char* first = DataPath(s, "0");
  for (int i = 1; i < 256; ++i) EXPECT_NE(DataPath(s, "x"), first);
  const char* again = BasePath(s, "256");
  EXPECT_EQ(again, first);  // the 257th kernel path reuses the first buffer
  EXPECT_STREQ(first, "d/256");

  const char* root = RootPath("0");
  for (int i = 1; i < 32; ++i) EXPECT_NE(RootPath("x"), root);
  EXPECT_EQ(RootPath("32"), root);
  EXPECT_STREQ(root, "d/32");
}

TEST(PathState, OverLongPathsAreRefused) {
  FreshPaths paths;
  PathState* s = paths.state.get();
  PathStateSetAllFolders(s, "data");
  std::string name(254, 'n');  // "data/" + 254 = 259: fits exactly
  EXPECT_EQ(std::strlen(DataPath(s, name.c_str())), 259u);
  name += 'n';
  const char* refused = nullptr;
  std::string out = CaptureStdout([&] { refused = DataPath(s, name.c_str()); });
  EXPECT_STREQ(refused, "");
  EXPECT_NE(out.find("!Err! path nagasugi"), std::string::npos);
  out = CaptureStdout([&] { refused = RootPath(name.c_str()); });
  EXPECT_STREQ(refused, "");
  EXPECT_NE(out.find("path nagasugi"), std::string::npos);

  // An over-long folder is refused too; the old one stays.
  std::string folder(300, 'f');
  out = CaptureStdout([&] { SetCurrentFolder(s, folder.c_str()); });
  EXPECT_STREQ(s->currentFolder, "data");
  EXPECT_NE(out.find("current folder nagasugi"), std::string::npos);
}

TEST(PathState, ThreadsGetTheirOwnRootBuffers) {
  FreshPaths paths;
  PathStateSetAllFolders(paths.state.get(), "r");
  // 4 x 7 = 28 builds: fewer than 32, so no buffer is shared.
  std::vector<std::vector<const char*>> got(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&got, t] {
      for (int i = 0; i < 7; ++i) {
        std::string name = std::to_string(t) + "_" + std::to_string(i);
        const char* p = RootPath(name.c_str());
        EXPECT_EQ(std::string(p), "r/" + name);
        got[t].push_back(p);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<const char*> distinct;
  for (auto& v : got) distinct.insert(v.begin(), v.end());
  EXPECT_EQ(distinct.size(), 28u);
}

TEST(PathState, ExeFolderIsTheExecutablesFolder) {
  char exe[260];
  ASSERT_GT(hal::ExecutablePath(exe, sizeof exe), 0u);
  std::string expected(exe);
  expected = expected.substr(0, expected.rfind('/') + 1);
  char out[260];
  int32_t n = GetExeFolder(out);
  EXPECT_EQ(std::string(out), expected);
  EXPECT_EQ(n, static_cast<int32_t>(expected.size()));
  EXPECT_EQ(GetExeFolder(nullptr), n);
}

TEST(PathState, ExeFolderIsTakenAsBytesAndALongOneIsAnError) {
  struct Case {
    std::string exe;
    std::string folder;
    int32_t length;
  } cases[] = {
      // UTF-8 whose last byte before a '/' lies in 0x80-0x9F ("\u3042" is E3 81 82): no pair swallows it.
      {"/opt/\xE3\x81\x82/velmarch", "/opt/\xE3\x81\x82/", 9},
      {"/opt/\xE8\xA8\x80\x81/bin/velmarch", "/opt/\xE8\xA8\x80\x81/bin/", 14},
      {"/velmarch", "/", 1},
      {Cat("/", std::string(257, 'a'), "/v"), Cat("/", std::string(257, 'a'), "/"), 259},  // just fits
      {Cat("/", std::string(258, 'a'), "/v"), "./", -1},
      {"velmarch", "./", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe.substr(0, 40));
    char out[kPathSize];
    std::string log;
    int32_t n = 0;
    log = CaptureStdout([&] { n = ExeFolderOf(c.exe.c_str(), out); });
    EXPECT_EQ(std::string(out), c.folder);
    EXPECT_EQ(n, c.length);
    EXPECT_EQ(log.find("!Err! program folder") != std::string::npos, c.length < 0) << log;
  }
}
