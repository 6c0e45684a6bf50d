#include "game/save_list.h"
#include "game/save_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/game_area_reset.h"
#include "platform/settings.h"
#include "writers/itp_writer.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"
#include "support/save_list_rig.h"
#include "support/temp_dir.h"
#include "support/user_folders.h"

namespace {

namespace fs = std::filesystem;

class SaveListTest : public testing::Test {
 protected:
  // The rig's kernel brings its own user folders; the test's are made after them, so that
  // they are the ones in use.
  SaveListTest() {
    ResetGameArea();
    hooks_ = std::make_unique<SaveListRig>();
    folders_ = std::make_unique<ScopedUserFolders>();
    // An icon folder without the new-slot icon: the list loads slot icons only.
    SetSaveIconFolder(folders_->dir().MakeFolder("icons").c_str());
  }
  ~SaveListTest() override {
    ResetGameArea();
    folders_.reset();
    hooks_.reset();
  }

  std::string SlotFile(int32_t slot, const char* name) const {
    char folder[16];
    SaveSlotFolderName(folder, sizeof folder, slot);
    char path[300];
    EXPECT_TRUE(SaveSlotPath(path, sizeof path, folder, name));
    return path;
  }
  void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) const {
    folders_->dir().Write(fs::relative(path, folders_->dir().path()).string(), bytes);
  }
  // A slot's files: info.txt with a title, a savedata.dat of the given size and version byte
  // with valid check words, and an icon.
  void Fixture(int32_t slot, const char* title, int32_t size = kSaveBufferSize, char version = '2') const {
    std::vector<uint8_t> info(1300, 0);
    std::memcpy(info.data(), title, std::strlen(title));
    std::memcpy(info.data() + 1280, "2026/01/02 03:04", 16);
    WriteFile(SlotFile(slot, "info.txt"), info);
    // Zero fields make a sound image; the fill lies in the unused tail.
    std::vector<uint8_t> data(static_cast<size_t>(size), 0);
    if (size > kSaveImageUsedBytes) std::fill(data.begin() + kSaveImageUsedBytes, data.end(), 0x42);
    data[1] = static_cast<uint8_t>(version);
    uint32_t a = 0;
    uint32_t b = 0;
    ComputeSaveCheckWords(data.data(), size, &a, &b);
    std::memcpy(&data[size - 8], &a, 4);
    std::memcpy(&data[size - 4], &b, 4);
    WriteFile(SlotFile(slot, "savedata.dat"), data);
    SaveListRig::WriteIcon(SlotFile(slot, "icon0.png"), 0xFF0000FFu);
  }
  void Slots(int32_t count, int32_t first = 0) {
    SaveService& service = GetSaveService();
    for (int32_t i = 0; i < count; ++i) service.slotNumbers[i] = first + i;
    service.slotCount = count;
  }
  // Frames of the service until it finishes; the result, or 0 after the limit.
  int32_t Finish(int32_t limit = 10) {
    for (int32_t i = 0; i < limit; ++i)
      if (const int32_t r = SaveServiceStep(1)) return r;
    return 0;
  }
  int32_t Step(std::set<int32_t> actions = {}) {
    hooks_->pressed = std::move(actions);
    const int32_t r = SaveServiceStep(1);
    hooks_->pressed.clear();
    return r;
  }
  // A press and its release: the list acts on newly pressed buttons only.
  int32_t Press(int32_t action) {
    const int32_t r = Step({action});
    return r ? r : Step();
  }

  std::unique_ptr<SaveListRig> hooks_;
  std::unique_ptr<ScopedUserFolders> folders_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kSaveBufferSize, 0);
};

}  // namespace

