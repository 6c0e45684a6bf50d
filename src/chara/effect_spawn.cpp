#include "chara/effect_spawn.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "effect/effect_area.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_rules.h"
#include "game/object_refs.h"

namespace ab = attack_block;

namespace {

GameContext* Context() { return GetCharaArea().game; }
CCharMgr* Leader() {
  GameContext* g = Context();
  return g ? AsCharMgr(ArrangeOf(g->objects->leader)) : nullptr;
}
CCharMgr* AsChr(void* object) { return object ? AsCharMgr(ArrangeOf(static_cast<SceneObject*>(object))) : nullptr; }
bool Party(const CCharMgr* c) { return c && (c->m_kind & 1); }

EffectDataHandle FindSystemSet(int32_t id) {
  GameContext* g = Context();
  return g ? FindEffectFileWithEntry(g, id) : 0;
}
bool Holds(EffectDataHandle handle, int32_t id) {
  return handle && EffectDataHolds(GetEffectArea().manager, handle, id);
}

// Rotation rows for row vectors: a point times the matrix turns by the angle about the axis.
Matrix44 RotationZ(float a) {
  Matrix44 m = IdentityMatrix;
  const float c = std::cos(a), s = std::sin(a);
  m.m[0] = c, m.m[1] = s, m.m[4] = -s, m.m[5] = c;
  return m;
}
Matrix44 RotationX(float a) {
  Matrix44 m = IdentityMatrix;
  const float c = std::cos(a), s = std::sin(a);
  m.m[5] = c, m.m[6] = s, m.m[9] = -s, m.m[10] = c;
  return m;
}
Matrix44 RotationY(float a) {
  Matrix44 m = IdentityMatrix;
  const float c = std::cos(a), s = std::sin(a);
  m.m[0] = c, m.m[2] = -s, m.m[8] = s, m.m[10] = c;
  return m;
}
Matrix44 Scaled(const Matrix44& m, float s) {
  Matrix44 d = IdentityMatrix;
  d.m[0] = d.m[5] = d.m[10] = s;
  Matrix44 out;
  MatrixMultiply(&d, &out, &m);
  return out;
}
// A character's facing turns the other way round from RotationZ: its forward (0, -1) goes to
// (-sin f, -cos f), as the characters' own world matrices turn it. An attack placed by the
// owner's facing turns with these, so that it lands where the owner faces.
Matrix44 FacingRotation(float yaw) {
  Matrix44 m = IdentityMatrix;
  const float c = std::cos(yaw), s = std::sin(yaw);
  m.m[0] = c, m.m[1] = -s, m.m[4] = s, m.m[5] = c;
  return m;
}
Vec4 TurnByFacing(const float* v, float yaw) {
  const float c = std::cos(yaw), s = std::sin(yaw);
  return Vec4{v[0] * c + v[1] * s, v[1] * c - v[0] * s, v[2], 0.0f};
}

EffectHandle Play(EffectDataHandle data, int32_t id, uint64_t user, void* owner, const Matrix44* a, const Matrix44* b,
                  float timeScale, const float* timeSource, const Matrix44& world, const uint8_t* block,
                  bool leaderOwned) {
  EffectPlayDesc p{};
  std::memcpy(p.params, block, sizeof p.params);
  p.dataHandle = data;
  p.effectId = static_cast<uint32_t>(id);
  p.userValue = user;
  p.owner = owner;
  p.matrixA = a;
  p.matrixB = b;
  p.timeScale = timeScale;
  p.timeSource = timeSource;
  p.world = world;
  p.secondFlag = leaderOwned ? 1 : 0;
  return EffectBridge::PlayRequest(GetEffectArea().manager, 0, p);
}

// The reaction table of the attack block: kind, codes and the least strengths per request bit.
void ApplyReactions(uint32_t bits, uint8_t side, uint8_t* kind, uint8_t* code1, uint8_t* code2, float* a, float* b,
                    uint16_t* extra) {
  if ((side & 1) && (bits & 0x600u)) bits |= 0x10u;
  const auto raise = [&](float na, float nb) {
    *a = std::max(*a, na);
    *b = std::max(*b, nb);
  };
  if (bits & 0x1u) *kind = 1, raise(25, 100);
  if (bits & 0x20u) *kind = 2, raise(50, 150);
  if (bits & 0x40u) *kind = 3, raise(50, 150);
  if (bits & 0x80u) *kind = 4, raise(25, 25);
  if (bits & 0x10u) *extra |= 1u, raise(50, 100);
  if (bits & 0x2u) *code1 = 8, *code2 = 3, raise(125, 25);
  if ((bits & 0x8u) && !(bits & 0x2u)) *code1 = 5, *code2 = 10, raise(25, 0);
  if (bits & 0x100u) {
    if (!(bits & 0xAu)) *code1 = 5;
    *code2 = 254;
  }
  if (bits & 0x4u) *code2 = 255, raise(160, 150);
  if (bits & 0x800u) {
    if (*kind == 2) *kind = 5;
    *code2 = 253;
    raise(200, 200);
  }
}

}  // namespace

