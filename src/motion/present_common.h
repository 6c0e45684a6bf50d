// Helpers the effect, sound and presentation command files share.
#pragma once
#include <cmath>
#include <cstdint>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "party/party_members.h"
#include "game/game_context.h"
#include "model/node.h"

namespace motion_present {

constexpr float kDeg = 0.0174533f;
constexpr uint32_t kGlobalEffects = 0x1000000u;

inline MotionPresentHooks& Hooks() { return GetCharaArea().motion.present; }
inline MotionPresentState& State() { return GetCharaArea().motion.presentState; }
inline float ArgF(const MotionCommandContext& ctx, int32_t i) { return ScriptArgFloat(ctx.args[i]); }
inline int32_t ArgI(const MotionCommandContext& ctx, int32_t i) { return ScriptArgInt(ctx.args[i]); }
inline const char* ArgT(const MotionCommandContext& ctx, int32_t i) { return ctx.args[i].text; }
inline AnimSlot& Running(MotionCommandContext& ctx) { return ctx.slots[ctx.slotIndex]; }

// The slot filter: during a layered motion only -1 or the running slot's index admits.
inline bool FilterAdmits(const CCharMgr* c, const MotionCommandContext& ctx, int32_t filter) {
  return !c->m_anim[1].subMotionNode || filter == -1 || filter == ctx.slotIndex;
}
inline bool FirstSlot(const CCharMgr* c, const MotionCommandContext& ctx) {
  return ctx.slots == c->m_anim && ctx.slotIndex == 0;
}

inline GameContext* Game() { return GetCharaArea().game; }
inline GameScene* Scene() { return Game() ? Game()->scene : nullptr; }
inline bool GlobalEffectsOn() {
  const GameContext* g = Game();
  return g && (g->sceneState & kGlobalEffects) != 0;
}

inline bool ActivePlayerChr(CCharMgr* c) { return IsActivePlayerChr(c); }
inline bool NoEffectsWord(CCharMgr* c) { return Hooks().noEffects && Hooks().noEffects(c); }

// A player character whose member record forbids effects while the global switch is off, an
// inactive placed object, or a member that may not act: nothing is spawned nor played.
inline bool EffectsBarred(CCharMgr* c) {
  if (c->m_kind == 1 && !GlobalEffectsOn() && NoEffectsWord(c)) return true;
  return c->m_active == 0 || !ActivePlayerChr(c);
}

inline CNode* ModelNode(CCharMgr* c, const char* name) {
  if (!c->m_model || !name || !name[0]) return nullptr;
  int32_t n = 0;
  return name[0] == '@' ? c->m_model->FindNodePrefix(name + 1, &n) : c->m_model->FindNode(name, &n);
}

}  // namespace motion_present
