#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/capture.h"
#include "support/motion_player.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"

namespace {

struct ThreadPlay {
  TempDir dir{"motion_threads"};
  MotionPlayer p{VELMARCH_DEMO_SOURCE};
  ThreadPlay() {
    const std::string text =
        "[MOTIONSET]\r\nNAME \"hero\"\r\nSET (walk, 0, 10)\r\n"
        "ANIMATION m0 1 { Animation(walk, x, 1, 0); Wait(2); }\r\n"
        "ANIMATION m1 1 { Animation(walk, reverse, 1, 0); Wait(3); }\r\n"
        "ANIMATION m2 1 { Wait(1); }\r\n"
        "ANIMATION m3 1 { Wait(4); }\r\n[MOTIONSET_END]\r\n";
    CaptureStdout([&] { p.Load(dir.Write("hero.mtd", text), "hero"); });
  }
};

}  // namespace

// Four threads start motions on one character: the spin lock lets one start through at a time,
// so the slot always ends on one motion with that motion's script.
TEST(MotionThreads, ContendedStartsOnOneCharacter) {
  Watchdog dog(120, "contended motion starts");
  ThreadPlay play;
  CCharMgr* c = play.p.Character();
  ASSERT_GE(play.p.Row() ? play.p.Row()->animationCount : 0, 4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([c, t] {
      for (int i = 0; i < 2000; ++i) c->SetMainMotion((t + i) % 4, 0, 1);
    });
  }
  for (std::thread& t : threads) t.join();
  const AnimSlot& s = c->m_anim[0];
  ASSERT_GE(s.currentMotion, 0);
  ASSERT_LT(s.currentMotion, 4);
  EXPECT_EQ(s.script.scriptBase, play.p.Row()->animations[s.currentMotion].stream);
  EXPECT_EQ(s.startedMotion, s.currentMotion);
  EXPECT_EQ(c->m_motionLock.load(), 0);
  EXPECT_EQ(c->m_motionLockOwner.load(), hal::kNoThread);
}

// Another character's hit handling sets and clears act flags while the character plays.
TEST(MotionThreads, ActFlagsFromASecondThread) {
  Watchdog dog(120, "act flags from a second thread");
  ThreadPlay play;
  CCharMgr* c = play.p.Character();
  ASSERT_TRUE(c->SetMainMotion(0, 0, 1));
  std::atomic<bool> stop{false};
  std::thread hitter([c, &stop] {
    while (!stop.load()) {
      SetActFlagBits(c, c->m_anim, 2, -1, 0x10000u);
      ResetActFlagBits(c, c->m_anim, 2, -1, 0x10000u);
      SetActFlag2Bits(c, c->m_anim, 2, 0, 0x4u);
      (void)c->GetMotionAttrA();
    }
  });
  for (int f = 0; f < 3000; ++f) {
    play.p.Step(1.0f);
    if (f % 7 == 0) c->RequestMainMotion(f % 4, 0, 1);
  }
  stop = true;
  hitter.join();
  SetActFlag2Bits(c, c->m_anim, 2, 0, 0x4u);
  EXPECT_EQ(c->m_actFlags2All.load() & 0x4u, 0x4u);
}

// The lock's owner passes through its own lock and leaves it held; anyone else waits until the
// compare-and-swap itself succeeds, and releases what it took.
TEST(MotionThreads, OwnerSkipsAndOthersWait) {
  Watchdog dog(60, "motion lock owner");
  ThreadPlay play;
  CCharMgr* c = play.p.Character();
  c->m_motionLock = 1;
  c->m_motionLockOwner = hal::CurrentThreadId();
  EXPECT_TRUE(c->SetMainMotion(1, 0, 1));
  EXPECT_EQ(c->m_motionLock.load(), 1);
  EXPECT_EQ(c->m_motionLockOwner.load(), hal::CurrentThreadId());
  // Held by another thread: the start waits for the release.
  c->m_motionLockOwner = hal::kNoThread - 1;
  std::atomic<bool> released{false};
  std::thread holder([c, &released] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    released = true;
    c->m_motionLockOwner = hal::kNoThread;
    c->m_motionLock = 0;
  });
  EXPECT_TRUE(c->SetMainMotion(2, 0, 1));
  EXPECT_TRUE(released.load());
  holder.join();
  EXPECT_EQ(c->m_motionLock.load(), 0);
  EXPECT_EQ(c->m_anim[0].currentMotion, 2);
}
