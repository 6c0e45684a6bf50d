// The Menu9 system: its start and end, the ring of screens and their handles, opening, closing,
// sweeping and parking, the layer update, the screen openers and the node bases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/menu_commands.h"
#include "menu9/menu9_bases.h"
#include "menu9/menu9_system.h"
#include "render/draw2d/ui_layout.h"
#include "support/capture.h"
#include "support/menu9_harness.h"
#include "support/text_cat.h"

namespace {

CMenu9BaseNode* Root(Menu9System* s, Menu9ScreenHandle h) {
  Menu9ScreenEntry* e = Menu9ScreenByHandle(s, h);
  return e ? e->node : nullptr;
}

// A screen of type 0 in a layer, opened at once with no slide.
Menu9ScreenHandle OpenShown(Menu9System* s, int32_t layer, int32_t type = 0, bool closeSame = false) {
  const Menu9ScreenHandle h = Menu9OpenScreen(s, layer, type, closeSame);
  if (CMenu9BaseNode* root = Root(s, h)) {
    root->slideDuration = 0.0f;
    root->OpenTree(true, true, true, 0);
  }
  return h;
}

// The screen roots later items register, with the records the openers fill.
struct FakeCampRoot : CMenu9ScreenRootNullBase {
  FakeCampRoot() { classId = kMenu9ClassCamp; }
  Menu9CampRequest request{};
  int32_t derived = 0;
};
struct FakeRematchRoot : CMenu9ScreenRootNullBase {
  FakeRematchRoot() { classId = kMenu9ClassRematch; }
  Menu9RematchRequest request{};
};
struct FakeShopEnterRoot : CMenu9NullBase {
  FakeShopEnterRoot() { classId = kMenu9ClassShopEnter; }
  Menu9ShopEnterRequest request{};
};

void RegisterFakeRoots() {
  Menu9ScreenClass camp;
  camp.create = []() -> CMenu9BaseNode* { return new FakeCampRoot; };
  camp.request = [](CMenu9BaseNode* r) -> void* { return &static_cast<FakeCampRoot*>(r)->request; };
  camp.requested = [](CMenu9BaseNode* r) { ++static_cast<FakeCampRoot*>(r)->derived; };
  Menu9RegisterScreen(5, camp);
  Menu9ScreenClass rematch;
  rematch.create = []() -> CMenu9BaseNode* { return new FakeRematchRoot; };
  rematch.request = [](CMenu9BaseNode* r) -> void* { return &static_cast<FakeRematchRoot*>(r)->request; };
  Menu9RegisterScreen(7, rematch);
  Menu9ScreenClass shopEnter;
  shopEnter.create = []() -> CMenu9BaseNode* { return new FakeShopEnterRoot; };
  shopEnter.request = [](CMenu9BaseNode* r) -> void* { return &static_cast<FakeShopEnterRoot*>(r)->request; };
  Menu9RegisterScreen(3, shopEnter);
}

}  // namespace

