// Sounds heard where they happen: the whole program headless on the demo data with
// tools/demo/scripts/keys_mouse_play.txt (walk, jump, dash, the fight to the monster's death) and
// --audio-capture. The frame hook keeps the sound calls of each frame and the scene camera the
// listener follows; the capture shows whether the left and right channels part as the sounds'
// places say.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "boot/root_record.h"
#include "boot_fixture.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/audio/audio.h"
#include "sound/sound.h"
#include "sound/sound_area.h"

namespace positional_sound_run_test {
namespace {

const std::string kPlay = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/keys_mouse_play.txt";
constexpr int32_t kFrames = 1300;

// One sound effect the game handed on: its frame, number and place (none: unplaced), with the
// pan the listener of that frame gives it (-1 left .. 1 right).
struct Play {
  int32_t frame;
  int32_t number;
  bool placed;
  float x, y, z;
  float pan;
};

struct Listener {
  bool known = false;
  float at[3] = {}, front[3] = {};
};

struct RunLog {
  std::vector<uint64_t> framePasses;
  std::vector<Play> plays;
  int64_t traceSeen = 0;
  Listener listener;
};
RunLog& Log() {
  static RunLog log;
  return log;
}

// The pan of a place for the listener: its angle from the facing on the ground plane, folded so
// that straight right is 1 and straight behind 0.
float PanFor(const Listener& l, float x, float y) {
  const float a = std::atan2(x - l.at[0], y - l.at[1]);
  const float f = std::atan2(l.front[0], l.front[1]);
  float u = a - f;
  while (u > static_cast<float>(M_PI)) u -= 2.0f * static_cast<float>(M_PI);
  while (u < -static_cast<float>(M_PI)) u += 2.0f * static_cast<float>(M_PI);
  u *= 0.6366197f;
  if (u < -1.0f) u = -2.0f - u;
  return u > 1.0f ? 2.0f - u : u;
}

// The listener as the scene places it: three quarters of the way from the camera's eye to its
// target, facing along the view.
void TakeListener() {
  RootRecord* root = GetRootRecord();
  GameScene* scene = root && root->game ? root->game->scene : nullptr;
  Listener& l = Log().listener;
  l.known = scene != nullptr;
  if (!scene) return;
  const Vec4& eye = scene->sceneCamera.eye;
  const Vec4& target = scene->sceneCamera.target;
  const float d[3] = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
  l.at[0] = eye.x + d[0] * 0.75f, l.at[1] = eye.y + d[1] * 0.75f, l.at[2] = eye.z + d[2] * 0.75f;
  std::memcpy(l.front, d, sizeof l.front);
}

void TakePlays(int32_t frame) {
  SoundTrace& trace = GetSoundArea().trace;
  std::lock_guard<std::mutex> guard(trace.lock);
  RunLog& log = Log();
  const int64_t first = std::max<int64_t>(log.traceSeen, trace.count - kSoundCallsKept);
  for (int64_t i = first; i < trace.count; ++i) {
    const SoundCall& c = trace.calls[i % kSoundCallsKept];
    Play p{frame, c.args[0], false, c.request.x, c.request.y, c.request.z, 0.0f};
    switch (c.kind) {
      case kSoundCallPlaySE3D: case kSoundCallPlayGrouped: break;
      case kSoundCallPlaySE: p.placed = c.args[1] != 0; break;
      case kSoundCallPlayRequest:
        if (c.request.voice) continue;
        p.placed = c.request.positioned != 0;
        break;
      default: continue;
    }
    if (p.placed && log.listener.known) p.pan = PanFor(log.listener, p.x, p.y);
    log.plays.push_back(p);
  }
  log.traceSeen = trace.count;
}

uint64_t PassesMixed() {
  RootRecord* root = GetRootRecord();
  return root && root->sound.engine ? root->sound.engine->PassCount() : 0;
}

void OnFrame(int32_t frame) {
  bootfix::StepPixels(frame);
  TakePlays(frame - 1);  // the last frame's, with the listener it was played for
  TakeListener();
  Log().framePasses.push_back(PassesMixed());
}

// The capture's two channels and where each frame began in it.
struct Capture {
  uint32_t rate = 0;
  std::vector<float> left, right;

