// The front-end pools' reads of the running game: characters, party, boss, placed objects, the
// scene's flags, captions and faces, and the deferred release of battle pop-ups.
#include "ui/popup_world_install.h"

#include "chara/char_atari.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_requests.h"
#include "game/scene_services.h"
#include "model/node.h"
#include "table/voice_names.h"
#include "render/kernel/atode.h"
#include "ui/popups/battle_popup.h"
#include "ui/ui_area.h"
#include "game/chatter_faces.h"

namespace {

constexpr uint32_t kBattlePopupRelease = 24;

GameContext* Game() { return GetCharaArea().game; }
GameScene* Scene() { return Game() ? Game()->scene : nullptr; }

// The shape bits a gauge candidate shows: 0x201 set and 0x1000 clear.
bool GaugeShape(uint32_t flags) { return (flags & 0x201u) == 0x201u && !(flags & 0x1000u); }

int32_t Engagement(CCharMgr* c) {
  if (!(c->m_unseenTime > 0.0f)) return 2;
  CharAtariReadHold hold;
  int32_t e = 2;
  for (int32_t i = 0; i < CharAtariCount(); ++i) {
    const CharAtariShape* s = CharAtariAt(i);
    if (s && s->owner == c && !GaugeShape(s->flags)) e = 1;
  }
  return e;
}

bool GaugeCandidate(CCharMgr* c) {
  if (!(c->m_unseenTime > 0.0f)) return false;
  CharAtariReadHold hold;
  for (int32_t i = 0; i < CharAtariCount(); ++i) {
    const CharAtariShape* s = CharAtariAt(i);
    if (s && s->owner == c && GaugeShape(s->flags)) return true;
  }
  return false;
}

CCharMgr* PlacedAt(int32_t i) {
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  if (!pool.items || i < 0 || i >= pool.count) return nullptr;
  auto* object = static_cast<CArrangeBase*>(pool.items[i]);
  return object && object->m_kind != 0 ? AsCharMgr(object) : nullptr;
}

void InstallCharReads(PopupCharReads& r) {
  r.position = [](CCharMgr* c, Vec4* out) { return c ? (*out = *c->GetPos(), true) : false; };
  r.headPosition = [](CCharMgr* c, Vec4* out) {
    if (!c || !c->m_headNode) return false;
    const Matrix44& m = c->m_headNode->m_worldmatrix;
    *out = Vec4{m.m[12], m.m[13], m.m[14], 0.0f};
    return true;
  };
  r.displayName = [](CCharMgr* c) -> const char* { return c ? c->m_name : ""; };
  r.tickStep = [](CCharMgr* c) { return c ? c->m_frameFactor : 1.0f; };
  r.opacity = [](CCharMgr* c) { return c ? c->m_drawAlpha : 1.0f; };
  r.kind = [](CCharMgr* c) { return c ? c->m_kind : 0; };
  r.currentHp = [](CCharMgr* c) { return c ? static_cast<int32_t>(GetStatusValue(c, 2)) : 0; };
  r.maximumHp = [](CCharMgr* c) {
    return c ? static_cast<int32_t>(GetStatusValue(c, 30) + GetStatusValue(c, 33)) : 0;
  };
  r.setCurrentHp = [](CCharMgr* c, int32_t hp) { SetCurrentHp(c, static_cast<float>(hp)); };
  r.parent = [](CCharMgr* c) -> CCharMgr* { return c && c->IsSubPart() ? c->m_owner : nullptr; };
  // A part linked in mode 1 takes its hits on its owner's HP.
  r.sharesParentHp = [](CCharMgr* c) { return c && c->IsSubPart() && c->m_owner && c->m_partHpMode == 1; };
  r.engagement = [](CCharMgr* c) { return c ? Engagement(c) : 2; };
  r.gaugeCandidate = [](CCharMgr* c) { return c && GaugeCandidate(c); };
  r.priority = [](CCharMgr* c) { return c ? static_cast<int32_t>(c->m_lockPriority) : 0; };
}

}  // namespace

void InstallPopupWorld() {
  FrontEndArea& area = GetFrontEndArea();
  InstallCharReads(area.world.chars);
  PopupWorldHooks& w = area.world;
  w.leader = [] { return SceneLeader(Scene()); };
  w.partyMember = [](int32_t i) { return ScenePartyMember(Scene(), i); };
  w.boss = []() -> CCharMgr* { return Game() ? ChrOf(Game()->registeredBoss) : nullptr; };
  w.bossBattleActive = [] { return Scene() && IsBossBattleActive(Scene(), 0xFF); };
  w.objectCount = [] {
    const TCMemMgr& pool = GamePool(kPoolArgBs);
    return pool.items ? pool.count : 0;
  };
  w.objectAt = PlacedAt;
  w.frameCounter = [] { return Game() ? Game()->frameCounter : 0u; };
  // Drawn frames may still hold a pop-up: it is freed by the release pass.
  w.deferPopupRelease = [](void* record) { SetAtode(kBattlePopupRelease, record, 1); };
  GetSceneRequestHooks().kinds[kBattlePopupRelease] = [](GameScene*, void* record) {
    BattlePopupRemove(static_cast<CBattlePopup*>(record));
  };

  PopupSceneHooks& s = area.scene;
  s.getFlag = [](int32_t n) { return Game() && n >= 0 && n < kGameFlagCount ? Game()->gameFlags[n] : 0; };
  s.setFlag = [](int32_t n, int32_t v) {
    if (Game() && n >= 0 && n < kGameFlagCount) Game()->gameFlags[n] = v;
  };
  s.playTime = [] { return Scene() ? Scene()->gameClock : 0.0; };
  s.preloadedFace = [](int32_t i) { return Game() ? ChatterFaceSlot(Game()->chatterFaces.get(), i) : -1; };
  s.chatter = []() -> VoiceChatter* { return Scene() ? &Scene()->voiceChatter : nullptr; };
  s.messageLog = []() -> MessageLog* { return Scene() ? &Scene()->messageLog : nullptr; };
  s.contextMode = [] { return Game() ? static_cast<int32_t>(Game()->modeByte) : 0; };
  s.voiceLengthMs = [](int32_t voice) { return Game() ? VoiceLengthMs(Game()->voiceNames.get(), Game()->seInfo.get(), voice) : 0; };
  s.minimapMode = [] { return Game() ? Game()->minimapMode : 0; };
  // The scene's HUD fade is the 2D alpha of the pop-ups; no scene shows none.
  s.alpha2d = [] { return Scene() ? Scene()->services.hudFade : 0.0f; };
}
