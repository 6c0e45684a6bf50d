#include "sound/stream_readers.h"

#include <gtest/gtest.h>

#include "sound/sound_stream.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "libmisc/refused_files.h"
#include "support/capture.h"
#include "support/riff_wave_writer.h"
#include "support/temp_dir.h"
#include "support/test_media.h"

namespace {

// A stream channel of its own, as the engine builds one.
struct TestStream {
  CSoundStream s;
  TestStream() { s.Init(nullptr, 0); }
  ~TestStream() {
    s.Reset();
    s.Free();
  }
};

struct WaveCase {
  const char* what;
  std::vector<uint8_t> image;
  bool ok;
  int32_t channels = 0, frames = 0, loopStart = 0, loopEnd = 0;
  uint32_t tag = 0, mask = 0;
};

std::vector<uint8_t> Stereo100() { return RiffWaveWriter::Pcm16(2, 100); }

TEST(RiffWaveReader, ParsesTheTableOfImages) {
  using W = RiffWaveWriter;
  const std::vector<WaveCase> cases = {
      {"plain stereo", W().Fmt(1, 2, 44100, 16).Data(Stereo100()).Bytes(), true, 2, 100, 0, 0, 1, 0x3},
      {"mono gets the front pair", W().Fmt(1, 1, 22050, 8).Data(std::vector<uint8_t>(50)).Bytes(), true, 1, 50, 0, 0,
       1, 0x3},
      {"smpl of 60 bytes, one loop", W().Fmt(1, 2, 44100, 16).Smpl({{10, 90}}).Data(Stereo100()).Bytes(), true, 2, 100,
       10, 90, 1, 0x3},
      {"smpl of 59 bytes", W().Fmt(1, 2, 44100, 16).Smpl({{10, 90}}, 59).Data(Stereo100()).Bytes(), true, 2, 100, 0, 0,
       1, 0x3},
      {"smpl with two loops", W().Fmt(1, 2, 44100, 16).Smpl({{10, 90}, {20, 30}}).Data(Stereo100()).Bytes(), true, 2,
       100, 0, 0, 1, 0x3},
      {"fact over the computed count", W().Fmt(1, 2, 44100, 16).Fact(77).Data(Stereo100()).Bytes(), true, 2, 77, 0, 0, 1,
       0x3},
      {"extensible", W().FmtExtensible(6, 48000, 24, 20, 0x3F).Data(std::vector<uint8_t>(6 * 3 * 10)).Bytes(), true, 6,
       10, 0, 0, 0xFFFE, 0x3F},
      {"extensible without a mask", W().FmtExtensible(3, 48000, 16, 16, 0).Data(std::vector<uint8_t>(60)).Bytes(), true,
       3, 10, 0, 0, 0xFFFE, 0xB},
      {"unknown tag, then PCM", W().Fmt(2, 1, 8000, 4, 256).Fmt(1, 2, 44100, 16).Data(Stereo100()).Bytes(), true, 2, 100,
       0, 0, 1, 0x3},
      {"float", W().Fmt(3, 1, 48000, 32).Data(std::vector<uint8_t>(400)).Bytes(), true, 1, 100, 0, 0, 3, 0x3},
      {"odd chunk sizes are not padded",
       W().Chunk("junk", {1, 2, 3}).Fmt(1, 2, 44100, 16).Data(Stereo100()).Bytes(), true, 2, 100, 0, 0, 1, 0x3},
      {"truncated fmt", [] {
         std::vector<uint8_t> b = W().Fmt(1, 2, 44100, 16).Bytes();
         b.resize(b.size() - 8);
         return b;
       }(), false},
      {"no fmt", W().Data(Stereo100()).Bytes(), false},
      {"no data", W().Fmt(1, 2, 44100, 16).Bytes(), false},
      {"only an unknown tag", W().Fmt(2, 1, 8000, 4, 256).Data(Stereo100()).Bytes(), false},
      {"0 channels", W().Fmt(1, 0, 44100, 16, 4).Data(Stereo100()).Bytes(), false},
      {"9 channels", W().Fmt(1, 9, 44100, 16).Data(Stereo100()).Bytes(), false},
      {"12 bits", W().Fmt(1, 2, 44100, 12, 4).Data(Stereo100()).Bytes(), false},
      {"0 bits", W().Fmt(1, 2, 44100, 0, 4).Data(Stereo100()).Bytes(), false},
      {"block align 0", W().Fmt(1, 2, 44100, 16, 0).Data(Stereo100()).Bytes(), false},
      {"a refused fmt, then a good one", W().Fmt(1, 0, 44100, 16, 4).Fmt(1, 2, 44100, 16).Data(Stereo100()).Bytes(),
       true, 2, 100, 0, 0, 1, 0x3},
      {"truncated fact", [] {
         std::vector<uint8_t> b = W().Fmt(1, 2, 44100, 16).Data(Stereo100()).Chunk("fact", {}, 4).Bytes();
         return b;
       }(), false},
      {"truncated smpl", W().Fmt(1, 2, 44100, 16).Data(Stereo100()).Chunk("smpl", std::vector<uint8_t>(20), 60).Bytes(),
       false},
      {"a chunk larger than the file", W().Fmt(1, 2, 44100, 16).Chunk("junk", {}, 0xFFFFFFF0).Data(Stereo100()).Bytes(),
       false},
      {"not WAVE", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, false},
      {"empty", {}, false},
  };
  for (const WaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    RiffWaveReader reader = RiffWaveReader::OverMemory(c.image.data(), c.image.size());
    ASSERT_EQ(RiffWaveReader::Parse(&reader), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(reader.channels, c.channels);
    EXPECT_EQ(reader.frames, c.frames);
    EXPECT_EQ(reader.framesCopy, c.frames);
    EXPECT_EQ(reader.loopStartFrame, c.loopStart);
    EXPECT_EQ(reader.loopEndFrame, c.loopEnd);
    EXPECT_EQ(reader.loopStartByte, c.channels * c.loopStart * reader.bitsPerSample / 8);
    EXPECT_EQ(reader.loopEndByte, c.channels * c.loopEnd * reader.bitsPerSample / 8);
    EXPECT_EQ(reader.formatTag, c.tag);
    EXPECT_EQ(reader.channelMask, c.mask);
    EXPECT_EQ(reader.dataSizeCopy, reader.dataSize);
    // The data chunk's bytes are where the reader says.
    ASSERT_LE(reader.dataOffset + reader.dataSize, static_cast<int64_t>(c.image.size()));
    EXPECT_EQ(std::string(c.image.begin() + reader.dataOffset - 8, c.image.begin() + reader.dataOffset - 4), "data");
  }
}

TEST(RiffWaveReader, ALargeDataChunkCountsItsFramesWithoutOverflow) {
  // Mono 8-bit: the count is the declared size, though the image is cut short after the header.
  std::vector<uint8_t> image = RiffWaveWriter().Fmt(1, 1, 8000, 8).Data({1, 2, 3}, 0x7FFFFFF0).Bytes();
  RiffWaveReader reader = RiffWaveReader::OverMemory(image.data(), image.size());
  ASSERT_TRUE(RiffWaveReader::Parse(&reader));
  EXPECT_EQ(reader.frames, 0x7FFFFFF0);
  EXPECT_EQ(reader.dataSize, 0x7FFFFFF0);
}

TEST(RiffWaveReader, KeepsTheExtensibleFields) {
  std::vector<uint8_t> image = RiffWaveWriter().FmtExtensible(2, 48000, 32, 24, 0x3, 3).Data(Stereo100()).Bytes();
  RiffWaveReader reader = RiffWaveReader::OverMemory(image.data(), image.size());
  ASSERT_TRUE(RiffWaveReader::Parse(&reader));
  EXPECT_EQ(reader.validBits, 24);
  EXPECT_EQ(reader.subFormat[0], 3);
  EXPECT_EQ(reader.frames, 400 / 2 * 8 / 32);
}

TEST(RiffWaveReader, FindChunkAndMemoryReads) {
  std::vector<uint8_t> image = RiffWaveWriter().Fmt(1, 1, 8000, 16).Bytes();
  RiffWaveReader reader = RiffWaveReader::OverMemory(image.data(), image.size());
  uint32_t id = 1, size = 1;
  // The call fills size: read it only after the call.
  const auto at = RiffWaveReader::FindChunk(&reader, RiffId('R', 'I', 'F', 'F'), &id, &size);
  EXPECT_EQ(at, 8 + size);
  EXPECT_EQ(id, RiffId('R', 'I', 'F', 'F'));
  EXPECT_EQ(RiffWaveReader::FindChunk(&reader, RiffId('d', 'a', 't', 'a'), &id, &size), -1);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(reader.Seek(-5, 0), 0);
  EXPECT_EQ(reader.Seek(1000, 1), static_cast<int64_t>(image.size()));
  uint8_t byte;
  EXPECT_EQ(reader.Read(&byte, 1), 0);
}

TEST(WaveChannelMask, MapsCounts) {
  const uint32_t want[] = {0, 0x3, 0x3, 0xB, 0x33, 0x607, 0x60F, 0x70F, 0x63F, 0};
  for (int32_t n = 0; n <= 9; ++n) EXPECT_EQ(WaveChannelMask(n), want[n]) << n;
}

TEST(CSoundStreamOpen, ChoosesTheReaderByExtension) {
  TempDir dir("stream-open");
  std::vector<uint8_t> wave = RiffWaveWriter().Fmt(1, 2, 44100, 16).Smpl({{5, 50}}).Data(Stereo100()).Bytes();
  std::vector<uint8_t> vorbis = ReadWholeFile(TestMedia("plain_mono.ogg"));
  std::vector<uint8_t> opus = ReadWholeFile(TestMedia("tone_stereo.opus"));
  struct Case {
    const char* path;
    const std::vector<uint8_t>* bytes;
    bool ok;
    int32_t kind;
  } cases[] = {
      {"sound.wav", &wave, true, kStreamWave},
      {"TRACK.OGG", &vorbis, true, kStreamVorbis},
      {"Tone.Opus", &opus, true, kStreamOpus},
      {"a.b/track", &wave, true, kStreamWave},  // the extension is "b/track"
      {"noextension", &wave, true, kStreamWave},
      {"voice.at9", &wave, false, kStreamNone},
      {"vorbis.wav", &vorbis, false, kStreamNone},
      {"missing.wav", nullptr, false, kStreamNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string path = c.bytes ? dir.Write(c.path, *c.bytes) : dir.Join(c.path);
    TestStream t;
    CSoundStream& source = t.s;
    ASSERT_EQ(source.Open(path.c_str()), c.ok);
    EXPECT_EQ(source.kind, c.kind);
    EXPECT_EQ(source.state, c.ok ? 1 : 0);
    if (!c.ok) { EXPECT_FALSE(source.file->open); }
  }
}

TEST(CSoundStreamOpen, DescribesAWaveFileAndReadsItsPcm) {
  TempDir dir("stream-wave");
  std::vector<uint8_t> pcm = Stereo100();
  std::string path = dir.Write("Folder/Loop.WAV", RiffWaveWriter().Fmt(1, 2, 44100, 16).Smpl({{5, 50}}).Data(pcm).Bytes());
  TestStream t;
  CSoundStream& s = t.s;
  ASSERT_TRUE(s.Open(path.c_str()));
  EXPECT_STREQ(s.name, "loop");
  EXPECT_EQ(s.totalFrames, 100);
  EXPECT_EQ(s.dataFrames, 100);
  EXPECT_EQ(s.dataSize, 400);
  EXPECT_EQ(s.dataEnd, s.dataOffset + 400);
  EXPECT_EQ(s.loopStart, 5);
  EXPECT_EQ(s.loopEnd, 50);
  EXPECT_EQ(s.loopFlag, 0);
  std::vector<uint8_t> got(1000, 0xEE);
  // From frame 90: the last ten frames, and not a byte past the data chunk.
  ASSERT_EQ(s.ReadPcm(90, got.data(), 1000), 40);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 40, pcm.begin() + 360));
  EXPECT_EQ(got[40], 0xEE);
}

TEST(CSoundStreamOpen, VorbisFixturesGiveTheirLoopsOrAreRefused) {
  struct Case {
    const char* file;
    bool ok;
    int32_t channels = 0, blockAlign = 0, loopStart = 0, loopEnd = 0;
  } cases[] = {
      {"loop_points.ogg", true, 2, 4, 44100, 926100},
      {"plain_mono.ogg", true, 1, 2, 0, 0},
      {"three_channels.ogg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TestStream t;
    CSoundStream& s = t.s;
    ASSERT_EQ(s.Open(TestMedia(c.file).c_str()), c.ok);
    if (!c.ok) {
      EXPECT_FALSE(s.file->open);
      continue;
    }
    EXPECT_EQ(s.kind, kStreamVorbis);
    EXPECT_EQ(s.channels, c.channels);
    EXPECT_EQ(s.blockAlign, c.blockAlign);
    EXPECT_EQ(s.channelMask, 0x3u);
    EXPECT_EQ(s.sampleRate, 44100);
    EXPECT_EQ(s.totalFrames, 22050);
    EXPECT_EQ(s.loopStart, c.loopStart);
    EXPECT_EQ(s.loopEnd, c.loopEnd);
    // Decoding from the middle gives the rest of the stream.
    std::vector<uint8_t> pcm(static_cast<size_t>(22050 * c.blockAlign));
    EXPECT_EQ(s.ReadPcm(11025, pcm.data(), static_cast<int32_t>(pcm.size())), 11025 * c.blockAlign);
  }
}

TEST(CSoundStreamOpen, OpusFixturesGiveTheirLoops) {
  struct Case {
    const char* file;
    int32_t channels;
    uint8_t loopFlag;
    int32_t loopStart, loopEnd;
  } cases[] = {
      {"tone_mono.opus", 1, 0, 0, 0},
      {"tone_stereo.opus", 2, 0, 0, 0},
      {"loops_range.opus", 1, 1, 1000, 50000},
      {"loops_list.opus", 1, 1, 300, 400},
      {"loops_capital.opus", 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TestStream t;
    CSoundStream& s = t.s;
    ASSERT_TRUE(s.Open(TestMedia(c.file).c_str()));
    EXPECT_EQ(s.kind, kStreamOpus);
    EXPECT_EQ(s.channels, c.channels);
    EXPECT_EQ(s.blockAlign, c.channels * 2);
    EXPECT_EQ(s.sampleRate, 48000);
    EXPECT_EQ(s.totalFrames, 24000);
    EXPECT_EQ(s.loopFlag, c.loopFlag);
    EXPECT_EQ(s.loopStart, c.loopStart);
    EXPECT_EQ(s.loopEnd, c.loopEnd);
    std::vector<uint8_t> pcm(24000 * 4);
    EXPECT_EQ(s.ReadPcm(12000, pcm.data(), static_cast<int32_t>(pcm.size())), 12000 * c.channels * 2);
  }
}

// A stream file that is empty, cut, zeroed, overwritten or padded (a 3 GB sparse tail) is
// refused at once by its first and last bytes, with one line naming it and where it is wrong,
// before a decoder would scan it page by page; the file record is closed.
TEST(CSoundStreamOpen, DamagedStreamFilesAreNamedAndRefusedAtOnce) {
  TempDir dir("stream-damage");
  struct Case {
    const char* what;
    const char* source;
    std::function<void(std::vector<uint8_t>*)> damage;
    uint64_t size;  // the file's size when it is to be padded (0: as damaged)
    const char* why;
  };
  const Case cases[] = {
      {"empty vorbis", "plain_mono.ogg", [](std::vector<uint8_t>* b) { b->clear(); }, 0, "empty file"},
      {"zeroed vorbis", "plain_mono.ogg", [](std::vector<uint8_t>* b) { std::fill(b->begin(), b->end(), 0); }, 0,
       "damaged at byte 0 (no Ogg page at its start)"},
      {"cut vorbis", "plain_mono.ogg", [](std::vector<uint8_t>* b) { b->resize(b->size() / 2); }, 0, "damaged at byte"},
      {"padded vorbis", "plain_mono.ogg", [](std::vector<uint8_t>*) {}, 3000000000ull,
       "no Ogg page in its last bytes"},
      {"flipped last page", "loop_points.ogg", [](std::vector<uint8_t>* b) { (*b)[b->size() - 10] ^= 0x5A; }, 0,
       "no whole page at its end"},
      {"cut opus", "tone_mono.opus", [](std::vector<uint8_t>* b) { b->resize(b->size() - 1); }, 0,
       "its last page is cut short"},
      {"padded opus", "tone_stereo.opus", [](std::vector<uint8_t>*) {}, 3000000000ull,
       "no Ogg page in its last bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = ReadWholeFile(TestMedia(c.source));
    ASSERT_FALSE(bytes.empty());
    c.damage(&bytes);
    const std::string extension = std::strstr(c.source, ".opus") ? ".opus" : ".ogg";
    const std::string path = dir.Write(std::string(c.what) + extension, bytes);
    if (c.size) std::filesystem::resize_file(path, c.size);
    TestStream t;
    bool opened = true;
    const std::string log = CaptureStdout([&] { opened = t.s.Open(path.c_str()); });
    EXPECT_FALSE(opened);
    EXPECT_FALSE(t.s.file->open);
    EXPECT_NE(log.find("cannot load " + path + ": "), std::string::npos) << log;
    EXPECT_NE(log.find(c.why), std::string::npos) << log;
  }
}

// A page inside the stream that fails its check word (the ends are whole, so the stream opens)
// is named at the open, where it lies (the decoder steps over the first page after a seek in
// silence), and stepped over as it plays: the sound skips that page, the rest plays, and the
// file is named once. The first page of sound is the one the open's own seek lands on.
TEST(CSoundStreamOpen, ADamagedPageInsideIsSkippedAndNamedOnce) {
  TempDir dir("stream-page");
  const struct {
    const char* source;
    size_t page;  // where a page in the middle begins
  } cases[] = {{"bench_stereo_10s.ogg", 12380}, {"bench_stereo_10s.opus", 28117}};
  for (const auto& c : cases) {
    for (const bool first : {false, true}) {
      SCOPED_TRACE(std::string(c.source) + (first ? ", its first page of sound" : ", a page in the middle"));
      std::vector<uint8_t> bytes = ReadWholeFile(TestMedia(c.source));
      size_t page = c.page;
      if (first) {
        const std::string text(bytes.begin(), bytes.end());
        page = text.find("OggS", text.find("OggS", text.find("OggS") + 4) + 4);
      }
      ASSERT_GT(bytes.size(), page + 600);
      ASSERT_EQ(std::memcmp(bytes.data() + page, "OggS", 4), 0);
      bytes[page + 600] ^= 0x5A;
      const std::string path = dir.Write(std::string(first ? "first_" : "flipped_") + c.source, bytes);
      TestStream t;
      std::string log = CaptureStdout([&] { ASSERT_TRUE(t.s.Open(path.c_str())); });
      EXPECT_NE(log.find("cannot load " + path + ": damaged at byte " + std::to_string(page) +
                         " (a page that fails its check word is skipped)"),
                std::string::npos)
          << log;
      const int64_t whole = static_cast<int64_t>(t.s.totalFrames) * t.s.blockAlign;
      std::vector<uint8_t> pcm(static_cast<size_t>(whole));
      int32_t got = 0;
      log = CaptureStdout([&] { got = t.s.ReadPcm(0, pcm.data(), static_cast<int32_t>(pcm.size())); });
      EXPECT_EQ(log.find("cannot load"), std::string::npos) << log;  // named once a run
      // One page of sound is missing, the rest is there (the length a stream gives itself at
      // the open leaves out a first page it stepped over).
      EXPECT_GT(got, whole / 2);
      if (!first) {
        EXPECT_LT(got, whole);
      }
    }
  }
}

// A seek the decoder refuses (here one past the stream's end) is named once, and the stream plays
// on from the nearest place the decoder can reach rather than falling silent; the read after it
// goes on from there without seeking again.
TEST(CSoundStreamOpen, ARefusedSeekIsNamedAndTheStreamPlaysOn) {
  for (const char* source : {"bench_stereo_10s.ogg", "bench_stereo_10s.opus"}) {
    SCOPED_TRACE(source);
    ResetRefusedFiles();
    const std::string path = TestMedia(source);
    TestStream t;
    ASSERT_TRUE(t.s.Open(path.c_str()));
    std::vector<uint8_t> pcm(static_cast<size_t>(4096 * t.s.blockAlign));
    const int64_t past = static_cast<int64_t>(t.s.totalFrames) + 48000;
    int32_t got = 0;
    std::string log = CaptureStdout([&] { got = t.s.ReadPcm(past, pcm.data(), static_cast<int32_t>(pcm.size())); });
    EXPECT_NE(log.find("cannot load " + path + ": damaged near byte"), std::string::npos) << log;
    EXPECT_NE(log.find("a seek at frame " + std::to_string(past) + " failed"), std::string::npos) << log;
    EXPECT_EQ(got, static_cast<int32_t>(pcm.size()));
    const int64_t next = past + got / t.s.blockAlign;
    log = CaptureStdout([&] { got = t.s.ReadPcm(next, pcm.data(), static_cast<int32_t>(pcm.size())); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(got, static_cast<int32_t>(pcm.size()));
    // A seek that works takes the stream back to the frames asked for.
    log = CaptureStdout([&] { got = t.s.ReadPcm(0, pcm.data(), static_cast<int32_t>(pcm.size())); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(t.s.seekShift, 0);
  }
  ResetRefusedFiles();
}

TEST(LoopComments, VorbisNumbersStartAtTheFirstDigit) {
  struct Case {
    std::vector<const char*> comments;
    int32_t start, end;
  } cases[] = {
      {{"LOOPSTART=44100", "LOOPLENGTH=882000"}, 44100, 926100},
      {{"LOOPSTART=-5", "LOOPLENGTH=10"}, 5, 15},
      {{"LOOPSTART=100", "LOOPLENGTH=0"}, 0, 0},
      {{"LOOPSTART=100"}, 0, 0},
      {{"LOOPLENGTH=20"}, 0, 20},
      {{"LOOPSTART=1", "LOOPSTART=7", "LOOPLENGTH=3"}, 7, 10},
      {{"loopstart=5", "LOOPLENGTH=3"}, 0, 3},  // the keys are case-sensitive
      {{"LOOPSTART=99999999999999", "LOOPLENGTH=99999999999999"}, INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    int32_t start = -1, end = -1;
    VorbisLoopFromComments(c.comments.data(), nullptr, static_cast<int>(c.comments.size()), &start, &end);
    EXPECT_EQ(start, c.start) << c.comments[0];
    EXPECT_EQ(end, c.end) << c.comments[0];
  }
}

TEST(LoopComments, OpusLoopsLists) {
  struct Case {
    const char* comment;
    bool ok;
    uint8_t flag = 0;
    uint32_t start = 0, end = 0;
  } cases[] = {
      {"loops=1000-50000", true, 1, 1000, 50000},
      {"loops=1-2,300-400", true, 1, 300, 400},
      {"loops=700", true, 1, 700, 700},
      {"loops=5-6,", true, 1, 5, 6},
      {"Loops=1-2", true, 0, 0, 0},
      {"loopsy=1-2", true, 0, 0, 0},
      {"title=loops", true, 0, 0, 0},
      {"loops=4294967295-1", true, 1, 4294967295u, 1},
      {"loops=4294967296-1", false},
      {"loops=a-b", false},
      {"loops=", false},
      {"loops", false},
  };
  for (const Case& c : cases) {
    uint8_t flag = 0;
    uint32_t start = 0, end = 0;
    const char* list[] = {c.comment};
    ASSERT_EQ(OpusLoopFromComments(list, nullptr, 1, &flag, &start, &end), c.ok) << c.comment;
    if (!c.ok) continue;
    EXPECT_EQ(flag, c.flag) << c.comment;
    EXPECT_EQ(start, c.start) << c.comment;
    EXPECT_EQ(end, c.end) << c.comment;
  }
}

TEST(OpusReader, AnUnreadableBufferIsLoggedAndEmpty) {
  const uint8_t junk[5] = {'O', 'g', 'g', 'S', 0};
  OpusReader reader;
  std::string out = CaptureStdout([&] { reader = OpusReader::OpenBuffer(junk, sizeof junk); });
  EXPECT_FALSE(reader.HasValue());
  EXPECT_NE(out.find("ERROR - "), std::string::npos);
  EXPECT_NE(out.find(": Unable to open buffer of size 5 - error: "), std::string::npos);
  EXPECT_EQ(out.back(), '\n');
  out = CaptureStdout([&] { reader = OpusReader::OpenFile("/nonexistent/x.opus", 19); });
  EXPECT_FALSE(reader.HasValue());
  EXPECT_NE(out.find("Unable to open file /nonexistent/x.opus - error: "), std::string::npos);
}

// A whole stream followed by a second beginning page of the same serial, cut inside its
// header: the headers read, but opening the whole buffer fails on the second link. Opened in
// two steps that failure left the library's memory stream unclosed (the sanitizer build's leak
// check holds this case).
TEST(OpusReader, ABufferWhoseSecondLinkIsBrokenFailsWithoutLeaking) {
  std::vector<uint8_t> bytes = ReadWholeFile(TestMedia("tone_mono.opus"));
  ASSERT_GT(bytes.size(), 47u);
  bytes.insert(bytes.end(), bytes.begin(), bytes.begin() + 47);
  OpusReader reader;
  std::string out = CaptureStdout([&] { reader = OpusReader::OpenBuffer(bytes.data(), bytes.size()); });
  EXPECT_FALSE(reader.HasValue());
  EXPECT_NE(out.find(": Unable to open buffer of size " + std::to_string(bytes.size())), std::string::npos);
}

TEST(CSoundStreamOpen, AlignFrames) {
  CSoundStream s;
  s.alignment = 4;
  EXPECT_EQ(s.AlignFrames(-3, true), 0);
  EXPECT_EQ(s.AlignFrames(7, true), 4);
  EXPECT_EQ(s.AlignFrames(7, false), 8);
  EXPECT_EQ(s.AlignFrames(8, false), 8);
}

}  // namespace
