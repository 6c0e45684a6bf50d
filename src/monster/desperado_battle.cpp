// The battle against a roaming strong enemy: load the row's monsters, place and reveal them,
// watch the fight, send them away, release them; and the flush that ends everything at once.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/char_flags.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "field/async_load.h"
#include "game/game_area.h"
#include "game/game_scene.h"
#include "game/progress_commands.h"
#include "libmisc/maths.h"
#include "monster/desperado.h"
#include "monster/desperado_internal.h"
#include "monster/monster.h"
#include "monster/monster_internal.h"

namespace desperado_battle {
namespace {

using namespace desperado;

constexpr uint32_t kMapMask = 11;
constexpr float kPi = 3.141593f;
constexpr float kRevealEvery = 3.0f;
constexpr int32_t kCandidates = 10;
constexpr float kAboveGround = 0.1f;

DesperadoBattle& Battle() { return Area().battle; }
uint8_t& EndRequest() { return GetDesperadoState().endRequest; }
uint8_t& SkipWait() { return GetGameArea().roaming.skipWait; }

bool Hidden(const CCharMgr* c) { return (c->m_flags & kCharFlagParked) != 0; }
void Hide(CCharMgr* c) { c->m_flags |= kCharFlagParked; }
bool Up(CCharMgr* c) { return !Hidden(c) && monster_shared::Alive(c); }
bool Playing(CCharMgr* c, const char* name) { return monster_shared::PlayingNamed(c, name); }
bool HasMotion(CCharMgr* c, const char* name) {
  const auto motionId = GetCharaArea().statusHooks.motionId;
  return motionId && motionId(c, name) >= 0;
}
void FadeOut(CCharMgr* c) { c->m_fadeOutReq = 1; }

void StopEffects(CCharMgr* c) {
  if (Hooks().stopEffects) Hooks().stopEffects(c);
}
void Release(CCharMgr* c) {
  if (Hooks().release) Hooks().release(c);
}
// Without the loader's answer a slot counts as given up.
bool SlotPending(std::atomic<CCharMgr*>* slot) { return Hooks().slotPending && Hooks().slotPending(slot); }
void ForgetSlot(std::atomic<CCharMgr*>* slot) {
  if (Hooks().forgetSlot) Hooks().forgetSlot(slot);
}
void PostEvent(const char* text) {
  if (text[0] && text[0] != '-' && Hooks().postEvent) Hooks().postEvent(text, Leader());
}
float CameraYawNow() { return Hooks().cameraYaw ? Hooks().cameraYaw() : 0.0f; }

// Probes upward from start for length units: surfaces facing up are passed, the first one
// facing down ends the probe with its height.
bool CeilingAbove(GameScene* scene, Vec4 start, float length, float* ceiling) {
  float left = length;
  for (int32_t guard = 0; left > 0.0f && guard < 64; ++guard) {
    const Vec4 move{0.0f, 0.0f, left, 0.0f};
    Vec4 hit{}, normal{};
    if (!MapRayTest(scene, nullptr, &start, &move, &hit, &normal, kMapMask, nullptr)) return false;
    if (normal.z < 0.0f) {
      *ceiling = hit.z;
      return true;
    }
    const float rise = std::fmax(0.01f, hit.z - start.z + 0.01f);
    start.z += rise;
    left -= rise + 0.01f;
  }
  return false;
}

Vec4 PlaceFor(const DesperadoEntry& e) {
  GameScene* scene = CurrentScene();
  const float h = e.spot[2] + 1.0f;
  if (scene) {
    float ceiling = 0.0f;
    const float searchH = CeilingAbove(scene, Vec4{e.spot[0], e.spot[1], h, 1.0f}, 10.0f, &ceiling) ? h + 9.0f : h;
    const float yaw = CameraYawNow();
    for (int32_t n = 0; n < kCandidates; ++n) {
      const float u = RandomUnitFloat(), v = RandomUnitFloat();
      const float r = (1.0f - u * u) * (e.spread - 2.0f) + 2.0f;
      const float a = v * 1.5707965f + yaw - 0.78539824f;
      const float cx = e.spot[0] - std::sin(a) * r, cy = e.spot[1] + std::cos(a) * r;
      const float drop = CeilingAbove(scene, Vec4{cx, cy, searchH, 1.0f}, 9.0f, &ceiling) ? ceiling - 0.1f : h + 8.9f;
      const Vec4 from{cx, cy, drop, 1.0f};
      const Vec4 down{0.0f, 0.0f, -20.0f, 0.0f};
      Vec4 hit{}, normal{};
      if (!MapRayTest(scene, nullptr, &from, &down, &hit, &normal, kMapMask, nullptr)) continue;
      // The line of sight from the spot ends just above the ground: the ground under the
      // place would always block a segment ending on it.
      const Vec4 top{e.spot[0], e.spot[1], searchH, 1.0f};
      const Vec4 above{hit.x, hit.y, hit.z + kAboveGround, 1.0f};
      if (!MapSegmentTest(scene, nullptr, kMapMask, &top, &above, nullptr, 0, 0)) return Vec4{hit.x, hit.y, hit.z, 1.0f};
    }
  }
  const float b = RandomUnitFloat() * 2.0f * kPi;
  return Vec4{e.spot[0] + 0.1f * std::sin(b), e.spot[1] - 0.1f * std::cos(b), h, 1.0f};
}

void Spawn(const DesperadoMonster& m) {
  DesperadoBattle& b = Battle();
  char folder[32];
  const char* variant = nullptr;
  if (b.count >= b.slots || !ModelSplit(m.model, folder, sizeof folder, &variant)) return;
  char path[512];
  MotionPath(path, sizeof path, folder);
  const Vec4 at = PlaceFor(*b.symbol->entry);
  // Facing the leader.
  CCharMgr* leader = Leader();
  const float dx = leader ? leader->GetPos()->x - at.x : 0.0f, dy = leader ? leader->GetPos()->y - at.y : 0.0f;
  const float yaw = SafeAtan2(dx, dy) + kPi;
  char name[32];
  std::snprintf(name, sizeof name, "__Desperado_%02d", b.count);
  std::atomic<CCharMgr*>* slot = &b.monsters[b.count];
  slot->store(nullptr);
  AsyncCharRequest q;
  q.name = name;
  q.display = name;
  q.options = "API";
  q.cls = m.name;
  q.value = m.number;
  q.motionSet = m.model;
  q.motionScript = path;
  q.pos[0] = at.x;
  q.pos[1] = at.y;
  q.pos[2] = at.z;
  q.yaw = yaw;
  q.scale = 1.0f;
  q.kind = 4;
  q.ownerSlot = slot;
  RequestLoad(q);
  b.count += 1;
}

void Start() {
  DesperadoBattle& b = Battle();
  const DesperadoEntry& e = *b.symbol->entry;
  delete[] b.monsters;
  b.slots = e.monsterCount;
  b.monsters = b.slots > 0 ? new std::atomic<CCharMgr*>[static_cast<size_t>(b.slots)]() : nullptr;
  b.count = 0;
  for (int32_t i = 0; i < e.monsterCount; ++i)
    if (RandomUnitFloat() * 100.0f <= e.monsters[i].chance) Spawn(e.monsters[i]);
  if (b.count == 0 && e.monsterCount > 0) Spawn(e.monsters[0]);
  b.symbolId = e.symbolId;
  for (int32_t i = 0; i < 3; ++i) b.spot[i] = e.spot[i];
  b.markerEffect = e.markerEffect;
  b.timer = 0.0f;
  b.state = 1;
  SkipWait() = 0;
  EndRequest() = 0;
}

CCharMgr* MonsterAt(int32_t i) { return Battle().monsters[i].load(std::memory_order_acquire); }

// Every requested slot holds its character, or its request is gone without one (a failed load).
bool AllLoaded() {
  DesperadoBattle& b = Battle();
  for (int32_t i = 0; i < b.count; ++i)
    if (!MonsterAt(i) && SlotPending(&b.monsters[i])) return false;
  return true;
}

// Requests were made and every one of them failed.
bool NoneArrived() {
  DesperadoBattle& b = Battle();
  for (int32_t i = 0; i < b.count; ++i)
    if (MonsterAt(i)) return false;
  return b.count > 0;
}

void Retreat() {
  DesperadoBattle& b = Battle();
  b.state = 5;
  b.timer = 0.0f;
  for (int32_t i = 0; i < b.count; ++i) {
    CCharMgr* c = MonsterAt(i);
    if (!c || !Up(c)) continue;
    StopEffects(c);
    if (HasMotion(c, "ANI_DISAPPEAR"))
      c->SetMainMotionByName("ANI_DISAPPEAR", -1, 1);
    else
      FadeOut(c);
  }
}

// True when every monster is hidden.
bool LeaveStep() {
  DesperadoBattle& b = Battle();
  const bool ending = EndRequest() != 0;
  bool allHidden = true;
  for (int32_t i = 0; i < b.count; ++i) {
    CCharMgr* c = MonsterAt(i);
    if (!c || Hidden(c)) continue;
    if (monster_shared::Alive(c)) {
      if (Playing(c, "ANI_DISAPPEAR2"))
        Hide(c);
      else if (!Playing(c, "ANI_DISAPPEAR"))
        FadeOut(c);
    } else if (Playing(c, "ANI_DEAD2")) {
      if (c->m_fadeAlpha <= 0.0f) Hide(c);
    } else if (!Playing(c, "ANI_DEAD") && !Playing(c, "ANI_DEAD_WEAK") && !Playing(c, "ANI_DEAD_KNOCK")) {
      c->SetMainMotionByName("ANI_DEAD", -1, 1);
    }
    if (!Hidden(c)) {
      if (b.timer >= 150.0f || ending) FadeOut(c);
      if (b.timer >= 160.0f || ending) {
        StopEffects(c);
        Hide(c);
      }
    }
    if (!Hidden(c) && c->m_fadeAlpha <= 0.0f) {
      StopEffects(c);
      Hide(c);
    }
    if (!Hidden(c)) allHidden = false;
  }
  return allHidden;
}

void ReleaseMonsters() {
  DesperadoBattle& b = Battle();
  for (int32_t i = 0; i < b.count; ++i)
    if (CCharMgr* c = MonsterAt(i)) Release(c);
  delete[] b.monsters;
  b.monsters = nullptr;
  b.slots = 0;
  b.count = 0;
}

void Go(int32_t state) {
  DesperadoBattle& b = Battle();
  if (b.state == 2 || b.state == 6) SkipWait() = 0;
  b.state = state;
  b.timer = 0.0f;
}

// Each time the timer's whole part passes a multiple of 3 the monsters up to that count show;
// the last one shows in the step that ends the appearing.
void Reveal(float before) {
  DesperadoBattle& b = Battle();
  const int32_t shown = static_cast<int32_t>(std::floor(b.timer / kRevealEvery));
  if (shown <= 0 || shown == static_cast<int32_t>(std::floor(before / kRevealEvery))) return;
  for (int32_t i = 0; i < b.count && i < shown; ++i) {
    CCharMgr* c = MonsterAt(i);
    if (!c || !Hidden(c)) continue;
    c->SetMainMotionByName("ANI_RESURRECT", -1, 1);
    c->m_flags &= ~kCharFlagParked;
    if (auto* m = dynamic_cast<CMonster*>(c)) m->m_mon.waitTime = 30.0f;
  }
}

void Fight() {
  DesperadoBattle& b = Battle();
  SkipWait() = 0;
  bool anyUp = false;
  for (int32_t i = 0; i < b.count && !anyUp; ++i)
    if (CCharMgr* c = MonsterAt(i)) anyUp = Up(c);
  if (anyUp) {
    CCharMgr* leader = Leader();
    const float d2 = leader ? Distance2(leader, b.symbol->entry->spot) : 9999999.0f;
    // An end request always ends the fight, whatever the leash.
    if (EndRequest() || b.symbol->entry->leashRadius2 < d2) Retreat();
    return;
  }
  PostEvent(b.symbol->entry->endEvent);
  b.victory = 1;
  Go(5);
}

}  // namespace
}  // namespace desperado_battle

