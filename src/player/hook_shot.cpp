#include "player/hook_shot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chara/char_mgr.h"
#include "chara/char_route_trail.h"
#include "chara/char_status.h"
#include "chara/char_work.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/save_image.h"
#include "model/node.h"
#include "party/party_members.h"
#include "player/camera.h"
#include "player/player.h"
#include "player/player_area.h"
#include "player/player_internal.h"
#include "sound/sound.h"
#include "table/balance.h"
#include "table/object_set.h"

namespace hook_shot {
namespace {

using player::Leader;
using player::Scene;

constexpr int32_t kSoundRefused = 1854;
constexpr uint32_t kActPulled = 0x80000u;
constexpr uint32_t kActTurnCamera = 0x200000u;
constexpr float kSpecialLowering = 1.5f;

const HookShotServices& Targets() { return GetPlayerArea().hookShot; }

int32_t Flag(int32_t n) {
  GameContext* g = GetCharaArea().game;
  return g ? g->gameFlags[n] : 0;
}

// The flags that forbid every hook shot: 617, 615, or 629 together with 585.
bool Forbidden() { return Flag(617) != 0 || Flag(615) != 0 || (Flag(629) != 0 && Flag(585) != 0); }
// A follower the camera has faded out while followers are hidden outside a boss battle.
bool HiddenFollower(CPlayer* p) {
  return (Flag(615) != 0 || Flag(585) != 0 || Flag(629) != 0) && !player::BossBattle() && p->m_drawAlpha <= 0.0f;
}

bool TargetPos(int32_t id, Vec4* out) { return Targets().targetPos && Targets().targetPos(id, out); }
bool TargetActive(int32_t id) { return Targets().targetActive && Targets().targetActive(id); }
uint32_t TargetFlags(int32_t id) { return Targets().targetFlags ? Targets().targetFlags(id) : 0u; }
bool Special(int32_t id) { return (TargetFlags(id) & kHookTargetSpecial) != 0; }

bool IsMotion(const CPlayer* p, int32_t id) { return id >= 0 && p->m_anim[0].currentMotion == id; }
bool InStartOrLoop(const CPlayer* p) {
  return IsMotion(p, p->m_motionIndex.talent1Start) || IsMotion(p, p->m_motionIndex.talent1Loop);
}
void BackToWait(CPlayer* p) { p->SetMainMotion(p->m_ani.wait, -1, 1); }

// The character work view of the shot (the motion scripts' target query reads it).
void Mirror(CPlayer* p) {
  p->m_work.hookShotState = p->HookShotState;
  p->m_work.hookShotTarget = p->HookShotTargetId;
}

void Clear(CPlayer* p) {
  p->HookShotState = 0;
  p->HookShotTargetId = 0;
  p->HookAimTime = 0.0f;
  Mirror(p);
}

// Ends the shot; the wait motion comes back when the start or loop motion still plays.
void EndShot(CPlayer* p) {
  if (p->HookShotState != 0 && InStartOrLoop(p)) BackToWait(p);
  Clear(p);
}

Matrix44 Translation(const Vec4& at) {
  Matrix44 m = IdentityMatrix;
  m.m[12] = at.x, m.m[13] = at.y, m.m[14] = at.z, m.m[15] = 1.0f;
  return m;
}
Vec4 RowPosition(const Matrix44& m) { return Vec4{m.m[12], m.m[13], m.m[14], 0.0f}; }

Vec4 Add(Vec4 a, Vec4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Vec4 Sub(Vec4 a, Vec4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
Vec4 Scale(Vec4 a, float k) { return {a.x * k, a.y * k, a.z * k, a.w * k}; }
float Len3(Vec4 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
float Dot3(Vec4 a, Vec4 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec4 Unit3(Vec4 a) {
  const float l = Len3(a);
  return l > 0.0f ? Vec4{a.x / l, a.y / l, a.z / l, 0.0f} : Vec4{};
}

int32_t BalanceColumns(BalanceRowId row) {
  const BalanceTable* t = GetBalanceTable();
  return t && t->block ? t->block[static_cast<int32_t>(row)].columns : 0;
}
float Cell(BalanceRowId row, int32_t column) { return GetBalanceValue(row, column); }

// The middle point of the curves from the hand start s to the end m: above the two ends by the
// curve height, and moved toward the end horizontally when the row gives that share.
Vec4 ControlPoint(const Vec4& s, const Vec4& m) {
  Vec4 k = s;
  if (BalanceColumns(BalanceRowId::HOOKSHOT_BEZIER_PARAM) >= 2) {
    const float share = Cell(BalanceRowId::HOOKSHOT_BEZIER_PARAM, 1);
    k.x = s.x + (m.x - s.x) * share;
    k.y = s.y + (m.y - s.y) * share;
  }
  const float b = Cell(BalanceRowId::HOOKSHOT_BEZIER_PARAM, 0);
  const float lo = std::min(s.z, m.z), hi = std::max(s.z, m.z);
  k.z = lo + (hi - lo) * std::clamp(b, 0.0f, 1.0f);
  if (b < 0.0f || b > 1.0f) k.z += b;
  return k;
}

// The quadratic curve: r = 1 at the start s, r = 0 at the end m.
Vec4 Curve(const Vec4& s, const Vec4& k, const Vec4& m, float r) {
  return Add(Add(Scale(m, (1.0f - r) * (1.0f - r)), Scale(k, 2.0f * r * (1.0f - r))), Scale(s, r * r));
}

CNode* FindModelNode(CPlayer* p, const char* name) {
  if (!p->m_model || !name || !name[0]) return nullptr;
  return name[0] == '@' ? p->m_model->FindNodePrefix(name + 1, nullptr) : p->m_model->FindNode(name, nullptr);
}
Vec4 NodePosition(const CNode* n) { return Vec4{n->m_worldmatrix.m[12], n->m_worldmatrix.m[13], n->m_worldmatrix.m[14], 0.0f}; }

// The point the body is pulled by: the hand while it is known, else the character itself.
Vec4 Anchor(CPlayer* p) { return p->HookHandNode ? NodePosition(p->HookHandNode) : p->m_pos; }

// Moves the character so that its anchor moves by delta: at once for an ordinary target still
// in place, through the velocity (so map collision applies) for a special or vanished one.
void MoveBy(CPlayer* p, const Vec4& delta, bool addToVelocity) {
  if (TargetActive(p->HookShotTargetId) && !Special(p->HookShotTargetId)) {
    const Vec4 to = Add(p->m_pos, delta);
    p->SetPosV(&to);
  } else if (addToVelocity) {
    p->m_velocity = Add(p->m_velocity, delta);
  } else {
    p->m_velocity = delta;
  }
}

// The talent request every talent start queues (it leaves a disguise).

void RefreshLeaderTarget(CPlayer* p) {
  Vec4 t{};
  if (!TargetPos(p->HookShotTargetId, &t)) return;
  p->HookShotTargetMatrix.m[12] = t.x;
  p->HookShotTargetMatrix.m[13] = t.y;
  p->HookShotTargetMatrix.m[14] = t.z;
  p->HookShotTargetMatrix.m[15] = 1.0f;
  if (p->HookShotState >= 4 || !Targets().addTargetSight) return;
  char key[24];
  std::snprintf(key, sizeof key, "HSTG%08d", p->HookShotTargetId);
  Targets().addTargetSight(key, &t, 0.5f, Special(p->HookShotTargetId) ? 2 : 1, 2);
}

int32_t Search(CPlayer* p, bool leader) {
  GameScene* scene = Scene();
  GameContext* g = GetCharaArea().game;
  int32_t id = 0;
  if (Targets().findTarget && scene) {
    if (leader && g && g->registeredBoss && Flag(612) == 0) {
      // In a boss battle: anything in front of the camera up to a little behind the leader.
      Vec4 ref = p->m_pos, view{};
      GetPlayerArea().camera->DepthReference(&ref);
      CameraViewDirection(&scene->sceneCamera, &view);
      const float depth = Dot3(Sub(p->m_pos, ref), view);
      id = Targets().findTarget(0.0f, depth + static_cast<float>(Flag(610)), 0x401u, nullptr);
    } else {
      const float from = CameraDistance(&scene->sceneCamera) + 2.0f;
      id = Targets().findTarget(from, static_cast<float>(Flag(600)), 0x301u, &p->m_pos);
    }
  }
  p->HookShotTargetId = id;
  p->HookAimTime = 0.0f;
  return 0;
}

void LineOut(CPlayer* p) {
  if (!IsMotion(p, p->m_motionIndex.talent1Start) || p->m_motionEventWord != 1) return;
  p->HookHandNode = FindModelNode(p, "Bone_Lhand");
  // Without a hand the line leaves from the point the pull moves: the character itself.
  p->HookHandPoint = p->HookHandNode ? NodePosition(p->HookHandNode) : p->m_pos;
  p->HookFlightEnd = p->HookHandPoint;
  p->HookFlightDone = p->HookReelTime = 0.0f;
  p->HookShotState = 3;
  p->HookFlightLength = Len3(Sub(p->HookFlightStart, p->HookFlightEnd));
}

void HandFlies(CPlayer* p) {
  HookShotHandStep(p);
  if (!IsMotion(p, p->m_motionIndex.talent1Start) || p->m_motionEventWord != 1) return;
  const Vec4 t = RowPosition(p->HookShotTargetMatrix);
  const Vec4& h = p->HookHandPoint;
  const bool arrived =
      std::fabs(h.x - t.x) <= 0.1f && std::fabs(h.y - t.y) <= 0.1f && std::fabs(h.z - t.z) <= 0.1f;
  if (!p->HookHandNode || arrived) {
    p->m_motionEventWord = 2;
    p->HookShotState = 4;
  }
}

int32_t Pull(CPlayer* p) {
  if (!InStartOrLoop(p)) {
    EndShot(p);
    return 1;
  }
  const float f = p->m_frameFactor;
  const Vec4 a = Anchor(p);
  const float l = p->HookFlightLength;
  const float remaining = l - p->HookReelTime;
  const float d0 = Cell(BalanceRowId::HOOKSHOT_SPEED_DISTANCE, 0), d1 = Cell(BalanceRowId::HOOKSHOT_SPEED_DISTANCE, 1);
  const float ramp = std::clamp((remaining - d0) / std::max(d1 - d0, 1.0f), 0.0f, 1.0f);
  const float s0 = Cell(BalanceRowId::HOOKSHOT_SPEED, 0), s1 = Cell(BalanceRowId::HOOKSHOT_SPEED, 1);
  const float level = static_cast<float>(Flag(600));
  float s = (level * level / 3600.0f * (s1 - s0) * ramp + s0) * f;
  const float reach = Cell(BalanceRowId::HOOKSHOT_REACH_PARAM, 0);
  const bool arrived = s >= remaining - reach;
  if (arrived) s = std::max(remaining - reach, 0.0f);

  const Vec4 start = p->HookFlightEnd, end = p->HookFlightStart;
  const Vec4 k = ControlPoint(start, end);
  float r = std::max(remaining - s, 0.0f);
  p->HookReelTime = l - r;
  r = l <= 0.001f ? 1.0f : r / l;
  const Vec4 point = Curve(start, k, end, r);
  Vec4 delta = Sub(point, a);
  delta.w = 0.0f;
  MoveBy(p, delta, false);
  p->m_vSpeed = 0.0f;
  if (arrived) {
    p->SetMainMotion(p->m_motionIndex.talent1End, -1, 1);
    p->m_onGround = 0;
    p->HookShotState = 5;
    p->HookReelLength = 0.0f;
    SetActFlagBits(p, p->m_anim, kAnimMainSlots, -1, kActPulled);
  }
  return 1;
}

int32_t Land(CPlayer* p) {
  const float f = p->m_frameFactor;
  const float before = p->HookReelLength;
  p->HookReelLength += f;
  const float t = Cell(BalanceRowId::HOOKSHOT_REACH_PARAM, 1);
  const float left = t - before;
  const float share = left > 0.01f ? f / left : 1.0f;
  const float k = std::pow(std::min(share, 1.0f), 0.75f);
  // The ground under the pull point.
  const Vec4 m = p->HookFlightStart;
  const Vec4 from{m.x, m.y, m.z + 1.0f, 0.0f}, down{0.0f, 0.0f, -2.0f, 0.0f};
  Vec4 hit{}, normal{};
  Vec4 g = m;
  if (MapRayTest(Scene(), p, &from, &down, &hit, &normal, 3u, nullptr)) g = hit;
  Vec4 delta = Scale(Sub(g, p->m_pos), k);
  delta.w = 0.0f;
  MoveBy(p, delta, true);
  p->m_vSpeed = 0.0f;
  if (k >= 1.0f) {
    ResetActFlagBits(p, p->m_anim, kAnimMainSlots, -1, kActTurnCamera | kActPulled);
    EndShot(p);
    CCharMgr* leader = Leader();
    if (leader && leader != p) TrailReset(p, leader);
  }
  return 0;
}

int32_t ShotStep(CPlayer* p) {
  const bool leader = p == Leader();
  if (p->HookShotState == 0 && IsMotion(p, p->m_motionIndex.talent1Start))
    p->SetMainMotion(p->m_motionIndex.talent1Cancel, -1, 1);
  if (Forbidden() || (!leader && HiddenFollower(p))) {
    EndShot(p);
    return 0;
  }
  if (leader) RefreshLeaderTarget(p);
  if (p->HookShotState >= 2 && p->HookShotState <= 4 && !TargetActive(p->HookShotTargetId))
    p->HookShotTargetId = 0;  // the shot goes on to the last point
  switch (p->HookShotState) {
    case 0:
      return Search(p, leader);
    case 1: {
      if (!leader) return 0;
      if (GameScene* scene = Scene()) p->HookAimTime += scene->gameStep;
      if (TargetActive(p->HookShotTargetId) && HookShotFire(p)) return 1;
      EndShot(p);
      return 1;
    }
    case 2:
    case 3:
      if (!IsMotion(p, p->m_motionIndex.talent1Start)) {
        if (IsMotion(p, p->m_motionIndex.talent1Loop)) BackToWait(p);
        Clear(p);
        return 1;
      }
      if (p->HookShotState == 2) LineOut(p);
      else HandFlies(p);
      return 1;
    case 4:
      return Pull(p);
    case 5:
      return Land(p);
    default:
      EndShot(p);
      return 1;
  }
}

}  // namespace
}  // namespace hook_shot


int32_t HookShotStep(CPlayer* p) {
  using namespace hook_shot;
  if (!p) return 0;
  const int32_t handled = hook_shot::ShotStep(p);
  Mirror(p);
  return handled;
}

bool HookShotFire(CPlayer* p) {
  using namespace hook_shot;
  const int32_t id = p->HookShotTargetId;
  const bool special = Special(id);
  GameScene* scene = Scene();
  GameContext* g = GetCharaArea().game;
  const bool leader = p == Leader();
  if (leader && g && g->percentGauge.load(std::memory_order_relaxed) < 0) {
    PlaySE3D(kSoundRefused, 100);
    return false;
  }
  const int32_t before = p->m_anim[0].currentMotion;
  if (!p->RequestMainMotion(p->m_motionIndex.talent1Start, -1, 1)) {
    if (InStartOrLoop(p)) BackToWait(p);
    Clear(p);
    if (before >= 0) p->RequestMainMotion(before, -1, 1);
    return false;
  }
  p->HookShotState = 2;
  player::QueueTalentUse(p, false);  // counted below with the gauge, for the leader

  Vec4 t{};
  TargetPos(id, &t);
  t.w = 0.0f;
  p->HookShotTargetMatrix = Translation(t);
  Vec4 m = t;
  if (!special) m.z -= kSpecialLowering;
  p->HookShotMoveMatrix = Translation(m);
  p->HookFlightStart = m;

  const Vec4 away = Sub(p->m_pos, t);
  const float yaw = SafeAtan2(away.x, away.y);
  p->SetYaw(yaw);
  p->m_yawTarget = yaw;

  if (leader && g) {
    AddPercentGauge(scene, -static_cast<float>(Flag(special ? 611 : 601)));
    ++g->gameFlags[587];  // the talent-use count
  }
  if (IsActivePlayerChr(p)) {
    const int32_t effect = static_cast<int32_t>(Cell(BalanceRowId::SYSEFX_HOOKSHOTTG_LINE, 0));
    const CNode* node = FindModelNode(p, GetBalanceText(BalanceRowId::SYSEFX_HOOKSHOTTG_LINE, 2));
    const Matrix44* from = node ? &node->m_worldmatrix : &p->m_world;
    SpawnEffectAt(0, ResolveEffectSet("SYSTEM", effect, p), effect, nullptr, nullptr, nullptr, from, p,
                  &p->HookShotTargetMatrix, nullptr, p, nullptr, p, 1.0f, 1.0f);
  }
  Mirror(p);
  return true;
}

void HookShotHandStep(CPlayer* p) {
  using namespace hook_shot;
  if (!p->HookHandNode) return;
  const float a = Cell(BalanceRowId::HOOKSHOT_HAND_SPEED, 0) * p->m_frameFactor;
  const float l = p->HookFlightLength;
  float left = l - p->HookFlightDone;
  if (left < a) {
    p->HookHandPoint = RowPosition(p->HookShotTargetMatrix);
    return;
  }
  const Vec4 s = p->HookFlightEnd, m = p->HookFlightStart;
  const Vec4 k = ControlPoint(s, m);
  left = std::max(left - a, 0.0f);
  p->HookFlightDone = l - left;
  const float t = l <= 0.001f ? 1.0f : left / l;
  Vec4 h = Curve(s, k, m, t);
  h.w = t * t * s.w + 2.0f * t * (1.0f - t) * s.w + (1.0f - t) * (1.0f - t) * m.w;
  p->HookHandPoint = h;
}

void HookShotFollow(CPlayer* p) {
  using namespace hook_shot;
  if (!p || Forbidden() || p->HookShotState != 0 || p->Disguised) return;
  if (HiddenFollower(p)) return;
  GameScene* scene = Scene();
  const Vec4 pos = p->m_pos;
  const RouteTrailNode* node = &p->m_trailHead;
  const Vec4 u = Unit3(Sub(node->point, pos));
  const float level = static_cast<float>(Flag(600));
  int32_t found = 0;
  for (int32_t index = 0; node && !found; ++index) {
    const Vec4 q = node->point;
    if (std::fabs(q.x - pos.x) > 16.0f || std::fabs(q.y - pos.y) > 16.0f || std::fabs(q.z - pos.z) > 4.0f) {
      const Vec4 to = Sub(q, pos);
      const Vec4 v = Unit3(to);
      const float d = Len3(to);
      if (Dot3(u, v) > 0.1f && Targets().findTargetNear) {
        const Vec4 probe = Add(pos, Scale(v, std::min(2.0f * level, d)));
        const int32_t id = Targets().findTargetNear(p, &probe, level);
        Vec4 t{};
        if (id != 0 && TargetPos(id, &t)) {
          const Vec4 a{pos.x, pos.y, pos.z + 1.0f, 0.0f}, b{t.x, t.y, t.z + 2.0f, 0.0f};
          if (!MapCapsuleTest(scene, p, &a, &b, 0.5f, nullptr, 3u, nullptr, nullptr, 0, 0)) found = id;
        }
      }
    }
    // From the fifth point on every other point is skipped.
    node = node->next;
    if (index >= 4 && node) node = node->next;
  }
  if (!found) return;
  p->HookShotTargetId = found;
  if (!HookShotFire(p)) {
    if (InStartOrLoop(p)) BackToWait(p);
    Clear(p);
  }
}

// The left hand in model space at the first frame of the hook shot's start motion.
void CPlayer::MeasureHookShotHand() {
  if (!m_model) return;
  GameContext* g = GetCharaArea().game;
  ObjectSetTable* table = g ? g->objectSets.get() : nullptr;
  const ObjectSetRow* row = ObjectSetRowAt(table, m_objSetIndex);
  const int32_t set = row ? ObjectSetFindFrameSet(table, m_objSetIndex, "MOT_TALENT1_START") : -1;
  if (set < 0) return;
  m_model->AnimateAndCalc(&IdentityMatrix, &IdentityMatrix, static_cast<float>(row->motionSets[set].start), 0);
  if (const CNode* hand = m_model->FindNode("Bone_Lhand", nullptr)) HookHandOffset = hook_shot::NodePosition(hand);
}

bool IsHookShotFlying(const CPlayer* p) { return p && p->HookShotState > 1; }

void HookShotInstall() {
  using namespace hook_shot;
  GetPlayerArea().steps.hookShotInput = HookShotStep;
  GetSaveImageHooks().hookShotState = [](GameScene* scene) {
    const CPlayer* p = AsCPlayer(SceneLeader(scene));
    return p ? p->HookShotState : 0;
  };
  CharWorkHooks& work = GetCharaArea().workHooks;
  work.hookShotTargetFlags = [](int32_t id) { return TargetFlags(id); };
  work.hookShotTargetActive = [](CCharMgr* c) {
    const CPlayer* p = AsCPlayer(c);
    return p && TargetActive(p->HookShotTargetId);
  };
  work.hookShotTargetPos = [](CCharMgr* c, Vec4* out) {
    const CPlayer* p = AsCPlayer(c);
    return p && TargetPos(p->HookShotTargetId, out);
  };
}
