// A small world for the front-end pools, read by them as the running game's: a game context and
// scene bound to the character area (flags, play time, mode, faces, voice lengths, message log,
// caption stack), real characters (the party, the leader, the boss, the placed-object pool the
// gauges gather from, each with collision shapes), the deferred-release record, and a canvas
// that records every draw as a line of text. Takes everything back on destruction.
#pragma once
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chara/arrange_base.h"
#include "chara/char_atari.h"
#include "chara/char_mgr.h"
#include "game/backlog.h"
#include "game/chatter_faces.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_requests.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "render/kernel/atode.h"
#include "support/chara_world.h"
#include "table/scene_voice.h"
#include "table/voice_names.h"
#include "ui/popup_world_install.h"
#include "ui/popups/battle_popup.h"
#include "ui/popups/voice_chatter.h"
#include "ui/ui_area.h"

// A character as the pop-ups see it: a real character whose fields the tests set through the
// helpers (a monster of 100 HP named "Brenn" at the origin by default).
struct FakePopupChr : CCharMgr {
  FakePopupChr() {
    m_kind = 4;
    m_frameFactor = 1.0f;
    m_drawAlpha = 1.0f;
    m_unseenTime = 10.0f;
    SetHp(100.0f, 100.0f);
    Name("Brenn");
  }
  ~FakePopupChr() override { m_headNode = nullptr; }
  int32_t IsSubPart() override { return subPart; }

  CCharMgr* chr() { return this; }
  void At(float x, float y, float z = 0.0f) { SetPos(x, y, z); }
  Vec4 Pos() { return *GetPos(); }
  void SetHp(float hp, float maxHp) {
    m_baseMaxHp = maxHp;
    m_baseHp = hp;
  }
  void Hp(float hp) { m_baseHp = hp; }
  void Name(const char* name) { std::snprintf(m_name, sizeof m_name, "%s", name); }
  // A head node at world (x, y, z).
  void Head(float x, float y, float z) {
    head = std::make_unique<CNode>();
    head->m_worldmatrix.m[12] = x;
    head->m_worldmatrix.m[13] = y;
    head->m_worldmatrix.m[14] = z;
    m_headNode = head.get();
  }

  int32_t subPart = 0;
  std::unique_ptr<CNode> head;
};

class PopupWorld {
 public:
  PopupWorld() {
    for (GamePoolId id : {kPoolBattlePopup, kPoolMMapPopup, kPoolArgMark, kPoolActVoiceCue}) CreateGamePool(id);
    scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
    scene->context = game();
    scene->gameStep = 1.0f;
    scene->status.hudOpacity = 1.0f;
    for (int32_t& m : scene->save.partyOrder.member) m = -1;
    BacklogClear(&scene->messageLog);
    VoiceChatterInit(&scene->voiceChatter, game());
    game()->scene = scene;
    ChatterFacesClear(game()->chatterFaces.get());
    CharAtariPoolInit(&atari_);
    // The release pass the game runs: type 24 goes through the scene requests to the pool.
    atode_ = std::make_unique<AtodeRecord>();
    AtodeInit(atode_.get(), nullptr, nullptr);
    atode_->handler = SceneRequestHandler;
    SetAtodeRecord(atode_.get());
    SetSceneRequestContext(game());
    savedRelease_ = GetSceneRequestHooks().kinds[kBattlePopupRelease];

    ResetFrontEndArea();
    InstallPopupWorld();
    FrontEndArea& a = GetFrontEndArea();
    a.canvas.user = this;
    a.canvas.project = [](void* u, const Vec4& p, const ScreenRect& v, bool, float* x, float* y) {
      // The fake camera: world x, y are screen units from the viewport's corner.
      *x = v.left + p.x;
      *y = v.top + p.y;
      return p.z >= 0.0f || static_cast<PopupWorld*>(u)->allInFront;
    };
    a.canvas.measure = [](void*, const char* text, float) { return 10.0f * static_cast<float>(std::string(text).size()); };
    a.canvas.bubble = [](void* u, float l, float t, float w, float h, float al, int32_t style, bool up) {
      Log(u, "bubble %g %g %g %g a%.2f s%d%s", l, t, w, h, al, style, up ? " up" : "");
    };
    a.canvas.text = [](void* u, float x, float y, const char* s, float size, float scale, uint32_t c, float al) {
      Log(u, "text %g %g '%s' %g x%.2f %08X a%.2f", x, y, s, size, scale, c, al);
    };
    a.canvas.plate = [](void* u, const void*, int32_t tex, float al) { Log(u, "plate %d a%.2f", tex, al); };
    a.canvas.face = [](void* u, int32_t tex, float x, float y, float, float, float al) {
      Log(u, "face %d %g %g a%.2f", tex, x, y, al);
    };
    a.canvas.polygon = [](void* u, const float*, int32_t n, uint32_t c) { Log(u, "polygon %d %08X", n, c); };
    a.canvas.box = [](void* u, float l, float t, float r, float b, uint32_t c) {
      Log(u, "box %g %g %g %g %08X", l, t, r, b, c);
    };
  }
  ~PopupWorld() {
    VoiceChatterStop(&scene->voiceChatter, 4);
    // The characters go first: their pop-ups are queued for the release pass that follows.
    for (auto& c : own_) CharAtariRemoveOwner(c.get());
    for (int32_t i = 0; i < ArrangeCount(); ++i) CharAtariRemoveOwner(AsCharMgr(ArrangeAt(i)));
    own_.clear();
    ReleaseAllArrangeObjects();
    ReleaseDeferred();
    SetAtodeRecord(nullptr);
    SetSceneRequestContext(nullptr);
    GetSceneRequestHooks().kinds[kBattlePopupRelease] = savedRelease_;
    ResetFrontEndArea();
    CharAtariPoolRelease(&atari_);
    for (GamePoolId id : {kPoolBattlePopup, kPoolMMapPopup, kPoolArgMark, kPoolActVoiceCue})
      TCMemMgr::Release(&GamePool(id));
    if (game()->scene == scene) game()->scene = nullptr;
    game()->seInfo->entries = nullptr;
    game()->seInfo->count = 0;
    VoiceNamesFree(game()->voiceNames.get());
    MemFree(scene);
  }
  PopupWorld(const PopupWorld&) = delete;
  PopupWorld& operator=(const PopupWorld&) = delete;