void DesperadoBattleStep(float step) {
  using namespace desperado_battle;
  DesperadoBattle& b = Battle();
  const float before = b.timer;
  b.timer += step;
  switch (b.state) {
    case 0:
      if (b.symbol) Start();
      break;
    case 1:
      if (!AllLoaded()) break;
      // Without a single monster there is no fight to win: the symbol stays for another try.
      if (EndRequest() || NoneArrived()) {
        Go(5);
        break;
      }
      Go(2);
      PostEvent(b.symbol->entry->startEvent);
      break;
    case 2:
      if (EndRequest())
        Go(5);
      else if (FreePlay() || SkipWait())
        Go(3);
      break;
    case 3:
      Reveal(before);
      if (b.timer >= kRevealEvery * static_cast<float>(b.count)) Go(4);
      break;
    case 4: Fight(); break;
    case 5:
      if (LeaveStep()) Go(6);
      break;
    case 6:
      if (FreePlay() || SkipWait() || EndRequest()) Go(7);
      break;
    case 7:
      ReleaseMonsters();
      Go(8);
      break;
    case 8:
      if (b.timer > 10.0f) {
        b.timer = 0.0f;
        b.state = 0;
        if (b.victory) RequestDesperadoRemoval(b.symbol);
        b.symbol = nullptr;
        b.victory = 0;
      }
      break;
    default: b.state = 0; break;
  }
  GetDesperadoState().busy = b.state;
}

