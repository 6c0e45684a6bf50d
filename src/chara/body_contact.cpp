// Body contacts: every frame a character's own body shapes are tested against the others in the
// collision pool and the two are pushed apart; the same step answers "whom would I touch" for
// route steps, sweeps and field objects. It writes into the other character without that
// character's lock; those fields are relaxed atomics (cross_field.h).
#include <atomic>
#include <cmath>

#include "chara/atari_pair.h"
#include "chara/char_atari.h"
#include "chara/char_mgr.h"
#include "chara/char_status_internal.h"
#include "chara/chara_area.h"
#include "party/party_members.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "model/node.h"
#include "sound/sound.h"

namespace {

constexpr uint32_t kPartTall = 0x4000004u;
constexpr uint32_t kPartBoxOrCylinder = 0xA00u;

CharWorkHooks& Hooks() { return GetCharaArea().workHooks; }

float HDist(const Vec4& a, const Vec4& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

float Dot3(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec4 Translation(const CNode* n) {
  const float* m = n->m_worldmatrix.m;
  return Vec4{m[12], m[13], m[14], 0.0f};
}

bool Pinned(CCharMgr* c) { return c->TestFlagsA(); }

float EngineStep() {
  GameScene* scene = CurrentScene();
  return scene && scene->gameStep > 0.0f ? scene->gameStep : 1.0f;
}

// A shape's part stands so high that contacts above its limit height pass over it. The limit:
// the centre less 0.289 x its size for a sphere part, the centre plus a quarter of its height
// for a box or cylinder part; no limit for other parts.
bool AboveLimit(const CNode* part, float partCentreZ, float otherCentreZ) {
  if ((part->m_flags & kPartTall) != kPartTall) return false;
  if (!(part->m_flags & kPartBoxOrCylinder)) {
    if (!(part->m_flags & kNodeSphereVolume)) return false;
    return otherCentreZ > partCentreZ - 0.289f * part->m_bsphere.w;
  }
  return otherCentreZ > partCentreZ + 0.25f * (part->m_bboxmax.z - part->m_bboxmin.z);
}

void ZeroIfInto(CrossVec4* v, const Vec4& separation) {
  const Vec4 value = *v;
  if (Dot3(value, separation) >= 0.0f) return;
  if (std::isnan(value.x) || std::isnan(value.y) || std::isnan(value.z) || std::isnan(value.w)) ErrorLog("nan");
  *v = Vec4{};
}

// The steering vector turned toward the push direction and shortened, or started along it.
void SteerAway(CCharMgr* c, const Vec4& dir, float L) {
  const float s = std::fmin(L, c->m_frameFactor) * 0.75f;
  Vec4 v = c->m_extPush;
  const float len = std::sqrt(Dot3(v, v));
  if (len >= 0.0001f) {
    const Vec4 n{v.x / len, v.y / len, v.z / len, 0.0f};
    Vec4 axis{n.y * dir.z - n.z * dir.y, n.z * dir.x - n.x * dir.z, n.x * dir.y - n.y * dir.x, 0.0f};
    const float axisLen = std::sqrt(Dot3(axis, axis));
    if (axisLen > 0.0f) {
      axis = Vec4{axis.x / axisLen, axis.y / axisLen, axis.z / axisLen, 0.0f};
      const float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, Dot3(n, dir)))) * s / (len + s);
      const float co = std::cos(angle), si = std::sin(angle), k = Dot3(axis, v) * (1.0f - co);
      const Vec4 cross{axis.y * v.z - axis.z * v.y, axis.z * v.x - axis.x * v.z, axis.x * v.y - axis.y * v.x, 0.0f};
      v = Vec4{v.x * co + cross.x * si + axis.x * k, v.y * co + cross.y * si + axis.y * k,
               v.z * co + cross.z * si + axis.z * k, v.w};
    }
    const float now = std::sqrt(Dot3(v, v));
    const float scale = now > 0.0f ? (len + s) * 0.5f / now : 0.0f;
    c->m_extPush = Vec4{v.x * scale, v.y * scale, v.z * scale, v.w * scale};
  } else {
    c->m_extPush = Vec4{dir.x * s, dir.y * s, dir.z * s, 0.0f};
  }
}

