// Every tool and the game answer --help with their usage and touch nothing; a path that looks
// like an option is refused before anything is written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int status = -1;  // the exit status, -1 when the program did not exit by itself
  std::string out, err;
};

// Runs the command line with `folder` as its working directory; its output goes to files in
// `scratch`, outside the folder.
ToolRun RunToolIn(const std::string& folder, const TempDir& scratch, const std::string& commandLine) {
  const std::string out = scratch.Join("stdout.txt"), err = scratch.Join("stderr.txt");
  const std::string command = "cd \"" + folder + "\" && " + commandLine + " >\"" + out + "\" 2>\"" + err + "\"";
  const int raw = std::system(command.c_str());
  ToolRun run;
  if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  EXPECT_TRUE(tools::ReadFile(out, &run.out));
  EXPECT_TRUE(tools::ReadFile(err, &run.err));
  return run;
}

std::string ToolQuoted(const char* path) { return std::string("\"") + path + "\""; }

struct HelpProgram {
  const char* name;
  const char* path;
};

const HelpProgram kHelpPrograms[] = {
    {"velmarch", VELMARCH_PROGRAM_VELMARCH},       {"layercheck", VELMARCH_PROGRAM_LAYERCHECK},
    {"itfmake", VELMARCH_PROGRAM_ITFMAKE},         {"sjisdict", VELMARCH_PROGRAM_SJISDICT},
    {"itpmake", VELMARCH_PROGRAM_ITPMAKE},         {"littxt", VELMARCH_PROGRAM_LITTXT},
    {"tbbc", VELMARCH_PROGRAM_TBBC},               {"xaipack", VELMARCH_PROGRAM_XAIPACK},
    {"settingsxml", VELMARCH_PROGRAM_SETTINGSXML}, {"shdwrite", VELMARCH_PROGRAM_SHDWRITE},
    {"arbwrite", VELMARCH_PROGRAM_ARBWRITE},       {"entwrite", VELMARCH_PROGRAM_ENTWRITE},
    {"it3write", VELMARCH_PROGRAM_IT3WRITE},       {"demo_models", VELMARCH_PROGRAM_DEMO_MODELS},
    {"demosheet", VELMARCH_PROGRAM_DEMOSHEET},     {"mtdc", VELMARCH_PROGRAM_MTDC},
    {"motplay", VELMARCH_PROGRAM_MOTPLAY},         {"hookslots", VELMARCH_PROGRAM_HOOKSLOTS},
    {"framereplay", VELMARCH_PROGRAM_FRAMEREPLAY}, {"scpasm", VELMARCH_PROGRAM_SCPASM},
    {"sabwrite", VELMARCH_PROGRAM_SABWRITE},       {"fishwrite", VELMARCH_PROGRAM_FISHWRITE},
    {"vowrite", VELMARCH_PROGRAM_VOWRITE},
};

// Alone, as -h, and after other arguments: the usage on stdout, exit 0, nothing on stderr and
// nothing made in the working folder.
TEST(ToolHelp, EveryProgramPrintsItsUsageAndWritesNothing) {
  for (const HelpProgram& program : kHelpPrograms)
    for (const char* args : {" --help", " -h", " out/ out.bin --help"}) {
      SCOPED_TRACE(std::string(program.name) + args);
      TempDir scratch("ToolHelp");
      const std::string folder = scratch.MakeFolder("work");
      const ToolRun run = RunToolIn(folder, scratch, ToolQuoted(program.path) + args);
      EXPECT_EQ(run.status, 0);
      EXPECT_NE(run.out.find("usage: " + std::string(program.name)), std::string::npos) << run.out;
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(fs::is_empty(folder));
    }
}

// A '-'-leading path, plain '-' included, is refused with exit 2, a message and the usage on
// stderr, and nothing written; the same line with a plain name in its place does write.
TEST(ToolHelp, PathsThatLookLikeOptionsAreRefused) {
  struct Case {
    const char* what;
    const char* program;
    const char* refused;  // "{in}" stands for a valid input outside the working folder
    const char* plain;    // the same line without the dash; empty when it has no valid form
    const char* written;  // what the plain line makes in the working folder
  };
  const Case cases[] = {
      {"output folder", VELMARCH_PROGRAM_DEMO_MODELS, "-o", "o", "o"},
      {"output file", VELMARCH_PROGRAM_TBBC, "{in} -table.tbb", "{in} table.tbb", "table.tbb"},
      {"output file after an option", VELMARCH_PROGRAM_TBBC, "--plain {in} -t.tbb", "--plain {in} t.tbb", "t.tbb"},
      {"a plain dash as the output", VELMARCH_PROGRAM_TBBC, "{in} -", "", ""},
      {"input file", VELMARCH_PROGRAM_ARBWRITE, "-in.txt out.arb", "", ""},
      {"listing output", VELMARCH_PROGRAM_SCPASM, "{in} -out.bin", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir scratch("ToolDashPath");
    const std::string folder = scratch.MakeFolder("work");
    const std::string in = ToolQuoted(scratch.Write("in.csv", "a,b\nc,d\n").c_str());
    auto line = [&](std::string args) {
      if (const size_t at = args.find("{in}"); at != std::string::npos) args.replace(at, 4, in);
      return ToolQuoted(c.program) + " " + args;
    };
    const ToolRun run = RunToolIn(folder, scratch, line(c.refused));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("may not begin with '-'"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage: "), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(fs::is_empty(folder));
    if (*c.plain == '\0') continue;
    EXPECT_EQ(RunToolIn(folder, scratch, line(c.plain)).status, 0);
    EXPECT_TRUE(fs::exists(fs::path(folder) / c.written));
  }
}

}  // namespace
