#include "field/turn_place_commands.h"

#include <cmath>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/char_route_trail.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/party_placement.h"
#include "chara/scene_access.h"
#include "field/field_map.h"
#include "field/map_model_ops.h"
#include "field/script_command_chr.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/script_command_context.h"
#include "libmisc/entrytable.h"
#include "libmisc/errorlog.h"
#include "libmisc/le_bytes.h"
#include "libmisc/maths.h"
#include "model/node.h"

namespace {

constexpr float kHalfTurn = 3.141593f;
constexpr float kTurnDegToRad = 0.0174533f;
constexpr float kKeepCoordinate = 9999999.0f;
constexpr float kParkedX = -50000.0f;

// Fields of a 228-byte map entry record.
constexpr int32_t kEntryEnabled = 128;
constexpr int32_t kEntryX = 132, kEntryY = 136, kEntryZ = 140;
constexpr int32_t kEntryHalfWidth = 144, kEntryHalfDepth = 148, kEntryHeight = 152, kEntryAngle = 156;

SceneObject* OwnerObject(ScriptTarget* owner) { return dynamic_cast<SceneObject*>(owner); }

CCharMgr* ArgChr(const ScriptArg& arg, ScriptTarget* owner) {
  return ScriptCommandChr(ScriptGameContext(), arg.text, owner);
}

void SetFacings(CCharMgr* c, float facing) { c->m_yawTarget = c->m_yaw = c->m_yawGoal = facing; }

// The facing that looks from the character toward (x, y).
float FacingToward(const CCharMgr* c, float x, float y) {
  const Vec4& p = c->m_pos;
  return SafeAtan2(x - p.x, y - p.y) + kHalfTurn;
}

// ---- Turning ----------------------------------------------------------------------------------

const uint8_t* RunTurn(const uint8_t* nextPc, int32_t* done, ScriptRunState* run, CCharMgr* chr, float target,
                       float stepDegrees, bool motions) {
  if (!chr || TurnStep(chr, target, stepDegrees * kTurnDegToRad, motions)) return ScriptFinish(done, run, nextPc);
  return nextPc;
}

const uint8_t* Turn(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                    ScriptArg* args, ScriptTarget* owner) {
  return RunTurn(nextPc, done, run, ArgChr(args[0], owner), ScriptArgFloat(args[1]) * kTurnDegToRad,
                 ScriptArgFloat(args[2]), true);
}

const uint8_t* Turn2(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                     ScriptArg* args, ScriptTarget* owner) {
  return RunTurn(nextPc, done, run, ArgChr(args[0], owner), ScriptArgFloat(args[1]) * kTurnDegToRad,
                 ScriptArgFloat(args[2]), ScriptArgInt(args[3]) != 0);
}

const uint8_t* TurnTo(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                      ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* chr = ArgChr(args[0], owner);
  const float target = chr ? FacingToward(chr, ScriptArgFloat(args[1]), ScriptArgFloat(args[2])) : 0.0f;
  return RunTurn(nextPc, done, run, chr, target, ScriptArgFloat(args[4]), true);
}

const uint8_t* TurnToVec(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                         ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  const float target = SafeAtan2(ScriptArgFloat(args[1]), ScriptArgFloat(args[2])) + kHalfTurn;
  return RunTurn(nextPc, done, run, ArgChr(args[0], owner), target, ScriptArgFloat(args[4]), true);
}

const uint8_t* TurnToChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                         ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* chr = ArgChr(args[0], owner);
  float target = 0.0f;
  if (chr) {
    const CCharMgr* other = ArgChr(args[1], owner);
    target = other ? FacingToward(chr, other->m_pos.x, other->m_pos.y) : FacingToward(chr, 0.0f, 0.0f);
  }
  return RunTurn(nextPc, done, run, chr, target, ScriptArgFloat(args[2]), true);
}

// ---- Positions --------------------------------------------------------------------------------

// Puts the model and its collision at the character's new place within this frame: the pose
// and node matrices are evaluated twice so that both collision positions match it.
void SettleModel(CCharMgr* c) {
  if (!c->m_model) return;
  Matrix44 world;
  c->BuildWorldMatrix(&world, c->GetPos(), c->GetYaw());
  c->m_world = world;
  const Matrix44* view = GetCharaArea().modelHooks.cameraView;
  for (int32_t pass = 0; pass < 2; ++pass) {
    c->m_model->Animate(c->m_anim[0].outputFrame, 0);
    c->m_model->CalcMatrix(&world, view);
    CNode::ResetCollision(c->m_model);
  }
}

