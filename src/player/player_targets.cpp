#include "player/player_targets.h"

#include <cmath>

#include "chara/char_atari.h"
#include "chara/char_flags.h"
#include "chara/char_hit.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/map_probe.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "chara/target_search.h"
#include "game/enemy_gauge.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "model/node.h"
#include "player/glide_charge.h"
#include "player/player.h"

namespace player_targets {
namespace {

constexpr float kStatusCap = 9999.0f;
constexpr uint32_t kNodeShownPart = 0x80;
constexpr uint32_t kMapSolid = 3;
constexpr uint32_t kMapJumpGap = 0x2000000;

float PartValue(CCharMgr* part) {
  const float v = GetStatusValue(part, 14) + GetStatusValue(part, 8);
  return part->m_kind == 1 && v > kStatusCap ? kStatusCap : v;
}

bool Near0(float v) { return std::fabs(v) <= 0.001f; }

// Yaw minus the heading of (x, y), wrapped into (-pi, pi]: 0 when facing that way.
float FacingError(float yaw, float x, float y) {
  float a = yaw - SafeAtan2(x, y) + kPi;
  while (a > kPi) a -= kTwoPi;
  while (a <= -kPi) a += kTwoPi;
  return a;
}

// A knee-high wall: room above the step height along d, and for the body at its end.
bool StepOverFree(GameScene* scene, CCharMgr* c, const Vec4& pos, const Vec4& d) {
  const Vec4 raised{pos.x, pos.y, pos.z + c->m_stepDown, pos.w};
  if (MapRayTest(scene, c, &raised, &d, nullptr, nullptr, kMapSolid, nullptr)) return false;
  const Vec4 end{raised.x + d.x, raised.y + d.y, raised.z + d.z, 0.0f};
  return MapSphereTest(scene, c, &end, c->m_radius, nullptr, kMapSolid, nullptr) == 0;
}

// A gap half a unit ahead: a jump marker below, or no ground within 3 below the position.
bool GapAhead(GameScene* scene, CCharMgr* c, const Vec4& pos, const Vec4& d) {
  Vec4 n{d.x, d.y, d.z, 0.0f};
  Vec3Normalize(&n);
  n.x *= 0.5f, n.y *= 0.5f, n.z *= 0.5f;
  const Vec4 start{pos.x + n.x, pos.y + n.y, pos.z + n.z + c->m_stepDown - 0.5f, 0.0f};
  const Vec4 down{0.0f, 0.0f, (pos.z - 3.0f) - start.z, 0.0f};
  if (MapRayTest(scene, c, &start, &down, nullptr, nullptr, kMapJumpGap, nullptr)) return true;
  return MapRayTest(scene, c, &start, &down, nullptr, nullptr, kMapSolid, nullptr) == 0;
}

// Every shape of the target is a hittable body shape and the target is in play; a target
// without shapes always is.
bool MarkableTarget(CCharMgr* t) {
  CharAtariReadHold hold;
  if (!t->m_ownShapes || t->m_ownShapeCount <= 0) return true;
  for (int32_t i = 0; i < t->m_ownShapeCount; ++i)
    if (!t->m_ownShapes[i] || (t->m_ownShapes[i]->flags & 0x1201u) != 0x201u) return false;
  return t->m_unseenTime > 0.0f;
}

bool JumpBlocked(CCharMgr* c) {
  if (c->m_flags & kCharFlagStickyLanding) return true;
  if (c->GetMotionAttrA() & kActNoJump) return true;
  CPlayer* p = AsCPlayer(c);
  return p && p->Sliding;
}

}  // namespace
}  // namespace player_targets

using namespace player_targets;

CCharMgr* FindWeakestBossPart(GameScene* scene) {
  CCharMgr* boss = SceneLockOnTarget(scene);
  if (!boss) return nullptr;
  CCharMgr* best = nullptr;
  float bestValue = kStatusCap;
  for (int32_t i = 0; boss->m_subParts && i < boss->m_subPartCount; ++i) {
    CCharMgr* part = boss->m_subParts[i];
    if (!part || !part->m_model || !(part->m_model->m_flags & kNodeShownPart) || !IsLockOnTargetChr(part)) continue;
    const float v = PartValue(part);
    if (v < bestValue) {
      bestValue = v;
      best = part;
    }
  }
  return best ? best : boss;
}

