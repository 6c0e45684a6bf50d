#include "sound/sound_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/fake_sound_bank_host.h"
#include "support/riff_wave_writer.h"
#include "support/temp_dir.h"
#include "support/test_media.h"

namespace {

// A mono 16-bit WAVE image of frames frames.
std::vector<uint8_t> Wave(int frames, uint16_t tag = 1) {
  if (tag == 0xFFFE) return RiffWaveWriter().FmtExtensible(1, 48000, 16, 16, 0x4).Data(RiffWaveWriter::Pcm16(1, frames)).Bytes();
  return RiffWaveWriter().Fmt(tag, 1, 48000, 16).Data(RiffWaveWriter::Pcm16(1, frames)).Bytes();
}

class SoundBankTest : public testing::Test {
 protected:
  void SetUp() override { Make(1 << 20); }
  void TearDown() override {
    bank_->ReleaseAll();
    bank_->heap.Destroy();
  }
  void Make(int64_t heapBytes) {
    if (bank_) TearDown();
    bank_ = std::make_unique<SoundBank>();
    ASSERT_TRUE(bank_->heap.Init(heapBytes));
    bank_->Reset(&host_);
  }
  // Record index loaded from a WAVE image under a name, with its eviction fields.
  void Put(int32_t index, const char* name, int frames, int32_t priority = 0, int32_t lastUse = 0, uint8_t inUse = 0,
           uint8_t kept = 0, uint16_t tag = 1) {
    std::vector<uint8_t> image = Wave(frames, tag);
    SoundData& d = bank_->data[index];
    ASSERT_TRUE(d.LoadWave(name, image.data(), image.size())) << name;
    d.priority = priority;
    d.lastUse = lastUse;
    d.inUse = inUse;
    d.kept = kept;
  }
  int32_t Loaded() const {
    int32_t n = 0;
    for (const SoundData& d : bank_->data) n += d.data != nullptr;
    return n;
  }

  FakeSoundBankHost host_;
  std::unique_ptr<SoundBank> bank_;
};

TEST_F(SoundBankTest, LoadFromMemoryChoosesTheDecoderByExtension) {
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
    SoundData& d = bank_->data[0];
    bool ok = false;
    CaptureStdout([&] { ok = d.LoadFromMemory(c.name, c.image->data(), c.image->size()); });
    ASSERT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(d.channels, c.channels);
      EXPECT_EQ(d.frames, c.frames);
      EXPECT_EQ(d.size, c.size);
      EXPECT_EQ(d.blockAlign, c.channels * 2);
      EXPECT_TRUE(bank_->heap.Holds(d.data));
    }
    d.Release();
    EXPECT_EQ(d.owner, &bank_->heap);
  }
  // The WAVE PCM is copied as it stands.
  ASSERT_TRUE(bank_->data[1].LoadWave("x.wav", wave.data(), wave.size()));
  std::vector<uint8_t> pcm = RiffWaveWriter::Pcm16(1, 100);
  EXPECT_EQ(std::vector<uint8_t>(bank_->data[1].data, bank_->data[1].data + 200), pcm);
  EXPECT_STREQ(bank_->data[1].name, "x");
}

TEST_F(SoundBankTest, DecodedOpusThatDoesNotFitFails) {
  Make(64 << 10);  // the file fits, its 96000 bytes of PCM do not
  std::vector<uint8_t> opus = ReadWholeFile(TestMedia("tone_stereo.opus"));
  ASSERT_LT(opus.size() + 16, size_t{64} << 10);
  int32_t index = bank_->AllocSoundData(static_cast<int64_t>(opus.size()));
  ASSERT_EQ(index, 0);
  EXPECT_FALSE(bank_->data[index].LoadFromMemory("tone.opus", opus.data(), opus.size()));
  EXPECT_EQ(bank_->data[index].data, nullptr);
}