int32_t DesperadoBattleState() { return desperado_battle::Battle().state; }

void RequestDesperadoBattleEnd() { desperado_battle::EndRequest() = 1; }

void UpdateDesperadoBattleZone(DesperadoValues* block, float step) {
  if (!block) return;
  const float d = step * 0.05f;
  const int32_t state = DesperadoBattleState();
  if (block->flag || (state >= 3 && state <= 7 && !desperado_battle::EndRequest()))
    block->countdown = std::fmin(block->countdown + d, 1.0f);
  else
    block->countdown = std::fmax(block->countdown - d, 0.0f);
}

void FlushDesperados() {
  using namespace desperado_battle;
  const int32_t held = AsyncLoadLockLeave();
  DesperadoBattle& b = Battle();
  if (b.monsters) {
    // Every request of the battle is cancelled first; what arrived before is released.
    for (int32_t i = 0; i < b.count; ++i) ForgetSlot(&b.monsters[i]);
    EndRequest() = 1;
    if (b.state >= 1 && b.state < 5) Retreat();
    if (b.state < 6) LeaveStep();
    if (b.state < 8) ReleaseMonsters();
  }
  delete[] b.monsters;
  b = DesperadoBattle{};
  EndRequest() = 0;
  GetDesperadoState().busy = 0;
  GetGameArea().roaming.suspend = 0;
  SkipWait() = 0;
  // Symbols in any state go; their preloads deliver nothing.
  for (int32_t k = DesperadoLiveCount() - 1; k >= 0; --k) {
    CDesSym* s = DesperadoSymbolAt(k);
    for (int32_t i = 0; i < s->entry->monsterCount; ++i)
      if (std::strchr(s->entry->monsters[i].model, ':')) ForgetPreload(s->entry->monsters[i].model);
    RemoveDesperadoSymbol(s);
  }
  if (held) AsyncLoadLockEnter(held);
}
