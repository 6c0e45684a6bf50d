#include "sound/sound_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sound/sound_engine.h"
#include "support/capture.h"
#include "support/fake_assets.h"
#include "support/riff_wave_writer.h"
#include "support/sound_test_engine.h"
#include "support/temp_dir.h"
#include "support/test_media.h"
#include "support/watchdog.h"
#include "support/text_cat.h"

namespace {

// A mono 16-bit WAVE image of frames frames (extensible when tag is 0xFFFE).
std::vector<uint8_t> Wave(int frames, uint16_t tag = 1) {
  if (tag == 0xFFFE)
    return RiffWaveWriter().FmtExtensible(1, 48000, 16, 16, 0x4).Data(RiffWaveWriter::Pcm16(1, frames)).Bytes();
  return RiffWaveWriter().Fmt(tag, 1, 48000, 16).Data(RiffWaveWriter::Pcm16(1, frames)).Bytes();
}

int32_t CueCount(CSound& sound) {
  SysLockGuard guard(&sound.cues.lock);
  int32_t n = 0;
  for (const SoundCue* cue = sound.cues.head; cue; cue = cue->next) ++n;
  return n;
}

// An engine without threads on a manual sink; the test runs the SE turns and the load steps.
class SoundLoading : public testing::Test {
 protected:
  void SetUp() override { Make(1 << 20); }
  void TearDown() override {
    SetAreaChangeLoading(0);
    sound_->Shutdown();
  }
  void Make(uint32_t heapBytes) {
    if (sound_) sound_->Shutdown();
    sound_ = std::make_unique<CSound>();
    ConfigureTestSound(sound_.get(), nullptr, heapBytes);
    ASSERT_TRUE(sound_->Init());
  }
  // Record index loaded from a WAVE image under a name, with its eviction fields.
  void Put(int32_t index, const char* name, int frames, int32_t priority = 0, uint32_t lastUse = 0, uint8_t inUse = 0,
           uint8_t kept = 0, uint16_t tag = 1) {
    std::vector<uint8_t> image = Wave(frames, tag);
    SoundData& d = sound_->data[index];
    ASSERT_TRUE(d.LoadWave(name, image.data(), static_cast<int64_t>(image.size()))) << name;
    d.priority = priority;
    d.lastUse = lastUse;
    d.inUse = inUse;
    d.kept = kept;
  }
  int32_t Loaded() const {
    int32_t n = 0;
    for (const SoundData& d : sound_->data) n += d.data != nullptr;
    return n;
  }
  uint32_t Play(const std::string& name, int32_t id, uint8_t loop = 0) {
    SoundPlayParams params;
    std::strncpy(params.name, name.c_str(), sizeof params.name - 1);
    params.ids[0] = id;
    params.idCount = 1;
    params.loop = loop;
    return sound_->Play(params);
  }
  // SE turns until the queue is idle (a bounded number).
  void Turns(int n = 8) {
    for (int i = 0; i < n; ++i) sound_->SeTurn();
  }
  SoundRequest Load(const std::string& name, uint32_t id, int32_t loadResult = 0, int32_t state = 0) {
    SoundRequest request{};
    std::strncpy(request.name, name.c_str(), sizeof request.name - 1);
    request.id = id;
    request.loadResult = loadResult;
    request.state = state;
    sound_->DoLoad(request);
    return request;
  }