// An empty list closes by itself: cursor -1, three frames in state 7, then result 1.
TEST_F(SaveListTest, ZeroSlotsCloseAfterThreeFramesWithResultOne) {
  Slots(0);
  SetSaveCheckWords(buffer_.data(), kSaveBufferSize, 2, -1);
  EXPECT_TRUE(SaveMenuOpen());
  int32_t closingFrames = 0;
  int32_t result = 0;
  for (int32_t frame = 0; frame < 10 && result == 0; ++frame) {
    result = SaveServiceStep(1);
    if (GetSaveList().state == 7) ++closingFrames;
  }
  EXPECT_EQ(result, kSaveFinishedNoFiles);
  EXPECT_EQ(closingFrames, 4);  // the frame that chose to close, and three closing frames
  EXPECT_EQ(GetSaveList().cursor, -1);
  EXPECT_EQ(GetSaveList().isOpen, 0);
  EXPECT_FALSE(SaveMenuOpen());
  EXPECT_FALSE(fs::exists(SlotFile(0, "savedata.dat")));
  EXPECT_EQ(hooks_->Live(), 0u);
}

// Down held: a move at the press, after 200 ms, then every 66.67 ms.
TEST_F(SaveListTest, AHeldDirectionRepeatsAfterTheFirstDelay) {
  Slots(20);
  SaveListOpen(0);
  hooks_->Frame();  // state 0 -> 1
  hooks_->held = kSaveBtnDown;
  struct Step {
    double atMs;
    int32_t cursor;
  };
  const Step steps[] = {{0, 1}, {100, 1}, {199.9, 1}, {200, 2}, {266.6, 2}, {266.7, 3}, {300, 3}, {333.4, 4}};
  const int64_t start = hooks_->clock().NowUs();
  for (const Step& s : steps) {
    const int64_t target = start + static_cast<int64_t>(s.atMs * 1000.0 + 0.5);
    hooks_->clock().AdvanceMs((static_cast<double>(target - hooks_->clock().NowUs()) + 0.5) / 1000.0);
    hooks_->Frame();
    EXPECT_EQ(GetSaveList().cursor, s.cursor) << s.atMs;
  }
  hooks_->held = 0;
  hooks_->Frame();
  EXPECT_EQ(GetSaveList().downRepeatMs, 0.0);
  hooks_->held = kSaveBtnUp | kSaveBtnDown;  // opposite keys cancel out
  hooks_->Frame();
  EXPECT_EQ(GetSaveList().cursor, 4);
  ASSERT_FALSE(hooks_->Sounds().empty());
  EXPECT_EQ(hooks_->Sounds().back(), 1001);
}

// Paging forward stops at the last slot with the last ten slots shown; back returns.
TEST_F(SaveListTest, PagingStopsAtTheLastSlot) {
  Slots(25);
  SaveListOpen(0);
  hooks_->Frame();
  const int32_t expected[][2] = {{10, 1}, {20, 11}, {24, 15}, {24, 15}};
  for (const auto& e : expected) {
    hooks_->held = kSaveBtnPageForward;
    hooks_->Frame();
    hooks_->held = 0;
    hooks_->Frame();
    EXPECT_EQ(GetSaveList().cursor, e[0]);
    EXPECT_EQ(GetSaveList().windowStart, e[1]);
  }
  hooks_->held = kSaveBtnPageBack;
  hooks_->Frame();
  EXPECT_EQ(GetSaveList().cursor, 14);
  EXPECT_EQ(GetSaveList().windowStart, 14);
}

// The list opens on the remembered slot, else on the newest info.txt.
TEST_F(SaveListTest, TheOpeningCursorIsTheRememberedOrTheNewestSlot) {
  Slots(12, 100);
  Fixture(103, "old", 16);
  Fixture(111, "newest", 16);
  Fixture(105, "middle", 16);
  const auto base = fs::last_write_time(SlotFile(103, "info.txt"));
  fs::last_write_time(SlotFile(103, "info.txt"), base - std::chrono::hours(2));
  fs::last_write_time(SlotFile(105, "info.txt"), base - std::chrono::hours(1));
  fs::last_write_time(SlotFile(111, "info.txt"), base);
  SaveService& service = GetSaveService();
  service.openAtRemembered = 1;
  struct Case {
    int32_t remembered;
    int32_t cursor;
    int32_t windowStart;
  };
  const Case cases[] = {{105, 5, 0}, {200, 11, 2}, {-1, 11, 2}};
  for (const Case& c : cases) {
    service.rememberedSlot.store(c.remembered);
    SaveListOpen(1);
    EXPECT_EQ(GetSaveList().cursor, c.cursor) << c.remembered;
    EXPECT_EQ(GetSaveList().windowStart, c.windowStart) << c.remembered;
  }
  service.openAtRemembered = 0;
  service.rememberedSlot.store(105);
  SaveListOpen(1);
  EXPECT_EQ(GetSaveList().cursor, 11);
  SaveListReleaseAll();
}

