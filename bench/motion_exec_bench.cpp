// Statements per second of the motion-script executor: 256 characters with ten-node trees
// advanced a frame at a time by CCharMgr::AdvanceSlotMotion over scripts of Animation, Wait,
// WaitAnimation and Next (no blends), beside a loop that only decodes the same streams
// (opcodes and argument tags, no handler calls); and a second crowd whose script is mostly
// control flow (an if / else-if chain, a switch of eight cases, a while loop, blocks nested
// three deep).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/motion_player.h"
#include "support/temp_dir.h"

namespace {

constexpr int kCharacters = 256;
constexpr int kFrames = 64;

struct Crowd {
  TempDir dir{"motion_bench"};
  std::unique_ptr<MotionPlayer> player;
  std::vector<CCharMgr*> chars;

  Crowd() {
    player = std::make_unique<MotionPlayer>(VELMARCH_DEMO_SOURCE);
    const std::string text =
        "[MOTIONSET]\r\nNAME \"crowd\"\r\nSET (walk, 0, 2)\r\nSET (run, 10, 11)\r\n"
        "ANIMATION a 1 { Animation(walk, x, 1, 0); Wait(1); Animation(run, x, 1, 0); WaitAnimation(); Next(b); }\r\n"
        "ANIMATION b 1 { Animation(walk, x, 2, 0); Wait(0); WaitAnimation(); Next(a); }\r\n"
        "ANIMATION f 1 { if (0) { Process(1); } else if (0) { Process(2); } else if (1) { Process(3); } "
        "else { Process(4); } switch (7) { case 1: Process(1); break; case 2: Process(2); break; "
        "case 3: Process(3); break; case 4: Process(4); break; case 5: Process(5); break; "
        "case 6: Process(6); break; case 7: Process(7); break; case 8: Process(8); break; } "
        "while (1) { if (1) { if (1) { Process(9); } } break; } Wait(0); Next(f); }\r\n[MOTIONSET_END]\r\n";
    player->Load(dir.Write("crowd.mtd", text), "crowd");
    chars.push_back(player->Character());
    while (static_cast<int>(chars.size()) < 2 * kCharacters) chars.push_back(player->AddCharacter());
    for (size_t i = 0; i < chars.size(); ++i)
      chars[i]->SetMainMotion(i < static_cast<size_t>(kCharacters) ? static_cast<int32_t>(i % 2) : 2, 0, 1);
  }
  // One frame of the straight-line crowd (0) or the control-flow crowd (1).
  void Frame(int which = 0) {
    GameContext* game = player->Game();
    ++game->frameCounter;
    for (int i = 0; i < kCharacters; ++i) chars[which * kCharacters + i]->AdvanceSlotMotion(1.0f, 1.0f, -1);
  }
};

Crowd& TheCrowd() {
  static Crowd* crowd = new Crowd();  // built once for every benchmark of the binary
  return *crowd;
}

// Statements the executor runs in kFrames frames from the current state (counted once).
int64_t CountStatements(Crowd& crowd, int which = 0) {
  MotionRecorder recorder(&GetCharaArea().motion);
  for (int f = 0; f < kFrames; ++f) crowd.Frame(which);
  return static_cast<int64_t>(recorder.calls.size());
}

void BM_ExecutorStatements(benchmark::State& state) {
  Crowd& crowd = TheCrowd();
  const int64_t perRound = CountStatements(crowd);
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) crowd.Frame();
  }
  state.SetItemsProcessed(state.iterations() * perRound);
}
BENCHMARK(BM_ExecutorStatements)->Unit(benchmark::kMicrosecond);

void BM_ControlFlowStatements(benchmark::State& state) {
  Crowd& crowd = TheCrowd();
  const int64_t perRound = CountStatements(crowd, 1);
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) crowd.Frame(1);
  }
  state.SetItemsProcessed(state.iterations() * perRound);
}
BENCHMARK(BM_ControlFlowStatements)->Unit(benchmark::kMicrosecond);

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Walks one stream to its end word: opcodes and their tagged arguments, bounds-checked.
int64_t Decode(const uint8_t* s, int32_t length, uint32_t* sink) {
  int64_t statements = 0;
  int32_t p = 0;
  while (p + 2 <= length) {
    const uint16_t w = Word(s + p);
    p += 2;
    if (w == 0xFFF9) break;
    ++statements;
    *sink += w;
    for (int argc = 0; argc < 16 && p + 6 <= length; ++argc) {
      const uint16_t tag = Word(s + p);
      if (tag < 0xFFFC) break;
      const uint32_t n = U32(s + p + 2);
      *sink += n;
      p += tag == 0xFFFF ? 7 + static_cast<int32_t>(n) : tag == 0xFFFC ? 6 + static_cast<int32_t>(n) : 6;
    }
  }
  return statements;
}

void BM_DecodeOnly(benchmark::State& state) {
  Crowd& crowd = TheCrowd();
  const ObjectSetRow* row = crowd.player->Row();
  int64_t statements = 0;
  uint32_t sink = 0;
  for (auto _ : state) {
    for (int c = 0; c < kCharacters; ++c) {
      const AnimationEntry& e = row->animations[c % 2];
      statements += Decode(e.stream, e.streamLength, &sink);
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(statements);
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