  std::unique_ptr<CSound> sound_;
};

TEST_F(SoundLoading, LoadFromMemoryChoosesTheDecoderByExtension) {
  std::vector<uint8_t> opus = ReadWholeFile(TestMedia("tone_stereo.opus"));
  std::vector<uint8_t> wave = Wave(100);
  std::vector<uint8_t> lying = RiffWaveWriter().Fmt(1, 1, 48000, 16).Data(RiffWaveWriter::Pcm16(1, 10), 400).Bytes();
  struct Case {
    const char* name;
    const std::vector<uint8_t>* image;
    bool ok;
    int32_t channels = 0, frames = 0, size = 0;
  } cases[] = {
      {"se/Tone.OPUS", &opus, true, 2, 24000, 24000 * 4},
      {"se/tone.opus", &opus, true, 2, 24000, 24000 * 4},
      {"se/tone.opus.wav", &opus, false},  // goes on after ".opus": read as WAVE
      {"se/hit.wav", &wave, true, 1, 100, 200},
      {"se/hit", &wave, true, 1, 100, 200},
      {"se/hit.opus", &wave, false},
      {"se/short.wav", &lying, false},  // the data chunk claims more than the image holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundData& d = sound_->data[0];
    bool ok = false;
    CaptureStdout([&] { ok = d.LoadFromMemory(c.name, c.image->data(), static_cast<int64_t>(c.image->size())); });
    ASSERT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(d.channels, c.channels);
      EXPECT_EQ(d.frames, c.frames);
      EXPECT_EQ(d.size, c.size);
      EXPECT_EQ(d.blockAlign, c.channels * 2);
      EXPECT_GE(d.data, sound_->heap.blockStart);
      EXPECT_LT(d.data, sound_->heap.blockEnd);
    }
    d.Release();
    EXPECT_EQ(d.owner, sound_.get());
  }
  // The WAVE PCM is copied as it stands.
  ASSERT_TRUE(sound_->data[1].LoadWave("x.wav", wave.data(), static_cast<int64_t>(wave.size())));
  EXPECT_EQ(std::vector<uint8_t>(sound_->data[1].data, sound_->data[1].data + 200), RiffWaveWriter::Pcm16(1, 100));
  EXPECT_STREQ(sound_->data[1].name, "x");
}

TEST_F(SoundLoading, DecodedOpusThatDoesNotFitFails) {
  Make(64 << 10);  // the file fits, its 96000 bytes of PCM do not
  std::vector<uint8_t> opus = ReadWholeFile(TestMedia("tone_stereo.opus"));
  ASSERT_LT(opus.size() + 16, size_t{64} << 10);
  const int32_t index = sound_->AllocSoundData(static_cast<int64_t>(opus.size()));
  ASSERT_EQ(index, 0);
  EXPECT_FALSE(sound_->data[index].LoadFromMemory("tone.opus", opus.data(), static_cast<int64_t>(opus.size())));
  EXPECT_EQ(sound_->data[index].data, nullptr);
}

