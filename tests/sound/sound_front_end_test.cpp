#include "sound/sound_front_end.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "libmisc/paths.h"
#include "sound/sound_engine.h"
#include "support/capture.h"
#include "support/fake_csound.h"

namespace {

constexpr float kScale = 0.3334f;

struct World {
  World() : paths(new PathState()), f(new SoundFrontEnd()) {
    PathStateClear(paths.get());
    std::strcpy(paths->dataFolder, "/data");
    ResetSoundFrontEnd(f.get(), &fake, paths.get());
    Se(1, "hit", 80, [](SETableEntry& e) { e.pitchStep = 2, e.reverbSend = 1; });
    Se(2, "step", 100, [](SETableEntry& e) { e.positionless = 1; });
    Se(3, "beep", 100, [](SETableEntry& e) { e.retriggerInterval = 10; });
    Se(4, "clank", 100, [](SETableEntry& e) { e.maxPlaying = 2; });
    Se(5, "clonk", 100, [](SETableEntry& e) { e.maxPlaying = 2, e.refuseAtLimit = 1; });
    Se(6, "", 50, [](SETableEntry&) {});
    Voice(10, "v10", 100, 7, 0);
    Voice(11, "v11", 100, 8, 1);
    Voice(12, "v12", 100, 9, 2);
    Voice(10000, "last", 60, 10000, 0);
  }
  template <typename Set>
  void Se(int32_t n, const char* name, int8_t volume, Set set) {
    SETableEntry& e = f->seTable[n];
    std::strcpy(e.name, name);
    e.volume = volume;
    set(e);
  }
  void Voice(int32_t n, const char* name, int8_t volume, int32_t number, int8_t policy) {
    VoiceTableEntry& e = f->voiceTable[n];
    std::strcpy(e.name, name);
    e.volume = volume;
    e.voiceNumber = number;
    e.samePlayingPolicy = policy;
  }
  int32_t Play2D(int32_t n, bool voice = false, int32_t id = 0x55, bool loop = false) {
    return PlaySE2D(f.get(), n, 100, loop, id, voice, -1, nullptr);
  }

