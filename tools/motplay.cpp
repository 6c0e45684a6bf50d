// motplay [--data DIR] TEXT MOTION FRAMES
// Builds the first motion set of a motion-set text (its scripts compiled as the game does),
// starts MOTION on a code-built character and advances it FRAMES frames of one time unit,
// printing main slot 0 after each frame: the motion, the key-frame range, runFrame,
// outputFrame, commandTime, the script position and the results of the commands that ran.
// DIR holds inc/mtdpunc.txt and inc/opepunc.txt (default: the folder above the tool's own).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/usage.h"
#include "support/motion_player.h"

namespace {

// The NAME of the first [MOTIONSET] block.
std::string FirstSetName(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  const size_t block = text.find("[MOTIONSET]");
  const size_t name = block == std::string::npos ? std::string::npos : text.find("NAME", block);
  if (name == std::string::npos) return {};
  const size_t open = text.find('"', name);
  const size_t close = open == std::string::npos ? std::string::npos : text.find('"', open + 1);
  return close == std::string::npos ? std::string{} : text.substr(open + 1, close - open - 1);
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Usage usage{"motplay", "usage: motplay [--data DIR] TEXT MOTION FRAMES",
                           "Plays MOTION of the first motion set of TEXT on a code-built character for FRAMES\n"
                           "frames, printing slot 0 after each. DIR holds inc/ (default: the folder above the tool)."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  std::string data;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--data") == 0) {
    data = argv[2];
    first = 3;
  }
  if (argc - first != 3) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {data.empty() ? "" : data.c_str(), argv[first]})) return 2;
  if (data.empty()) {
    const std::string self = argv[0];
    const size_t slash = self.find_last_of('/');
    data = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/..";
  }
  const std::string path = argv[first];
  const char* motion = argv[first + 1];
  const int frames = std::atoi(argv[first + 2]);
  const std::string set = FirstSetName(path);
  if (set.empty()) {
    std::fprintf(stderr, "motplay: no [MOTIONSET] with a NAME in %s\n", path.c_str());
    return 1;
  }
  MotionPlayer player(data);
  if (player.Load(path, set.c_str()) < 0) {
    std::fprintf(stderr, "motplay: cannot build the set %s of %s\n", set.c_str(), path.c_str());
    return 1;
  }
  if (!player.Character()->SetMainMotionByName(motion, 0, 1)) {
    std::fprintf(stderr, "motplay: no motion %s\n", motion);
    return 1;
  }
  MotionRecorder recorder(&GetCharaArea().motion);
  for (int f = 1; f <= frames; ++f) {
    player.Step(1.0f);
    std::printf("%s | %s\n", player.Line(f).c_str(), recorder.Take().c_str());
  }
  return 0;
}
