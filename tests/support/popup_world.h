// A small world for the front-end pools: fake characters (each a record the hooks read), the
// party, the boss, the placed-object list, game flags, a fake camera and a canvas that records
// every draw as a line of text. Installs itself in the ui area and takes it back on destruction.
#pragma once
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "game/context_services.h"
#include "libmisc/heap.h"
#include "ui/ui_area.h"

// A character as the pop-ups see it: a real character object (the pop-up records hold it as the
// game's scene object and cast back), with the values the fake reads answer.
struct FakePopupChr : CCharMgr {
  Vec4 position{};
  bool head = false;
  Vec4 headPosition{};
  std::string name = "Brenn";
  float tickStep = 1.0f;
  float opacity = 1.0f;
  int32_t kind = 4;
  int32_t hp = 100;
  int32_t maxHp = 100;
  FakePopupChr* parent = nullptr;
  bool sharesHp = false;
  int32_t engagement = 1;
  bool candidate = true;
  int32_t priority = 0;

  CCharMgr* chr() { return this; }
};

class PopupWorld {
 public:
  PopupWorld() {
    MemInit();
    Current() = this;
    for (GamePoolId id : {kPoolBattlePopup, kPoolMMapPopup, kPoolArgMark, kPoolActVoiceCue}) CreateGamePool(id);
    ResetFrontEndArea();
    FrontEndArea& a = GetFrontEndArea();
    PopupCharReads& r = a.world.chars;
    r.position = [](CCharMgr* c, Vec4* out) { return *out = F(c)->position, true; };
    r.headPosition = [](CCharMgr* c, Vec4* out) { return F(c)->head ? (*out = F(c)->headPosition, true) : false; };
    r.displayName = [](CCharMgr* c) { return F(c)->name.c_str(); };
    r.tickStep = [](CCharMgr* c) { return F(c)->tickStep; };
    r.opacity = [](CCharMgr* c) { return F(c)->opacity; };
    r.kind = [](CCharMgr* c) { return F(c)->kind; };
    r.currentHp = [](CCharMgr* c) { return F(c)->hp; };
    r.setCurrentHp = [](CCharMgr* c, int32_t hp) { F(c)->hp = hp; };
    r.maximumHp = [](CCharMgr* c) { return F(c)->maxHp; };
    r.parent = [](CCharMgr* c) { return F(c)->parent ? F(c)->parent->chr() : nullptr; };
    r.sharesParentHp = [](CCharMgr* c) { return F(c)->sharesHp; };
    r.engagement = [](CCharMgr* c) { return F(c)->engagement; };
    r.gaugeCandidate = [](CCharMgr* c) { return F(c)->candidate; };
    r.priority = [](CCharMgr* c) { return F(c)->priority; };
    a.world.leader = [] { return Current()->leader ? Current()->leader->chr() : nullptr; };
    a.world.partyMember = [](int32_t i) {
      return i < static_cast<int32_t>(Current()->party.size()) ? Current()->party[i]->chr() : nullptr;
    };
    a.world.boss = [] { return Current()->boss ? Current()->boss->chr() : nullptr; };
    a.world.bossBattleActive = [] { return Current()->bossBattle; };
    a.world.objectCount = [] { return static_cast<int32_t>(Current()->objects.size()); };
    a.world.objectAt = [](int32_t i) { return Current()->objects[i]->chr(); };
    a.world.frameCounter = [] { return Current()->frame; };
    a.world.deferPopupRelease = [](void* record) { Current()->released.push_back(record); };
    a.scene.getFlag = [](int32_t n) { return Current()->flags[n]; };
    a.scene.setFlag = [](int32_t n, int32_t v) { Current()->flags[n] = v; };
    a.scene.playTime = [] { return Current()->playTime; };
    a.scene.contextMode = [] { return Current()->contextMode; };
    a.scene.preloadedFace = [](int32_t i) {
      auto it = Current()->faces.find(i);
      return it == Current()->faces.end() ? -1 : it->second;
    };
    a.scene.voiceLengthMs = [](int32_t voice) { return Current()->voiceMs[voice]; };
    a.scene.minimapMode = [] { return Current()->minimapMode; };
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
    ReleaseDeferred();
    ResetFrontEndArea();
    for (GamePoolId id : {kPoolBattlePopup, kPoolMMapPopup, kPoolArgMark, kPoolActVoiceCue})
      TCMemMgr::Release(&GamePool(id));
    Current() = nullptr;
  }
  PopupWorld(const PopupWorld&) = delete;
  PopupWorld& operator=(const PopupWorld&) = delete;

  // What the deferred release would do once the GPU is done.
  void ReleaseDeferred();

  FakePopupChr* leader = nullptr;
  std::vector<FakePopupChr*> party;
  FakePopupChr* boss = nullptr;
  bool bossBattle = false;
  std::vector<FakePopupChr*> objects;
  uint32_t frame = 0;
  std::map<int32_t, int32_t> flags;
  double playTime = 0.0;
  int32_t contextMode = 0;
  std::map<int32_t, int32_t> faces;
  std::map<int32_t, int32_t> voiceMs;
  int32_t minimapMode = 0;
  bool allInFront = false;
  std::vector<void*> released;  // queued for the deferred release, in order
  std::vector<std::string> draws;

 private:
  static FakePopupChr* F(CCharMgr* c) { return static_cast<FakePopupChr*>(c); }
  static PopupWorld*& Current() {
    static PopupWorld* current = nullptr;
    return current;
  }
  template <class... A>
  static void Log(void* u, const char* format, A... args) {
    char line[256];
    std::snprintf(line, sizeof line, format, args...);
    static_cast<PopupWorld*>(u)->draws.emplace_back(line);
  }
};

#include "ui/popups/battle_popup.h"

inline void PopupWorld::ReleaseDeferred() {
  for (void* r : released) BattlePopupRemove(static_cast<CBattlePopup*>(r));
  released.clear();
}