// The start: the root over five open layer roots of the screen's size, the system sheets loaded
// and protected in their order, the menu effect file, the camp memory's start words; the end
// gives every one of them back.
TEST(Menu9System, InitBuildsTheRootsAndShutdownGivesEverythingBack) {
  Menu9Harness h;
  Menu9System* s = h.system();
  ASSERT_NE(s->root, nullptr);
  EXPECT_STREQ(s->root->name, "RootNull");
  EXPECT_EQ(s->root->classId, 0);
  EXPECT_EQ(s->root->positionFollow, 0);
  for (int32_t j = 0; j < kMenu9Layers; ++j) {
    CMenu9BaseNode* layer = s->layers[j];
    ASSERT_NE(layer, nullptr) << j;
    EXPECT_EQ(layer->name, Cat("GroupRootNull_", j));
    EXPECT_EQ(layer->parent, s->root);
    EXPECT_EQ(layer->state, kMenu9Opening);  // open, with the default slide still to run
    EXPECT_EQ(layer->finalWidth, 1920.0f);
    EXPECT_EQ(layer->finalHeight, 1080.0f);
  }
  const std::vector<std::string> loads = h.textures().Loads();
  ASSERT_EQ(loads.size(), 3u);
  EXPECT_NE(loads[0].find("system/menu9_00.itp"), std::string::npos);
  EXPECT_NE(loads[1].find("system/menu9_01.itp"), std::string::npos);
  EXPECT_NE(loads[2].find("system/ui_win.itp"), std::string::npos);
  int32_t slots[3];
  for (int32_t i = 0; i < 3; ++i) {
    slots[i] = s->systemTextures[i];
    EXPECT_GE(slots[i], 0);
    EXPECT_TRUE(h.textures().keep[slots[i]] == 2);
  }
  EXPECT_EQ(s->menuEffect, 0x5EF1u);
  const std::vector<EffectRequest> files = h.Effects(kEffectRequestLoadFile);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(std::string(files[0].path).find("efx_ze9/efx_menu.efh"), std::string::npos);
  int32_t words[9];
  float floats[3];
  std::memcpy(words, s->campMemory, sizeof words);
  std::memcpy(floats, s->campMemory + sizeof words, sizeof floats);
  EXPECT_EQ(std::vector<int32_t>(words, words + 9), (std::vector<int32_t>{0, -1, 0, -1, 0, -2, -1, 1, -1}));
  EXPECT_FLOAT_EQ(floats[0], -0.13089974f);
  EXPECT_FLOAT_EQ(floats[2], 0.46785715f);
  EXPECT_EQ(s->campMemory[48], 0);
  for (const Menu9ScreenEntry& e : s->ring) EXPECT_EQ(e.state, kMenu9EntryFree);
  EXPECT_EQ(Menu9Current(), s);

  OpenShown(s, 2);
  OpenShown(s, 4);
  h.ClearEffects();
  const std::string out = CaptureStdout([&] { Menu9Shutdown(s); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(s->root, nullptr);
  for (CMenu9BaseNode* layer : s->layers) EXPECT_EQ(layer, nullptr);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s->systemTextures[i], -1);
    EXPECT_EQ(h.textures().refCounts[slots[i]], 0) << i;
    EXPECT_FALSE(h.textures().keep[slots[i]] == 2);
  }
  EXPECT_EQ(h.Effects(kEffectRequestReleaseFile).size(), 1u);
  EXPECT_EQ(s->menuEffect, 0u);
  for (const Menu9ScreenEntry& e : s->ring) EXPECT_EQ(e.node, nullptr);
  EXPECT_EQ(Menu9Current(), nullptr);
}

// A sheet that is missing leaves its slot at -1; a system that never started opens nothing.
TEST(Menu9System, MissingSheetsAndAnUnbuiltSystem) {
  Menu9Harness::Options options;
  options.declareSheets = false;
  Menu9Harness h(options);
  for (int32_t slot : h.system()->systemTextures) EXPECT_EQ(slot, -1);
  Menu9System never{};
  EXPECT_EQ(Menu9OpenScreen(&never, 1, 0, false), 0u);
  Menu9UpdateLayer(&never, 1, 1.0f);
  Menu9DrawLayer(&never, 1, 1.0f);
  Menu9SweepLayers(&never, -1, true);
}

