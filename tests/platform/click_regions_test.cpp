#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_fixture.h"

namespace {

std::vector<std::string> g_fired;

MouseMenuItem Region(int32_t x, int32_t y, int32_t w, int32_t h, const char* name, uint8_t enabled = 1) {
  MouseMenuItem item;
  item.x = x;
  item.y = y;
  item.w = w;
  item.h = h;
  item.enabled = enabled;
  const std::string label = name;
  item.callback = [label](const MouseMenuItemID& id, const MouseMenuItem&) {
    g_fired.push_back(label + (id.kind ? ":click" : ":hover"));
  };
  return item;
}

class ClickRegionTest : public InputLayerTest {
 protected:
  void SetUp() override {
    InputLayerTest::SetUp();
    InstallInputSettingsHooks();
    GetClickRegionRegistry().enabled = 1;
    MouseInput* m = GetMouseInput();
    m->pointerMode = 1;
    g_fired.clear();
  }

  void Window(uint32_t width, uint32_t height) { SettingsWorkArea(GetSettings(), width, height); }

  // One tick of the mouse: the pointer at (x, y), the left button as given.
  void Mouse(int32_t x, int32_t y, bool left) {
    MouseInput* m = GetMouseInput();
    m->incoming.x = x;
    m->incoming.y = y;
    m->incoming.button[1] = left ? 1 : 0;
    MouseInputFrame();
  }