EffectDataHandle GameResolveEffectSet(const char* name, int32_t effectId, void* object) {
  if (!name || !name[0]) return 0;
  char text[32];
  const size_t length = std::strlen(name);
  if (length > 5 && (std::strcmp(name + length - 5, ".THIS") == 0 || std::strcmp(name + length - 5, ".this") == 0)) {
    const size_t n = std::min<size_t>(length - 5, sizeof text - 1);
    std::memcpy(text, name, n);
    text[n] = 0;
    GameContext* g = Context();
    object = g ? ParseObjectRef(g, text, static_cast<SceneObject*>(object), 0) : nullptr;
    name = "THIS";
  }
  if (strcasecmp(name, "THIS") == 0) {
    CCharMgr* c = AsChr(object);
    GameContext* g = Context();
    if (Party(c) && g)
      for (const PartySlotRef& slot : g->objects->partySlots) {
        if (slot.character != static_cast<SceneObject*>(c)) continue;
        if (Holds(slot.effectSet, effectId)) return slot.effectSet;
        break;
      }
    const EffectDataHandle own = c ? c->m_effectSet : 0;
    if (Holds(own, effectId)) return own;
    const EffectDataHandle system = FindSystemSet(effectId);
    if (system == 0 && c) return own;
    return system;
  }
  if (std::strcmp(name, "SYSTEM") == 0) return FindSystemSet(effectId);
  std::strncpy(text, name, sizeof text - 1);
  text[sizeof text - 1] = 0;
  return EffectBridge::FindEffectFile(GetEffectArea().manager, text);
}

EffectHandle GameSpawnEffectAt(int32_t, EffectDataHandle dataHandle, int32_t effectId, const Vec4* position,
                               const Vec4* angles, const Vec4* scale, const Matrix44* matrixA, void* target1,
                               const Matrix44* matrixB, void* target2, void* ownerCharacter, const float* timeSource,
                               void* ownerObject, float uniformScale, float timeScale) {
  Matrix44 m = IdentityMatrix;
  if (angles) {
    // The angles do not combine: the last one above the threshold gives the rotation.
    if (std::fabs(angles->x) > 0.0001f) m = RotationX(angles->x);
    if (std::fabs(angles->y) > 0.0001f) m = RotationY(angles->y);
    if (std::fabs(angles->z) > 0.0001f) m = RotationZ(angles->z);
  }
  const float s[3] = {scale ? scale->x : 1.0f, scale ? scale->y : 1.0f, scale ? scale->z : 1.0f};
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t col = 0; col < 3; ++col) m.m[row * 4 + col] *= s[row];
  if (position) m.m[12] = position->x, m.m[13] = position->y, m.m[14] = position->z;
  CCharMgr* owner = AsChr(ownerCharacter);
  if (owner && owner->m_kind == 1) uniformScale *= GetCharaArea().playerSizeFactor;
  // The time source is the caller's cell, else the manager's own: the instances read it on the
  // workers every frame and outlive both the scene record and the owner (a detach clears only
  // a source that is the departing object itself), so a cell inside either would dangle.
  const float* cell = timeSource;
  // The same holds for a cell of the scene record a caller hands in: the record is freed while
  // the instance may still run.
  if (GameContext* g = Context(); cell && g && g->scene) {
    const auto* at = reinterpret_cast<const uint8_t*>(cell);
    const auto* scene = reinterpret_cast<const uint8_t*>(g->scene);
    if (at >= scene && at < scene + sizeof(GameScene)) cell = nullptr;
  }
  uint8_t block[kEffectParamBytes];
  ab::Default(block);
  ab::Put(block, ab::kOwner, ownerObject);
  ab::Put(block, ab::kTarget1, target1);
  ab::Put(block, ab::kTarget2, target2);
  return Play(dataHandle, effectId, 0, ownerObject, matrixA, matrixB, timeScale, cell, Scaled(m, uniformScale), block,
              owner && owner == Leader());
}