// Handles: the tag, the serial and the ring index; a stale or foreign handle finds nothing.
TEST(Menu9System, HandlesNameTheirEntry) {
  Menu9Harness h;
  Menu9System* s = h.system();
  const Menu9ScreenHandle a = Menu9OpenScreen(s, 1, 0, false);
  const Menu9ScreenHandle b = Menu9OpenScreen(s, 1, 1, false);
  EXPECT_EQ(a, 0x9900000000010000ull);
  EXPECT_EQ(b, 0x9900000000020001ull);
  EXPECT_EQ(Menu9ScreenByHandle(s, a), &s->ring[0]);
  EXPECT_EQ(Menu9ScreenByHandle(s, b), &s->ring[1]);
  EXPECT_EQ(Root(s, b)->screenType, 1);
  EXPECT_EQ(Root(s, b)->ringEntry, &s->ring[1]);
  EXPECT_EQ(Menu9ScreenByHandle(s, 0), nullptr);
  EXPECT_EQ(Menu9ScreenByHandle(s, a ^ (1ull << 60)), nullptr);          // another tag
  EXPECT_EQ(Menu9ScreenByHandle(s, (a & ~0xFFFFull) | 64), nullptr);     // no such index
  EXPECT_EQ(Menu9ScreenByHandle(s, a + (1ull << 16)), nullptr);          // another serial
  // The serial wraps past its largest value to 1, never 0.
  s->serialCounter = ~0ull;
  const Menu9ScreenHandle c = Menu9OpenScreen(s, 1, 0, false);
  EXPECT_EQ(s->ring[2].serial, 1u);
  EXPECT_EQ(Menu9ScreenByHandle(s, c), &s->ring[2]);
}

// 64 screens fill the ring; the 65th logs and gets no handle.
TEST(Menu9System, TheRingHoldsSixtyFourScreens) {
  Menu9Harness h;
  Menu9System* s = h.system();
  for (int32_t i = 0; i < kMenu9RingEntries; ++i) ASSERT_NE(Menu9OpenScreen(s, 1, 0, false), 0u) << i;
  Menu9ScreenHandle extra = 1;
  EXPECT_EQ(CaptureStdout([&] { extra = Menu9OpenScreen(s, 1, 0, false); }), "!Err! Menu9 state is full\n\n");
  EXPECT_EQ(extra, 0u);
}

// A removed screen's result stays readable through its handle until the ring hands the entry
// out again: with every other entry free, at the 64th open after it.
TEST(Menu9System, ARemovedScreensResultOutlivesItsRoot) {
  Menu9Harness h;
  Menu9System* s = h.system();
  const Menu9ScreenHandle a = OpenShown(s, 1);
  Menu9ScreenEntry* e = Menu9ScreenByHandle(s, a);
  e->resultCode = 7;
  e->resultValue = 9;
  Menu9CloseScreen(s, a);
  ASSERT_EQ(Menu9ScreenByHandle(s, a), e);
  EXPECT_EQ(e->node, nullptr);
  EXPECT_EQ(e->state, kMenu9EntryFree);
  EXPECT_EQ(e->resultCode, 7);
  for (int32_t i = 0; i < 63; ++i) Menu9CloseScreen(s, Menu9OpenScreen(s, 1, 0, false));
  ASSERT_NE(Menu9ScreenByHandle(s, a), nullptr);
  EXPECT_EQ(Menu9ScreenByHandle(s, a)->resultValue, 9);
  Menu9OpenScreen(s, 1, 0, false);
  EXPECT_EQ(Menu9ScreenByHandle(s, a), nullptr);
  EXPECT_EQ(e->resultCode, 0);
}

// Refused layers and types: 0 at once for a layer outside 0-4 and a negative type; a type above
// 9 and a type no item registered still take a serial and move the cursor.
TEST(Menu9System, BadLayersAndTypesGiveNoHandle) {
  Menu9Harness h;
  Menu9System* s = h.system();
  for (int32_t layer : {-1, 5, 1000}) EXPECT_EQ(Menu9OpenScreen(s, layer, 0, false), 0u) << layer;
  EXPECT_EQ(Menu9OpenScreen(s, 1, -1, true), 0u);
  EXPECT_EQ(s->serialCounter, 0u);
  EXPECT_EQ(s->ringCursor, 0);
  EXPECT_EQ(Menu9OpenScreen(s, 1, 10, false), 0u);
  EXPECT_EQ(Menu9OpenScreen(s, 1, 4, false), 0u);  // the shop's root is not registered
  EXPECT_EQ(s->serialCounter, 2u);
  EXPECT_EQ(s->ringCursor, 2);
  for (const Menu9ScreenEntry& e : s->ring) EXPECT_EQ(e.state, kMenu9EntryFree);
  EXPECT_EQ(s->layers[1]->firstChild, nullptr);
  // The update and the sweep ignore layers they do not have.
  Menu9UpdateLayer(s, 7, 1.0f);
  Menu9UpdateLayer(s, -2, 1.0f);
  Menu9SweepLayers(s, 9, true);
  Menu9DrawLayer(s, -1, 1.0f);
}

