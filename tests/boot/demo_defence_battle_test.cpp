// The glade's wave-defence battle played to its end in velmarch, on its two courses: the villager's
// "Defend the Glade" row sends the party to the battle map, where the leader swings by the base
// while the waves' monsters walk in from the portal. In tools/demo/scripts/defence_battle.txt both
// waves fall to the swings, the tally's board shows the points and the rewards are read in the
// talk window; in defence_battle_lost.txt the second wave wears the base down, the battle is lost
// and the board shows its zeros. Both come back to the demo field. Pictures during the first wave,
// at the second wave's banner and on the result board show the battle's HUD; the sound capture
// holds the navigator's lines where the run played them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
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

constexpr int32_t kScoreShot = 900;  // the first wave running: the score panel's label
// The second wave's banner, this long after its announcement; the result board, this long after
// the battle's end (its values counted up, before the reward's talk window).
constexpr int32_t kBannerAfter = 40;
constexpr int32_t kBoardAfter = 100;
// The base's fall, this long after it: the count that ends a lost battle runs, where a cleared
// wave's result panel would stand fully open.
constexpr int32_t kFallAfter = 60;
// Score events of the wave bonuses (the wave result panel's rows add them).
constexpr int32_t kWaveBonusEvent = 5;
// The stage's reward items (demo/text/intstage.csv).
constexpr int32_t kRewardItems[] = {10, 11, 20};

struct Watch {
  std::string folder;
  std::vector<std::pair<int32_t, int32_t>> states;  // (frame, state) as each state came
  std::vector<int32_t> waves;                       // each wave number as it came
  bool battleAtEnd = true;
  int32_t stateAt[4] = {-1, -1, -1, -1};
  // The frames of the pictures: score, banner, board and the base's fall (lost battles only).
  int32_t shots[4] = {kScoreShot, -1, -1, -1};
  int32_t waveBonusesAtFall = -1, waveBonusesAfterFall = -1;
  std::vector<uint64_t> framePasses;  // the passes the mixer had run as each frame began
  int32_t frames = 0;
  int32_t rewardsAtStart = -1, rewardsAtEnd = -1;
};
Watch g_watch;

int32_t Rewards(RootRecord* root) {
  int32_t n = 0;
  for (const int32_t item : kRewardItems) n += root->game->scene->save.bag.count[item];
  return n;
}

void Frame(int32_t frame) {
  bool draw = false;
  Watch& w = g_watch;
  for (const int32_t shot : w.shots) draw = draw || (frame >= shot - 3 && frame < shot);
  hal::gpu::headless::SetDrawPixels(draw);
  RootRecord* root = GetRootRecord();
  w.framePasses.push_back(root && root->sound.engine ? root->sound.engine->PassCount() : 0);
  if (!root || !root->game || !root->game->scene) return;
  if (frame == 100) w.rewardsAtStart = Rewards(root);
  const InterceptBattle* b = SceneInterceptBattle(root->game->scene);
  if (b) {
    int32_t waveBonuses = 0;
    for (const ScoreEventChunk* k = b->events.first; k; k = k->next)
      for (int32_t i = 0; i < k->used; ++i) waveBonuses += k->records[i].kind == kWaveBonusEvent;
    if (root->game->scene->gameOverStage == 2) {
      if (w.shots[3] < 0) {
        w.shots[3] = frame + kFallAfter;
        w.waveBonusesAtFall = waveBonuses;
      }
      w.waveBonusesAfterFall = waveBonuses;
    }
    if (w.states.empty() || w.states.back().second != b->state) {
      w.states.emplace_back(frame, b->state);
      if (b->state == kInterceptOver) w.shots[2] = frame + kBoardAfter;
    }
    if (b->waveNumber == 1 && b->waveStartClock < 1.0f && w.shots[1] < 0) w.shots[1] = frame + kBannerAfter;
    if (w.waves.empty() || w.waves.back() != b->waveNumber) w.waves.push_back(b->waveNumber);
  }
  for (int32_t i = 0; i < 4; ++i)
    if (frame == w.shots[i]) {
      w.stateAt[i] = b ? b->state : -1;
      if (root->kernel.gpu.screen.swapChain) {
        FlushDrawCommands(&root->kernel);
        const std::string path = w.folder + "/shot" + std::to_string(frame) + ".png";
        root->kernel.gpu.screen.swapChain->SaveBackBufferPng(path.c_str());
      }
    }
  if (frame == w.frames - 1) {
    w.battleAtEnd = b != nullptr;
    w.rewardsAtEnd = Rewards(root);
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

// One course of the battle as the run left it: the trace's events ("frame what"), the leader's
// lines of its last 20 frames, the three pictures and the sound capture at 8000 samples a second.
struct Course {
  std::vector<std::pair<int32_t, std::string>> events;
  std::vector<std::string> leaderAfter;
  hal::image::Picture score, banner, board, fall;
  std::vector<float> capture;
  uint32_t rate = 0;

  int32_t Count(const std::string& what) const {
    return static_cast<int32_t>(std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.second == what; }));
  }
  std::vector<int32_t> FramesOf(const std::string& what) const {
    std::vector<int32_t> frames;
    for (const auto& [frame, e] : events)
      if (e == what) frames.push_back(frame);
    return frames;
  }
  // The ids of the waves' monsters in the order they came.
  std::vector<std::string> Monsters() const {
    std::vector<std::string> ids;
    for (const auto& [frame, e] : events)
      if (e.rfind("chara create ", 0) == 0 && e.find(" Wv_") != std::string::npos)
        ids.push_back(e.substr(13, e.find(' ', 13) - 13));
    return ids;
  }
  // The seconds of the capture at the start of a frame.
  double At(int32_t frame) const {
    const std::vector<uint64_t>& passes = g_watch.framePasses;
    const size_t f = static_cast<size_t>(std::clamp<int32_t>(frame, 0, static_cast<int32_t>(passes.size()) - 1));
    return static_cast<double>(passes[f] * hal::audio::kPassFrames) / rate;
  }
};