void PlaceChr(GameScene* scene, CCharMgr* c, float x, float y, float z) {
  const Vec4 old = c->m_pos;
  c->SetPos(x == kKeepCoordinate ? old.x : x, y == kKeepCoordinate ? old.y : y, z == kKeepCoordinate ? old.z : z);
  const Vec4 at = c->m_pos;
  c->m_prevPos = Vec4{at.x, at.y, at.z, c->m_prevPos.w};
  c->m_home = Vec4{at.x, at.y, at.z, c->m_home.w};
  Vec4* velocities[] = {&c->m_moveInput, &c->m_prevMoveInput, &c->m_velocity, &c->m_motionPush,
                        &c->m_pushVecs[0], &c->m_pushVecs[1], &c->m_pushVecs[2], &c->m_pushVecs[3],
                        &c->m_pushVecs[4], &c->m_pushVecs[5]};
  for (Vec4* v : velocities) {
    v->x = v->y = v->z = 0.0f;
    if (std::isnan(v->w)) ErrorLog("nan");
  }
  c->m_homeSet = 1;
  c->m_onGround = 1;
  c->m_wasOnGround = 1;
  if (scene && c == SceneLeader(scene))
    for (float* point : scene->followPoints) point[0] = at.x, point[1] = at.y, point[2] = at.z;
  SettleModel(c);
}

