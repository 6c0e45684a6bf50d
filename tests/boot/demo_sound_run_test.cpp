// The demo heard: the whole program headless on the demo data with tools/demo/scripts/sound_walk.txt
// (the logo plays, the title waits, decide, the difficulty, the greeting, a walk past the fountain)
// and --audio-capture. The capture sink writes every pass the mixer runs, so every check places a
// frame in the capture by the passes mixed when the frame began (a loaded machine stretches the
// passes and the frames alike, and a stalled sink skips wall time it never writes), within
// tolerant windows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "boot/movie.h"
#include "boot/root_record.h"
#include "boot_fixture.h"
#include "common/bdf.h"
#include "common/logo_layout.h"
#include "game/sound_tables.h"
#include "hal/audio/audio.h"
#include "hal/image.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "sound/sound.h"
#include "sound/sound_area.h"
#include "sound/sound_front_end.h"
#include "table/script_text.h"

namespace demo_sound_run_test {
namespace {

const std::string kWalk = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/sound_walk.txt";
constexpr int32_t kFrames = 1200;
// The frames of sound_walk.txt (the file's comments say what each does).
// How far a frame's place in the capture may be off: a sound a frame asks for is mixed once the
// engine's threads have taken the request.
constexpr double kSlack = 0.5;
// The logo's last frame, and the longest quiet allowed outside the field's loading: three and a
// third seconds of frames, for the chime's fading tail, the title's loading and its music's
// fade-in (about 70 frames on an idle machine, 120 on an overloaded one, where the engine's
// threads lag behind the paced frames); title music that never starts leaves the whole wait of
// more than 400 frames quiet. The field's loading is left out: the new game's scene start stops
// the title's music and the map's start event hands the music to the field's piece with the
// greeting.
constexpr int32_t kLogoEnd = 180;
constexpr int32_t kLongestPauseFrames = 200;
constexpr int32_t kTitleDecide = 470, kTitleLast = 692, kWalkFirst = 900, kWalkLast = 1140;

// One play the game handed to the front end: its frame, the number and whether it is a voice.
struct Play {
  int32_t frame;
  int32_t number;
  bool voice;
};

// What the frame hook keeps of a run: the passes mixed when each frame began, and the plays.
struct RunLog {
  std::vector<uint64_t> framePasses;
  std::vector<Play> plays;
  int64_t traceSeen = 0;
};
RunLog& Log() {
  static RunLog log;
  return log;
}

// The calls of the sound trace since the last frame (the ring keeps the newest 128; a frame adds
// far fewer).
void TakePlays(int32_t frame) {
  SoundTrace& trace = GetSoundArea().trace;
  std::lock_guard<std::mutex> guard(trace.lock);
  RunLog& log = Log();
  const int64_t first = std::max<int64_t>(log.traceSeen, trace.count - kSoundCallsKept);
  for (int64_t i = first; i < trace.count; ++i) {
    const SoundCall& c = trace.calls[i % kSoundCallsKept];
    switch (c.kind) {
      case kSoundCallPlaySE3D: case kSoundCallPlaySE: case kSoundCallPlayRequest:
        log.plays.push_back({frame, c.args[0], c.kind == kSoundCallPlayRequest && c.request.voice != 0});
        break;
      case kSoundCallPlayGrouped: log.plays.push_back({frame, c.args[0], c.args[3] != 0}); break;
      case kSoundCallPlayRanged: case kSoundCallPlayVoice: log.plays.push_back({frame, c.args[0], true}); break;
      default: break;
    }
  }
  log.traceSeen = trace.count;
}

// The engine is made before the first frame and kept until the shutdown.
uint64_t PassesMixed() {
  RootRecord* root = GetRootRecord();
  return root && root->sound.engine ? root->sound.engine->PassCount() : 0;
}

void OnFrame(int32_t frame) {
  bootfix::StepPixels(frame);

  TakePlays(frame - 1);  // what the last frame played
  Log().framePasses.push_back(PassesMixed());
}

void OnStep(const char* step) {
  bootfix::Record(step);
  if (std::strcmp(step, "Shutdown") == 0) TakePlays(static_cast<int32_t>(Log().framePasses.size()) - 1);
}

// The capture, mono (left channel) as floats, with the frame-to-time map of its run.
struct Capture {
  uint32_t rate = 0;
  std::vector<float> samples;
  double endSeconds = 0.0;  // the capture's length