// Load mode: an empty row ignores confirm; damaged, wrong-sized and refused files are shown
// as states 5 and 4 and go back to browsing; a good file is loaded.
TEST_F(SaveListTest, LoadModeTestsTheChosenFile) {
  Slots(6);
  Fixture(1, "short", kSaveBufferSize - 1);
  Fixture(2, "newer", kSaveBufferSize, '5');
  Fixture(3, "older", kSaveBufferSize, '/');
  Fixture(4, "good", kSaveBufferSize, '4');
  Fixture(5, "damaged");
  std::vector<uint8_t> bad = ReadWholeFile(SlotFile(5, "savedata.dat"));
  bad[12345] ^= 0xFF;
  WriteFile(SlotFile(5, "savedata.dat"), bad);
  GetSaveService().rememberedSlot.store(0);
  GetSaveService().openAtRemembered = 1;
  RequestSaveLoad(buffer_.data(), kSaveBufferSize, 2, -1);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(GetSaveList().cursor, 0);
  EXPECT_EQ(GetSaveList().rows[0].exists, 0);
  EXPECT_EQ(Press(100), 0);
  EXPECT_EQ(GetSaveList().state, 1);  // no data: nothing to load
  struct Case {
    int32_t state;
    int32_t refusal;
  };
  const Case cases[] = {{5, 0}, {4, 1}, {4, 2}};
  for (int32_t i = 0; i < 3; ++i) {
    hooks_->held = kSaveBtnDown;
    Step();
    hooks_->held = 0;
    Step();
    EXPECT_EQ(GetSaveList().rows[i + 1].exists, 1);
    Press(100);
    EXPECT_EQ(GetSaveList().state, 3);
    Press(100);
    EXPECT_EQ(GetSaveList().state, cases[i].state) << i;
    EXPECT_EQ(GetSaveList().refusal, cases[i].refusal) << i;
    Press(101);
    EXPECT_EQ(GetSaveList().state, 1);
  }
  // Slot 5 is damaged, slot 4 is good.
  hooks_->held = kSaveBtnDown;
  Step();
  Step();
  hooks_->clock().AdvanceMs(200);
  Step();
  hooks_->held = 0;
  Step();
  EXPECT_EQ(GetSaveList().cursor, 5);
  Press(100);
  // The refusal is said once, with what is wrong, and shown until the player closes it.
  std::string log = CaptureStdout([&] { Press(100); });
  EXPECT_EQ(GetSaveList().state, 5);
  EXPECT_NE(log.find("savedata.dat fails its check words; not loaded"), std::string::npos) << log;
  log = CaptureStdout([&] {
    for (int32_t i = 0; i < 5; ++i) Step();
  });
  EXPECT_EQ(log, "");
  EXPECT_EQ(GetSaveList().state, 5);
  Press(100);
  hooks_->held = kSaveBtnUp;
  Step();
  hooks_->held = 0;
  Press(100);
  Press(100);
  EXPECT_EQ(GetSaveList().state, 7);
  EXPECT_EQ(Finish(), kSaveDone);
  EXPECT_EQ(buffer_, ReadWholeFile(SlotFile(4, "savedata.dat")));
  EXPECT_FALSE(SaveMenuOpen());
  EXPECT_EQ(hooks_->Live(), 0u);
  EXPECT_TRUE(hooks_->NoStrayReleases());
}