TEST_F(SoundBankTest, EvictionPicksIdleThenHighestPriorityThenOldest) {
  struct Record {
    int32_t priority, lastUse;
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
      {"a looping sound never", {{0, 1, 1, 1}, {0, 2, 0, 1}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make(1 << 20);
    bank_->serial = 100;
    for (size_t i = 0; i < c.records.size(); ++i) {
      const Record& r = c.records[i];
      Put(static_cast<int32_t>(i), ("s" + std::to_string(i)).c_str(), 10, r.priority, r.lastUse, r.inUse, r.kept);
    }
    EXPECT_EQ(bank_->EvictSoundData(), c.victim);
    EXPECT_EQ(Loaded(), static_cast<int32_t>(c.records.size()) - (c.victim >= 0));
  }
}

TEST_F(SoundBankTest, EvictingABusyRecordStopsItsVoices) {
  Put(0, "busy", 10, 0, 1, 1);
  host_.voicesOf[0] = 2;
  EXPECT_EQ(bank_->EvictSoundData(), 0);
  EXPECT_EQ(host_.destroyedFor, std::vector<int32_t>{0});
  EXPECT_EQ(host_.refreshes, 1);
  // An idle one: no voice to destroy, no refresh.
  Put(1, "idle", 10);
  EXPECT_EQ(bank_->EvictSoundData(), 1);
  EXPECT_EQ(host_.refreshes, 1);
}

TEST_F(SoundBankTest, AllocationMakesRoomOnASmallHeap) {
  Make(64 << 10);
  // Three sounds of 20000 bytes fill the heap; the fourth takes the oldest idle one's place.
  for (int32_t i = 0; i < 3; ++i) {
    int32_t index = bank_->AllocSoundData(19900);
    ASSERT_EQ(index, i);
    Put(index, ("s" + std::to_string(i)).c_str(), 10000, 0, 10 - i);
  }
  bank_->data[2].kept = 1;  // looping: stays whatever its age
  int32_t index = bank_->AllocSoundData(19900);
  EXPECT_EQ(index, 2 - 1);  // s1 is the oldest that may go (s2, older, loops)
  EXPECT_EQ(Loaded(), 2);
  // Nothing but looping sounds left to evict: no room.
  Put(index, "s1b", 9900, 0, 50);
  bank_->data[0].kept = 1;
  bank_->data[1].kept = 1;
  EXPECT_EQ(bank_->AllocSoundData(19900), -1);
  // Never more than the heap could hold, without evicting anything.
  Make(1 << 20);
  Put(0, "keep", 10);
  EXPECT_EQ(bank_->AllocSoundData(kSoundHeapBytes - 15), -1);
  EXPECT_EQ(Loaded(), 1);
}

TEST_F(SoundBankTest, AFullTableEvictsTheLeastRecentlyUsedIdleRecord) {
  for (int32_t i = 0; i < kSoundDataCount; ++i) Put(i, ("r" + std::to_string(i)).c_str(), 4, 0, 1000 - i);
  bank_->serial = 2000;
  EXPECT_EQ(bank_->AllocSoundData(8), kSoundDataCount - 1);
  EXPECT_EQ(bank_->data[kSoundDataCount - 1].data, nullptr);
}

TEST_F(SoundBankTest, TwoPlaysOfOneUnloadedFileShareOneCue) {
  TempDir dir("sound-cue");
  std::string path = dir.Write("se/Hit01.wav", Wave(100));
  SoundLoadProgress first, second;
  bank_->DoLoad(path.c_str(), 0, 11, &first);
  bank_->DoLoad(path.c_str(), 0, 12, &second);
  EXPECT_EQ(first.state, kLoadWaiting);
  EXPECT_EQ(second.state, kLoadWaiting);
  EXPECT_EQ(bank_->cues.Count(), 1);
  EXPECT_EQ(bank_->cues.head->requestId, 11);
  EXPECT_EQ(host_.wakes, 2);
  // Queued: nothing to take yet and nothing reported.
  EXPECT_EQ(bank_->TakeLoadedCue(), 0);
  bank_->LoadNextCue();
  EXPECT_EQ(bank_->cues.head->state, kCueLoaded);
  EXPECT_EQ(bank_->TakeLoadedCue(), kLoadResultReady);
  EXPECT_EQ(bank_->cues.Count(), 0);
  EXPECT_EQ(host_.loadResults, (std::vector<std::pair<int32_t, int32_t>>{{11, kLoadResultReady}}));
  // Both requests find the one record on their next turn.
  bank_->DoLoad(path.c_str(), 0, 11, &first);
  bank_->DoLoad(path.c_str(), 0, 12, &second);
  EXPECT_EQ(first.state, kLoadReady);
  EXPECT_EQ(second.state, kLoadReady);
  EXPECT_EQ(first.result, second.result);
  EXPECT_STREQ(bank_->data[first.result].name, "hit01");
  // A find refreshes the last use, not the priority.
  bank_->data[first.result].priority = 3;
  uint32_t before = bank_->serial;
  SoundLoadProgress again;
  bank_->DoLoad("other/HIT01.opus", 7, 13, &again);
  EXPECT_EQ(again.result, first.result);
  EXPECT_EQ(bank_->data[first.result].lastUse, static_cast<int32_t>(before + 1));
  EXPECT_EQ(bank_->data[first.result].priority, 3);
}

TEST_F(SoundBankTest, AFailedFileLoadFailsItsRequest) {
  TempDir dir("sound-missing");
  std::string path = dir.Join("se/missing.wav");
  std::string bad = dir.Write("se/bad.wav", std::vector<uint8_t>{'R', 'I', 'F', 'F'});
  SoundLoadProgress missing, broken;
  bank_->DoLoad(path.c_str(), 0, 5, &missing);
  bank_->DoLoad(bad.c_str(), 0, 6, &broken);
  CaptureStdout([&] {
    bank_->LoadNextCue();
    bank_->LoadNextCue();
  });
  EXPECT_EQ(bank_->TakeLoadedCue(), kLoadResultFailed);
  EXPECT_EQ(bank_->TakeLoadedCue(), kLoadResultFailed);  // read, but not a sound
  EXPECT_EQ(host_.loadResults,
            (std::vector<std::pair<int32_t, int32_t>>{{5, kLoadResultFailed}, {6, kLoadResultFailed}}));
  missing.loadResult = kLoadResultFailed;
  bank_->DoLoad(path.c_str(), 0, 5, &missing);
  EXPECT_EQ(missing.state, kLoadFailed);
  EXPECT_EQ(missing.result, -1);
  EXPECT_EQ(Loaded(), 0);
}

TEST_F(SoundBankTest, OnlyTheFirstTwoCuesAreRead) {
  TempDir dir("sound-two");
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    paths.push_back(dir.Write("s" + std::to_string(i) + ".wav", Wave(10)));
    SoundLoadProgress p;
    bank_->DoLoad(paths.back().c_str(), 0, i + 1, &p);
  }
  for (int i = 0; i < 3; ++i) bank_->LoadNextCue();
  SoundCue* cue = bank_->cues.head;
  EXPECT_EQ(cue->state, kCueLoaded);
  EXPECT_EQ(cue->next->state, kCueLoaded);
  EXPECT_EQ(cue->next->next->state, kCueQueued);
}

TEST_F(SoundBankTest, DuringAnAreaChangeANewLoadIsDropped) {
  TempDir dir("sound-area");
  std::string path = dir.Write("se/new.wav", Wave(10));
  Put(0, "old", 10);
  host_.areaChange = true;
  SoundLoadProgress fresh, known;
  EXPECT_EQ(bank_->DoLoad(path.c_str(), 0, 1, &fresh), 1);
  EXPECT_EQ(fresh.state, kLoadNew);
  EXPECT_EQ(fresh.result, -1);
  EXPECT_EQ(bank_->cues.Count(), 0);
  // A sound in memory still plays.
  bank_->DoLoad("se/old.wav", 0, 2, &known);
  EXPECT_EQ(known.state, kLoadReady);
  EXPECT_EQ(known.result, 0);
  // A request already waiting keeps waiting.
  SoundLoadProgress waiting;
  waiting.state = kLoadWaiting;
  bank_->DoLoad(path.c_str(), 0, 3, &waiting);
  EXPECT_EQ(waiting.state, kLoadWaiting);
}

TEST_F(SoundBankTest, AChangedVoiceLanguageDropsTheVoices) {
  Put(0, "vbrenn01", 10);
  Put(1, "se_hit", 10);
  Put(2, "vext", 10, 0, 0, 0, 0, 0xFFFE);  // not plain PCM: kept
  Put(3, "vmauvin02", 10, 0, 0, 1);
  host_.voicesOf[3] = 1;
  bank_->SetVoiceLanguage(1);
  EXPECT_EQ(bank_->data[0].data, nullptr);
  EXPECT_NE(bank_->data[1].data, nullptr);
  EXPECT_NE(bank_->data[2].data, nullptr);
  EXPECT_EQ(bank_->data[3].data, nullptr);
  EXPECT_EQ(host_.destroyedFor, (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(host_.refreshes, 1);
  // The same language again does nothing.
  Put(0, "vbrenn01", 10);
  bank_->SetVoiceLanguage(1);
  EXPECT_NE(bank_->data[0].data, nullptr);
  EXPECT_EQ(host_.destroyedFor.size(), 2u);
}

TEST_F(SoundBankTest, AFullCueTableLeavesTheRequestWaiting) {
  {
    SysLockGuard guard(&bank_->cues.lock);
    for (int i = 0; i < kSoundCueCount; ++i)
      ASSERT_NE(bank_->cues.Add(("/x/f" + std::to_string(i) + ".wav").c_str(), 0, 0), nullptr);
    // The same path (any case) is the cue already there.
    EXPECT_EQ(bank_->cues.Add("/X/F7.WAV", 0, 0), &bank_->cues.slots[7]);
  }
  SoundLoadProgress p;
  bank_->DoLoad("/x/another.wav", 0, 9, &p);
  EXPECT_EQ(p.state, kLoadNoCue);
  SysLockGuard guard(&bank_->cues.lock);
  bank_->cues.Remove(&bank_->cues.slots[40]);
  EXPECT_EQ(bank_->cues.Count(), kSoundCueCount - 1);
  EXPECT_EQ(bank_->cues.Add("/x/another.wav", 0, 9), &bank_->cues.slots[40]);
  SoundCue stray;
  std::string log = CaptureStdout([&] { bank_->cues.Remove(&stray); });
  EXPECT_NE(log.find("invalid cue addr"), std::string::npos);
}

TEST_F(SoundBankTest, TheSerialSkipsZero) {
  bank_->serial = 0xFFFFFFFFu;
  EXPECT_EQ(bank_->NextSerial(), 1u);
}

TEST(SoundHeap, WithoutABlockNothingIsAllocated) {
  SoundHeap heap;
  EXPECT_FALSE(heap.Init(0));
  EXPECT_EQ(heap.size, 0);
  EXPECT_EQ(heap.Alloc(16), nullptr);
  heap.Destroy();
}

}  // namespace