CCharMgr* FindWeakestBossPart() { return FindWeakestBossPart(CurrentScene()); }

bool JumpOverObstacle(CCharMgr* c) {
  if (!c || !c->m_onGround) return false;
  const Vec4 m = c->m_moveInput;
  if (Near0(m.x) && Near0(m.y) && Near0(m.z)) return false;
  GameScene* scene = CurrentScene();
  const float k = c->m_radius + 1.0f;
  const Vec4 d{m.x * k, m.y * k, m.z * k, m.w * k};
  const Vec4 pos = *c->GetPos();
  bool jump = (MapCharProbe(c, &pos, &d, c->m_stepDown, 0, 0) & 0xF0) != 0;
  if (!jump && c->m_blockedTime > 2.0f && c->m_stepDown > 0.5f &&
      std::fabs(FacingError(c->m_yaw, m.x, m.y)) < 0.1f)
    jump = StepOverFree(scene, c, pos, d);
  if (!jump) jump = GapAhead(scene, c, pos, d);
  if (!jump) return false;
  if (!JumpBlocked(c) && ((c->m_flags & kCharFlagDiving) || c->m_onGround))
    c->SetMainMotionByName("ANI_JUMP_START", -1, 1);
  return true;
}

void NoteLeaderHit(CCharMgr* leader, CCharMgr* target) {
  if (!leader || !target) return;
  // A second monster next to the current target does not steal the mark.
  CCharMgr* current = leader->m_target;
  const Vec4& t = *target->GetPos();
  const bool keep = current && (current->m_kind & 0xE) && std::fabs(current->GetPos()->x - t.x) <= 3.0f &&
                    std::fabs(current->GetPos()->y - t.y) <= 3.0f;
  if (!keep && !(target->m_flags & kCharFlagInvulnerable) && MarkableTarget(target)) leader->m_target = target;
  GameScene* scene = CurrentScene();
  if (!scene) return;
  EnemyGaugeList& list = scene->enemyGaugeList;
  for (int32_t i = 0; i < kEnemyGaugeSlots; ++i) {
    EnemyGaugeSlot& slot = list.slots[i];
    if (slot.state < 0 || slot.character != target) continue;
    list.featured = i;
    list.featuredTimer = 300;
    GameContext* game = GetCharaArea().game;
    if (game && game->registeredBoss == target) slot.boss = 1;
    return;
  }
}

bool JumpAllowed(CCharMgr* character) {
  CPlayer* p = AsCPlayer(character);
  if (!p || !p->PartyRecord) return false;
  if (p->JumpCount <= 0) return true;
  return p->JumpCount == 1 && CurrentGameFlag(615) == 0 && !(p->GetMotionAttrA() & 0x8000000u) &&
         CurrentGameFlag(539) != 0;
}

void TargetsInstall() {
  GetCharaArea().motion.canPlayerJump = JumpAllowed;
  GetCharaArea().hitHooks.noteLeaderHit = [](CCharMgr* leader, CCharMgr* target, const AttackParams*) {
    NoteLeaderHit(leader, target);
  };
  GetCharaArea().searchHooks.lockOnPart = FindWeakestBossPart;
  // A party searcher prefers targets weak to its attack attribute.
  GetCharaArea().searchHooks.attackAttr = [](CCharMgr* c) { return static_cast<uint32_t>(c->AttackAttr()); };
  // A leader under ground in its shadow dive hides the playable characters from the searches.
  GetCharaArea().searchHooks.leaderBlocksPlayerTargets = [](CCharMgr* leader) {
    auto* player = dynamic_cast<CPlayer*>(leader);
    return player && IsInDiveMotion(player, 0);
  };
}
