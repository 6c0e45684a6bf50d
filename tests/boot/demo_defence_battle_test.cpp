// The glade's wave-defence battle played to its end in velmarch
// (tools/demo/scripts/defence_battle.txt): the villager's "Defend the Glade" row sends the party
// to the battle map, where the leader swings by the base while the waves' monsters walk in from
// the portal. The first wave falls to its swings; the second wears the base down (the party's
// swings pass it by), the battle is lost, the tally shows its board and the party comes back to
// the demo field. Pictures during the first wave, at the second wave's banner and on the result
// board show the battle's HUD; the sound capture holds the navigator's lines where the run
// played them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "battle_colours.h"
#include "boot_fixture.h"
#include "boot/root_record.h"
#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "defence/intercept_battle.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/audio/audio.h"
#include "hal/image.h"
#include "libmisc/file.h"
#include "render/kernel/frame.h"
#include "sound/sound_data.h"
#include "sound/sound_engine.h"
#include "support/sound_test_engine.h"

namespace demo_defence_battle_test {
namespace {

constexpr int32_t kFrames = 4920;
constexpr int32_t kScoreShot = 900;  // the first wave running: the score panel's label
// The second wave's banner, this long after its announcement; the result board, this long after
// the battle's end (its values counted up, before the reward's talk window).
constexpr int32_t kBannerAfter = 40;
constexpr int32_t kBoardAfter = 100;

struct Watch {
  std::string folder;
  std::vector<std::pair<int32_t, int32_t>> states;  // (frame, state) as each state came
  std::vector<int32_t> waves;                       // each wave number as it came
  bool battleAtEnd = true;
  int32_t stateAt[3] = {-1, -1, -1};
  int32_t shots[3] = {kScoreShot, -1, -1};  // the frames of the pictures: score, banner, board
  std::vector<uint64_t> framePasses;  // the passes the mixer had run as each frame began
};
Watch g_watch;

void Frame(int32_t frame) {
  bool draw = false;
  Watch& w = g_watch;
  for (const int32_t shot : w.shots) draw = draw || (frame >= shot - 3 && frame < shot);
  hal::gpu::headless::SetDrawPixels(draw);
  RootRecord* root = GetRootRecord();
  w.framePasses.push_back(root && root->sound.engine ? root->sound.engine->PassCount() : 0);
  if (!root || !root->game || !root->game->scene) return;
  const InterceptBattle* b = SceneInterceptBattle(root->game->scene);
  if (b) {
    if (w.states.empty() || w.states.back().second != b->state) {
      w.states.emplace_back(frame, b->state);
      if (b->state == kInterceptOver) w.shots[2] = frame + kBoardAfter;
    }
    if (b->waveNumber == 1 && b->waveStartClock < 1.0f && w.shots[1] < 0) w.shots[1] = frame + kBannerAfter;
    if (w.waves.empty() || w.waves.back() != b->waveNumber) w.waves.push_back(b->waveNumber);
  }
  for (int32_t i = 0; i < 3; ++i)
    if (frame == w.shots[i]) {
      w.stateAt[i] = b ? b->state : -1;
      if (root->kernel.gpu.screen.swapChain) {
        FlushDrawCommands(&root->kernel);
        const std::string path = w.folder + "/shot" + std::to_string(frame) + ".png";
        root->kernel.gpu.screen.swapChain->SaveBackBufferPng(path.c_str());
      }
    }
  if (frame == kFrames - 1) {
    w.battleAtEnd = b != nullptr;
  }
}

using namespace battle_colours;


// The navigator's voice lines (demo/text/vo_scene.csv: speakers 149 and 148).
constexpr int32_t kNavigatorFirst = 2, kNavigatorLast = 11;

// Sound at 8000 samples a second (means of six samples of 48000), enough for speech, as its
// change from sample to sample: that keeps the high end, where a voice stands out of the music.
std::vector<float> Down8k(const int16_t* pcm, size_t frames, int32_t channels) {
  std::vector<float> out;
  float last = 0.0f;
  for (size_t i = 0; i + 6 <= frames; i += 6) {
    float sum = 0.0f;
    for (size_t k = 0; k < 6; ++k) sum += pcm[(i + k) * static_cast<size_t>(channels)] / 32768.0f;
    out.push_back(sum / 6.0f - last);
    last = sum / 6.0f;
  }
  return out;
}

// A voice file of the demo decoded by the engine's own reader, at 8000 samples a second.
std::vector<float> VoiceLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CSound sound;
  ConfigureTestSound(&sound);
  std::vector<float> out;
  if (sound.Init()) {
    SoundData& d = sound.data[0];
    if (d.LoadFromMemory(path.c_str(), bytes.data(), static_cast<int64_t>(bytes.size())) && d.sampleRate == 48000)
      out = Down8k(reinterpret_cast<const int16_t*>(d.data), static_cast<size_t>(d.frames), d.channels);
  }
  sound.Shutdown();
  return out;
}

// The best normalised correlation of the line's first 0.8 s with the capture over start times
// from `from` to `to` seconds.
double LineIn(const std::vector<float>& capture, const std::vector<float>& line, double from, double to) {
  const size_t n = std::min<size_t>(line.size(), 6400);
  double ll = 0.0;
  for (size_t k = 0; k < n; ++k) ll += static_cast<double>(line[k]) * line[k];
  double best = 0.0;
  const size_t a = static_cast<size_t>(std::max(from, 0.0) * 8000.0), b = static_cast<size_t>(std::max(to, 0.0) * 8000.0);
  for (size_t start = a; start < b && start + n <= capture.size(); ++start) {
    double xy = 0.0, xx = 0.0;
    for (size_t k = 0; k < n; ++k) {
      xy += static_cast<double>(capture[start + k]) * line[k];
      xx += static_cast<double>(capture[start + k]) * capture[start + k];
    }
    if (xx > 0.0 && ll > 0.0) best = std::max(best, xy / std::sqrt(xx * ll));
  }
  return best;
}

TEST_F(BootRun, DemoDefenceBattleHoldsTheFirstWaveAndIsLostAtTheBaseInTheSecond) {
  UseSmallPicture();
  StateOnly();
  g_watch = Watch{};
  g_watch.folder = folders_.dir().Join("");
  SetBootFrameHook(Frame);
  const std::string trace = Path("battle_trace.txt");
  const std::string wav = Path("battle.wav");
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/defence_battle.txt";
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames),
                            "--input-script", script, "--trace", trace, "--audio-capture", wav}),
              0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(bootfix::RunErrorLinesBesideBattle(out), "") << out;

  // The battle's states: fighting from the talk's frame on, then the end of the battle and its
  // tally; the record is gone once the party is back on the field. Waves 0 and 1 ran, then the
  // count passed the last.
  std::string states;
  for (const auto& [f, s] : g_watch.states) states += std::to_string(f) + ":" + std::to_string(s) + " ";
  ASSERT_GE(g_watch.states.size(), 2u) << states;
  EXPECT_EQ(g_watch.states.front().second, kInterceptFighting) << states;
  EXPECT_EQ(g_watch.states.back().second, kInterceptOver) << states;
  EXPECT_FALSE(g_watch.battleAtEnd);
  EXPECT_EQ(g_watch.waves, (std::vector<int32_t>{-1, 0, 1}));
  EXPECT_EQ(g_watch.stateAt[0], kInterceptFighting);
  EXPECT_EQ(g_watch.stateAt[1], kInterceptFighting);
  EXPECT_EQ(g_watch.stateAt[2], kInterceptOver);

  // The trace: the five monsters of the two waves came, the first wave's two fell; the base's
  // fall was announced once, and the area was entered three times (the field, the battle map,
  // the field again).
  std::ifstream in(trace);
  std::string line;
  std::vector<std::string> events;
  std::vector<std::string> leaderAfter;
  while (std::getline(in, line)) {
    if (line.rfind("E ", 0) == 0) events.push_back(line.substr(line.find(' ', 2) + 1));
    else if (!line.empty() && line[0] >= '0' && line[0] <= '9' && std::stoi(line) >= kFrames - 20)
      leaderAfter.push_back(line);
  }
  std::vector<std::string> ids;
  for (const std::string& e : events)
    if (e.rfind("chara create ", 0) == 0 && e.find(" Wv_") != std::string::npos)
      ids.push_back(e.substr(13, e.find(' ', 13) - 13));
  ASSERT_EQ(ids.size(), 5u);
  // The first wave's two monsters fall; the second wave is not cleared before the base falls.
  int32_t secondWaveDead = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    const auto dead = std::count(events.begin(), events.end(), "chara dead " + ids[i]);
    if (i < 2) EXPECT_EQ(dead, 1) << "monster " << ids[i];
    else EXPECT_LE(dead, 1) << "monster " << ids[i];
    if (i >= 2) secondWaveDead += static_cast<int32_t>(dead);
  }
  EXPECT_LT(secondWaveDead, 3);
  EXPECT_EQ(std::count(events.begin(), events.end(), "gameover system:itcfencebroken"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "area demo01"), 3);
  EXPECT_EQ(std::count(events.begin(), events.end(), "script InterceptStart"), 1);
  // The leader stands on the field at the end.
  EXPECT_FALSE(leaderAfter.empty());

  // The pictures: during the first wave the base's tower left of the party with the green monster
  // come up to it, the score panel's cream label top right of centre on the sky, no banner yet; at the second wave the dark banner across the top and the points in
  // orange; after the base fell the result board over the darkened screen with its orange
  // values, the lost battle's zeros.
  hal::image::Picture score, banner, board;
  const std::string folder = g_watch.folder;
  ASSERT_EQ(hal::image::DecodePngFile((folder + "/shot" + std::to_string(g_watch.shots[0]) + ".png").c_str(), 4096, &score), hal::image::Status::kOk);
  ASSERT_EQ(hal::image::DecodePngFile((folder + "/shot" + std::to_string(g_watch.shots[1]) + ".png").c_str(), 4096, &banner), hal::image::Status::kOk);
  ASSERT_EQ(hal::image::DecodePngFile((folder + "/shot" + std::to_string(g_watch.shots[2]) + ".png").c_str(), 4096, &board), hal::image::Status::kOk);
  EXPECT_GE(Count(score, 255, 190, 305, 275, Teal), 800) << "base";
  EXPECT_GE(Count(score, 60, 130, 500, 280, Green), 300) << "monster";
  EXPECT_GE(Count(score, 400, 30, 440, 52, Cream), 15) << "score label";
  EXPECT_LT(Count(score, 100, 95, 250, 112, Dark), 100) << "no banner";
  EXPECT_GE(Count(banner, 400, 30, 505, 52, Orange), 15) << "score points";
  EXPECT_GE(Count(banner, 100, 95, 250, 112, Dark), 1000) << "banner";
  EXPECT_GE(Count(board, 160, 140, 480, 260, Dark), 30000) << "board";
  EXPECT_GE(Count(board, 420, 115, 480, 142, Orange), 5) << "board values";
  EXPECT_EQ(Count(board, 400, 30, 505, 52, Orange), 0) << "the HUD's score under the board";

  // The navigator's lines as the trace has them played: the last wave's at least (a lost battle
  // has no clear), each heard in the capture where it was played (its own sound
  // found there), and not where another line played.
  std::map<int32_t, int32_t> frames;  // voice -> the frame of its first play
  {
    std::ifstream again(trace);
    while (std::getline(again, line)) {
      int32_t frame = 0, voice = -1;
      if (std::sscanf(line.c_str(), "E %d voice %d", &frame, &voice) == 2 && voice >= kNavigatorFirst &&
          voice <= kNavigatorLast)
        frames.emplace(voice, frame);
    }
  }
  for (const int32_t voice : {4}) EXPECT_TRUE(frames.count(voice)) << "navigator line " << voice << " not played";
  uint32_t rate = 0;
  uint16_t channels = 0;
  std::vector<int16_t> pcm;
  ASSERT_TRUE(hal::audio::ReadCaptureFile(wav, &rate, &channels, &pcm) && channels > 0);
  ASSERT_EQ(rate, 48000u);
  const std::vector<float> capture = Down8k(pcm.data(), pcm.size() / channels, channels);
  const auto at = [&](int32_t frame) {
    const std::vector<uint64_t>& passes = g_watch.framePasses;
    const size_t f = static_cast<size_t>(std::clamp<int32_t>(frame, 0, static_cast<int32_t>(passes.size()) - 1));
    return static_cast<double>(passes[f] * hal::audio::kPassFrames) / rate;
  };
  const std::string voices = std::string(VELMARCH_DEMO_DIR) + "/voice_en/";
  char name[32];
  for (const auto& [voice, frame] : frames) {
    std::snprintf(name, sizeof name, "v%04d.opus", voice);
    const std::vector<float> own = VoiceLine(voices + name);
    ASSERT_GT(own.size(), 4000u) << name;
    const double t = at(frame);
    const double heard = LineIn(capture, own, t - 0.2, t + 1.5);
    // A line under the fight's swings and hits matches less than one played alone (0.6).
    EXPECT_GT(heard, 0.3) << name << " at frame " << frame << " (" << t << " s)";
    // Another line's place in the capture does not hold this one.
    for (const auto& [other, otherFrame] : frames)
      if (other != voice && std::abs(at(otherFrame) - t) > 4.0) {
        const double elsewhere = LineIn(capture, own, at(otherFrame) - 0.2, at(otherFrame) + 1.5);
        EXPECT_LT(elsewhere, 0.2) << name << " at line " << other << "'s place";
        break;
      }
  }
}

}  // namespace
}  // namespace demo_defence_battle_test