// closeSame closes every screen of the type in the layer, one by one and without animation;
// screens of other types and other layers stay.
TEST(Menu9System, CloseSameClosesEveryScreenOfTheType) {
  Menu9Harness h;
  Menu9System* s = h.system();
  const Menu9ScreenHandle first = OpenShown(s, 1, 1);
  const Menu9ScreenHandle second = OpenShown(s, 1, 1);
  const Menu9ScreenHandle other = OpenShown(s, 1, 2);
  const Menu9ScreenHandle elsewhere = OpenShown(s, 2, 1);
  const Menu9ScreenHandle fresh = Menu9OpenScreen(s, 1, 1, true);
  EXPECT_EQ(Root(s, first), nullptr);
  EXPECT_EQ(Root(s, second), nullptr);
  EXPECT_NE(Root(s, other), nullptr);
  EXPECT_NE(Root(s, elsewhere), nullptr);
  EXPECT_EQ(s->layers[1]->firstChild, Root(s, other));
  EXPECT_EQ(Root(s, other)->next, Root(s, fresh));
  // A node claiming an entry that names another root is not closed through it, and the search
  // for screens of its type ends.
  auto* stray = new Menu9ProbeNode("stray");
  stray->screenType = 3;
  stray->ringEntry = Menu9ScreenByHandle(s, fresh);
  Menu9AppendChild(s->layers[1], stray);
  Menu9OpenScreen(s, 1, 3, true);
  EXPECT_EQ(stray->parent, s->layers[1]);
  EXPECT_NE(Root(s, fresh), nullptr);
  stray->ringEntry = nullptr;
}

// Only the oldest screen of a layer is swept: one closed behind an older open one waits for it;
// a root closed with mode 2 is parked under layer 4 and keeps its entry.
TEST(Menu9System, SweepOrderAndParking) {
  Menu9Harness h;
  Menu9System* s = h.system();
  const Menu9ScreenHandle older = OpenShown(s, 1);
  const Menu9ScreenHandle newer = OpenShown(s, 1);
  Root(s, newer)->CloseTree(1, true, false, 0);
  h.Frames(3);
  ASSERT_NE(Root(s, newer), nullptr);
  EXPECT_EQ(Root(s, newer)->state, kMenu9Idle);
  Root(s, older)->CloseTree(1, true, false, 0);
  h.Frame();
  EXPECT_EQ(Root(s, older), nullptr);
  EXPECT_NE(Root(s, newer), nullptr);
  h.Frame();
  EXPECT_EQ(Root(s, newer), nullptr);
  const Menu9ScreenHandle parked = OpenShown(s, 2);
  Root(s, parked)->CloseTree(2, true, false, 0);
  h.Frame();
  ASSERT_NE(Root(s, parked), nullptr);
  EXPECT_EQ(Root(s, parked)->parent, s->layers[4]);
  EXPECT_EQ(s->layers[2]->firstChild, nullptr);
  EXPECT_EQ(Menu9ScreenByHandle(s, parked)->state, kMenu9EntryUsed);
}

