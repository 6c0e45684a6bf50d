// The defence-item screen with scripted input over the fixture items, and its 3D view with a
// fake model source: a rank-up applies only once the next model is up (or is known not to come),
// refusals, the bag-only material check, a failed rank-up, the voices, and the view's delay,
// request releases and node keywords on a model built from hand-made bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effect/effect_area.h"
#include "menu9/dialogs.h"
#include "menu9/material_list.h"
#include "menus/defence_screen.h"
#include "menus/menus_area.h"
#include "model/node.h"
#include "platform/click_regions.h"
#include "platform/platform_interface.h"
#include "support/defence_item_world.h"
#include "support/sound_trace.h"
#include "writers/it3_writer.h"

namespace defence_screen_test {
namespace {

// The model file every request gets: a root with an arm bone and a body mesh node.
it3::Bytes ModelFile() {
  std::vector<it3::NodeSpec> nodes(3);
  nodes[0].name = "root";
  nodes[0].children = {"bone_Arm", "Mesh_body"};
  nodes[1].name = "bone_Arm";
  nodes[2].name = "Mesh_body";
  return it3::ModelBytes(nodes);
}

// What the fake loader saw and what it answers.
struct FakeModels {
  std::vector<std::string> requests, unuses, builds;
  std::map<std::string, bool> ready;  // a file not listed is ready
  bool failBuild = false;
  it3::Bytes bytes = ModelFile();
  // The view's render target: its slot and how often it was bound and let go.
  int32_t targetSlot = 77;
  int32_t binds = 0, unbinds = 0;
};
FakeModels* g_models = nullptr;

DefenceViewLoader FakeLoader() {
  DefenceViewLoader l = DefaultDefenceViewLoader();
  l.request = [](const char* file) {
    g_models->requests.emplace_back(file);
    return true;
  };
  l.unuse = [](const char* file) { g_models->unuses.emplace_back(file); };
  l.take = [](const char* file, const uint8_t** data, uint64_t* size) {
    auto it = g_models->ready.find(file);
    if (it != g_models->ready.end() && !it->second) return false;
    *data = g_models->bytes.data();
    *size = g_models->bytes.size();
    return true;
  };
  l.build = [](const char* file, const uint8_t* data, uint64_t size) -> CNode* {
    g_models->builds.emplace_back(file);
    if (g_models->failBuild) return nullptr;
    return DefaultDefenceViewLoader().build(file, data, size);
  };
  l.bindTarget = [] {
    ++g_models->binds;
    return g_models->targetSlot;
  };
  l.unbindTarget = [] { ++g_models->unbinds; };
  return l;
}

MenuInputFrame Pad(int32_t slot) {
  MenuInputFrame f;
  f.triggered = {slot};
  return f;
}

struct DefenceScreenWorld : DefenceItemWorld {
  SoundTraceEngine sound;
  FakeModels models;
  std::vector<int32_t> voices;
  DefenceViewLoader savedLoader;
  void (*savedVoice)(int32_t) = nullptr;
  DefenceScreenWorld() {
    DefenceRegisterScreen();
    g_models = &models;
    savedLoader = GetMenusArea().defenceLoader;
    GetMenusArea().defenceLoader = FakeLoader();
    savedVoice = GetMenusArea().sideMenuVoice;
    static std::vector<int32_t>* sink = nullptr;
    sink = &voices;
    GetMenusArea().sideMenuVoice = [](int32_t key) { sink->push_back(key); };
    ResetSoundCalls();
  }
  ~DefenceScreenWorld() {
    GetMenusArea().defenceLoader = savedLoader;
    GetMenusArea().sideMenuVoice = savedVoice;
    g_models = nullptr;
  }
  CMenu9KessDefenceRootNull* Open() {
    EXPECT_NE(DefenceOpen(h.scene()), nullptr);
    CMenu9BaseNode* n = Menu9FindByClassId(h.system()->layers[2]->firstChild, kMenu9ClassDefence, 0, 7, 1);
    h.Frames(3);
    return static_cast<CMenu9KessDefenceRootNull*>(n);
  }
  void Step(const MenuInputFrame& f) {
    h.Frame(f);
    h.Frames(3);
  }
  static std::vector<int32_t> Played() { return SoundTraceEngine::Numbers(kSoundCallPlaySE3D); }
  static bool PlayedSe(int32_t n) {
    for (int32_t s : Played())
      if (s == n) return true;
    return false;
  }
};

TEST(DefenceScreen, YesAppliesOnlyOnceTheNextModelIsUp) {
  DefenceScreenWorld w;
  w.models.ready["model/def934.it3"] = false;
  CMenu9KessDefenceRootNull* root = w.Open();
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->itemList, nullptr);
  EXPECT_EQ(root->info->record->item, 933);
  w.Step(Pad(12));
  ASSERT_NE(root->question, nullptr);
  w.Step(Pad(12));  // yes
  EXPECT_EQ(root->rankupPending, 1);
  w.h.Frames(12);
  EXPECT_EQ(w.Nibble(0, 4), 0) << "nothing is written while the model loads";
  EXPECT_EQ(w.w.Bag(DefenceItemWorld::kOre), 5);
  w.models.ready["model/def934.it3"] = true;
  w.h.Frames(2);
  EXPECT_EQ(root->rankupPending, 0);
  EXPECT_EQ(w.Nibble(0, 4), 1);
  EXPECT_EQ(w.w.Bag(DefenceItemWorld::kOre), 4);
  EXPECT_NE(root->resultPopup, nullptr);
  EXPECT_NE(root->status, nullptr);
  EXPECT_STREQ(root->resultText, "T1265");
  EXPECT_TRUE(DefenceScreenWorld::PlayedSe(1044));
  // Closing the result goes back to the list on the ranked item.
  w.Step(Pad(12));
  ASSERT_NE(root->itemList, nullptr);
  EXPECT_EQ(root->itemList->RecordOfRow(0)->item, 934);
}

TEST(DefenceScreen, ClosingBeforeTheModelIsUpAppliesNothing) {
  DefenceScreenWorld w;
  w.models.ready["model/def934.it3"] = false;
  CMenu9KessDefenceRootNull* root = w.Open();
  ASSERT_NE(root, nullptr);
  w.Step(Pad(12));
  w.Step(Pad(12));
  ASSERT_EQ(root->rankupPending, 1);
  root->CloseTree(kMenu9CloseDelete, true, false, 0);
  w.models.ready["model/def934.it3"] = true;
  w.h.Frames(30);
  EXPECT_EQ(w.Nibble(0, 4), 0);
  EXPECT_EQ(w.w.Bag(DefenceItemWorld::kOre), 5);
}

TEST(DefenceScreen, RankUpAlsoCompletesWhenTheNextModelNeverComes) {
  struct Case {
    const char* name;
    bool noModelName;
    bool failBuild;
  };
  for (const Case& c : {Case{"no model name", true, false}, Case{"model fails to build", false, true}}) {
    DefenceScreenWorld w;
    if (c.noModelName) w.Detail(934)->eventName = "";
    CMenu9KessDefenceRootNull* root = w.Open();
    ASSERT_NE(root, nullptr) << c.name;
    w.models.failBuild = c.failBuild;
    w.Step(Pad(12));
    w.Step(Pad(12));
    w.h.Frames(10);
    EXPECT_EQ(root->rankupPending, 0) << c.name;
    EXPECT_EQ(w.Nibble(0, 4), 1) << c.name;
    EXPECT_NE(root->resultPopup, nullptr) << c.name;
    EXPECT_NE(root->status, nullptr) << c.name;
  }
}

TEST(DefenceScreen, RefusalsShowTheirTextAndAskNothing) {
  struct Case {
    const char* name;
    int32_t level;       // kind 0's level
    bool dropRecipe;
    int32_t bag;
    const char* text;
  };
  const Case cases[] = {
      {"at the top", 8, false, 5, "T1285"},
      {"no recipe", 2, true, 5, "T1286"},
      {"too few materials", 2, false, 0, "T1286"},
  };
  for (const Case& c : cases) {
    DefenceScreenWorld w;
    w.SetState(0, 1, c.level);
    w.w.Bag(DefenceItemWorld::kOre) = static_cast<int16_t>(c.bag);
    CMenu9KessDefenceRootNull* root = w.Open();
    ASSERT_NE(root, nullptr) << c.name;
    if (c.dropRecipe)
      for (int32_t i = 0; i < root->table.count; ++i) root->table.records[i].recipe = nullptr;
    ResetSoundCalls();
    w.Step(Pad(12));
    EXPECT_EQ(root->question, nullptr) << c.name;
    ASSERT_NE(root->messagePopup, nullptr) << c.name;
    EXPECT_STREQ(root->messagePopup->message, c.text) << c.name;
    EXPECT_TRUE(DefenceScreenWorld::PlayedSe(1005)) << c.name;
    w.Step(Pad(12));
    EXPECT_EQ(root->messagePopup, nullptr) << c.name;
  }
}

TEST(DefenceScreen, OnlyTheBagCountsForTheMaterialsThoughTheListShowsAllHeld) {
  DefenceScreenWorld w;
  w.w.Bag(DefenceItemWorld::kOre) = 0;
  w.h.Flag(kJoinFlagBase + 0) = 1;
  w.h.scene()->save.members[0].equipment[4] = static_cast<int16_t>(DefenceItemWorld::kOre);
  CMenu9KessDefenceRootNull* root = w.Open();
  ASSERT_NE(root, nullptr);
  CMenu9MaterialListObj* materials = root->info->materials;
  ASSERT_NE(materials, nullptr);
  ASSERT_NE(materials->first, nullptr);
  EXPECT_EQ(materials->first->have, 1);
  w.Step(Pad(12));
  EXPECT_EQ(root->question, nullptr);
  ASSERT_NE(root->messagePopup, nullptr);
  EXPECT_STREQ(root->messagePopup->message, "T1286");
}

TEST(DefenceScreen, AFailedRankUpTakesNothingAndStillShowsThePanels) {
  DefenceScreenWorld w;
  // Kind 0 has no record above level 0: the rank-up finds no next rank.
  for (int32_t item = 934; item <= 941; ++item) w.w.Item(item, 130, "plain");
  CMenu9KessDefenceRootNull* root = w.Open();
  ASSERT_NE(root, nullptr);
  w.Step(Pad(12));
  ASSERT_NE(root->question, nullptr);
  w.Step(Pad(12));
  w.h.Frames(10);
  EXPECT_EQ(root->rankupPending, 0);
  EXPECT_EQ(w.Nibble(0, 4), 0);
  EXPECT_EQ(w.w.Bag(DefenceItemWorld::kOre), 5);
  EXPECT_NE(root->resultPopup, nullptr);
  EXPECT_NE(root->status, nullptr);
}

TEST(DefenceScreen, VoicesPlayUnlessFlag765IsSet) {
  for (bool quiet : {false, true}) {
    DefenceScreenWorld w;
    w.h.Flag(765) = quiet ? 1 : 0;
    CMenu9KessDefenceRootNull* root = w.Open();
    ASSERT_NE(root, nullptr);
    w.Step(Pad(12));
    w.Step(Pad(12));
    w.h.Frames(10);
    w.Step(Pad(12));
    w.Step(Pad(13));
    w.h.Frames(10);
    if (quiet) {
      EXPECT_TRUE(w.voices.empty());
    } else {
      EXPECT_EQ(w.voices, (std::vector<int32_t>{102, 104, 105, 103}));
    }
  }
}

TEST(DefenceScreen, AClickOnARowMovesTheCursorThereThenDecides) {
  DefenceScreenWorld w;
  CMenu9KessDefenceRootNull* root = w.Open();
  ASSERT_NE(root, nullptr);
  ASSERT_GE(root->itemList->rowCount, 2);
  const DefenceItemRecord* second = root->itemList->RecordOfRow(1);
  GetClickRegionRegistry().enabled = 1;  // the game's mouse option
  root->OnMessage(root->itemList, kMenu9MsgPointer, Menu9Payload{{0, 0}});
  ClickRegionGroup& group = GetClickRegionRegistry().groups[kDefenceClickGroup];
  auto click = group.regions.find(MouseMenuItemID{101, 1});
  ASSERT_NE(click, group.regions.end());
  EXPECT_NE(group.regions.find(MouseMenuItemID{101, 0}), group.regions.end());
  // A copy: the decide may rebuild the group the region lives in.
  const MouseMenuItemID id = click->first;
  const MouseMenuItem item = click->second;
  item.callback(id, item);
  EXPECT_EQ(root->selected, second);
  EXPECT_EQ(root->keptCursor, 1);
  EXPECT_NE(root->question, nullptr);
  ResetClickRegionRegistry();
}

// ---- The 3D view ---------------------------------------------------------------------------------

struct ViewWorld : DefenceScreenWorld {
  Menu9ProbeNode* probe = nullptr;
  CMenu9KessDefenceItem3DObj* view = nullptr;
  std::vector<DefenceItemRecord> records;
  ViewWorld() {
    probe = new Menu9ProbeNode("probe");
    Menu9AppendChild(h.system()->layers[2], probe);
    view = new CMenu9KessDefenceItem3DObj();
    Menu9AppendChild(h.system()->layers[2], view);
    view->listener = probe;
    records.resize(3);
    for (int32_t i = 0; i < 3; ++i) {
      DefenceItemRecord& r = records[static_cast<size_t>(i)];
      r = DefenceItemRecord{};
      std::snprintf(r.model, sizeof r.model, "model/view%d.it3", i);
      r.cameraDistance = 6.0f;
    }
  }
  // The view names its record's model file: it lets go before the records do.
  ~ViewWorld() { view->SetRecord(nullptr, 0.0f); }
  int32_t Ready() {
    int32_t n = 0;
    for (const auto& m : probe->messages) n += m.code == kDefenceViewReady ? 1 : 0;
    return n;
  }
};

TEST(DefenceItemView, DelaySixBuildsNoSoonerAndAnnouncesInTheSameStep) {
  ViewWorld w;
  w.view->SetRecord(&w.records[0], 6.0f);
  for (int32_t i = 0; i < 6; ++i) {
    w.view->UpdateModel(1.0f);
    EXPECT_EQ(w.view->built, nullptr) << i;
    EXPECT_EQ(w.Ready(), 0) << i;
  }
  w.view->UpdateModel(1.0f);
  ASSERT_NE(w.view->built, nullptr);
  EXPECT_EQ(w.Ready(), 1);
  EXPECT_EQ(w.probe->messages.back().payload.values[0], 1);
  EXPECT_EQ(w.view->fade, 0.0f);
  w.view->UpdateModel(1.0f);
  EXPECT_EQ(w.Ready(), 1);
  EXPECT_FLOAT_EQ(w.view->fade, 0.2f);
}

TEST(DefenceItemView, RapidSwitchesReleaseEachRequestAndBuildOnlyTheLast) {
  ViewWorld w;
  for (auto& r : w.records) w.view->SetRecord(&r, 0.0f);
  EXPECT_EQ(w.models.requests, (std::vector<std::string>{"model/view0.it3", "model/view1.it3", "model/view2.it3"}));
  EXPECT_EQ(w.models.unuses, (std::vector<std::string>{"model/view0.it3", "model/view1.it3"}));
  w.view->UpdateModel(1.0f);
  EXPECT_EQ(w.models.builds, (std::vector<std::string>{"model/view2.it3"}));
  w.view->SetRecord(nullptr, 0.0f);
  EXPECT_EQ(w.models.unuses.back(), "model/view2.it3");
  EXPECT_EQ(w.view->built, nullptr);
}

TEST(DefenceItemView, KeywordNodesFollowTheTimerHideAndMatchByPrefix) {
  ViewWorld w;
  DefenceItemRecord& r = w.records[0];
  ParseDefenceNodeKeywords(&r, "@Bone_ #hide MESH_BODY");
  w.view->SetRecord(&r, 0.0f);
  w.view->UpdateModel(1.0f);
  CNode* model = w.view->built;
  ASSERT_NE(model, nullptr);
  int32_t counter = 0;
  CNode* arm = model->FindNode("bone_Arm", &counter);
  counter = 0;
  CNode* body = model->FindNode("Mesh_body", &counter);
  ASSERT_NE(arm, nullptr);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(arm->m_timesrc, &w.view->timer);
  EXPECT_NE(body->m_state & 0x20u, 0u);
  EXPECT_EQ(arm->m_state & 0x20u, 0u);
}

TEST(DefenceItemView, ARecordWithoutModelStaysEmptyAndIsAnnouncedOnlyForARankUp) {
  ViewWorld w;
  DefenceItemRecord& r = w.records[0];
  r.model[0] = '\0';
  w.view->SetRecord(&r, 0.0f);
  w.view->UpdateModel(1.0f);
  EXPECT_EQ(w.view->built, nullptr);
  EXPECT_EQ(w.Ready(), 0);
  EXPECT_TRUE(w.models.requests.empty());
  w.view->SetRecord(&r, 2.0f);
  w.view->announceEmpty = 1;
  w.view->UpdateModel(1.0f);
  w.view->UpdateModel(1.0f);
  EXPECT_EQ(w.Ready(), 0);
  w.view->UpdateModel(1.0f);
  EXPECT_EQ(w.Ready(), 1);
}

// Open, built and faded in at once.
void ShowBuilt(CMenu9KessDefenceItem3DObj* view, const DefenceItemRecord* record) {
  view->OpenTree(true, true, true, 0);
  view->TweenStep(0.0f);
  view->Layout();
  view->SetRecord(record, 0.0f);
  for (int32_t i = 0; i < 6; ++i) view->UpdateModel(1.0f);
}

// An item not obtained is drawn into the view's target, and that picture at half grey over the
// node; an obtained one straight, without the target.
TEST(DefenceItemView, AnItemNotObtainedIsTheTargetsPictureDarkened) {
  ViewWorld w;
  w.view->JumpPos(100.0f, 200.0f);
  w.view->JumpSize(400.0f, 300.0f);
  w.view->TweenStep(0.0f);
  w.view->Layout();
  w.records[0].level = -1;
  ShowBuilt(w.view, &w.records[0]);
  ASSERT_NE(w.view->built, nullptr);
  ASSERT_EQ(w.view->fade, 1.0f);
  w.h.canvas().quads.clear();
  w.view->OnDraw(1.0f);
  EXPECT_EQ(w.models.binds, 1);
  EXPECT_EQ(w.models.unbinds, 1);
  std::vector<const RecordingMenu9Canvas::Quad*> shape;
  for (const auto& q : w.h.canvas().quads)
    if (q.slot == 77) shape.push_back(&q);
  ASSERT_EQ(shape.size(), 1u);
  float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
  for (const Menu9Vertex& v : shape[0]->vertices) {
    left = std::min(left, v.x), right = std::max(right, v.x);
    top = std::min(top, v.y), bottom = std::max(bottom, v.y);
    EXPECT_FLOAT_EQ(v.u, v.x / 1920.0f);
    EXPECT_FLOAT_EQ(v.v, v.y / 1080.0f);
    EXPECT_EQ(v.r, 127);
    EXPECT_EQ(v.g, 127);
    EXPECT_EQ(v.b, 127);
  }
  EXPECT_FLOAT_EQ(left, w.view->absX);
  EXPECT_FLOAT_EQ(top, w.view->absY);
  EXPECT_FLOAT_EQ(right, w.view->absX + w.view->finalWidth);
  EXPECT_FLOAT_EQ(bottom, w.view->absY + w.view->finalHeight);
  EXPECT_GT(w.view->finalWidth, 0.0f);

  w.records[1].level = 0;
  ShowBuilt(w.view, &w.records[1]);
  w.h.canvas().quads.clear();
  w.view->OnDraw(1.0f);
  EXPECT_EQ(w.models.binds, 1);
  for (const auto& q : w.h.canvas().quads) EXPECT_NE(q.slot, 77);
}

// The view steps its own effect group (1 under layer 2, 0 under another layer) each update, and
// draws effect layer 0 before the model and 1-6 after it, two passes each.
TEST(DefenceItemView, RunsItsOwnEffectGroupAndDrawsItsLayersAroundTheModel) {
  ViewWorld w;
  ShowBuilt(w.view, &w.records[0]);
  w.h.ClearEffects();
  w.view->OnUpdate(1.0f);
  std::vector<EffectRequest> updates = w.h.Effects(kEffectRequestUpdate);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].mode, 1);
  EXPECT_EQ(updates[0].effectId, 7);
  const std::vector<EffectRequest> all = w.h.Effects();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().kind, kEffectRequestSync);

  w.h.ClearEffects();
  w.view->OnDraw(1.0f);
  const std::vector<EffectRequest> draws = w.h.Effects(kEffectRequestDrawLayer);
  ASSERT_EQ(draws.size(), 14u);
  for (size_t i = 0; i < draws.size(); ++i) {
    EXPECT_EQ(draws[i].layer.layer, 1) << i;  // the group
    EXPECT_EQ(draws[i].layer.group, static_cast<int32_t>(i / 2)) << i;  // the draw layer
    EXPECT_EQ(draws[i].layer.flag, static_cast<int32_t>(i % 2)) << i;   // the pass
  }

  auto* other = new CMenu9KessDefenceItem3DObj();
  Menu9AppendChild(w.h.system()->layers[0], other);
  w.h.ClearEffects();
  other->OnUpdate(1.0f);
  updates = w.h.Effects(kEffectRequestUpdate);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].mode, 0);
}

}  // namespace
}  // namespace defence_screen_test
