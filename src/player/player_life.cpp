// Death and revival of the party characters and their resting recovery: lying down, keeping a
// dead follower beside the leader, getting up after a revival; the rest heal that grows the
// longer a character stands still, the equipment rest bonus and the boost heal.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/char_atari.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/char_work.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "effect/effect_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_services.h"
#include "game/scene_state.h"
#include "libmisc/errorlog.h"
#include "party/party_items.h"
#include "player/player.h"
#include "player/player_internal.h"
#include "player/player_life.h"
#include "table/balance.h"

namespace player_life {
namespace {

constexpr uint32_t kStopNoClassHook = 0x38EC137u;
constexpr int32_t kGetUpCount = 900;
constexpr uint32_t kPlaceMask = 3;
constexpr float kAway = 100000.0f;

GameContext* Context() {
  GameScene* scene = player::Scene();
  return scene ? scene->context : GetCharaArea().game;
}

uint32_t StopWord(const GameContext* context) {
  return context ? context->sceneState.load(std::memory_order_relaxed) : 0u;
}

// Nothing holds the party: no event stop bits, no fishing, the scene neither busy nor locked.
bool FreePlay() { return SceneStateAllows(Context(), kAllowAll); }

bool Is(int32_t motion, int32_t id) { return id >= 0 && motion == id; }

bool InDeathMotion(const CCharMgr* c) {
  const int32_t m = c->m_anim[0].currentMotion;
  const MotionSlotIndex& ix = c->m_motionIndex;
  return Is(m, ix.dead) || Is(m, ix.dead2) || Is(m, ix.deadWeak) || Is(m, ix.deadKnock);
}

bool InWaitMotion(const CCharMgr* c) { return Is(c->m_anim[0].currentMotion, c->m_ani.wait); }

void FinishPopups(CCharMgr* c) {
  if (auto finish = GetCharaArea().statusHooks.battlePopupFinish) finish(c);
}

void LieDown(CPlayer* p) {
  FinishPopups(p);
  p->SetMainMotionByName("ANI_DEAD", -1, 1);
  p->ClearMovement(0);
}

// The glow record: colour [0..2], first intensity [3], second colour [4..6], scale [7], second
// intensity [8], rise and hold [9..11].
void SetGlow(CPlayer* p, const float glow[3], const float second[3], const float rise[3]) {
  float* h = p->m_highlight;
  for (int32_t i = 0; i < 3; ++i) h[i] = glow[i], h[4 + i] = second[i], h[9 + i] = rise[i];
  h[3] = 1.0f;
  h[7] = 1.0f;
  h[8] = 0.0f;
  p->m_highlightWord = 0;
}

void DeathGlow(CPlayer* p) {
  const bool full = p->m_highlightSwitch != 0;
  const float k = full ? 1.0f : 0.75f, s = full ? 0.4f : 0.3f;
  const float* b = p->m_highlightBase;
  const float glow[3] = {b[0] * k, b[1] * k, b[2] * k}, second[3] = {s, s, s}, rise[3] = {20.0f, 20.0f, 20.0f};
  SetGlow(p, glow, second, rise);
}

void GetUpGlow(CPlayer* p) {
  const bool full = p->m_highlightSwitch != 0;
  const float k = full ? 1.0f : 0.75f;
  const float* b = p->m_highlightBase;
  const float glow[3] = {k, k, k}, second[3] = {b[0] * k, b[1] * k, b[2] * k}, rise[3] = {0.0f, 0.0f, 10.0f};
  SetGlow(p, glow, second, rise);
}

void WhiteTint(CPlayer* p) { p->m_tint.x = p->m_tint.y = p->m_tint.z = 1.0f; }

// A dead follower in the second or third active position lies down beside the leader, on the
// ground or under a low ceiling there, when nothing stands between the spot and the leader.
void PlaceBesideLeader(CPlayer* p, GameScene* scene) {
  CCharMgr* leader = SceneLeader(scene);
  if (!leader || leader == p) return;
  float side = 0.0f;
  if (ScenePartyMember(scene, 1) == p) side = 1.0f;
  else if (ScenePartyMember(scene, 2) == p) side = -1.0f;
  if (side == 0.0f) return;
  const Vec4 lp = *leader->GetPos();
  const float theta = -leader->GetYaw();
  Vec4 spot{lp.x + side * std::cos(theta), lp.y + side * std::sin(theta), lp.z - 0.2f, lp.w};
  const float r = p->m_radius;
  const Vec4 up{0.0f, 0.0f, 2.0f, 0.0f};
  Vec4 hit{}, normal{};
  if (MapRayTest(scene, p, &spot, &up, &hit, &normal, kPlaceMask, nullptr)) {
    spot.z = normal.z < 0.0f ? hit.z - 2.1f * r : hit.z + 0.1f + r;
  } else {
    spot.z += r + 0.1f;
  }
  if (MapSphereTest(scene, p, &spot, r + 0.01f, nullptr, kPlaceMask, nullptr)) return;
  const Vec4 toLeader{lp.x - spot.x, lp.y - spot.y, lp.z - spot.z, 0.0f};
  if (MapRayTest(scene, p, &spot, &toLeader, nullptr, nullptr, kPlaceMask, nullptr)) return;
  p->SetPosV(&spot);
}

}  // namespace
}  // namespace player_life

