// Event areas and event nodes sit in the object pool among the characters, with kinds of their
// own (and any kind a script gives them). Every pool walk of the character code must take them
// for what they are: under AddressSanitizer, a character field read from one reads past its
// block.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "chara/char_ai.h"
#include "chara/char_jobs.h"
#include "chara/char_mgr.h"
#include "chara/event_area.h"
#include "chara/route_graph.h"
#include "chara/target_search.h"
#include "field/place_objects.h"
#include "game/scene_hooks.h"
#include "game/scene_jobs.h"
#include "support/ai_world.h"

namespace placed_classes_test {
namespace {

using aiworld::AiChr;
using aiworld::P;

TEST(PlacedClasses, EventAreasAndNodesAmongCharactersAreNoCharacters) {
  aiworld::World w;
  // The leader of a party kind, of no player class (the fake is no player body).
  AiChr* leader = w.Add(1, P(0, 0, 0));
  GetCharaArea().moveHooks.leader = leader;
  AiChr* monster = w.Add(4, P(2, 0, 0));
  // A node of its own kind, a node and an area whose kinds a script set to character roles,
  // and an area of the list's kind: each stands where a character would be found.
  std::vector<CArrangeBase*> others;
  const int32_t nodeKinds[] = {0x8000, 4, 1};
  for (int32_t kind : nodeKinds) {
    CArrangeBase* node = AddArrangeObject(new CEvNode(nullptr));
    ASSERT_NE(node, nullptr);
    node->m_kind = kind;
    others.push_back(node);
  }
  for (int32_t kind : {0x100, 0x4 | 0x100}) {
    CArrangeBase* area = CreateEventArea(0x100);
    ASSERT_NE(area, nullptr);
    area->m_kind = kind;
    std::snprintf(area->m_placeText1, sizeof area->m_placeText1, "ev:area");
    others.push_back(area);
  }
  for (CArrangeBase* o : others) {
    const int32_t kind = o->m_kind;
    SetCharName(o, "placed", "", kind);  // a registration id of its own
    o->m_kind = kind;
    o->m_registered = 1;
    std::snprintf(o->m_scriptLabel, sizeof o->m_scriptLabel, "talk");
    EXPECT_EQ(AsCharMgr(o), nullptr) << o->m_kind;
  }
  EXPECT_EQ(AsCharMgr(static_cast<CArrangeBase*>(monster)), monster);
  EXPECT_EQ(AsEventArea(others[3]), others[3]);
  EXPECT_EQ(AsEventArea(others[0]), nullptr);
  EXPECT_EQ(AsEventArea(static_cast<CArrangeBase*>(monster)), nullptr);

  // The scans: searches, interaction, event areas, removal notices, route release.
  CCharMgr* found = SearchTargetChr(w.scene(), leader, 50.0f, 0xFFFFFFFFu, 0, 1, 1, 0);
  EXPECT_TRUE(found == nullptr || found == monster);
  FindInteractTarget(leader);
  EXPECT_EQ(CheckEventAreas(leader, false, false, nullptr, 0), 0) << "the plain area has no shape";
  NotifyObjectRemoved(monster);
  RouteGraph graph{};
  ReleaseRouteGraph(w.scene(), &graph);
  for (CArrangeBase* o : others) EXPECT_EQ(ResetArrangeById(o->m_objectId), o);

  // The character passes over one list holding every object, and the game's view of them.
  CharJobsInstall();
  std::vector<CharJobEntry> entries;
  for (int32_t i = 0; i < ArrangeCount(); ++i) entries.push_back(CharJobEntry{ArrangeAt(i), AsCharMgr(ArrangeAt(i)), 1});
  CharJobList list{entries.data(), static_cast<int32_t>(entries.size()), 1};
  EXPECT_EQ(SnapshotJob(&list), 0);
  EXPECT_EQ(CharUpdateJob(&list), 0);
  EXPECT_EQ(CharStepJob(&list), 0);
  const ArrangeObjectView& view = GetSceneHooks().arrange;
  for (CArrangeBase* o : others) {
    EXPECT_EQ(view.character(o), nullptr);
    EXPECT_EQ(view.carrier(o), nullptr);
    EXPECT_FALSE(view.hasModel(o));
  }
  for (CArrangeBase* o : others) delete o;
}

}  // namespace
}  // namespace placed_classes_test