bool BuildAttackEffect(const AttackEffectDesc* d, const uint8_t* templateBlock, float scale, uint8_t* block,
                       Matrix44* world, const Matrix44** matrixA) {
  if (!d) return false;
  if (templateBlock)
    std::memcpy(block, templateBlock, kEffectParamBytes);
  else
    ab::Default(block);
  CCharMgr* owner = AsChr(d->owner);
  const int32_t kind = owner ? owner->m_kind : 0;
  uint32_t flags = d->attackFlags;
  uint32_t reaction = d->reactionBits;
  uint32_t blockSwitch = d->blockSwitch;
  int32_t subId1 = d->subIds[0];
  float value3 = d->copied[2];

  // 2. The side byte.
  uint8_t side = d->side;
  if ((reaction & 0x100000u) && owner) side = (kind & 3) ? 3 : 6;
  if (flags & 0x8u)
    for (uint8_t bit = 1; bit <= 4; bit <<= 1)
      if (kind & bit) {
        side = static_cast<uint8_t>(side & ~bit);
        break;
      }
  if ((owner && StatusValueToLevel(1, owner->m_conditions.condTime[1]) > 1) || (flags & 0x10000000u)) {
    side = 7;
  } else if (owner && (kind & 4) && (flags & 0x208u) == 0x200u) {
    side |= 4;
    blockSwitch |= 1u;
  }
  // 4. The leader's state.
  CCharMgr* leader = Leader();
  const EffectSpawnHooks& hooks = GetCharaArea().effectSpawn;
  if (owner && owner == leader && hooks.leaderState && (hooks.leaderState(owner) & 0x2000u)) flags |= 0x2000u;
  // 5. A party owner.
  float size = 1.0f;
  if (owner && kind == 1) {
    PartyAttackState st;
    if (hooks.partyAttackState) hooks.partyAttackState(owner, &st);
    size = std::max(st.sizeA, st.sizeB) * (st.stage > 1 ? 3.0f : 1.0f);
    if (st.stateWord & 0x80000u) flags |= 0x4000u;
    if (st.designatedMotion) flags = (flags & ~0x4000u) | 0x8100000u;
    if (owner != leader && !(flags & 0x104000u)) {
      reaction = (reaction & ~0x108FFu) | 0x100u;
      subId1 = 0;
    }
    if (st.secondState & 0x2u) flags |= 0x2000000u;
    if (st.secondState & 0x4u) flags |= 0x1000000u;
    if (st.secondState & 0x10u) flags |= 0x4000000u;
    value3 *= st.ownerFactor;
    if (st.switchByte) flags |= 0x80000u;
  }
  // 6.
  if (d->sizeOverride >= 0.0f) size = d->sizeOverride;
  const uint8_t unguardable = owner && (owner->m_flags & 0x100000u) ? 1 : 0;
  // 7. Reactions.
  float a = 0.0f, b = 0.0f;
  uint8_t reactionKind = 0, code1 = 0, code2 = 0;
  uint16_t extra = 0;
  if ((reaction & 0x10000u) && owner) {
    reaction = 0;
    a = 100.0f;
  } else {
    a = reaction == 0 ? 100.0f : 0.0f;
  }
  ApplyReactions(reaction, side, &reactionKind, &code1, &code2, &a, &b, &extra);
  float c = 0.0f, dValue = 1.0f;
  if (owner) {
    if (owner->m_hit.reactionA >= 0.0f) a = owner->m_hit.reactionA;
    if (owner->m_hit.reactionB >= 0.0f) b = owner->m_hit.reactionB;
    c = owner->m_hit.reactionC;
    dValue = owner->m_hit.reactionD;
  }
  extra = static_cast<uint16_t>(extra | (d->reactionExtra & 0xF000u));

  ab::Put(block, ab::kValue1, d->copied[0]);
  std::memcpy(block + ab::kVector1, &d->copiedVectors[0], 16);
  std::memcpy(block + ab::kVector2, &d->copiedVectors[1], 16);
  ab::Put(block, ab::kFlags, flags);
  ab::Put(block, ab::kBlockSwitch, blockSwitch);
  ab::Put(block, ab::kHitFlags, flags);
  ab::Put(block, ab::kReaction, reaction);
  ab::Put(block, ab::kValue2, d->copied[1]);
  ab::Put(block, ab::kValue3, value3);
  ab::Put(block, ab::kStrengthA, a);
  ab::Put(block, ab::kStrengthB, b);
  ab::Put(block, ab::kValueC, c);
  ab::Put(block, ab::kValueD, dValue);
  ab::Put(block, ab::kSubId1, subId1);
  ab::Put(block, ab::kSubId2, d->subIds[1]);
  ab::Put(block, ab::kValue4, d->copied4);
  ab::Put(block, ab::kValue5, d->copied5);
  ab::Put(block, ab::kSize, size);
  ab::Put(block, ab::kValue6, d->copied6);
  ab::Put(block, ab::kOwner, d->owner);
  ab::Put(block, ab::kTarget1, d->targets[0]);
  ab::Put(block, ab::kTarget2, d->targets[1]);
  block[ab::kSide] = side;
  block[ab::kReactionKind] = reactionKind;
  block[ab::kCode1] = code1;
  block[ab::kCode2] = code2;
  ab::Put(block, ab::kReactionExtra, extra);
  block[ab::kUnguardable] = unguardable;

  // 8. Orientation.
  const float facing = owner ? owner->GetYaw() : 0.0f;
  const Matrix44* follow = d->followMatrix;
  float yaw = d->yaw;
  bool useFollow = false, rotateOffset = true, identity = false;
  switch (d->orientationMode) {
    case 1:
      if (!follow) yaw += facing;
      break;
    case 2:
      rotateOffset = false;
      break;
    case 3:
      if (follow)
        identity = true;
      else
        yaw += facing;
      break;
    default:
      if (follow) {
        useFollow = d->orientationMode == 4;
        identity = !useFollow;
      } else {
        yaw += facing;
      }
      break;
  }
  Matrix44 rot = IdentityMatrix;
  if (useFollow) {
    rot = *follow;
    rot.m[12] = rot.m[13] = rot.m[14] = 0.0f;
  } else if (!identity) {
    rot = FacingRotation(yaw);
    if (d->orientationMode != 2 && !follow && d->pitch != 0.0f) {
      const Matrix44 pitch = RotationX(d->pitch);
      Matrix44 both;
      MatrixMultiply(&pitch, &both, &rot);
      rot = both;
    }
  }
  // 9. Position.
  Vec4 pos{};
  if (!follow && owner) pos = *owner->GetPos();
  if (d->offset) {
    const Vec4 o = rotateOffset && d->orientationMode != 2 ? TurnByFacing(d->offset, yaw)
                                                          : Vec4{d->offset[0], d->offset[1], d->offset[2], 0.0f};
    pos.x += o.x * scale, pos.y += o.y * scale, pos.z += o.z * scale;
  }
  if (d->absolutePosition) pos = Vec4{d->absolutePosition[0], d->absolutePosition[1], d->absolutePosition[2], 0.0f};
  if (d->extraOffset) pos.x += d->extraOffset[0], pos.y += d->extraOffset[1], pos.z += d->extraOffset[2];
  rot.m[12] = pos.x, rot.m[13] = pos.y, rot.m[14] = pos.z;
  *world = Scaled(rot, scale);
  *matrixA = d->orientationMode == 4 ? nullptr : follow;
  return true;
}