// Save mode through the list: an empty row asks and is written; cancel writes nothing.
TEST_F(SaveListTest, SaveModeWritesTheChosenRowOrNothing) {
  Slots(3, 10);
  GetSaveService().titleText = "Chosen";
  SetSaveCheckWords(buffer_.data(), kSaveBufferSize, 2, -1);
  Step();
  Press(100);
  EXPECT_EQ(GetSaveList().state, 3);
  Press(100);
  EXPECT_EQ(GetSaveList().state, 7);
  EXPECT_EQ(Finish(), kSaveDone);
  EXPECT_EQ(ReadWholeFile(SlotFile(10, "savedata.dat")), buffer_);

  SetSaveCheckWords(buffer_.data(), kSaveBufferSize, 2, -1);
  Step();
  Press(101);
  EXPECT_EQ(Finish(), kSaveFinishedNoFiles);
  EXPECT_STREQ(GetSaveService().folderName, "");
  EXPECT_EQ(hooks_->Live(), 0u);
}

// A save the list cannot write is told on the list, which goes back to browsing: the player
// may pick another slot (written) or leave (nothing written, the service done).
TEST_F(SaveListTest, ASaveThatCannotBeWrittenIsToldOnTheList) {
  Slots(3, 10);
  const fs::path folder = fs::path(SlotFile(10, "savedata.dat")).parent_path();
  fs::remove_all(folder);
  WriteFile(folder.string(), {'x'});  // a plain file where the slot's folder goes
  SetSaveCheckWords(buffer_.data(), kSaveBufferSize, 2, -1);
  Step();
  Press(100);
  ASSERT_EQ(GetSaveList().state, 3);
  const std::string log = CaptureStdout([&] { Press(100); });
  EXPECT_EQ(GetSaveList().state, 8);
  EXPECT_NE(log.find("the save could not be written"), std::string::npos) << log;
  EXPECT_EQ(Step(), kSaveIdle);  // the list stays up with its message
  Press(100);
  EXPECT_EQ(GetSaveList().state, 1);
  // The next row down writes.
  GetSaveList().cursor = 1;
  Press(100);
  Press(100);
  EXPECT_EQ(GetSaveList().state, 7);
  EXPECT_EQ(Finish(), kSaveDone);
  EXPECT_EQ(ReadWholeFile(SlotFile(11, "savedata.dat")), buffer_);

  SetSaveCheckWords(buffer_.data(), kSaveBufferSize, 2, -1);
  Step();
  GetSaveList().cursor = 0;
  Press(100);
  Press(100);
  ASSERT_EQ(GetSaveList().state, 8);
  Press(101);
  Press(101);
  EXPECT_EQ(Finish(), kSaveFinishedNoFiles);
  EXPECT_TRUE(fs::is_regular_file(folder));
}

// Deleting removes the slot's files and folder and gives its icon back.
TEST_F(SaveListTest, DeletingRemovesTheSlotsFiles) {
  Slots(2);
  Fixture(0, "doomed", 16);
  SaveListOpen(0);
  hooks_->Frame();
  ASSERT_EQ(GetSaveList().rows[0].exists, 1);
  ASSERT_GE(GetSaveList().rows[0].iconTexture, 0);
  EXPECT_EQ(hooks_->Live(), 1u);
  hooks_->Frame({179});
  EXPECT_EQ(GetSaveList().state, 6);
  hooks_->Frame({101});
  EXPECT_EQ(GetSaveList().state, 1);
  EXPECT_TRUE(fs::exists(SlotFile(0, "info.txt")));
  hooks_->Frame({179});
  hooks_->Frame({100});
  EXPECT_EQ(GetSaveList().state, 1);
  EXPECT_FALSE(fs::exists(fs::path(SlotFile(0, "info.txt")).parent_path()));
  EXPECT_EQ(GetSaveList().rows[0].exists, 0);
  EXPECT_EQ(hooks_->Live(), 0u);
  hooks_->Frame({179});
  EXPECT_EQ(GetSaveList().state, 1);  // nothing left to delete
}