// A party character lies until it is revived: its body is never released.
int32_t CPlayer::Die() {
  using namespace player_life;
  GameScene* scene = player::Scene();
  GameContext* context = Context();
  if (SkillMode == 3) {
    CurrentSkillId = -1;
    SkillMode = 0;
    if (PlayerSceneState* w = player::SceneWords()) w->extraSkill = 0;
  }
  if (Is(m_anim[0].currentMotion, m_motionIndex.dead2)) DownTimer = std::max(DownTimer - player::FrameStep(), 0.0f);
  const bool mayLie = FreePlay() && DownTimer > 0.0f;
  DeathGlow(this);

  if (m_reviveTimer == 0) {
    m_reviveTimer = 1;
    m_grabbed = nullptr;
    m_grabbedCount = 0;
    WhiteTint(this);
    EffectBridge::StopOwnerEffects(GetEffectArea().manager, -1, this, false);
    if (!InDeathMotion(this)) LieDown(this);
    if (context && m_placeText2[0] && std::strcmp(m_placeText2, "-") != 0) PostObjectEvent(context, m_placeText2, this);
  } else if (m_reviveTimer >= kGetUpCount) {
    m_reviveTimer = 0;
    DownTimer = 10.0f;
    CharAtariSetFlags(this, 1);
    SetMainMotionByName("ANI_OKIAGARI", -1, 1);
    WhiteTint(this);
    GetUpGlow(this);
    const uint32_t stop = StopWord(context);
    if (stop != kStopNoClassHook && !(stop & 0x40u)) ClassHook21(5);
    return 0;
  } else if (!(DownTimer > 0.0f)) {
    const PlayerSceneState* w = player::SceneWords();
    const uint8_t mode = w ? w->reviveMode : 0;
    if ((mode & 3u) == 3u) {
      if (m_conditions.condTime[12] > 0.0f) {
        SetPos(kAway, 0.0f, 0.0f);
        if ((mode & 0xFu) == 0xFu) CharacterDetach(this);
      } else if (scene) {
        PlaceBesideLeader(this, scene);
      }
    }
  }
  if (mayLie && !InDeathMotion(this)) LieDown(this);
  return 0;
}

namespace player_life {
namespace {

int32_t WeaponOut(CCharMgr* c) {
  ScriptValue v{};
  c->GetChrWork(&v, 1);
  return WorkInt(&v);
}

bool StatusClear(const CCharMgr* c) {
  for (float t : c->m_conditions.condTime)
    if (t > 0.0f) return false;
  return true;
}

// The boost heals a share of the maximum HP over the boost's whole time; without a positive
// time row it heals nothing (once logged) rather than without bound.
void BoostHeal(CPlayer* p, GameContext* context) {
  const int32_t column = DifficultyColumn(context);
  const float seconds = GetBalanceValue(BalanceRowId::BOOST_MAX_TIME, column);
  if (!(seconds > 0.0f)) {
    uint8_t& logged = GetPlayerArea().boostTimeLogged;
    if (!logged) {
      ErrorLog("BOOST_MAX_TIME %g: no boost heal\n", static_cast<double>(seconds));
      logged = 1;
    }
    return;
  }
  const float ratio = GetBalanceValue(BalanceRowId::BOOST_HEAL_RATIO, column);
  float most = p->StatusValue(30) + p->StatusValue(33);
  if (p->m_kind == 1) most = std::min(most, kPartyStatusCap);
  if (ShownHp(p) > most) SetCurrentHp(p, most);
  p->AddHP(1.0f / 30.0f / seconds * p->m_frameFactor * ratio * 0.01f * most, 0);
}

void Recover(CPlayer* p) {
  GameScene* scene = player::Scene();
  GameContext* context = Context();
  const float f = p->m_frameFactor;
  const bool boss = player::BossBattle();
  bool still = InWaitMotion(p) && !boss && StatusClear(p);
  bool copied = false;

  CPlayer* leader = AsCPlayer(player::Leader());
  if (leader && leader != p && !boss &&
      (CurrentGameFlag(585) || CurrentGameFlag(615) || CurrentGameFlag(629)) && p->m_drawAlpha <= 0.0f &&
      leader->RestTime > 0.0f && InWaitMotion(leader)) {
    // A follower the camera has faded out rests with the leader.
    if (WeaponOut(leader) == 0) {
      p->RestTime = leader->RestTime;
      still = true;
    }
    copied = true;
  }

  const float e = p->RestTime > 90.0f ? p->RestTime - 90.0f : 0.0f;
  const float g = std::min(e / 150.0f, 50.0f) + 1.0f;
  const uint32_t stop = StopWord(context);
  if ((!scene || !(scene->byteFlags & 0x68)) && !(stop & 1u)) {
    const int32_t weapon = WeaponOut(p);
    if (still && (copied || (weapon == 0 && InWaitMotion(p)))) {
      if (CurrentGameFlag(510)) p->AddHP(0.15f * g * f, 0);
      else still = false;
    }
    if (!still && boss && weapon == 0) {
      const ScriptValue out = WorkIntValue(1);
      p->SetChrWork(&out, 1);
    }
    const int32_t bonus = scene ? GetEquipBonus(scene, 2) : 0;
    if (bonus > 0 && (copied || InWaitMotion(p))) {
      still = true;
      if (e > 45.0f) p->AddHP(0.015f * g * f * static_cast<float>(bonus), 0);
    }
    if (scene && scene->boostActive) BoostHeal(p, context);
  }

  if (!FreePlay()) p->RestTime = 0.0f;
  else if (still && !(stop & 1u)) p->RestTime += f;
  else p->RestTime = 0.0f;
}

}  // namespace
}  // namespace player_life

void RestingRecovery(CPlayer* p) {
  if (p) player_life::Recover(p);
}

void LifeInstall() { GetPlayerArea().steps.restingRecovery = RestingRecovery; }
