// The save-slot list in load mode drawn by the reference device's 2D rasteriser: three slots
// (one with an icon, one whose icon file is empty, one without data), a test font of solid
// squares holding the list's fixed labels, and pixels checked where the layout puts things.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/game_area_reset.h"
#include "game/save_list.h"
#include "render/font_fixture.h"
#include "support/fake_clock.h"
#include "support/save_list_rig.h"
#include "support/user_folders.h"
#include "writers/itp_writer.h"

namespace {

namespace fs = std::filesystem;

// Code points of UTF-8 texts.
std::set<uint32_t> CodePoints(const std::vector<std::string>& texts) {
  std::set<uint32_t> out;
  for (const std::string& t : texts) {
    for (size_t i = 0; i < t.size();) {
      const auto c = static_cast<uint8_t>(t[i]);
      const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      uint32_t code = n == 1 ? c : c & (0x3F >> (n - 1));
      for (int k = 1; k < n; ++k) code = code << 6 | (static_cast<uint8_t>(t[i + k]) & 0x3F);
      out.insert(code);
      i += static_cast<size_t>(n);
    }
  }
  return out;
}

class SaveListPicture : public FontFixture {
 protected:
  SaveListPicture() : FontFixture(1920, 1080) {}
  void SetUp() override {
    FontFixture::SetUp();
    ResetGameArea();
    std::vector<itf::Glyph> glyphs;
    const std::vector<std::string> labels = {"載入", "選擇", "關閉選單", "顯示存檔詳情", "刪除存檔", "Autosave",
                                             "0123456789/: ", "First", "Second", "Play Time"};
    for (uint32_t code : CodePoints(labels)) glyphs.push_back(itf::Solid(code, 12, 12, 2, 1, 14));
    font_ = Make();
    Start(font_, glyphs);
  }
  void TearDown() override {
    SaveListReleaseAll();
    ResetGameArea();
    FontFixture::TearDown();
  }