// Layer -1 updates every layer and sweeps none; the menu clock moves once per frame.
TEST(Menu9System, UpdatingEveryLayerSweepsNothing) {
  Menu9Harness h;
  Menu9System* s = h.system();
  const Menu9ScreenHandle done = OpenShown(s, 1);
  Root(s, done)->KillTree(true, 0);
  auto* probe = new Menu9ProbeNode("probe");
  Menu9AppendChild(s->layers[3], probe);
  h.canvas().frame = 5;
  Menu9UpdateLayer(s, -1, 0.5f);
  Menu9UpdateLayer(s, -1, 0.5f);
  EXPECT_NE(Root(s, done), nullptr);
  EXPECT_EQ(probe->updates, 2);
  EXPECT_DOUBLE_EQ(Menu9Clock(), 0.5);
  h.Frame();  // three layer updates in one frame
  EXPECT_DOUBLE_EQ(Menu9Clock(), 1.5);
  EXPECT_EQ(Root(s, done), nullptr);
}

// The scene teardown's close empties every layer at once, parked screens included.
TEST(Menu9System, ClosingAllLayersRemovesEveryScreen) {
  Menu9Harness h;
  Menu9System* s = h.system();
  std::vector<Menu9ScreenHandle> handles;
  for (int32_t layer : {0, 1, 1, 2, 3}) handles.push_back(OpenShown(s, layer));
  Root(s, handles[3])->CloseTree(2, true, true, 0);
  h.Frame();
  ASSERT_EQ(Root(s, handles[3])->parent, s->layers[4]);
  EXPECT_EQ(h.game()->menuLayer, &s->layerRecord);
  EXPECT_EQ(s->layerRecord.active, 1);
  Menu9CloseAllLayers(s);
  for (Menu9ScreenHandle handle : handles) EXPECT_EQ(Root(s, handle), nullptr);
  for (CMenu9BaseNode* layer : s->layers) EXPECT_EQ(layer->firstChild, nullptr);
  EXPECT_EQ(h.game()->menuLayer, nullptr);
}

// Layer 1's screens are found by their root's class id; other layers' are not.
TEST(Menu9System, FindScreenLooksInLayerOne) {
  Menu9Harness h;
  RegisterFakeRoots();
  Menu9System* s = h.system();
  EXPECT_EQ(Menu9FindScreen(s, kMenu9ClassShopEnter), nullptr);
  const Menu9ScreenHandle shop = Menu9OpenScreen(s, 1, 3, false);
  Menu9OpenScreen(s, 2, 5, false);
  EXPECT_EQ(Menu9FindScreen(s, kMenu9ClassShopEnter), Menu9ScreenByHandle(s, shop));  // idle still counts
  EXPECT_EQ(Menu9FindScreen(s, kMenu9ClassCamp), nullptr);
}