EffectHandle GameSpawnAttackEffect(const AttackEffectDesc* d, const float* timeSource, float scale, float timeScale,
                                   const uint8_t* templateBlock, uint64_t userValue) {
  if (!d) return 0;
  CCharMgr* owner = AsChr(d->owner);
  // 3.
  if (!userValue && owner) {
    userValue = owner->m_sameEfxUid.load(std::memory_order_relaxed);
    if (owner->m_kind == 1) scale *= GetCharaArea().playerSizeFactor;
    if (owner->m_scale > 0.0f) scale *= owner->m_scale;
  }
  uint8_t block[kEffectParamBytes];
  Matrix44 world;
  const Matrix44* matrixA = nullptr;
  BuildAttackEffect(d, templateBlock, scale, block, &world, &matrixA);
  // The caller's cell, else the manager's own (see GameSpawnEffectAt).
  const float* cell = timeSource;
  return Play(d->dataHandle, d->effectId, userValue, d->owner, matrixA, d->secondMatrix, timeScale, cell, world, block,
              owner && owner == Leader());
}

void EffectSpawnInstall() {
  EffectGameHooks& h = GetEffectArea().game;
  h.resolveSet = GameResolveEffectSet;
  h.spawnAt = GameSpawnEffectAt;
  h.spawnAttack = GameSpawnAttackEffect;
}