  // Where frame f began in the capture: the passes mixed by then.
  double At(int32_t frame) const {
    const RunLog& log = Log();
    frame = std::clamp<int32_t>(frame, 0, static_cast<int32_t>(log.framePasses.size()) - 1);
    return static_cast<double>(log.framePasses[static_cast<size_t>(frame)] * hal::audio::kPassFrames) / rate;
  }
  size_t Index(double seconds) const {
    return static_cast<size_t>(std::clamp(seconds, 0.0, endSeconds) * rate);
  }
  double Rms(double from, double to) const {
    const size_t a = Index(from), b = std::max(Index(to), a + 1);
    double sum = 0.0;
    for (size_t i = a; i < b && i < samples.size(); ++i) sum += samples[i] * samples[i];
    return std::sqrt(sum / static_cast<double>(b - a));
  }
  // The strength of one frequency in a stretch (Goertzel), as an amplitude.
  double Tone(double from, double to, double hz) const {
    const size_t a = Index(from), b = std::min(std::max(Index(to), a + 1), samples.size());
    const double w = 2.0 * M_PI * hz / rate, coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = a; i < b; ++i) {
      const double s = samples[i] + coeff * s1 - s2;
      s2 = s1;
      s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(b - a);
  }
  // The level of the low band (50 to 190 Hz) over a stretch: where footsteps (low-passed noise)
  // sound and neither the music's melodies nor the fountain's high-passed noise reach.
  double LowBand(double from, double to) const {
    double sum = 0.0;
    for (double hz = 50.0; hz <= 190.0; hz += 20.0) sum += std::pow(Tone(from, to, hz), 2.0);
    return std::sqrt(sum);
  }
  // Bursts of the low band between two times: 40 ms blocks that rise over twice the stretch's
  // median level, counted once for each rise at least 150 ms after the last.
  int32_t Bursts(double from, double to) const {
    std::vector<double> levels;
    for (double t = from; t + 0.04 <= to; t += 0.02) levels.push_back(LowBand(t, t + 0.04));
    if (levels.empty()) return 0;
    std::vector<double> sorted = levels;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double threshold = 2.0 * sorted[sorted.size() / 2] + 0.0005;
    int32_t count = 0;
    double last = -1.0;
    for (size_t i = 0; i < levels.size(); ++i) {
      const double t = from + 0.02 * static_cast<double>(i);
      if (levels[i] > threshold && (i == 0 || levels[i - 1] <= threshold) && (last < 0.0 || t - last >= 0.15)) {
        ++count;
        last = t;
      }
    }
    return count;
  }
  // The strongest 0.1 s stretch of a frequency between two times, and where it starts.
  double StrongestTone(double from, double to, double hz, double* when) const {
    double best = 0.0;
    for (double t = from; t + 0.1 <= to; t += 0.02) {
      const double v = Tone(t, t + 0.1, hz);
      if (v > best) best = v, *when = t;
    }
    return best;
  }
  // The longest run of quiet frames between two frames: a frame is quiet when its stretch of the
  // capture stays under the floor. Counted in frames, not seconds, because a loaded machine
  // stretches every frame (a loading frame most of all) while the game's own pauses keep their
  // frame counts.
  int32_t LongestQuietFrames(int32_t fromFrame, int32_t toFrame, double floor) const {
    int32_t longest = 0, run = 0;
    for (int32_t f = fromFrame; f < toFrame; ++f) {
      run = Rms(At(f), At(f + 1)) < floor ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    return longest;
  }
  // The first time between two others from which every 10 ms block of the next `hold` seconds is
  // louder than the floor; 0 when there is none.
  double SteadyFrom(double from, double to, double floor, double hold) const {
    for (double t = from; t < to; t += 0.05)
      if (LongestQuiet(t, t + hold, floor) == 0.0) return t;
    return 0.0;
  }
  // The longest stretch, in seconds, of 10 ms blocks quieter than the floor between two times.
  double LongestQuiet(double from, double to, double floor) const {
    double longest = 0.0, run = 0.0;
    for (double t = from; t + 0.01 <= to; t += 0.01) {
      run = Rms(t, t + 0.01) < floor ? run + 0.01 : 0.0;
      longest = std::max(longest, run);
    }
    return longest;
  }
};

class DemoSoundRun : public BootRun {
 protected:
  // One run serves every check of the suite.
  static void SetUpTestSuite() { ran_ = false; }

