// framereplay writes its pictures into the --out folder, making it (and the folders above it)
// when missing; a path where no folder can be made fails with a message and writes nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/files.h"
#include "support/temp_dir.h"

namespace framereplay_test {
namespace {

namespace fs = std::filesystem;

int Exit(const std::string& command) {
  const int raw = std::system(command.c_str());
  return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(FrameReplay, MakesTheOutputFolder) {
  TempDir scratch("FrameReplayOut");
  const std::string work = scratch.MakeFolder("work");
  const std::string cd = "cd \"" + work + "\" && ";
  const std::string log = " >>\"" + scratch.Join("log.txt") + "\" 2>&1";
  // A capture of the first presented frame of a short run (its user folder in the scratch).
  ASSERT_EQ(Exit(cd + "XDG_DATA_HOME=\"" + scratch.Join("home") + "\" \"" + VELMARCH_PROGRAM_VELMARCH +
                 "\" --headless --frames 3 --capture-frames 2-2 field.vcap" + log),
            0);
  ASSERT_TRUE(fs::is_regular_file(fs::path(work) / "field.vcap"));
  const std::string replay = cd + "\"" + VELMARCH_PROGRAM_FRAMEREPLAY + "\" --out ";

  EXPECT_EQ(Exit(replay + "pictures/first field.vcap" + log), 0);
  EXPECT_TRUE(fs::is_regular_file(fs::path(work) / "pictures/first/frame_2.png"));

  // A file where the folder would go: refused, and nothing else made.
  ASSERT_TRUE(tools::WriteFile("test", work + "/taken", std::string("x")));
  EXPECT_EQ(Exit(replay + "taken/pictures field.vcap" + log), 1);
  std::string text;
  ASSERT_TRUE(tools::ReadFile(scratch.Join("log.txt"), &text));
  EXPECT_NE(text.find("framereplay: cannot make the folder taken/pictures"), std::string::npos) << text;
  EXPECT_TRUE(fs::is_regular_file(fs::path(work) / "taken"));

  // A capture that does not load makes no folder either.
  EXPECT_EQ(Exit(replay + "unused missing.vcap" + log), 1);
  EXPECT_FALSE(fs::exists(fs::path(work) / "unused"));
}

}  // namespace
}  // namespace framereplay_test