  GameContext* game() { return chara_.game; }

  // A character with a shape showing the gauge bits and a body shape without them, active (a
  // gauge candidate the gauges hold while it lives). placed: in the placed-object pool.
  FakePopupChr* Add(bool placed = false) {
    auto* c = new FakePopupChr();
    nodes_.push_back(std::make_unique<CNode>());
    CharAtariAdd(c, nodes_.back().get(), 0x201u);
    nodes_.push_back(std::make_unique<CNode>());
    CharAtariAdd(c, nodes_.back().get(), 0x11u);
    if (placed) AddArrangeObject(c);
    else own_.emplace_back(c);
    return c;
  }
  void SetLeader(FakePopupChr* c) { game()->objects->leader = c; }
  // The party in order, slot i at position i.
  void SetParty(const std::vector<FakePopupChr*>& party) {
    for (size_t i = 0; i < party.size(); ++i) {
      game()->objects->partySlots[i].character = party[i];
      scene->save.partyOrder.member[i] = static_cast<int32_t>(i);
    }
  }
  // The registered boss (a boss battle while it is registered).
  void SetBoss(FakePopupChr* c) { game()->registeredBoss = c; }
  // Game flag 512: a boss battle without a registered boss.
  void SetBossBattle(bool on) { flag(512) = on ? 1 : 0; }
  int32_t& flag(int32_t n) { return game()->gameFlags[n]; }
  // A voice line of that many milliseconds.
  void VoiceLength(int32_t voice, int32_t ms) {
    VoiceNameTable* names = game()->voiceNames.get();
    if (!names->names) names->names = static_cast<char (*)[kVoiceNameBytes]>(MemCalloc(kVoiceNumbers, kVoiceNameBytes));
    std::snprintf(names->names[voice], kVoiceNameBytes, "vo_%d", voice);
    SeInfoEntry e{};
    std::snprintf(e.name, sizeof e.name, "vo_%d", voice);
    e.hash = static_cast<int32_t>(SeInfoHash(e.name));
    e.value = ms;
    seInfo_.push_back(e);
    game()->seInfo->entries = seInfo_.data();
    game()->seInfo->count = static_cast<int32_t>(seInfo_.size());
  }
  // The preloaded chatter face of a table index.
  void Face(int32_t index, int32_t slot) { game()->chatterFaces->slots[index] = slot; }

  // The records queued for the deferred release and not yet released, in order.
  std::vector<void*> Released() const {
    std::vector<void*> out;
    for (int32_t g = 0; g < kAtodeGroups; ++g)
      for (int32_t i = 0; i < kAtodeEntries; ++i)
        if (atode_->types[g][i] == kBattlePopupRelease) out.push_back(atode_->objects[g][i]);
    return out;
  }
  // The release pass, forced as at shutdown.
  void ReleaseDeferred() { CalcAtode(atode_.get(), 0, 1); }

  GameScene* scene = nullptr;
  bool allInFront = false;
  std::vector<std::string> draws;

 private:
  template <class... A>
  static void Log(void* u, const char* format, A... args) {
    char line[256];
    std::snprintf(line, sizeof line, format, args...);
    static_cast<PopupWorld*>(u)->draws.emplace_back(line);
  }

  CharaWorld chara_;
  CharAtariPool atari_{};
  std::unique_ptr<AtodeRecord> atode_;
  void (*savedRelease_)(GameScene*, void*) = nullptr;
  std::vector<std::unique_ptr<FakePopupChr>> own_;
  std::vector<std::unique_ptr<CNode>> nodes_;
  std::vector<SeInfoEntry> seInfo_;
};