void PushReaction(CCharMgr* self, CCharMgr* other, CCharMgr* leader) {
  CharWork& w = self->m_work;
  CharWork& o = other->m_work;
  if (self->m_kind != 2 || other->m_kind != 1) return;
  if (other->IsPlayerClass() && o.memberNumber <= 19 && other != leader) return;
  if (w.push.pushed || w.push.ignorePlayer) return;
  const float ft = EngineStep();
  const Vec4 otherPrev = other->m_prevPos;
  const float mine = HDist(*self->GetPos(), self->m_prevPos) / ft;
  const float theirs = HDist(*other->GetPos(), otherPrev) / ft;
  if (!(mine > 0.0f || theirs > 0.0f)) return;
  w.push.pusherPrev[0] = otherPrev.x, w.push.pusherPrev[1] = otherPrev.y;
  w.push.pusherPrev[2] = otherPrev.z, w.push.pusherPrev[3] = otherPrev.w;
  const bool iAmPushed = mine <= theirs;
  w.push.pushed = iAmPushed ? 1 : 0;
  o.push.pushed = iAmPushed ? 0 : 1;
  if (HDist(*self->GetPos(), *other->GetPos()) > 0.55f) {
    w.push.closeVertical = 0;
    o.push.closeVertical = 0;
  } else if (otherPrev.z > self->m_prevPos.z && otherPrev.z - self->m_prevPos.z <= 2.0f) {
    o.push.closeVertical = 1;
    w.push.closeVertical = 0;
  }
  if (!other->IsPlayerClass()) {
    w.push.playerContact = 0;
    w.push.slowDown = 0.7f;
    o.push.slowDown = 0.7f;
  } else {
    const float scale = Hooks().moveSpeedScale ? Hooks().moveSpeedScale(CurrentScene()) : 1.0f;
    w.push.slowDown = scale > 1.0f ? 0.0f : 3.0f;
    if (!o.playerFlag213) w.push.playerContact = 1;
  }
  w.push.pusherSpeed = theirs;
  o.push.pusherSpeed = mine;
  w.push.ownSpeed = mine;
  w.push.pusherObject = other->m_objectId;
  const Vec4& p = *self->GetPos();
  const Vec4& q = *other->GetPos();
  float dx = q.x - p.x, dy = q.y - p.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  if (d > 0.0f) dx /= d, dy /= d;
  const float f = self->m_yaw;
  const float s = std::cos(f) * dy - std::sin(f) * dx;
  if (!iAmPushed)
    o.push.side = s < 0.0f ? 0 : 3;
  else
    w.push.side = s <= 0.0f ? 3 : 0;
}

void DoorContact(CCharMgr* self, CCharMgr* other) {
  CCharMgr* door = nullptr;
  if (self->IsDoor() && other->m_kind == 1) door = self;
  else if (other->IsDoor() && self->m_kind == 1) door = other;
  CharWorkHooks& h = Hooks();
  if (!door || !h.doorCanOpen || !h.doorCanOpen(door)) return;
  if (h.initDoorAnimations) h.initDoorAnimations(door);
  const int32_t state = h.doorState ? h.doorState(door) : 0;
  const int32_t opening = h.doorOpeningMotion ? h.doorOpeningMotion(door) : -1;
  if ((state == 0 || (state == 1 && door->m_anim[0].currentMotion == opening)) && h.doorKeyCheck) h.doorKeyCheck(door);
}