  void Point(int32_t x, int32_t y) {
    GetMouseInput()->current.x = x;
    GetMouseInput()->current.y = y;
  }
};

TEST_F(ClickRegionTest, RegionsMapOntoTheSixteenByNinePicture) {
  struct Case {
    const char* name;
    uint32_t width, height;
    int32_t x, y, w, h;      // region, virtual units
    int32_t px, py;          // pointer, window pixels
    bool hit;
  } cases[] = {
      {"16:9 inside", 1920, 1080, 100, 100, 50, 50, 120, 120, true},
      {"left edge hits", 1920, 1080, 100, 100, 50, 50, 100, 120, true},
      {"right edge misses", 1920, 1080, 100, 100, 50, 50, 150, 120, false},
      {"top edge hits", 1920, 1080, 100, 100, 50, 50, 120, 100, true},
      {"bottom edge misses", 1920, 1080, 100, 100, 50, 50, 120, 150, false},
      {"21:9 left of the picture", 2560, 1080, 0, 0, 1920, 1080, 319, 500, false},
      {"21:9 picture start", 2560, 1080, 0, 0, 1920, 1080, 320, 500, true},
      {"21:9 picture end", 2560, 1080, 0, 0, 1920, 1080, 2239, 500, true},
      {"21:9 right of the picture", 2560, 1080, 0, 0, 1920, 1080, 2240, 500, false},
      {"5:4 above the picture", 1280, 1024, 0, 0, 1920, 1080, 600, 151, false},
      {"5:4 picture top", 1280, 1024, 0, 0, 1920, 1080, 600, 152, true},
      {"5:4 picture bottom", 1280, 1024, 0, 0, 1920, 1080, 600, 871, true},
      {"5:4 below the picture", 1280, 1024, 0, 0, 1920, 1080, 600, 872, false},
      {"720p scaled", 1280, 720, 960, 540, 96, 54, 640, 360, true},
      {"720p scaled right edge", 1280, 720, 960, 540, 96, 54, 704, 360, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window(c.width, c.height);
    Point(c.px, c.py);
    EXPECT_EQ(ClickRegionHitTest(c.x, c.y, c.w, c.h), c.hit);
  }
  EXPECT_EQ(GetClickRegionRegistry().width, 1280);
  EXPECT_EQ(GetClickRegionRegistry().height, 720);
  // No pointer in relative mode.
  Point(640, 360);
  GetMouseInput()->pointerMode = 0;
  EXPECT_FALSE(ClickRegionHitTest(0, 0, 1920, 1080));
}

TEST_F(ClickRegionTest, HoverFiresOnMovementAndClickOncePerPress) {
  Window(1920, 1080);
  for (int32_t kind : {0, 1}) ClickRegionAdd(10, {1, kind}, Region(100, 100, 100, 100, "a"));
  for (int32_t kind : {0, 1}) ClickRegionAdd(10, {2, kind}, Region(300, 100, 100, 100, "b", 0));
  ClickRegionActivate(10, true);

  struct Step {
    int32_t x, y;
    bool left;
    std::vector<std::string> fired;
  } steps[] = {
      {50, 50, false, {}},                        // moved, over nothing
      {150, 150, false, {"a:hover"}},             // onto a
      {150, 150, false, {}},                      // still: nothing to do
      {150, 150, true, {"a:click"}},              // press
      {150, 150, true, {}},                       // held: no second click
      {150, 150, false, {}},                      // released
      {160, 150, true, {"a:hover", "a:click"}},   // moved and pressed in one tick: hover first
      {350, 150, false, {}},                      // onto the disabled b
      {350, 150, true, {}},
  };
  for (const Step& s : steps) {
    g_fired.clear();
    Mouse(s.x, s.y, s.left);
    ClickRegionUpdate(kClickGroupAll);
    EXPECT_EQ(g_fired, s.fired) << s.x << "," << s.y << " left " << s.left;
  }
}

TEST_F(ClickRegionTest, OnlyActiveGroupsOfTheAskedIdFire) {
  Window(1920, 1080);
  ClickRegionAdd(10, {1, 0}, Region(0, 0, 1920, 1080, "ten"));
  ClickRegionAdd(16, {1, 0}, Region(0, 0, 1920, 1080, "sixteen"));
  ClickRegionAdd(20, {1, 0}, Region(0, 0, 1920, 1080, "twenty"));
  ClickRegionActivate(10, true);
  ClickRegionActivate(16, false);
  ClickRegionActivate(99, false);  // no such group: nothing
  EXPECT_EQ(GetClickRegionRegistry().groups.count(99), 0u);
  Mouse(10, 10, false);
  ClickRegionUpdate(kClickGroupAll);
  EXPECT_EQ(g_fired, (std::vector<std::string>{"ten:hover", "sixteen:hover"}));
  g_fired.clear();
  Mouse(20, 10, false);
  ClickRegionUpdate(16);
  EXPECT_EQ(g_fired, (std::vector<std::string>{"sixteen:hover"}));
  // Exclusive activation clears the others; a deactivated group keeps its regions but is quiet.
  ClickRegionActivate(20, true);
  g_fired.clear();
  Mouse(30, 10, false);
  ClickRegionUpdate(kClickGroupAll);
  EXPECT_EQ(g_fired, (std::vector<std::string>{"twenty:hover"}));
  ClickRegionDeactivateAll(false);
  EXPECT_FALSE(ClickRegionAnyActive());
  EXPECT_EQ(GetClickRegionRegistry().groups.at(20).regions.size(), 1u);
  g_fired.clear();
  Mouse(40, 10, false);
  ClickRegionUpdate(kClickGroupAll);
  EXPECT_TRUE(g_fired.empty());
  // Adding an existing key replaces it.
  ClickRegionAdd(20, {1, 0}, Region(0, 0, 10, 10, "small"));
  EXPECT_EQ(GetClickRegionRegistry().groups.at(20).regions.at({1, 0}).w, 10);
}

TEST_F(ClickRegionTest, WithTheMouseOptionOffNothingIsKept) {
  GetClickRegionRegistry().enabled = 0;
  ClickRegionAdd(10, {1, 0}, Region(0, 0, 1920, 1080, "a"));
  EXPECT_TRUE(GetClickRegionRegistry().groups.empty());
  GetClickRegionRegistry().groups[10].regions[{1, 0}] = Region(0, 0, 1920, 1080, "a");
  ClickRegionActivate(10, true);
  EXPECT_FALSE(ClickRegionAnyActive());
  GetClickRegionRegistry().groups[10].active = 1;
  EXPECT_FALSE(ClickRegionAnyActive());
  Mouse(100, 100, true);
  ClickRegionUpdate(kClickGroupAll);
  EXPECT_TRUE(g_fired.empty());
  GetMouseInput()->pointerMode = 0;
  ClickRegionActivate(10, true);
  EXPECT_EQ(GetMouseInput()->pointerMode, 0);
  ClickRegionRemoveGroup(10);
  EXPECT_EQ(GetClickRegionRegistry().groups.size(), 1u);
}

TEST_F(ClickRegionTest, ActivationBringsThePointerBackAndClosingDropsIt) {
  Window(1920, 1080);
  MouseInput* m = GetMouseInput();
  GetInputDeviceState()->lastDevice = kDeviceKeyboardMouse;
  m->current.x = 400;
  m->current.y = 300;
  MouseSetCapture(false);
  EXPECT_EQ(m->pointerMode, 0);
  m->current.x = 7;  // relative motion
  ClickRegionAdd(25, {0, 1}, Region(0, 0, 10, 10, "a"));
  ClickRegionActivate(25, true);
  EXPECT_EQ(m->pointerMode, 1);
  EXPECT_EQ(m->current.x, 400);
  EXPECT_EQ(m->previous.y, 300);
  EXPECT_EQ(m->cursorVisible.load(), 1);
  EXPECT_TRUE(ClickRegionAnyActive());
  ClickRegionDeactivateAll(true);
  EXPECT_EQ(m->pointerMode, 0);
  EXPECT_EQ(m->cursorVisible.load(), 0);
  EXPECT_EQ(GetPlatformArea().savedX, 400);
  EXPECT_FALSE(ClickRegionAnyActive());
}

TEST_F(ClickRegionTest, ACallbackMayCloseItsMenuDuringTheDispatch) {
  Window(1920, 1080);
  int32_t later = 0;
  MouseMenuItem closer = Region(0, 0, 1920, 1080, "close");
  closer.callback = [](const MouseMenuItemID&, const MouseMenuItem&) {
    g_fired.push_back("close");
    ClickRegionRemoveGroup(10);  // the menu closes and erases its regions
    ClickRegionDeactivateAll(true);
  };
  ClickRegionAdd(10, {1, 1}, closer);
  MouseMenuItem after = Region(0, 0, 1920, 1080, "after");
  after.callback = [&later](const MouseMenuItemID&, const MouseMenuItem&) { ++later; };
  ClickRegionAdd(10, {2, 1}, after);
  ClickRegionAdd(16, {1, 1}, after);
  ClickRegionActivate(10, true);
  ClickRegionActivate(16, false);
  Mouse(500, 500, true);
  ClickRegionUpdate(kClickGroupAll);
  EXPECT_EQ(g_fired, (std::vector<std::string>{"close"}));
  EXPECT_EQ(later, 0);  // everything after the close is gone or inactive
  EXPECT_EQ(GetClickRegionRegistry().groups.count(10), 0u);
}

}  // namespace
