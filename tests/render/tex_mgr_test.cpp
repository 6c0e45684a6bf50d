#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hal/thread.h"
#include "render/tex_fixture.h"
#include "render/texture/tex_mgr_internal.h"
#include "support/text_cat.h"

namespace {

TEST(TexNameHash, RotatesAndFoldsCase) {
  const uint32_t a = 'a' * 32;
  EXPECT_EQ(TexNameHash("a"), a);
  EXPECT_EQ(TexNameHash("ab"), ((a << 7) | (a >> 25)) + 'b' * 32);
  EXPECT_EQ(TexNameHash("AB"), TexNameHash("ab"));
  // Bytes of 0x80 and above count as negative.
  EXPECT_EQ(TexNameHash("\x81"), static_cast<uint32_t>(-127 * 32));
  EXPECT_EQ(TexNameHash(""), 0u);
}

class TexSlots : public TexFixture {
 protected:
  int32_t Make(const char* name, int32_t kind = 0) {
    std::vector<uint8_t> rgb(4 * 4 * 3, 9);
    const int32_t slot = CreateTex(mgr(), name, 4, 4, rgb.data(), nullptr, kind);
    return slot;
  }
  bool Named(int32_t slot) { return mgr()->names[slot][0] != 0; }
};

TEST_F(TexSlots, KeysShareSlotsAcrossFolderCaseAndExtension) {
  SysLockGuard guard(&mgr()->lock);
  int32_t first = -1, second = -1;
  EXPECT_TRUE(ReserveTexSlot(mgr(), "title", &first));
  EXPECT_FALSE(ReserveTexSlot(mgr(), "menu/Title.PNG", &second));
  EXPECT_EQ(first, second);
  EXPECT_EQ(mgr()->refCounts[first], 2);
  EXPECT_STREQ(mgr()->names[first], "title");
  EXPECT_EQ(mgr()->hashes[first], TexNameHash("title"));
  int32_t none = 0;
  EXPECT_FALSE(ReserveTexSlot(mgr(), "", &none));
  EXPECT_EQ(none, -1);
  EXPECT_EQ(FindTexByName(mgr(), "TITLE", 0), first);
  EXPECT_EQ(FindTexByName(mgr(), "titl", 0), -1);
  ClearTexSlot(mgr(), first, kTexSlotFree);
}

TEST_F(TexSlots, LongKeysAreCutBeforeHashingSoTheyFindTheirSlot) {
  const std::string key(40, 'k');
  SysLockGuard guard(&mgr()->lock);
  int32_t first = -1, second = -1;
  ASSERT_TRUE(ReserveTexSlot(mgr(), key.c_str(), &first));
  EXPECT_EQ(std::strlen(mgr()->names[first]), 31u);
  EXPECT_FALSE(ReserveTexSlot(mgr(), key.c_str(), &second));
  EXPECT_EQ(second, first);
  EXPECT_EQ(FindTexByName(mgr(), key.c_str(), 0), first);
  ClearTexSlot(mgr(), first, kTexSlotFree);
}

TEST_F(TexSlots, AFullTableStillFindsTheCursorsOwnSlot) {
  SysLockGuard guard(&mgr()->lock);
  // Every slot named except the cursor's.
  for (int32_t s = 0; s < TexSlotCount; ++s)
    if (!mgr()->names[s][0]) std::snprintf(mgr()->names[s], kTexNameBytes, "fill%d", s);
  const int32_t free = 1234;
  mgr()->names[free][0] = '\0';
  mgr()->cursor = free;
  int32_t slot = -1;
  EXPECT_TRUE(ReserveTexSlot(mgr(), "last", &slot));
  EXPECT_EQ(slot, free);
  int32_t over = 0;
  const std::string log = CaptureStdout([&] { EXPECT_FALSE(ReserveTexSlot(mgr(), "one_more", &over)); });
  EXPECT_EQ(over, -2);
  EXPECT_NE(log.find("tex load over"), std::string::npos);
  for (int32_t s = 0; s < TexSlotCount; ++s)
    if (std::strncmp(mgr()->names[s], "fill", 4) == 0 || s == free) ClearTexSlot(mgr(), s, kTexSlotFree);
}

TEST_F(TexSlots, ReferenceCountsAndForcedRelease) {
  const int32_t slot = Make("three");
  ASSERT_GE(slot, 0);
  AddTexRef(mgr(), slot);
  EXPECT_EQ(AddTexRef(mgr(), slot), 2);  // the count before
  EXPECT_EQ(TexSlotRefCount(mgr(), slot), 3);
  EXPECT_EQ(ReleaseTex(mgr(), slot, 0), 2);
  EXPECT_EQ(ReleaseTex(mgr(), slot, 0), 1);
  EXPECT_EQ(ReleaseTex(mgr(), slot, 0), 0);
  EXPECT_FALSE(Named(slot));
  EXPECT_EQ(mgr()->states[slot].load(), kTexSlotFree);
  EXPECT_EQ(ReleaseTex(mgr(), slot, 0), -1);
  EXPECT_EQ(ReleaseTex(mgr(), -1, 1), -1);

  const int32_t five = Make("five");
  for (int i = 0; i < 4; ++i) AddTexRef(mgr(), five);
  EXPECT_EQ(ReleaseTex(mgr(), five, 1), 0);
  EXPECT_EQ(mgr()->records[five].texture, nullptr);
  EXPECT_EQ(mgr()->records[five].format[0], -1);
}

TEST_F(TexSlots, QueriesAnswerOnlyForReadySlots) {
  const int32_t slot = Make("query");
  EXPECT_EQ(TexWidth(mgr(), slot), 4);
  EXPECT_EQ(TexHeight(mgr(), slot), 4);
  TexInfo info;
  ASSERT_TRUE(GetTexInfo(mgr(), slot, &info));
  EXPECT_STREQ(info.name, "query");
  EXPECT_EQ(info.words[0], 5);
  EXPECT_EQ(info.bitsPerPixel, 32);
  EXPECT_EQ(info.dataSize, 64);
  EXPECT_EQ(info.valid, 1);
  mgr()->states[slot].exchange(kTexSlotLoading);
  EXPECT_EQ(TexWidth(mgr(), slot), 0);
  EXPECT_FALSE(GetTexInfo(mgr(), slot, &info));
  EXPECT_EQ(info.slot, -1);
  EXPECT_EQ(info.words[0], -1);
  mgr()->states[slot].exchange(kTexSlotReady);
  EXPECT_EQ(TexWidth(mgr(), -3), 0);
  EXPECT_EQ(TexSlotInUse(mgr(), slot), 0);
  mgr()->keep[slot] = 2;
  EXPECT_EQ(TexSlotInUse(mgr(), slot), 2);
  // A fresh texture's stamp is far behind the submitted frames only after two frames.
  kernel()->settings.submittedFrames.store(10);
  mgr()->records[slot].lastUseStamp.store(9);
  EXPECT_FALSE(GetTexUseStamp(mgr(), slot));
  mgr()->records[slot].lastUseStamp.store(8);
  EXPECT_TRUE(GetTexUseStamp(mgr(), slot));
  EXPECT_FALSE(GetTexUseStamp(mgr(), -1));
}

TEST_F(TexSlots, CreateTexGivesTheExistingSlotAndRefusesBlockKinds) {
  const int32_t slot = Make("twice");
  int32_t again = -1;
  const std::string log = CaptureStdout([&] { again = Make("twice"); });
  EXPECT_EQ(again, slot);
  EXPECT_NE(log.find("CreateTex: This name is already used."), std::string::npos);
  EXPECT_EQ(TexSlotRefCount(mgr(), slot), 2);
  EXPECT_EQ(Make("block", 11), -1);
  EXPECT_EQ(Make(""), -1);
  // A failed creation gives the slot back.
  EXPECT_EQ(CreateTex(mgr(), "huge", 20000, 4, nullptr, nullptr, 0), -1);
  EXPECT_EQ(FindTexByName(mgr(), "huge", 0), -1);
}

TEST_F(TexSlots, ReleaseGroupByKeepByteAndKind) {
  struct Case {
    int32_t group;
    int32_t kind;
    uint8_t keep;
    bool freed;
  };
  const Case cases[] = {
      {-2, 0, 0, true},   {-2, 0, 1, true},   {-2, 0, 2, true},   {-2, 12, 2, true},  {-2, 5, 0, false},
      {-1, 0, 0, true},   {-1, 0, 1, true},   {-1, 0, 2, true},   {-1, 14, 1, true},  {-1, 1, 0, false},
      {0, 0, 0, true},    {0, 0, 1, false},   {0, 0, 2, true},    {0, 11, 2, true},   {0, 10, 0, false},
      {1, 0, 0, true},    {1, 0, 1, false},   {1, 0, 2, false},   {1, 13, 0, true},   {1, 7, 0, false},
  };
  for (const Case& c : cases) {
    const std::string name = Cat("g", c.group + 2, "k", c.kind, "b", c.keep);
    const int32_t slot = Make(name.c_str());
    ASSERT_GE(slot, 0);
    mgr()->records[slot].kind = c.kind;
    mgr()->keep[slot] = c.keep;
    CaptureStdout([&] { mgr()->ReleaseGroup(c.group); });
    EXPECT_EQ(!Named(slot), c.freed) << "group " << c.group << " kind " << c.kind << " keep " << int(c.keep);
    if (Named(slot)) {
      mgr()->records[slot].kind = 0;
      ReleaseTex(mgr(), slot, 1);
    }
    EXPECT_EQ(mgr()->keep[slot], 0);
  }
}

// A protected slot freed by a plain release is reported; its holder's last release and the
// shutdown's sweep free it quietly, and a holder's earlier releases leave it protected.
TEST_F(TexSlots, ProtectedSlotsAreReportedUnlessTheirHolderOrTheShutdownFreesThem) {
  const int32_t plain = Make("plain");
  mgr()->keep[plain] = 2;
  std::string log = CaptureStdout([&] { EXPECT_EQ(ReleaseTex(mgr(), plain, 0), 0); });
  EXPECT_EQ(log, "!Err! tex_ProtectErr22!! " + std::to_string(plain) + " : plain\n\n");

  const int32_t held = Make("held");
  ASSERT_EQ(Make("held"), held);  // two holders
  mgr()->keep[held] = 2;
  log = CaptureStdout([&] { EXPECT_EQ(ReleaseHeldTex(mgr(), held), 1); });
  EXPECT_EQ(mgr()->keep[held], 2);  // the other holder's texture stays protected
  log += CaptureStdout([&] { EXPECT_EQ(ReleaseHeldTex(mgr(), held), 0); });
  EXPECT_FALSE(Named(held));
  EXPECT_EQ(log, "");
  EXPECT_EQ(ReleaseHeldTex(mgr(), held), -1);
  EXPECT_EQ(ReleaseHeldTex(mgr(), -1), -1);

  const int32_t left = Make("left");
  mgr()->keep[left] = 2;
  log = CaptureStdout([&] { mgr()->ReleaseGroup(-2); });
  EXPECT_FALSE(Named(left));
  EXPECT_EQ(log, "");
}

// The scene's protection covers what group releases could free: file textures not yet kept,
// not a capture its owner replaces.
TEST_F(TexSlots, ProtectionCoversGroupReleasedTexturesOnly) {
  const int32_t file = Make("file");
  const int32_t boot = Make("boot");
  mgr()->keep[boot] = 1;
  const int32_t capture = Make("capture", 8);
  const int32_t block = Make("block");
  mgr()->records[block].kind = 12;
  ProtectGroupReleasedTextures(mgr());
  EXPECT_EQ(mgr()->keep[file], 2);
  EXPECT_EQ(mgr()->keep[boot], 1);
  EXPECT_EQ(mgr()->keep[capture], 0);
  EXPECT_EQ(mgr()->keep[block], 2);
  ASSERT_FALSE(Named(3000));
  EXPECT_EQ(mgr()->keep[3000], 0);
  mgr()->records[block].kind = 0;
  const std::string log = CaptureStdout([&] { EXPECT_EQ(ReleaseTex(mgr(), capture, 0), 0); });
  EXPECT_EQ(log, "");
}

TEST_F(TexSlots, GameManagerClearsStaleKeepBytesOfEmptySlots) {
  mgr()->keep[3000] = 2;
  ASSERT_FALSE(Named(3000));
  mgr()->ReleaseGroup(0);
  EXPECT_EQ(mgr()->keep[3000], 0);
}

TEST_F(TexSlots, ReleaseWaitsForALoadInProgress) {
  int32_t slot = -1;
  {
    SysLockGuard guard(&mgr()->lock);
    ASSERT_TRUE(ReserveTexSlot(mgr(), "loading", &slot));
    mgr()->states[slot].exchange(kTexSlotLoading);
  }
  std::atomic<int32_t> result{99};
  std::thread releaser([&] { result = ReleaseTex(mgr(), slot, 1); });
  hal::SleepMs(20);
  EXPECT_EQ(result.load(), 99);  // still waiting
  {
    SysLockGuard guard(&mgr()->lock);
    mgr()->states[slot].exchange(kTexSlotReady);
  }
  releaser.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_FALSE(Named(slot));
}

TEST_F(TexSlots, AFailedLoadMeetsTheWaitingReleaseWithMinusOne) {
  int32_t slot = -1;
  {
    SysLockGuard guard(&mgr()->lock);
    ASSERT_TRUE(ReserveTexSlot(mgr(), "doomed", &slot));
    mgr()->states[slot].exchange(kTexSlotLoading);
  }
  std::atomic<int32_t> result{99};
  std::thread releaser([&] { result = ReleaseTex(mgr(), slot, 1); });
  ClearTexSlot(mgr(), slot, kTexSlotReady);
  releaser.join();
  EXPECT_EQ(result.load(), -1);
}

TEST_F(TexSlots, TwoThreadsLoadingOneKeyShareOneSlotAndOneLoad) {
  itp::Options o;
  o.width = 8;
  o.height = 8;
  dir_.Write("data/shared.itp", itp::Write(o, {itp::Bytes(8 * 8 * 4, 0x5A)}));
  const size_t before = harness_.device()->CountLog("CreateTexture2D");
  int32_t slots[2] = {-9, -9};
  std::atomic<int32_t> ready{0};
  auto load = [&](int i) {
    ready.fetch_add(1);
    while (ready.load() < 2) hal::YieldThread();
    slots[i] = mgr()->LoadTexFile("shared", 0, 0);
  };
  std::thread a(load, 0), b(load, 1);
  a.join();
  b.join();
  ASSERT_GE(slots[0], 0);
  EXPECT_EQ(slots[0], slots[1]);
  EXPECT_EQ(TexSlotRefCount(mgr(), slots[0]), 2);
  EXPECT_EQ(mgr()->states[slots[0]].load(), kTexSlotReady);
  EXPECT_EQ(harness_.device()->CountLog("CreateTexture2D") - before, 1u);
}

}  // namespace