  void RunTheWalk() {
    if (ran_) return;
    ran_ = true;
    PlayTheLogo();
    StateOnly();
    Log() = RunLog{};
    SetBootFrameHook(OnFrame);
    SetBootTraceSink(OnStep);
    const std::string wav = ::testing::TempDir() + "velmarch_sound_walk.wav";
    out_ = CaptureStdout([&] {
      // Paced at 60 frames a second (or slower, when the machine cannot keep up): the title's
      // music then has its seconds to play whatever the build's speed.
      result_ = bootfix::Run({"velmarch", "--headless", "--frames", std::to_string(kFrames), "--fps", "60",
                              "--audio-capture", wav, "--input-script", kWalk});
    });
    SetBootFrameHook(nullptr);
    uint16_t channels = 0;
    std::vector<int16_t> pcm;
    captured_ = hal::audio::ReadCaptureFile(wav, &capture_.rate, &channels, &pcm) && channels > 0;
    if (const char* keep = std::getenv("KEEP_WAV")) std::rename(wav.c_str(), keep);
    std::remove(wav.c_str());
    if (!captured_) return;
    for (size_t i = 0; i < pcm.size(); i += channels) capture_.samples.push_back(pcm[i] / 32768.0f);
    capture_.endSeconds = static_cast<double>(capture_.samples.size()) / capture_.rate;
  }

  // The first play of a number from a frame on; -1 when none.
  static int32_t FirstPlay(int32_t number, int32_t fromFrame, bool voice = false) {
    for (const Play& p : Log().plays)
      if (p.number == number && p.voice == voice && p.frame >= fromFrame) return p.frame;
    return -1;
  }