  FakeCSound fake;
  std::unique_ptr<PathState> paths;
  std::unique_ptr<SoundFrontEnd> f;
};

bool gChatter = false;
int32_t gLanguage = 0;

// Each call posts one SoundPlayParams (or none) carrying what the table and the call say.
TEST(SoundFrontEnd, PlaysBecomeOneParameterRecordEach) {
  struct Case {
    const char* what;
    int32_t number;
    bool voice;
    bool positional;
    bool unscaled;
    int32_t soundId;
    float master;
    bool chatter;
    int32_t language;
    int32_t result;
    const char* path;  // null: nothing played
    float volume, pitch, range;
    int32_t id;
    int32_t reverb;
  };
  const float pitch2 = std::pow(1.0293f, 2.0f);
  const Case cases[] = {
      {"effect", 1, false, false, false, 0x55, 1, false, 0, 1, "/data/se/hit.opus", 0.64f * kScale, pitch2, 1, 0x55, 0},
      {"positioned", 1, false, true, false, 0x55, 1, false, 0, 1, "/data/se/hit.opus", 0.64f * kScale, pitch2,
       2 * 10 * 1.7778f, 0x55, 0},
      {"unscaled range", 1, false, true, true, 0x55, 1, false, 0, 1, "/data/se/hit.opus", 0.64f * kScale, pitch2, 20,
       0x55, 0},
      {"master volume", 1, false, false, false, 0x55, 0.5f, false, 0, 1, "/data/se/hit.opus", 0.32f * kScale, pitch2,
       1, 0x55, 0},
      {"chatter halves", 1, false, false, false, 0x55, 1, true, 0, 1, "/data/se/hit.opus", 0.32f * kScale, pitch2, 1,
       0x55, 0},
      {"voice", 10, true, false, false, 0x55, 1, false, 0, 1, "/data/voice_en/v10.opus", kScale, 1, 1,
       0x10000007, -1},
      {"voice language 1", 10, true, false, false, 0x55, 1, false, 1, 1, "/data/voice/v10.opus", kScale, 1, 1,
       0x10000007, -1},
      {"chatter id kept, not halved", 10, true, false, false, 0x20000000, 1, true, 0, 1, "/data/voice_en/v10.opus",
       kScale, 1, 1, 0x20000000, -1},
      {"talk id kept", 10, true, false, false, 0x101, 1, false, 0, 1, "/data/voice_en/v10.opus", kScale, 1, 1, 0x101,
       -1},
      {"last voice", 10000, true, false, false, 0x55, 1, false, 0, 1, "/data/voice_en/last.opus", 0.36f * kScale, 1,
       1, 0x10000000 + 10000, -1},
      {"empty name", 6, false, false, false, 0x55, 1, false, 0, 1, nullptr, 0, 0, 0, 0, 0},
      {"effect 3000", 3000, false, false, false, 0x55, 1, false, 0, 0, nullptr, 0, 0, 0, 0, 0},
      {"negative effect", -1, false, false, false, 0x55, 1, false, 0, 0, nullptr, 0, 0, 0, 0, 0},
      {"voice 10001", 10001, true, false, false, 0x55, 1, false, 0, 0, nullptr, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.f->seMasterVolume = c.master;
    w.f->voiceMasterVolume = c.master;
    gChatter = c.chatter;
    gLanguage = c.language;
    SoundFrontEndHooks hooks;
    hooks.chatterPlaying = [] { return gChatter; };
    hooks.voiceLanguage = [] { return gLanguage; };
    w.f->hooks = &hooks;
    std::string log = CaptureStdout([&] {
      EXPECT_EQ(PlaySE3D(w.f.get(), c.number, c.positional, 1, 2, 3, 100, false, c.soundId, c.unscaled, 2, c.voice,
                         -1, nullptr),
                c.result);
    });
    if (c.result == 0) { EXPECT_EQ(log.rfind("!Err! PlaySE3D no over\n", 0), 0u) << log; }
    if (!c.path) {
      EXPECT_TRUE(w.fake.plays.empty());
      continue;
    }
    ASSERT_EQ(w.fake.plays.size(), 1u);
    const SoundPlayParams& p = w.fake.plays[0];
    EXPECT_STREQ(p.name, c.path);
    EXPECT_NEAR(p.volume, c.volume, 1e-6f);
    EXPECT_NEAR(p.pitch, c.pitch, 1e-5f);
    EXPECT_NEAR(p.distanceScale, c.range, 1e-4f);
    EXPECT_EQ(p.is3D, c.positional ? 1 : 0);
    EXPECT_EQ(p.position[2], c.positional ? 3.0f : 0.0f);
    EXPECT_EQ(p.ids[0], c.id);
    EXPECT_EQ(p.idCount, 1);
    EXPECT_EQ(p.reverbSend, c.reverb);
    EXPECT_EQ(p.loopStart, -1);
    EXPECT_EQ(p.voiceHandle, -1);
    EXPECT_EQ(p.meter, -1);
  }
}

TEST(SoundFrontEnd, APositionlessEffectPlaysWithoutPositionAndReportsZero) {
  World w;
  EXPECT_EQ(PlaySE3D(w.f.get(), 2, true, 5, 6, 7, 100, false, 0x55, false, 2, false, 0, nullptr), 0);
  ASSERT_EQ(w.fake.plays.size(), 1u);
  EXPECT_EQ(w.fake.plays[0].is3D, 0);
  EXPECT_EQ(w.fake.plays[0].distanceScale, 1.0f);
  EXPECT_EQ(w.fake.plays[0].position[0], 0.0f);
  EXPECT_EQ(w.fake.plays[0].meter, 0);
}

TEST(SoundFrontEnd, ALoopingPlayWaitsForItsRequestAndDropsTheEnvelopesFadeOut) {
  World w;
  const SoundEnvelopePoint envelope[4] = {{10, 1.0f}, {20, 0.5f}, {-1, 0.5f}, {30, 0.0f}};
  PlaySE2D(w.f.get(), 1, 100, true, 0x55, false, -1, envelope);
  PlaySE2D(w.f.get(), 1, 100, false, 0x56, false, -1, envelope);
  ASSERT_EQ(w.fake.plays.size(), 2u);
  EXPECT_EQ(w.fake.plays[0].loop, 1);
  EXPECT_EQ(w.fake.plays[0].envelopeCount, 3);
  EXPECT_EQ(w.fake.plays[1].envelopeCount, 4);
  EXPECT_EQ(w.fake.plays[1].envelope, envelope);
  ASSERT_EQ(w.fake.waits.size(), 1u);  // only the looping play waits
  EXPECT_EQ(w.fake.waits[0], 1u);
}

TEST(SoundFrontEnd, TheRetriggerIntervalRefusesUntilItRunsOut) {
  World w;
  EXPECT_EQ(w.Play2D(3), 1);
  EXPECT_EQ(w.Play2D(3), 0);
  for (int32_t i = 0; i < 9; ++i) UpdateSEFades(w.f.get(), 1.0f);
  EXPECT_EQ(w.Play2D(3), 0);
  UpdateSEFades(w.f.get(), 1.0f);
  EXPECT_EQ(w.Play2D(3), 1);
  EXPECT_EQ(w.fake.plays.size(), 2u);
}

TEST(SoundFrontEnd, TheThirtyThirdRetriggeredEffectTakesTheSlotWithTheLeastTimeLeft) {
  World w;
  for (int32_t n = 100; n < 133; ++n) w.Se(n, "tick", 100, [](SETableEntry& e) { e.retriggerInterval = 10; });
  for (int32_t n = 100; n < 132; ++n) {
    EXPECT_EQ(w.Play2D(n), 1);
    UpdateSEFades(w.f.get(), n == 110 ? 0.0f : 0.01f);
  }
  // Slot 0 (number 100) has counted down the longest.
  EXPECT_EQ(w.Play2D(132), 1);
  EXPECT_EQ(w.f->retriggerSlots[0].number, 132);
  EXPECT_EQ(w.f->retriggerSlots[0].remaining, 10.0f);
  EXPECT_EQ(w.Play2D(100), 1);  // its interval was forgotten with the slot
  for (int32_t i = 1; i < 32; ++i) EXPECT_EQ(w.f->retriggerSlots[i].number, i == 1 ? 100 : 100 + i) << i;
}

TEST(SoundFrontEnd, TheLimitStopsTheOldestOrRefuses) {
  World w;
  w.fake.voiceNames = {"clank", "clank", "clonk", "clonk"};
  EXPECT_EQ(w.Play2D(4), 1);
  ASSERT_EQ(w.fake.stopsByName.size(), 1u);
  EXPECT_EQ(w.fake.stopsByName[0].name, "clank");
  EXPECT_EQ(w.fake.stopsByName[0].count, 1);
  EXPECT_EQ(w.fake.stopsByName[0].fadeMs, 150);
  EXPECT_EQ(w.Play2D(5), 0);
  EXPECT_EQ(w.fake.stopsByName.size(), 1u);
  EXPECT_EQ(w.fake.plays.size(), 1u);
  w.fake.voiceNames = {"clonk"};
  EXPECT_EQ(w.Play2D(5), 1);
  EXPECT_EQ(w.fake.stopsByName.size(), 1u);
}

TEST(SoundFrontEnd, AVoiceStillPlayingFollowsItsPolicy) {
  struct Case {
    int32_t number;
    int32_t id;
    int32_t result;
    bool stopped;
  };
  const Case cases[] = {{10, 0x10000007, 1, true}, {11, 0x10000008, 0, false}, {12, 0x10000009, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    World w;
    w.fake.playing = {c.id};
    EXPECT_EQ(w.Play2D(c.number, true), c.result);
    EXPECT_EQ(w.fake.plays.size(), c.result ? 1u : 0u);
    const auto stopped = w.fake.StoppedIds();
    EXPECT_EQ(stopped.size(), c.stopped ? 1u : 0u);
    if (c.stopped) {
      EXPECT_EQ(stopped[0], c.id);
      EXPECT_EQ(w.fake.requests[0].p5, 150);
    }
  }
}

TEST(SoundFrontEnd, AFadeOfDurationOneAtHalfStepsReachesItsTargetInTwoFrames) {
  World w;
  ASSERT_TRUE(StartSEFade(w.f.get(), 1, 0x44, 0, 100, 1));
  UpdateSEFades(w.f.get(), 0.5f);
  ASSERT_EQ(w.fake.volumes.size(), 1u);
  EXPECT_NEAR(w.fake.volumes[0].volume, 50 * 80 * 0.00003334f, 1e-6f);
  EXPECT_EQ(w.f->fadeSlots[0].soundId, 0x44);
  UpdateSEFades(w.f.get(), 0.5f);
  ASSERT_EQ(w.fake.volumes.size(), 2u);
  EXPECT_NEAR(w.fake.volumes[1].volume, 100 * 80 * 0.00003334f, 1e-6f);
  EXPECT_EQ(w.f->fadeSlots[0].soundId, 0);
  UpdateSEFades(w.f.get(), 0.5f);
  EXPECT_EQ(w.fake.volumes.size(), 2u);
}

TEST(SoundFrontEnd, StopAllClearsTheFadesEvenWithTheEngineStopped) {
  World w;
  w.fake.running = false;
  StartSEFade(w.f.get(), 1, 0x44, 0, 100, 20);
  StartSEFade(w.f.get(), 1, 0x45, 0, 100, 20);
  StopAllSE(w.f.get(), 500);
  for (const SEFadeSlot& s : w.f->fadeSlots) EXPECT_EQ(s.soundId, 0);
  EXPECT_TRUE(w.fake.requests.empty());
  w.fake.running = true;
  StopAllSE(w.f.get(), 500);
  ASSERT_EQ(w.fake.requests.size(), 1u);
  EXPECT_EQ(w.fake.requests[0].type, kSoundReqStop);
  EXPECT_EQ(w.fake.requests[0].p1, 0);
  EXPECT_EQ(w.fake.requests[0].p5, 500);
}

TEST(SoundFrontEnd, LoadsAndLoadQueriesRefuseNumbersOutsideTheTable) {
  World w;
  for (int32_t n : {-1, 3000}) {
    EXPECT_EQ(CaptureStdout([&] { LoadSE(w.f.get(), n); }).rfind("!Err! LoadSE no over\n", 0), 0u);
    int32_t state = 9;
    EXPECT_EQ(CaptureStdout([&] { state = IsLoadedSE(w.f.get(), n); }).rfind("!Err! IsLoadedSE no over\n", 0), 0u);
    EXPECT_EQ(state, 0);
  }
  EXPECT_TRUE(w.fake.loads.empty());
  // A row without a file asks for no ".opus" of an empty name.
  ASSERT_EQ(w.f->seTable[kSeTableSize - 1].name[0], '\0');
  EXPECT_EQ(CaptureStdout([&] { LoadSE(w.f.get(), kSeTableSize - 1); }), "");
  EXPECT_TRUE(w.fake.loads.empty());
  LoadSE(w.f.get(), 1);
  ASSERT_EQ(w.fake.loads.size(), 1u);
  EXPECT_EQ(w.fake.loads[0], "/data/se/hit.opus");
  EXPECT_EQ(IsLoadedSE(w.f.get(), 1), 0);  // neither loaded nor a file in memory
  w.fake.loadedNames = {"hit"};
  EXPECT_EQ(IsLoadedSE(w.f.get(), 1), 1);
  w.fake.running = false;
  EXPECT_EQ(IsLoadedSE(w.f.get(), 1), -1);
}

TEST(SoundFrontEnd, TheListenerAndPositionsReachTheEngineOnlyWhileItRuns) {
  World w;
  const float at[3] = {1, 2, 3}, front[3] = {0, 0, 1};
  w.fake.running = false;
  SetSoundListener(w.f.get(), at, front);
  StopSE(w.f.get(), 5, 100);
  EXPECT_TRUE(w.fake.requests.empty());
  EXPECT_EQ(w.f->listenerPosition[2], 3.0f);
  EXPECT_EQ(w.f->listenerFront[2], 1.0f);
  w.fake.running = true;
  SetSoundListener(w.f.get(), at, front);
  const float y = 8;
  SetSoundPosition(w.f.get(), 0x77, nullptr, &y, nullptr);
  ASSERT_EQ(w.fake.requests.size(), 2u);
  EXPECT_EQ(w.fake.requests[0].type, kSoundReqSet3D);
  EXPECT_EQ(w.fake.requests[0].f9, 3.0f);
  EXPECT_EQ(w.fake.requests[1].p1, 2);
  EXPECT_EQ(w.fake.requests[1].ids[0], 0x77);
  EXPECT_EQ(w.fake.requests[1].f1, 0.0f);
  EXPECT_EQ(w.fake.requests[1].f2, 8.0f);
}

TEST(SoundFrontEnd, SoundPathsSitUnderTheDataRoot) {
  World w;
  std::strcpy(w.paths->dataFolder, "/da.ta");
  char out[260];
  MakeSoundPath(w.f.get(), "efx/boom.wav", out);
  EXPECT_STREQ(out, "/da.ta/efx/boom.opus");
  MakeSoundPath(w.f.get(), "efx/plain", out);
  EXPECT_STREQ(out, "/da.ta/efx/plain.opus");
  SoundFilePath(w.f.get(), "efx/boom.wav", out);
  EXPECT_STREQ(out, "/da.ta/efx/boom");
  MakeSoundPath(w.f.get(), "x", nullptr);  // no buffer: nothing written
}

}  // namespace