  double At(int32_t frame) const {
    const RunLog& log = Log();
    frame = std::clamp<int32_t>(frame, 0, static_cast<int32_t>(log.framePasses.size()) - 1);
    return static_cast<double>(log.framePasses[static_cast<size_t>(frame)] * hal::audio::kPassFrames) / rate;
  }
  // The left channel's power less the right's over a stretch: a sound in the middle adds as
  // much to both, so only what stands to one side moves it.
  double Lean(double from, double to) const {
    const size_t a = static_cast<size_t>(std::max(from, 0.0) * rate);
    const size_t b = std::min(static_cast<size_t>(std::max(to, 0.0) * rate), left.size());
    double sum = 0.0;
    for (size_t i = a; i < b; ++i) sum += left[i] * left[i] - right[i] * right[i];
    return b > a ? sum / static_cast<double>(b - a) : 0.0;
  }
};

class PositionalSoundRun : public BootRun {};

TEST_F(PositionalSoundRun, CharactersSoundsPlayAtTheirPlacesAndLeanToTheirSide) {
  PlayTheLogo();
  StateOnly();
  Log() = RunLog{};
  SetBootFrameHook(OnFrame);
  const std::string wav = ::testing::TempDir() + "velmarch_positional.wav";
  int result = -1;
  const std::string out = CaptureStdout([&] {
    result = bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames),
                           "--audio-capture", wav, "--input-script", kPlay});
  });
  SetBootFrameHook(nullptr);
  ASSERT_EQ(result, 0) << out;
  uint16_t channels = 0;
  Capture c;
  std::vector<int16_t> pcm;
  const bool captured = hal::audio::ReadCaptureFile(wav, &c.rate, &channels, &pcm);
  std::remove(wav.c_str());
  ASSERT_TRUE(captured);
  ASSERT_EQ(channels, 2);
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) c.left.push_back(pcm[i] / 32768.0f), c.right.push_back(pcm[i + 1] / 32768.0f);

  // The members' footsteps and the fight's hits are placed at the characters (the swing is the
  // motion's unplaced sound).
  int32_t steps = 0, hits = 0;
  for (const Play& p : Log().plays) {
    const bool step = p.number >= 1200 && p.number <= 1203;
    const bool hit = p.number >= 1850 && p.number <= 1852;
    if (!step && !hit) continue;
    steps += step;
    hits += hit;
    EXPECT_TRUE(p.placed) << "sound " << p.number << " at frame " << p.frame << " plays unplaced";
  }
  EXPECT_GE(steps, 6);
  EXPECT_GE(hits, 3);
  // A character's sound to one side of the view (in this play a member's footstep as it comes
  // up beside the fight, a fifth of the way to the right; the members now stand and fight where
  // the monster meets them, so none passes the camera's side): the channel on its side takes more
  // of it than the other. The strongest-leaning one is taken, the lean of the stretch before it (the
  // fountain's bed, the other sounds) taken off.
  const Play* side = nullptr;
  for (const Play& p : Log().plays) {
    const bool ours = (p.number >= 1200 && p.number <= 1203) || (p.number >= 1850 && p.number <= 1852);
    if (ours && p.placed && (!side || std::fabs(p.pan) > std::fabs(side->pan))) side = &p;
  }
  ASSERT_NE(side, nullptr) << "no placed footstep or hit";
  ASSERT_GT(std::fabs(side->pan), 0.2f) << "nothing to one side; the strongest pan is " << side->pan;
  const double t = c.At(side->frame);
  const double lean = c.Lean(t, t + 0.15) - c.Lean(t - 0.15, t);
  EXPECT_GT(std::fabs(lean), 2e-5) << "sound " << side->number << " at frame " << side->frame << ", pan " << side->pan;
  EXPECT_EQ(lean < 0.0, side->pan > 0.0f) << "sound " << side->number << " at frame " << side->frame << ", pan "
                                          << side->pan << ", left less right " << lean;
}

}  // namespace
}  // namespace positional_sound_run_test