TEST_F(SoundLoading, EvictionPicksIdleThenHighestPriorityThenOldest) {
  struct Record {
    int32_t priority;
    uint32_t lastUse;
    uint8_t inUse, kept;
  };
  struct Case {
    const char* what;
    std::vector<Record> records;
    int32_t victim;
  } cases[] = {
      {"least recently used", {{0, 50, 0, 0}, {0, 30, 0, 0}, {0, 90, 0, 0}}, 1},
      {"idle before busy", {{0, 90, 0, 0}, {0, 10, 1, 0}}, 0},
      {"highest priority first", {{0, 10, 0, 0}, {2, 90, 0, 0}, {1, 5, 0, 0}}, 1},
      {"ties: the lowest index", {{0, 40, 0, 0}, {0, 40, 0, 0}}, 0},
      {"a busy one when none is idle", {{0, 40, 1, 0}, {0, 20, 1, 0}, {0, 5, 0, 1}}, 1},
      {"age across the serial's wrap", {{0, 0xFFFFFFF0u, 0, 0}, {0, 50, 0, 0}}, 0},
      {"a looping sound never", {{0, 1, 1, 1}, {0, 2, 0, 1}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make(1 << 20);
    sound_->serial = 100;
    for (size_t i = 0; i < c.records.size(); ++i) {
      const Record& r = c.records[i];
      Put(static_cast<int32_t>(i), Cat("s", i).c_str(), 10, r.priority, r.lastUse, r.inUse, r.kept);
    }
    EXPECT_EQ(sound_->EvictSoundData(), c.victim);
    EXPECT_EQ(Loaded(), static_cast<int32_t>(c.records.size()) - (c.victim >= 0));
  }
}

TEST_F(SoundLoading, AllocationMakesRoomOnASmallHeap) {
  Make(64 << 10);
  // Three sounds of 20000 bytes fill the heap; the fourth takes the oldest idle one's place.
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t index = sound_->AllocSoundData(19900);
    ASSERT_EQ(index, i);
    Put(index, Cat("s", i).c_str(), 10000, 0, 10 - i);
  }
  sound_->data[2].kept = 1;  // looping: stays whatever its age
  const int32_t index = sound_->AllocSoundData(19900);
  EXPECT_EQ(index, 1);  // s1 is the oldest that may go (s2, older, loops)
  EXPECT_EQ(Loaded(), 2);
  // Nothing but looping sounds left to evict: no room.
  Put(index, "s1b", 9900, 0, 50);
  sound_->data[0].kept = 1;
  sound_->data[1].kept = 1;
  EXPECT_EQ(sound_->AllocSoundData(19900), -1);
  // Never more than the heap could hold, without evicting anything.
  Make(1 << 20);
  Put(0, "keep", 10);
  EXPECT_EQ(sound_->AllocSoundData(int64_t{kSoundHeapBytes} - 15), -1);
  EXPECT_EQ(Loaded(), 1);
}

TEST_F(SoundLoading, AFullTableEvictsTheLeastRecentlyUsedIdleRecord) {
  for (int32_t i = 0; i < kSoundDataRecords; ++i)
    Put(i, Cat("r", i).c_str(), 4, 0, static_cast<uint32_t>(1000 - i));
  sound_->serial = 2000;
  EXPECT_EQ(sound_->AllocSoundData(8), kSoundDataRecords - 1);
  EXPECT_EQ(sound_->data[kSoundDataRecords - 1].data, nullptr);
}

TEST_F(SoundLoading, TwoPlaysOfOneUnloadedFileShareOneCueAndBothStart) {
  TempDir dir("sound-cue");
  const std::string path = dir.Write("se/Hit01.wav", Wave(48000));
  ASSERT_NE(Play(path, 101), 0u);
  ASSERT_NE(Play(path, 102), 0u);
  Turns(3);
  EXPECT_EQ(CueCount(*sound_), 1);
  EXPECT_EQ(sound_->IsPlaying((const int32_t[]){101}), 1);  // still queued
  EXPECT_EQ(sound_->CountActiveVoices(), 0);
  sound_->LoadNextCue();
  Turns(4);
  EXPECT_EQ(CueCount(*sound_), 0);
  EXPECT_EQ(sound_->CountVoicesByName("hit01"), 2);
  EXPECT_EQ(sound_->FindSoundData("other/HIT01.opus"), sound_->FindSoundData(path.c_str()));
}

TEST_F(SoundLoading, AFileHeldInMemoryLoadsAtOnce) {
  const std::vector<uint8_t> opus = ReadWholeFile(TestMedia("tone_mono.opus"));
  const std::vector<uint8_t> junk = {'O', 'g', 'g', 'S', 1, 2, 3};
  fake_assets::Install();
  fake_assets::AddMemory("voice/vmono.opus", opus.data(), static_cast<int64_t>(opus.size()));
  fake_assets::AddMemory("voice/vjunk.opus", junk.data(), static_cast<int64_t>(junk.size()));
  SoundRequest r = Load("voice/vmono.opus", 1);
  SoundRequest bad;
  CaptureStdout([&] { bad = Load("voice/vjunk.opus", 2); });
  fake_assets::Uninstall();
  EXPECT_EQ(r.state, kSoundStateReady);
  ASSERT_GE(r.result, 0);
  EXPECT_EQ(sound_->data[r.result].frames, 24000);
  EXPECT_STREQ(sound_->data[r.result].name, "vmono");
  EXPECT_EQ(CueCount(*sound_), 0);  // no disk read queued
  EXPECT_EQ(bad.state, kSoundStateFailed);
  EXPECT_EQ(bad.loadResult, kSoundLoadFailed);
  EXPECT_EQ(Loaded(), 1);
}

TEST_F(SoundLoading, AFindRefreshesTheLastUseNotThePriority) {
  Put(3, "known", 10, 5, 7);
  const uint32_t before = sound_->serial;
  SoundRequest r = Load("any/KNOWN.wav", 1);
  EXPECT_EQ(r.result, 3);
  EXPECT_EQ(r.state, kSoundStateReady);
  EXPECT_EQ(r.loadResult, kSoundLoadReady);
  EXPECT_EQ(sound_->data[3].lastUse, before + 1);
  EXPECT_EQ(sound_->data[3].priority, 5);
}

TEST_F(SoundLoading, AFailedFileLoadFailsItsRequest) {
  TempDir dir("sound-missing");
  const std::string missing = dir.Join("se/missing.wav");
  const std::string bad = dir.Write("se/bad.wav", std::vector<uint8_t>{'R', 'I', 'F', 'F'});
  const uint32_t first = Play(missing, 1), second = Play(bad, 2);
  Turns(2);
  CaptureStdout([&] {
    sound_->LoadNextCue();
    sound_->LoadNextCue();
  });
  Turns(6);
  EXPECT_EQ(sound_->seQueue.WaitResult(first, sound_->Clock()), -1);
  EXPECT_EQ(sound_->seQueue.WaitResult(second, sound_->Clock()), -1);
  EXPECT_EQ(sound_->IsPlaying((const int32_t[]){1}), 0);
  EXPECT_EQ(sound_->IsPlaying((const int32_t[]){2}), 0);
  EXPECT_EQ(CueCount(*sound_), 0);
  EXPECT_EQ(Loaded(), 0);
  // What the load thread reported ends a waiting request.
  SoundRequest r = Load(missing, 9, kSoundLoadFailed, kSoundStateWaitingFile);
  EXPECT_EQ(r.state, kSoundStateFailed);
  EXPECT_EQ(r.result, -1);
}

TEST_F(SoundLoading, OnlyTheFirstTwoCuesAreRead) {
  TempDir dir("sound-two");
  for (int i = 0; i < 3; ++i) Load(dir.Write(Cat("s", i, ".wav"), Wave(10)), static_cast<uint32_t>(i + 1));
  for (int i = 0; i < 3; ++i) sound_->LoadNextCue();
  const SoundCue* cue = sound_->cues.head;
  EXPECT_EQ(cue->state, kCueLoaded);
  EXPECT_EQ(cue->next->state, kCueLoaded);
  EXPECT_EQ(cue->next->next->state, kCueQueued);
  // One taken per turn, the head only.
  EXPECT_EQ(sound_->TakeLoadedCue(), kSoundLoadReady);
  EXPECT_EQ(CueCount(*sound_), 2);
}

TEST_F(SoundLoading, DuringAnAreaChangeANewPlayIsDropped) {
  TempDir dir("sound-area");
  const std::string path = dir.Write("se/new.wav", Wave(48000));
  Put(0, "old", 48000);
  SetAreaChangeLoading(1);
  const uint32_t fresh = Play(path, 1);
  const uint32_t known = Play("se/old.wav", 2);
  Turns(4);
  EXPECT_EQ(sound_->seQueue.WaitResult(fresh, sound_->Clock()), -1);
  EXPECT_EQ(CueCount(*sound_), 0);
  EXPECT_EQ(sound_->IsPlaying((const int32_t[]){1}), 0);
  // A sound in memory still plays.
  EXPECT_GE(sound_->seQueue.WaitResult(known, sound_->Clock()), 0);
  EXPECT_EQ(sound_->IsPlaying((const int32_t[]){2}), 1);
  // A request already waiting keeps waiting.
  SoundRequest waiting = Load(path, 3, 0, kSoundStateWaitingFile);
  EXPECT_EQ(waiting.state, kSoundStateWaitingFile);
}

TEST_F(SoundLoading, AChangedVoiceLanguageDropsTheVoicesAndStopsThem) {
  Put(0, "vbrenn01", 48000);
  Put(1, "se_hit", 48000);
  Put(2, "vext", 48000, 0, 0, 0, 0, 0xFFFE);  // not plain PCM: kept
  Play("voice/vbrenn01.opus", 1);
  Play("se/se_hit.wav", 2);
  Turns(3);
  ASSERT_EQ(sound_->CountActiveVoices(), 2);
  sound_->SetVoiceLanguage(1);
  Turns(2);
  EXPECT_EQ(sound_->data[0].data, nullptr);
  EXPECT_NE(sound_->data[1].data, nullptr);
  EXPECT_NE(sound_->data[2].data, nullptr);
  EXPECT_EQ(sound_->IsPlaying((const int32_t[]){1}), 0);
  EXPECT_EQ(sound_->IsPlaying((const int32_t[]){2}), 1);
  // The same language again does nothing.
  Put(0, "vbrenn01", 10);
  sound_->SetVoiceLanguage(1);
  Turns(2);
  EXPECT_NE(sound_->data[0].data, nullptr);
}

TEST_F(SoundLoading, EvictingABusyRecordStopsItsVoice) {
  Put(0, "busy", 48000);
  Play("se/busy.wav", 7);
  Turns(2);
  ASSERT_EQ(sound_->IsPlaying((const int32_t[]){7}), 1);
  ASSERT_EQ(sound_->data[0].inUse, 1);
  EXPECT_EQ(sound_->EvictSoundData(), 0);
  Turns(1);
  EXPECT_EQ(sound_->IsPlaying((const int32_t[]){7}), 0);
}

TEST_F(SoundLoading, AFullCueTableLeavesTheRequestWaiting) {
  {
    SysLockGuard guard(&sound_->cues.lock);
    for (int i = 0; i < kSoundCueSlots; ++i)
      ASSERT_NE(sound_->cues.Add(("/x/f" + std::to_string(i) + ".wav").c_str(), 0, 0), nullptr);
    // The same path (any case) is the cue already there.
    EXPECT_EQ(sound_->cues.Add("/X/F7.WAV", 0, 0), &sound_->cues.slots[7]);
  }
  EXPECT_EQ(Load("/x/another.wav", 9).state, kSoundStateWaitingCue);
  SysLockGuard guard(&sound_->cues.lock);
  sound_->cues.Remove(&sound_->cues.slots[40]);
  EXPECT_EQ(sound_->cues.Add("/x/another.wav", 0, 9), &sound_->cues.slots[40]);
  SoundCue stray{};
  const std::string log = CaptureStdout([&] { sound_->cues.Remove(&stray); });
  EXPECT_NE(log.find("invalid cue addr"), std::string::npos);
}

TEST(SoundLoadingThreads, TheLoadThreadReadsWhatTheSeThreadPlays) {
  Watchdog watchdog(60, "threaded sound loading");
  TempDir dir("sound-threads");
  const std::string wave = dir.Write("se/Hit01.wav", Wave(96000));
  const std::string opus = dir.Write("voice/vtone.opus", ReadWholeFile(TestMedia("tone_stereo.opus")));
  CSound sound;
  ConfigureTestSound(&sound);
  sound.config.manualThreads = false;
  ASSERT_TRUE(sound.Init());
  SoundPlayParams params;
  params.idCount = 1;
  const std::string names[] = {wave, wave, opus};
  for (int i = 0; i < 3; ++i) {
    std::strncpy(params.name, names[i].c_str(), sizeof params.name - 1);
    params.ids[0] = 100 + i;
    ASSERT_NE(sound.Play(params), 0u);
  }
  // The engine's threads load both files and start the three plays; the test only waits.
  while (sound.CountVoicesByName("hit01") + sound.CountVoicesByName("vtone") < 3) YieldThread();
  sound.SetVoiceLanguage(2);
  while (sound.CountVoicesByName("vtone") != 0) YieldThread();
  EXPECT_EQ(sound.Shutdown(), 1);
}

}  // namespace