// Plays tools/demo/scripts/`script` for `frames` frames from a new game with a trace and a sound
// capture in `folder`.
void PlayCourse(const std::string& folder, const char* script, int32_t frames, Course* course) {
  g_watch = Watch{};
  g_watch.folder = folder;
  g_watch.frames = frames;
  SetBootFrameHook(Frame);
  const std::string trace = folder + "/battle_trace.txt";
  const std::string wav = folder + "/battle.wav";
  const std::string path = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/" + script;
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(frames),
                            "--input-script", path, "--trace", trace, "--audio-capture", wav}),
              0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;

  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    int32_t frame = 0, used = 0;
    if (std::sscanf(line.c_str(), "E %d %n", &frame, &used) == 1 && used > 0)
      course->events.emplace_back(frame, line.substr(static_cast<size_t>(used)));
    else if (!line.empty() && line[0] >= '0' && line[0] <= '9' && std::stoi(line) >= frames - 20)
      course->leaderAfter.push_back(line);
  }
  const auto shot = [&](int32_t frame, hal::image::Picture* picture) {
    ASSERT_GE(frame, 0);
    ASSERT_EQ(hal::image::DecodePngFile((folder + "/shot" + std::to_string(frame) + ".png").c_str(), 4096, picture),
              hal::image::Status::kOk);
  };
  shot(g_watch.shots[0], &course->score);
  shot(g_watch.shots[1], &course->banner);
  shot(g_watch.shots[2], &course->board);
  if (g_watch.shots[3] >= 0) shot(g_watch.shots[3], &course->fall);
  uint16_t channels = 0;
  std::vector<int16_t> pcm;
  ASSERT_TRUE(hal::audio::ReadCaptureFile(wav, &course->rate, &channels, &pcm) && channels > 0);
  ASSERT_EQ(course->rate, 48000u);
  course->capture = Down8k(pcm.data(), pcm.size() / channels, channels);
}

// The battle's states: fighting from the talk's frame on, then the end of the battle and its tally;
// the record is gone once the party is back on the field. The pictures were taken while fighting
// and on the board.
void ExpectBattleEnded() {
  std::string states;
  for (const auto& [f, s] : g_watch.states) states += std::to_string(f) + ":" + std::to_string(s) + " ";
  ASSERT_GE(g_watch.states.size(), 2u) << states;
  EXPECT_EQ(g_watch.states.front().second, kInterceptFighting) << states;
  EXPECT_EQ(g_watch.states.back().second, kInterceptOver) << states;
  EXPECT_FALSE(g_watch.battleAtEnd);
  EXPECT_EQ(g_watch.stateAt[0], kInterceptFighting);
  EXPECT_EQ(g_watch.stateAt[1], kInterceptFighting);
  EXPECT_EQ(g_watch.stateAt[2], kInterceptOver);
}