// The openers write the registered root's request and open it; a root of another class is
// refused.
TEST(Menu9System, OpenersFillTheirRootsRequests) {
  Menu9Harness h;
  RegisterFakeRoots();
  Menu9System* s = h.system();
  s->campMemory[100] = 0x42;
  GetUiLayout()->menuFlag = 0;
  const Menu9ScreenHandle camp = Menu9OpenCampMenu(s, 3, nullptr);
  auto* root = static_cast<FakeCampRoot*>(Root(s, camp));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->request.startPage, 3);
  EXPECT_EQ(std::vector<int32_t>(root->request.values, root->request.values + 4),
            (std::vector<int32_t>{-1, 0, -1, -1}));
  EXPECT_EQ(root->request.flag, 0);
  EXPECT_EQ(root->request.memory[100], 0x42);
  EXPECT_EQ(root->derived, 1);
  EXPECT_EQ(root->state, kMenu9Opening);
  EXPECT_EQ(GetUiLayout()->menuFlag, 1);
  const CampMenuRequest request{{-1, 0, 2, -1}, 1};
  const Menu9ScreenHandle again = Menu9OpenCampMenu(s, 6, &request);
  EXPECT_EQ(Root(s, camp), nullptr);  // closeSame
  root = static_cast<FakeCampRoot*>(Root(s, again));
  EXPECT_EQ(root->request.values[2], 2);
  EXPECT_EQ(root->request.flag, 1);
  GetUiLayout()->menuFlag = 0;

  const Menu9ScreenHandle rematch = Menu9OpenRematch(s, 4, -1);
  auto* stage = static_cast<FakeRematchRoot*>(Root(s, rematch));
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(stage->request.a, 4);
  EXPECT_EQ(stage->request.b, -1);

  ShopEnterRequest& rows = GetShopEnterRequest();
  rows.count = 2;
  std::strcpy(rows.items[0].text, "T5");
  rows.items[0].value = 11;
  std::strcpy(rows.items[1].text, "T6");
  rows.items[1].value = 12;
  ASSERT_TRUE(Menu9OpenShopEnter(s, 8, 9, -1.0f, 300.0f, 640.0f, 200.0f, true));
  auto* shop = static_cast<FakeShopEnterRoot*>(Menu9FindScreen(s, kMenu9ClassShopEnter)->node);
  EXPECT_EQ(shop->request.a, 8);
  EXPECT_EQ(shop->request.flag, 1);
  ASSERT_EQ(shop->request.count, 2);
  EXPECT_STREQ(shop->request.rows[1].name, "T6");
  EXPECT_EQ(shop->request.rows[1].id, 12);
  EXPECT_EQ(shop->anchorX, 10);
  EXPECT_EQ(shop->x, 96.0f);
  EXPECT_EQ(shop->y, 300.0f);
  EXPECT_EQ(shop->width, 640.0f);
  EXPECT_NE(shop->state, kMenu9Idle);
  rows.count = 0;

  // A registered root of the wrong class is not what the opener asked for.
  Menu9ScreenClass wrong;
  wrong.create = []() -> CMenu9BaseNode* { return new CMenu9ScreenRootNullBase; };
  Menu9RegisterScreen(7, wrong);
  EXPECT_EQ(Menu9OpenRematch(s, 1, 2), 0u);
  Menu9RegisterScreen(5, Menu9ScreenClass{});
  EXPECT_EQ(Menu9OpenCampMenu(s, 0, nullptr), 0u);
}

// The first full-screen root of layer 2 restarts effect group 0 and draws its own background;
// one opened over it does neither.
TEST(Menu9System, FirstScreenOfLayerTwo) {
  Menu9Harness h;
  RegisterFakeRoots();
  Menu9System* s = h.system();
  h.ClearEffects();
  auto* camp = static_cast<FakeCampRoot*>(Root(s, Menu9OpenCampMenu(s, 0, nullptr)));
  EXPECT_EQ(camp->firstInLayer2, 1);
  EXPECT_EQ(h.Effects(kEffectRequestRestartGroup0).size(), 1u);
  auto* over = static_cast<FakeRematchRoot*>(Root(s, Menu9OpenRematch(s, 1, 1)));
  EXPECT_EQ(over->firstInLayer2, 0);
  EXPECT_EQ(h.Effects(kEffectRequestRestartGroup0).size(), 1u);
  CMenu9ScreenRootNullBase loose;
  EXPECT_EQ(loose.firstInLayer2, 0);
  // Without a system every root counts as the first.
  GetMenu9Area().system = nullptr;
  CMenu9ScreenRootNullBase alone;
  GetMenu9Area().system = s;
  EXPECT_EQ(alone.firstInLayer2, 1);
}

// A plain group root is collected by the draw pass but draws nothing of its own.
TEST(Menu9System, NullBaseDrawsNothing) {
  Menu9Harness h;
  OpenShown(h.system(), 1);
  h.canvas().recordStates = false;
  h.Frame();
  EXPECT_EQ(h.DrawList(), "");
  h.canvas().recordStates = true;
  EXPECT_NE(h.DrawLayer(1), "");  // the states are set: it was collected
}