uint32_t SphereMask(CCharMgr* other) {
  const bool movable = !(other->m_flags & kCharFlagsNoWalls) && !(other->GetMotionAttrA() & kActNoWallCollision);
  uint32_t mask = movable ? 0xBu : 1u;
  GameContext* game = GetCharaArea().game;
  if (game) {
    const int32_t f615 = GetFlag(game, 615);
    if (GetFlag(game, 629) != 0 && (f615 != 0 || GetFlag(game, 585) != 0)) mask += 4;
    if (f615 != 0) mask += 0x20000;
  }
  if (!(other->m_kind & 0xE)) mask -= 8;
  return mask;
}

void PushOther(CCharMgr* self, CCharMgr* other, const Vec4& sep) {
  const Vec4& p = *other->GetPos();
  const float r = other->m_radius;
  const Vec4 trial{p.x + sep.x, p.y + sep.y, p.z + r + 0.5f, 0.0f};
  ZeroIfInto(&other->m_hitPush, sep);
  ZeroIfInto(&other->m_extPush, sep);
  ZeroIfInto(&other->m_knockBack, sep);
  // The map decides on the pushing character's behalf: a pushed one never enters a wall.
  if (MapSphereTest(CurrentScene(), self, &trial, r, nullptr, SphereMask(other), nullptr)) return;
  other->m_extShift.x += sep.x;
  other->m_extShift.y += sep.y;
}

void PushSelf(CCharMgr* self, CCharMgr* other, const Vec4& sepIn, CCharMgr* leader) {
  const float mw = self->m_work.weight, ow = other->m_work.weight;
  float w = mw < 0.0001f && ow < 0.0001f ? 0.5f : mw / (mw + ow);
  if (mw >= 500.0f) w = 1.0f;
  else if (ow >= 500.0f) w = 0.0f;
  float L = std::sqrt(sepIn.x * sepIn.x + sepIn.y * sepIn.y);
  const float len = std::sqrt(Dot3(sepIn, sepIn));
  const Vec4 dir = len > 0.0f ? Vec4{sepIn.x / len, sepIn.y / len, sepIn.z / len, 0.0f} : Vec4{};
  const bool pair = self->m_kind == 1 && other->m_kind == 1;
  const bool otherLeads = pair && other == leader;
  if ((pair && self == leader) || Pinned(self)) {
    if (!Pinned(other) && !otherLeads) return;
    if (self == leader) return;
    const bool controlled = other->m_work.controlWord == 0 && GetCharaArea().workShared.work25 != 0;
    if (other->m_kind == 1 && !controlled) return;
    if (!(mw < 500.0f || ow >= 500.0f)) return;
    SteerAway(self, dir, L);
    return;
  }
  if (!otherLeads && !Pinned(other)) L *= 1.0f - w;
  SteerAway(self, dir, L);
}

void AllyBackStepOn(CCharMgr* self, CCharMgr* other, CCharMgr* leader) {
  if (self->m_kind != 1 || self == leader || other->m_kind != 4 || BaseHp(self) < 1.0f) return;
  AllyBackStep& b = self->m_work.backStep;
  b.stuck += 5.0f;
  if (b.stuck > 30.0f) b.stuckFlag = 1;
  if (!(b.stuck > 65.0f)) return;
  b.stuck = 65.0f;
  CharWorkHooks& h = Hooks();
  if (h.currentSlotMember && h.currentSlotMember(CurrentScene()) == self) return;
  if (self->m_actFlagsAll.load(std::memory_order_relaxed) & kActNoStep) return;
  if (b.timer > 60.0f) {
    b.timer = -200.0f;
    return;
  }
  if (b.timer < 0.0f) return;
  b.stuck = 32.5f;
  const int32_t r = hal::CrtRand() % 4;
  if (IsActivePlayerChr(self)) PlaySE3D(1853, 100);
  self->SetMainMotionByName("ANI_STEP_B", 0, 1);
  float direction;
  if (r == 0) direction = RandomUnitFloat() * 0.8f + 2.741593f;
  else if (b.side) direction = 2.241593f - RandomUnitFloat() * 0.3f;
  else direction = RandomUnitFloat() * 0.3f + 4.041593f;
  b.hold = (RandomUnitFloat() + 1.0f) * 60.0f;
  self->m_actFlagsAll.fetch_or(kActDodgedOrBumped, std::memory_order_relaxed);
  self->m_anim[0].actFlags.fetch_or(kActDodgedOrBumped, std::memory_order_relaxed);
  self->m_anim[1].actFlags.fetch_or(kActDodgedOrBumped, std::memory_order_relaxed);
  self->m_yawGoal = self->m_yaw;
  b.direction = self->m_yaw + direction;
}