// The way back: the area was entered three times (the field, the battle map, the field again), the
// villager greeted the party at the first arrival only, and the leader stands at rest on the
// field's ground near its start point at the end (the field's monster walks up to the party and
// its strikes knock the leader about a little before the members fell it).
void ExpectBackOnTheField(const Course& c) {
  EXPECT_EQ(c.Count("script InterceptStart"), 1);
  const std::vector<int32_t> areas = c.FramesOf("area demo01");
  ASSERT_EQ(areas.size(), 3u);
  const std::vector<int32_t> greetings = c.FramesOf("talk close Demo Villager");
  ASSERT_EQ(greetings.size(), 1u);
  EXPECT_LT(greetings[0], areas[1]);
  ASSERT_FALSE(c.leaderAfter.empty());
  std::istringstream line(c.leaderAfter.back());
  int32_t f = 0;
  float x = 0, y = 0, z = 0;
  std::string motion;
  ASSERT_TRUE(line >> f >> x >> y >> z >> motion) << c.leaderAfter.back();
  EXPECT_EQ(motion, "ANI_WAIT");
  EXPECT_NEAR(x, 4.7f, 1.5f);
  EXPECT_NEAR(y, 0.0f, 1.5f);
  EXPECT_NEAR(z, 0.0f, 0.01f);
  // No press after the return went on into the villager's store.
  EXPECT_EQ(std::count_if(c.events.begin(), c.events.end(),
                          [&](const auto& e) { return e.first > areas[2] && e.second.rfind("shop ", 0) == 0; }),
            0);
}

// The navigator's lines as the trace has them played: those named at least, each heard in the
// capture where it was played (its own sound found there), and not where another line played.
void ExpectNavigatorLines(const Course& c, std::initializer_list<int32_t> needed) {
  std::map<int32_t, int32_t> frames;  // voice -> the frame of its first play
  for (const auto& [frame, e] : c.events) {
    int32_t voice = -1;
    if (std::sscanf(e.c_str(), "voice %d", &voice) == 1 && voice >= kNavigatorFirst && voice <= kNavigatorLast)
      frames.emplace(voice, frame);
  }
  for (const int32_t voice : needed) EXPECT_TRUE(frames.count(voice)) << "navigator line " << voice << " not played";
  const std::string voices = std::string(VELMARCH_DEMO_DIR) + "/voice_en/";
  char name[32];
  for (const auto& [voice, frame] : frames) {
    std::snprintf(name, sizeof name, "v%04d.opus", voice);
    const std::vector<float> own = VoiceLine(voices + name);
    ASSERT_GT(own.size(), 4000u) << name;
    const double t = c.At(frame);
    const double heard = LineIn(c.capture, own, t - 0.2, t + 1.5);
    // A line under the fight's swings and hits matches less than one played alone (0.6).
    EXPECT_GT(heard, 0.3) << name << " at frame " << frame << " (" << t << " s)";
    for (const auto& [other, otherFrame] : frames)
      if (other != voice && std::abs(c.At(otherFrame) - t) > 4.0) {
        const double elsewhere = LineIn(c.capture, own, c.At(otherFrame) - 0.2, c.At(otherFrame) + 1.5);
        EXPECT_LT(elsewhere, 0.2) << name << " at line " << other << "'s place";
        break;
      }
  }
}

// The HUD in the pictures: during the first wave the base's tower left of the party with the green
// monster come up to it, the score panel's cream label top right of centre on the sky, no banner
// yet; at the second wave the dark banner across the top and the points in orange; after the
// battle the result board over the darkened screen with its orange values, the HUD's score gone
// under it.
void ExpectHud(const Course& c, int32_t boardValues) {
  EXPECT_GE(Count(c.score, 255, 190, 305, 275, Teal), 800) << "base";
  EXPECT_GE(Count(c.score, 60, 130, 500, 280, Green), 300) << "monster";
  EXPECT_GE(Count(c.score, 400, 30, 440, 52, Cream), 15) << "score label";
  EXPECT_LT(Count(c.score, 100, 95, 250, 112, Dark), 100) << "no banner";
  EXPECT_GE(Count(c.banner, 400, 30, 505, 52, Orange), 15) << "score points";
  EXPECT_GE(Count(c.banner, 100, 95, 250, 112, Dark), 1000) << "banner";
  EXPECT_GE(Count(c.board, 160, 140, 480, 260, Dark), 30000) << "board";
  EXPECT_GE(Count(c.board, 420, 115, 480, 142, Orange), boardValues) << "board values";
  EXPECT_EQ(Count(c.board, 400, 30, 505, 52, Orange), 0) << "the HUD's score under the board";
}