// Icons scrolled out of view go through the 16-entry queue, released once idle; a full queue
// releases at once; nothing is left when the list closes.
TEST_F(SaveListTest, IconTexturesAreReleasedThroughTheQueue) {
  Slots(40);
  for (int32_t slot = 0; slot < 40; ++slot) Fixture(slot, "s", 16);
  GetSaveService().openAtRemembered = 1;
  GetSaveService().rememberedSlot.store(0);
  SaveListOpen(0);
  hooks_->Frame();
  EXPECT_EQ(hooks_->Live(), 10u);
  for (int32_t slot : hooks_->LiveSlots()) hooks_->MarkInUse(slot);
  auto page = [&] {
    for (int32_t slot : hooks_->LiveSlots()) hooks_->MarkInUse(slot);
    hooks_->held = kSaveBtnPageForward;
    hooks_->Frame();
    hooks_->held = 0;
    hooks_->Frame();
  };
  page();  // cursor 10, rows 1-10: the icon of slot 0 is queued, still in use
  page();  // cursor 20, rows 11-20: ten more queued
  EXPECT_EQ(hooks_->Live(), 21u);  // 21 icons loaded, none released
  page();  // cursor 30, rows 21-30: five more fill the queue, five go at once
  EXPECT_EQ(GetSaveList().windowStart, 21);
  EXPECT_EQ(hooks_->Live(), 26u);  // 31 loaded, 5 released
  int32_t queued = 0;
  for (int32_t t : GetSaveList().releaseQueue) queued += t >= 0;
  EXPECT_EQ(queued, 16);
  for (int32_t t : GetSaveList().releaseQueue) EXPECT_GT(TexSlotRefCount(hooks_->textures(), t), 0) << t;
  hooks_->FinishFrames();  // the frames that used them are done
  hooks_->Frame();
  for (int32_t t : GetSaveList().releaseQueue) EXPECT_EQ(t, -1);
  EXPECT_EQ(hooks_->Live(), 10u);
  hooks_->Frame({101});
  for (int32_t i = 0; i < 3; ++i) hooks_->Frame();
  EXPECT_EQ(GetSaveList().isOpen, 0);
  EXPECT_EQ(hooks_->Live(), 0u);
  EXPECT_TRUE(hooks_->NoStrayReleases());
}

TEST_F(SaveListTest, TheMenuTextureFollowsTheLanguage) {
  EXPECT_STREQ(SaveMenuTextureFile(0), "system_en/menu9_00.itp");
  EXPECT_STREQ(SaveMenuTextureFile(1), "system_fr/menu9_00.itp");
  EXPECT_STREQ(SaveMenuTextureFile(2), "system/menu9_00.itp");
  // Only language 2's menu texture is in the root folder: its load is the one that works.
  RenderContext* kernel = hooks_->kernel();
  const std::string root = folders_->dir().MakeFolder("root");
  std::snprintf(kernel->paths.rootFolder, sizeof kernel->paths.rootFolder, "%s", root.c_str());
  std::snprintf(kernel->paths.dataFolder, sizeof kernel->paths.dataFolder, "%s", root.c_str());
  itp::Options menu;
  menu.width = 8;
  menu.height = 4;
  menu.format = 5;
  menu.layout = 5;
  folders_->dir().Write("root/system/menu9_00.itp", itp::Write(menu, {itp::Bytes(8 * 4 * 4, 0x40)}));
  GetSettings().language = 2;
  SaveMenuInit(kernel, nullptr);
  EXPECT_EQ(hooks_->Live(), 1u);
  EXPECT_GE(GetSaveList().menuTexture, 0);
  EXPECT_EQ(TexWidth(hooks_->textures(), GetSaveList().menuTexture), 8);
  ReleaseSettings();
}

