// The field's camera played headless from an input script: the camera backed up to a pillar,
// checked from the trace's leader lines and the last picture.
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "boot_fixture.h"
#include "picture_cells.h"

namespace demo_camera_test {
namespace {

struct Point {
  float x = 0, y = 0;
};

std::map<int32_t, Point> LeaderPath(const std::string& trace) {
  std::map<int32_t, Point> path;
  std::istringstream in(trace);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream words(text);
    int32_t frame;
    Point p;
    float z;
    std::string motion;
    if (words >> frame >> p.x >> p.y >> z >> motion) path[frame] = p;
  }
  return path;
}

class DemoCamera : public BootRun {
 public:
  using BootRun::Path;
  std::string Run(const std::string& script, int32_t frames, const char* png = nullptr) {
    const std::string trace = Path(("trace" + std::to_string(runs_++) + ".txt").c_str());
    std::vector<std::string> args = {"velmarch", "--headless", "--new-game", "--frames", std::to_string(frames),
                                     "--input-script", script, "--trace", trace};
    if (png) args.insert(args.end(), {"--screenshot", Path(png)});
    if (png) SetBootFrameHook(bootfix::StepPixels);
    int result = -1;
    const std::string log = CaptureStdout([&] { result = bootfix::Run(args); });
    SetBootFrameHook(nullptr);
    EXPECT_EQ(result, 0) << log;
    EXPECT_EQ(bootfix::RunErrorLines(log), "") << log;
    std::ifstream in(trace);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  int32_t runs_ = 0;
};

// The leader runs up to the wall with a pillar between him and the camera, and the camera is
// tilted down behind him: its eye would sink into the pillar, which would fill the picture; it is
// put on the leader's side of the pillar, and he stays in view in the middle of the picture.
TEST_F(DemoCamera, TheCameraStaysOutOfAPillarAndKeepsTheLeaderInView) {
  UseSmallPicture();
  PixelsFrom(470);
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/camera_pillar.txt";
  const std::map<int32_t, Point> path = LeaderPath(Run(script, 480, "pillar.png"));
  ASSERT_TRUE(path.count(479));
  // He stands behind the pillar at (-8, -8), seen from the camera on the far side of it.
  EXPECT_NEAR(path.at(479).x, -8.0f, 1.0f);
  EXPECT_LT(path.at(479).y, -17.0f);
  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngFile(Path("pillar.png").c_str(), 4096, &picture), hal::image::Status::kOk);
  const bootcells::Cells cells = bootcells::CellsOf(picture);
  // The leader's orange in the middle of the picture, where the pillar's blue would stand.
  EXPECT_GE(bootcells::WarmCells(cells, 28, 18, 35, 32, 30), 6) << bootcells::CellsText(cells);
}

}  // namespace
}  // namespace demo_camera_test
