// The driver's services as the running game answers them.
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "fieldobj/fish_sign.h"
#include "fieldobj/popup_windows.h"
#include "fishing/fishing_driver.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_line.h"
#include "fishing/fishing_present.h"
#include "game/char_icon.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_hooks.h"
#include "game/member_records.h"
#include "game/talk_window.h"
#include "libmisc/literal.h"
#include "monster/monster_area.h"
#include "model/node.h"
#include "party/party_items.h"
#include "platform/action_bindings.h"
#include "sound/sound.h"
#include "table/object_set.h"

namespace {

CCharMgr* DriverChar(SceneObject* object) {
  return object ? dynamic_cast<CCharMgr*>(static_cast<CArrangeBase*>(object)) : nullptr;
}

int32_t DriverEffectId(const char* row) {
  const FishingWorldHooks& h = GetFishingWorldHooks();
  return h.balanceValue ? h.balanceValue(row) : 0;
}

FishingDriverServices DriverDefaults() {
  FishingDriverServices s;
  s.triggered = [](int32_t action) {
    const PadBindings* pad = GetGamePadBindings();
    return pad && IsPadTriggered(*pad, action, 1) != 0;
  };
  s.held = [](int32_t action) {
    const PadBindings* pad = GetGamePadBindings();
    return pad && IsPadHeld(*pad, action, action == 12 ? 1 : 0) != 0;
  };
  s.stickX = [] {
    const PadBindings* pad = GetGamePadBindings();
    return pad ? GetLeftStickX(*pad) : 0;
  };
  s.stickY = [] {
    const PadBindings* pad = GetGamePadBindings();
    return pad ? GetLeftStickY(*pad) : 0;
  };
  s.motionName = [](SceneObject* c) -> const char* {
    CCharMgr* chr = DriverChar(c);
    const AnimationEntry* e = chr ? GetMainMotionEntry(chr, 0) : nullptr;
    return e ? e->name : "";
  };
  s.motionEnded = [](SceneObject* c) {
    CCharMgr* chr = DriverChar(c);
    return !chr || IsSlotAnimationEnd(chr, chr->m_anim, 0);
  };
  s.setMotion = [](SceneObject* c, const char* name) {
    if (CCharMgr* chr = DriverChar(c)) chr->SetMainMotionByName(name, -1, 1);
  };
  s.motionSignal = [](SceneObject* c) {
    CCharMgr* chr = DriverChar(c);
    return chr ? chr->m_motionSignal : 0;
  };
  s.setMotionSignal = [](SceneObject* c, int32_t value) {
    if (CCharMgr* chr = DriverChar(c)) chr->m_motionSignal = value;
  };
  s.setYaw = [](SceneObject* c, float yaw) {
    // The character's own turn step eases towards its goal: all three follow the fishing turn.
    if (CCharMgr* chr = DriverChar(c)) chr->m_yaw = chr->m_yawTarget = chr->m_yawGoal = yaw;
  };
  // The keep-visible byte fades the character back in however near the camera comes; bit 0 of
  // the control word marks it as fishing.
  s.keepVisible = [](SceneObject* c) -> uint8_t {
    CCharMgr* chr = DriverChar(c);
    return chr ? chr->m_fadeInReq : 0;
  };
  s.setKeepVisible = [](SceneObject* c, uint8_t value) {
    if (CCharMgr* chr = DriverChar(c)) chr->m_fadeInReq = value;
  };
  s.controlWord = [](SceneObject* c) -> uint32_t {
    CCharMgr* chr = DriverChar(c);
    return chr ? static_cast<uint32_t>(chr->m_work.controlWord) : 0u;
  };
  s.setControlWord = [](SceneObject* c, uint32_t value) {
    if (CCharMgr* chr = DriverChar(c)) chr->m_work.controlWord = static_cast<int32_t>(value);
  };
  s.blockingState = [](FishingSystem* system) {
    return system->gameContext ? system->gameContext->sceneState.load(std::memory_order_relaxed) : 0u;
  };
  s.partyMember = [](FishingSystem* system, int32_t i, SceneObject* leader) -> SceneObject* {
    const FishingWorldHooks& h = GetFishingWorldHooks();
    int32_t role = 0;
    SceneObject* member = h.partySlot ? h.partySlot(FishingScene(system), i, &role) : nullptr;
    return member && member != leader && role == 1 ? member : nullptr;
  };
  s.playSe = [](FishingSystem*, int32_t id, const Vec4*) { PlaySE3D(id, 100); };
  s.playVoice = [](FishingSystem* system, SceneObject* speaker, int32_t key) {
    const FishingWorldHooks& h = GetFishingWorldHooks();
    if (h.playVoice && FishingScene(system)) h.playVoice(FishingScene(system), speaker, key);
  };
  s.effect = [](FishingSystem* system, const char* row, const Matrix44* at, float) {
    const FishingWorldHooks& h = GetFishingWorldHooks();
    const int32_t id = DriverEffectId(row);
    if (id >= 1 && h.effectStart) h.effectStart(system->gameContext, id, at);
  };
  s.effectStop = [](FishingSystem* system, const char* row) {
    const FishingWorldHooks& h = GetFishingWorldHooks();
    const int32_t id = DriverEffectId(row);
    if (id >= 1 && h.effectStop) h.effectStop(system->gameContext, id);
  };
  s.iconAdd = [](FishingSystem* system, SceneObject* c, int32_t kind) {
    if (GameScene* scene = FishingScene(system))
      CharIconAdd(&scene->charIcons, DriverChar(c), kind, 0.0f, 0.0f, 1.0f, 1.0f, -1, false, false, false, false, false);
  };
  s.iconsFadeOut = [](FishingSystem* system, SceneObject* c) {
    if (GameScene* scene = FishingScene(system)) CharIconFadeOutByOwner(&scene->charIcons, DriverChar(c));
  };
  s.talkShown = [](FishingSystem* system) {
    GameScene* scene = FishingScene(system);
    return scene && scene->talkWindows[0].active != 0;
  };
  s.talkText = [](FishingSystem* system, const char* text) {
    if (GameScene* scene = FishingScene(system)) {
      TalkWindowSetText(&scene->talkWindows[0], "", text, "", "", 0);
      scene->talkWindows[0].mode = 3;
    }
  };
  s.talkClose = [](FishingSystem* system) {
    if (GameScene* scene = FishingScene(system)) TalkWindowClose(&scene->talkWindows[0], 1);
  };
  s.popup = [](FishingSystem*, const char* text) { AddPopupText(2, text); };
  s.literalText = [](FishingSystem*, int32_t n) { return LiteralText(n); };
  s.itemName = [](FishingSystem* system, int32_t item) -> const char* {
    const FishingPresentServices& p = GetFishingPresentServices();
    return p.itemName ? p.itemName(system, item) : nullptr;
  };
  s.bagCount = [](FishingSystem* system, int32_t item) {
    GameScene* scene = FishingScene(system);
    return scene ? GetBagCount(scene, item) : 0;
  };
  s.bagTakeOne = [](FishingSystem* system, int32_t item) {
    GameScene* scene = FishingScene(system);
    if (!scene || item < 0 || item >= static_cast<int32_t>(sizeof scene->save.bag.count / sizeof scene->save.bag.count[0]))
      return;
    auto& count = scene->save.bag.count[item];
    if (count > 0) count = count - 1;
    if (count == 0) ClearUniqueItemState(scene, item);
  };
  s.cameraYaw = [](FishingSystem* system) {
    const FishingLineServices& l = GetFishingLineServices();
    return l.cameraYaw ? l.cameraYaw(system) : 0.0f;
  };
  s.setFlag = [](FishingSystem* system, int32_t flag, int32_t value) {
    if (system->gameContext) SetFlag(system->gameContext, flag, value);
  };
  s.charaId = [](SceneObject* c) {
    const FishingWorldHooks& h = GetFishingWorldHooks();
    return c && h.partyIndex ? h.partyIndex(c) : -1;
  };
  s.nodePosition = [](SceneObject* c, const char* name, Vec4* out) {
    CCharMgr* chr = DriverChar(c);
    CNode* model = chr ? chr->m_model : nullptr;
    if (!model || !name || !name[0]) return false;
    CNode* node = name[0] == '@' ? model->FindNodePrefix(name + 1, nullptr) : model->FindNode(name, nullptr);
    if (!node) return false;
    const Matrix44& m = node->m_worldmatrix;
    *out = Vec4{m.m[12], m.m[13], m.m[14], 0.0f};
    return true;
  };
  s.stopSounds = [](FishingSystem* system) {
    SceneServiceCall(kSvcActVoiceCueClearAll, FishingScene(system));
    StopSE(0x20000000, 150);
  };
  s.mapNumber = [](FishingSystem* system) {
    GameScene* scene = FishingScene(system);
    return scene ? scene->map.mapNumber : -1;
  };
  s.clearBattle = [](FishingSystem* system) {
    if (GameScene* scene = FishingScene(system)) {
      scene->hit.leaderAttackTimer.store(0.0f, std::memory_order_relaxed);
      scene->hit.firstHitMonster.store(nullptr, std::memory_order_relaxed);
    }
  };
  s.reviveMonster = [](FishingSystem* system, SceneObject* monster, const Vec4& point,
                       SceneObject* leader) -> SceneObject* {
    CCharMgr* chr = DriverChar(monster);
    CCharMgr* m = chr ? ReviveMonster(chr->m_typeId, &point, chr, 0) : nullptr;
    if (!m) return nullptr;
    m->m_pos = m->m_prevPos = point;
    const Vec4 down{0.0f, 0.0f, -20.0f, 0.0f};
    Vec4 hit{}, normal{};
    if (MapRayTest(FishingScene(system), nullptr, &point, &down, &hit, &normal, 3, nullptr) != 0) m->m_pos.z = hit.z;
    m->m_baseHp -= 1.0f;
    if (m->m_baseHp < 1.0f && m->m_baseMaxHp > 1.0f) m->m_baseHp = 1.0f;
    m->m_deathFade = 1.0f;
    if (CCharMgr* l = DriverChar(leader)) {
      const float yaw = SafeAtan2(l->m_pos.x - m->m_pos.x, l->m_pos.y - m->m_pos.y) + kPi;
      m->m_yaw = m->m_yawTarget = yaw;
    }
    return m;
  };
  s.setFoe = [](FishingSystem* system, SceneObject* monster) {
    if (GameScene* scene = FishingScene(system)) {
      scene->hit.firstHitMonster.store(monster, std::memory_order_relaxed);
      scene->hit.leaderAttackTimer.store(300.0f, std::memory_order_relaxed);
    }
  };
  s.signMotion = [](CFishSignObj* sign, const char* name) {
    if (!sign) return;
    MotionLockGuard lock(sign);
    sign->SetMainMotionByName(name, -1, 1);
  };
  return s;
}

}  // namespace

FishingDriverServices& GetFishingDriverServices() {
  static FishingDriverServices services = DriverDefaults();
  return services;
}

void ResetFishingDriverServices() { GetFishingDriverServices() = DriverDefaults(); }