  void WriteSlot(int32_t slot, const char* title, bool icon) {
    char folder[16];
    SaveSlotFolderName(folder, sizeof folder, slot);
    char path[300];
    ASSERT_TRUE(SaveSlotPath(path, sizeof path, folder, ""));
    fs::create_directories(path);
    std::vector<uint8_t> info(1300, 0);
    std::memcpy(info.data(), title, std::strlen(title));
    std::memcpy(info.data() + 256, "Play Time 12:34\r\nmore", 21);
    std::memcpy(info.data() + 1280, "2026/01/02 03:04", 16);
    WriteBytes(std::string(path) + "/info.txt", info);
    if (icon)
      SaveListRig::WriteIcon(std::string(path) + "/icon0.png", Rgba(255, 0, 0));  // slot icons red
    else
      WriteBytes(std::string(path) + "/icon0.png", {});
  }
  static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  FontRenderer* font_ = nullptr;
  FakeClock clock_{0, 0};
};

// Whether a pixel is within a few units of the expected 0x00BBGGRR colour.
::testing::AssertionResult Near(uint32_t got, uint32_t want) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = static_cast<int>((got >> shift) & 0xFF), b = static_cast<int>((want >> shift) & 0xFF);
    if (std::abs(a - b) > 3)
      return ::testing::AssertionFailure() << std::hex << "0x" << got << " is not near 0x" << std::hex << want;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(SaveListPicture, LoadModeShowsRowsIconsAndTheHintPanel) {
  ScopedUserFolders folders;
  WriteSlot(0, "First", true);
  WriteSlot(1, "Second", false);
  const std::string iconFolder = folders.dir().MakeFolder("data");
  SaveListRig::WriteIcon(iconFolder + "/savefile/icon_ne4.png", Rgba(0, 0, 255));  // the new-slot icon blue
  SetSaveIconFolder(iconFolder.c_str());
  // The menu texture, grey, in the root folder.
  const std::string root = folders.dir().MakeFolder("root");
  std::snprintf(kernel()->paths.rootFolder, sizeof kernel()->paths.rootFolder, "%s", root.c_str());
  std::snprintf(kernel()->paths.dataFolder, sizeof kernel()->paths.dataFolder, "%s", root.c_str());
  itp::Options menu;
  menu.width = menu.height = 8;
  menu.format = 5;
  menu.layout = 5;
  itp::Bytes menuPixels;
  for (int32_t i = 0; i < 64; ++i) menuPixels.insert(menuPixels.end(), {64, 64, 64, 255});
  folders.dir().Write(std::string("root/") + SaveMenuTextureFile(GetSettings().language), itp::Write(menu, {menuPixels}));

  SaveListHooks hooks;
  // sin(5 t) = 0 at t = 2 pi / 5: the cursor row at alpha 0.3.
  clock_.AdvanceMs(2000.0 * M_PI / 5.0);
  hooks.clock = &clock_;
  SetSaveListHooks(hooks);
  SaveMenuInit(kernel(), font_);

  SaveService& service = GetSaveService();
  service.slotNumbers[0] = 0;
  service.slotNumbers[1] = 1;
  service.slotNumbers[2] = 2;
  service.slotCount = 3;
  service.openAtRemembered = 1;
  service.rememberedSlot.store(1);
  SaveListOpen(1);
  SaveListStep(1);  // start -> browse, rows read
  ASSERT_EQ(GetSaveList().state, 1);
  ASSERT_EQ(GetSaveList().cursor, 1);
  ASSERT_EQ(GetSaveList().rows[0].exists, 1);
  ASSERT_GE(GetSaveList().rows[0].iconTexture, 0);
  ASSERT_EQ(GetSaveList().rows[1].iconTexture, -1);

  Open();
  SetState(kernel(), kStateClear, static_cast<int32_t>(0xFF000000u), 0);
  SetState(kernel(), kStateBlend, 0, 0);
  SetState(kernel(), kStateFilter, 0, 0);
  SetState(kernel(), kStateAddressing, 2, 0);
  SaveListDraw();
  Close();

  const uint32_t grey = 0x404040;
  const uint32_t white = 0xFFFFFF;
  // The background, and the hint panel: black at alpha 0.2 over it.
  EXPECT_TRUE(Near(At(1000, 1000), grey));
  EXPECT_TRUE(Near(At(40, 440), 0x333333));
  EXPECT_TRUE(Near(At(348, 646), 0x333333));
  EXPECT_TRUE(Near(At(30, 440), grey));
  // Labels at x 90 (size 36: glyph squares from 2.25 pixels in).
  for (int32_t y : {450, 500, 550, 600}) EXPECT_TRUE(Near(At(100, y + 10), white)) << y;
  EXPECT_TRUE(Near(At(88, 460), 0x333333));
  // The heading at (133, 90), size 56.
  EXPECT_TRUE(Near(At(150, 110), white));
  // Row 0: a red icon; the row area black at alpha 0.25 over grey.
  EXPECT_TRUE(Near(At(546, 54), 0x0000FF));
  EXPECT_TRUE(Near(At(1600, 90), 0x303030));
  // Its title at (662, 6), size 46, and the date right-aligned to 1900.
  EXPECT_TRUE(Near(At(675, 20), white));
  EXPECT_TRUE(Near(At(1890, 20), white));
  EXPECT_TRUE(Near(At(1905, 20), 0x303030));
  // Row 1 (the cursor, alpha 0.3 of 0x4444BB over grey) exists without an icon: a white
  // rectangle at alpha 0.5.
  EXPECT_TRUE(Near(At(1600, 200), 0x654141));  // 0.7 x 64 + 0.3 x (0x44, 0x44, 0xBB)
  EXPECT_TRUE(Near(At(546, 162), 0xB2A0A0));  // half-way from that to white
  // Row 2 has no data: the new-slot icon, no texts.
  EXPECT_TRUE(Near(At(546, 270), 0xFF0000));
  EXPECT_TRUE(Near(At(675, 236), 0x303030));
  // Nothing below the third row, and the position "Autosave" (load mode, cursor 1 < 7).
  EXPECT_TRUE(Near(At(1600, 400), grey));
  EXPECT_TRUE(Near(At(80, 985), white));
}