const uint8_t* SetChrPos(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                         ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  GameContext* context = ScriptGameContext();
  const float x = ScriptArgFloat(args[1]), y = ScriptArgFloat(args[2]), z = ScriptArgFloat(args[3]);
  for (int32_t n = 0; context && n < ArrangeCount(); ++n) {
    SceneObject* found = ParseObjectRef(context, args[0].text, OwnerObject(owner), n);
    CCharMgr* c = found ? AsCharMgr(ArrangeOf(found)) : nullptr;
    if (!c) break;
    PlaceChr(context->scene, c, x, y, z);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ChangeChrPos(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                            ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* a = ArgChr(args[0], owner);
  CCharMgr* b = ArgChr(args[2], owner);
  GameScene* scene = ScriptGameScene();
  if (a && b && !IsOverMapNode(scene ? SceneField(scene) : nullptr, a->m_pos, args[1].text)) {
    const Vec4 former = a->m_pos;
    a->SetPosV(&b->m_pos);
    b->SetPosV(&former);
  }
  return ScriptFinish(done, run, nextPc);
}

bool NameMatches(const char* name, const char* wanted) {
  if (wanted[0] == '@') return std::strncmp(name, wanted + 1, std::strlen(wanted + 1)) == 0;
  return std::strcmp(name, wanted) == 0;
}

const uint8_t* SetChrPosByStopper(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                  ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* chr = ArgChr(args[0], owner);
  CArrangeBase* best = nullptr;
  float bestDistance = kKeepCoordinate;
  for (int32_t i = 0; chr && i < ArrangeCount(); ++i) {
    CArrangeBase* o = ArrangeAt(i);
    if (!o || !NameMatches(o->m_name, args[1].text)) continue;
    const Vec4* p = o->GetPos();
    const float dx = p->x - chr->m_pos.x, dy = p->y - chr->m_pos.y, dz = p->z - chr->m_pos.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d < bestDistance) {
      bestDistance = d;
      best = o;
    }
  }
  if (best) {
    chr->SetPosV(best->GetPos());
    CCharMgr* c = AsCharMgr(best);
    SetFacings(chr, c ? c->GetYaw() : 0.0f);
  }
  return ScriptFinish(done, run, nextPc);
}

// ---- The party --------------------------------------------------------------------------------

const uint8_t* ResetChrPos(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene()) ResetChrsByKind(scene, static_cast<uint32_t>(ScriptArgInt(args[0])));
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ResetFollowPoint(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                ScriptThread*, ScriptArg*, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene()) {
    CCharMgr* leader = SceneLeader(scene);
    for (int32_t place = 0; place < kPartyOrderSlots; ++place)
      if (CCharMgr* member = ScenePartyMember(scene, place)) TrailReset(member, leader);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ResetPartyPos(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg*, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene()) PlacePartyAroundLeader(scene, 0);
  return ScriptFinish(done, run, nextPc);
}

// The first enabled entry whose box, widened by the leader's size, holds the leader; null none.
const uint8_t* EntryHolding(const EntryTable& table, const CCharMgr* leader) {
  const Vec4& p = leader->m_pos;
  const float m = leader->m_radius + 0.1f, h = 3.0f * leader->m_radius;
  for (int32_t i = 0; i < table.count; ++i) {
    const uint8_t* r = EntryTableAt(&table, i);
    if (!r || ReadLeS32(r + kEntryEnabled) == 0) continue;
    const float ex = ReadLeF32(r + kEntryX), ey = ReadLeF32(r + kEntryY), ez = ReadLeF32(r + kEntryZ);
    const float a = ReadLeF32(r + kEntryAngle), w = ReadLeF32(r + kEntryHalfWidth);
    const float d = ReadLeF32(r + kEntryHalfDepth), height = ReadLeF32(r + kEntryHeight);
    const float u = (p.x - ex) * std::cos(a) - (p.y - ey) * std::sin(a);
    const float v = (p.x - ex) * std::sin(a) + (p.y - ey) * std::cos(a);
    const float dz = p.z - ez;
    if (u >= -w - m && u <= w + m && v >= -d - m && v <= d + m && dz >= -h && dz <= height + h) return r;
  }
  return nullptr;
}

void SetCameraLookAt(GameScene* scene, const Vec4& at) {
  SceneCamera& cam = scene->sceneCamera;
  const Vec4 p{at.x, at.y, at.z, 0.0f};
  cam.target = p;
  cam.play.smLook = p;
  cam.storedTarget = p;
  cam.lookBase = p;
}

const uint8_t* SetPartyPosEntryOut(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                   ScriptThread*, ScriptArg*, ScriptTarget*) {
  GameScene* scene = ScriptGameScene();
  FieldScene* field = scene ? SceneField(scene) : nullptr;
  CCharMgr* leader = scene ? SceneLeader(scene) : nullptr;
  if (!field || !leader) return ScriptFinish(done, run, nextPc);
  const uint8_t* r = EntryHolding(field->entries, leader);
  if (!r) {
    ErrorLog("not found Entry\n");
    return ScriptFinish(done, run, nextPc);
  }
  const float a = ReadLeF32(r + kEntryAngle), d = ReadLeF32(r + kEntryHalfDepth);
  const float sx = -std::sin(kHalfTurn - a) * d, sy = std::cos(kHalfTurn - a) * d;
  const Vec4 exit{ReadLeF32(r + kEntryX) + sx, ReadLeF32(r + kEntryY) + sy, ReadLeF32(r + kEntryZ), 0.0f};
  const float length = std::sqrt(sx * sx + sy * sy);
  const Vec4 n = length > 0.0f ? Vec4{sx / length, sy / length, 0.0f, 0.0f} : Vec4{};
  for (int32_t k = 0; k < 3; ++k) {
    CCharMgr* member = ScenePartyMember(scene, k);
    if (!member || member->m_pos.x < kParkedX) continue;
    const float along = 0.5f * static_cast<float>(k) - 2.0f;
    Vec4 g{exit.x - n.x * along, exit.y - n.y * along, exit.z + 6.0f, 0.0f};
    const Vec4 down{0.0f, 0.0f, -8.0f, 0.0f};
    Vec4 hit{}, normal{};
    if (MapRayTest(scene, nullptr, &g, &down, &hit, &normal, kMapAttrFloor | kMapAttrCT, nullptr) != 0) g = hit;
    member->SetPosV(&g);
    member->m_cameraHeight = Vec4{g.x, g.y, g.z, 0.0f};
    member->m_followPrevZ = g.z;
    SetFacings(member, a);
    member->m_owner = member->m_ownerWord = nullptr;
    member->m_look.pitch = member->m_look.yaw = member->m_look.blend = 0.0f;
    if (member->m_kind & 1) TrailReset(member, leader);
  }
  SetCameraLookAt(scene, leader->m_pos);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ResetMoveVec(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                            ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  GameScene* scene = ScriptGameScene();
  CCharMgr* c = nullptr;
  for (int32_t n = NextCharByRef(scene, &c, args[0].text, -1, OwnerObject(owner));; ) {
    if (c) c->ClearMovement(0);
    if (n < 0) break;
    n = NextCharByRef(scene, &c, args[0].text, n, OwnerObject(owner));
  }
  return ScriptFinish(done, run, nextPc);
}

}  // namespace

bool TurnStep(CCharMgr* chr, float target, float step, bool motions) {
  // The characters' own wrap: a far-out angle from a script comes down at once, not by turns.
  // The target is wrapped first, or the facing would vanish in the sum's rounding and the turn
  // could never close in.
  const float d = WrapTurn(WrapTurn(target) - chr->m_yaw);
  // Steps added up in floats fall a few ulps short of the target; without the margin a turn
  // of whole steps would take one more sliver of a step before it ends.
  constexpr float kArrivedMargin = 1e-4f;
  if (step + kArrivedMargin < std::fabs(d)) {
    const float from = chr->m_useAltYaw ? chr->m_yawTarget : chr->m_yaw;
    SetFacings(chr, from + (d > 0.0f ? step : -step));
    if (motions) chr->RequestMainMotionByName("ANI_WALK", -1, 1);
    return false;
  }
  if (motions) chr->RequestMainMotionByName("ANI_WAIT", -1, 1);
  SetFacings(chr, target);
  return true;
}

void InstallTurnPlaceCommands(ScriptHandler* table) {
  struct Entry {
    int32_t opcode;
    ScriptHandler handler;
  };
  static constexpr Entry kCommands[] = {
      {0x800B, SetChrPos},       {0x8013, Turn},          {0x8014, Turn2},
      {0x8015, TurnTo},          {0x8016, TurnToVec},     {0x8017, TurnToChr},
      {0x801D, ResetChrPos},     {0x808B, ResetFollowPoint}, {0x808C, ResetPartyPos},
      {0x80CD, ResetMoveVec},    {0x80D3, SetPartyPosEntryOut}, {0x816F, ChangeChrPos},
      {0x822B, SetChrPosByStopper},
  };
  for (const Entry& e : kCommands) table[e.opcode - kScriptOpBase] = e.handler;
}
