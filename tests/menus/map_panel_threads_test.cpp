// The map menu panel's pictures on the file system's real read thread: the bytes arrive through
// the request, the texture is made from the file cache under the panel's own path on the main
// thread, a read for a panel that moved on is dropped, and the close gives everything back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "libmisc/asyncload.h"
#include "libmisc/file.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "menus/map_menu.h"
#include "support/capture.h"
#include "support/map_menu_world.h"
#include "support/temp_dir.h"

namespace {

struct PanelReads {
  static PanelReads*& Current() {
    static PanelReads* current = nullptr;
    return current;
  }
  TempDir dir{"mappanel"};
  std::vector<std::string> loads;
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<std::thread::id> threads;
  PanelReads() { Current() = this; }
  ~PanelReads() { Current() = nullptr; }
};

// Steps the panel's load until it holds a picture or the frames run out.
bool LoadUntilShown(MapInfoPanel* panel, int32_t frames) {
  for (int32_t i = 0; i < frames && panel->picture < 0; ++i) {
    MapInfoPanelLoadPicture(panel);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return panel->picture >= 0;
}

TEST(MapPanelThreads, PicturesArriveThroughTheReadThreadAndAStaleReadIsDropped) {
  CaptureStdout([] {
    FileSystemStart();
    CAsyncMgrCreate();
  });
  {
    MapMenuWorld world;
    PanelReads reads;
    const std::vector<uint8_t> gate(3000, 0x5A), square(700, 0x21);
    reads.dir.Write("visual/map/warppt/gate.itp", gate);
    reads.dir.Write("visual/map/warppt/square.itp", square);
    MapMenuHooks& hooks = GetMapMenuHooks();
    hooks.dataPath = [](const char* relative, char* out, int32_t size) {
      const std::string full = PanelReads::Current()->dir.Join(relative);
      if (static_cast<int32_t>(full.size()) >= size) return false;
      std::snprintf(out, static_cast<size_t>(size), "%s", full.c_str());
      return true;
    };
    hooks.loadTexture = [](const char* name) {
      PanelReads* r = PanelReads::Current();
      r->loads.emplace_back(name);
      r->threads.push_back(std::this_thread::get_id());
      // The bytes are read back from the cache under the panel's path, as the texture loader does.
      size_t size = 0;
      uint8_t* data = FileIsInMemory(name) ? FileReadAll(name, &size, 1 << 20) : nullptr;
      r->bytes.emplace_back(data, data + size);
      MemFree(data);
      const int32_t slot = MapMenuWorld::Current()->nextSlot++;
      MapMenuWorld::Current()->liveTextures.insert(slot);
      return slot;
    };

    MapInfoPanel panel{};
    panel.picture = -1;
    panel.loadSerial = 3;
    std::snprintf(panel.path, sizeof panel.path, "%s", "visual/map/warppt/gate.itp");
    ASSERT_TRUE(LoadUntilShown(&panel, 5000));
    ASSERT_EQ(reads.loads.size(), 1u);
    EXPECT_EQ(reads.loads[0], "visual/map/warppt/gate.itp");
    EXPECT_EQ(reads.threads[0], std::this_thread::get_id()) << "textures are made on the main thread";
    EXPECT_EQ(reads.bytes[0], gate);
    EXPECT_FALSE(FileIsInMemory("visual/map/warppt/gate.itp")) << "the cache lets the bytes go again";

    // A read started for one picture, then the panel moves on: that read is dropped and the
    // next one loads the new picture.
    MapInfoPanelClear(&panel);
    std::snprintf(panel.path, sizeof panel.path, "%s", "visual/map/warppt/gate.itp");
    MapInfoPanelLoadPicture(&panel);
    panel.loadSerial += 1;
    std::snprintf(panel.path, sizeof panel.path, "%s", "visual/map/warppt/square.itp");
    ASSERT_TRUE(LoadUntilShown(&panel, 5000));
    ASSERT_EQ(reads.loads.size(), 2u) << "the stale read made no texture";
    EXPECT_EQ(reads.loads[1], "visual/map/warppt/square.itp");
    EXPECT_EQ(reads.bytes[1], square);

    // Closing: the picture and the request go back.
    MapInfoPanelClear(&panel);
    MapInfoPanelReleaseRequest(&panel);
    EXPECT_EQ(panel.request, nullptr);
    EXPECT_TRUE(world.liveTextures.empty());
  }
  CaptureStdout([] {
    CAsyncMgrRelease();
    FileSystemEnd();
  });
}

}  // namespace
