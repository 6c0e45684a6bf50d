#include "menu9/party_panel.h"

#include <cstring>

#include "game/game_context.h"
#include "game/party_panel.h"
#include "libmisc/format.h"
#include "render/texture/tex_mgr.h"

void Menu9MarkSubtree(Menu9Node* node, uint32_t bits, int32_t recursive) {
  if (!node) return;
  node->refresh |= bits;
  if (!recursive) return;
  for (Menu9Node* c = node->child; c; c = c->next) Menu9MarkSubtree(c, bits, 1);
}

void Menu9RefreshPanelTextures(GameContext* context, Menu9PartyPanel* panel, CTexMgr* textures) {
  if (!panel) return;
  for (int32_t m = 0; m < kPanelMembers; ++m) {
    const char* name = panel->memberTexture ? panel->memberTexture(context, m) : nullptr;
    if (!name) name = "";
    if (std::strncmp(name, panel->textures[m], kPanelTextureName - 1) == 0) continue;
    if (panel->slots[m] >= 0 && textures) ReleaseTex(textures, panel->slots[m], 0);
    panel->slots[m] = -1;
    SafeCopyString(panel->textures[m], name, kPanelTextureName);
  }
}

void Menu9PartyPanelInstall() {
  GetPartyPanelHooks().refresh = [](GameContext* context, uint32_t bits) {
    auto* panel = static_cast<Menu9PartyPanel*>(context->partyPanel);
    if (!panel) return;
    Menu9RefreshPanelTextures(context, panel, context->textures);
    panel->node.refresh |= bits;
    if (panel->node.child) Menu9MarkSubtree(panel->node.child, bits, 1);
  };
}