  static bool ran_;
  static int result_;
  static bool captured_;
  static std::string out_;
  static Capture capture_;
};
bool DemoSoundRun::ran_ = false;
int DemoSoundRun::result_ = -1;
bool DemoSoundRun::captured_ = false;
std::string DemoSoundRun::out_;
Capture DemoSoundRun::capture_;

// Every number the run played has an entry of the demo's tables.
TEST_F(DemoSoundRun, EveryNumberTheRunPlayedHasAnEntry) {
  RunTheWalk();
  ASSERT_EQ(result_, 0) << out_;
  ASSERT_FALSE(Log().plays.empty());
  MemInit();
  auto scripts = std::make_unique<ScrOperatorBase>();
  auto tables = std::make_unique<SoundFrontEnd>();
  PathStateSetAllFolders(GetPathState(), VELMARCH_DEMO_DIR);
  scripts->Init();
  (std::string(VELMARCH_DEMO_DIR) + "/").copy(scripts->dataRoot, sizeof scripts->dataRoot - 1);
  ResetSoundFrontEnd(tables.get(), nullptr, GetPathState());
  CaptureStdout([&] {
    if (!FileSystemStarted()) FileSystemStart();
    EXPECT_EQ(InitSoundFrontEnd(tables.get(), scripts.get()), 1);
  });
  std::set<std::pair<int32_t, bool>> missing;
  for (const Play& p : Log().plays) {
    const bool named = p.voice ? p.number >= 0 && p.number < kVoiceTableSize && tables->voiceTable[p.number].name[0]
                               : p.number >= 0 && p.number < kSeTableSize && tables->seTable[p.number].name[0];
    if (!named) missing.insert({p.number, p.voice});
  }
  for (const auto& m : missing) ADD_FAILURE() << (m.second ? "voice " : "sound effect ") << m.first << " has no entry";
  scripts->Shutdown();
  CaptureStdout([] { FileSystemEnd(); });
}

// What plays without music streams: the title's decide, the greeting's voice, the footsteps of
// the walk and the fountain's loop, each heard where the run played it.
TEST_F(DemoSoundRun, TheDecideTheVoiceTheFootstepsAndTheFountainAreHeard) {
  RunTheWalk();
  ASSERT_EQ(result_, 0) << out_;
  ASSERT_TRUE(captured_);
  const Capture& c = capture_;
  // The decide on the title: its two square-wave notes (C6, G6) in the 0.3 s after the frame.
  const int32_t decide = FirstPlay(999, kTitleDecide - 5);
  ASSERT_GE(decide, 0) << "no decide sound";
  EXPECT_LT(decide, kTitleDecide + 5);
  const double td = c.At(decide);
  for (double hz : {1046.5, 1568.0}) {
    double when = 0.0;
    const double heard = c.StrongestTone(td - kSlack, td + kSlack, hz, &when);
    EXPECT_GT(heard, 0.002) << hz << " Hz, decide at " << td << " s";
    EXPECT_GT(heard, 5.0 * c.Tone(td - 2.0, td - 1.5, hz)) << hz << " Hz, decide at " << td << " s";
  }
  // The spoken greeting: a second or more of sound after the voice started.
  const int32_t voice = FirstPlay(1, 0, true);
  ASSERT_GE(voice, 0) << "no voice line";
  const double tv = c.At(voice);
  EXPECT_GT(c.Rms(tv, tv + 1.2), 0.01) << "voice at " << tv << " s";
  // Footsteps while walking: the walk plays them, and they are heard as bursts over the
  // fountain's steady bed, about as many as were played.
  int32_t steps = 0;
  for (const Play& p : Log().plays)
    steps += !p.voice && p.number >= 1200 && p.number <= 1203 && p.frame >= kWalkFirst && p.frame <= kWalkLast;
  EXPECT_GE(steps, 6) << "footsteps while walking";
  // The demo monster may meet the leader on the walk: its swings and hits are bursts too.
  int32_t fight = 0;
  for (const Play& p : Log().plays)
    fight += !p.voice && ((p.number >= 1850 && p.number <= 1859) || p.number == 1100) && p.frame >= kWalkFirst &&
             p.frame <= kWalkLast;
  const double walkFrom = c.At(kWalkFirst), walkTo = c.At(kWalkLast);
  const int32_t bursts = c.Bursts(walkFrom, walkTo);
  EXPECT_GE(bursts, steps / 2) << bursts << " bursts for " << steps << " footsteps from " << walkFrom << " s";
  // Footsteps and hits that overlap or straddle a window edge may split in two.
  EXPECT_LE(bursts, (steps + fight) * 3 / 2 + 2) << bursts << " bursts for " << steps << " footsteps and " << fight
                                       << " fight sounds from " << walkFrom << " s";
  // The fountain: its loop comes in once the field runs, before the walk, and leaves no gap until
  // the walk has taken the listener away from it.
  const double bed = c.SteadyFrom(tv, walkFrom, 0.0003, 0.5);
  ASSERT_GT(bed, 0.0) << "no steady sound between the greeting at " << tv << " s and the walk at " << walkFrom << " s";
  EXPECT_LT(c.LongestQuiet(bed, walkFrom + 1.0, 0.0003), 0.2) << "from " << bed << " s";
}

// Music and the movie's sound, played from the engine's streams: the logo's two chime notes in
// order, the title's melody while the title waits, the field's melody while walking, and no
// silence from the logo to the end of the walk longer than a pause of the script.
TEST_F(DemoSoundRun, TheLogoChimeTheTitleMelodyAndTheFieldMusicAreHeard) {
  RunTheWalk();
  ASSERT_EQ(result_, 0) << out_;
  ASSERT_TRUE(captured_);
  const Capture& c = capture_;
  const double start = c.At(0), logoEnd = c.At(kLogoEnd), decide = c.At(kTitleDecide);
  double low = 0.0, high = 0.0;
  EXPECT_GT(c.StrongestTone(start - kSlack, logoEnd, 880.0, &low), 0.02) << "A5 of the chime";
  EXPECT_GT(c.StrongestTone(start - kSlack, logoEnd, 1318.5, &high), 0.02) << "E6 of the chime";
  EXPECT_LT(low, high) << "the chime's notes in order";
  // The title melody's notes (C5, E5, G5, A5), each somewhere while the title waits.
  for (double hz : {523.25, 659.26, 783.99, 880.0}) {
    double when = 0.0;
    EXPECT_GT(c.StrongestTone(logoEnd + kSlack, decide, hz, &when), 0.02) << hz << " Hz between " << logoEnd << " and "
                                                                           << decide << " s";
  }
  // The field melody's G4 and B4 while walking.
  const double walkFrom = c.At(kWalkFirst), walkTo = c.At(kWalkLast);
  for (double hz : {392.0, 493.88}) {
    double when = 0.0;
    EXPECT_GT(c.StrongestTone(walkFrom, walkTo, hz, &when), 0.02) << hz << " Hz while walking";
  }
  EXPECT_LT(c.LongestQuietFrames(30, kTitleLast, 0.0003), kLongestPauseFrames) << "from the logo to the title's menu";
  const int32_t voice = FirstPlay(1, 0, true);
  ASSERT_GE(voice, 0) << "no voice line";
  EXPECT_LT(c.LongestQuietFrames(voice, kWalkLast, 0.0003), kLongestPauseFrames) << "from the greeting at frame " << voice;
}

// The fight heard: the whole-demo replay paced and captured. From the leader's first swing the
// battle row raises the field piece's second track (a square bass on G2, E2, C3 and D3, two
// seconds each in an eight-second loop, below every other sound of the field but the footsteps);
// once the monster falls the calm row fades it out again. The rows' changes are taken from the
// run's trace, the bass from the capture.
class FightMusicRun : public BootRun {};

// The strongest of the bass line's four notes in a stretch, over windows of a tenth of a second:
// whatever the stretch, one of them sounds in it.
double BattleBass(const Capture& c, double from, double to) {
  double best = 0.0, when = 0.0;
  for (double hz : {98.0, 82.41, 130.81, 146.83}) best = std::max(best, c.StrongestTone(from, to, hz, &when));
  return best;
}

TEST_F(FightMusicRun, TheBattleTrackPlaysFromTheFirstSwingUntilTheMonsterFalls) {
  PlayTheLogo();
  StateOnly();
  Log() = RunLog{};
  SetBootFrameHook(OnFrame);
  SetBootTraceSink(OnStep);
  const std::string wav = ::testing::TempDir() + "velmarch_fight.wav";
  const std::string trace = ::testing::TempDir() + "velmarch_fight_trace.txt";
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/playthrough.txt";
  int result = -1;
  const std::string out = CaptureStdout([&] {
    result = bootfix::Run({"velmarch", "--headless", "--frames", "1460", "--fps", "60", "--audio-capture", wav,
                           "--input-script", script, "--trace", trace});
  });
  SetBootFrameHook(nullptr);
  ASSERT_EQ(result, 0) << out;
  // The music rows' changes: the battle row once, then the calm row again.
  int32_t battle = -1, calm = -1;
  {
    std::FILE* f = std::fopen(trace.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
      int32_t frame = 0;
      char row[64] = {};
      if (std::sscanf(line, "E %d bgm state %63s", &frame, row) != 2) continue;
      if (std::strcmp(row, "DEMO_FIELD_BATTLE") == 0 && battle < 0) battle = frame;
      if (std::strcmp(row, "DEMO_FIELD") == 0 && battle >= 0 && calm < 0) calm = frame;
    }
    std::fclose(f);
  }
  std::remove(trace.c_str());
  uint16_t channels = 0;
  Capture c;
  std::vector<int16_t> pcm;
  const bool captured = hal::audio::ReadCaptureFile(wav, &c.rate, &channels, &pcm) && channels > 0;
  std::remove(wav.c_str());
  ASSERT_TRUE(captured);
  for (size_t i = 0; i < pcm.size(); i += channels) c.samples.push_back(pcm[i] / 32768.0f);
  c.endSeconds = static_cast<double>(c.samples.size()) / c.rate;
  ASSERT_GT(battle, 0) << "the battle row never came in";
  ASSERT_GT(calm, battle) << "the calm row never came back";
  // The rows fade over a second (the table's 30/30 s): the fight's stretch starts once the bass
  // has come in whole and ends with the calm row, the stretch after once it has faded out. The
  // fight is short (the monster falls in under two seconds), so only a part of a second of it
  // has the bass at its full strength.
  const double fightFrom = c.At(battle) + 1.1, fightTo = c.At(calm);
  const double before = BattleBass(c, c.At(battle) - 3.0, c.At(battle));
  const double during = BattleBass(c, fightFrom, fightTo);
  const double after = BattleBass(c, c.At(calm) + 1.2, std::min(c.At(calm) + 4.0, c.endSeconds));
  ASSERT_GE(fightTo - fightFrom, 0.2) << "frames " << battle << " to " << calm;
  EXPECT_GT(during, 0.02) << "no bass between frames " << battle << " and " << calm;
  EXPECT_GT(during, 3.0 * before) << "before " << before << ", during " << during;
  EXPECT_GT(during, 3.0 * after) << "after " << after << ", during " << during;
}

// The logo movie on screen: a screenshot 100 frames into the run (the movie follows the frames of
// a headless run) shows the movie's background over the movie's place on the screen and the
// name, fully faded in, inside the box the logo's pictures put it in.
class LogoPicture : public BootRun {};

TEST_F(LogoPicture, TheLogoFrameShowsItsBackgroundAndTheNameWhereThePicturesPutIt) {
  PlayTheLogo();
  UseSmallPicture();
  constexpr int32_t kShotFrame = 100;
  PixelsFrom(kShotFrame - 2);
  SetBootFrameHook(bootfix::StepPixels);
  const std::string shot = Path("logo.png");
  const std::string out =
      CaptureStdout([&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", std::to_string(kShotFrame), "--screenshot", shot}), 0); });
  SetBootFrameHook(nullptr);
  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, &picture), hal::image::Status::kOk) << out;
  // Where the 480 x 272 movie lands on the 1920 x 1080 layout, in screenshot pixels.
  const MovieQuad q = MovieFrameRect(logo::kWidth, logo::kHeight);
  const double sx = picture.width / 1920.0, sy = picture.height / 1080.0;
  auto toX = [&](double movieX) { return (q.x0 + movieX * (q.x1 - q.x0) / logo::kWidth) * sx; };
  auto toY = [&](double movieY) { return (q.y0 + movieY * (q.y1 - q.y0) / logo::kHeight) * sy; };
  auto rgb = [&](int32_t x, int32_t y) { return picture.argb[static_cast<size_t>(y) * picture.width + x] & 0xFFFFFF; };
  auto near = [](uint32_t a, uint32_t b, int32_t tolerance) {
    for (int32_t shift : {0, 8, 16})
      if (std::abs(static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF)) > tolerance)
        return false;
    return true;
  };
  // The background: the movie's corners and the band above the name.
  for (const auto& [mx, my] : {std::pair{20.0, 20.0}, {460.0, 20.0}, {20.0, 250.0}, {460.0, 250.0}, {240.0, 60.0}}) {
    const int32_t x = static_cast<int32_t>(toX(mx)), y = static_cast<int32_t>(toY(my));
    EXPECT_TRUE(near(rgb(x, y), logo::kBackground, 12)) << std::hex << rgb(x, y) << " at " << std::dec << x << "," << y;
  }
  // The name: the bounding box of the ink-coloured pixels inside the movie's place.
  int32_t x0 = picture.width, y0 = picture.height, x1 = -1, y1 = -1;
  for (int32_t y = static_cast<int32_t>(toY(0)); y < static_cast<int32_t>(toY(logo::kHeight)); ++y)
    for (int32_t x = static_cast<int32_t>(toX(0)); x < static_cast<int32_t>(toX(logo::kWidth)); ++x)
      if (near(rgb(x, y), logo::kInk, 40)) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  ASSERT_GE(x1, 0) << "no ink-coloured pixel";
  bdf::Font font;
  std::string error;
  ASSERT_TRUE(bdf::Load(std::string(VELMARCH_SOURCE_DIR) + "/demo/font/9x18-ISO8859-1.bdf", &font, &error)) << error;
  const logo::Box box = logo::TextBox(bdf::TextWidth(font, logo::kText), font.ascent + font.descent);
  // The ink lies in the line's box (2 screen pixels of slack) and fills most of its width.
  EXPECT_GE(x0, toX(box.x0) - 2);
  EXPECT_LE(x1, toX(box.x1) + 2);
  EXPECT_GE(y0, toY(box.y0) - 2);
  EXPECT_LE(y1, toY(box.y1) + 2);
  EXPECT_GT(x1 - x0, 0.8 * (toX(box.x1) - toX(box.x0)));
  EXPECT_GT(y1 - y0, 0.4 * (toY(box.y1) - toY(box.y0)));
}

}  // namespace
}  // namespace demo_sound_run_test