TEST_F(BootRun, DemoDefenceBattleIsWonThroughBothWavesAndTheRewardsAreRead) {
  UseSmallPicture();
  StateOnly();
  Course c;
  PlayCourse(folders_.dir().Join(""), "defence_battle.txt", 4480, &c);
  ExpectBattleEnded();
  for (const auto& [f, s] : g_watch.states) EXPECT_NE(s, kInterceptDefeated) << "frame " << f;
  // Waves 0 and 1 ran, then the count passed the last.
  EXPECT_EQ(g_watch.waves, (std::vector<int32_t>{-1, 0, 1, 2}));

  // The five monsters of the two waves came and each fell once, before the battle's end; the base
  // stood.
  const std::vector<std::string> ids = c.Monsters();
  ASSERT_EQ(ids.size(), 5u);
  const int32_t over = g_watch.states.back().first;
  for (const std::string& id : ids) {
    const std::vector<int32_t> fell = c.FramesOf("chara dead " + id);
    ASSERT_EQ(fell.size(), 1u) << "monster " << id;
    EXPECT_LE(fell[0], over) << "monster " << id;
  }
  EXPECT_EQ(c.Count("gameover system:itcfencebroken"), 0);

  // The rewards: after the board the talk window opens and closes for them before the way back,
  // and the reward items are in the bag.
  const std::vector<int32_t> areas = c.FramesOf("area demo01");
  ASSERT_EQ(areas.size(), 3u);
  std::vector<int32_t> opened, closed;
  for (const auto& [frame, e] : c.events) {
    if (frame < over || frame > areas[2]) continue;
    if (e == "talk open " || e == "talk open") opened.push_back(frame);
    if (e == "talk close " || e == "talk close") closed.push_back(frame);
  }
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(closed.size(), opened.size());
  EXPECT_GT(opened.front(), g_watch.shots[2]);
  EXPECT_GT(g_watch.rewardsAtEnd, g_watch.rewardsAtStart);
  ExpectBackOnTheField(c);

  ExpectHud(c, 20);
  EXPECT_GT(Count(c.board, 250, 212, 300, 276, Orange), 0) << "board bonus amounts";
  // The first wave's line, the last wave's and the stage clear's.
  ExpectNavigatorLines(c, {2, 4, 5});
}

TEST_F(BootRun, DemoDefenceBattleHoldsTheFirstWaveAndIsLostAtTheBaseInTheSecond) {
  UseSmallPicture();
  StateOnly();
  Course c;
  PlayCourse(folders_.dir().Join(""), "defence_battle_lost.txt", 3700, &c);
  ExpectBattleEnded();
  // Waves 0 and 1 ran; the count never passed the last.
  EXPECT_EQ(g_watch.waves, (std::vector<int32_t>{-1, 0, 1}));

  // The five monsters of the two waves came, the first wave's two fell; the second wave is not
  // cleared before the base falls, whose fall was announced once.
  const std::vector<std::string> ids = c.Monsters();
  ASSERT_EQ(ids.size(), 5u);
  int32_t secondWaveDead = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    const int32_t dead = c.Count("chara dead " + ids[i]);
    if (i < 2) EXPECT_EQ(dead, 1) << "monster " << ids[i];
    else EXPECT_LE(dead, 1) << "monster " << ids[i];
    if (i >= 2) secondWaveDead += dead;
  }
  EXPECT_LT(secondWaveDead, 3);
  EXPECT_EQ(c.Count("gameover system:itcfencebroken"), 1);
  // A lost battle gives no rewards.
  EXPECT_EQ(g_watch.rewardsAtEnd, g_watch.rewardsAtStart);
  ExpectBackOnTheField(c);

  // The base's fall shows no wave result: while the battle counts down to its end, the panel's
  // dark band with its white title ("WAVE 1 CLEAR") does not stand over the field, and no wave
  // bonus (the panel's rows award them) enters the score.
  ASSERT_GE(g_watch.shots[3], 0);
  EXPECT_EQ(g_watch.stateAt[3], kInterceptFighting);
  // (The field's own shadows and the base's foot, with the party and the monsters about it, are
  // dark too: the band would cover most of the box.)
  EXPECT_LT(Count(c.fall, 250, 130, 390, 300, Dark), 9000) << "wave result panel";
  EXPECT_LT(Count(c.fall, 270, 130, 370, 148, White), 40) << "wave result title";
  EXPECT_GE(g_watch.waveBonusesAtFall, 0);
  EXPECT_EQ(g_watch.waveBonusesAfterFall, g_watch.waveBonusesAtFall);
  // The board shows the lost battle's zeros: the score, and the standard bonuses' amounts in
  // grey, none in orange.
  ExpectHud(c, 5);
  EXPECT_EQ(Count(c.board, 250, 212, 300, 276, Orange), 0) << "board bonus amounts";
  // The first wave's line and the last wave's (a lost battle has no clear).
  ExpectNavigatorLines(c, {2, 4});
}

}  // namespace
}  // namespace demo_defence_battle_test