// The pool index just past a reported shape, from the index the scan started at.
int32_t IndexAfter(const CharAtariShape* hit, int32_t from) {
  const int32_t n = CharAtariCount();
  for (int32_t j = from < 0 ? 0 : from; j < n; ++j)
    if (CharAtariAt(j) == hit) return j + 1;
  return n;
}

}  // namespace

int32_t CCharMgr::BodyContactStep(uint32_t groupFlags, int32_t testOnly, const Vec4* offset, uint32_t targetMask,
                                  int32_t useVelocity, CCharMgr** out, int32_t outCapacity) {
  CCharMgr* leader = SceneLeader(CurrentScene());
  if (IsPlayerClass()) {
    const auto special = [](const CCharMgr* c) {
      return c && (c->m_work.specialControl[0] || c->m_work.specialControl[1]);
    };
    if (special(leader) || special(this)) targetMask &= ~1u;
  }
  CharAtariReadHold hold;
  if (!(m_unseenTime > 0.0f) || m_ownShapeCount <= 0 || !m_ownShapes) return 0;
  int32_t result = 0;
  int32_t stored = 0;
  for (int32_t i = 0; i < m_ownShapeCount; ++i) {
    const CharAtariShape* own = m_ownShapes[i];
    const CNode* part = own ? own->node : nullptr;
    if (!part || !(part->m_state & kStateFinal)) continue;
    const uint32_t f = own->flags;
    if ((f & (kAtariActive | kAtariBody)) != (kAtariActive | kAtariBody)) continue;
    if (!(f & (kAtariPushable | kAtariSolid)) || (f & kAtariNoContact)) continue;
    if (m_flags & kCharFlagsNoContacts) continue;
    Vec4 centre = Translation(part);
    if (offset) centre.x += offset->x, centre.y += offset->y, centre.z += offset->z;
    int32_t resume = 0;
    Vec4 sepSelf{}, sepOther{};
    CharAtariShape* hit = nullptr;
    const int32_t mode = testOnly ? 1 : 0;
    while (CharAtariShapeTest(own, groupFlags, mode, &centre, &sepSelf, &sepOther, &hit, &resume, targetMask,
                              useVelocity)) {
      // The scan leaves its index where it was in test mode; step past the reported shape so
      // that the next ask finds the next contact.
      if (testOnly) resume = IndexAfter(hit, resume);
      CCharMgr* other = hit->owner;
      result = 1;
      m_work.contactTime += m_frameFactor;
      other->m_work.contactTime += other->m_frameFactor;
      PushReaction(this, other, leader);
      if (out) {
        bool present = false;
        for (int32_t k = 0; k < stored; ++k) present = present || out[k] == other;
        if (!present && stored < outCapacity) out[stored++] = other;
      }
      DoorContact(this, other);
      if (other == leader) m_work.leaderContact = 2;
      if (this == leader) other->m_work.leaderContact = 2;
      if (testOnly) {
        if (out && stored < outCapacity) continue;
        return 1;
      }
      const CNode* otherPart = hit->node;
      const float ownZ = centre.z, otherZ = Translation(otherPart).z;
      if (!(f & kAtariPushable)) {
        if (!AboveLimit(part, ownZ, otherZ) && !(hit->flags & kAtariPart)) PushOther(this, other, sepOther);
      } else if (!AboveLimit(otherPart, otherZ, ownZ)) {
        PushSelf(this, other, sepSelf, leader);
      }
      AllyBackStepOn(this, other, leader);
    }
  }
  return result;
}
