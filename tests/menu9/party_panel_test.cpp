// The menus' party panel as the party code refreshes it: the member textures whose names changed
// are let go, and the panel and its first child's whole subtree carry the refresh bits.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/game_context.h"
#include "game/party_panel.h"
#include "menu9/party_panel.h"

namespace {

TEST(Menu9PartyPanel, ARefreshDropsChangedTexturesAndMarksTheTree) {
  auto context = std::make_unique<GameContext>();
  Menu9PartyPanel panel{};
  for (int32_t m = 0; m < kPanelMembers; ++m) {
    std::strcpy(panel.textures[m], "face_a");
    panel.slots[m] = 100 + m;
  }
  // Member 2's face is another now; the others keep theirs.
  panel.memberTexture = [](GameContext*, int32_t m) { return m == 2 ? "face_b" : "face_a"; };
  Menu9Node child, grandchild, sibling;
  panel.node.child = &child;
  child.child = &grandchild;
  child.next = &sibling;
  context->partyPanel = &panel;
  const PartyPanelHooks saved = GetPartyPanelHooks();
  Menu9PartyPanelInstall();
  RefreshPartyPanel(context.get(), 8);
  GetPartyPanelHooks() = saved;
  EXPECT_STREQ(panel.textures[2], "face_b");
  EXPECT_EQ(panel.slots[2], -1);
  EXPECT_EQ(panel.slots[1], 101);
  EXPECT_EQ(panel.node.refresh, 8u);
  EXPECT_EQ(child.refresh, 8u);
  EXPECT_EQ(grandchild.refresh, 8u);
  EXPECT_EQ(sibling.refresh, 0u);  // the child's sibling is no part of its subtree
  // Without a panel the refresh does nothing.
  context->partyPanel = nullptr;
  Menu9PartyPanelInstall();
  RefreshPartyPanel(context.get(), 1);
  GetPartyPanelHooks() = saved;
  EXPECT_EQ(panel.node.refresh, 8u);
}

}  // namespace