// A slot whose info is cut or whose data is not a save's size shows as damaged, not as a save
// with zeros for its missing texts; a whole slot shows as it is.
TEST_F(SaveListTest, CutOrMissizedSlotsShowAsDamaged) {
  Slots(4, 1);
  Fixture(1, "Whole");
  Fixture(2, "Cut info");
  std::vector<uint8_t> info = ReadWholeFile(SlotFile(2, "info.txt"));
  info.resize(100);
  WriteFile(SlotFile(2, "info.txt"), info);
  Fixture(3, "Short data", kSaveBufferSize / 2);
  WriteFile(SlotFile(1, "icon0.png"), {});
  RequestSaveLoad(buffer_.data(), kSaveBufferSize, 2, -1);
  // Each damaged slot file is named in the log as well as marked in the list.
  const std::string log = CaptureStdout([&] { Step(); });
  EXPECT_NE(log.find("cannot load " + SlotFile(1, "icon0.png") + ": empty file"), std::string::npos) << log;
  EXPECT_NE(log.find("cannot load " + SlotFile(2, "info.txt") + ": 100 bytes, not the 1300 of a save's description"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("cannot load " + SlotFile(3, "savedata.dat") + ": "), std::string::npos) << log;
  EXPECT_EQ(log.find(SlotFile(1, "info.txt")), std::string::npos) << log;
  const SaveList& list = GetSaveList();
  struct Row {
    int32_t exists, damaged;
    const char* title;
  };
  const Row expected[] = {{1, 0, "Whole"}, {1, 1, "Cut info"}, {1, 1, "Short data"}, {0, 0, ""}};
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list.rows[i].exists, expected[i].exists);
    EXPECT_EQ(list.rows[i].damaged, expected[i].damaged);
    EXPECT_STREQ(list.rows[i].title, expected[i].title);
  }
}

// What is left of a damaged slot shows as damaged, never as an empty slot, and its file is named:
// a description without its data or data without its description, either one a link loop, data
// that fails its check words. Saving into such a slot asks to write over it.
TEST_F(SaveListTest, WhatIsLeftOfADamagedSlotShowsAsDamagedAndSavingIntoItAsksFirst) {
  Slots(6, 1);
  for (int32_t slot = 1; slot <= 5; ++slot) Fixture(slot, "Kept");
  fs::remove(SlotFile(2, "info.txt"));
  fs::remove(SlotFile(3, "info.txt"));
  fs::create_symlink(SlotFile(3, "info.txt"), SlotFile(3, "info.txt"));
  fs::remove(SlotFile(4, "savedata.dat"));
  fs::create_symlink(SlotFile(4, "savedata.dat"), SlotFile(4, "savedata.dat"));
  std::vector<uint8_t> bad = ReadWholeFile(SlotFile(5, "savedata.dat"));
  bad[777] ^= 0x20;
  WriteFile(SlotFile(5, "savedata.dat"), bad);
  GetSaveService().rememberedSlot.store(2);
  GetSaveService().openAtRemembered = 1;
  SetSaveCheckWords(buffer_.data(), kSaveBufferSize, 2, -1);
  const std::string log = CaptureStdout([&] { Step(); });
  for (const auto& [slot, file] : {std::pair{2, "info.txt"}, {3, "info.txt"}, {4, "savedata.dat"}, {5, "savedata.dat"}})
    EXPECT_NE(log.find("cannot load " + SlotFile(slot, file) + ": "), std::string::npos) << slot << "\n" << log;
  EXPECT_NE(log.find(SlotFile(5, "savedata.dat") + ": fails its check words"), std::string::npos) << log;
  const SaveList& list = GetSaveList();
  const int32_t damaged[] = {0, 1, 1, 1, 1, 0};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(list.rows[i].damaged, damaged[i]) << i;
  EXPECT_EQ(list.rows[5].exists, 0);

  // The slot without its description: the question is the one of a slot written over.
  ASSERT_EQ(list.cursor, 1);
  EXPECT_EQ(Press(100), 0);
  ASSERT_EQ(list.state, 3);
  EXPECT_STREQ(SaveListQuestion(), "是否覆蓋存檔？");
  EXPECT_EQ(Press(101), 0);
  EXPECT_EQ(list.state, 1);
  Press(101);
  EXPECT_EQ(Finish(), kSaveFinishedNoFiles);
  // An empty slot still asks to save.
  GetSaveService().rememberedSlot.store(6);
  SetSaveCheckWords(buffer_.data(), kSaveBufferSize, 2, -1);
  CaptureStdout([&] { Step(); });
  ASSERT_EQ(list.cursor, 5);
  EXPECT_EQ(Press(100), 0);
  EXPECT_STREQ(SaveListQuestion(), "是否保存存檔？");
}
