// The result board's fish picture read ahead since the bite: the board takes it from memory (the
// file may be gone from the disk by then) and leaves no cache entry behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fishing/fishing_field.h"
#include "fishing/fishing_present.h"
#include "fishing/fishing_result.h"
#include "fishing/fishing_screen.h"
#include "fishing/fishing_system.h"
#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "hal/thread.h"
#include "libmisc/filecache.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "render/tex_fixture.h"

namespace fishing_result_picture_test {
namespace {

class ResultPicture : public TexFixture {
 protected:
  void SetUp() override {
    MemInit();
    TexFixture::SetUp();
    PathStateSetAllFolders(GetPathState(), data_.c_str());
    ResetFishingPresentServices();
    context_.textures = mgr();
    system_.gameContext = &context_;
    system_.uiTexture = -1;
    system_.boutView.fish.group = 1;
    system_.boutView.fish.texts[3] = "carp";
    for (auto& r : system_.boutView.fish.rewards) r.item = -1;
    itp::Options o;
    o.width = o.height = 4;
    picture_ = dir_.Write("data/fishing/tex/carp.itp", itp::Write(o, {itp::Bytes(64, 0x80)}));
  }
  void TearDown() override {
    CaptureStdout([&] { FishingScreensRelease(&system_); });
    FileSlotRelease(&system_.fileSlots[1], true);
    ResetFishingPresentServices();
    ResetGameArea();
    TexFixture::TearDown();
  }
  int32_t Create() {
    CaptureStdout([&] { FishingResultCreate(&system_); });
    auto* board = static_cast<CFishingGUIResult*>(system_.screens[5]);
    return board ? board->pictureTexture : -2;
  }

  GameContext context_;
  FishingSystem system_{};
  std::string picture_;
};

TEST_F(ResultPicture, APictureReadAheadIsLoadedFromMemoryAndTheCacheSlotCleared) {
  FileSlot& slot = system_.fileSlots[1];
  ASSERT_TRUE(FileSlotRequest(&slot, picture_.c_str()));
  while (slot.state == kFileSlotReading) {
    FileSlotPoll(&slot);
    hal::SleepMs(1);
  }
  ASSERT_EQ(slot.state, kFileSlotDone);
  std::filesystem::remove(picture_);
  EXPECT_GE(Create(), 0);
  int64_t size = 0;
  EXPECT_FALSE(FileCacheBlockSize("carp.itp", &size));
}

TEST_F(ResultPicture, WithoutAReadAheadThePictureIsReadFromTheDisk) {
  EXPECT_GE(Create(), 0);
}

}  // namespace
}  // namespace fishing_result_picture_test
